/*
 * Gives batch dialogs a common window and leaves the batch itself to the subclass. The constructor
 * loads the folder and log switch from the profile and builds the controls; UpdateData moves
 * values between these and the members. OnOK validates the folder, turns the members into an
 * MCBatchRunOptions and calls the pure virtual Run, which can use RunWithHost to have
 * MCBatchDialogHost show the wait windows and list lines. m_bRunning is set around Run, and OnOK,
 * OnCancel and closeEvent test it because messages are handled during the batch.
 */
#include "batch/dlgbatchanonbase.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "app/profile.h"
#include "app/varlodicomapp.h"
#include "batch/anonprompt.h"
#include "batch/batchwalk.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgsetrectangles.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

namespace {

const QString kSettings = QStringLiteral("Settings");
const QString kBatchFolder = QStringLiteral("Batch Folder");
const QString kCreateLog = QStringLiteral("Create Anonymizing Log");

// The box ids and captions in member order.
struct Switch {
    int id;
    const char* caption;
};
// The position is the contract: UpdateData pairs entry i with members[i], and the constructor
// connects boxes 0, 1, 2 and 4 by index. A new or moved entry needs the same change in both
// places.
constexpr Switch kSwitches[5] = {{1103, "Include Subdirectories"},
                                 {1331, "Overwrite prompt"},
                                 {1477, "Create DICOMDIR"},
                                 {1600, "Add \"_anon\" suffix"},
                                 {1739, "Create log file"}};

// Ends in a slash, the same form OnBrowse gives to a chosen folder.
QString HomeFolder() { return QDir::homePath() + QLatin1Char('/'); }

}  // namespace

// The run's windows: the wait dialog while scanning, the progress dialog, the list.
class MCBatchDialogHost : public MCBatchRunHost {
public:
    // Keeps a reference only, so the dialog must outlive the host. It reaches the private
    // AddListLine as a friend of the dialog.
    explicit MCBatchDialogHost(MCDlgBatchAnonBase& dialog) : m_dialog(dialog) {}
    void BeginScanning(bool withSubFolders) override
    {
        // The wait cursor covers the scan in either case; the window comes up only when
        // sub-folders are searched.
        m_cursor = std::make_unique<MCWaitCursor>();
        if (withSubFolders) {
            m_wait = std::make_unique<MCDlgWait>();
            m_wait->m_strMessage = QStringLiteral("Scanning directories...");
            m_wait->Create(&m_dialog);
        }
    }
    void EndScanning() override
    {
        // Takes down the window if there was one, then gives the cursor back; both resets are
        // harmless on null.
        m_wait.reset();
        m_cursor.reset();
    }
    void PumpMessages() override { ::PumpMessages(); }
    void BeginProgress(int total) override
    {
        m_progress = std::make_unique<MCDlgWaitProgress>();
        m_progress->m_strMessage = QStringLiteral("Please wait...");
        // The range is 0 to total, so SetProgress can pass its position through unscaled.
        m_progress->m_progress.SetRange32(0, total);
        m_progress->Create(&m_dialog);
    }
    void SetProgress(int position) override
    {
        // No progress window exists before BeginProgress or after EndProgress, and a position sent
        // then is ignored.
        if (m_progress)
            m_progress->m_progress.SetPos(position);
    }
    void EndProgress() override { m_progress.reset(); }
    bool AddListLine(const QString& line) override
    {
        m_dialog.AddListLine(line);
        return true;
    }

private:
    MCDlgBatchAnonBase& m_dialog;
    std::unique_ptr<MCWaitCursor> m_cursor;
    std::unique_ptr<MCDlgWait> m_wait;
    std::unique_ptr<MCDlgWaitProgress> m_progress;
};

MCDlgBatchAnonBase::MCDlgBatchAnonBase(QWidget* parent, int resource, const QString& caption)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nResource(resource)
{
    setObjectName(QString::number(resource));
    setWindowTitle(caption);
    MCProfile& profile = theApp.GetProfile();
    m_strFolder = profile.GetProfileString(kSettings, kBatchFolder, HomeFolder());
    // Checked even when the key exists, since the remembered folder can have vanished between
    // sessions.
    if (!QFileInfo(m_strFolder).isDir())
        m_strFolder = HomeFolder();
    m_bCreateLog = profile.GetProfileInt(kSettings, kCreateLog, 1);

    auto* layout = new QVBoxLayout(this);
    auto* folderBox = new QGroupBox(QStringLiteral("Folder"), this);
    auto* folderRow = new QHBoxLayout(folderBox);
    m_folder = new QLineEdit(folderBox);
    m_folder->setObjectName(QStringLiteral("1100"));
    m_folder->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), folderBox);
    browse->setObjectName(QStringLiteral("1330"));
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnBrowse);
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    layout->addWidget(folderBox);
    // Empty until the subclass constructor adds to it, which runs after this one; the place above
    // the switches is reserved here.
    m_extra = new QVBoxLayout;
    layout->addLayout(m_extra);

    auto* switches = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        m_boxes[i] = new QCheckBox(QString::fromLatin1(kSwitches[i].caption), this);
        m_boxes[i]->setObjectName(QString::number(kSwitches[i].id));
        switches->addWidget(m_boxes[i]);
    }
    // These three copy the controls to the members at each click. The suffix box is read by the
    // next UpdateData(true), and the log box has its own handler because it is also stored in the
    // profile.
    for (int i : {0, 1, 2})
        connect(m_boxes[i], &QCheckBox::clicked, this, [this] { UpdateData(true); });
    connect(m_boxes[4], &QCheckBox::clicked, this, &MCDlgBatchAnonBase::OnCreateLog);
    layout->addLayout(switches);

    layout->addWidget(new QLabel(QStringLiteral("Anonymized files:"), this));
    m_list = new QPlainTextEdit(this);
    m_list->setObjectName(QStringLiteral("1167"));
    m_list->setReadOnly(true);
    m_list->setMinimumHeight(120);
    layout->addWidget(m_list);

    auto* buttons = new QHBoxLayout;
    // Appends to the row as it creates, so the order of the calls below is the order on screen.
    // Auto-default is off so that Enter does not press whichever button has the focus.
    const auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* ok = button(IDOK, "Anonymize");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnOK);
    connect(button(1000, "Options..."), &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnAnonymizingOptionsButton);
    connect(button(1001, "Rectangles..."), &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnRectangles);
    connect(button(IDCANCEL, "Close"), &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnCancel);
    connect(button(1367, "Help..."), &QPushButton::clicked, this, &MCDlgBatchAnonBase::OnHelp);
    layout->addLayout(buttons);
    // Last, because it writes to the line edit and the five boxes, which must exist by now.
    UpdateData(false);
}

// OnOK runs the batch and leaves the dialog open, and Close rejects it, so leaving by Close gives
// IDCANCEL even after a completed run.
int MCDlgBatchAnonBase::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// Finds push buttons only: 1330 gives "Browse...", while 1103, a check box, gives null.
QPushButton* MCDlgBatchAnonBase::GetButton(int id) const { return findChild<QPushButton*>(QString::number(id)); }

QString MCDlgBatchAnonBase::ListText() const { return m_list->toPlainText(); }

void MCDlgBatchAnonBase::UpdateData(bool save)
{
    // Same order as kSwitches. Saving stores exactly 0 or 1; loading ticks the box for any
    // non-zero value.
    int* members[5] = {&m_bIncludeSubDirs, &m_bOverwritePrompt, &m_bCreateDicomDir, &m_bAnonSuffix, &m_bCreateLog};
    if (save) {
        m_strFolder = m_folder->text();
        for (int i = 0; i < 5; ++i)
            *members[i] = m_boxes[i]->isChecked() ? 1 : 0;
    } else {
        m_folder->setText(m_strFolder);
        for (int i = 0; i < 5; ++i)
            m_boxes[i]->setChecked(*members[i] != 0);
    }
}

void MCDlgBatchAnonBase::AddListLine(const QString& line)
{
    // The line break goes behind each line, so the next one starts on its own row. The editor
    // keeps breaks as paragraphs, and ListText therefore returns "a\nb\n" after the lines a and b.
    m_list->setPlainText(m_list->toPlainText() + line + QStringLiteral("\r\n"));
}

void MCDlgBatchAnonBase::OnOK()
{
    // A click delivered while the batch pumps messages must not start a second batch inside the
    // first.
    if (m_bRunning)
        return;
    UpdateData(true);
    const QString folder = BatchFolderPath(m_strFolder);
    // An empty result means that the entered text is unusable. The text is selected for retyping,
    // and neither the list nor the members' folder is replaced.
    if (folder.isEmpty()) {
        AnonPrompt().Information(QStringLiteral("Invalid Directory      "));
        m_folder->selectAll();
        m_folder->setFocus();
        return;
    }
    m_strFolder = folder;
    UpdateData(false);
    m_list->clear();

    MCBatchRunOptions options;
    options.folder = folder;
    options.includeSubFolders = m_bIncludeSubDirs != 0;
    options.overwritePrompt = m_bOverwritePrompt != 0;
    options.anonSuffix = m_bAnonSuffix != 0;
    options.dicomDir = m_bCreateDicomDir != 0;
    options.seriesTemplate = BatchSeriesTemplate();
    options.asker = m_asker;
    options.parent = this;
    // Run returns only when the batch is over, so the flag covers all of it, including the
    // questions it asks.
    m_bRunning = true;
    const MCBatchRunResult result = Run(options);
    m_bRunning = false;
    // The log switch is tested after the run, and a run without entries writes no log whatever the
    // switch says.
    if (!result.log.isEmpty() && m_bCreateLog && !WriteAnonLog(folder, result.log))
        AnonPrompt().Error(QStringLiteral("Log file could not be created"));
}

MCBatchRunResult MCDlgBatchAnonBase::RunWithHost(const MCBatchRunOptions& options, const MCBatchFileOp& op)
{
    // Lives on the stack for one run, so a wait or progress window still open when the run returns
    // is destroyed with it.
    MCBatchDialogHost host(*this);
    return RunBatchAnonymization(options, op, host);
}

void MCDlgBatchAnonBase::OnCancel()
{
    if (m_bRunning)
        return;
    theApp.GetProfile().WriteProfileString(kSettings, kBatchFolder, m_strFolder);
    // The base class is named on purpose: the reject() below leads back to OnCancel, so a plain
    // call would never end.
    QDialog::reject();
}

void MCDlgBatchAnonBase::reject() { OnCancel(); }

void MCDlgBatchAnonBase::closeEvent(QCloseEvent* event)
{
    // Without the ignore, the close box would take the window away under a running batch.
    if (m_bRunning) {
        event->ignore();
        return;
    }
    theApp.GetProfile().WriteProfileString(kSettings, kBatchFolder, m_strFolder);
    // For a visible dialog Qt's handler calls the virtual reject(), so OnCancel follows and stores
    // the same folder once more.
    QDialog::closeEvent(event);
}

void MCDlgBatchAnonBase::OnBrowse()
{
    const QString start = m_folder->text().left(259);
    QString chosen;
    if (m_browseFolder) {
        chosen = m_browseFolder(start);
    } else {
        QFileDialog browser(this, QStringLiteral("Select folder"), start);
        browser.setFileMode(QFileDialog::Directory);
        browser.setOption(QFileDialog::ShowDirsOnly);
        // A cancelled browser leaves chosen empty, as does an empty selection, for which value(0)
        // returns an empty string.
        if (browser.exec() == QDialog::Accepted)
            chosen = browser.selectedFiles().value(0);
    }
    if (chosen.isEmpty())
        return;
    // Adds the slash only where it is missing: "/data/ct" becomes "/data/ct/", while the root "/"
    // stays as it is.
    if (!chosen.endsWith(QLatin1Char('/')))
        chosen += QLatin1Char('/');
    m_strFolder = chosen;
    // Only the folder field is written, so boxes changed but not yet read into the members keep
    // their state.
    m_folder->setText(chosen);
}

void MCDlgBatchAnonBase::OnCreateLog()
{
    // Needed before the write, because the click has changed the box but not yet m_bCreateLog.
    UpdateData(true);
    theApp.GetProfile().WriteProfileInt(kSettings, kCreateLog, m_bCreateLog);
}

void MCDlgBatchAnonBase::OnAnonymizingOptionsButton()
{
    MCDlgAnonymizingOptions options(this);
    options.exec();
}

void MCDlgBatchAnonBase::OnRectangles() { EditMaskRectangles(this, m_rectangles); }

// The help number is 0x20000 plus the resource, for example 0x20213 for 531.
void MCDlgBatchAnonBase::OnHelp() { UiShell().ShowHelp(0x20000 + m_nResource); }
