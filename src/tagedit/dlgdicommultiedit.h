#pragma once
// "DICOM Multi-File Editor": a series chosen from a DICOMDIR, the elements its files share in
// the File Editor's list, edited with the File Editor's tools and saved into every file.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class CDicomDir;
class MCDlgWaitProgress;
class MCEditDisabled;
class MCMultiFileEditor;
class MCTagDialogFactory;
class MCTagListControl;
class QPushButton;

class MCDlgDicomMultiEdit : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 734;
    enum : int {
        IDC_DICOMDIR_LABEL = 1442,
        IDC_DICOMDIR_PATH = 1691,
        IDC_BROWSE = 1427,
        IDC_TAB = 1011,
        IDC_LIST = 1010,
        IDC_HIDE_ZERO = 1058,
        IDC_HIDE_PRIVATE = 1087,
        IDC_EDIT_TAG = 1361,
        IDC_DELETE_TAG = 1385,
        IDC_INSERT_TAG = 1384,
        IDC_UID_GENERATOR = 1641,
        IDC_HELP = 1367,
    };

    // Chooses a series of the DICOMDIR: true with its three indices after OK.
    using SeriesPicker = std::function<bool(CDicomDir& dicomDir, QWidget* parent, int* patient, int* study,
                                            int* series)>;

    // No parent: the main window owns it. Every dialog it opens goes through factory (the real
    // dialogs when none is given); the series through picker (MCDlgSelectSeries when empty).
    explicit MCDlgDicomMultiEdit(QWidget* parent = nullptr, MCTagDialogFactory* factory = nullptr,
                                 SeriesPicker picker = {});
    ~MCDlgDicomMultiEdit() override;
    int DoModal();

    MCMultiFileEditor& Editor() { return *m_pEditor; }
    MCTagListControl* List() const { return m_list; }
    QString DicomdirPath() const { return m_strDicomdirPath; }

    // Handlers (public so that tests reach them).
    void OnBrowse();
    void OnSave();
    void OnEditTag();
    void OnInsertTag();
    void OnDeleteTag();
    void OnUIDGenerator();
    void OnHelp();

private:
    void UpdateButtons();
    void UpdateRowButtons();
    // The progress window of one loop: made at the first file, gone at the end.
    void ShowProgress(MCDlgWaitProgress& wait, int position, int upper, const QString& text);

    std::unique_ptr<MCTagDialogFactory> m_pOwnFactory;
    MCTagDialogFactory* m_pFactory;
    SeriesPicker m_pickSeries;
    std::unique_ptr<MCMultiFileEditor> m_pEditor;
    QString m_strDicomdirPath;
    MCEditDisabled* m_path;
    MCTagListControl* m_list;
    QPushButton* m_btnBrowse;
    QPushButton* m_btnEditTag;
    QPushButton* m_btnDeleteTag;
    QPushButton* m_btnInsertTag;
    QPushButton* m_btnUIDGenerator;
    QPushButton* m_btnSave;
    QPushButton* m_btnClose;
    QPushButton* m_btnHelp;
};
