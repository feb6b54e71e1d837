#pragma once
// "Batch anonymize" (dialog 321): every DICOM file of a folder (and its sub-folders) blanked
// by the Anonymizing Options, masked by the dialog's rectangles and written over itself or as
// an "_anon" copy, plainly or folder by folder with DICOMDIRs; a UTF-16 log on request. The
// run itself is RunBatchAnonymization; the dialog holds the switches and shows the progress.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QVector>
#include <memory>

#include "batch/batchanon.h"
#include "batch/batchrun.h"
#include "batch/pixelmasking.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class MCDlgWait;
class MCDlgWaitProgress;

class MCDlgBatchAnon : public QDialog, protected MCBatchRunHost {
    Q_OBJECT
public:
    explicit MCDlgBatchAnon(QWidget* parent = nullptr);
    ~MCDlgBatchAnon() override;

    void OnOK();
    void OnBrowse();
    void OnCreateLog();
    void OnRectangles();
    void OnAnonymizingOptionsButton();
    void OnHelp();
    // Close and the close box: nothing while running; else the folder is remembered.
    void OnCancel();
    // true: controls into members; false: members into controls.
    void UpdateData(bool save = true);

    // Control by its resource id (1100, 1103, 1331, 1477, 1600, 1739, 1167, 1, 1000, 1001, 2, 1367).
    QWidget* Control(int id) const;

    QString m_strFolder;
    int m_bSubDirs = 1;
    int m_bOverwritePrompt = 1;
    int m_bDicomDir = 1;
    int m_bAnonSuffix = 1;
    int m_bCreateLog = 1;
    MCMaskRectangles m_rectangles;
    QVector<MCAnonLogEntry> m_log;
    bool m_bRunning = false;
    // Tests answer the overwrite questions here; empty: the question dialog.
    MCOverwritePrompt::Asker m_asker;
    // Tests choose the folder of "Browse..." here; empty: the folder browser.
    std::function<QString(const QString& start)> m_browser;

protected:
    // For a dialog that extends this one (the template anonymizer): its resource and caption.
    MCDlgBatchAnon(QWidget* parent, int resource, const QString& caption);
    // Where such a dialog puts its own controls: below the folder.
    QVBoxLayout* ExtraLayout() const { return m_pExtra; }
    // The run with the options the switches give; the default anonymizes by the options.
    virtual MCBatchRunResult Run(MCBatchRunOptions& options);
    void reject() override { OnCancel(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void BeginScanning(bool withSubFolders) override;
    void EndScanning() override;
    void PumpMessages() override;
    void BeginProgress(int total) override;
    void SetProgress(int position) override;
    void EndProgress() override;
    bool AddListLine(const QString& line) override;

    int m_nResource;
    QVBoxLayout* m_pExtra = nullptr;
    QLineEdit* m_pFolder = nullptr;
    QCheckBox* m_pSubDirs = nullptr;
    QCheckBox* m_pPrompt = nullptr;
    QCheckBox* m_pDicomDir = nullptr;
    QCheckBox* m_pSuffix = nullptr;
    QCheckBox* m_pCreateLog = nullptr;
    QPointer<QPlainTextEdit> m_pList;
    std::unique_ptr<MCDlgWait> m_wait;
    std::unique_ptr<MCDlgWaitProgress> m_progress;
};

// The profile's "Settings" / "Batch Folder" when it exists, else the home folder.
QString BatchStartFolder();
