// The direct lossless JPEG decoder: streams of every predictor, precisions 2
// to 16, point transforms, restart intervals, grey and colour, coded by the
// IJG library (gdcm's 16-bit build, an encoder of its own), decode to what
// dcmdjpeg makes of them; damaged streams are refused (left to the library),
// nothing is written outside the frame, and what it accepts the library
// decodes alike.
#include "codecfixtures.h"
#include "pixeldata/jpegcodec.h"
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <random>
#include <vector>

namespace ijg16 {
extern "C" {
#include <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
}
}  // namespace ijg16

using namespace codecfix;

namespace {

struct Coding {
    int precision;
    int components;
    int predictor;
    int pointTransform;
    int restartRows;   // 0: no restart interval
    uint32_t width;
    uint32_t height;
};

std::string Name(const Coding& c)
{
    return "P" + std::to_string(c.precision) + " x" + std::to_string(c.components) + " sv"
         + std::to_string(c.predictor) + " pt" + std::to_string(c.pointTransform) + " ri"
         + std::to_string(c.restartRows) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
}

// Smooth gradients with noise and a few full-range jumps, samples interleaved.
std::vector<uint16_t> Samples(const Coding& c, unsigned seed)
{
    std::mt19937 rng(seed);
    const int top = (1 << c.precision) - 1;
    std::vector<uint16_t> v(size_t(c.width) * c.height * c.components);
    for (uint32_t y = 0; y < c.height; ++y)
        for (uint32_t x = 0; x < c.width; ++x)
            for (int k = 0; k < c.components; ++k) {
                const double g = double(x * 3 + y * 2 + k * 17) / double(c.width * 3 + c.height * 2 + 40);
                int s = int(g * top) + int(rng() % 9) - 4;
                if (rng() % 97 == 0)
                    s = int(rng() % (top + 1));
                v[(size_t(y) * c.width + x) * c.components + k] = uint16_t(std::clamp(s, 0, top));
            }
    return v;
}

struct EncodeError {
    ijg16::jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void ExitToCaller(ijg16::j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeError*>(cinfo->err)->jump, 1);
}

// The library's lossless coder with every parameter the decoder meets;
// optimised Huffman tables, as 16-bit differences need.
QByteArray EncodeWithIJG(const Coding& c, const std::vector<uint16_t>& samples)
{
    using namespace ijg16;
    jpeg_compress_struct cinfo;
    EncodeError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ExitToCaller;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    FILE* sink = open_memstream(reinterpret_cast<char**>(&buffer), reinterpret_cast<size_t*>(&size));
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::fclose(sink);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, sink);
    cinfo.image_width = c.width;
    cinfo.image_height = c.height;
    cinfo.input_components = c.components;
    cinfo.in_color_space = c.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, c.components == 3 ? JCS_RGB : JCS_GRAYSCALE);
    cinfo.data_precision = c.precision;
    jpeg_simple_lossless(&cinfo, c.predictor, c.pointTransform);
    cinfo.optimize_coding = TRUE;
    cinfo.restart_in_rows = c.restartRows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(c.width) * c.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const uint16_t* in = samples.data() + size_t(cinfo.next_scanline) * row.size();
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = JSAMPLE(in[i]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(sink);
    QByteArray out(reinterpret_cast<const char*>(buffer), int(size));
    std::free(buffer);
    return out;
}

int BytesPerSample(const Coding& c) { return c.precision > 8 ? 2 : 1; }

// Samples as the frame holds them, little-endian.
QByteArray FrameLayout(const Coding& c, const std::vector<uint16_t>& samples, int shift)
{
    QByteArray out;
    for (uint16_t v : samples) {
        const uint16_t s = uint16_t(v >> shift << shift);
        out += char(s & 0xFF);
        if (BytesPerSample(c) == 2)
            out += char(s >> 8);
    }
    return out;
}

// The direct decoder over one stream into a frame-sized buffer with guard
// bytes on both sides; false when it refuses. guardsIntact tells whether
// anything was written outside the frame.
bool DecodeDirect(const Coding& c, const QByteArray& stream, QByteArray& frame, bool& guardsIntact)
{
    constexpr int kGuard = 64;
    const int size = int(c.width * c.height * uint32_t(c.components)) * BytesPerSample(c);
    std::vector<uint8_t> buffer(size_t(size + 2 * kGuard), 0xA5);
    MCJPEGDecodeJob job;
    job.stream = reinterpret_cast<const uint8_t*>(stream.constData());
    job.length = uint64_t(stream.size());
    job.out = buffer.data() + kGuard;
    job.outSize = uint64_t(size);
    job.outBytesPerSample = BytesPerSample(c);
    job.expectWidth = c.width;
    job.expectComponents = c.components;
    job.strict = true;
    const bool decoded = DecodeJPEGLossless(job);
    guardsIntact = true;
    for (int i = 0; i < kGuard; ++i)
        guardsIntact = guardsIntact && buffer[size_t(i)] == 0xA5 && buffer[size_t(kGuard + size + i)] == 0xA5;
    frame = QByteArray(reinterpret_cast<const char*>(job.out), size);
    return decoded && job.rowsWritten == c.height && job.width == c.width && job.components == c.components;
}

// The library's 16-bit build over the same stream, as the frame decoder asks it.
bool DecodeWithLibrary(const Coding& c, const QByteArray& stream, QByteArray& frame)
{
    frame = QByteArray(int(c.width * c.height * uint32_t(c.components)) * BytesPerSample(c), '\0');
    MCJPEGDecodeJob job;
    job.stream = reinterpret_cast<const uint8_t*>(stream.constData());
    job.length = uint64_t(stream.size());
    job.out = reinterpret_cast<uint8_t*>(frame.data());
    job.outSize = uint64_t(frame.size());
    job.outBytesPerSample = BytesPerSample(c);
    job.expectWidth = c.width;
    job.expectComponents = c.components;
    job.strict = true;
    return DecodeJPEGImage16(job) && job.rowsWritten == c.height;
}


QByteArray RawSamples(const std::vector<uint16_t>& samples)
{
    QByteArray out;
    for (uint16_t v : samples) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    }
    return out;
}

struct Coded {
    Coding coding;
    bool byLibrary;          // coded by the library's 16-bit build, else by lossless_jpeg.py
    QString file;            // the stream wrapped for dcmdjpeg
    QByteArray stream;
    QByteArray expected;     // the source in the frame's layout, point transform applied
};

// Each coding by tests/pixeldata/lossless_jpeg.py (the library's builds code
// 8, 12 or 16 bits only), and those of 16 bits by the library as well; the
// streams wrapped in files under dir.
std::vector<Coded> CodeAll(const Coding* codings, size_t count, const QString& dir)
{
    std::vector<Coded> all;
    QStringList args;
    for (size_t i = 0; i < count; ++i) {
        const Coding& c = codings[i];
        const std::vector<uint16_t> samples = Samples(c, unsigned(i) + 1);
        for (bool byLibrary : {false, true}) {
            if (byLibrary && c.precision != 16)
                continue;
            const QString base = dir + "/lossless" + QString::number(all.size());
            Coded coded{c, byLibrary, base + ".dcm", {}, FrameLayout(c, samples, c.pointTransform)};
            if (!vltest::WriteFileBytes(base + ".raw", RawSamples(samples))
                || !vltest::WriteFileBytes(base + ".jpg", byLibrary ? EncodeWithIJG(c, samples) : QByteArray()))
                return {};
            args << base + ".raw" << base + ".jpg" << base + ".dcm" << QString::number(c.height)
                 << QString::number(c.width) << QString::number(c.components)
                 << QString::number(BytesPerSample(c) * 8) << QString::number(c.precision)
                 << QString::number(c.predictor) << QString::number(c.pointTransform)
                 << QString::number(c.restartRows);
            all.push_back(coded);
        }
    }
    const vltest::ToolResult r = vltest::RunTool(
        "/usr/bin/python3", QStringList{vltest::SourceDir() + "/tests/pixeldata/lossless_jpeg.py"} + args, 240000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    if (r.exitCode != 0)
        return {};
    for (size_t i = 0; i < all.size(); ++i)
        all[i].stream = vltest::ReadFileBytes(dir + "/lossless" + QString::number(i) + ".jpg");
    return all;
}

const Coding kCodings[] = {
    // Every predictor at full precision, then at 8 bits.
    {16, 1, 1, 0, 0, 67, 45}, {16, 1, 2, 0, 0, 67, 45}, {16, 1, 3, 0, 0, 67, 45}, {16, 1, 4, 0, 0, 67, 45},
    {16, 1, 5, 0, 0, 67, 45}, {16, 1, 6, 0, 0, 67, 45}, {16, 1, 7, 0, 0, 67, 45},
    {8, 1, 4, 0, 0, 67, 45},  {8, 1, 6, 0, 0, 67, 45},  {8, 1, 7, 0, 0, 67, 45},
    // Precisions from 2 to 15.
    {2, 1, 1, 0, 0, 31, 20},  {5, 1, 5, 0, 0, 31, 20},  {7, 1, 1, 0, 0, 31, 20},  {10, 1, 2, 0, 0, 31, 20},
    {12, 1, 1, 0, 0, 67, 45}, {12, 1, 7, 0, 0, 67, 45}, {15, 1, 3, 0, 0, 31, 20},
    // Point transforms.
    {16, 1, 1, 2, 0, 67, 45}, {12, 1, 4, 3, 0, 67, 45}, {8, 1, 7, 1, 0, 67, 45},  {16, 1, 6, 15, 0, 31, 20},
    // Restart intervals of one row and of several, the last one short.
    {16, 1, 1, 0, 1, 67, 45}, {16, 1, 4, 0, 4, 67, 45}, {12, 1, 7, 2, 3, 67, 45}, {8, 1, 2, 0, 7, 67, 45},
    // Colour.
    {8, 3, 1, 0, 0, 67, 45},  {8, 3, 5, 0, 0, 67, 45},  {16, 3, 4, 0, 0, 31, 20}, {8, 3, 7, 1, 2, 67, 45},
    // One column, one row.
    {16, 1, 4, 0, 0, 1, 30},  {12, 1, 4, 0, 1, 30, 1},
};

}  // namespace

TEST(JpegLossless, EveryCodingDecodesLikeDcmdjpeg)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdjpeg");
    const vltest::ScratchDir scratch;
    const std::vector<Coded> all = CodeAll(kCodings, std::size(kCodings), scratch.path());
    ASSERT_FALSE(all.empty());
    // dcmdjpeg decodes each file, pydicom hands over the bytes it wrote.
    QStringList backs;
    for (const Coded& coded : all) {
        ASSERT_TRUE(RunPeer("dcmdjpeg", {coded.file, coded.file + ".back.dcm"}));
        backs << coded.file + ".back.dcm";
    }
    const vltest::ToolResult dumped = vltest::RunPython(R"PY(
import sys, pydicom
for path in sys.argv[1:]:
    open(path + '.raw', 'wb').write(pydicom.dcmread(path).PixelData)
)PY", backs);
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err.constData();
    for (const Coded& coded : all) {
        const Coding& c = coded.coding;
        SCOPED_TRACE(Name(c) + (coded.byLibrary ? " by the library" : ""));
        ASSERT_FALSE(coded.stream.isEmpty());
        const QByteArray peer = vltest::ReadFileBytes(coded.file + ".back.dcm.raw").left(coded.expected.size());
        // dcmdjpeg gives the source, its low bits dropped by the point transform.
        ASSERT_TRUE(peer == coded.expected);

        QByteArray direct;
        bool guardsIntact = false;
        EXPECT_TRUE(DecodeDirect(c, coded.stream, direct, guardsIntact));
        EXPECT_TRUE(guardsIntact);
        EXPECT_TRUE(direct == peer);
        // The frame decoder of the file, which takes the direct road first.
        EXPECT_TRUE(DecodeAll(*ReadFile(coded.file), &CDicomFile::DecodeJPEGFrame) == peer);
    }
}

// Noise, cuts, lost and added bytes and markers in the middle of the data: the
// direct decoder never writes outside the frame, refuses what it cannot
// vouch for, and decodes what it accepts exactly as the library does.
TEST(JpegLossless, DamageIsRefusedOrDecodedAsTheLibraryDoes)
{
    VL_REQUIRE_PYDICOM();
    const Coding codings[] = {
        {16, 1, 1, 0, 0, 67, 45}, {12, 1, 6, 1, 3, 40, 30}, {8, 3, 4, 0, 2, 40, 30}, {10, 1, 7, 0, 0, 40, 30},
    };
    const vltest::ScratchDir scratch;
    const std::vector<Coded> all = CodeAll(codings, std::size(codings), scratch.path());
    ASSERT_FALSE(all.empty());
    const uint8_t markers[] = {0xD0, 0xD1, 0xD7, 0xD9, 0xC4, 0xDA, 0xDC, 0xFE, 0x00, 0xFF};
    std::mt19937 rng(11);
    int refused = 0, accepted = 0;
    for (const Coded& coded : all) {
        const Coding& c = coded.coding;
        SCOPED_TRACE(Name(c) + (coded.byLibrary ? " by the library" : ""));
        const QByteArray& stream = coded.stream;
        ASSERT_FALSE(stream.isEmpty());
        QByteArray whole;
        bool guardsIntact = false;
        ASSERT_TRUE(DecodeDirect(c, stream, whole, guardsIntact));
        ASSERT_TRUE(whole == coded.expected);
        for (int n = 0; n < 1500; ++n) {
            QByteArray bad = stream;
            const int at = int(rng() % uint32_t(bad.size()));
            switch (n % 6) {
            case 0: bad[at] = char(rng()); break;
            case 1: bad[at] = char(bad[at] ^ char(1 << (rng() % 8))); break;
            case 2: bad.truncate(at); break;
            case 3: bad.remove(at, 1 + int(rng() % 4)); break;
            case 4: bad.insert(at, QByteArray(1, char(rng()))); break;
            default: {
                const char m[2] = {char(0xFF), char(markers[rng() % std::size(markers)])};
                bad.insert(at, QByteArray(m, 2));
            }
            }
            QByteArray direct;
            bool guardsIntact = false;
            const bool decoded = DecodeDirect(c, bad, direct, guardsIntact);
            ASSERT_TRUE(guardsIntact) << "damage " << n;
            if (!decoded) {
                ++refused;
                continue;
            }
            ++accepted;
            QByteArray library;
            ASSERT_TRUE(DecodeWithLibrary(c, bad, library)) << "damage " << n << " at " << at;
            ASSERT_TRUE(direct == library) << "damage " << n << " at " << at;
        }
    }
    // Most damage shows; some (noise the codes resynchronise over, a cut past
    // the scan) does not, and both roads were taken.
    EXPECT_GT(refused, accepted);
    EXPECT_GT(accepted, 0);
}

namespace {

// Where the segment of a marker starts (its 0xFF) among the markers before the scan; -1 for none.
int SegmentAt(const QByteArray& stream, uint8_t marker)
{
    int i = 2;
    while (i + 4 <= stream.size() && uint8_t(stream[i]) == 0xFF) {
        if (uint8_t(stream[i + 1]) == marker)
            return i;
        if (uint8_t(stream[i + 1]) == 0xDA)
            return -1;
        i += 2 + (uint8_t(stream[i + 2]) << 8 | uint8_t(stream[i + 3]));
    }
    return -1;
}

}  // namespace

// Headers the direct decoder does not take (bad tables, parameters out of
// range, other processes, a height left to a later segment): it refuses them
// without writing outside the frame, and the frame decoder answers as the
// library alone does.
TEST(JpegLossless, HeadersItRefusesGoToTheLibrary)
{
    VL_REQUIRE_PYDICOM();
    const Coding codings[] = {{12, 1, 5, 0, 4, 40, 30}, {8, 3, 1, 0, 0, 40, 30}};
    const vltest::ScratchDir scratch;
    const std::vector<Coded> all = CodeAll(codings, 2, scratch.path());
    ASSERT_EQ(all.size(), 2u);
    struct Fault {
        const char* what;
        int coded;     // which of all
        uint8_t marker;
        int at;        // offset in that marker's segment
        uint8_t value;
    };
    const Fault faults[] = {
        {"every code of length 1", 0, 0xC4, 5, 17},   // the other counts cleared below
        {"a category past 16", 0, 0xC4, 5 + 16 + 1, 17},
        {"the scan names an undefined table", 0, 0xDA, 6, 0x30},
        {"predictor 0", 0, 0xDA, 7, 0},
        {"predictor 8", 0, 0xDA, 7, 8},
        {"point transform of the whole precision", 0, 0xDA, 9, 12},
        {"successive approximation", 0, 0xDA, 9, 0x10},
        {"restart interval not whole rows", 0, 0xDD, 5, 4 * 40 + 1},
        {"height 0", 0, 0xC3, 5, 0},   // both bytes
        {"hierarchical lossless", 0, 0xC3, 1, 0xC7},
        {"arithmetic coding", 0, 0xC3, 1, 0xCB},
        {"the scan without its third component", 1, 0xDA, 4, 2},
        {"the scan names a component twice", 1, 0xDA, 7, 1},
        {"a component of its own size", 1, 0xC3, 11, 0x22},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.what);
        const Coded& coded = all[size_t(f.coded)];
        QByteArray bad = coded.stream;
        const int at = f.marker == 0xDA ? int(bad.indexOf("\xFF\xDA")) : SegmentAt(bad, f.marker);
        ASSERT_GT(at, 0);
        bad[at + f.at] = char(f.value);
        if (f.marker == 0xC4 && f.at == 5)
            for (int len = 2; len <= 16; ++len)
                bad[at + 4 + len] = 0;
        if (f.marker == 0xC3 && f.at == 5)
            bad[at + 6] = 0;
        QByteArray direct;
        bool guardsIntact = false;
        EXPECT_FALSE(DecodeDirect(coded.coding, bad, direct, guardsIntact));
        EXPECT_TRUE(guardsIntact);

        QByteArray library;
        const bool libraryDecodes = DecodeWithLibrary(coded.coding, bad, library);
        auto file = ReadFile(coded.file);
        file->FindTag(0x7FE0, 0x0010)->GetItem(1)->SetData(bad.constData(), uint32_t(bad.size()));
        MCDecodedFrame frame;
        EXPECT_EQ(file->DecodeJPEGFrame(0, frame), libraryDecodes);
        if (frame.data && libraryDecodes)
            EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(frame.data), int(frame.length)) == library);
        VLFree(frame.data);
    }
}
