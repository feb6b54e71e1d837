#pragma once
// The printers of the print system, the program's one printer and the printers combo of the
// print preview. Choosing a printer loads its current settings into the program's printer and
// records the choice in the profile section "PrinterConfig".
#include <QComboBox>
#include <QString>
#include <QStringList>

class QPrinter;

// What the list and the choice need of the print system.
class IVLPrinterProvider {
public:
    virtual ~IVLPrinterProvider() = default;
    virtual QStringList PrinterNames() const = 0;
    // Loads the named printer's current settings into printer; false, printer untouched, when the
    // printer cannot be opened (gone since the list was made).
    virtual bool OpenPrinter(const QString& name, QPrinter& printer) const = 0;
};
// The print system's printers (CUPS through QPrinterInfo).
const IVLPrinterProvider& VLSystemPrinters();

// The program's printer, which every print job uses; made on first use, destroyed with the
// application object.
QPrinter& VLAppPrinter();
// The name of the program's printer, or "Failed" when it has none.
QString GetDefaultPrinterName();
// File > Print Setup...: the page setup dialog of the print preview's Properties button over the
// program's printer, whatever it prints to (a PDF file without a print system). True on OK.
bool VLRunPrintSetup(QWidget* owner);

class MCEnumPrinters {
public:
    explicit MCEnumPrinters(const IVLPrinterProvider& provider = VLSystemPrinters());
    virtual ~MCEnumPrinters() = default;

    void Enumerate();
    // "Error" for an index outside the list.
    QString GetPrinterName(int index) const;
    QString GetPortName(int index) const;
    bool SelectPrinter(QPrinter& printer, int index);
    // Opens the device and loads its settings into printer, then records the choice; false, and
    // nothing changed, when the device cannot be opened.
    bool CreateDeviceHandles(QPrinter& printer, const QString& device, const QString& driver, const QString& port);
    // Writes "PrinterName", "Spooler", "Port" and "Landscape" (1 portrait, 2 landscape).
    static bool StorePrinterConfig(const QString& device, const QString& driver, const QString& port,
                                   const QPrinter& printer);
    // The page setup dialog over printer, when name is the printer's own (its settings belong to
    // that printer only); otherwise nothing.
    void EditDocumentProperties(const QString& name, QPrinter& printer);

    int m_nCount = 0;

private:
    const IVLPrinterProvider& m_provider;
    QStringList m_names;
    QStringList m_ports;
};

class MCComboPrinters : public QComboBox {
    Q_OBJECT
public:
    explicit MCComboPrinters(QWidget* parent = nullptr, const IVLPrinterProvider& provider = VLSystemPrinters());
    // The printers in enumeration order, the program's printer selected.
    void FillList();
    // The list closed: the selected printer becomes the program's.
    void OnCloseUp();
    void ShowPrinterProperties();

    MCEnumPrinters m_printers;

protected:
    void hidePopup() override;
};
