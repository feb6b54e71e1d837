/*
 * Provides the common frame of the batch dialogs: a folder browser, the scanning and progress
 * windows of a job, and a base dialog with folder, switches and result list. A derived dialog
 * passes its look to the constructor, may add boxes with AddCheck, and supplies Filter and FileOp.
 * OnOK checks the folder, then calls BeginRun, RunBatchJob and EndRun in that order, while
 * MCBatchJobWindows shows the job's state and carries the cancel flag. m_bBusy keeps a second run
 * and closing out until the job is over.
 */
#include "batch/dlgbatchfolderjob.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "batch/batchwalk.h"
#include "batch/dlgbatchanon.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kFolderKey = QStringLiteral("Batch Folder");

QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// A given chooser replaces the folder dialog. The result is empty when nothing was chosen;
// otherwise it has native separators and ends with exactly the one it needs: on Windows "C:/scans"
// becomes "C:\scans\", while "C:/" becomes "C:\" with nothing added.
QString BrowseBatchFolder(QWidget* parent, const QString& start,
                          const std::function<QString(const QString& start)>& chooser)
{
    QString chosen;
    if (chooser) {
        chosen = chooser(start);
    } else {
        QFileDialog browser(parent, QStringLiteral("Select folder"));
        browser.setFileMode(QFileDialog::Directory);
        browser.setOption(QFileDialog::ShowDirsOnly, true);
        browser.setOption(QFileDialog::DontUseNativeDialog, true);
        if (!start.isEmpty())
            browser.setDirectory(start);
        if (browser.exec() == QDialog::Accepted && !browser.selectedFiles().isEmpty())
            chosen = browser.selectedFiles().front();
    }
    if (chosen.isEmpty())
        return {};
    chosen = QDir::toNativeSeparators(chosen);
    if (!chosen.endsWith(QDir::separator()))
        chosen += QDir::separator();
    return chosen;
}

MCBatchJobWindows::MCBatchJobWindows(QWidget* owner, int* cancelFlag) : m_owner(owner), m_pCancel(cancelFlag) {}

MCBatchJobWindows::~MCBatchJobWindows() = default;

void MCBatchJobWindows::SetList(QPlainTextEdit* list) { m_pList = list; }

// Qt stacks override cursors, so each call needs its EndScanning, even without sub-folders, when
// no wait window is made.
void MCBatchJobWindows::BeginScanning(bool withSubFolders)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!withSubFolders)
        return;
    m_wait = std::make_unique<MCDlgWait>();
    m_wait->m_strMessage = QStringLiteral("Scanning directories...");
    m_wait->Create(m_owner);
}

void MCBatchJobWindows::EndScanning()
{
    m_wait.reset();
    QApplication::restoreOverrideCursor();
}

// The leading colons pick the global function; without them the method would call itself.
void MCBatchJobWindows::PumpMessages() { ::PumpMessages(); }

void MCBatchJobWindows::BeginProgress(int total)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_progress = std::make_unique<MCDlgWaitCancel>();
    m_progress->m_pCancelFlag = m_pCancel;
    // The range ends at the smaller of the file count and progressBound.
    m_progress->m_progress.SetRange32(0, std::min(total, progressBound));
    m_progress->Create(m_owner);
}

void MCBatchJobWindows::SetProgress(int position)
{
    if (m_progress)
        m_progress->m_progress.SetPos(position);
}

void MCBatchJobWindows::EndProgress()
{
    m_progress.reset();
    QApplication::restoreOverrideCursor();
}

// False means there is no list to write to. The list shows native separators, while the callback
// gets the path as it came.
bool MCBatchJobWindows::AddListLine(const QString& line)
{
    if (!m_pList)
        return false;
    m_pList->appendPlainText(QDir::toNativeSeparators(line));
    if (listed)
        listed(line);
    return true;
}

MCDlgBatchFolderJob::MCDlgBatchFolderJob(QWidget* parent, const MCBatchFolderJobLook& look)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_bIncludeSubdirs(look.includeSubdirs), m_bOverwritePrompt(look.overwritePrompt), m_look(look),
      m_windows(this, &m_bCancel)
{
    setObjectName(QStringLiteral("Dialog%1").arg(look.resource));
    setWindowTitle(look.caption);

    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QStringLiteral("1100"));
    auto* browse = Button(this, 1330, QStringLiteral("Browse..."));
    m_pSubDirs = new QCheckBox(QStringLiteral("Include Subdirectories"), this);
    m_pSubDirs->setObjectName(QStringLiteral("1103"));
    m_pPrompt = new QCheckBox(QStringLiteral("Overwrite prompt"), this);
    m_pPrompt->setObjectName(QStringLiteral("1331"));
    m_pPrompt->setVisible(look.showOverwritePrompt);
    auto* list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("1167"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pList = list;
    m_windows.SetList(list);
    auto* run = Button(this, 1, look.runText);
    run->setDefault(true);
    auto* close = Button(this, 2, QStringLiteral("Close"));
    auto* help = Button(this, 1367, QStringLiteral("Help..."));

    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    m_pSwitches = new QGridLayout;
    m_pSwitches->addWidget(m_pSubDirs, 0, 0);
    m_pSwitches->addWidget(m_pPrompt, 0, 1);
    layout->addLayout(m_pSwitches);
    layout->addWidget(new QLabel(look.listLabel, this));
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(run);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(browse, &QPushButton::clicked, this, &MCDlgBatchFolderJob::OnBrowse);
    connect(run, &QPushButton::clicked, this, &MCDlgBatchFolderJob::OnOK);
    connect(close, &QPushButton::clicked, this, &MCDlgBatchFolderJob::OnCancel);
    connect(help, &QPushButton::clicked, this, &MCDlgBatchFolderJob::OnHelp);

    // Runs before any derived constructor body, so only the base controls are filled here; a
    // derived dialog shows its own boxes itself.
    m_strFolder = BatchStartFolder();
    UpdateData(false);
}

MCDlgBatchFolderJob::~MCDlgBatchFolderJob() = default;

// Fills the grid in two columns, left to right: a count of 2 gives row 1, column 0, just below the
// two built-in boxes, and 3 gives row 1, column 1.
QCheckBox* MCDlgBatchFolderJob::AddCheck(int id, const QString& text)
{
    auto* box = new QCheckBox(text, this);
    box->setObjectName(QString::number(id));
    m_pSwitches->addWidget(box, m_nChecks / 2, m_nChecks % 2);
    ++m_nChecks;
    return box;
}

QWidget* MCDlgBatchFolderJob::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void MCDlgBatchFolderJob::UpdateData(bool save)
{
    if (save) {
        m_strFolder = m_pFolder->text();
        m_bIncludeSubdirs = m_pSubDirs->isChecked();
        m_bOverwritePrompt = m_pPrompt->isChecked();
        return;
    }
    m_pFolder->setText(m_strFolder);
    m_pSubDirs->setChecked(m_bIncludeSubdirs);
    m_pPrompt->setChecked(m_bOverwritePrompt);
}

void MCDlgBatchFolderJob::OnOK()
{
    if (m_bBusy)
        return;
    // What was run or browsed last is what Close stores, not text typed since.
    const QString kept = m_strFolder;
    UpdateData(true);
    const QString folder = BatchFolderPath(m_strFolder);
    if (folder.isEmpty()) {
        // A refused folder must not become the stored one, so the earlier value returns to the
        // member while the edit keeps the typed text for correction.
        m_strFolder = kept;
        UiShell().ShowInformation(this, QStringLiteral("Invalid Directory      "));
        m_pFolder->selectAll();
        m_pFolder->setFocus();
        return;
    }
    m_strFolder = QDir::toNativeSeparators(folder);
    UpdateData(false);
    if (m_pList)
        m_pList->clear();
    m_processed.clear();

    MCBatchJobOptions options;
    options.folder = folder;
    options.includeSubFolders = m_bIncludeSubdirs;
    // Without the switch on screen the job always asks.
    options.overwritePrompt = m_look.showOverwritePrompt ? bool(m_bOverwritePrompt) : true;
    options.take = Filter();
    options.asker = m_asker;
    options.parent = this;
    m_bBusy = 1;
    // Clears a Cancel left over from the previous run.
    m_bCancel = 0;
    // The derived dialog prepares its run here, before FileOp is asked for the operation that may
    // depend on it.
    BeginRun();
    const MCBatchJobResult result = RunBatchJob(options, FileOp(), m_windows);
    EndRun();
    m_processed = result.processed;
    m_bBusy = 0;
}

void MCDlgBatchFolderJob::OnBrowse()
{
    const QString start = m_pFolder->text();
    const QString chosen = BrowseBatchFolder(this, start, m_browser);
    if (chosen.isEmpty())
        return;
    // Keeps the switches as set on screen; the chosen folder is assigned afterwards because this
    // call overwrites m_strFolder with the edit's text.
    UpdateData(true);
    m_strFolder = chosen;
    UpdateData(false);
}

// For the header export dialog, resource 445, this gives 131072 + 445 = 131517.
void MCDlgBatchFolderJob::OnHelp() { UiShell().ShowHelp(0x20000 + m_look.resource); }

// Stores only the folder; the switches start again from the look when the dialog is next created.
// UpdateData(true) is not called, so text typed but never run is not stored.
void MCDlgBatchFolderJob::OnCancel()
{
    if (m_bBusy)
        return;
    AppShell().GetProfile().WriteProfileString(kSettings, kFolderKey, m_strFolder);
    // The qualified call goes straight to Qt's version and not through a virtual override.
    QDialog::reject();
}

// Refusing the event leaves the window open while a job runs; otherwise OnCancel closes it.
void MCDlgBatchFolderJob::closeEvent(QCloseEvent* event)
{
    event->ignore();
    OnCancel();
}
