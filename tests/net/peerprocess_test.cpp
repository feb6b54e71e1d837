// How the network tests start their peers side by side: the ports they are given, a peer whose
// port another program took before it could listen, and a peer that cannot start.
#include "net/netpeers.h"

#include <QDir>
#include <QSet>
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace nettest;

namespace {

// A TCP socket bound to address:port (0: the kernel's choice); -1 when the bind failed.
int BoundSocket(const char* address, int port, bool reuse = false)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    if (reuse) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &at.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd)
{
    sockaddr_in at{};
    socklen_t size = sizeof at;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size);
    return ntohs(at.sin_port);
}

struct Sockets {
    ~Sockets()
    {
        for (int fd : fds) ::close(fd);
    }
    QList<int> fds;
};

}  // namespace

// Other programs hold ports on other loopback addresses (as a peer calling from many source
// addresses does); the peers listen on every address, so none of those ports may be given.
TEST(FreeLoopbackPort, GivesOnlyPortsFreeOnEveryAddress)
{
    Sockets held;
    QSet<int> heldPorts;
    for (int i = 0; i < 1000; ++i) {
        const int fd = BoundSocket("127.0.0.2", 0);
        ASSERT_GE(fd, 0) << errno;
        held.fds << fd;
        heldPorts.insert(BoundPort(fd));
    }
    for (int i = 0; i < 100; ++i) {
        const int port = FreeLoopbackPort();
        ASSERT_GT(port, 0);
        EXPECT_FALSE(heldPorts.contains(port)) << port;
        // As a peer binds it: every address, reusing a closed connection's port.
        const int fd = BoundSocket("0.0.0.0", port, true);
        EXPECT_GE(fd, 0) << port << ": " << errno;
        if (fd >= 0) ::close(fd);
    }
}

namespace {

// A peer started with its first or second port taken (on 127.0.0.2) by another program just
// before it binds: the start is made again on other ports, and the peer then answers there.
struct TakenCase {
    const char* name;
    const char* program;
    int portCount;
    int taken;  // the index of the port taken on the first attempt
};

const TakenCase kTakenCases[] = {
    {"StorescpPort", "storescp", 1, 0},
    {"OrthancDicomPort", "Orthanc", 2, 0},
    // Orthanc listens on its DICOM port before it fails on the HTTP one.
    {"OrthancHttpPort", "Orthanc", 2, 1},
};

class TakenPort : public testing::TestWithParam<TakenCase> {};

QStringList PeerArgs(const TakenCase& c, const QString& dir, const QList<int>& ports)
{
    if (QLatin1String(c.program) == QLatin1String("storescp"))
        return {QStringLiteral("-aet"), QStringLiteral("TAKEN"), QStringLiteral("-od"), dir, QString::number(ports[0])};
    const QString config = dir + QStringLiteral("/orthanc.json");
    vltest::WriteFileBytes(config, QStringLiteral("{ \"StorageDirectory\": \"%1/storage\", \"IndexDirectory\": \"%1/storage\",\n"
                                                  "  \"DicomServerEnabled\": true, \"DicomAet\": \"TAKEN\", \"DicomPort\": %2,\n"
                                                  "  \"HttpServerEnabled\": true, \"HttpPort\": %3,\n"
                                                  "  \"RemoteAccessAllowed\": false, \"AuthenticationEnabled\": false,\n"
                                                  "  \"Plugins\": [] }\n")
                                       .arg(dir)
                                       .arg(ports[0])
                                       .arg(ports[1])
                                       .toUtf8());
    return {config};
}

}  // namespace

TEST_P(TakenPort, StartsAgainOnOtherPortsAndAnswersThere)
{
    const TakenCase& c = GetParam();
    VL_REQUIRE_TOOL(QString::fromLatin1(c.program));
    VL_REQUIRE_TOOL(QStringLiteral("echoscu"));
    PeerProcess peer;
    Sockets takers;
    QList<QList<int>> given;
    const bool started = peer.Start(
        QString::fromLatin1(c.program),
        [&](const QList<int>& ports) {
            given << ports;
            if (given.size() == 1) takers.fds << BoundSocket("127.0.0.2", ports[c.taken]);
            return PeerArgs(c, peer.dir.path(), ports);
        },
        c.portCount);
    ASSERT_TRUE(started) << peer.Failure().toStdString();
    ASSERT_EQ(given.size(), 2);
    ASSERT_GE(takers.fds.value(0, -1), 0);
    EXPECT_EQ(peer.ports, given[1]);
    EXPECT_EQ(peer.port, given[1][0]);
    for (int port : given[1]) EXPECT_FALSE(given[0].contains(port)) << port;
    // An independent caller reaches the restarted peer on its DICOM port.
    const vltest::ToolResult echo = vltest::RunTool(
        QStringLiteral("echoscu"), {QStringLiteral("-aec"), QStringLiteral("TAKEN"), QStringLiteral("127.0.0.1"),
                                    QString::number(peer.port)});
    EXPECT_EQ(echo.exitCode, 0) << echo.err.toStdString() << peer.Output().toStdString();
    if (c.portCount == 2) {
        const vltest::ToolResult http = vltest::RunPython(
            QStringLiteral("import sys, urllib.request\n"
                           "print(urllib.request.urlopen('http://127.0.0.1:%s/system' % sys.argv[1], timeout=20).status)\n"),
            {QString::number(peer.ports[1])});
        EXPECT_EQ(http.out.trimmed(), "200") << http.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, TakenPort, testing::ValuesIn(kTakenCases),
                         [](const testing::TestParamInfo<TakenCase>& info) { return std::string(info.param.name); });

// A peer that cannot start is not started again and not waited for: the failure names what
// happened, in the peer's own words where it had any.
TEST(PeerStart, APeerThatCannotStartIsReportedWithWhatItSaid)
{
    VL_REQUIRE_TOOL(QStringLiteral("storescp"));
    struct Case {
        const char* name;
        QString program;
        QStringList args;
        QStringList said;  // in the failure, in this order
    };
    const Case cases[] = {
        {"exits at once", QStringLiteral("storescp"), {QStringLiteral("--no-such-option")},
         {QStringLiteral("storescp on port "), QStringLiteral(" exited with code 1 before it listened"),
          QStringLiteral("Unknown option --no-such-option")}},
        {"no such program", QStringLiteral("/nonexistent/peer"), {},
         {QStringLiteral("/nonexistent/peer on port "), QStringLiteral(" could not be started: ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerProcess peer;
        int starts = 0;
        EXPECT_FALSE(peer.Start(c.program, [&](const QList<int>& ports) {
            ++starts;
            return c.args + QStringList{QString::number(ports[0])};
        }));
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(MissingInOrder(peer.Failure(), c.said), QString()) << peer.Failure().toStdString();
    }
}
