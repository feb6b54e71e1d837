// Our association request, C-ECHO and release, carried byte for byte to
// dcmtk's storescp by a Python relay: what storescp answers must parse as an
// acceptance and a successful C-ECHO response.
#include "net/netdimse.h"
#include "net/netpdu.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// argv: storescp, folder. Sends folder/N.out in order, one PDU answered per
// file, and writes each answer to folder/N.in.
const char kRelay[] = R"(
import os, socket, subprocess, sys, time
storescp, folder = sys.argv[1], sys.argv[2]
probe = socket.socket()
probe.bind(('127.0.0.1', 0))
port = probe.getsockname()[1]
probe.close()
peer = subprocess.Popen([storescp, '--aetitle', 'STORESCP', '--output-directory', folder, str(port)],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(100):
        try:
            s = socket.create_connection(('127.0.0.1', port), timeout=10)
            break
        except OSError:
            time.sleep(0.05)
    else:
        sys.exit('storescp does not listen')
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
finally:
    peer.terminate()
    peer.wait(10)
)";

// Returns void because ASSERT_TRUE needs it; a failure ends this helper only, and the test goes
// on. The file is closed on return, so the relay finds it complete.
void Write(const QString& path, const MCNetData& d)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(d.m_pBuffer.get()), d.m_nLength);
}

// A file that cannot be opened gives an empty array, which then fails the caller's parse or
// comparison.
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(NetStorescp, EchoOverOurPdus)
{
    VL_REQUIRE_TOOL("storescp");
    vltest::ScratchDir dir;
    // Implicit little endian, explicit little endian and explicit big endian. The same list goes
    // to ParseAssociateResponse, which reports the accepted syntax against what was proposed.
    const QStringList syntaxes = {"1.2.840.10008.1.2", "1.2.840.10008.1.2.1", "1.2.840.10008.1.2.2"};
    // The relay sends from 0.out upwards and stops at the first missing number, so the files must
    // have no gap and follow the protocol: associate, echo, release. The called title must be the
    // STORESCP that the relay starts the responder with.
    Write(dir.file("0.out"), *BuildAssociateRq(MCNetAAssociate(), "VIEWER", "STORESCP", "1.2.840.10008.1.1", syntaxes));
    Write(dir.file("1.out"), *MCNetCEchoSCU::BuildCEchoMessage(321));
    Write(dir.file("2.out"), *BuildReleaseRq());
    const vltest::ToolResult r = vltest::RunPython(kRelay, {"storescp", dir.path()});
    // The relay exits with an error when storescp never listens or closes early; the answers read
    // below would then be missing.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();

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
    // Element (0000,0120) of the response repeats the request's Message ID, so 321 shows that this
    // answer belongs to our echo.
    EXPECT_TRUE(dump.contains("0120\t US\t 2\t 321")) << dump.toStdString();

    // A-RELEASE-RP: type 06, a reserved byte, the big endian length 4 and four reserved bytes. The
    // size 10 is given because the literal contains zeros.
    EXPECT_EQ(Read(dir.file("2.in")), QByteArray("\x06\x00\x00\x00\x00\x04\x00\x00\x00\x00", 10));
}
