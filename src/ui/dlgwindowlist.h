#pragma once
// The "Window List" dialog: every open document window with the patient,
// study and series texts of its document; a window can be brought to the
// front, previewed or copied to a folder without closing the list.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <vector>

class QPushButton;
class QTableWidget;

// One listed document window, as the main frame describes it.
struct MCWindowListEntry {
    QPointer<QWidget> frame;      // the child frame
    bool hasDocument = false;
    bool hasDicom = false;        // loaded from a DICOM file or as a DICOM series
    bool hasView = false;
    QString title;                // the document title
    // Patient name, patient ID, accession, study description, study date,
    // series description, acquisition date, acquisition time.
    std::array<QString, 8> fields;
};

// What the dialog needs of the main frame.
class MCWindowListHost {
public:
    virtual ~MCWindowListHost() = default;
    // The child frames, the active one first, then the others in window order.
    virtual std::vector<MCWindowListEntry> CollectFrames() = 0;
    virtual void ActivateFrame(QWidget* frame) = 0;
    // The series preview of the frame's document, modal over parent.
    virtual void PreviewFrame(QWidget* frame, QWidget* parent) = 0;
    // Send To Folder of the frame's document.
    virtual void CopyFrameToFolder(QWidget* frame) = 0;
};

class MCDlgWindowList : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgWindowList(MCWindowListHost* host, QWidget* parent = nullptr);
    int DoModal();

    QTableWidget* m_list = nullptr;
    std::vector<MCWindowListEntry> m_frames;

    QPushButton* GetButton(int id) const;   // 1, 1228, 1702, 2

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void InitColumns();
    void FillList();
    void UpdateButtons();
    int SelectedRow() const;
    void OnActivate();
    void OnPreview();
    void OnCopyToFolder();

    MCWindowListHost* m_host;
    bool m_bInitialised = false;
    QPushButton* m_btnActivate = nullptr;
    QPushButton* m_btnPreview = nullptr;
    QPushButton* m_btnCopy = nullptr;
    QPushButton* m_btnDone = nullptr;
};
