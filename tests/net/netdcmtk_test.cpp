// The codecs against dcmtk's peers, with Python carrying the bytes: our
// request, C-ECHO and release to storescp, and echoscu's to us.
#include "net/netdimse.h"
#include "net/netpdu.h"
#include "net/netpeers.h"
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// argv: port, folder. Sends folder/N.out in order to the node at port, one PDU
// answered per file, and writes each answer to folder/N.in.
const char kRelay[] = R"(
import os, socket, sys
port, folder = int(sys.argv[1]), sys.argv[2]
s = socket.create_connection(('127.0.0.1', port), timeout=10)
def read(n):
    data = b''
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            sys.exit('connection closed')
        data += chunk
    return data
n = 0
while os.path.exists('%s/%d.out' % (folder, n)):
    s.sendall(open('%s/%d.out' % (folder, n), 'rb').read())
    head = read(6)
    body = read(int.from_bytes(head[2:6], 'big'))
    open('%s/%d.in' % (folder, n), 'wb').write(head + body)
    n += 1
s.close()
)";

// ASSERT_TRUE needs a void function and leaves only this helper, not the test that called it. If
// the file cannot be opened, the test goes on, the relay stops at the first N.out that does not
// exist, and the matching N.in is then missing as well.
void Write(const QString& path, const MCNetData& d)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(d.m_pBuffer.get()), d.m_nLength);
}

// A file that cannot be opened reads as an empty array, so a missing answer fails the parse or
// comparison in the test.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(NetDcmtkPeers, EchoOverOurPdus)
{
    VL_REQUIRE_TOOL("storescp");
    vltest::ScratchDir dir;
    // The same list is offered in the request and handed to ParseAssociateResponse. storescp may
    // pick any of the three, so the test asks only that the negotiated one is in the list.
    const QStringList syntaxes = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2"};
    // The file numbers are the order of sending: association, then echo, then release. The relay
    // counts up from 0 and stops at the first gap, so the names have to stay consecutive.
    Write(dir.file("0.out"), *BuildAssociateRq(MCNetAAssociate(), "VIEWER", "STORESCP", "1.2.840.10008.1.1", syntaxes));
    // 321 is 0x0141, so its two bytes differ and a swapped pair would come back as 16641. The same
    // number is looked for in the response dump below.
    Write(dir.file("1.out"), *MCNetCEchoSCU::BuildCEchoMessage(321));
    Write(dir.file("2.out"), *BuildReleaseRq());
    const auto peer = nettest::StartStorescp("STORESCP");
    ASSERT_GT(peer->port, 0);
    const vltest::ToolResult r = vltest::RunPython(kRelay, {QString::number(peer->port), dir.path()});
    // The relay exits with an error and a text on stderr if storescp closes the connection before
    // a whole answer has arrived, so exit code 0 means that each of the three PDUs got one
    // complete answer.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString() << peer->Output().toStdString();

    const QByteArray ac = Read(dir.file("0.in"));
    MCNetAAssociate assoc;
    QString negotiated;
    ASSERT_TRUE(ParseAssociateResponse(assoc, syntaxes, reinterpret_cast<const uint8_t*>(ac.constData()),
                                       uint64_t(ac.size()), negotiated));
    EXPECT_TRUE(syntaxes.contains(negotiated));
    EXPECT_GT(assoc.m_nMaxPduLength, 0u);

    const QByteArray rsp = Read(dir.file("1.in"));
    MCNetCEchoSCU echo;
    QString dump;
    EXPECT_TRUE(echo.ParseCEchoResponse(reinterpret_cast<const uint8_t*>(rsp.constData()), uint64_t(rsp.size()), dump));
    // (0000,0120) names the message being answered, which ties this response to the request built
    // with 321.
    EXPECT_TRUE(dump.contains("0120\t US\t 2\t 321")) << dump.toStdString();

    // A release response: type 0x06, a reserved byte, the big-endian length 4 and four reserved
    // bytes. The size 10 is given because the zero bytes would otherwise end the literal after its
    // first character.
    EXPECT_EQ(Read(dir.file("2.in")), QByteArray("\x06\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10));
}

namespace {

// Runs echoscu against a Python listener that passes every PDU echoscu sends
// to us as a hex line on stdout and sends back the hex line we answer with
// (an empty line ends it); prints "rc" and echoscu's exit code at the end.
const char kListener[] = R"(
import socket, subprocess, sys
server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
peer = subprocess.Popen(['echoscu', '-aet', 'ECHOER', '-aec', 'OURS', '-to', '20',
                         '127.0.0.1', str(server.getsockname()[1])],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
server.settimeout(20)
s, _ = server.accept()
def read(n):
    data = b''
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            return None
        data += chunk
    return data
while True:
    head = read(6)
    if head is None:
        break
    body = read(int.from_bytes(head[2:6], 'big'))
    print((head + body).hex(), flush=True)
    answer = sys.stdin.readline().strip()
    if not answer:
        break
    s.sendall(bytes.fromhex(answer))
s.close()
print('rc', peer.wait(20), flush=True)
)";

// Hex keeps a PDU with arbitrary bytes on one text line, and the newline is what the listener's
// readline waits for.
QByteArray Hex(const MCNetData& d)
{
    return QByteArray(reinterpret_cast<const char*>(d.m_pBuffer.get()), d.m_nLength).toHex() + '\n';
}

}  // namespace

// echoscu's request, C-ECHO-RQ and release parsed by us, answered by what we
// build: echoscu must end successfully.
TEST(NetDcmtkPeers, EchoscuAcceptsOurAnswers)
{
    VL_REQUIRE_TOOL("echoscu");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", kListener});
    ASSERT_TRUE(python.waitForStarted());
    bool sawRequest = false, sawEcho = false, sawRelease = false, ended = false;
    // A good run takes four lines: association, echo, release and the exit code. The bound of five
    // keeps a peer that goes on sending from holding the test in the loop.
    for (int step = 0; step < 5; ++step) {
        // One wake-up may bring only part of a line, so the wait repeats until a whole line is
        // there. It ends after 20 seconds without data or when the process ends; if nothing was
        // received, the line read next is empty and the test stops.
        while (!python.canReadLine() && python.waitForReadyRead(20000)) {
        }
        const QByteArray line = python.readLine().trimmed();
        ASSERT_FALSE(line.isEmpty()) << python.readAllStandardError().toStdString();
        // "r" is no hex digit, so this line cannot be confused with a PDU.
        if (line.startsWith("rc")) {
            EXPECT_EQ(line, "rc 0");
            ended = true;
            break;
        }
        const QByteArray pdu = QByteArray::fromHex(line);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pdu.constData());
        // The default answer is an empty line, on which the listener closes the connection. A PDU
        // of a type not handled below, such as an abort, therefore ends the exchange instead of
        // leaving both sides waiting.
        QByteArray answer = "\n";
        if (pdu[0] == 0x01) {
            MCNetAAssociate assoc;
            MCNetAssociationData data;
            ASSERT_TRUE(ParseAssociateRq(assoc, bytes, uint64_t(pdu.size()), data));
            EXPECT_EQ(data.m_strCallingAETitle, "ECHOER");
            EXPECT_EQ(data.m_strCalledAETitle, "OURS");
            ASSERT_FALSE(data.m_presentationContexts.empty());
            EXPECT_EQ(data.m_presentationContexts[0].m_strAbstractSyntax, "1.2.840.10008.1.1");
            // The acceptance is built from the parsed request, since it has to answer the
            // presentation contexts that echoscu proposed.
            answer = Hex(*BuildAssociateAc(MCNetAAssociate(), data));
            sawRequest = true;
        } else if (pdu[0] == 0x04) {
            std::vector<MCNetPdvMessage> messages;
            uint64_t consumed = 0, stop = 0;
            ASSERT_EQ(WalkPDataPdus(bytes, uint64_t(pdu.size()), messages, consumed, stop), NetPduWalk::Done);
            // C-ECHO carries no data set, so the command is the only message.
            ASSERT_EQ(messages.size(), 1u);
            // Command sets are implicit VR little endian whatever syntax was negotiated, so the
            // list keeps its default encoding.
            MCNetFieldArray command;
            ASSERT_TRUE(command.Decode(messages[0].m_value.data(), messages[0].m_value.size()));
            int32_t field = 0;
            EXPECT_TRUE(command.FindNumber(0, 0x0100, field));
            EXPECT_EQ(field, 0x30);
            // The response goes back on the context ID the request came in on.
            answer = Hex(*MCNetCEchoSCP::BuildCEchoRsp(command, messages[0].m_nContextID));
            sawEcho = true;
        } else if (pdu[0] == 0x05) {
            answer = Hex(*BuildReleaseRp());
            sawRelease = true;
        }
        python.write(answer);
        // No event loop runs in this test, so the waiting call is what pushes the answer into the
        // pipe.
        python.waitForBytesWritten(5000);
    }
    // A listener still waiting for an answer sees the end of its input, takes it as an empty line
    // and finishes instead of blocking the wait below.
    python.closeWriteChannel();
    python.waitForFinished(20000);
    // The loop can also run out after five lines without an exit code, so each stage has to be
    // proved here.
    EXPECT_TRUE(sawRequest && sawEcho && sawRelease && ended);
}
