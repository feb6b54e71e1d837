#pragma once
// Small modal pickers with which another window asks for a series: three over the documents
// open in the main window (for sending and 4D, for the comparison window, for the MPR window)
// and one of a series in a DICOMDIR tree.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <vector>

class MCChildFrameBase;
class CDicomDir;
class MCDocument;
class MCListCtrl;
class MCTreeDicomDir;
class QPushButton;
class QTreeWidgetItem;

// The series lists of these pickers and of the 4D window's Sort series dialog.
// The seven columns "#", "Patient Name" ... "Acquisition Time"; their total width.
int VLSeriesListColumns(MCListCtrl* list);
// Columns 1 to 6 of row from the document's header; "(is not a dicom file)" (false) for a
// document without DICOM data.
bool VLSeriesListRow(MCListCtrl* list, int row, MCDocument* document);
// Series Preview of the document's DICOMDIR series, else of its current data set, modal over
// parent; nothing for a document without DICOM data.
void VLPreviewSeries(MCDocument* document, QWidget* parent);
// A push button of these dialogs: object name id, never the default by focus.
QPushButton* VLMakeDialogButton(QWidget* parent, int id, const QString& text);

// What the comparison window offers its picker.
class IVLComparisonOwner {
public:
    virtual ~IVLComparisonOwner() = default;
    // The window the picker opens over.
    virtual QWidget* GetWindow() = 0;
    // Shows the document in the left (first) or right (second) view and refreshes the bars.
    virtual void SetFirstDocument(MCDocument* document) = 0;
    virtual void SetSecondDocument(MCDocument* document) = 0;
};

// What the MPR window offers its picker.
class IVLMPROwner {
public:
    virtual ~IVLMPROwner() = default;
    virtual QWidget* GetWindow() = 0;
    // Loads the document into the MPR window.
    virtual void SetDocument(MCDocument* document) = 0;
};

// The design the three document pickers share: the list 1609 of open child frames, one row
// each, its primary buttons and "Preview...".
class MCDlgDocumentPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kList = 1609;
    static constexpr int kPreview = 1228;

    // IDOK or IDCANCEL.
    int DoModal();
    // Collects the frames and fills the list first (once), as DoModal does.
    int exec() override;
    void OnInitDialog();

    // The document of row n (its frame's active document); null outside the list, for a
    // frame without one and for a frame closed meanwhile.
    MCDocument* GetRowDocument(int row) const;
    // The first selected row, or -1.
    int GetFirstSelectedRow() const;
    // True for a document whose image set holds a DICOM file or series.
    static bool IsDicomData(const MCDocument* document);

    void OnItemChanged();
    void OnPreview();

    // Row i of the list is entry i; the frames of the moment the picker opened.
    std::vector<QPointer<MCChildFrameBase>> m_frames;
    MCListCtrl* m_list = nullptr;
    QPushButton* m_btnPreview = nullptr;

protected:
    // The walk over the MDI child windows from front to back; bStopAtOther ends it at a window
    // that is not a child frame, otherwise such windows are passed over.
    MCDlgDocumentPicker(int resource, const QString& caption, bool bMultiple, bool bStopAtOther, QWidget* parent);
    // Primary buttons need a selected row, kNeedsRows buttons a listed frame.
    enum ButtonRole { kPrimary, kNeedsRows, kOther };
    // In the order they stand in the bottom row; kPreview and IDCANCEL get their actions.
    QPushButton* AddButton(int id, const QString& text, ButtonRole role);
    void FinishLayout();
    void FocusList();
    // Whether a child frame of the walk gets a row.
    virtual bool IsListed(MCChildFrameBase* frame) const;
    // The order of m_frames before the list is filled; the window order stays.
    virtual void OrderFrames() {}

private:
    void CollectFrames();
    void FillList();

    std::vector<QPushButton*> m_buttons;
    std::vector<QPushButton*> m_primary;
    std::vector<QPushButton*> m_needRows;
    bool m_bStopAtOther = false;
    bool m_bInitialised = false;
};

// "Select series": several DICOM documents for sending or the 4D player.
class MCDlgImportSeries : public MCDlgDocumentPicker {
    Q_OBJECT
public:
    static constexpr int kResource = 711;
    static constexpr int kDone = 1506;
    static constexpr int kSelectAll = 1696;

    explicit MCDlgImportSeries(QWidget* parent = nullptr);

    void OnSelectAll();
    void OnDone();

    // After IDOK: the indices of the selected rows, ascending.
    std::vector<int> m_selection;

protected:
    // DICOM documents only.
    bool IsListed(MCChildFrameBase* frame) const override;
    // By the acquisition time of each document's current frame when every one has one.
    void OrderFrames() override;
};

// "Open series in comparison window": its pane buttons act on the owner; the dialog stays.
class MCDlgLoadIntoComparison : public MCDlgDocumentPicker {
    Q_OBJECT
public:
    static constexpr int kResource = 599;
    static constexpr int kLeft = 1595;
    static constexpr int kRight = 1594;

    explicit MCDlgLoadIntoComparison(IVLComparisonOwner* owner);

    void OnOpenInPane(bool bLeft);

    IVLComparisonOwner* m_pOwner;   // not owned
};

// "Import series in MPR window": "Import" loads the row's document into the owner and ends.
class MCDlgLoadIntoMPR : public MCDlgDocumentPicker {
    Q_OBJECT
public:
    static constexpr int kResource = 700;
    static constexpr int kImport = 1506;

    explicit MCDlgLoadIntoMPR(IVLMPROwner* owner);

    void OnImport();

    IVLMPROwner* m_pOwner;   // not owned
};

// "Select Series From DICOMDIR": one series of a DICOMDIR tree.
class MCDlgSelectSeries : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 709;
    static constexpr int kTree = 1476;
    static constexpr int kOpen = 1506;

    // The model stays the caller's.
    explicit MCDlgSelectSeries(CDicomDir* dicomDir, QWidget* parent = nullptr);

    // IDOK or IDCANCEL; after IDOK the three indices name the series.
    int DoModal();
    int exec() override;
    void OnInitDialog();

    void OnSelChanged(QTreeWidgetItem* item);
    void OnOpen();

    int m_nPatient = -1;
    int m_nStudy = -1;
    int m_nSeries = -1;
    CDicomDir* m_pDicomDir;
    MCTreeDicomDir* m_tree = nullptr;
    QPushButton* m_btnOpen = nullptr;

private:
    bool m_bInitialised = false;
};
