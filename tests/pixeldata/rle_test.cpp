// RLE Lossless decoding: PackBits and segment rules on small hand-made
// streams, then files made by dcmcrle and gdcmconv against their sources.
#include "codecfixtures.h"
#include "pixeldata/rledecode.h"
#include <vector>

using namespace codecfix;

namespace {

// A frame: header with one offset per segment, segments as given (odd ones
// padded with a zero byte, as encoders do).
std::vector<uint8_t> RleFrame(const std::vector<std::vector<uint8_t>>& segments)
{
    // The header is always 64 bytes: the segment count, then the offsets, four bytes each, with
    // unused ones left at 0.
    std::vector<uint8_t> out(64, 0);
    // Writes a 32-bit value low byte first, as the header needs it on any host.
    auto put = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out[at + b] = uint8_t(v >> (8 * b));
    };
    put(0, uint32_t(segments.size()));
    for (size_t s = 0; s < segments.size(); ++s) {
        // The offset is taken before the segment is appended, so it is the segment's first byte.
        // The first one is always 64; after a segment of 3 bytes and its pad the next is 68.
        put(4 + 4 * s, uint32_t(out.size()));
        out.insert(out.end(), segments[s].begin(), segments[s].end());
        if (out.size() % 2)
            out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Decode(const std::vector<uint8_t>& stream, uint64_t pixels, int samples, int bytes,
                            bool& ok)
{
    // Filled with 0xEE so that bytes the decoder leaves unwritten stand out in a comparison.
    std::vector<uint8_t> out(pixels * samples * bytes, 0xEE);
    ok = DecodeRLEStream(stream.data(), stream.size(), pixels, samples, bytes, out.data(), out.size());
    return out;
}

}  // namespace

TEST(RlePackBits, ControlBytes)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        // The room given to the decoder, which may be more than it can fill; the size of expected
        // is what it must report.
        size_t outLength;
        bool minus128IsRun;
        std::vector<uint8_t> expected;
    };
    // A control byte read as signed n repeats the next byte 1 - n times when negative, and copies
    // n + 1 bytes otherwise. So 0xFD gives 4 copies, and 0xF0 gives 17, cut to the 5 that fit.
    // 0x05 asks for 6 bytes where 2 are left, and nothing is written, not even those 2. 0x80 is
    // either skipped or a run of 129, by the flag.
    const Case cases[] = {
        {"run of four", {0xFD, 0x07}, 4, false, {7, 7, 7, 7}},
        {"literal of one ends the frame", {0xFE, 0x01, 0x00, 0x09}, 4, false, {1, 1, 1, 9}},
        {"-128 skipped", {0x80, 0xFF, 0x05}, 2, false, {5, 5}},
        {"-128 as a run of 129", {0x80, 0x06}, 129, true, std::vector<uint8_t>(129, 6)},
        {"run clipped at the end of the output", {0xF0, 0x03}, 5, false, {3, 3, 3, 3, 3}},
        {"literal past the input stops", {0x05, 0x01, 0x02}, 6, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> out(c.outLength, 0);
        uint64_t consumed = 0;
        const uint64_t made = PackBitsDecode(c.in.data(), c.in.size(), out.data(), out.size(), 1,
                                             c.minus128IsRun, consumed);
        EXPECT_EQ(made, c.expected.size());
        // Cut to the reported length, so the untouched zeros behind it do not enter the
        // comparison.
        out.resize(made);
        EXPECT_EQ(out, c.expected);
        EXPECT_LE(consumed, c.in.size());
    }
}

TEST(RleStream, SegmentsGoToTheirPlanes)
{
    bool ok = false;
    // 16-bit grey: high bytes then low bytes, little-endian out.
    auto out = Decode(RleFrame({{0xFF, 0x01}, {0xFF, 0x02}}), 2, 1, 2, ok);
    EXPECT_TRUE(ok);
    // The first segment holds the high bytes 01 01 and the second the low bytes 02 02, so both
    // samples are 0x0102, stored low byte first.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x02, 0x01, 0x02, 0x01}));

    // RGB whose first segment has odd length: its pad byte is not a control
    // byte of the next plane. Output is colour-by-plane.
    out = Decode(RleFrame({{0x01, 0x10, 0x11}, {0xFF, 0x20}, {0xFF, 0x30}}), 2, 3, 1, ok);
    EXPECT_TRUE(ok);
    // The first segment is a literal of two, 3 bytes long, so the second starts at 68 and not at
    // 67. Read on from 67, the pad would count as a control byte for a literal of one.
    EXPECT_EQ(out, (std::vector<uint8_t>{0x10, 0x11, 0x20, 0x20, 0x30, 0x30}));

    // A segment coding -128 as a run of 129 is read that way on the second try.
    out = Decode(RleFrame({{0x80, 0x06}}), 129, 1, 1, ok);
    EXPECT_TRUE(ok);
    // With 0x80 skipped, 0x06 would be a control byte for seven literals that are not there, so
    // the first reading yields nothing.
    EXPECT_EQ(out, std::vector<uint8_t>(129, 6));
}

TEST(RleStream, BadHeadersAndSegmentsFail)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> stream;
        uint64_t pixels;
        int samples;
        int bytes;
    };
    std::vector<uint8_t> beyond = RleFrame({{0xFF, 0x01}, {0xFF, 0x02}});
    // The low byte of the second offset: 66 becomes 240 in a stream of 68 bytes.
    beyond[8] = 0xF0;   // second offset far past the stream
    std::vector<uint8_t> backwards = RleFrame({{0xFD, 0x01}, {0xFD, 0x02}, {0xFD, 0x03}});
    // Exchanges the low bytes of the second and third offsets, 68 and 72 against each other's
    // place, while the segments stay put.
    std::swap(backwards[8], backwards[12]);
    std::vector<uint8_t> inHeader = RleFrame({{0xFF, 0x01}});
    inHeader[4] = 8;    // offset inside the header
    std::vector<uint8_t> cut = RleFrame({{0xFF, 0x01}, {0xFF, 0x02}});
    // The last run keeps its control byte but loses the value to repeat.
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> headerOnly = RleFrame({{0xFF, 0x01}});
    headerOnly.resize(40);
    // Output must fit exactly. 0xFE with one value makes 3 pixels where the plane has 4, and three
    // runs of two make 6 where it has 2; both are failures, not something to pad or cut.
    const Case cases[] = {
        {"one segment for 16-bit samples", RleFrame({{0xFF, 0x01}}), 2, 1, 2},
        {"three segments for grey", RleFrame({{0xFF, 1}, {0xFF, 2}, {0xFF, 3}}), 2, 1, 1},
        {"offset past the stream", beyond, 2, 1, 2},
        {"offsets out of order", backwards, 4, 3, 1},
        {"offset inside the header", inHeader, 2, 1, 1},
        {"segment short of its plane", RleFrame({{0xFE, 0x01}}), 4, 1, 1},
        {"segment with data left over", RleFrame({{0xFF, 1, 0xFF, 2, 0xFF, 3}}), 2, 1, 1},
        {"last segment cut", cut, 2, 1, 2},
        {"header only", headerOnly, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as true, the opposite of what is expected, so false can only come from the
        // decoder.
        bool ok = true;
        Decode(c.stream, c.pixels, c.samples, c.bytes, ok);
        EXPECT_FALSE(ok);
    }
}

TEST(RleFrameSize, SixtyFourBitAndChecked)
{
    struct Case {
        uint32_t rows, columns;
        int bits, samples;
        const char* photometric;   // null: no (0028,0004)
        // 0 means that the frame has no usable size.
        uint64_t expected;
    };
    // The 65535 square case needs about 25.8 billion bytes, so the product must be formed in 64
    // bits: in 32 bits it would wrap to a smaller size that looks valid.
    const Case cases[] = {
        {512, 512, 16, 1, "MONOCHROME2", 512ull * 512 * 2},
        {512, 512, 8, 3, "RGB", 512ull * 512 * 3},
        {512, 512, 8, 1, "RGB", 512ull * 512 * 3},   // a colour term stands for three samples
        {512, 512, 8, 0, nullptr, 512ull * 512},      // no term: grey
        {512, 512, 8, 1, "PALETTE COLOR", 512ull * 512},
        {65535, 65535, 16, 3, "RGB", 0},              // past a 32-bit frame buffer
        {100, 100, 12, 1, "MONOCHROME2", 0},          // packed bits are no codec output
        {0, 100, 8, 1, "MONOCHROME2", 0},
    };
    for (const Case& c : cases) {
        CDicomFile file;
        file.m_nRows = c.rows;
        file.m_nColumns = c.columns;
        file.m_nBitsAllocated = int16_t(c.bits);
        file.m_nSamplesPerPixel = int16_t(c.samples);
        if (c.photometric) {
            // term ends with this block, before the size is asked for, so the test relies on the
            // file not keeping a pointer to it.
            CDicomTag term(0x0028, 0x0004, c.photometric);
            ASSERT_TRUE(file.InsertTag(&term));
        }
        EXPECT_EQ(EncapsulatedFrameSize(file), c.expected)
            << c.rows << "x" << c.columns << "x" << c.bits << " " << (c.photometric ? c.photometric : "-");
    }
}

struct RlePeerCase {
    const char* source;
    const char* program;
    QStringList args;
};

class RlePeer : public ::testing::TestWithParam<RlePeerCase> {};

TEST_P(RlePeer, DecodesToTheSourcePixels)
{
    VL_REQUIRE_PYDICOM();
    const RlePeerCase& c = GetParam();
    VL_REQUIRE_TOOL(c.program);
    const QString source = Source(c.source);
    // The hash of the arguments keeps cases with the same source and program apart, such as
    // noisyrgb through dcmcrle with and without -ot, which would otherwise write the same file.
    const QString coded = source + "." + QString(c.program) + QString::number(qHash(c.args.join(' '))) + ".rle.dcm";
    ASSERT_TRUE(RunPeer(c.program, QStringList(c.args) << source << coded));
    const QByteArray expected = RawFrames(source);
    ASSERT_FALSE(expected.isEmpty());

    auto file = ReadFile(coded);
    ASSERT_TRUE(file->IsRLE());
    // Done before DecodeRLEFrames, which leaves decoded frames in the pixel element.
    const QByteArray decoded = DecodeAll(*file, &CDicomFile::DecodeRLEFrame);
    EXPECT_EQ(decoded.size(), expected.size());
    // Compared as a bool so that a mismatch does not print whole pixel buffers.
    EXPECT_TRUE(decoded == expected) << "pixels differ from the source";

    // The all-frames path keeps the data set's own planar configuration.
    ASSERT_TRUE(file->DecodeRLEFrames());
    auto* pixels = dynamic_cast<CDicomTag7FE0*>(file->FindTag(0x7FE0, 0x0010));
    ASSERT_NE(pixels, nullptr);
    QByteArray appended;
    for (size_t n = 0; n < pixels->GetFragmentCount(); ++n)
        appended += QByteArray(reinterpret_cast<const char*>(pixels->GetFragment(n)),
                               int(pixels->GetFragmentLength(n)));
    // The reference has its colours pixel by pixel, so frames stored plane by plane are rearranged
    // before the comparison.
    if (file->m_nPlanarConfiguration == 1) {
        const uint64_t p = uint64_t(file->m_nRows) * file->m_nColumns;
        QByteArray interleaved(appended.size(), 0);
        // One frame at a time, 3 * p bytes with one byte per sample. Rearranging the whole buffer
        // at once would mix the planes of different frames.
        for (qsizetype at = 0; at + qsizetype(3 * p) <= appended.size(); at += qsizetype(3 * p))
            InterleavePlanes(reinterpret_cast<const uint8_t*>(appended.constData()) + at, p, 3, 1,
                             reinterpret_cast<uint8_t*>(interleaved.data()) + at);
        appended = interleaved;
    }
    EXPECT_TRUE(appended == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, RlePeer,
    ::testing::Values(RlePeerCase{"grey8", "dcmcrle", {}}, RlePeerCase{"grey16", "dcmcrle", {}},
                      RlePeerCase{"signed16", "dcmcrle", {}}, RlePeerCase{"rgb8", "dcmcrle", {}},
                      RlePeerCase{"noisy8", "dcmcrle", {"+fs", "4"}},
                      RlePeerCase{"noisy16", "dcmcrle", {"+fs", "8"}},
                      RlePeerCase{"noisyrgb", "dcmcrle", {"+fs", "8"}},
                      RlePeerCase{"noisyrgb", "dcmcrle", {"+fs", "8", "-ot"}},
                      RlePeerCase{"grey12", "gdcmconv", {"--rle"}},
                      RlePeerCase{"grey16", "gdcmconv", {"--rle"}},
                      RlePeerCase{"rgb8", "gdcmconv", {"--rle"}}));

TEST(RleDamage, DamagedStreamsGiveNoFrame)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcrle");
    for (const char* name : {"noisy8", "noisy16", "noisyrgb"}) {
        SCOPED_TRACE(name);
        const QString coded = Source(name) + ".damage.rle.dcm";
        ASSERT_TRUE(RunPeer("dcmcrle", {Source(name), coded}));
        for (int kind = 0; kind < 4; ++kind) {
            // Read again for each kind, because the damage is done to the file in memory and must
            // not add up.
            auto file = ReadFile(coded);
            if (kind == 0)
                Truncate(*file, 0.6);
            else if (kind == 1)
                Truncate(*file, 0.999);
            else
                Scramble(*file, kind == 2 ? 0.5 : 0.2, 64, 11u + kind);
            MCDecodedFrame frame;
            EXPECT_FALSE(file->DecodeRLEFrame(0, frame)) << "damage " << kind;
            EXPECT_EQ(frame.data, nullptr);
            // Frame 1 is untouched and still decodes; frame 0 keeps its place.
            EXPECT_FALSE(file->DecodeRLEFrames());
            auto* pixels = dynamic_cast<CDicomTag7FE0*>(file->FindTag(0x7FE0, 0x0010));
            // The failed frame still counts, as a null fragment, so index 1 remains the second
            // frame.
            ASSERT_EQ(pixels->GetFragmentCount(), 2u);
            EXPECT_EQ(pixels->GetFragment(0), nullptr);
            EXPECT_NE(pixels->GetFragment(1), nullptr);
        }
    }
}
