// Start-up and shut-down of the built program: command-line names, abnormal ends, no display.
#include <QDir>
#include <QTcpServer>
#include <QFileInfo>
#include <QSettings>
#include <QThread>

#include "apptest.h"

using apptest::ScratchHome;
using apptest::ViewerProcess;

namespace {

// Runs the built viewer as a child process and judges it from outside, by its exit state, its log
// text and the ini file it leaves. Most tests put files or options into the scratch home, then
// call RunAndStop, which starts the program, waits for it, stops it and hands back the log.
// Options must be in place before that call, and results in the ini file are read after it. The
// kill and no-display tests drive ViewerProcess directly, because there the program does not end
// by the usual stop.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test tries to start
        // a missing program.
        if (apptest::ViewerPath().isEmpty()) FAIL() << "VLViewer is not built next to the tests";
    }
    // Starts the program, waits until it runs, stops it and returns its output.
    QString RunAndStop(const QStringList& args, bool* exitedNormally = nullptr)
    {
        ViewerProcess p(home, args);
        // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failed
        // wait the remaining steps still run and the log still reaches the caller.
        EXPECT_TRUE(apptest::WaitForListening(home, 20000)) << p.output().toStdString();
        QThread::msleep(300);   // let posted start-up commands run
        EXPECT_TRUE(apptest::StopRunningCopy(home));
        // The wait comes before the exit state and the output are read, so both belong to a
        // finished process.
        EXPECT_TRUE(p.waitFinished(20000));
        // Both parts count: a crash fails the first, an orderly exit with an error code fails the
        // second.
        if (exitedNormally) *exitedNormally = p.normalExit() && p.exitCode() == 0;
        return p.output();
    }
    // Must be called before the program starts. The text may close the section and open another,
    // as the abnormal-end test does with [Network]. A failed ASSERT leaves only this helper, not
    // the calling test.
    void WriteOptions(const QByteArray& lines)
    {
        QDir().mkpath(QFileInfo(home.iniFile()).path());
        ASSERT_TRUE(vltest::WriteFileBytes(home.iniFile(), "[UserOptions]\n" + lines));
    }
    // Shared by all runs within one test, so a second run finds the ini file the first one left.
    // GoogleTest builds a new fixture, and so a new home, for each test.
    ScratchHome home;
};

}  // namespace

TEST_F(StartUp, MissingFilesAreReportedAndStartUpGoesOn)
{
    bool normal = false;
    // Three missing names, so that the messages for the second and third prove that one failure
    // does not end the loop over the names.
    const QString log = RunAndStop({"/no/such/first.dcm", "/no/such/second.dcm", "/no/such/third.dcm"}, &normal);
    EXPECT_TRUE(normal);
    for (const char* name : {"first", "second", "third"})
        EXPECT_TRUE(log.contains(QString("Could not open file: \"/no/such/%1.dcm\"").arg(name))) << log.toStdString();
    // Start-up reached its end: the opened windows are tiled.
    EXPECT_TRUE(log.contains("command 57652")) << log.toStdString();
}

TEST_F(StartUp, UnreadableFileIsReported)
{
    const QString file = home.path() + "/locked.dcm";
    ASSERT_TRUE(vltest::WriteFileBytes(file, "DICM"));
    // An empty permission set takes away reading for everyone, so the file exists but an ordinary
    // user cannot open it. This is a different case from a missing name.
    QFile::setPermissions(file, QFileDevice::Permissions());
    bool normal = false;
    const QString log = RunAndStop({file}, &normal);
    EXPECT_TRUE(normal);
    EXPECT_TRUE(log.contains("Could not open file: \"" + file + "\"")) << log.toStdString();
}

// A listening port another program holds: the user is told, once the main window is up, and the
// program runs on until it is stopped.
TEST_F(StartUp, ListenerPortInUseIsToldAndTheProgramRunsOn)
{
    QTcpServer holder;
    // Port 0 lets the system choose a free port. The holder lives until the test ends, so the port
    // stays taken during the whole run.
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    QDir().mkpath(QFileInfo(home.iniFile()).path());
    // QString::arg replaces the lowest-numbered marker, here %1. The %20 of the escaped space also
    // counts as a marker and survives only because its number is higher; a second arg call would
    // overwrite it.
    const QString ini = QString("[Network]\nClient%20Port=%1\n").arg(holder.serverPort());
    ASSERT_TRUE(vltest::WriteFileBytes(home.iniFile(), ini.toUtf8()));
    bool normal = false;
    const QString log = RunAndStop({}, &normal);
    EXPECT_TRUE(normal) << log.toStdString();
    const qsizetype told = log.indexOf(QString("The DICOM listener cannot listen on port %1:").arg(holder.serverPort()));
    ASSERT_GE(told, 0) << log.toStdString();
    const qsizetype shown = log.indexOf("main window shown");
    // indexOf gives -1 for missing text, and any found position is greater than that. Without this
    // check the order test below would pass even if the window was never shown.
    ASSERT_GE(shown, 0) << log.toStdString();
    EXPECT_GT(told, shown) << log.toStdString();
}

TEST_F(StartUp, FolderBecomesTheWorkingFolder)
{
    // The dialog option is switched on so that the missing command 33265 means something: the
    // folder name has to suppress it.
    WriteOptions("OpenStudyDlg=1\n");
    const QString folder = home.path() + "/study";
    QDir().mkpath(folder);
    const QString log = RunAndStop({folder});
    EXPECT_TRUE(log.contains("command 31120")) << log.toStdString();
    EXPECT_FALSE(log.contains("command 33265")) << "the start-up Open Series command is not posted";
    EXPECT_FALSE(log.contains("Could not open file"));
    QSettings ini(home.iniFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Settings/Current Working Directory").toString(), folder);
}

// Counterpart of the folder test: the same option without a name does post command 33265.
TEST_F(StartUp, OpenStudyDialogAtStartUpWithoutAFolder)
{
    WriteOptions("OpenStudyDlg=1\n");
    const QString log = RunAndStop({});
    EXPECT_TRUE(log.contains("command 33265")) << log.toStdString();
}

TEST_F(StartUp, DicomDirGoesToTheDicomDirBrowser)
{
    // Lower case here and upper case in the next test, so the file name has to be recognised in
    // either spelling.
    const QString log = RunAndStop({"/media/cd/dicomdir"});
    EXPECT_TRUE(log.contains("open DICOMDIR \"/media/cd/dicomdir\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("open document"));
}

// Names are handled in order: the first is opened, the DICOMDIR goes to the browser, and the third
// is never tried. The tiling command that ends an ordinary start-up is not posted either.
TEST_F(StartUp, DicomDirAsSecondNameStopsTheOtherNames)
{
    const QString log = RunAndStop({"/no/a.dcm", "/cd/DICOMDIR", "/no/b.dcm"});
    EXPECT_TRUE(log.contains("open document \"/no/a.dcm\"")) << log.toStdString();
    EXPECT_TRUE(log.contains("open DICOMDIR \"/cd/DICOMDIR\"")) << log.toStdString();
    EXPECT_FALSE(log.contains("open document \"/no/b.dcm\""));
    EXPECT_FALSE(log.contains("command 57652"));
}

TEST_F(StartUp, EmbeddedRunKeepsTheWindowHidden)
{
    const QString hidden = RunAndStop({"-Embedding", "/no/a.dcm"});
    EXPECT_TRUE(hidden.contains("the main window stays hidden")) << hidden.toStdString();
    EXPECT_FALSE(hidden.contains("main window shown"));
    EXPECT_FALSE(hidden.contains("open document"));
    // Uses the same home as the hidden run, so it also shows that the hidden state does not carry
    // over to the next start.
    const QString shown = RunAndStop({});
    EXPECT_TRUE(shown.contains("main window shown")) << shown.toStdString();
}

TEST_F(StartUp, AbnormalEndLeavesTheOldOptions)
{
    // A usable remote node: without one the start-up writes its default node into the profile.
    WriteOptions("Mouse%20Sensitivity=77\nZoom%20Policy=4\n\n[Network]\nServer1=/NODE /127.0.0.1 /104\n");
    const QByteArray before = vltest::ReadFileBytes(home.iniFile());
    {
        ViewerProcess p(home, {});
        ASSERT_TRUE(apptest::WaitForListening(home, 20000));
        // The kill gives the program no normal exit, and the options are written only there. The
        // file must therefore stay the same byte for byte.
        p.kill();
    }
    EXPECT_EQ(vltest::ReadFileBytes(home.iniFile()), before);

    // The next start finds the stale lock of the killed copy and runs; a normal exit
    // writes every key and keeps the stored values.
    bool normal = false;
    RunAndStop({}, &normal);
    EXPECT_TRUE(normal);
    QSettings ini(home.iniFile(), QSettings::IniFormat);
    ini.beginGroup("UserOptions");
    // Equals the number of entries in kDefaults in useroptions_test.cpp, so a new key changes both
    // places.
    EXPECT_EQ(ini.childKeys().size(), 87);
    EXPECT_EQ(ini.value("Mouse Sensitivity").toInt(), 77);
    EXPECT_EQ(ini.value("Zoom Policy").toInt(), 4);
}

TEST_F(StartUp, NoDisplayGivesAClearMessage)
{
    QProcessEnvironment env = home.environment();
    // All three go, since any one of them could still lead Qt to a display.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(v);
    ViewerProcess p(home, {"/tmp/a.dcm"}, QString(), &env);
    ASSERT_TRUE(p.waitFinished(20000));
    EXPECT_TRUE(p.normalExit()) << "no crash";
    // Together with the normal exit this tells a deliberate refusal from the abort with which Qt
    // itself answers a missing platform.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.output().contains("needs a graphical display")) << p.output().toStdString();

    env.insert("DISPLAY", ":93");   // no X server answers there
    ViewerProcess q(home, {}, QString(), &env);
    ASSERT_TRUE(q.waitFinished(20000));
    EXPECT_TRUE(q.normalExit());
    EXPECT_EQ(q.exitCode(), 1);
    EXPECT_TRUE(q.output().contains("does not answer")) << q.output().toStdString();
}
