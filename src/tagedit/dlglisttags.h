#pragma once
// "DICOM Tags", the File Header view: one data set in the tag list, read-only, with read-only
// viewers on a double click; OK hands back the chosen row's tag and value (the element picker
// of other dialogs). Nothing it shows is ever written back.
#include <QDialog>
#include <QString>

#include <memory>

class CDicomFile;
class CDicomHeader;
class CVarloDICOMDoc;
class MCTagDialogFactory;
class MCTagListControl;
class QPushButton;

class MCDlgListTags : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 160;
    static constexpr int kHelpContext = 0x10000 + 32808;
    static constexpr int kPickedValueMax = 511;
    enum : int { IDC_TAB = 1011, IDC_LIST = 1010, IDC_HIDE_ZERO = 1058, IDC_HIDE_PRIVATE = 1087, IDC_EXPORT = 1165,
                 IDC_HELP = 1367 };

    // With a document: a copy (group 7FE0 left out) of the current frame's header, or with
    // series on of the image set's series header; its path names the export.
    MCDlgListTags(QWidget* parent, CVarloDICOMDoc* document, bool series, MCTagDialogFactory* factory = nullptr);
    // The same over what a document gives: its header (copied), path name and large-dataset flag.
    MCDlgListTags(QWidget* parent, const CDicomHeader* documentHeader, const QString& documentPath, bool largeDataset,
                  MCTagDialogFactory* factory = nullptr);
    // Without a document: SetDataSet hands in the caller's data set before DoModal.
    explicit MCDlgListTags(QWidget* parent, MCTagDialogFactory* factory = nullptr);
    ~MCDlgListTags() override;

    void SetCaption(const QString& caption) { m_strCaption = caption; }
    // Only without a document; the caller keeps it and deletes it after the dialog.
    void SetDataSet(CDicomHeader* dataSet);
    CDicomHeader* DataSet() const { return m_pShown; }

    // IDOK or IDCANCEL; the list is filled here.
    int DoModal();
    MCTagListControl* List() const { return m_list; }

    // Preselection before DoModal; after IDOK the chosen row (value cut at 511 characters).
    int m_nPickedGroup = -1;
    int m_nPickedElement = -1;
    QString m_strPickedValue;

    void OnInitDialog();
    void OnTagListDblClk();
    void OnExportToText();
    void OnHelp();
    void OnOK();
    bool IsGroupLengthRow(int row) const;
    bool RowHasEmptyVR(int row) const;

private:
    void Build();
    // After every fill: the colours of this view and the preselected row.
    void AfterFill();

    std::unique_ptr<MCTagDialogFactory> m_pOwnFactory;
    MCTagDialogFactory* m_pFactory = nullptr;
    bool m_bDocument = false;
    QString m_strDocumentPath;
    bool m_bLargeDataset = false;
    std::unique_ptr<CDicomFile> m_pCopy;
    CDicomHeader* m_pShown = nullptr;
    QString m_strCaption;
    bool m_bInitialised = false;
    MCTagListControl* m_list = nullptr;
    QPushButton* m_btnOK = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnHelp = nullptr;
};

// View > File Header (32808) on every DICOM document, enabled while it has a current header.
void BuildViewFileHeaderCommand(CVarloDICOMDoc& document);
