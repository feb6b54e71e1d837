/*
 * Lists the printers a provider reports, offers them in a combo box and carries a choice through
 * to the program's one printer. When the popup closes, OnCloseUp passes the current index to
 * SelectPrinter, which opens the printer through the provider and, if that succeeds, records it in
 * the profile. Combo rows, names and ports share one index, so their order must stay the same. The
 * page setup dialogs edit the QPrinter they are given directly.
 */
#include "app/base/printers.h"

#include <QCoreApplication>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <memory>

#include "app/base/appshell.h"
#include "app/base/frameshell.h"
#include "app/base/profile.h"

namespace {
class MCSystemPrinters : public IVLPrinterProvider {
public:
    QStringList PrinterNames() const override { return QPrinterInfo::availablePrinterNames(); }
    bool OpenPrinter(const QString& name, QPrinter& printer) const override
    {
        // Both checks come before the printer is touched. An empty name must not get through,
        // because QPrinter takes it as a switch to PDF output.
        if (name.isEmpty() || QPrinterInfo::printerInfo(name).isNull()) return false;
        printer.setPrinterName(name);
        // Qt ignores a name it cannot use, so reading the name back tells whether the switch took
        // place.
        return printer.printerName() == name;
    }
};

std::unique_ptr<QPrinter> g_pAppPrinter;

const QString kSection = QStringLiteral("PrinterConfig");
}  // namespace

const IVLPrinterProvider& VLSystemPrinters()
{
    static const MCSystemPrinters printers;
    return printers;
}

QPrinter& VLAppPrinter()
{
    // Made on demand rather than as a plain global, because a QPrinter needs the application
    // object to exist first.
    if (!g_pAppPrinter) {
        g_pAppPrinter = std::make_unique<QPrinter>();
        // The print plugins go with the application object; the printer must go first.
        qAddPostRoutine([] { g_pAppPrinter.reset(); });
    }
    return *g_pAppPrinter;
}

QString GetDefaultPrinterName()
{
    const QString name = VLAppPrinter().printerName();
    // FillList compares with this exact text to leave the combo without a selection; change both
    // together.
    return name.isEmpty() ? QStringLiteral("Failed") : name;
}

// ---------------------------------------------------------------------------------------------
MCEnumPrinters::MCEnumPrinters(const IVLPrinterProvider& provider) : m_provider(provider) { Enumerate(); }

void MCEnumPrinters::Enumerate()
{
    for (const QString& name : m_provider.PrinterNames()) {
        m_names.push_back(name);
        // A printer's device URI may carry a user name and password: it is never kept.
        m_ports.push_back(QString());
        // Names, ports and count grow together, so an index below m_nCount is valid in both lists.
        ++m_nCount;
    }
}

QString MCEnumPrinters::GetPrinterName(int index) const
{
    return index >= 0 && index < m_names.size() ? m_names[index] : QStringLiteral("Error");
}

QString MCEnumPrinters::GetPortName(int index) const
{
    return index >= 0 && index < m_ports.size() ? m_ports[index] : QStringLiteral("Error");
}

bool MCEnumPrinters::SelectPrinter(QPrinter& printer, int index)
{
    // Checked here so that the "Error" text of GetPrinterName never goes on as a device name.
    if (index < 0 || index >= m_names.size()) return false;
    return CreateDeviceHandles(printer, GetPrinterName(index), QStringLiteral("cups"), GetPortName(index));
}

bool MCEnumPrinters::CreateDeviceHandles(QPrinter& printer, const QString& device, const QString& driver,
                                         const QString& port)
{
    // Opening comes first, so a failure leaves the recorded choice as it was.
    if (!m_provider.OpenPrinter(device, printer)) return false;
    StorePrinterConfig(device, driver, port, printer);
    return true;
}

bool MCEnumPrinters::StorePrinterConfig(const QString& device, const QString& driver, const QString& port,
                                        const QPrinter& printer)
{
    MCProfile& profile = AppShell().GetProfile();
    profile.WriteProfileString(kSection, QStringLiteral("PrinterName"), device);
    profile.WriteProfileString(kSection, QStringLiteral("Spooler"), driver);
    profile.WriteProfileString(kSection, QStringLiteral("Port"), port);
    // The orientation is read from the printer itself, which must therefore already hold the new
    // device's settings.
    profile.WriteProfileInt(kSection, QStringLiteral("Landscape"),
                            printer.pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1);
    return true;
}

void MCEnumPrinters::EditDocumentProperties(const QString& name, QPrinter& printer)
{
    if (name.isEmpty() || printer.printerName() != name) return;
    QPageSetupDialog dialog(&printer, VLFrameWindow());
    // The dialog puts accepted settings into the printer itself, so its result is not needed here.
    dialog.exec();
}

bool VLRunPrintSetup(QWidget* owner)
{
    QPageSetupDialog dialog(&VLAppPrinter(), owner);
    return dialog.exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------------------------------------
MCComboPrinters::MCComboPrinters(QWidget* parent, const IVLPrinterProvider& provider)
    : QComboBox(parent), m_printers(provider)
{
    FillList();
}

void MCComboPrinters::FillList()
{
    setEditable(false);
    clear();
    for (int i = 0; i < m_printers.m_nCount; ++i) addItem(m_printers.GetPrinterName(i));
    // Adding the first item to an empty combo makes it current; this undoes that, so no row
    // appears chosen when none matches.
    setCurrentIndex(-1);
    const QString current = GetDefaultPrinterName();
    if (current == QLatin1String("Failed")) return;
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).startsWith(current)) {
            setCurrentIndex(i);
            break;
        }
    }
}

void MCComboPrinters::hidePopup()
{
    QComboBox::hidePopup();
    OnCloseUp();
}

void MCComboPrinters::OnCloseUp()
{
    if (currentIndex() >= 0) m_printers.SelectPrinter(VLAppPrinter(), currentIndex());
    if (QWidget* parent = parentWidget())
        parent->setFocus();
    else if (QWidget* main = VLFrameWindow())
        main->setFocus();
}

void MCComboPrinters::ShowPrinterProperties()
{
    // Without a chosen row the name stays empty, and EditDocumentProperties then returns without
    // opening a dialog.
    const QString name = currentIndex() >= 0 ? currentText() : QString();
    m_printers.EditDocumentProperties(name, VLAppPrinter());
}
