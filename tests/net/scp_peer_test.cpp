// The storage responder against a raw-socket peer: malformed and mutated streams end in an
// A-ABORT, an A-ASSOCIATE-RJ or the right answer within the time limits and leave no partial
// file; an object in three data PDUs counts up while it arrives; a retrieval's objects carry
// their Move Originator Message ID.
#include "net/scp_fixture.h"

#include "net/netdimse.h"
#include "net/netpdu.h"

#include <QTcpSocket>

using namespace scptest;

namespace {

// Puts the port between the mode and the extra arguments: {"store3"}, 11112 and {"/tmp/x"} become
// "scppeer.py store3 11112 /tmp/x". Events keep running while the script works, because the
// responder it talks to lives in this process.
vltest::ToolResult RunPeer(const QStringList& args, int port, const QStringList& more = {})
{
    return nettest::RunToolPumping(QStringLiteral("/usr/bin/python3"),
                                   QStringList{vltest::SourceDir() + QStringLiteral("/tests/net/scppeer.py")} + args
                                       + QStringList{QString::number(port)} + more,
                                   40000);
}

}  // namespace

TEST_F(ResponderTest, MalformedStreamsEndWithinTheLimits)
{
    // The limits are lowered before Start() so that streams which stop halfway are given up
    // quickly and the whole run fits into the time allowed for the peer script.
    settings.m_nAssociateTimeout = 1;
    settings.m_nIdleTimeout = 2;
    settings.m_nReleasedTimeout = 1;
    ASSERT_TRUE(Start());
    const vltest::ToolResult r = RunPeer({QStringLiteral("fuzz")}, port, {QStringLiteral("20261217")});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    Settle();
    // Each connection the script opened must be gone from the listener by now, including those
    // that ended in an error or a time-out.
    EXPECT_TRUE(listener.m_connections.empty());
    // An ordinary echo after the malformed streams shows that the responder still accepts
    // associations and answers them correctly.
    const nettest::EchoRun echo = nettest::RunEcho(port, QStringLiteral("VLVIEWER"), QStringLiteral("PEER"));
    EXPECT_TRUE(echo.echo) << echo.log.toStdString();
    Settle();
    EXPECT_TRUE(IncomingFiles().isEmpty()) << IncomingFiles().join(' ').toStdString();
    // The two entries must stand directly one after the other. A cancel request is thus logged
    // without any entry for an answer or an abort, and the association goes on to its normal
    // release.
    EXPECT_TRUE(Seen::ResponderLogs().contains(
        QStringLiteral("    - C-CANCEL-RQ was received from AE Title \"PEER\"\r\n\r\n# A-RELEASE-RQ was received")));
}

TEST_F(ResponderTest, ThreeDataPdvsCountUpThenParse)
{
    ASSERT_TRUE(Start());
    vltest::ScratchDir work;
    // The peer gets this path as its last argument and leaves the data set there, so that the
    // filed object can be compared with it byte for byte.
    const QString sent = work.file(QStringLiteral("dataset.bin"));
    const vltest::ToolResult r = RunPeer({QStringLiteral("store3")}, port, {sent});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("status 0000")) << r.out.toStdString();
    Settle();
    // The first output line is a word, a blank and the size of the command PDU. A line of another
    // form makes toInt() return 0, which the next check catches.
    const int commandPdu = QString::fromLatin1(r.out).section(QLatin1Char('\n'), 0, 0).section(' ', 1).toInt();
    ASSERT_GT(commandPdu, 0);
    QStringList expected;
    // The progress text shows the running total including the command PDU, not the size of each
    // piece. With a command PDU of 200 bytes the totals are 4308, 8416 and 10236, shown as 4.21,
    // 8.22 and 10.00 KBytes.
    for (int upTo : {commandPdu + 4108, commandPdu + 2 * 4108, commandPdu + 2 * 4108 + 1820})
        expected << QStringLiteral("%1 KBytes was received").arg(upTo / 1024.0, 0, 'f', 2);
    expected << QStringLiteral("Parse DICOM file...");
    EXPECT_TRUE(nettest::MissingInOrder(Seen::activities.join('\n'), expected).isEmpty())
        << Seen::activities.join('\n').toStdString();

    ASSERT_EQ(Seen::filed.size(), 1);
    const QByteArray file = vltest::ReadFileBytes(Seen::filed[0]);
    // The group length is read from bytes 140 to 143 and the rest starts at 144 or later, so a
    // shorter file must stop the test here.
    ASSERT_GT(file.size(), 144);
    EXPECT_EQ(file.mid(128, 4), QByteArray("DICM"));
    const auto* b = reinterpret_cast<const uint8_t*>(file.constData());
    // A DICOM file has a 128-byte preamble, "DICM", and then the group length element, whose
    // 8-byte header puts the little-endian value at offset 140. The last byte is widened before
    // the shift because 24 places could overflow a signed int.
    const uint32_t groupLength = b[140] | (b[141] << 8) | (b[142] << 16) | (uint32_t(b[143]) << 24);
    // The group length counts the bytes after its own element, so the data set begins at 144 plus
    // that value. It must be filed exactly as it was sent.
    EXPECT_EQ(file.mid(144 + qsizetype(groupLength)), vltest::ReadFileBytes(sent));
    ASSERT_EQ(Seen::closedSeries.size(), 1u);
    EXPECT_EQ(Seen::closedSeries[0].size(), 1u);
}

TEST_F(ResponderTest, ARetrievalsObjectsKeepTheTransferActive)
{
    ASSERT_TRUE(Start());
    const vltest::ToolResult r = RunPeer({QStringLiteral("move")}, port);
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    Settle();
    // Comparing with a one-element vector checks two things: exactly one object was stored, and
    // the transfer counted as active at that moment.
    EXPECT_EQ(Seen::transferActiveWhileStoring, std::vector<bool>{true});
    // 77 is the Move Originator Message ID, as the log line for element (0000,1031) below shows.
    // Once the association has ended, the transfer with that number must no longer count as
    // active.
    EXPECT_FALSE(listener.IsTransferActive(77));
    EXPECT_TRUE(Seen::ResponderLogs().contains(QStringLiteral("      0000\t 1031\t US\t 2\t 77\r\n")));
}

TEST_F(ResponderTest, ObjectsOverTheLimitsAreReadAndRefused)
{
    struct Row {
        uint64_t maxBytes;
        uint64_t reserve;
        const char* error;
    };
    // Each row trips one limit. The first allows 1000 bytes while the peer sends about ten
    // thousand. The second allows 2^40 bytes per object but asks for 2^62 bytes to stay free,
    // which no disk here can offer.
    const Row rows[] = {{1000, 0, "(The object is larger than 1000 bytes)\r\n"},
                        {uint64_t(1) << 40, uint64_t(1) << 62, "(There is not enough disk space)\r\n"}};
    for (const Row& row : rows) {
        settings.m_nMaxObjectBytes = row.maxBytes;
        settings.m_nFreeSpaceReserve = row.reserve;
        ASSERT_TRUE(Start());
        // The records are cleared for each row, so the second row cannot pass on log lines left by
        // the first.
        Seen::Reset();
        vltest::ScratchDir work;
        const vltest::ToolResult r = RunPeer({QStringLiteral("store3")}, port, {work.file(QStringLiteral("sent"))});
        // A refusal is a regular answer to the peer: the script ends normally and reports status
        // a700. The release checked below shows that the object was read to its end and the
        // association stayed usable, rather than being aborted.
        EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains("status a700")) << r.out.toStdString();
        Settle();
        EXPECT_TRUE(Seen::ResponderLogs().contains(QLatin1String(row.error))) << Seen::ResponderLogs().toStdString();
        EXPECT_TRUE(Seen::ResponderLogs().contains(QLatin1String("# A-RELEASE-RQ was received")));
        EXPECT_TRUE(Seen::filed.isEmpty());
        EXPECT_TRUE(IncomingFiles().isEmpty());
    }
}

TEST_F(ResponderTest, AssociationsOverTheLimitAreRejectedForNow)
{
    VL_REQUIRE_TOOL("echoscu");
    settings.m_nMaxAssociations = 1;
    ASSERT_TRUE(Start());
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, quint16(port));
    const std::unique_ptr<MCNetData> rq = BuildAssociateRq(MCNetAAssociate(), QStringLiteral("PEER"), QStringLiteral("VLVIEWER"),
                                                           QStringLiteral("1.2.840.10008.1.1"), {QStringLiteral("1.2.840.10008.1.2")});
    first.write(reinterpret_cast<const char*>(rq->m_pBuffer.get()), rq->m_nLength);
    const QDeadlineTimer deadline(5000);
    // The responder runs on this thread, so the test handles events instead of blocking on the
    // socket. Six bytes are a complete PDU header, whose first byte is the type; 02 is
    // A-ASSOCIATE-AC.
    while (first.bytesAvailable() < 6 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(first.read(1), QByteArray(1, '\x02'));
    // The slot is taken by an association at work: a silent one would give way.
    const std::unique_ptr<MCNetData> echo = MCNetCEchoSCU::BuildCEchoMessage(5);
    // Drops the rest of the accept PDU, so that the next byte read is the type of the echo answer,
    // 04 for P-DATA-TF. The deadline is shared by both waits.
    first.readAll();
    first.write(reinterpret_cast<const char*>(echo->m_pBuffer.get()), qint64(echo->m_nLength));
    while (first.bytesAvailable() < 6 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(first.read(1), QByteArray(1, '\x04'));
    // The first socket is still open and holds the single slot, so this second association has to
    // be turned away and echoscu reports failure.
    const vltest::ToolResult r = nettest::RunToolPumping(QStringLiteral("echoscu"), PeerArgs({"-aec", "VLVIEWER"}));
    EXPECT_NE(r.exitCode, 0);
    first.abort();
    Settle();
    EXPECT_TRUE(Seen::ResponderLogs().contains(QLatin1String("A-ASSOCIATE-RJ was sent (local limit exceeded)")))
        << Seen::ResponderLogs().toStdString();
}

TEST_F(ResponderTest, AnAssociationWithoutPDataIsAbortedSoon)
{
    settings.m_nFirstDataTimeout = 1;
    settings.m_nIdleTimeout = 60;
    ASSERT_TRUE(Start());
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, quint16(port));
    const std::unique_ptr<MCNetData> rq = BuildAssociateRq(MCNetAAssociate(), QStringLiteral("PEER"), QStringLiteral("VLVIEWER"),
                                                           QStringLiteral("1.2.840.10008.1.1"), {QStringLiteral("1.2.840.10008.1.2")});
    silent.write(reinterpret_cast<const char*>(rq->m_pBuffer.get()), rq->m_nLength);
    QByteArray answers;
    // Far below the idle time-out: the abort comes from the short one.
    const QDeadlineTimer deadline(20000);
    while (silent.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        answers += silent.readAll();
    }
    // Picks up bytes that arrived together with the disconnect, after the last read inside the
    // loop.
    answers += silent.readAll();
    ASSERT_FALSE(answers.isEmpty());
    EXPECT_EQ(answers.front(), '\x02');
    // An A-ABORT PDU is 10 bytes long, so if it is the last thing sent, the final ten bytes start
    // with its type, 07. The accept, type 02, must have come first.
    EXPECT_EQ(answers.right(10).front(), '\x07') << answers.toHex().toStdString();
    Settle();
    EXPECT_TRUE(Seen::ResponderLogs().contains(
        QLatin1String("    - The connection is aborted (no P-DATA-TF in time)\r\n")))
        << Seen::ResponderLogs().toStdString();
}
