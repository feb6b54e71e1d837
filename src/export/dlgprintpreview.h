#pragma once
// File > Print Preview: the page preview of the active document with the printer, what to
// print, the range of images, images per page, the header and footer lines, paging and Print.
// Every header and footer change goes to the user options at once. File > Print is
// PrintActiveDocument, the same pages through a hidden view and the print dialog.
#include <QDialog>

class CVarloDICOMDoc;
class MCComboPrinters;
class MCPrintView;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QToolBar;

class MCDlgPrintPreview : public QDialog {
    Q_OBJECT
public:
    // document: the one to preview; none takes the active view's document.
    explicit MCDlgPrintPreview(QWidget* parent = nullptr, CVarloDICOMDoc* document = nullptr);
    // IDOK after Close; -1 when there is no printer, no document with a current image, or no view.
    int DoModal();

    // The text "%d/%d" of current page + 1 and total pages, and the page commands' states.
    void UpdatePageText();
    QString PageText() const;

    QToolBar* m_pToolBar = nullptr;
    QLineEdit* m_pPageText = nullptr;
    MCPrintView* m_pPreview = nullptr;
    MCComboPrinters* m_cbPrinters = nullptr;
    QComboBox* m_cbImagesPerPage = nullptr;
    QComboBox* m_cbFrom = nullptr;
    QComboBox* m_cbTo = nullptr;
    int m_bPrintHeader = 1;     // "Print file's header"
    int m_bPrintImages = 1;     // "Print images"
    int m_nRange = 0;           // 0 All Images, 1 Current Image, 2 From
    int m_nChecks[6] = {};      // 1716 to 1721
    QString m_strHeader;
    QString m_strFooter;
    QLineEdit* m_edHeader = nullptr;
    QLineEdit* m_edFooter = nullptr;

private:
    bool OnInitDialog();
    void BuildControls();
    void UpdateData();
    void Repaginated();
    void OnPageCommand(int id);
    void OnContentSwitch();
    void OnImagesPerPage(int entry);
    void OnRange(int range);
    void OnFromTo(bool fromChanged);
    void OnHeaderFooterCheck(int index);
    void OnHeaderFooterText(bool header);
    void FocusClose();
    void InvalidateView();

    CVarloDICOMDoc* m_pDocument = nullptr;
    QFrame* m_pPreviewArea = nullptr;
    QCheckBox* m_chContent[2] = {};
    QCheckBox* m_chHeaderFooter[6] = {};
    QButtonGroup* m_grpRange = nullptr;
    QPushButton* m_btClose = nullptr;
    QAction* m_acPages[4] = {};
};

// File > Print on a view's document: the print dialog, then every page on the chosen printer.
void PrintActiveDocument(QWidget* parent, CVarloDICOMDoc* document);

// Fills the image view's print and print-preview slots.
void VLRegisterPrintCommands();
