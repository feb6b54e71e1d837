/*
 * Offers to anonymize a staging folder in place before it is burned. The caller sets the folder
 * and runs the dialog; OK checks the folder, runs AnonymizeStagedCopies to its end with a host
 * that writes to the label and the bar, and then closes. The host pumps messages during the run,
 * so clicks and close requests still arrive, and m_bRunning keeps a second start, a cancel or a
 * close from taking effect meanwhile.
 */
#include "batch/dlganonymizeforcdr.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

#include "batch/anonprompt.h"
#include "batch/cdranonymize.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgsetrectangles.h"
#include "localdb/ui/cdrexport.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

namespace {

constexpr int kResource = 716;

// The dialog's status line and bar as the run's host.
class DialogHost : public MCCdrRunHost {
public:
    // Both widgets are borrowed from the dialog, which outlives the host because the host is a
    // local of the run.
    DialogHost(QLabel* status, QProgressBar* bar) : m_status(status), m_bar(bar) {}
    void SetStatus(const QString& text) override
    {
        m_status->setText(text);
        // setText only schedules a paint, which would wait for the event loop; repaint shows the
        // text at once.
        m_status->repaint();
    }
    // The bar counts to 65535 at most and positions are clamped to match: with 70000 files it is
    // full at file 65535 and stays so.
    void BeginProgress(int total) override { m_bar->setRange(0, std::min(total, 0xFFFF)); }
    void SetProgress(int position) override { m_bar->setValue(std::min(position, m_bar->maximum())); }
    // The leading :: selects the free function; without it the method would call itself.
    void PumpMessages() override { ::PumpMessages(); }
    // The wait cursor object exists from emplace to reset, and would go with the host if
    // EndScanning were not reached.
    void BeginScanning() override { m_wait.emplace(); }
    void EndScanning() override { m_wait.reset(); }

private:
    std::optional<MCWaitCursor> m_wait;
    QLabel* m_status;
    QProgressBar* m_bar;
};

}  // namespace

MCDlgAnonymizeForCDR::MCDlgAnonymizeForCDR(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::number(kResource));
    setWindowTitle(QStringLiteral("Anonymize files before CD-R burning"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Progress"), this);
    auto* inGroup = new QVBoxLayout(group);
    m_status = new QLabel(group);
    m_status->setObjectName(QStringLiteral("1700"));
    m_status->setMinimumWidth(420);
    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("1004"));
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    inGroup->addWidget(m_status);
    inGroup->addWidget(m_progress);
    layout->addWidget(group);

    auto* row = new QHBoxLayout;
    const auto button = [&](int id, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        // The id becomes the object name, by which GetButton finds the button again.
        b->setObjectName(QString::number(id));
        // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
        // the focused one; with this off it goes to "Don't Anonymize".
        b->setAutoDefault(false);
        row->addWidget(b);
        return b;
    };
    QPushButton* dont = button(IDCANCEL, "Don't Anonymize");
    dont->setDefault(true);
    connect(dont, &QPushButton::clicked, this, &MCDlgAnonymizeForCDR::OnCancel);
    connect(button(IDOK, "Anonymize"), &QPushButton::clicked, this, &MCDlgAnonymizeForCDR::OnOK);
    connect(button(1000, "Options..."), &QPushButton::clicked, this, &MCDlgAnonymizeForCDR::OnAnonymizingOptionsButton);
    connect(button(1001, "Rectangles..."), &QPushButton::clicked, this, &MCDlgAnonymizeForCDR::OnRectangles);
    connect(button(1367, "Help..."), &QPushButton::clicked, this, &MCDlgAnonymizeForCDR::OnHelp);
    layout->addLayout(row);
}

int MCDlgAnonymizeForCDR::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

QPushButton* MCDlgAnonymizeForCDR::GetButton(int id) const
{
    return findChild<QPushButton*>(QString::number(id));
}

QString MCDlgAnonymizeForCDR::StatusText() const { return m_status->text(); }

void MCDlgAnonymizeForCDR::OnOK()
{
    // A click delivered by the pump during a run would otherwise start a second run inside the
    // first.
    if (m_bRunning)
        return;
    // A bad folder is reported and the dialog stays open.
    if (!QFileInfo(m_strFolder).isDir()) {
        AnonPrompt().Information(QStringLiteral("Invalid Directory      "));
        return;
    }
    // The dialog closes whatever the run's outcome was; failures have been reported through the
    // prompt by then.
    AnonymizeStagedFolder();
    accept();
}

void MCDlgAnonymizeForCDR::AnonymizeStagedFolder()
{
    m_bRunning = true;
    DialogHost host(m_status, m_progress);
    AnonymizeStagedCopies(m_strFolder, m_rectangles, host);
    m_bRunning = false;
}

void MCDlgAnonymizeForCDR::OnCancel()
{
    // The base class's reject is named explicitly, since an unqualified call would come back here
    // through the override and never end.
    if (!m_bRunning)
        QDialog::reject();
}

// Escape reaches a QDialog as reject, so sending it through OnCancel applies the same guard as the
// button.
void MCDlgAnonymizeForCDR::reject() { OnCancel(); }

void MCDlgAnonymizeForCDR::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open until the run is over.
    if (m_bRunning)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void MCDlgAnonymizeForCDR::OnAnonymizingOptionsButton()
{
    MCDlgAnonymizingOptions options(this);
    options.exec();
}

void MCDlgAnonymizeForCDR::OnRectangles() { EditMaskRectangles(this, m_rectangles); }

// The help topic is 0x20000 plus the dialog number: 131072 + 716 = 131788.
void MCDlgAnonymizeForCDR::OnHelp() { UiShell().ShowHelp(0x20000 + kResource); }

void AnonymizeStagedCdrCopies(QWidget* owner, const QString& stagingFolder)
{
    MCDlgAnonymizeForCDR dialog(owner);
    dialog.m_strFolder = stagingFolder;
    dialog.DoModal();
}

void VLRegisterCdrAnonymizer()
{
    MCCdrExportHooks& hooks = VLCdrExportHooks();
    if (!hooks.anonymize)
        hooks.anonymize = &AnonymizeStagedCdrCopies;
}
