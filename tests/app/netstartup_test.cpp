// The application's network start-up: the remote server table from "Server%d", the listener
// with its self test on a port chosen at run time, a port in use, a changed local AE title.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTcpServer>
#include <QTest>
#include <array>
#include <memory>

#include "app/base/appmessages.h"
#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "net/netcallbacks.h"
#include "net/netlog.h"
#include "net/netrecords.h"
#include "net/receivedobject.h"
#include "net/netpeers.h"
#include "net/socket.h"
#include "apptest.h"
#include "support/openfixture.h"
#include "support/netappfixture.h"

namespace {

struct ServerCase {
    const char* name;
    std::array<const char*, 8> values;   // "Server1".."Server8"; null: no key
    std::vector<std::array<const char*, 3>> entries;   // the used entries: AE title, host, port
    const char* server1After;   // "Server1" after loading
};

class ServerTableTest : public ::testing::TestWithParam<ServerCase> {};

const std::string kLongest(255, 'B');
const std::string kTooLongValue = "/" + std::string(256, 'A') + " /h /1";
const std::string kLongestValue = "/" + kLongest + " /h /2";

}  // namespace

TEST_P(ServerTableTest, LoadServerListReadsTheProfile)
{
    vltest::ScratchDir dir;
    const apptest::RestoreAppShell restoreShell;
    CVarloDICOMApp app;
    app.UseProfile(std::make_unique<MCProfile>(dir.file("p.ini")));
    const ServerCase& c = GetParam();
    for (int n = 0; n < 8; ++n)
        if (c.values[n]) app.GetProfile().WriteProfileString("Network", QString("Server%1").arg(n + 1), QString::fromUtf8(c.values[n]));
    app.LoadServerList();
    for (int n = 0; n < 8; ++n) {
        const MCRemoteServer& s = app.RemoteServerTable[n];
        if (n < static_cast<int>(c.entries.size())) {
            EXPECT_EQ(s.m_strAETitle, QString::fromUtf8(c.entries[n][0])) << n;
            EXPECT_EQ(s.m_strHost, QString::fromUtf8(c.entries[n][1])) << n;
            EXPECT_EQ(s.m_nPort, QByteArray(c.entries[n][2]).toInt()) << n;
        } else {
            EXPECT_TRUE(s.m_strAETitle.isEmpty() && s.m_strHost.isEmpty() && s.m_nPort == 0) << n;
        }
    }
    EXPECT_EQ(app.GetProfile().GetProfileString("Network", "Server1"), QString::fromUtf8(c.server1After));
    // The responder knows the nodes of the table.
    QStringList titles;
    for (const auto& e : c.entries) titles << QString::fromUtf8(e[0]);
    EXPECT_EQ(app.m_listener.Settings().m_knownAETitles, titles);
}

INSTANTIATE_TEST_SUITE_P(
    Profile, ServerTableTest,
    ::testing::Values(
        ServerCase{"fresh profile", {}, {{"CONQUESTSRV1", "127.0.0.1", "5678"}}, "/CONQUESTSRV1 /127.0.0.1 /5678"},
        ServerCase{"first empty, second with port 104",
                   {"", "/PACS /pacs.local /104"},
                   {{"PACS", "pacs.local", "104"}},
                   ""},
        ServerCase{"two fields skipped, the next moves up",
                   {"/ONLY /two", "/NEXT /10.0.0.1 /11112"},
                   {{"NEXT", "10.0.0.1", "11112"}},
                   "/ONLY /two"},
        ServerCase{"two fields alone give the default",
                   {"/ONLY /two"},
                   {{"CONQUESTSRV1", "127.0.0.1", "5678"}},
                   "/CONQUESTSRV1 /127.0.0.1 /5678"},
        ServerCase{"no digits give port 0, leading digits count",
                   {"/A /h1 /abc", "/B /h2 /104x7"},
                   {{"A", "h1", "0"}, {"B", "h2", "104"}},
                   "/A /h1 /abc"},
        ServerCase{"blanks after slashes and between fields",
                   {"/ A\t/ h   / 5", "/AE TITLE /h /1", " /LEAD /h /1", "/NOSPACE/h /1"},
                   {{"A", "h", "5"}},
                   "/ A\t/ h   / 5"},
        ServerCase{"a field over 255 characters refuses the entry",
                   {kTooLongValue.c_str(), kLongestValue.c_str()},
                   {{kLongest.c_str(), "h", "2"}},
                   kTooLongValue.c_str()},
        ServerCase{"eight entries in order",
                   {"/S1 /h /1", "/S2 /h /2", "/S3 /h /3", "/S4 /h /4", "/S5 /h /5", "/S6 /h /6", "/S7 /h /7",
                    "/S8 /h /8"},
                   {{"S1", "h", "1"},
                    {"S2", "h", "2"},
                    {"S3", "h", "3"},
                    {"S4", "h", "4"},
                    {"S5", "h", "5"},
                    {"S6", "h", "6"},
                    {"S7", "h", "7"},
                    {"S8", "h", "8"}},
                   "/S1 /h /1"}),
    vltest::CaseName());

namespace {

class NetStartup : public apptest::NetAppFixture {};

}  // namespace

TEST_F(NetStartup, ListenerEchoesItselfAndEveryConnectionShowsItsRow)
{
    const int port = nettest::FreeLoopbackPort();
    ASSERT_NE(port, 0);
    SetLocal("NETAPPTEST", port);
    theApp.StartNetwork();
    EXPECT_EQ(theApp.m_strLocalAETitle, "NETAPPTEST");
    EXPECT_EQ(theApp.m_nLocalPort, port);
    ASSERT_TRUE(theApp.m_listener.IsListening());

    const QString log = theNetLog.GetText(static_cast<int32_t>(theApp.m_listener.m_nConnection));
    EXPECT_EQ(nettest::MissingInOrder(log, {QString("Setup Listener on port %1 \r\n").arg(port),
                                            "# Listener is established successfully\r\n"}),
              QString())
        << log.toStdString();

    // The responder's own end comes when the peer's close arrives.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const MCSocketData* scp = Row("SCP");
            return scp && scp->m_strStateText == "Disconnected";
        },
        10000));
    const MCSocketData* listener = Row("Listener");
    const MCSocketData* echo = Row("SCU", "C-ECHO");
    const MCSocketData* scp = Row("SCP");
    ASSERT_TRUE(listener && echo && scp);
    // The rows as the Network Status pane shows them.
    ASSERT_TRUE(apptest::LoadShown(*m_frame, QSize(1400, 900)));
    QDir().mkpath(vltest::SourceDir() + "/build/main/screenshots");
    m_frame->grab().save(vltest::SourceDir() + "/build/main/screenshots/net_status.png");
    EXPECT_EQ(listener->m_strStateText, "Waiting for calls");
    EXPECT_EQ(listener->m_strResultText, "Succeeded");
    EXPECT_EQ(listener->m_strPeerAETitle, "NETAPPTEST");
    EXPECT_EQ(echo->m_strResultText, "Succeeded");
    EXPECT_EQ(echo->m_strPeerAETitle, "NETAPPTEST");
    EXPECT_EQ(scp->m_strResultText, "Succeeded");
    EXPECT_EQ(scp->m_strPeerAETitle, "NETAPPTEST");
    // Both ends of the self test left their logs in the store.
    EXPECT_TRUE(theNetLog.GetText(static_cast<int32_t>(echo->m_nConnection)).contains("C-ECHO"));
    EXPECT_TRUE(theNetLog.GetText(static_cast<int32_t>(scp->m_nConnection)).contains("C-ECHO-RSP"));
    // The remote nodes are known to the responder once the table is loaded.
    theApp.GetProfile().WriteProfileString("Network", "Server1", "/FRIEND /127.0.0.1 /104");
    theApp.LoadServerList();
    EXPECT_EQ(theApp.m_listener.Settings().m_knownAETitles, QStringList{"FRIEND"});
    EXPECT_TRUE(theApp.m_listener.Settings().m_bAcceptKnownNodesOnly);
    EXPECT_FALSE(theApp.m_listener.Settings().m_strIncomingFolder.isEmpty());
}

TEST_F(NetStartup, AtFirstStartUpTheListenersRowComesWithTheFrame)
{
    m_frame.reset();
    SetLocal("NETAPPTEST", nettest::FreeLoopbackPort());
    theApp.StartNetwork();
    m_frame = std::make_unique<CMainFrame>();
    m_frame->AddListenerStatusRow();
    ASSERT_FALSE(m_frame->m_networkRows.empty());
    const MCSocketData& first = m_frame->m_networkRows.front();
    EXPECT_EQ(first.m_nConnection, theApp.m_listener.m_nConnection);
    EXPECT_EQ(first.m_strService, "C-STORE");
    EXPECT_EQ(first.m_strStateText, "Waiting for calls");
    EXPECT_EQ(first.m_strResultText, "Succeeded");
}

TEST_F(NetStartup, PortInUseLeavesTheListenerInactiveWithoutSelfTest)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    SetLocal("NETAPPTEST", holder.serverPort());
    QStringList messages;
    QList<MCMessageIcon> icons;
    VLSetMessageHandler([&](const QString& text, MCMessageIcon icon) {
        messages << text;
        icons << icon;
    });
    theApp.StartNetwork();
    VLSetMessageHandler({});
    EXPECT_FALSE(theApp.m_listener.IsListening());
    // The user is told which port could not be taken, and why; the program goes on.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString("port %1:").arg(holder.serverPort()))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(WinsockErrorText(10048))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith("    "));
    EXPECT_EQ(icons[0], MCMessageIcon::Warning);
    {
        // The message as its box shows it.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Varlo DICOM Viewer"), messages[0], QMessageBox::Ok);
        box.show();
        QApplication::processEvents();
        const QString shots = vltest::SourceDir() + "/build/main/screenshots";
        QDir().mkpath(shots);
        EXPECT_TRUE(box.grab().save(shots + "/listener_port.png"));
    }
    ASSERT_EQ(m_frame->m_networkRows.size(), 1u);
    const MCSocketData& row = m_frame->m_networkRows.front();
    EXPECT_EQ(row.m_strRole, "Listener");
    EXPECT_EQ(row.m_strResultText, "Failed");
    EXPECT_EQ(row.m_strStateText, "Inactive");
    const QString log = theNetLog.GetText(static_cast<int32_t>(theApp.m_listener.m_nConnection));
    EXPECT_TRUE(log.endsWith("# Listener is NOT established!\r\n" + WinsockErrorText(10048))) << log.toStdString();
    QApplication::processEvents();
    EXPECT_EQ(m_frame->m_networkRows.size(), 1u) << "no self test ran";
}

TEST_F(NetStartup, StartingAgainTakesTheNewTitleAndPort)
{
    SetLocal("FIRSTAE", nettest::FreeLoopbackPort());
    theApp.StartNetwork();
    EXPECT_EQ(theApp.GetClientAETitle(), "FIRSTAE");
    const int port = nettest::FreeLoopbackPort();
    SetLocal("SECONDAE", port);
    theApp.StartNetwork();
    EXPECT_EQ(theApp.GetClientAETitle(), "SECONDAE");
    EXPECT_EQ(theApp.m_nLocalPort, port);
    EXPECT_TRUE(theApp.m_listener.IsListening());
    const QString log = theNetLog.GetText(static_cast<int32_t>(theApp.m_listener.m_nConnection));
    EXPECT_TRUE(log.startsWith(QString("Setup Listener on port %1 \r\n").arg(port))) << log.toStdString();
    // The listener's row shows its new AE title.
    EXPECT_EQ(Row("Listener")->m_strPeerAETitle, "SECONDAE");
}

TEST_F(NetStartup, ReceivedObjectsAreRefusedWithoutAMainWindow)
{
    m_frame.reset();
    MCNetReceivedObject received;
    QString error;
    MCNetTransfer transfer;
    MCSocket socket;
    EXPECT_FALSE(CVarloDICOMApp::OnNetObjectReceived(&socket, 0, nullptr, "1.2.3", 1, received, error, transfer));
}
