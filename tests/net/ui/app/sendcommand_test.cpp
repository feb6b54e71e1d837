// Send To C-STORE SCP over the shown main frame with real documents, to dcmtk's storescp on
// 127.0.0.1: the foreground transfer with its window and Cancel, the jobs, and the close while a
// job runs.
#include "support/openfixture.h"
#include "app/desktopalert.h"
#include "dicom/dicomfile.h"
#include "app/mainframenet.h"
#include "app/base/shellcommands.h"
#include "media/ui/dlgseriespickers.h"
#include "net/netcallbacks.h"
#include "net/netjobs.h"
#include "net/netpeers.h"
#include "net/ui/dlgselectcstorescp.h"
#include "net/ui/dlgtransferfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

using namespace apptest;

namespace {

// What the transfer window showed each time the requester logged a step.
QStringList g_fileTexts;
// Like the file texts, it takes a new entry only when the text changes, so several steps on one
// file leave one line.
QStringList g_seriesTexts;
// A test's own action at each recorded step. It usually refers to locals of the test, which is why
// TearDown() clears it.
std::function<void()> g_onStep;

MCDlgTransferFiles* TransferWindow()
{
    // Only a visible window counts, so null also stands for a transfer window that is hidden but
    // not yet destroyed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<MCDlgTransferFiles*>(w); d && d->isVisible()) return d;
    return nullptr;
}

// Installed as the log callback and used purely as a signal that the transfer has moved on; the
// logged text is ignored.
void RecordStep(uint32_t, const QString&, bool)
{
    // Widgets may be read only on the GUI thread, and the lists have no lock, so steps logged by
    // other threads are dropped.
    if (QThread::currentThread() != qApp->thread()) return;
    MCDlgTransferFiles* d = TransferWindow();
    if (!d) return;
    const QString file = d->findChild<QLabel*>(QStringLiteral("1442"))->text();
    const QString series = d->findChild<QLabel*>(QStringLiteral("1580"))->text();
    if (g_fileTexts.isEmpty() || g_fileTexts.last() != file) g_fileTexts << file;
    if (g_seriesTexts.isEmpty() || g_seriesTexts.last() != series) g_seriesTexts << series;
    // Runs last, so the action can rely on g_fileTexts.last() being the text on show now.
    if (g_onStep) g_onStep();
}

// The file line of the transfer window each time it was painted (a pump after each step paints it).
class FileLinePainted : public QObject {
public:
    // A filter on the application sees the events of every widget, so it can be set before the
    // transfer window exists.
    FileLinePainted() { qApp->installEventFilter(this); }
    ~FileLinePainted() override { qApp->removeEventFilter(this); }
    QStringList texts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* label = event->type() == QEvent::Paint ? qobject_cast<QLabel*>(watched) : nullptr;
        // The object name alone could match a label elsewhere, so the type of its window is
        // checked too. Repeated paints of the same text are stored once.
        if (label && label->objectName() == QLatin1String("1442") && qobject_cast<MCDlgTransferFiles*>(label->window()) &&
            (texts.isEmpty() || texts.last() != label->text()))
            texts << label->text();
        // The event is only observed; returning true would keep the label from being painted.
        return false;
    }
};

// Runs the real Send command on documents opened from files written for the test. A test starts a
// peer, names it with UseNode(), queues the answers to the two pickers, and then runs the command.
class SendCommandTest : public OpenFixture {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL(QStringLiteral("storescp"));
        VL_REQUIRE_TOOL(QStringLiteral("dcmmkdir"));
        VL_REQUIRE_TOOL(QStringLiteral("dcmconv"));
        OpenFixture::SetUp();
        // A temporary folder of the test's own: other test programs' sends do not show in it.
        m_savedTmpDir = qgetenv("TMPDIR");
        // The folder must exist before TMPDIR names it as the place for temporary files.
        ASSERT_TRUE(QDir().mkpath(m_dir.file("tmp")));
        qputenv("TMPDIR", QFile::encodeName(m_dir.file("tmp")));
        VLRegisterSendCommands(VLAppCommands());
        g_fileTexts.clear();
        g_seriesTexts.clear();
        g_onStep = {};
        NetLogCallback = RecordStep;
        // The table is emptied so that the node set by UseNode() is the only one to choose.
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = MCRemoteServer();
    }
    void TearDown() override
    {
        // The callbacks go first, since RecordStep would otherwise still call g_onStep.
        ResetNetCallbacks();
        // A null value means that TMPDIR was not set before, so it is removed instead of being set
        // to an empty string.
        if (m_savedTmpDir.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmpDir);
        g_onStep = {};
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = MCRemoteServer();
        OpenFixture::TearDown();
    }

    // Opens the images of entries (see WriteImages) as one document per series.
    void Open(const QString& sub, const QStringList& entries)
    {
        const QString root = m_dir.file(sub);
        ASSERT_TRUE(QDir().mkpath(root) && WriteImages(root, entries));
        // The images are indexed in a DICOMDIR, and opening that one file opens their series. An
        // ASSERT here leaves only this helper, so tests check the documents afterwards where they
        // depend on them.
        const vltest::ToolResult mk =
            vltest::RunTool(QStringLiteral("dcmmkdir"), {"+r", "+id", root, "+D", root + "/DICOMDIR"});
        ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
        ASSERT_NE(theApp.OpenDocumentFile(root + "/DICOMDIR"), nullptr);
        // The part before the first space is the path: "S/I1 Doe^Jane 1 1 1" gives root/S/I1.
        for (const QString& e : entries) m_sources << root + '/' + e.section(' ', 0, 0);
    }

    void UseNode(int port)
    {
        // Takes the first place, the one ChooseAllAndFirstNode() accepts by pressing OK without
        // choosing a node.
        theApp.RemoteServerTable[0] = {QStringLiteral("STORESCP"), QStringLiteral("127.0.0.1"), port};
    }

    // The picker with every row chosen, then the node picker's OK.
    static std::deque<std::function<void(QWidget*)>> ChooseAllAndFirstNode()
    {
        // The handlers are used in this order, so a command that opened the node picker first
        // would fail on the type check.
        return {[](QWidget* w) {
                    auto* picker = qobject_cast<MCDlgImportSeries*>(w);
                    ASSERT_NE(picker, nullptr) << w->metaObject()->className();
                    picker->OnSelectAll();
                    picker->OnDone();
                },
                [](QWidget* w) {
                    auto* select = qobject_cast<MCDlgSelectCStoreSCP*>(w);
                    ASSERT_NE(select, nullptr) << w->metaObject()->className();
                    select->OnOK();
                }};
    }

    // Each source equals one received object, element for element, after dcmconv +ti.
    void ExpectReceivedEqualSources(const QString& folder, const QStringList& sources)
    {
        // The peer chooses its own file names, so objects are matched by content.
        QStringList received;
        for (const QString& name : QDir(folder).entryList(QDir::Files))
            received << vltest::DumpedDataSetLines(folder + '/' + name).join('\n');
        // The count is needed as well: the loop below would not notice an object that arrived
        // twice.
        EXPECT_EQ(received.size(), sources.size());
        for (const QString& source : sources) {
            // S/I1 and X/I1 both become I1.ti. That works because each converted file is read
            // before the next source replaces it.
            const QString converted = m_dir.file(QFileInfo(source).fileName() + ".ti");
            // The option +ti writes implicit VR little endian, so the source is compared in the
            // same encoding as the received object.
            ASSERT_EQ(vltest::RunTool(QStringLiteral("dcmconv"), {"+ti", source, converted}).exitCode, 0);
            const QString expected = vltest::DumpedDataSetLines(converted).join('\n');
            EXPECT_TRUE(received.contains(expected)) << source.toStdString() << "\n" << expected.toStdString()
                                                     << "\nreceived:\n" << received.join("\n--\n").toStdString();
        }
    }

    QStringList SendFolders() const
    {
        return QDir(m_dir.file("tmp")).entryList({QStringLiteral("varlo-send-*")}, QDir::Dirs);
    }

    QStringList m_sources;
    QByteArray m_savedTmpDir;
};

}  // namespace

TEST_F(SendCommandTest, ForegroundSendShowsItsStepsAndDeliversTheObjectsUnchanged)
{
    auto peer = nettest::StartStorescp(QStringLiteral("STORESCP"));
    // An ASSERT that fails inside StartStorescp() cannot end the test, so it is ended here before
    // peer is used.
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    // With the option off, Run() returns only when the transfer is over, so the results can be
    // checked right after it.
    g_pUserOptions->m_bUseAsynchronousCStore = false;
    Open("three", {"S/I1 Doe^Jane 1 1 1", "S/I2 Doe^Jane 1 1 2", "S/I3 Doe^Jane 1 1 3"});
    ASSERT_EQ(Documents().size(), 1);
    ASSERT_EQ(Documents()[0]->m_ImageSet.m_FileHeaders.size(), 3u);
    ASSERT_TRUE(Enabled(vlshell::kCmdSendToCStoreScp));
    // The objects go from memory: at no step does anything wait in the temporary folder.
    QStringList sawInTemp;
    int steps = 0;
    // Looks into the temporary folder at each step, hidden files included, because a file that was
    // written and removed again would not be seen at the end.
    g_onStep = [&] {
        ++steps;
        sawInTemp << SendFolders()
                  << QDir(m_dir.file("tmp")).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    };
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(TransferWindow(), nullptr);
    EXPECT_TRUE(g_fileTexts.contains(QStringLiteral("Sending file 1 from 3...")));
    EXPECT_TRUE(g_fileTexts.contains(QStringLiteral("Sending file 3 from 3...")));
    EXPECT_TRUE(g_seriesTexts.contains(QStringLiteral("Sending series 1 from 1...")));
    // Without a single step the empty list below would prove nothing.
    EXPECT_GT(steps, 0);
    EXPECT_EQ(sawInTemp, QStringList());
    EXPECT_EQ(SendFolders(), QStringList());
    ExpectReceivedEqualSources(peer->dir.path(), m_sources);
}

TEST_F(SendCommandTest, AScoutIsSentAfterTheDocumentsFiles)
{
    auto peer = nettest::StartStorescp(QStringLiteral("STORESCP"));
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    g_pUserOptions->m_bUseAsynchronousCStore = false;
    const QString root = m_dir.file("scout");
    ASSERT_TRUE(QDir().mkpath(root) && WriteImages(root, {"S/I1 Doe^Jane 1 1 1", "X/I1 Doe^Jane 1 2 1"}));
    // Only S/I1 is opened. X/I1 is attached by hand as the scout, which makes two files to send
    // from one document.
    ASSERT_NE(theApp.OpenDocumentFile(root + "/S/I1"), nullptr);
    ASSERT_EQ(Documents().size(), 1);
    auto* scout = new CDicomFile;
    ASSERT_TRUE(scout->OpenAndDecode(root + "/X/I1", true));
    Documents()[0]->m_ImageSet.SetScout(scout);
    // The "Writing temporary file" lines are looked for among the painted texts, not among those
    // recorded at the requester's steps. It must exist before the command runs.
    FileLinePainted painted;
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    const qsizetype first = painted.texts.indexOf(QStringLiteral("Writing temporary file 1 from 2..."));
    EXPECT_GE(first, 0) << painted.texts.join('|').toStdString();
    // A text that was never painted gives -1, which fails here, as does one painted before the
    // first.
    EXPECT_GT(painted.texts.indexOf(QStringLiteral("Writing temporary file 2 from 2..."), first), first)
        << painted.texts.join('|').toStdString();
    EXPECT_TRUE(g_fileTexts.contains(QStringLiteral("Sending file 2 from 2...")));
    ExpectReceivedEqualSources(peer->dir.path(), {root + "/S/I1", root + "/X/I1"});
}

TEST_F(SendCommandTest, CancelDuringTheSecondObjectStopsBeforeTheThird)
{
    auto peer = nettest::StartStorescp(QStringLiteral("STORESCP"));
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    g_pUserOptions->m_bUseAsynchronousCStore = false;
    Open("three", {"S/I1 Roe^Rick 1 1 1", "S/I2 Roe^Rick 1 1 2", "S/I3 Roe^Rick 1 1 3"});
    QString buttonText;
    bool buttonEnabled = true;
    g_onStep = [&] {
        MCDlgTransferFiles* d = TransferWindow();
        // Acts once, on the first step that shows file 2; m_bCancel stops it from clicking again.
        if (!d || d->m_bCancel || g_fileTexts.last() != QStringLiteral("Sending file 2 from 3...")) return;
        d->GetCancelButton()->click();
        // Read straight after the click, while the window still exists: the button changes at
        // once, though the transfer has yet to stop.
        buttonText = d->GetCancelButton()->text();
        buttonEnabled = d->GetCancelButton()->isEnabled();
    };
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    EXPECT_EQ(buttonText, QStringLiteral("Please Wait..."));
    EXPECT_FALSE(buttonEnabled);
    EXPECT_FALSE(g_fileTexts.contains(QStringLiteral("Sending file 3 from 3...")));
    // The object under way when Cancel was pressed is still delivered, so the peer holds two
    // files, not one.
    EXPECT_EQ(QDir(peer->dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(TransferWindow(), nullptr);
    EXPECT_EQ(SendFolders(), QStringList());
}

TEST_F(SendCommandTest, TheDocumentBeingSentCannotBeClosedWhileTheSendPumpsMessages)
{
    auto peer = nettest::StartStorescp(QStringLiteral("STORESCP"));
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    g_pUserOptions->m_bUseAsynchronousCStore = false;
    Open("two", {"S/I1 Doe^Jane 1 1 1", "S/I2 Doe^Jane 1 1 2"});
    ASSERT_EQ(m_frame->ChildFrames().size(), 1);
    // Becomes null if the window is destroyed, so neither the step action nor the checks below
    // touch a dead frame.
    QPointer<CChildFrame> child = m_frame->ChildFrames().front();
    int tries = 0;
    bool childClosed = false;
    bool frameClosed = false;
    g_onStep = [&] {
        // Tries to close only at the first step, from inside the running send. Both flags start as
        // false, so the check that tries is above 0 is what shows that the attempts were made.
        if (tries++ > 0 || !child) return;
        childClosed = child->close();
        frameClosed = m_frame->close();
    };
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    EXPECT_GT(tries, 0);
    EXPECT_FALSE(childClosed);
    EXPECT_FALSE(frameClosed);
    EXPECT_EQ(QDir(peer->dir.path()).entryList(QDir::Files).size(), 2);
    // Once the send is over the document closes as before.
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->close());
}

TEST_F(SendCommandTest, TwoDocumentsBecomeTwoJobsThatAreReaped)
{
    auto peer = nettest::StartStorescp(QStringLiteral("STORESCP"));
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    g_pUserOptions->m_bUseAsynchronousCStore = true;
    // Passes each closed connection to the main frame, so that it can take the finished job off
    // its list. TearDown() resets the callback.
    NetClosedCallback = [](MCSocket* socket) {
        if (CMainFrame* frame = VLMainFrame()) frame->OnConnectionClosed(socket);
    };
    // Patient names of different lengths make different study and series UIDs.
    Open("two", {"A/I1 Doe^Jane 1 1 1", "A/I2 Doe^Jane 1 1 2", "B/I1 Roe^Richard 1 1 1"});
    ASSERT_EQ(Documents().size(), 2);
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    // One job per document, both already listed when the command returns.
    EXPECT_EQ(m_frame->NetJobs().GetCount(), 2u);
    QDeadlineTimer deadline(30000);
    // Events have to be pumped, since the jobs are taken off the list on this thread. The deadline
    // turns a job that never ends into a failed check instead of a hang.
    while (!m_frame->NetJobs().IsEmpty() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    EXPECT_TRUE(m_frame->NetJobs().IsEmpty());
    EXPECT_EQ(SendFolders(), QStringList());
    ExpectReceivedEqualSources(peer->dir.path(), m_sources);
    QStringList alerts;
    for (MCDesktopAlertWnd* alert : m_frame->findChildren<MCDesktopAlertWnd*>()) alerts << alert->Text();
    // The jobs may finish in either order, so the alerts are sorted before the comparison.
    alerts.sort();
    EXPECT_EQ(alerts, QStringList({TransferCompletedText(QStringLiteral("Doe Jane")),
                                   TransferCompletedText(QStringLiteral("Roe Richard"))}));
}

TEST_F(SendCommandTest, ARefusedConnectionListsNoJob)
{
    // A free port has no listener, so the connection is refused at once.
    UseNode(nettest::FreeLoopbackPort());
    g_pUserOptions->m_bUseAsynchronousCStore = true;
    Open("one", {"A/I1 Doe^Jane 1 1 1"});
    vltest::ModalDriver driver(ChooseAllAndFirstNode());
    ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    EXPECT_TRUE(m_frame->NetJobs().IsEmpty());
    EXPECT_EQ(SendFolders(), QStringList());
    // The refusal must not put up a message either.
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('\n').toStdString();
}

TEST_F(SendCommandTest, ClosingWhileAJobRunsAsksAndYesEndsTheJobFirst)
{
    // The job has to be running still when the frame is closed; the check on the count below makes
    // sure of it.
    auto peer = nettest::StartRawPeer(QStringLiteral("silent"));
    ASSERT_FALSE(HasFailure());
    UseNode(peer->port);
    g_pUserOptions->m_bUseAsynchronousCStore = true;
    Open("one", {"A/I1 Doe^Jane 1 1 1"});
    {
        vltest::ModalDriver driver(ChooseAllAndFirstNode());
        ASSERT_TRUE(Run(vlshell::kCmdSendToCStoreScp));
    }
    ASSERT_EQ(m_frame->NetJobs().GetCount(), 1u);
    QStringList questions;
    // Makes a handler for one button. The button is captured by copy because the outer call has
    // ended when the box opens; the list is shared by reference, so both questions collect in it.
    const auto answer = [&questions](QMessageBox::StandardButton button) {
        return [&questions, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr) << w->metaObject()->className();
            questions << box->text();
            box->button(button)->click();
        };
    };
    {
        vltest::ModalDriver driver({answer(QMessageBox::No)});
        // No refuses the close and leaves the window and the job as they were.
        EXPECT_FALSE(m_frame->close());
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(m_frame->isVisible());
    EXPECT_EQ(m_frame->NetJobs().GetCount(), 1u);
    {
        vltest::ModalDriver driver({answer(QMessageBox::Yes)});
        EXPECT_TRUE(m_frame->close());
    }
    // Nothing is pumped in between: the job is gone by the time close() returns.
    EXPECT_TRUE(m_frame->NetJobs().IsEmpty());
    // One question for each close. The ASSERT also protects the index below.
    ASSERT_EQ(questions.size(), 2);
    EXPECT_EQ(questions[0], QStringLiteral("There are jobs in network transfer queue!\nClosing the program will "
                                           "terminate these jobs.\n\nDo you wish to close the program?"));
}
