// Frame images written back into pixel data in the file's own transfer
// syntax, then read by the peers: dcmtk and gdcm decode what we saved to the
// source's pixels (or within the codec's error), dciodvfy finds nothing new.
#include "codecfixtures.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "imaging/mcimage.h"
#include "pixeldata/pixelencode.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace codecfix;

namespace {

// Returns the compressed form of a source, made by the peer on first use and reused while the file
// exists. The name is built from source and tag alone, so one tag must always stand for the same
// tool and arguments.
QString Make(const QString& name, const QString& tool, const QStringList& args, const QString& tag)
{
    const QString out = Sources().file(name + "-" + tag + ".dcm");
    if (!QFile::exists(out))
        RunPeer(tool, args + QStringList{Source(name), out});
    return out;
}

struct RoundTrip {
    const char* source;
    const char* tag;
    const char* tool;
    // Split at single spaces, so no argument may itself contain one.
    const char* args;
    const char* dcmtkDecoder;   // null: gdcm only
    int tolerance;              // 0: lossless
};

class EncodeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Decodes a peer's compressed file, encodes the frames again in the same syntax and saves them.
// The peers then decode the saved file, and the result is measured against the uncompressed
// source.
TEST_P(EncodeRoundTrip, PeersDecodeWhatWeSaved)
{
    const RoundTrip& c = GetParam();
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL(c.tool);
    VL_REQUIRE_TOOL("gdcmconv");
    VL_REQUIRE_TOOL("dciodvfy");
    const QString args = QString::fromLatin1(c.args);
    // An empty string is turned into an empty list by hand, since splitting it would yield one
    // empty argument for the tool.
    const QString compressed = Make(c.source, c.tool, args.isEmpty() ? QStringList{} : args.split(' '), c.tag);
    const QByteArray reference = RawFrames(Source(c.source));
    ASSERT_FALSE(reference.isEmpty());

    CDicomFile file;
    ASSERT_TRUE(file.OpenAndDecode(compressed, true));
    // Noted before the rebuild, so that the check after saving proves that neither step changed
    // the syntax.
    const QString ts = file.FindTag(0x0002, 0x0010)->GetValueText();
    ASSERT_TRUE(file.EncodeFramesToPixelData(file.m_ppFrameImages, file.m_nFrameCount));
    vltest::ScratchDir dir;
    const QString saved = dir.file("saved.dcm");
    ASSERT_TRUE(file.SaveAs(saved));
    EXPECT_EQ(file.FindTag(0x7FE0, 0x0010), nullptr);   // decode-all: dropped again
    EXPECT_EQ(file.FindTag(0x0002, 0x0010)->GetValueText(), ts);

    const int bytesPerSample = file.m_nBitsAllocated > 8 ? 2 : 1;
    // Each peer decodes our file and the source; a lossy coding may add at
    // most the tolerance to the error the peer shows for the source.
    struct Peer { QString program; QStringList args; };
    QList<Peer> peers;
    if (c.dcmtkDecoder)
        peers.append({QString::fromLatin1(c.dcmtkDecoder), {}});
    // gdcmconv checks every case; for JPEG 2000 it is the only decoder, as the table names no
    // dcmtk tool there.
    peers.append({QStringLiteral("gdcmconv"), {QStringLiteral("--raw")}});
    int n = 0;
    for (const Peer& peer : peers) {
        const QString ours = dir.file(QString("ours%1.dcm").arg(n));
        // The counter moves on only here, so both files of one peer share a number.
        const QString theirs = dir.file(QString("theirs%1.dcm").arg(n++));
        ASSERT_TRUE(RunPeer(peer.program, peer.args + QStringList{saved, ours}));
        ASSERT_TRUE(RunPeer(peer.program, peer.args + QStringList{compressed, theirs}));
        const QByteArray pixels = RawFrames(ours);
        ASSERT_EQ(pixels.size(), reference.size()) << peer.program.toStdString();
        // The file we started from already carries the loss of its first coding, and ours adds a
        // second. If the peer shows that file 5 off the source and the tolerance is 12, ours may
        // be 17 off. Lossless cases have a limit of 0, so every sample must be equal.
        const int base = c.tolerance ? MaxDifference(RawFrames(theirs), reference, bytesPerSample) : 0;
        EXPECT_LE(MaxDifference(pixels, reference, bytesPerSample), base + c.tolerance) << peer.program.toStdString();
    }
    // Only errors that the peer's own file does not show count against ours.
    EXPECT_TRUE(vltest::NewDciodvfyErrors(saved, compressed).isEmpty()) << vltest::NewDciodvfyErrors(saved, compressed).join('\n').toStdString();
    // Encapsulated pixel data is OB whatever the sample size: dcmtk warns of an OW one.
    VL_REQUIRE_TOOL("dcmdump");
    const vltest::ToolResult dump = vltest::RunTool(QStringLiteral("dcmdump"), {saved});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    // dcmdump may warn and still exit with 0, so its error output is searched too.
    EXPECT_FALSE(dump.err.contains("W: ")) << dump.err.toStdString();
    EXPECT_TRUE(dump.out.contains("(7fe0,0010) OB (PixelSequence")) << dump.out.right(400).toStdString();
}

// The lossy rows, those with a non-zero tolerance, allow more for colour than for 8-bit grey. The
// largest limit, 160, belongs to 12-bit samples, whose range is sixteen times that of 8-bit ones.
INSTANTIATE_TEST_SUITE_P(
    Syntaxes, EncodeRoundTrip,
    ::testing::Values(
        RoundTrip{"grey8", "rle", "dcmcrle", "", "dcmdrle", 0},
        RoundTrip{"grey16", "rle", "dcmcrle", "", "dcmdrle", 0},
        RoundTrip{"signed16", "rle", "dcmcrle", "", "dcmdrle", 0},
        RoundTrip{"rgb8", "rle", "dcmcrle", "", "dcmdrle", 0},
        RoundTrip{"grey8", "jls", "dcmcjpeg", "+e1", "dcmdjpeg", 0},
        RoundTrip{"grey12", "jls", "dcmcjpeg", "+e1", "dcmdjpeg", 0},
        RoundTrip{"grey16", "jls", "dcmcjpeg", "+e1", "dcmdjpeg", 0},
        RoundTrip{"rgb8", "jls", "dcmcjpeg", "+e1", "dcmdjpeg", 0},
        RoundTrip{"grey8", "jb", "dcmcjpeg", "+eb", "dcmdjpeg", 12},
        RoundTrip{"rgb8", "jb", "dcmcjpeg", "+eb", "dcmdjpeg", 40},
        RoundTrip{"grey12", "je", "dcmcjpeg", "+ee", "dcmdjpeg", 160},
        RoundTrip{"grey8", "j2k", "gdcmconv", "--j2k", nullptr, 0},
        RoundTrip{"grey16", "j2k", "gdcmconv", "--j2k", nullptr, 0},
        RoundTrip{"signed16", "j2k", "gdcmconv", "--j2k", nullptr, 0},
        RoundTrip{"rgb8", "j2k", "gdcmconv", "--j2k", nullptr, 0},
        RoundTrip{"grey8", "j2kl", "gdcmconv", "--j2k --lossy -q 90", nullptr, 16},
        RoundTrip{"rgb8", "j2kl", "gdcmconv", "--j2k --lossy -q 90", nullptr, 40}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) {
        // gtest needs unique names of letters, digits and underscores, so sources and tags must
        // keep to those characters and no pair may occur twice.
        return std::string(info.param.source) + "_" + info.param.tag;
    });

}  // namespace
