#pragma once
// Open File by header: a folder tree over the disks, the header of the selected file listed
// by topic, its thumbnail and the memory opening it takes. The dialog opens documents itself
// and exports the header as UTF-16 text; it stays open until Close.
#include <QDialog>
#include <QString>
#include <memory>

#include "dicom/headertopics.h"

class CDicomFile;
class MCDirTreeCtrl;
class MCListCtrl;
class MCMemoryIndicator;
class MCPreviewButton;
class QCheckBox;
class QLabel;
class QPushButton;
class QTabBar;

class MCDlgOpenByHeader : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 382;
    static constexpr int IDC_TREE = 1237;
    static constexpr int IDC_SHOW_PREVIEW = 1240;
    static constexpr int IDC_PREVIEW = 1228;
    static constexpr int IDC_TAB = 1011;
    static constexpr int IDC_TAG_LIST = 1010;
    static constexpr int IDC_HIDE_ZERO_LENGTH = 1058;
    static constexpr int IDC_HIDE_PRIVATE = 1087;
    static constexpr int IDC_MEMORY_REQUIRED = 1635;
    static constexpr int IDC_MEMORY_AVAILABLE = 1634;
    static constexpr int IDC_EXPORT_TEXT = 1165;
    static constexpr int IDC_HELP_BUTTON = 1367;
    static constexpr int kThumbnailSize = 128;
    static const char* const kErrCannotCreate;   // "I cannot create file!    "
    static const char* const kExportFilter;      // "Text Files (*.txt)|*.txt||"

    explicit MCDlgOpenByHeader(QWidget* parent = nullptr);
    ~MCDlgOpenByHeader() override;

    // Fills the tree and selects the working folder, then runs modally.
    int DoModal();
    // The initialisation DoModal runs first (tests call it to look at the dialog unshown).
    void OnInitDialog();

    void OnSelChangedTree();
    void OnSelChangeTab(int index);
    void OnHideOptions();
    void OnShowPreview();
    void OnOK();
    void OnExportText();
    void OnHelp();

    // Reads path header-only and its first frame; on success the file is kept and listed.
    void LoadFile(const QString& path);
    void FillTagList();

    // "<name without extension>-Header.txt" for the file at path.
    static QString HeaderTextFileName(const QString& path);

    MCDirTreeCtrl* Tree() const { return m_tree; }
    MCListCtrl* TagList() const { return m_list; }
    QTabBar* Tabs() const { return m_tabs; }
    MCPreviewButton* Preview() const { return m_preview; }
    MCMemoryIndicator& Memory() const { return *m_memory; }
    const CDicomFile* KeptFile() const { return m_pFile.get(); }
    QString SelectedPath() const { return m_strPath; }
    const MCHeaderListFilter& Filter() const { return m_filter; }

protected:
    void done(int result) override;

private:
    void EnableFileButtons(bool enable);
    void ShowPlaceholder();

    MCDirTreeCtrl* m_tree = nullptr;
    QCheckBox* m_chkShowPreview = nullptr;
    MCPreviewButton* m_preview = nullptr;
    QTabBar* m_tabs = nullptr;
    MCListCtrl* m_list = nullptr;
    QCheckBox* m_chkHideZeroLength = nullptr;
    QCheckBox* m_chkHidePrivate = nullptr;
    QLabel* m_txtRequired = nullptr;
    QLabel* m_txtAvailable = nullptr;
    QPushButton* m_btnOpen = nullptr;
    QPushButton* m_btnExport = nullptr;
    QPushButton* m_btnClose = nullptr;
    QPushButton* m_btnHelp = nullptr;
    MCMemoryIndicator* m_memory = nullptr;

    MCHeaderListFilter m_filter;
    QString m_strPath;
    std::unique_ptr<CDicomFile> m_pFile;   // the last file that loaded, none after a failed selection
    bool m_bInitialized = false;
};
