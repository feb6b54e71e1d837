// The socket base and the requesting side: connection failures, the callback table, the error
// texts and the receive road against a raw-socket peer that misbehaves on purpose.
#include "net/netcallbacks.h"
#include "net/netdimse.h"
#include "net/netpeers.h"
#include "net/socketcechoscu.h"
#include "net/socketlistener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <chrono>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace nettest;

namespace {

// The transfer syntaxes offered for the echo: implicit VR little endian, explicit VR little endian
// and explicit VR big endian.
const QStringList kEchoSyntaxes{QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                                QStringLiteral("1.2.840.10008.1.2.2")};

// A network clock that runs a quarter of a second on every reading: a 5 s wait ends after
// some twenty turns of its loop.
std::atomic<int64_t> g_fastTicks{0};
int64_t FastTicks()
{
    return g_fastTicks += 250;
}

// A network clock ten times as fast as the steady one.
int64_t TenfoldTicks()
{
    using namespace std::chrono;
    // The steady clock cannot jump when the system time is set. Scaled by ten, a real pause of 0.3
    // s counts as 3 s.
    return 10 * duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Collects what the log callback delivers. The members are static and outlive a single test, so a
// test that uses them has to reset them first.
struct LogRecord {
    // Each call's connection and the whole log it has handed over so far.
    static inline std::vector<std::pair<uint32_t, QString>> calls;
    static inline std::map<uint32_t, QString> whole;
    static inline qsizetype handedOver = 0;   // characters over every call
    static inline int fromStartCalls = 0;
    static void Record(uint32_t connection, const QString& lines, bool fromStart)
    {
        // The first call for a connection creates an empty text. Lines marked fromStart replace
        // what is there; others are appended, so the map rebuilds each connection's log from its
        // pieces.
        QString& text = whole[connection];
        text = fromStart ? lines : text + lines;
        // Counts the characters of every delivery. If a piece were handed over twice, this sum
        // would exceed the length of the finished log.
        handedOver += lines.size();
        fromStartCalls += fromStart ? 1 : 0;
        calls.emplace_back(connection, text);
    }
    static inline int statusCalls = 0;
};

}  // namespace

TEST(WinsockErrorText, SharedAndUnknownRows)
{
    // Two pairs of codes share a text, 10110 with 10102 and 10111 with 10103, while the pairs
    // differ from each other. Codes without a row, negative ones included, fall back to "Unknown
    // error".
    EXPECT_EQ(WinsockErrorText(10110), WinsockErrorText(10102));
    EXPECT_EQ(WinsockErrorText(10111), WinsockErrorText(10103));
    EXPECT_NE(WinsockErrorText(10102), WinsockErrorText(10103));
    EXPECT_EQ(WinsockErrorText(12345), QStringLiteral("Unknown error"));
    EXPECT_EQ(WinsockErrorText(-1), QStringLiteral("Unknown error"));
    EXPECT_EQ(WinsockErrorText(10061),
              QStringLiteral("No connection could be made because the target machine actively refused it"));
    EXPECT_EQ(WinsockErrorText(11001), QStringLiteral("No such host is known"));
}

TEST(SocketSCU, ConnectionNumbersCountUpFromOneSocketToTheNext)
{
    MCSocketCEchoSCU first(QStringLiteral("A"), QStringLiteral("B"));
    MCSocketCEchoSCU second(QStringLiteral("A"), QStringLiteral("B"));
    // The counter is shared by the sockets of the process, so earlier tests may have advanced it.
    // The first number is therefore checked as a lower bound, and the second relative to the
    // first.
    EXPECT_GE(first.m_nConnection, 1001u);
    EXPECT_EQ(second.m_nConnection, first.m_nConnection + 1);
    EXPECT_EQ(first.GetStateText(), QStringLiteral("Disconnected"));
    EXPECT_EQ(first.m_strRole, QStringLiteral("SCU"));
    EXPECT_EQ(first.GetPeerAETitle(), QStringLiteral("B"));
    EXPECT_EQ(first.m_nTimeout, 5u);
    EXPECT_EQ(first.m_nPhase.load(), 1u);
}

TEST(SocketSCU, RefusedConnectionFailsWithTheSystemsText)
{
    // The port is free, so nothing listens on it and the system refuses the connection. The log
    // must show this with the same wording as WinsockErrorText(10061).
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    MCSocketCEchoSCU echo(QStringLiteral("VLVIEWER"), QStringLiteral("NOBODY"));
    EXPECT_FALSE(echo.Connect(QStringLiteral("127.0.0.1"), port));
    EXPECT_TRUE(echo.GetLogText().endsWith(
        QStringLiteral("    - Connection could not be established (No connection could be made because the "
                       "target machine actively refused it)\r\n\r\n")))
        << echo.GetLogText().toStdString();
    EXPECT_EQ(echo.GetResultText(), QStringLiteral("Failed"));
    EXPECT_EQ(echo.m_nConnectState.load(), 0);
}

TEST(SocketSCU, UnknownHostFailsAtOnce)
{
    MCSocketCEchoSCU echo(QStringLiteral("VLVIEWER"), QStringLiteral("NOBODY"));
    // Names under .invalid are reserved and do not resolve, so the failure comes from the name
    // lookup and no connection attempt is needed.
    EXPECT_FALSE(echo.Connect(QStringLiteral("no-such-host.invalid"), 104));
    EXPECT_TRUE(echo.GetLogText().endsWith(
        QStringLiteral("    - Connection could not be established (No such host is known)\r\n\r\n")))
        << echo.GetLogText().toStdString();
    EXPECT_EQ(echo.GetResultText(), QStringLiteral("Failed"));
}

TEST(SocketSCU, InvalidAETitlesAreRefusedBeforeSending)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    // The titles are empty, blank, 17 characters long, outside ASCII, and with a control
    // character. Each one breaks the rule named in the log line below.
    for (const QString& called : {QString(), QStringLiteral("                "), QStringLiteral("SEVENTEEN_LETTERS"),
                                  QStringLiteral("CAF\u00c9"), QStringLiteral("TAB\tTITLE")}) {
        MCSocketCEchoSCU echo(QStringLiteral("VLVIEWER"), called);
        // Connecting succeeds whatever the title is; the check takes place in SendAssociateRQ(). A
        // real server is needed to show that no byte follows the connection.
        ASSERT_TRUE(echo.Connect(QStringLiteral("127.0.0.1"), server.serverPort()));
        EXPECT_FALSE(echo.SendAssociateRQ(QStringLiteral("1.2.840.10008.1.1"), kEchoSyntaxes));
        EXPECT_TRUE(echo.GetLogText().endsWith(QStringLiteral(" is not 1 to 16 printable ASCII characters)\r\n\r\n")))
            << echo.GetLogText().toStdString();
        // The connection may already be queued from an earlier turn of the event loop, in which
        // case waiting for a new one would be pointless.
        ASSERT_TRUE(server.hasPendingConnections() || server.waitForNewConnection(5000));
        QTcpSocket* accepted = server.nextPendingConnection();
        QCoreApplication::processEvents();
        EXPECT_EQ(accepted->bytesAvailable(), 0) << "nothing goes out for a title no peer could match";
        echo.Close();
        delete accepted;
    }
}

TEST(SocketSCU, CallbacksSeeEveryLogStepAndTheClose)
{
    auto peer = StartRawPeer(QStringLiteral("accept"));
    ASSERT_GT(peer->port, 0);
    LogRecord::calls.clear();
    LogRecord::whole.clear();
    LogRecord::handedOver = 0;
    LogRecord::fromStartCalls = 0;
    LogRecord::statusCalls = 0;
    // These callbacks are global, so they are reset at the end to keep later tests from writing
    // into these records. The inner block destroys the socket while they are still installed.
    NetLogCallback = LogRecord::Record;
    NetStatusCallback = [](MCSocket*) { ++LogRecord::statusCalls; };
    {
        MCSocketCEchoSCU echo(QStringLiteral("VLVIEWER"), QStringLiteral("RAWPEER"));
        ASSERT_TRUE(echo.Connect(QStringLiteral("127.0.0.1"), peer->port));
        EXPECT_TRUE(echo.Echo(kEchoSyntaxes));
        echo.Close();
        ASSERT_FALSE(LogRecord::calls.empty());
        EXPECT_EQ(LogRecord::calls.back().first, echo.m_nConnection);
        EXPECT_EQ(LogRecord::calls.back().second, echo.GetLogText());
        // Each line is handed over once: the first call starts the log, the others continue it.
        EXPECT_GT(LogRecord::calls.size(), 3u);
        // Equal lengths mean that nothing was repeated or left out across the calls, and a single
        // fromStart call means the log was never sent again from its beginning.
        EXPECT_EQ(LogRecord::handedOver, echo.GetLogText().size());
        EXPECT_EQ(LogRecord::fromStartCalls, 1);
        EXPECT_TRUE(echo.GetLogText().endsWith(QStringLiteral("# Connection is closed\r\n")));
        EXPECT_EQ(echo.GetResultText(), QStringLiteral("Succeeded"));
        EXPECT_EQ(echo.GetStateText(), QStringLiteral("Disconnected"));
    }
    ResetNetCallbacks();
    EXPECT_GE(LogRecord::statusCalls, 4);
    // The socket is gone by now, but the record holds its own copy of the log. The lines of a
    // successful echo must appear in it in order.
    EXPECT_TRUE(MissingInOrder(LogRecord::calls.back().second, SuccessfulEchoLines(peer->port, QStringLiteral("RAWPEER"))).isEmpty());
}

// One behaviour of the raw peer and the outcome expected from it. mode is handed to the peer
// script, and echo is the return value expected from the echo.
struct RawCase {
    const char* name;
    const char* mode;
    bool echo;
    const char* resultText;
    QStringList lastLines;   // the log ends with these, in order
};

// GoogleTest finds this overload through the argument's type and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RawCase& c, std::ostream* os)
{
    *os << c.name;
}

class RawPeerEcho : public testing::TestWithParam<RawCase> {};

TEST_P(RawPeerEcho, EndsWithItsLogLineAndResult)
{
    const RawCase& c = GetParam();
    QString arg;
    // This peer sends its accept and its echo response together, before it can have read the
    // request. It is therefore told the Message ID in advance, taken from the counter.
    if (QLatin1String(c.mode) == QLatin1String("glued")) arg = QString::number(NetMessageIdCounter.load());
    auto peer = StartRawPeer(QString::fromLatin1(c.mode), arg);
    ASSERT_GT(peer->port, 0);
    NetTickFunction previous = nullptr;
    // The silent peer would cost the full 5 s time-out. On this clock each reading adds 250 ms, so
    // the limit is reached after about 20 readings.
    if (QLatin1String(c.mode) == QLatin1String("silent")) previous = SetNetTickFunction(FastTicks);
    // Pauses of 3 s on this clock add up to more than the 5 s limit, which counts from the last chunk.
    if (QLatin1String(c.mode) == QLatin1String("slow")) previous = SetNetTickFunction(TenfoldTicks);
    const EchoRun run = RunEcho(peer->port, QStringLiteral("RAWPEER"));
    // The clock is restored before the first assertion, because a failing ASSERT leaves the test
    // at once and later tests would run on the altered clock. A null previous means it was not
    // changed.
    if (previous) SetNetTickFunction(previous);
    ASSERT_TRUE(run.connected) << run.log.toStdString();
    EXPECT_EQ(run.echo, c.echo) << run.log.toStdString();
    EXPECT_EQ(run.result, QString::fromLatin1(c.resultText)) << run.log.toStdString();
    // Cuts the log's end to the length of the expected lines, so the comparison is exact: no other
    // line may stand between them or follow them.
    const QString tail = run.log.right(c.lastLines.join(QString()).size());
    EXPECT_EQ(tail, c.lastLines.join(QString())) << run.log.toStdString();
    if (c.echo) {
        EXPECT_EQ(MissingInOrder(run.log, SuccessfulEchoLines(peer->port, QStringLiteral("RAWPEER"))), QString())
            << run.log.toStdString();
    }
}

// Three cases must fail and three succeed. The successful ones split, delay or merge the peer's
// answers, so the receiver must assemble PDUs by their length and not by the chunks in which they
// arrive.
INSTANTIATE_TEST_SUITE_P(
    Peers, RawPeerEcho,
    testing::Values(
        RawCase{"ContextRefusedWithResult3", "refuse3", false, "Failed",
                {"    - Association is rejected by server (presentation context result 3: abstract syntax not "
                 "supported)\r\n\r\n",
                 "# Connection is closed\r\n"}},
        RawCase{"AbortAfterTheEchoRequest", "abort", false, "Failed",
                {"    - C-ECHO request is aborted by server\r\n\r\n", "# Connection is closed\r\n"}},
        RawCase{"AnswersOneByteAtATime", "bytewise", true, "Succeeded",
                {"    - A-RELEASE-AC was received from AE Title \"RAWPEER\"\r\n\r\n", "# Connection is closed\r\n"}},
        RawCase{"SlowAnswerWithPausesUnderTheLimit", "slow", true, "Succeeded",
                {"    - A-RELEASE-AC was received from AE Title \"RAWPEER\"\r\n\r\n", "# Connection is closed\r\n"}},
        RawCase{"AcceptAndResponseInOneChunk", "glued", true, "Succeeded",
                {"    - A-RELEASE-AC was received from AE Title \"RAWPEER\"\r\n\r\n", "# Connection is closed\r\n"}},
        RawCase{"PeerThatNeverAnswers", "silent", false, "Failed",
                {"    - C-ECHO request time out\r\n\r\n", "# Connection is closed\r\n"}}),
    vltest::CaseName());

TEST(SocketSCU, WorkerThreadWaitsWhileTheSocketsThreadRunsItsNotifications)
{
    auto peer = StartRawPeer(QStringLiteral("accept"));
    ASSERT_GT(peer->port, 0);
    MCSocketCEchoSCU echo(QStringLiteral("VLVIEWER"), QStringLiteral("RAWPEER"));
    ASSERT_TRUE(echo.Connect(QStringLiteral("127.0.0.1"), peer->port));
    std::atomic<bool> done{false};
    bool echoed = false;
    // The worker sends through the socket's thread and polls the fields its notifications set.
    std::thread worker([&] {
        echoed = echo.Echo(kEchoSyntaxes);
        done = true;
    });
    // The worker's sends and the socket's notifications run on this thread, so it has to handle
    // events until the worker is done. Joining straight away would block the thread the worker is
    // waiting for.
    const QDeadlineTimer deadline(30000);
    while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // echoed is a plain bool; the join makes the worker's write to it visible here, so it must not
    // be read earlier.
    worker.join();
    EXPECT_TRUE(echoed) << echo.GetLogText().toStdString();
    EXPECT_EQ(MissingInOrder(echo.GetLogText(), SuccessfulEchoLines(peer->port, QStringLiteral("RAWPEER"))), QString())
        << echo.GetLogText().toStdString();
}

namespace {

// TCP_NODELAY of this process's TCP socket whose own port is localPort and whose peer's is
// peerPort, read from the system; -1 when no such socket is open.
int NoDelayOfSocket(quint16 localPort, quint16 peerPort)
{
    QDir fds(QStringLiteral("/proc/self/fd"));
    // The entries are links named after the descriptor numbers. QDir::System is needed because
    // links to sockets point to no regular file and would otherwise be left out.
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        bool ok = false;
        const int fd = name.toInt(&ok);
        if (!ok) continue;
        sockaddr_storage self{}, peer{};
        socklen_t selfLength = sizeof self, peerLength = sizeof peer;
        // Descriptors that are not sockets fail the first call. A listening socket fails the
        // second for want of a peer, which skips the listener although it has the same local port
        // as the accepted connection.
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0)
            continue;
        // Ports are stored in network byte order. Other address families give -1, which equals no
        // quint16, so such sockets do not match.
        const auto port = [](const sockaddr_storage& a) -> int {
            if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
            if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
            return -1;
        };
        // Both ends of the connection belong to this process. The client has the pair (client
        // port, listening port) and the accepted socket the reverse, so both ports are needed to
        // tell them apart.
        if (port(self) != localPort || port(peer) != peerPort) continue;
        int value = 0;
        socklen_t length = sizeof value;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, &length) != 0) return -1;
        return value != 0 ? 1 : 0;
    }
    return -1;
}

}  // namespace

// The responder's accepted connections send their small answers without waiting for the
// acknowledgement of what went before (Nagle's algorithm off), as its requesters do.
TEST(SocketListener, AcceptedConnectionsSendWithoutDelay)
{
    MCSocketListener listener;
    const int port = FreeLoopbackPort();
    ASSERT_TRUE(listener.Listen(port, QStringLiteral("OWNSCP")));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(client.waitForConnected(5000));
    QDeadlineTimer accepted(5000);
    // The system completes the client's connection before the listener has taken it over. Events
    // must run until the accepted connection appears in the list, or there would be nothing to
    // inspect.
    while (listener.m_connections.empty() && !accepted.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(listener.m_connections.size(), 1u);
    // The client's own socket keeps the system's default: the check reads the accepted one.
    EXPECT_EQ(NoDelayOfSocket(client.localPort(), quint16(port)), 0);
    EXPECT_EQ(NoDelayOfSocket(quint16(port), client.localPort()), 1);
    client.abort();
    listener.Close();
}
