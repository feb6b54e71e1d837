// Open From Internet against Python's own http.server and a slow stdlib server on 127.0.0.1:
// the file arrives equal (cmp), progress shows, an existing file is asked about, a 404 and an
// ftp address fail with the dialog open, Close mid-download leaves no file, and the recent
// list keeps its rules on a scratch profile. Select CD-Rom Drive over an injected volume list.
#include "platform/pathparts.h"
#include "app/base/cddrives.h"
#include "app/base/appmessages.h"
#include "app/base/shelldialogs.h"
#include "media/downloadtext.h"
#include "media/ui/dlgopencdrom.h"
#include "media/ui/dlgopenfrominternet.h"
#include "media/ui/mediadialogs.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/uitest.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Drives the download dialog against live local servers, then checks what is on disk, what the
// user was told and what the settings file remembers. The fixture points user settings at a
// scratch folder and installs handlers that record messages and questions, and both must be in
// place before a dialog is built. Run queues a step that fires inside the dialog's modal loop,
// where a test types an address and a path, clicks and waits. Tests that fetch start their server
// first, because the served addresses are built from its port. The last test needs no fixture: it
// injects volumes, collects the discs and answers the modal chooser from a queued timer.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

namespace {

// Serves /slow (known length) and /nolength (length unknown) in 16 KiB pieces 50 ms apart;
// prints its port first and stops by itself after a minute.
const char* const kSlowServer = R"PY(
import http.server, sys, threading, time
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'
    def log_message(self, *a): pass
    def do_GET(self):
        piece, count = b'\x5a' * 16384, 40
        self.send_response(200)
        if self.path == '/slow':
            self.send_header('Content-Length', str(len(piece) * count))
        self.end_headers()
        try:
            for _ in range(count):
                self.wfile.write(piece); self.wfile.flush(); time.sleep(0.05)
        except OSError:
            pass
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print('port', s.server_address[1], flush=True)
threading.Timer(60, s.shutdown).start()
s.serve_forever()
)PY";

// A Python server process on 127.0.0.1, killed when the object dies.
class LocalServer {
public:
    // Blocks until the server has named its port, so an address can be built as soon as the
    // constructor returns. If Python does not start or prints no port, m_nPort stays 0, which the
    // callers test for.
    LocalServer(const QStringList& args, const QString& folder)
    {
        m_process.setWorkingDirectory(folder);
        m_process.setProgram(QStringLiteral("/usr/bin/python3"));
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(10000)) return;
        // The first line names the port ("Serving HTTP on 127.0.0.1 port N ...", or "port N").
        QByteArray line;
        // The port line may arrive in pieces, so output is gathered until a newline is seen. At
        // most 100 rounds of up to 100 ms each bound the wait to about 10 seconds.
        for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            line += m_process.readAllStandardOutput();
        }
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("port (\\d+)")).match(QString::fromLatin1(line));
        if (m.hasMatch()) m_nPort = m.captured(1).toInt();
    }
    ~LocalServer()
    {
        // Waiting after the kill lets the process end before the QProcess member is destroyed, and
        // before the scratch folder it works in goes away.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    int Port() const { return m_nPort; }
    // The path is given without a leading slash, because the pattern already holds one. It is
    // filled in last, so a percent sign in it is not taken for a placeholder.
    QString Url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_nPort).arg(path); }

private:
    QProcess m_process;
    int m_nPort = 0;
};

// Fills n bytes with a pattern that does not simply repeat every 256 bytes, so lost or swapped
// blocks show up in the comparison. The i / 251 term shifts it: byte 0 is 0, while byte 256 is
// (1792 + 1) & 0xFF = 1.
QByteArray Counting(int n)
{
    QByteArray bytes(n, '\0');
    for (int i = 0; i < n; ++i) bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

class OpenFromInternet : public testing::Test {
protected:
    void SetUp() override
    {
        // setPath affects only QSettings objects made afterwards, so it comes first. From here on
        // user-scope INI settings land in the scratch profile and not in the home folder of
        // whoever runs the tests.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path());
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_messages << text; });
        // The answer is read from m_bYes when the question is asked, not when the handler is
        // installed. A test can therefore change its mind while the dialog is open.
        VLSetQuestionHandler([this](const QString& text) {
            m_questions << text;
            return m_bYes;
        });
        QDir(m_served.path()).mkpath(QStringLiteral("img"));
        // The size is deliberately not a round number: 300 * 1024 + 17 = 307217 bytes, so the last
        // block is a partial one.
        ASSERT_TRUE(vltest::WriteFileBytes(m_served.file(QStringLiteral("img/ct1.dcm")), Counting(300 * 1024 + 17)));
    }
    void TearDown() override
    {
        // The handlers capture this fixture, so they must be taken out before it is destroyed.
        VLSetMessageHandler({});
        VLSetQuestionHandler({});
    }

    // http.server over the served folder; fails the test when it cannot start.
    std::unique_ptr<LocalServer> StartHttpServer()
    {
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The -u
        // switch turns off Python's output buffering; without it the port line could sit in the
        // pipe's buffer while the constructor waits.
        auto server = std::make_unique<LocalServer>(
            QStringList{QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                        QStringLiteral("--bind"), QStringLiteral("127.0.0.1")},
            m_served.path());
        // ASSERT cannot be used in a function that returns a value, so a failure is only recorded
        // here. Callers must assert the port themselves before they use the server.
        EXPECT_GT(server->Port(), 0) << vltest::MissingTool(QStringLiteral("/usr/bin/python3"));
        return server;
    }
    std::unique_ptr<LocalServer> StartSlowServer()
    {
        auto server = std::make_unique<LocalServer>(QStringList{QStringLiteral("-u"), QStringLiteral("-c"),
                                                                QString::fromLatin1(kSlowServer)},
                                                    m_served.path());
        EXPECT_GT(server->Port(), 0) << vltest::MissingTool(QStringLiteral("/usr/bin/python3"));
        return server;
    }

    // Opens the settings by the same organization and application names the checks rely on. The
    // object is built directly in the caller, since QSettings cannot be copied.
    static QSettings Profile()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                         QStringLiteral("Varlo DICOM Viewer"));
    }
    // Returns exactly eight entries, with an empty string for a slot that is not stored. Callers
    // can therefore index the result without checking its size.
    static QStringList Recent()
    {
        QSettings p = Profile();
        QStringList keys;
        for (int i = 1; i <= 8; ++i) keys << p.value(QStringLiteral("Recent URL List/URL%1").arg(i)).toString();
        return keys;
    }
    static void SetRecent(const QStringList& entries)
    {
        QSettings p = Profile();
        // The whole group goes first; otherwise a shorter list would leave old entries behind in
        // the higher slots.
        p.remove(QStringLiteral("Recent URL List"));
        for (int i = 0; i < entries.size(); ++i) p.setValue(QStringLiteral("Recent URL List/URL%1").arg(i + 1), entries[i]);
    }

    // Runs the dialog; act runs once its loop is up. A dialog still open after act is closed.
    static int Run(MCDlgOpenFromInternet& d, const std::function<void()>& act)
    {
        // DoModal blocks, so the step is queued beforehand and runs once the event loop turns. An
        // ASSERT that fails inside act only leaves act; the code after it still closes the dialog,
        // so a failed test does not hang.
        QTimer::singleShot(0, &d, [&d, act] {
            act();
            if (d.isVisible()) {
                d.reject();
                (void)QTest::qWaitFor([&d] { return !d.isVisible(); }, 10000);
            }
        });
        return d.DoModal();
    }
    // Finds a button by its control number, which the dialog sets as the object name in decimal.
    // Number 1002 is the Download button; an unknown number gives null.
    static QPushButton* Button(const MCDlgOpenFromInternet& d, int id)
    {
        return d.findChild<QPushButton*>(QString::number(id));
    }
    static void Type(MCDlgOpenFromInternet& d, const QString& url, const QString& local)
    {
        // Setting the edit text does not emit activated, so this does not count as picking a
        // listed address and the local path given next stands as typed.
        d.m_comboURL->setEditText(url);
        d.m_editLocalFile->setText(local);
    }
    // Clicks Download and waits until the transfer has ended (or the dialog closed).
    static void Download(MCDlgOpenFromInternet& d)
    {
        Button(d, 1002)->click();
        // Relies on the click setting the downloading state before it returns. When the download
        // is refused, for example after a No, the condition already holds and the wait ends at
        // once.
        EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.IsDownloading(); }, 30000));
    }
    static bool SameFile(const QString& a, const QString& b)
    {
        return vltest::RunTool(QStringLiteral("cmp"), {a, b}).exitCode == 0;
    }

    // Profile, served files and downloads have separate folders, so a listing of m_target shows
    // only what the test or the dialog put there.
    vltest::ScratchDir m_profile;
    vltest::ScratchDir m_served;
    vltest::ScratchDir m_target;
    QStringList m_messages;
    QStringList m_questions;
    bool m_bYes = true;
};

TEST_F(OpenFromInternet, DownloadsIntoTheFolderWithProgressAndRemembersTheAddress)
{
    auto server = StartHttpServer();
    ASSERT_GT(server->Port(), 0);
    const QString url = server->Url(QStringLiteral("img/ct1.dcm"));
    const QString local = m_target.file(QStringLiteral("ct1.dcm"));
    const qint64 size = 300 * 1024 + 17;
    MCDlgOpenFromInternet d;
    QStringList statuses;
    QList<int> bars;
    // Samples are taken whenever the bar moves, because the final state alone would not show that
    // the bar had been driven by the transfer.
    QObject::connect(d.m_progress, &QProgressBar::valueChanged, [&] {
        statuses << d.m_staticStatus->text();
        bars << d.m_progress->value();
    });
    const int result = Run(d, [&] {
        // The local path starts as the current folder; a folder path takes the address's name.
        EXPECT_EQ(d.m_editLocalFile->text(), GetCurrentFolderPath());
        // The trailing slash marks the path as a folder. The last part of the address, ct1.dcm,
        // completes it, which is the value m_strLocalFile is checked against below.
        Type(d, url, m_target.path() + QLatin1Char('/'));
        Download(d);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(d.m_strLocalFile, local);
    EXPECT_TRUE(SameFile(local, m_served.file(QStringLiteral("img/ct1.dcm"))));
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Download completed successfully!")});
    EXPECT_TRUE(m_questions.isEmpty());
    ASSERT_FALSE(bars.isEmpty());
    EXPECT_EQ(bars.last(), 100);
    EXPECT_EQ(d.m_staticStatus->text(), DownloadStatusText(size, size));
    // The literal backs up the line above, which would still pass if DownloadStatusText itself
    // were wrong. The figure follows from 307217 / 1024 = 300.0166, shown with two decimals.
    EXPECT_EQ(d.m_staticStatus->text(), QStringLiteral("Downloaded 300.02 KBytes of 300.02 KBytes"));
    // An exact listing also proves that no working file was left beside the result.
    EXPECT_EQ(QDir(m_target.path()).entryList(QDir::Files), QStringList{QStringLiteral("ct1.dcm")});
    EXPECT_EQ(Recent().first(), url);
}

// After No the dialog stays open with the old bytes in place and nothing is transferred. The
// second click asks again, which is why the question is expected twice, and with Yes the dialog
// closes as completed.
TEST_F(OpenFromInternet, AnExistingFileIsAskedAboutAndKeptOnNo)
{
    auto server = StartHttpServer();
    ASSERT_GT(server->Port(), 0);
    const QString local = m_target.file(QStringLiteral("ct1.dcm"));
    ASSERT_TRUE(vltest::WriteFileBytes(local, "old"));
    m_bYes = false;
    MCDlgOpenFromInternet d;
    const int result = Run(d, [&] {
        Type(d, server->Url(QStringLiteral("img/ct1.dcm")), local);
        Download(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(vltest::ReadFileBytes(local), QByteArray("old"));
        m_bYes = true;
        Download(d);
    });
    EXPECT_EQ(m_questions, QStringList(2, QStringLiteral("Local file already exists.    \nOverwrite existing file?")));
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(SameFile(local, m_served.file(QStringLiteral("img/ct1.dcm"))));
}

TEST_F(OpenFromInternet, FailuresKeepTheDialogOpenAndLeaveNoFile)
{
    auto server = StartHttpServer();
    ASSERT_GT(server->Port(), 0);
    // The seeded entry makes a wrong store visible: a failed address would either push into slot 2
    // or change slot 1. It is never fetched.
    SetRecent({QStringLiteral("http://127.0.0.1:1/kept.dcm")});
    MCDlgOpenFromInternet d;
    const int result = Run(d, [&] {
        const struct {
            QString url;
            quint32 code;
        } cases[] = {
            {server->Url(QStringLiteral("img/missing.dcm")), 0xCB},   // 404: ContentNotFoundError
            // Qt 6 has no ftp: the address fails as an unknown protocol.
            {QStringLiteral("ftp://127.0.0.1:%1/img/ct1.dcm").arg(server->Port()), 0x12D},
        };
        // Both failures run in the same dialog, so the second round also shows that a failed
        // download leaves it ready for another try.
        for (const auto& c : cases) {
            m_messages.clear();
            Type(d, c.url, m_target.path() + QLatin1Char('/'));
            Download(d);
            EXPECT_TRUE(d.isVisible());
            ASSERT_EQ(m_messages.size(), 1);
            // The codes are QNetworkReply error values printed in hexadecimal: 0xCB is 203 and
            // 0x12D is 301, ProtocolUnknownError.
            EXPECT_TRUE(m_messages[0].startsWith(QString::asprintf("Download failed.  Error = 0x%08X\n\n", c.code)))
                << m_messages[0].toStdString();
            // The fixed prefix with its two line breaks is 38 characters long, so more than 40
            // means that at least three characters of explanation follow.
            EXPECT_GT(m_messages[0].size(), 40);   // the reply's own text follows
            // Hidden files are listed too, so a leftover working file with a dotted name would be
            // noticed.
            EXPECT_TRUE(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
            EXPECT_TRUE(Button(d, 1002)->isEnabled());
        }
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(Recent().first(), QStringLiteral("http://127.0.0.1:1/kept.dcm"));
    EXPECT_EQ(Recent()[1], QString());
}

TEST_F(OpenFromInternet, CloseDuringTheDownloadAbortsItAndLeavesNoFile)
{
    auto server = StartSlowServer();
    ASSERT_GT(server->Port(), 0);
    // The second case overwrites a file (Yes): after Close the old bytes are still there.
    ASSERT_TRUE(vltest::WriteFileBytes(m_target.file(QStringLiteral("nolength")), "old"));
    for (const char* path : {"slow", "nolength"}) {
        SCOPED_TRACE(path);
        m_messages.clear();
        MCDlgOpenFromInternet d;
        const int result = Run(d, [&] {
            Type(d, server->Url(QLatin1String(path)), m_target.path() + QLatin1Char('/'));
            // Clicks directly, because the Download helper would wait for the transfer to end. The
            // server spreads 40 pieces over about two seconds, and the checks up to the Cancel
            // click must fit into that time.
            Button(d, 1002)->click();
            // Either sign of progress will do: without a known length there is no percentage to
            // wait for, so the status text has to serve.
            ASSERT_TRUE(QTest::qWaitFor([&d] { return d.m_progress->value() > 0 || d.m_staticStatus->text().contains(QLatin1String("KBytes")); }, 20000));
            EXPECT_TRUE(d.IsDownloading());
            EXPECT_FALSE(Button(d, 1002)->isEnabled());
            if (QLatin1String(path) == QLatin1String("slow")) {
                // The total comes from the announced length: 40 pieces of 16384 bytes are 655360
                // bytes, and 655360 / 1024 = 640.
                EXPECT_TRUE(d.m_staticStatus->text().endsWith(QLatin1String(" of 640.00 KBytes"))) << d.m_staticStatus->text().toStdString();
                vluitest::SaveScreenshot(&d, QStringLiteral("openfrominternet_progress"));
            } else {
                EXPECT_TRUE(d.m_staticStatus->text().endsWith(QLatin1String("(total size unknown)")));
            }
            Button(d, IDCANCEL)->click();
            // The dialog may need further turns of the event loop to abort the transfer before it
            // hides, so closing is waited for and not expected straight after the click.
            EXPECT_TRUE(QTest::qWaitFor([&d] { return !d.isVisible(); }, 10000));
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(d.m_bCancelled, 1);
        ASSERT_EQ(m_messages.size(), 1);
        // Code 5 is QNetworkReply's OperationCanceledError, so a cancelled transfer is reported in
        // the same form as a failed one.
        EXPECT_TRUE(m_messages[0].startsWith(QStringLiteral("Download failed.  Error = 0x00000005\n\n")));
        // The same listing holds in both rounds: "slow" must leave nothing, and "nolength" was
        // there before the first round.
        EXPECT_EQ(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("nolength")});
    }
    EXPECT_EQ(vltest::ReadFileBytes(m_target.file(QStringLiteral("nolength"))), QByteArray("old"));
    EXPECT_EQ(Recent().first(), QString());
}

TEST_F(OpenFromInternet, ADiskThatFillsUpFailsTheDownloadAndKeepsTheOldFile)
{
    auto server = StartHttpServer();
    ASSERT_GT(server->Port(), 0);
    const QString local = m_target.file(QStringLiteral("ct1.dcm"));
    ASSERT_TRUE(vltest::WriteFileBytes(local, "old"));
    MCDlgOpenFromInternet d;
    int result = 0;
    // The limit of 65536 bytes is well below the 307217 to be fetched, so writing fails partway
    // through. The server is started before this block. The dialog's result goes out through the
    // captured variable, because the callback's own return value is used up by the helper.
    vltest::UnderFileSizeLimit(64 * 1024, [&] {
        result = Run(d, [&] {
            Type(d, server->Url(QStringLiteral("img/ct1.dcm")), local);
            Download(d);
            EXPECT_TRUE(d.isVisible());
        });
        return true;
    });
    // The failure leaves the dialog open, and Run then rejects it, which gives IDCANCEL.
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(m_messages.size(), 1);
    // The file's own error (QFileDevice::WriteError) and its text, not a network code.
    EXPECT_EQ(m_messages[0], DownloadFailureText(QFileDevice::WriteError, QStringLiteral("File too large")));
    EXPECT_EQ(vltest::ReadFileBytes(local), QByteArray("old"));
    EXPECT_EQ(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ct1.dcm")});
}

// Slot 1 holds the oldest address and slot 8 the newest, while the combo box shows them the other
// way round. After the first download the slots read f2 to f8 and then the new address; f1 is
// gone.
TEST_F(OpenFromInternet, RecentListRulesOnAScratchProfile)
{
    auto server = StartHttpServer();
    ASSERT_GT(server->Port(), 0);
    QStringList eight;
    for (int i = 1; i <= 8; ++i) eight << QStringLiteral("http://127.0.0.1:1/f%1.dcm").arg(i);
    SetRecent(eight);
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(server->Port());
    const QString ninth = server->Url(QStringLiteral("img/ct1.dcm"));
    const struct {
        QString typed;
        QString stored;
    } downloads[] = {
        {ninth, ninth},                                                            // a ninth drops URL1
        {hostPort + QStringLiteral("/img/ct1.dcm?b"), QStringLiteral("http://") + hostPort + QStringLiteral("/img/ct1.dcm?b")},
        {QStringLiteral("http://user:secret@") + hostPort + QStringLiteral("/img/ct1.dcm?c"),
         QStringLiteral("http://") + hostPort + QStringLiteral("/img/ct1.dcm?c")},
        {ninth.toUpper().replace(QStringLiteral("IMG/CT1.DCM"), QStringLiteral("img/ct1.dcm")), QString()},   // same, other case
    };
    QStringList expected = eight;
    for (const auto& c : downloads) {
        SCOPED_TRACE(c.typed.toStdString());
        MCDlgOpenFromInternet d;
        const int result = Run(d, [&] {
            EXPECT_EQ(d.m_comboURL->count(), 8);
            EXPECT_EQ(d.m_comboURL->itemText(0), expected.last());   // newest first
            Type(d, c.typed, m_target.file(QStringLiteral("ct1.dcm")));
            Download(d);
        });
        ASSERT_EQ(result, IDOK);
        if (!c.stored.isEmpty()) {
            // Mirrors the rule under test: a full list loses its oldest entry before the new one
            // goes in at the end, so it stays at eight.
            expected.removeFirst();
            expected << c.stored;
        }
        EXPECT_EQ(Recent(), expected);
        EXPECT_TRUE(SameFile(m_target.file(QStringLiteral("ct1.dcm")), m_served.file(QStringLiteral("img/ct1.dcm"))));
    }
    EXPECT_FALSE(vltest::ReadFileBytes(Profile().fileName()).contains("secret"));
}

TEST_F(OpenFromInternet, LocalNamesFromTheListAndRefusedNames)
{
    SetRecent({QStringLiteral("http://127.0.0.1:1/a/scan.dcm")});
    MCDlgOpenFromInternet d;
    Run(d, [&] {
        ASSERT_EQ(d.m_comboURL->count(), 1);
        // Picking a listed address keeps the folder and takes the address's name.
        d.m_editLocalFile->setText(m_target.file(QStringLiteral("old.dcm")));
        // Emitted by hand, because changing the index from code does not raise activated, the
        // signal a user's pick sends.
        d.m_comboURL->activated(0);
        EXPECT_EQ(d.m_editLocalFile->text(), m_target.file(QStringLiteral("scan.dcm")));
        EXPECT_EQ(d.m_comboURL->currentText(), QStringLiteral("http://127.0.0.1:1/a/scan.dcm"));
        vluitest::SaveScreenshot(&d, QStringLiteral("openfrominternet"));

        const struct {
            QString url;
            QString local;
            const char* message;
        } cases[] = {
            {QString(), m_target.path() + QLatin1Char('/'), "Please enter a URL    "},
            {QStringLiteral("http://127.0.0.1:1/img/"), m_target.path() + QLatin1Char('/'), "Please enter a local file name    "},
            {QStringLiteral("http://127.0.0.1:1/img/.."), m_target.path() + QLatin1Char('/'), "Please enter a local file name    "},
            {QStringLiteral("http://127.0.0.1:1/x.dcm"), m_target.file(QStringLiteral("..")), "Please enter a local file name    "},
            {QStringLiteral("http://127.0.0.1:1/x.dcm"), m_target.file(QStringLiteral(".")), "Please enter a local file name    "},
        };
        // In each case the click must be refused before any transfer starts, so the state is
        // checked at once without waiting. A last part that is empty, "." or ".." is no file name,
        // whether it comes from the address or from the typed path.
        for (const auto& c : cases) {
            m_messages.clear();
            Type(d, c.url, c.local);
            Button(d, 1002)->click();
            EXPECT_FALSE(d.IsDownloading());
            EXPECT_EQ(m_messages, QStringList{QLatin1String(c.message)}) << c.url.toStdString() << " " << c.local.toStdString();
        }
    });
    EXPECT_TRUE(QDir(m_target.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(SelectCDRomDrive, ListsTheDiscsOfTheInjectedVolumesWithTheirLabels)
{
    // Of the five volumes three count as discs: the ext4 one has the wrong file system, and
    // /media/cdrom1 has a size of 0.
    VLSetVolumeSource([] {
        return std::vector<MCVolumeInfo>{
            {QStringLiteral("/"), "ext4", 1 << 30, true, QStringLiteral("root")},
            {QStringLiteral("/media/cdrom0"), "iso9660", 650 << 20, true, QStringLiteral("CT_STUDY")},
            {QStringLiteral("/media/cdrom1"), "iso9660", 0, true, QStringLiteral("EMPTY")},   // no disc
            {QStringLiteral("/media/dvd"), "udf", 4 << 20, true, QStringLiteral("MR 2024")},
            {QStringLiteral("/media/plain"), "iso9660", 1 << 20, true, QString()},
        };
    });
    MCCDDrives drives;
    drives.FindCDDrives();
    // The injected source is removed as soon as the drives are collected, so it cannot reach other
    // tests; the chooser works from the drives object.
    VLSetVolumeSource({});
    ASSERT_EQ(drives.GetCount(), 3);

    VLRegisterMediaDialogs();
    for (int pick : {1, -1}) {
        // chooseCDDrive blocks in a modal loop, so the step that answers it must be queued before
        // the call. It finds the dialog as the active modal widget.
        QTimer::singleShot(0, [pick] {
            auto* d = qobject_cast<MCDlgOpenCDRom*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Select CD-Rom Drive"));
            QStringList items;
            for (int i = 0; i < d->m_comboDrive->count(); ++i) items << d->m_comboDrive->itemText(i);
            // Each path gains a trailing slash, and the label follows in brackets. A volume
            // without a label shows the path alone.
            EXPECT_EQ(items, (QStringList{QStringLiteral("/media/cdrom0/ [CT_STUDY]"), QStringLiteral("/media/dvd/ [MR 2024]"),
                                          QStringLiteral("/media/plain/")}));
            EXPECT_EQ(d->m_comboDrive->currentIndex(), 0);
            vluitest::SaveScreenshot(d, QStringLiteral("opencdrom"));
            if (pick < 0) {
                d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
                return;
            }
            d->m_comboDrive->setCurrentIndex(pick);
            EXPECT_EQ(d->GetDrive(pick), QStringLiteral("/media/dvd/"));
            // Index 7 lies beyond the three drives and gives an empty string.
            EXPECT_EQ(d->GetDrive(7), QString());
            d->findChild<QPushButton*>(QString::number(IDOK))->click();
        });
        // The chooser returns the index of the drive picked, or -1 when the dialog is cancelled,
        // so the value of pick serves as both instruction and expected result.
        EXPECT_EQ(VLShellDialogs().chooseCDDrive(drives, nullptr), pick);
    }
}

}  // namespace
