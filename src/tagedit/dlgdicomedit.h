#pragma once
// The DICOM File Editor "DICOM Editor": one DICOM file from disk in a tag list, edited, and
// written under a chosen name. MCDicomFileEditor is the headless part (the data set, the recent
// files, loading with its refusals, saving, the changed flag); MCDlgDicomEdit the dialog.
#include "platform/recentlist.h"
#include "tagedit/taglist.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class CDicomFile;
class MCTagDialogFactory;
class MCTagListControl;
class QComboBox;
class QPushButton;

enum class DicomEditLoad {
    Loaded,
    NotFound,            // "The file could not be found    "
    Unreadable,          // "The file could not be read    "
    StructuredReport,    // "Structured Report file cannot be edited    "
    PresentationState,   // "Presentation State file cannot be edited    "
};

class MCDicomFileEditor {
public:
    static constexpr const char* kRecentSection = "Recent DICOM File";

    explicit MCDicomFileEditor(MCTagDialogFactory& factory);
    ~MCDicomFileEditor();

    MCTagDialogFactory& Factory() const { return m_factory; }
    // The list the data set is shown in (File Editor rules); the dialog hands in its control's
    // model so that the view mirrors it.
    void SetModel(MCTagListModel* model);
    MCTagListModel& List() const { return *m_pModel; }

    CDicomFile* DataSet() const { return m_pDataSet.get(); }
    bool Changed() const { return m_pModel->Changed(); }
    QString CurrentPath() const { return m_strCurrentPath; }

    // The slots "URL1" .. "URL8" of "Recent DICOM File", compared case-sensitively.
    void LoadRecentFiles() { m_recent.Load(); }
    const MCRecentList& RecentFiles() const { return m_recent; }
    // The entries the combo lists: slot 8 down to slot 1.
    QStringList ComboEntries() const { return m_recent.NewestFirst(); }

    // Loads path as the edited file (the current data set is dropped; asking about unsaved
    // changes is the caller's). A refusal is shown through the factory. Recent files: a loaded
    // path not yet listed is added; a path that did not load is removed. The list is refilled.
    DicomEditLoad Load(const QString& path, QWidget* parent);
    // Whether the last Load removed its path from the recent files (the combo is refilled then).
    bool RecentRemoved() const { return m_bRecentRemoved; }

    // "copy of " in front of the file name part unless it contains "copy of" already.
    static QString ProposedSaveName(const QString& path);
    // Writes every element as it stands (pixel data as read, palette elements included) through
    // a temporary file renamed over path. False leaves the file on disk, the data set and the
    // changed flag as they were.
    bool WriteTo(const QString& path);
    // "Save...": asks for the name, writes, and on success clears the changed flag. A failed
    // write shows "The file could not be saved    ". The written path when it reads back as
    // DICOM, else empty (also after Cancel or a failure).
    QString Save(QWidget* parent);
    // Before another file replaces a changed data set: "Save the current file?    ". No, or
    // nothing changed: true. Yes: true only when the save succeeded (its path in *written and
    // in the recent files);
    // a cancelled or failed save keeps the data set and its edits, and the caller stops.
    bool ConfirmLeave(QWidget* parent, QString* written);

private:
    MCTagDialogFactory& m_factory;
    MCTagListModel m_ownModel{TagListRules::FileEditor};
    MCTagListModel* m_pModel = &m_ownModel;
    std::unique_ptr<CDicomFile> m_pDataSet;
    QString m_strCurrentPath;
    MCRecentList m_recent{QString::fromLatin1(kRecentSection), Qt::CaseSensitive};
    bool m_bRecentRemoved = false;
};

class MCDlgDicomEdit : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 625;
    enum : int {
        IDC_FILE_LABEL = 1442,
        IDC_FILE_COMBO = 1426,
        IDC_BROWSE = 1427,
        IDC_TAB = 1011,
        IDC_LIST = 1010,
        IDC_HIDE_ZERO = 1058,
        IDC_HIDE_PRIVATE = 1087,
        IDC_EDIT_TAG = 1361,
        IDC_DELETE_TAG = 1385,
        IDC_INSERT_TAG = 1384,
        IDC_UID_GENERATOR = 1641,
        IDC_EXPORT = 1165,
        IDC_HELP = 1367,
    };

    // No parent: the main window owns it. Every dialog it opens goes through factory (the real
    // dialogs when none is given).
    explicit MCDlgDicomEdit(QWidget* parent = nullptr, MCTagDialogFactory* factory = nullptr);
    ~MCDlgDicomEdit() override;
    int DoModal();

    MCDicomFileEditor& Editor() { return *m_pEditor; }
    MCTagListControl* List() const { return m_list; }
    QComboBox* FileCombo() const { return m_combo; }

    // Handlers (public so that the dialog's command 31121 and tests reach them).
    void OnFileComboSelChange();
    void OnBrowse();
    void LoadSelectedFile();
    void OnSave();
    void OnEditTag();
    void OnInsertTag();
    void OnDeleteTag();
    void OnUIDGenerator();
    void OnExportToText();
    void OnHelp();
    // A file dropped on the file combo: listed (once) and selected there, then loaded.
    void OnFileDropped(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnInitDialog();
    void FillCombo();
    void SelectComboText(const QString& path);
    void UpdateButtons();
    void UpdateRowButtons();

    std::unique_ptr<MCTagDialogFactory> m_pOwnFactory;
    MCTagDialogFactory* m_pFactory;
    std::unique_ptr<MCDicomFileEditor> m_pEditor;
    MCTagListControl* m_list;
    QComboBox* m_combo;
    QPushButton* m_btnBrowse;
    QPushButton* m_btnEditTag;
    QPushButton* m_btnDeleteTag;
    QPushButton* m_btnInsertTag;
    QPushButton* m_btnUIDGenerator;
    QPushButton* m_btnSave;
    QPushButton* m_btnExport;
    QPushButton* m_btnClose;
    QPushButton* m_btnHelp;
};
