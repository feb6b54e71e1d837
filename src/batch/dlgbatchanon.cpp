/*
 * Builds the batch window by hand, keeps its switches in members and lets the batch report back
 * into the same window. OnOK reads the controls, checks the folder, fills an MCBatchRunOptions and
 * calls the virtual Run, which hands a per-file function and this dialog, as the host, to
 * RunBatchAnonymization. The run then calls back into the Begin, Set, End and AddListLine methods
 * below. m_bRunning spans that call and blocks a second start or a close while messages are
 * pumped. The folder and the log switch persist in the profile; the other switches and the
 * rectangles last as long as the dialog.
 */
#include "batch/dlgbatchanon.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/base/profile.h"
#include "app/base/appshell.h"
#include "batch/anonprompt.h"
#include "batch/batchwalk.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgbatchfolderjob.h"
#include "batch/dlgsetrectangles.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"

namespace {

constexpr int kDialogId = 321;
const QString kSettings = QStringLiteral("Settings");
const QString kFolderKey = QStringLiteral("Batch Folder");
const QString kLogKey = QStringLiteral("Create Anonymizing Log");

// The id becomes the object name, which is how Control finds the box later; the caller still has
// to lay it out and connect it.
QCheckBox* Check(QWidget* parent, int id, const QString& text)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::number(id));
    return box;
}

QPushButton* Button(QWidget* parent, int id, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would press the
    // focused one. With this off, Enter goes to the one button made default, Anonymize.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

QString BatchStartFolder()
{
    const QString folder = AppShell().GetProfile().GetProfileString(kSettings, kFolderKey, QDir::homePath());
    // A remembered folder may have been deleted or unmounted since, so it is tested at each call
    // and not just when it is stored.
    return QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

MCDlgBatchAnon::MCDlgBatchAnon(QWidget* parent) : MCDlgBatchAnon(parent, kDialogId, QStringLiteral("Batch anonymize")) {}

// Both dialogs come through here: 321 by the public constructor, 531 by the template dialog. The
// resource number also selects the help page in OnHelp.
MCDlgBatchAnon::MCDlgBatchAnon(QWidget* parent, int resource, const QString& caption)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nResource(resource)
{
    setObjectName(QStringLiteral("Dialog%1").arg(resource));
    setWindowTitle(caption);

    m_pFolder = new QLineEdit(this);
    m_pFolder->setObjectName(QStringLiteral("1100"));
    auto* browse = Button(this, 1330, QStringLiteral("Browse..."));
    m_pSubDirs = Check(this, 1103, QStringLiteral("Include Subdirectories"));
    m_pPrompt = Check(this, 1331, QStringLiteral("Overwrite prompt"));
    m_pDicomDir = Check(this, 1477, QStringLiteral("Create DICOMDIR"));
    m_pSuffix = Check(this, 1600, QStringLiteral("Add \"_anon\" suffix"));
    m_pCreateLog = Check(this, 1739, QStringLiteral("Create log file"));
    auto* list = new QPlainTextEdit(this);
    list->setObjectName(QStringLiteral("1167"));
    list->setReadOnly(true);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_pList = list;
    auto* anonymize = Button(this, 1, QStringLiteral("Anonymize"));
    anonymize->setDefault(true);
    auto* options = Button(this, 1000, QStringLiteral("Options..."));
    auto* rectangles = Button(this, 1001, QStringLiteral("Rectangles..."));
    auto* close = Button(this, 2, QStringLiteral("Close"));
    auto* help = Button(this, 1367, QStringLiteral("Help..."));

    auto* layout = new QVBoxLayout(this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pFolder, 1);
    folderRow->addWidget(browse);
    layout->addLayout(folderRow);
    // Stays empty in the plain dialog. A derived constructor fills it after this one has finished,
    // so its controls still appear between the folder and the switches.
    m_pExtra = new QVBoxLayout;
    layout->addLayout(m_pExtra);
    auto* switches = new QGridLayout;
    switches->addWidget(m_pSubDirs, 0, 0);
    switches->addWidget(m_pPrompt, 0, 1);
    switches->addWidget(m_pDicomDir, 1, 0);
    switches->addWidget(m_pSuffix, 1, 1);
    switches->addWidget(m_pCreateLog, 2, 0);
    layout->addLayout(switches);
    layout->addWidget(new QLabel(QStringLiteral("Anonymized files:"), this));
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {anonymize, options, rectangles})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(help);
    layout->addLayout(buttons);
    resize(520, 380);

    connect(browse, &QPushButton::clicked, this, &MCDlgBatchAnon::OnBrowse);
    // clicked comes from the user only, not from setChecked, so UpdateData(false) does not set
    // these handlers off. The suffix box has no handler; its state is picked up by the next
    // UpdateData(true), at the latest in OnOK.
    for (QCheckBox* box : {m_pSubDirs, m_pPrompt, m_pDicomDir})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateData(true); });
    connect(m_pCreateLog, &QCheckBox::clicked, this, &MCDlgBatchAnon::OnCreateLog);
    connect(anonymize, &QPushButton::clicked, this, &MCDlgBatchAnon::OnOK);
    connect(options, &QPushButton::clicked, this, &MCDlgBatchAnon::OnAnonymizingOptionsButton);
    connect(rectangles, &QPushButton::clicked, this, &MCDlgBatchAnon::OnRectangles);
    connect(close, &QPushButton::clicked, this, &MCDlgBatchAnon::OnCancel);
    connect(help, &QPushButton::clicked, this, &MCDlgBatchAnon::OnHelp);

    m_strFolder = BatchStartFolder();
    // Folds any stored non-zero value to 1, so a 5 in the profile gives a ticked box and the
    // member 1.
    m_bCreateLog = AppShell().GetProfile().GetProfileInt(kSettings, kLogKey, 1) ? 1 : 0;
    // Must follow the creation of all the controls, because UpdateData uses their pointers
    // unchecked.
    UpdateData(false);
}

// Defined here because the header only forward-declares the two wait dialogs, and unique_ptr needs
// their full types to delete them.
MCDlgBatchAnon::~MCDlgBatchAnon() = default;

// The search goes down through nested widgets, so it also finds controls that a derived dialog
// puts inside a group box. An unknown id gives null.
QWidget* MCDlgBatchAnon::Control(int id) const { return findChild<QWidget*>(QString::number(id)); }

void MCDlgBatchAnon::UpdateData(bool save)
{
    if (save) {
        m_strFolder = m_pFolder->text();
        m_bSubDirs = m_pSubDirs->isChecked();
        m_bOverwritePrompt = m_pPrompt->isChecked();
        m_bDicomDir = m_pDicomDir->isChecked();
        m_bAnonSuffix = m_pSuffix->isChecked();
        m_bCreateLog = m_pCreateLog->isChecked();
        return;
    }
    m_pFolder->setText(m_strFolder);
    m_pSubDirs->setChecked(m_bSubDirs);
    m_pPrompt->setChecked(m_bOverwritePrompt);
    m_pDicomDir->setChecked(m_bDicomDir);
    m_pSuffix->setChecked(m_bAnonSuffix);
    m_pCreateLog->setChecked(m_bCreateLog);
}

void MCDlgBatchAnon::OnOK()
{
    // The run pumps messages, so a second click can arrive before the first call has returned.
    if (m_bRunning)
        return;
    UpdateData(true);
    const QString folder = BatchFolderPath(m_strFolder);
    if (folder.isEmpty()) {
        AnonPrompt().Information(QStringLiteral("Invalid Directory      "));
        m_pFolder->selectAll();
        m_pFolder->setFocus();
        return;
    }
    // The field shows the checked folder with the platform's separators, while the run and the log
    // get it as BatchFolderPath returned it.
    m_strFolder = QDir::toNativeSeparators(folder);
    UpdateData(false);
    if (m_pList)
        m_pList->clear();
    m_log.clear();

    MCBatchRunOptions options;
    options.folder = folder;
    options.includeSubFolders = m_bSubDirs;
    options.overwritePrompt = m_bOverwritePrompt;
    options.anonSuffix = m_bAnonSuffix;
    options.dicomDir = m_bDicomDir;
    options.seriesTemplate = BatchSeriesTemplate();
    options.asker = m_asker;
    options.parent = this;
    m_bRunning = true;
    // Override cursors form a stack, so this needs exactly one restoreOverrideCursor after the
    // run.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const MCBatchRunResult result = Run(options);
    QApplication::restoreOverrideCursor();
    m_bRunning = false;
    m_log = result.log;
    // The order of the tests matters: WriteAnonLog is called only when there are entries and the
    // switch is on, and only its failure brings up the message.
    if (!m_log.isEmpty() && m_bCreateLog && !WriteAnonLog(folder, m_log))
        AnonPrompt().Error(QStringLiteral("Log file could not be created"));
    m_log.clear();
}

MCBatchRunResult MCDlgBatchAnon::Run(MCBatchRunOptions& options)
{
    // Captured by reference, so the switches read for the first file serve the rest of the run,
    // and a later change of the options waits for the next run. The rectangles are copied now.
    MCBatchAnonParams params;
    params.rectangles = m_rectangles;
    return RunBatchAnonymization(
        options,
        [&params](int, const QString& in, const QString& out) {
            // Read at the first file, after the run's warnings, which may open the options.
            if (!params.switches) params.switches = MCAnonSwitches::Read(AppShell().GetProfile());
            return AnonymizeBatchFile(in, out, params);
        },
        *this);
}

void MCDlgBatchAnon::OnBrowse()
{
    const QString start = m_pFolder->text().left(259);
    const QString chosen = BrowseBatchFolder(this, start, m_browser);
    if (chosen.isEmpty())
        return;
    // Saves the boxes before everything is written back. Without it, a suffix box just unticked
    // would be ticked again, since its member would still be 1.
    UpdateData(true);
    m_strFolder = chosen;
    UpdateData(false);
}

void MCDlgBatchAnon::OnCreateLog()
{
    UpdateData(true);
    // Stored at the click, so the choice is kept even if no run follows.
    AppShell().GetProfile().WriteProfileInt(kSettings, kLogKey, m_bCreateLog);
}

void MCDlgBatchAnon::OnRectangles() { EditMaskRectangles(this, m_rectangles); }

void MCDlgBatchAnon::OnAnonymizingOptionsButton()
{
    MCDlgAnonymizingOptions dialog(this);
    dialog.exec();
}

// Help context of the dialog: 0x20000 + 321 = 0x20141, and 0x20213 for dialog 531.
void MCDlgBatchAnon::OnHelp() { UiShell().ShowHelp(0x20000 + m_nResource); }

void MCDlgBatchAnon::OnCancel()
{
    if (m_bRunning)
        return;
    AppShell().GetProfile().WriteProfileString(kSettings, kFolderKey, m_strFolder);
    // Named with its class because the dialog's own reject() calls OnCancel and would recurse.
    QDialog::reject();
}

void MCDlgBatchAnon::closeEvent(QCloseEvent* event)
{
    // Ignored first, so that OnCancel alone decides whether the window goes away; during a run it
    // stays.
    event->ignore();
    OnCancel();
}

void MCDlgBatchAnon::BeginScanning(bool withSubFolders)
{
    // No window for a single folder. m_wait then stays null, and the reset in EndScanning does
    // nothing.
    if (!withSubFolders)
        return;
    m_wait = std::make_unique<MCDlgWait>();
    m_wait->m_strMessage = QStringLiteral("Scanning directories...");
    m_wait->Create(this);
}

void MCDlgBatchAnon::EndScanning() { m_wait.reset(); }

// The :: picks the free function; without it the method would call itself.
void MCDlgBatchAnon::PumpMessages() { ::PumpMessages(); }

void MCDlgBatchAnon::BeginProgress(int total)
{
    if (m_pList)
        m_pList->clear();
    m_progress = std::make_unique<MCDlgWaitProgress>();
    m_progress->m_strMessage = QStringLiteral("Please wait...");
    m_progress->m_progress.SetRange(0, short(total));
    m_progress->Create(this);
}

void MCDlgBatchAnon::SetProgress(int position)
{
    // Positions that arrive outside BeginProgress and EndProgress are dropped.
    if (m_progress)
        m_progress->m_progress.SetPos(position);
}

void MCDlgBatchAnon::EndProgress() { m_progress.reset(); }

bool MCDlgBatchAnon::AddListLine(const QString& line)
{
    // The QPointer turns null if the list widget is destroyed, and the run is told so by the
    // false.
    if (!m_pList)
        return false;
    m_pList->appendPlainText(QDir::toNativeSeparators(line));
    return true;
}
