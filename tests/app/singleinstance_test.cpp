// One running copy per user: the hand-over messages and two real processes meeting.
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QThread>
#include <QtEndian>
#include <QDeadlineTimer>

#include "app/singleinstance.h"
#include "apptest.h"

using apptest::ScratchHome;
using apptest::ViewerProcess;

namespace {

// Builds what DecodePayload takes, without the length prefix that EncodeMessage puts in front: the
// command as four big-endian bytes, then the name's bytes. Payload(31118) is 00 00 79 8E.
QByteArray Payload(quint32 command, const QByteArray& utf16le = {})
{
    QByteArray p(4, '\0');
    qToBigEndian<quint32>(command, p.data());
    return p + utf16le;
}

// Writes the low byte of each UTF-16 unit first, whatever the byte order of the machine: "a"
// becomes 61 00. A character outside the basic plane is two units and so gives four bytes.
QByteArray Utf16(const QString& s)
{
    QByteArray out;
    for (QChar c : s) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

int CountOf(const QString& text, const QString& what)
{
    return static_cast<int>(text.count(what));
}

}  // namespace

TEST(HandOverMessage, EncodeThenDecode)
{
    // The space and the letter outside ASCII show that the name comes through the encoding
    // unchanged.
    const QString file = QString::fromUtf8("/home/u/Bilder/Thorax Ärzte.dcm");
    const QByteArray m = vlinstance::EncodeMessage(vlinstance::kOpenFile, file);
    // Four bytes of length and four of command are the least a message can have; the check comes
    // before the raw read below.
    ASSERT_GE(m.size(), 8);
    // The prefix counts the bytes that follow it, not itself: a message with a command and no name
    // is 8 bytes long and starts with the number 4.
    EXPECT_EQ(qFromBigEndian<quint32>(m.constData()), static_cast<quint32>(m.size() - 4));
    int command = 0;
    QString decoded;
    ASSERT_TRUE(vlinstance::DecodePayload(m.mid(4), command, decoded));
    EXPECT_EQ(command, vlinstance::kOpenFile);
    EXPECT_EQ(decoded, file);
}

// One row for each rule of the payload. The commands without a file are valid when they stand
// alone, and the open command needs an absolute name in whole two-byte units with no NUL in it. A
// row that breaks one rule keeps to the others where it can, so a failing label points at the
// rule.
TEST(HandOverMessage, ValidationTable)
{
    const struct {
        const char* label;
        QByteArray payload;
        bool valid;
    } cases[] = {
        {"activate", Payload(1), true},
        {"close all", Payload(32980), true},
        {"exit", Payload(57665), true},
        {"open absolute", Payload(31118, Utf16("/tmp/a.dcm")), true},
        {"open relative", Payload(31118, Utf16("a.dcm")), false},
        {"open empty", Payload(31118), false},
        {"open with NUL", Payload(31118, Utf16(QString("/tmp/a") + QChar(0) + "b")), false},
        {"odd byte count", Payload(31118, Utf16("/tmp/a") + "x"), false},
        {"exit with a name", Payload(57665, Utf16("/tmp/a")), false},
        {"unknown command", Payload(31101), false},
        {"short", QByteArray("\x00\x00", 2), false},
        {"too long", Payload(31118, "/\0" + QByteArray(vlinstance::kMaxPayload, 'a')), false},
    };
    for (const auto& c : cases) {
        // New outputs for each row, so that nothing decoded for an earlier row is carried over.
        int command = 0;
        QString file;
        EXPECT_EQ(vlinstance::DecodePayload(c.payload, command, file), c.valid) << c.label;
    }
}

namespace {

// Joins both names, so two displays compare equal when the lock file and the socket agree. DISPLAY
// is set before the instance is made and stays set until both names are read, so it does not
// matter which step looks at it.
QString NamesFor(const char* display)
{
    vltest::ScopedEnv d("DISPLAY", display);
    MCSingleInstance instance;
    return instance.LockFileName() + '|' + instance.ServerName();
}

}  // namespace

// The number before the dot names the X server and separates copies; the number after it is a
// screen and does not. So ":1" and ":1.0" meet, while "localhost:10.0" and "localhost:11.0" stay
// apart.
TEST(InstanceKey, OneCopyPerUserAndDisplay)
{
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {":1", ":1", true},
        {":1", ":2", false},
        {":1", ":1.0", true},          // a screen of the same X server
        {"localhost:10.0", "localhost:11.0", false},
        {":1", nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NamesFor(c.a) == NamesFor(c.b), c.same) << c.a << " / " << (c.b ? c.b : "none");
    // The user part is tested on the key function itself, as a test run has just one real user
    // name.
    EXPECT_NE(vlinstance::InstanceKey("anna", ":1"), vlinstance::InstanceKey("bert", ":1"));
}

TEST(InstanceKey, WithoutRuntimeFolderTheKeyStillNamesUserAndDisplay)
{
    vltest::ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    vltest::ScopedEnv display("DISPLAY", ":7");
    MCSingleInstance instance;
    for (const QString& name : {instance.LockFileName(), instance.ServerName()}) {
        // Looks at the file name alone, so a user name that happens to be in the folder's path
        // cannot satisfy the check.
        const QString file = QFileInfo(name).fileName();
        // The spaces on both sides make the name match as a whole: a key for "anna" would not pass
        // for the user "ann".
        EXPECT_TRUE(file.contains(' ' + MCSingleInstance::UserName() + ' ')) << file.toStdString();
        EXPECT_TRUE(file.contains(":7")) << file.toStdString();
    }
}

// GoogleTest makes a new fixture object for each test, so each has its own scratch home. The
// processes are locals of the test bodies and are therefore destroyed before the home they use.
class TwoProcesses : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing program shows as
        // a failure and not as a skipped test.
        if (apptest::ViewerPath().isEmpty()) FAIL() << "VLViewer is not built next to the tests";
    }
    ScratchHome home;
};

// Three later starts meet the first copy: one with files, one with none and the one that stops it.
// The log and the settings are read after the first copy has ended, when both are complete.
TEST_F(TwoProcesses, RaiseOpenAndStop)
{
    ViewerProcess first(home, {});
    // Settles the roles: a second start made before the first one listens could become the running
    // copy itself.
    ASSERT_TRUE(apptest::WaitForListening(home, 20000)) << first.output().toStdString();

    // A relative name is made absolute by the second start, in its own current folder.
    const QString work = home.path() + "/work";
    QDir().mkpath(work);
    ASSERT_TRUE(vltest::WriteFileBytes(work + "/image one.dcm", "x"));
    ViewerProcess second(home, {"image one.dcm", "other.dcm", "third.dcm"}, work);
    ASSERT_TRUE(second.waitFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);

    ViewerProcess bare(home, {});
    ASSERT_TRUE(bare.waitFinished(20000));

    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(first.waitFinished(20000)) << "the running copy did not exit";
    EXPECT_TRUE(first.normalExit());
    EXPECT_EQ(first.exitCode(), 0);
    const QString log = first.output();
    // One activation from each later start, the stopping one included. The space after the 1 keeps
    // longer command numbers that begin with 1 out of the count.
    EXPECT_EQ(CountOf(log, "hand-over command 1 "), 3) << log.toStdString();
    EXPECT_EQ(CountOf(log, "open document \"" + work + "/image one.dcm\""), 1) << log.toStdString();
    EXPECT_EQ(CountOf(log, "other.dcm"), 0) << "only the first name travels";
    EXPECT_EQ(CountOf(log, "hand-over command 57665"), 1);

    // A normal exit wrote every key; the stopping and handing-over runs wrote nothing over it.
    QSettings ini(home.iniFile(), QSettings::IniFormat);
    ini.beginGroup("UserOptions");
    // Counts the keys directly in the group, so an option added to or removed from the stored set
    // changes this number.
    EXPECT_EQ(ini.childKeys().size(), 87);
    EXPECT_EQ(ini.value("DB Folder").toString(), home.documents());
    EXPECT_EQ(ini.value("Net Folder").toString(), home.documents());
}

// The switch is written "-Stop" here and "-stop" in other tests, so its case does not matter. With
// nobody to stop, the process must end by itself with code 0.
TEST_F(TwoProcesses, StopWithoutARunningCopyQuitsAtOnce)
{
    ViewerProcess stop(home, {"-Stop"});
    ASSERT_TRUE(stop.waitFinished(20000));
    EXPECT_TRUE(stop.normalExit());
    EXPECT_EQ(stop.exitCode(), 0);
    // It quit before setting anything up.
    EXPECT_FALSE(QFileInfo::exists(home.dataFolder()));
    EXPECT_FALSE(QFileInfo::exists(home.documents()));
    EXPECT_FALSE(stop.output().contains("open document"));
}

// Neither start waits for the other, so either may become the running copy. The file is then
// opened by b itself or handed over to a, which is why the two logs are searched together.
TEST_F(TwoProcesses, StartUpRaceLosesNothing)
{
    ASSERT_TRUE(vltest::WriteFileBytes(home.path() + "/race.dcm", "x"));
    ViewerProcess a(home, {});
    ViewerProcess b(home, {home.path() + "/race.dcm"});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000));
    // One of the two hands over and quits; the other keeps running.
    QDeadlineTimer deadline(20000);
    // The waits in the condition set the pace, up to 50 ms for each process, and the loop ends
    // when one has quit or the time is up. Stopping earlier could end the running copy before the
    // other has handed over its file.
    while (!a.waitFinished(50) && !b.waitFinished(50) && !deadline.hasExpired()) {
    }
    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(a.waitFinished(20000));
    ASSERT_TRUE(b.waitFinished(20000));
    const QString log = a.output() + b.output();
    // A file lost in the race would count 0, and one opened by both copies would count 2.
    EXPECT_EQ(CountOf(log, "open document \"" + home.path() + "/race.dcm\""), 1) << log.toStdString();
    EXPECT_FALSE(log.contains("does not answer")) << log.toStdString();
}

TEST_F(TwoProcesses, CloseOldFilesClosesBeforeTheFileArrives)
{
    QDir().mkpath(QFileInfo(home.iniFile()).path());
    // Written before the first start, so the running copy comes up with the option on.
    ASSERT_TRUE(vltest::WriteFileBytes(home.iniFile(), "[UserOptions]\nCloseOldFiles=1\n"));
    ViewerProcess first(home, {});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000));
    ViewerProcess second(home, {"/tmp/next.dcm"});
    ASSERT_TRUE(second.waitFinished(20000));
    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(first.waitFinished(20000));
    const QString log = first.output();
    const qsizetype close = log.indexOf("hand-over command 32980");
    const qsizetype open = log.indexOf("hand-over command 31118");
    // indexOf gives -1 for a line that is not there. Without this check a log with the open
    // command alone would pass, since its position is greater than -1.
    ASSERT_GE(close, 0) << log.toStdString();
    EXPECT_GT(open, close);
}

TEST_F(TwoProcesses, CopyThatDoesNotAnswerIsReported)
{
    // This test program holds the lock as a copy that never listens would.
    MCSingleInstance probe;
    QLockFile lock(probe.LockFileName());
    // A timeout of 0 takes the lock at once or fails. It is held to the end of the test, so the
    // second start finds a copy that has the lock and no server behind it.
    ASSERT_TRUE(lock.tryLock(0));
    ViewerProcess second(home, {"/tmp/a.dcm"});
    ASSERT_TRUE(second.waitFinished(30000));
    EXPECT_TRUE(second.normalExit());
    EXPECT_TRUE(second.output().contains("Varlo DICOM Viewer is already running but does not answer."))
        << second.output().toStdString();
    // The second start gave up before it created its data folder.
    EXPECT_FALSE(QFileInfo::exists(home.dataFolder()));
}

TEST_F(TwoProcesses, CopyThatEndsWhileAskedIsReplaced)
{
    MCSingleInstance probe;
    // Held by pointer so that it can be let go in the middle of the test: destroying a QLockFile
    // unlocks it and removes the file.
    auto lock = std::make_unique<QLockFile>(probe.LockFileName());
    ASSERT_TRUE(lock->tryLock(0));
    ViewerProcess second(home, {"/tmp/after.dcm"});
    // Gives the second start time to meet the held lock and begin asking. Released too early, the
    // lock would leave it an ordinary first start.
    QThread::msleep(1000);
    lock.reset();   // the "running copy" ends before it ever answers
    // A listening copy can now only be the second start, so it took over the lock and kept its
    // file to open.
    ASSERT_TRUE(apptest::WaitForListening(home, 20000)) << second.output().toStdString();
    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(second.waitFinished(20000));
    const QString log = second.output();
    EXPECT_TRUE(log.contains("open document \"/tmp/after.dcm\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("does not answer"));
}

TEST_F(TwoProcesses, MalformedHandOverIsRefused)
{
    ViewerProcess first(home, {});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000));
    MCSingleInstance probe;
    // Only the same user may connect.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Masks out the owner's rights and expects nothing to be left for the group and for others.
    EXPECT_EQ(QFileInfo(probe.ServerName()).permissions() & others, QFileDevice::Permissions());
    // Three ways to be wrong: a length prefix of 4294967295 with 8 bytes behind it, a well-formed
    // open command with a relative name, and a well-formed message with an unknown command.
    for (const QByteArray& junk : {QByteArray("\xFF\xFF\xFF\xFF garbage", 12),
                                   vlinstance::EncodeMessage(31118, "relative.dcm"),
                                   vlinstance::EncodeMessage(4242)}) {
        // A new socket for each message, since the copy closes the connection after refusing one.
        QLocalSocket s;
        s.connectToServer(probe.ServerName());
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(junk);
        s.waitForBytesWritten(5000);
        // The copy closes the connection without an answer.
        s.waitForDisconnected(5000);
        EXPECT_EQ(s.state(), QLocalSocket::UnconnectedState);
        EXPECT_EQ(s.bytesAvailable(), 0);
    }
    // The stop request is answered as usual, so the three refusals did not disturb the server.
    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(first.waitFinished(20000));
    EXPECT_TRUE(first.normalExit());
    const QString log = first.output();
    // One line for each refused message; the stop request that followed adds none.
    EXPECT_EQ(CountOf(log, "connection closed"), 3) << log.toStdString();
    EXPECT_FALSE(log.contains("open document"));
}

TEST_F(TwoProcesses, SingleInstanceOffStartsIndependentCopies)
{
    QDir().mkpath(QFileInfo(home.iniFile()).path());
    ASSERT_TRUE(vltest::WriteFileBytes(home.iniFile(), "[UserOptions]\nSingleInstance=0\n"));
    ViewerProcess a(home, {});
    ViewerProcess b(home, {"-stop"});   // an ignored switch when the check is off
    // Time enough for a copy that was going to hand over or obey the switch to end.
    // waitFinished(0) then just asks whether the process has ended.
    QThread::msleep(1500);
    // A copy that ended says why (its exit and its words).
    EXPECT_FALSE(a.waitFinished(0)) << a.exitCode() << " " << a.output().toStdString();
    EXPECT_FALSE(b.waitFinished(0)) << b.exitCode() << " " << b.output().toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.runtime() + "/" + QFileInfo(MCSingleInstance().LockFileName()).fileName()));
}

// A copy on another display of the same user is not joined: the second start runs on its own.
TEST_F(TwoProcesses, CopiesOnTwoDisplaysStayApart)
{
    auto onDisplay = [this](const char* display) {
        QProcessEnvironment env = home.environment();
        env.insert("DISPLAY", display);
        return env;
    };
    // Builds the path from the key and the given display, because an MCSingleInstance made here
    // would take the display of the test program.
    auto socketOf = [this](const char* display) {
        return home.runtime() + '/' + vlinstance::InstanceKey(MCSingleInstance::UserName(), display) + ".socket";
    };
    auto waitFor = [](const QString& file) {
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(file) && !deadline.hasExpired()) QThread::msleep(50);
        return QFileInfo::exists(file);
    };
    // Passed by address to the processes below, so both are kept in the test's own scope and
    // outlive them.
    const QProcessEnvironment envA = onDisplay(":71"), envB = onDisplay(":72");
    ViewerProcess a(home, {}, {}, &envA);
    ASSERT_TRUE(waitFor(socketOf(":71"))) << a.output().toStdString();
    ViewerProcess b(home, {"/tmp/elsewhere.dcm"}, {}, &envB);
    ASSERT_TRUE(waitFor(socketOf(":72"))) << b.output().toStdString();
    // No pause is needed: the socket of the second display exists by now, so this copy has already
    // chosen to run on its own.
    EXPECT_FALSE(b.waitFinished(0)) << "the second display's copy handed over and quit";
    for (const QProcessEnvironment* env : {&envA, &envB}) {
        // A stop reaches the copy on its own display, so each display needs one.
        ViewerProcess stop(home, {"-stop"}, {}, env);
        ASSERT_TRUE(stop.waitFinished(20000));
    }
    ASSERT_TRUE(a.waitFinished(20000));
    ASSERT_TRUE(b.waitFinished(20000));
    // The one activation is that of its own stop. Had the second start joined this copy, there
    // would be two.
    EXPECT_EQ(CountOf(a.output(), "hand-over command 1 "), 1) << a.output().toStdString();
    EXPECT_EQ(CountOf(a.output(), "elsewhere.dcm"), 0) << a.output().toStdString();
    EXPECT_EQ(CountOf(b.output(), "hand-over command 1 "), 1) << b.output().toStdString();
}

// A folder handed over opens as it does on a first start's command line: the Open Series dialog
// on it, the folder becoming the working folder.
TEST_F(TwoProcesses, AFolderHandedOverOpensAsAtAFirstStart)
{
    const QString folder = home.path() + "/study";
    ASSERT_TRUE(QDir().mkpath(folder));
    ViewerProcess first(home, {});
    ASSERT_TRUE(apptest::WaitForListening(home, 20000)) << first.output().toStdString();
    // The relative name is resolved against the current folder of the second start, here the home,
    // so the running copy receives the absolute path.
    ViewerProcess second(home, {"study"}, home.path());
    ASSERT_TRUE(second.waitFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(apptest::StopRunningCopy(home));
    ASSERT_TRUE(first.waitFinished(20000));
    const QString log = first.output();
    // A folder leads to this command and not to an "open document" line, which the next check
    // rules out.
    EXPECT_TRUE(log.contains("command 31120")) << log.toStdString();
    EXPECT_FALSE(log.contains("open document \"" + folder)) << log.toStdString();
    QSettings ini(home.iniFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Settings/Current Working Directory").toString(), folder);
}
