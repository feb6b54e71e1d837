#pragma once
// The dialog of a batch job over a folder that writes new files beside its DICOM files (movies,
// header texts, single-frame files): the folder box with "Browse...", "Include Subdirectories",
// "Overwrite prompt", the job's own switches, the list of processed files, the run button,
// "Close" and "Help...". The run is RunBatchJob with the job's walk filter and per-file work;
// MCBatchJobWindows shows its scanning and cancellable progress windows (Batch Convert's dialog
// uses them too). "Close" and the close box do nothing while a run is busy; otherwise the
// folder goes to "Settings" / "Batch Folder".
#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "batch/batchjob.h"

class QCheckBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class MCDlgWait;
class MCDlgWaitCancel;

// The windows of a run in a batch dialog: "Scanning directories..." while the walk runs through
// sub-folders, the progress window whose Cancel sets the dialog's flag, the wait cursor over the
// walk and over the files (not over a message between them), and the dialog's list of processed
// files in native separators.
class MCBatchJobWindows : public MCBatchJobHost {
public:
    MCBatchJobWindows(QWidget* owner, int* cancelFlag);
    ~MCBatchJobWindows() override;
    void SetList(QPlainTextEdit* list);
    // The progress window of a run in progress, or null.
    MCDlgWaitCancel* Progress() const { return m_progress.get(); }

    // The bar's upper bound (Batch Convert keeps it to 16 bits).
    int progressBound = 0x7FFFFFFF;
    // Called after each line added to the list (tests press Cancel there).
    std::function<void(const QString& path)> listed;

    void BeginScanning(bool withSubFolders) override;
    void EndScanning() override;
    void PumpMessages() override;
    void BeginProgress(int total) override;
    void SetProgress(int position) override;
    void EndProgress() override;
    bool AddListLine(const QString& line) override;
    bool Cancelled() override { return *m_pCancel != 0; }

private:
    QWidget* m_owner;
    int* m_pCancel;
    QPointer<QPlainTextEdit> m_pList;
    std::unique_ptr<MCDlgWait> m_wait;
    std::unique_ptr<MCDlgWaitCancel> m_progress;
};

struct MCBatchFolderJobLook {
    int resource = 0;       // dialog id; the help context is 0x20000 + it
    QString caption;
    QString runText;        // "Convert", "Export", "Process"
    QString listLabel;      // "Converted files:", ...
    int includeSubdirs = 1;
    int overwritePrompt = 1;
    bool showOverwritePrompt = true;
};

class MCDlgBatchFolderJob : public QDialog {
    Q_OBJECT
public:
    ~MCDlgBatchFolderJob() override;

    void OnOK();
    void OnBrowse();
    void OnHelp();
    // Close and the close box: nothing while busy; else the folder is remembered and the dialog closes.
    void OnCancel();
    // true: controls into members; false: members into controls.
    virtual void UpdateData(bool save = true);

    // Control by its resource id (1100, 1330, 1103, 1331, 1167, 1, 2, 1367 and the job's own).
    QWidget* Control(int id) const;
    // The progress window of a run in progress, or null.
    MCDlgWaitCancel* Progress() const { return m_windows.Progress(); }

    QString m_strFolder;
    int m_bIncludeSubdirs = 1;
    int m_bOverwritePrompt = 1;
    int m_bBusy = 0;
    int m_bCancel = 0;
    // Tests answer the overwrite questions here; empty: the question dialog.
    MCOverwritePrompt::Asker m_asker;
    // Tests choose the folder of "Browse..." here; empty: the folder browser.
    std::function<QString(const QString& start)> m_browser;
    // The sources processed by the last run, in order.
    QStringList m_processed;

protected:
    MCDlgBatchFolderJob(QWidget* parent, const MCBatchFolderJobLook& look);
    // A check box of the job's own, below the two common ones.
    QCheckBox* AddCheck(int id, const QString& text);
    // The run's walk filter and per-file work (called with the members read from the controls).
    virtual MCBatchWalkFilter Filter() const = 0;
    virtual MCBatchJobFileOp FileOp() = 0;
    // Around one run: a job's state for the run (the movies' compressor choice) lives here.
    virtual void BeginRun() {}
    virtual void EndRun() {}
    void reject() override { OnCancel(); }
    void closeEvent(QCloseEvent* event) override;

private:
    MCBatchFolderJobLook m_look;
    QLineEdit* m_pFolder = nullptr;
    QCheckBox* m_pSubDirs = nullptr;
    QCheckBox* m_pPrompt = nullptr;
    QGridLayout* m_pSwitches = nullptr;
    int m_nChecks = 2;
    QPointer<QPlainTextEdit> m_pList;
    MCBatchJobWindows m_windows;
};

// The batch folder browser ("Select folder", folders only) starting at start, or chooser when
// given (tests); the chosen folder with a trailing separator, or empty.
QString BrowseBatchFolder(QWidget* parent, const QString& start,
                          const std::function<QString(const QString& start)>& chooser = {});
