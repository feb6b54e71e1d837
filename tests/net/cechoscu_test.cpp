// C-ECHO against independent nodes on 127.0.0.1: dcmtk's storescp and dcmqrscp and an Orthanc,
// each started with a config of its own and stopped by the test.
#include "net/netpeers.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

struct NodeCase {
    const char* name;
    const char* program;
    std::unique_ptr<PeerProcess> (*start)(const QString& aeTitle);
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// NodeCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const NodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EchoNode : public testing::TestWithParam<NodeCase> {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL(QString::fromLatin1(GetParam().program));
        m_peer = GetParam().start(QStringLiteral("NODEAE"));
        // A failure recorded inside start does not end SetUp by itself. Made fatal here, it keeps
        // gtest from running the test body, which dereferences m_peer.
        ASSERT_FALSE(HasFailure());
    }
    // Owned by the fixture, and gtest builds a new fixture object for each test, so no test sees a
    // node that another one has used.
    std::unique_ptr<PeerProcess> m_peer;
};

// The nodes that check the called AE title.
class RejectingNode : public EchoNode {};

}  // namespace

TEST_P(EchoNode, EchoSucceedsAndLogsEveryStepInOrder)
{
    const EchoRun run = RunEcho(m_peer->port, QStringLiteral("NODEAE"));
    ASSERT_TRUE(run.connected) << run.log.toStdString();
    EXPECT_TRUE(run.echo) << run.log.toStdString() << m_peer->Output().toStdString();
    EXPECT_EQ(MissingInOrder(run.log, SuccessfulEchoLines(m_peer->port, QStringLiteral("NODEAE"))), QString())
        << run.log.toStdString();
    EXPECT_EQ(run.result, QStringLiteral("Succeeded"));
    EXPECT_EQ(run.state, QStringLiteral("Disconnected"));
}

TEST_P(EchoNode, TwoEchoesCarryConsecutiveMessageIds)
{
    const EchoRun first = RunEcho(m_peer->port, QStringLiteral("NODEAE"));
    const EchoRun second = RunEcho(m_peer->port, QStringLiteral("NODEAE"));
    ASSERT_TRUE(first.echo && second.echo) << first.log.toStdString() << second.log.toStdString();
    // The sum is an int, so the cast brings it back to 16 bits: after ID 65535 it gives 0, where
    // the bare sum would be 65536 and could not match.
    EXPECT_EQ(static_cast<uint16_t>(first.messageId + 1), second.messageId);
    // The node answered the very IDs that were sent.
    for (const EchoRun* run : {&first, &second})
        EXPECT_TRUE(run->log.contains(QStringLiteral("      0000\t 0120\t US\t 2\t %1\r\n").arg(run->messageId)))
            << run->log.toStdString();
}

TEST_P(RejectingNode, WrongCalledAETitleIsRejected)
{
    const EchoRun run = RunEcho(m_peer->port, QStringLiteral("SOMEONEELSE"));
    // connected stays true when the association is rejected, so it speaks for the transport
    // connection; the refusal shows in echo, result and the log.
    ASSERT_TRUE(run.connected) << run.log.toStdString();
    EXPECT_FALSE(run.echo);
    EXPECT_TRUE(run.log.contains(QStringLiteral("    - Association is rejected by server"))) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QStringLiteral("C-ECHO-RQ was sent"))) << run.log.toStdString();
    EXPECT_EQ(run.result, QStringLiteral("Failed"));
    // The reject's own fields name the cause.
    EXPECT_TRUE(run.log.contains(QStringLiteral("(result 1, source 1, reason 7: called AE title not recognized)")))
        << run.log.toStdString();
}

const NodeCase kStorescp{"storescp", "storescp", StartStorescp};
const NodeCase kDcmqrscp{"dcmqrscp", "dcmqrscp", StartDcmqrscp};
const NodeCase kOrthanc{"Orthanc", "Orthanc", StartOrthanc};
INSTANTIATE_TEST_SUITE_P(Nodes, EchoNode, testing::Values(kStorescp, kDcmqrscp, kOrthanc), vltest::CaseName());
// kStorescp is left out because the suite's test needs a node that refuses a wrong title. The
// tests of EchoNode are not inherited by this suite.
INSTANTIATE_TEST_SUITE_P(Nodes, RejectingNode, testing::Values(kDcmqrscp, kOrthanc), vltest::CaseName());
