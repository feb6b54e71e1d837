#pragma once
// The program's file dialogs: a non-native QFileDialog over a filter text of
// "description|patterns|...||", single or multiple selection, an initial folder, an owner
// window and a "Favorites" button. MCFileDialog adds the preview pane of the selected
// files; MCFileDialogSimple may rename its OK button.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <memory>

#include "app/base/memoryindicator.h"

class CDicomFile;
struct MCFilePreviewTexts;
class MCPreviewButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class MCFileDialogBase : public QFileDialog {
    Q_OBJECT
public:
    // Flags in the usual open-dialog numbering; the ones these dialogs act on.
    static constexpr int kReadOnly = 0x0001;
    static constexpr int kOverwritePrompt = 0x0002;
    static constexpr int kHideReadOnly = 0x0004;
    static constexpr int kAllowMultiSelect = 0x0200;
    static constexpr int kFileMustExist = 0x1000;

    MCFileDialogBase(bool bOpenFileDialog, const QString& defaultExtension, const QString& fileName, int flags,
                     const QString& filter, QWidget* parent);

    // Applies the members (flags, title, folder, file name); DoModal does it first.
    virtual void Prepare();
    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();

    // The first chosen path; empty before DoModal or after Cancel.
    QString GetPathName() const { return m_paths.value(0); }
    // Every chosen path, in the order the dialog reports them.
    QStringList GetPathNames() const { return m_paths; }
    // The name filters the dialog shows, one per description of the filter text.
    QStringList NameFilters() const { return m_nameFilters; }
    // The box the chosen names are typed into.
    QLineEdit* FileNameBox() const;

    // Parses "description|patterns|description|patterns||": each pair becomes
    // "description (patterns)" with the patterns split at ';' and "*.*" read as
    // every file (names without a dot included).
    static QStringList ParseFilter(const QString& filter);

    QString m_strInitialDir;   // folder shown first; empty: the current folder
    QString m_strTitle;        // caption; empty: the dialog's own
    int m_nFlags = kHideReadOnly;

private:
    bool m_bOpen = true;
    QString m_strDefaultExtension;
    QString m_strFileName;
    QStringList m_nameFilters;
    QStringList m_paths;
};

class MCFileDialog : public MCFileDialogBase {
    Q_OBJECT
public:
    MCFileDialog(bool bOpenFileDialog, const QString& defaultExtension = QString(),
                 const QString& fileName = QString(), int flags = kHideReadOnly, const QString& filter = QString(),
                 QWidget* parent = nullptr);
    ~MCFileDialog() override;

    // The captions of an empty pane and the placeholder picture.
    void ResetPreview();
    // On every change of the file name box and on a click on "Enable Icons".
    void OnFileNameChange();
    // One tick of the 330 ms blink of the required memory.
    void OnTimer() { m_pMemory->Tick(); }
    // "View Header...": the File Header view over the kept header, with this dialog as parent.
    void ShowHeader();
    static QPixmap PlaceholderBitmap();

    // The names of the file name box at the last change, as they stand there.
    QStringList SelectedNames() const { return m_selectedNames; }
    double RequiredMB() const { return m_pMemory->Required(); }
    MCMemoryIndicator& Memory() { return *m_pMemory; }
    // The header of the DICOM file last previewed (read or not), and its file name.
    const CDicomFile* KeptHeader() const { return m_pHeader.get(); }
    QString KeptFileName() const { return m_strHeaderFileName; }
    QCheckBox* EnableIcons() const { return m_pEnableIcons; }
    MCPreviewButton* PreviewButton() const { return m_pPreview; }
    QPushButton* ViewHeaderButton() const { return m_pViewHeader; }

protected:
    void done(int result) override;

private:
    QWidget* BuildPreviewPane();
    void ShowTexts(const MCFilePreviewTexts& texts);

    QCheckBox* m_pEnableIcons = nullptr;
    MCPreviewButton* m_pPreview = nullptr;
    QPushButton* m_pViewHeader = nullptr;
    QLabel* m_pRequired = nullptr;     // 1635
    QLabel* m_pAvailable = nullptr;    // 1634
    QLabel* m_pPatientName = nullptr;  // 1750
    QLabel* m_pStudyId = nullptr;      // 1751
    QLabel* m_pDate = nullptr;         // 1752
    QLabel* m_pModality = nullptr;     // 1022
    QLabel* m_pFrames = nullptr;       // 1030
    QLabel* m_pSize = nullptr;         // 1433
    std::unique_ptr<MCMemoryIndicator> m_pMemory;
    std::shared_ptr<CDicomFile> m_pHeader;
    QString m_strHeaderFileName;
    QStringList m_selectedNames;
};

class MCFileDialogSimple : public MCFileDialogBase {
    Q_OBJECT
public:
    MCFileDialogSimple(bool bOpenFileDialog, const QString& defaultExtension = QString(),
                       const QString& fileName = QString(), int flags = kHideReadOnly,
                       const QString& filter = QString(), QWidget* parent = nullptr);

    void Prepare() override;

    // Caption of the OK button; empty keeps the dialog's own.
    QString m_strOkCaption;
};
