// The printer list, the choice of a printer and the printers combo, over a fake print system and
// over CUPS without a server.
#include <QApplication>
#include <QPrinter>
#include <QSettings>
#include <QTimer>

#include "app/base/commandregistry.h"
#include "app/base/printers.h"
#include "app/base/profile.h"
#include "support/shellfixture.h"

namespace {

// The two lists act apart: names is what an enumeration sees, while a name in gone stays listed
// but no longer opens. The orientation follows from the end of the name, so a test can tell from
// the QPrinter alone which printer was opened.
class FakePrinters : public IVLPrinterProvider {
public:
    QStringList PrinterNames() const override { return names; }
    bool OpenPrinter(const QString& name, QPrinter& printer) const override
    {
        // Refusing before the printer is touched leaves the caller's QPrinter as it was, which the
        // test of a vanished printer checks.
        if (!names.contains(name) || gone.contains(name)) return false;
        printer.setPageOrientation(name.endsWith(QLatin1String("Landscape")) ? QPageLayout::Landscape
                                                                              : QPageLayout::Portrait);
        return true;
    }
    QStringList names{QStringLiteral("Office Laser"), QStringLiteral("Plotter Landscape")};
    QStringList gone;
};

class PrintersTest : public apptest::ShellFixture {
protected:
    QString Key(const char* key) const
    {
        return theApp.GetProfile().GetProfileString(QStringLiteral("PrinterConfig"), QString::fromLatin1(key),
                                                    QStringLiteral("<none>"));
    }
    // The expected lists in the tests follow this order: name, spooler, port, orientation.
    QStringList Keys() const { return {Key("PrinterName"), Key("Spooler"), Key("Port"), Key("Landscape")}; }
    FakePrinters m_fake;
};

TEST_F(PrintersTest, ChoosingAPrinterWritesTheFourKeys)
{
    MCEnumPrinters printers(m_fake);
    ASSERT_EQ(printers.m_nCount, 2);
    EXPECT_EQ(printers.GetPrinterName(1), QStringLiteral("Plotter Landscape"));
    EXPECT_EQ(printers.GetPortName(1), QString());
    // With two printers the valid indexes are 0 and 1, so 2 and -1 are the nearest misses on
    // either side.
    EXPECT_EQ(printers.GetPrinterName(2), QStringLiteral("Error"));
    EXPECT_EQ(printers.GetPrinterName(-1), QStringLiteral("Error"));

    QPrinter printer;
    ASSERT_TRUE(printers.SelectPrinter(printer, 1));
    // The port stays empty: a device URI may carry a user name and password.
    EXPECT_EQ(Keys(), (QStringList{"Plotter Landscape", "cups", "", "2"}));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    // Going back to the first printer shows that a later choice replaces the earlier one:
    // Landscape falls from "2" to "1".
    ASSERT_TRUE(printers.SelectPrinter(printer, 0));
    EXPECT_EQ(Keys(), (QStringList{"Office Laser", "cups", "", "1"}));
}

TEST_F(PrintersTest, APrinterGoneSinceTheListWasMadeChangesNothing)
{
    MCEnumPrinters printers(m_fake);
    QPrinter printer;
    // A choice that works comes first, so the failed one has known keys and a known orientation to
    // spoil.
    ASSERT_TRUE(printers.SelectPrinter(printer, 1));
    // The name stays in names, so index 0 is still valid in the list and only the opening fails.
    m_fake.gone << QStringLiteral("Office Laser");
    EXPECT_FALSE(printers.SelectPrinter(printer, 0));
    EXPECT_EQ(Keys(), (QStringList{"Plotter Landscape", "cups", "", "2"}));
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
}

TEST_F(PrintersTest, ClosingTheComboChoosesTheSelectedPrinter)
{
    MCComboPrinters combo(nullptr, m_fake);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("Office Laser"));
    combo.setCurrentIndex(1);
    combo.OnCloseUp();
    EXPECT_EQ(Key("PrinterName"), QStringLiteral("Plotter Landscape"));
}

TEST_F(PrintersTest, WithoutAPrintServerTheListIsEmptyAndNothingChanges)
{
    // No server: libcups finds nothing at this socket.
    qputenv("CUPS_SERVER", (m_dir.path() + "/no-cups.sock").toLocal8Bit());
    MCEnumPrinters printers;
    EXPECT_EQ(printers.m_nCount, 0);
    EXPECT_EQ(printers.GetPrinterName(0), QStringLiteral("Error"));

    MCComboPrinters combo;
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), -1);
    // Nothing is selected here, so closing the list must leave the keys unwritten.
    combo.OnCloseUp();
    bool bDialog = false;
    // The timer fires once events are processed. If a dialog opened, its own loop would run this
    // and close it, so the test would fail instead of hanging.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            bDialog = true;
            modal->close();
        }
    });
    combo.ShowPrinterProperties();
    QApplication::processEvents();
    EXPECT_FALSE(bDialog);
    EXPECT_EQ(Keys(), (QStringList{"<none>", "<none>", "<none>", "<none>"}));
    EXPECT_EQ(GetDefaultPrinterName(), QStringLiteral("Failed"));
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests.
    qunsetenv("CUPS_SERVER");
}

}  // namespace
