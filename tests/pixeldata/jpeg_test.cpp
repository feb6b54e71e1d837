// JPEG frames: files made by dcmcjpeg (baseline, extended 12-bit, lossless
// with every predictor, progressive) and PIL decode to their source pixels or
// to what dcmdjpeg makes of them; damaged streams give no frame; the adapter's encoder writes
// streams that decode back and that dcmdjpeg reads.
#include "codecfixtures.h"
#include "pixeldata/jpegcodec.h"
#include "pixeldata/nativedecode.h"
#include <algorithm>
#include <vector>

using namespace codecfix;

namespace {

// The hash of the joined arguments goes into the name, so two cases that code the same source with
// different options write different files. The suffix in what keeps the tests apart when they
// share both source and options.
QString Coded(const QString& source, const QStringList& args, const char* what)
{
    return source + "." + QString::number(qHash(args.join(' '))) + what + ".dcm";
}

// A restart marker where the entropy-coded data has none.
void PutMarker(CDicomFile& file, double at)
{
    // Item 0 of encapsulated pixel data is the offset table, so item 1 is the first fragment,
    // which belongs to frame 0.
    CDicomTag* item = file.FindTag(0x7FE0, 0x0010)->GetItem(1);
    QByteArray bytes = item->GetValueByteArray();
    // The position is a fraction of the fragment: 0.5 of 1000 bytes overwrites bytes 500 and 501.
    // The length stays the same, and at must leave room for both bytes before the end.
    const int i = int(bytes.size() * at);
    bytes[i] = char(0xFF);
    bytes[i + 1] = char(0xD3);
    item->SetData(bytes.constData(), uint32_t(bytes.size()));
}

// Cuts one frame, counted from 0, out of frames stored back to back. It relies on equal frame
// sizes and a frame count above zero, as the size is a plain integer division.
QByteArray FrameBytes(const QByteArray& all, int frames, int frame)
{
    const int size = all.size() / frames;
    return all.mid(frame * size, size);
}

// Every frame through the direct lossless decoder alone, as the frame decoder
// lays it out; empty when it leaves a frame to the library.
QByteArray DirectLossless(const CDicomFile& file)
{
    QByteArray all;
    // A data set with a frame count of 0 is taken as holding one frame.
    const uint32_t frames = file.m_nFrames ? file.m_nFrames : 1;
    const uint64_t size = EncapsulatedFrameSize(file);
    for (uint32_t n = 0; n < frames; ++n) {
        // Declared inside the loop and kept until the decode is done, so each frame starts with an
        // empty buffer and stream may point into it.
        std::vector<uint8_t> scratch;
        const uint8_t* stream = nullptr;
        uint64_t length = 0;
        if (!GetEncapsulatedFrame(file, n, IsJPEGStreamStart, scratch, stream, length))
            return {};
        // The buffer has the full frame size from the start, so each frame adds the same number of
        // bytes to the result, and comparing it with the raw frames lines up.
        QByteArray out(int(size), '\0');
        MCJPEGDecodeJob job;
        job.stream = stream;
        job.length = length;
        job.out = reinterpret_cast<uint8_t*>(out.data());
        job.outSize = size;
        // The output width follows the bits allocated, not the precision of the stream: 16 bits
        // allocated give 2 bytes a sample, 8 give 1.
        job.outBytesPerSample = file.m_nBitsAllocated / 8;
        job.expectWidth = file.m_nColumns;
        job.expectComponents = EncapsulatedFrameSamples(file);
        job.strict = true;
        // Success alone is not enough here: a decode that stopped early would leave the zero fill
        // in the last rows, so the row count must match too. One failing frame empties the whole
        // result, which can then never equal a reference that is not empty.
        if (!DecodeJPEGLossless(job) || job.rowsWritten != file.m_nRows)
            return {};
        all += out;
    }
    return all;
}

}  // namespace

// Checks the choice by precision and coding alone: lossy streams have a build for exactly 8 and 12
// bits, lossless ones go to the 16-bit build from 2 to 16 bits, and 0 means that no build takes
// the stream.
TEST(JpegBuild, ChosenFromTheStartOfFrame)
{
    struct Case {
        int precision;
        bool lossless;
        int build;
    };
    // The rows sit on both sides of each limit: lossless 2 and 16 are accepted while 1 and 17 are
    // not, and lossy 10 and 16 are refused although the lossless path takes such precisions.
    const Case cases[] = {
        {8, false, 8},  {12, false, 12}, {16, false, 0}, {10, false, 0},
        {2, true, 16},  {8, true, 16},   {9, true, 16},  {12, true, 16},
        {15, true, 16}, {16, true, 16},  {17, true, 0},  {1, true, 0},
    };
    for (const Case& c : cases) {
        MCJPEGStreamInfo info;
        info.precision = c.precision;
        info.lossless = c.lossless;
        EXPECT_EQ(ChooseJPEGBuild(info), c.build) << c.precision << (c.lossless ? " lossless" : " lossy");
    }
}

// One dcmcjpeg run and what it must yield. The two flags answer different questions: lossless
// picks the reference to compare with, sofLossless states what the stream's own header must say.
struct JpegPeerCase {
    const char* source;
    QStringList args;
    // True compares with the source's raw pixels, false with the pixels dcmdjpeg makes of the
    // coded file.
    bool lossless;
    int precision;       // SOF precision the stream must carry
    bool sofLossless;
};

class JpegPeer : public ::testing::TestWithParam<JpegPeerCase> {};

// Codes the source with dcmcjpeg, checks that the first frame's header is of the kind the case
// names, then compares all decoded frames with the reference without any tolerance. The header
// check matters because a stream of another kind could decode just as well and leave the intended
// path untested.
TEST_P(JpegPeer, DecodesLikeTheSourceOrDcmdjpeg)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("dcmdjpeg");
    const JpegPeerCase& c = GetParam();
    const QString source = Source(c.source);
    const QString coded = Coded(source, c.args, ".jpeg");
    ASSERT_TRUE(RunPeer("dcmcjpeg", QStringList(c.args) << source << coded));
    QByteArray expected;
    if (c.lossless) {
        expected = RawFrames(source);
    } else {
        // Lossy coding does not keep the source pixels, so the reference is a second, independent
        // decoder's output for the same file.
        const QString back = coded + ".dcmdjpeg.dcm";
        ASSERT_TRUE(RunPeer("dcmdjpeg", {coded, back}));
        expected = RawFrames(back);
    }
    // An empty reference would make the comparisons below meaningless: two empty arrays are equal,
    // and DirectLossless returns an empty array to report failure.
    ASSERT_FALSE(expected.isEmpty());

    auto file = ReadFile(coded);
    // The stream is what the case is about.
    std::vector<uint8_t> scratch;
    const uint8_t* stream = nullptr;
    uint64_t length = 0;
    // Only frame 0 is inspected; the same options coded the other frames.
    ASSERT_TRUE(GetEncapsulatedFrame(*file, 0, IsJPEGStreamStart, scratch, stream, length));
    MCJPEGStreamInfo info;
    ASSERT_TRUE(ReadJPEGStreamInfo(stream, length, info));
    EXPECT_EQ(info.precision, c.precision);
    EXPECT_EQ(info.lossless, c.sofLossless);

    const QByteArray decoded = DecodeAll(*file, &CDicomFile::DecodeJPEGFrame);
    ASSERT_EQ(decoded.size(), expected.size());
    EXPECT_EQ(MaxDifference(decoded, expected, file->m_nBitsAllocated / 8), 0);
    // Lossless streams are decoded without the library, not handed back to it.
    if (c.sofLossless)
        EXPECT_TRUE(DirectLossless(*file) == expected);
}

// The rows with +e1 use predictor 1 and those with +sv go through 2 to 7, so each of the seven
// lossless predictors appears. With +ee the stream's precision depends on the source: grey8 gives
// 8, while grey12 and noisy16 give 12.
INSTANTIATE_TEST_SUITE_P(
    Dcmcjpeg, JpegPeer,
    ::testing::Values(
        // Lossless: the source pixel for pixel, bits stored 9 to 15 included
        // (dcmcjpeg codes them at precision 16).
        JpegPeerCase{"grey8", {"+e1"}, true, 8, true}, JpegPeerCase{"grey16", {"+e1"}, true, 16, true},
        JpegPeerCase{"grey12", {"+e1"}, true, 16, true}, JpegPeerCase{"grey10", {"+e1"}, true, 16, true},
        JpegPeerCase{"grey11", {"+e1"}, true, 16, true}, JpegPeerCase{"grey13", {"+e1"}, true, 16, true},
        JpegPeerCase{"signed16", {"+e1"}, true, 16, true},
        JpegPeerCase{"signed12", {"+e1"}, true, 16, true}, JpegPeerCase{"rgb8", {"+e1"}, true, 8, true},
        JpegPeerCase{"noisy16", {"+el", "+sv", "2"}, true, 16, true},
        JpegPeerCase{"noisy16", {"+el", "+sv", "3"}, true, 16, true},
        JpegPeerCase{"grey16", {"+el", "+sv", "4"}, true, 16, true},
        JpegPeerCase{"grey16", {"+el", "+sv", "5"}, true, 16, true},
        JpegPeerCase{"grey12", {"+el", "+sv", "6"}, true, 16, true},
        JpegPeerCase{"grey8", {"+el", "+sv", "7"}, true, 8, true},
        JpegPeerCase{"rgb8", {"+el", "+sv", "4"}, true, 8, true},
        // Several fragments per frame, with and without an offset table.
        JpegPeerCase{"noisy16", {"+e1", "+fs", "8"}, true, 16, true},
        JpegPeerCase{"noisy16", {"+e1", "+fs", "8", "-ot"}, true, 16, true},
        JpegPeerCase{"noisyrgb", {"+eb", "+fs", "4"}, false, 8, false},
        // Lossy: what dcmdjpeg decodes.
        JpegPeerCase{"grey8", {"+eb"}, false, 8, false}, JpegPeerCase{"noisy8", {"+eb", "+q", "60"}, false, 8, false},
        JpegPeerCase{"rgb8", {"+eb"}, false, 8, false}, JpegPeerCase{"rgb8", {"+eb", "+cr"}, false, 8, false},
        JpegPeerCase{"grey8", {"+ee"}, false, 8, false}, JpegPeerCase{"grey12", {"+ee"}, false, 12, false},
        JpegPeerCase{"noisy16", {"+ee"}, false, 12, false}));

// PIL codes each frame of a source and pydicom wraps the streams; args:
// source out syntax photometric progressive subsampling (PIL's 0 4:4:4,
// 2 4:2:0).
const char* const kPilJpeg = R"PY(
import sys, io, numpy as np, pydicom
from PIL import Image
from pydicom.encaps import encapsulate
src, out, syntax, photometric, progressive, subsampling = sys.argv[1:7]
ds = pydicom.dcmread(src)
a = ds.pixel_array
if int(getattr(ds, 'NumberOfFrames', 1) or 1) == 1:
    a = a[np.newaxis]
frames = []
for f in a:
    buf = io.BytesIO()
    Image.fromarray(f).save(buf, 'JPEG', quality=85, progressive=progressive == '1', subsampling=int(subsampling))
    frames.append(buf.getvalue())
ds.file_meta.TransferSyntaxUID = syntax
ds.PhotometricInterpretation = photometric
ds.PixelData = encapsulate(frames)
ds['PixelData'].is_undefined_length = True
ds['PixelData'].VR = 'OB'
ds.is_little_endian, ds.is_implicit_VR = True, False
ds.save_as(out, write_like_original=False)
)PY";

// 8-bit lossy streams go through libjpeg-turbo: grey decodes to the bytes
// dcmdjpeg and the IJG build make, colour within 1 of them (upsampling may
// round differently); odd sizes, 4:2:0 and progressive scans included.
TEST(JpegTurbo, MatchesDcmdjpegAndTheIJGBuild)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("dcmdjpeg");
    // A case names who makes the stream, because the two makers take different arguments and yield
    // different scan layouts and chroma subsampling.
    struct Case {
        const char* source;
        const char* maker;   // "pil" or "dcmcjpeg"
        QStringList args;    // PIL: progressive, subsampling; dcmcjpeg: its options
        uint8_t sof;         // the start-of-frame marker the stream must carry
        // The largest difference allowed for a sample, used twice: between our frames and
        // dcmdjpeg's, and between the two decoders called directly.
        int tolerance;
    };
    const Case cases[] = {
        {"rgb8", "pil", {"0", "2"}, 0xC0, 1},        // baseline 4:2:0, 45 x 67
        {"noisyrgb", "pil", {"1", "2"}, 0xC2, 1},    // progressive 4:2:0
        {"rgb8", "pil", {"1", "0"}, 0xC2, 1},        // progressive 4:4:4
        {"noisy8", "pil", {"1", "0"}, 0xC2, 0},      // progressive grey
        {"noisy8", "dcmcjpeg", {"+ep"}, 0xC2, 0},
        {"noisyrgb", "dcmcjpeg", {"+ep"}, 0xC2, 1},  // progressive 4:2:2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.maker + " " + c.args.join(' ').toStdString());
        const QString source = Source(c.source);
        // The maker is hashed along with the arguments, so PIL and dcmcjpeg files of one source
        // cannot share a name.
        const QString coded = Coded(source, QStringList(c.args) << c.maker, ".turbo");
        // Taken from the source rather than the case; it sets the photometric interpretation given
        // to PIL and later tells whether a colour transform is expected.
        const bool colour = ReadFile(source)->GetSamplesPerPixel() == 3;
        if (QString(c.maker) == "pil") {
            // The transfer syntax has to agree with the stream PIL writes: progressive for 0xC2,
            // baseline for 0xC0.
            const char* syntax = c.sof == 0xC2 ? "1.2.840.10008.1.2.4.55" : "1.2.840.10008.1.2.4.50";
            // The order must match the script's sys.argv: source, output, syntax and photometric
            // first, then the progressive and subsampling values from the case. PIL stores colour
            // as YCbCr, hence a YBR interpretation instead of RGB.
            const vltest::ToolResult r = vltest::RunPython(
                kPilJpeg, QStringList{source, coded, syntax, colour ? "YBR_FULL_422" : "MONOCHROME2"} << c.args);
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        } else {
            ASSERT_TRUE(RunPeer("dcmcjpeg", QStringList(c.args) << source << coded));
        }
        const QString back = coded + ".dcmdjpeg.dcm";
        ASSERT_TRUE(RunPeer("dcmdjpeg", {coded, back}));
        const QByteArray peer = RawFrames(back);

        auto file = ReadFile(coded);
        const QByteArray ours = DecodeAll(*file, &CDicomFile::DecodeJPEGFrame);
        ASSERT_EQ(ours.size(), peer.size());
        EXPECT_LE(MaxDifference(ours, peer, 1), c.tolerance);

        // Each frame through libjpeg-turbo and through the IJG build directly.
        const uint64_t frameSize = EncapsulatedFrameSize(*file);
        // A frame count of 0 still means one frame, so the direct comparison runs at least once.
        for (uint32_t n = 0; n < std::max<uint32_t>(file->m_nFrames, 1); ++n) {
            std::vector<uint8_t> scratch;
            const uint8_t* stream = nullptr;
            uint64_t length = 0;
            ASSERT_TRUE(GetEncapsulatedFrame(*file, n, IsJPEGStreamStart, scratch, stream, length));
            // The search covers the whole stream. In entropy-coded data an FF byte is followed by
            // 00 or a restart marker, so compressed pixels do not imitate the start-of-frame
            // marker.
            const uint8_t marker[2] = {0xFF, c.sof};
            EXPECT_NE(std::search(stream, stream + length, marker, marker + 2), stream + length)
                << "no SOF marker " << int(c.sof);
            QByteArray images[2];
            // Both decoders share one signature and get identical jobs, so a difference comes from
            // the decoding itself. Index 0 is libjpeg-turbo and 1 the IJG build, which is the
            // number a failure message prints.
            bool (*const decoders[2])(MCJPEGDecodeJob&) = {DecodeJPEGImageTurbo, DecodeJPEGImage8IJG};
            for (int d = 0; d < 2; ++d) {
                images[d] = QByteArray(int(frameSize), 0);
                MCJPEGDecodeJob job;
                job.stream = stream;
                job.length = length;
                job.out = reinterpret_cast<uint8_t*>(images[d].data());
                job.outSize = frameSize;
                job.expectWidth = file->m_nColumns;
                job.expectComponents = file->GetSamplesPerPixel();
                job.strict = true;
                // The decoder is told the data set's photometric interpretation, which bears on
                // whether the samples need a colour transform.
                job.photometric = GetPhotometric(*file);
                ASSERT_TRUE(decoders[d](job)) << "decoder " << d;
                EXPECT_EQ(job.rowsWritten, file->m_nRows);
                // Three-sample frames must report a transform and grey ones must not. Without this
                // check two decoders that both skipped the conversion would agree with each other
                // and pass.
                EXPECT_EQ(job.transformed, colour);
            }
            EXPECT_LE(MaxDifference(images[0], images[1], 1), c.tolerance) << "frame " << n;
        }
    }
}

// Tries five kinds of damage on the first fragment: cuts to 0.5 and 0.97 of it, noise at 0.5 and
// at 0.8, and a stray restart marker in the middle. Cuts and the marker must be reported; noise
// may go unnoticed but must not change the size of the frame.
TEST(JpegDamage, DamagedStreamsGiveNoFrame)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    struct Case {
        const char* source;
        QStringList args;
    };
    const Case cases[] = {
        {"noisy8", {"+eb"}}, {"noisy16", {"+e1"}}, {"noisyrgb", {"+eb"}}, {"noisy16", {"+ee"}}, {"noisyrgb", {"+e1"}},
        {"noisy8", {"+ep"}}, {"noisyrgb", {"+ep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + (" " + c.args.join(' ')).toStdString());
        const QString coded = Coded(Source(c.source), c.args, ".damage");
        ASSERT_TRUE(RunPeer("dcmcjpeg", QStringList(c.args) << Source(c.source) << coded));
        for (int kind = 0; kind < 5; ++kind) {
            // Read again for each kind, so that damage does not pile up from one round to the
            // next.
            auto file = ReadFile(coded);
            if (kind == 0)
                Truncate(*file, 0.5);
            else if (kind == 1)
                Truncate(*file, 0.97);
            else if (kind == 4)
                PutMarker(*file, 0.5);
            else
                Scramble(*file, kind == 2 ? 0.5 : 0.8, 48, 5u + kind);
            // A new result for each round, so the null check after a failure cannot see a pointer
            // from an earlier decode.
            MCDecodedFrame frame;
            const bool decoded = file->DecodeJPEGFrame(0, frame);
            // A cut stream always shows. Noise in entropy-coded data can fall
            // back into step (Huffman codes resynchronise), leaving nothing to
            // detect; such a frame still decodes to its full size and nothing
            // is overrun.
            if (kind < 2 || kind == 4) {
                EXPECT_FALSE(decoded) << "damage " << kind;
                EXPECT_EQ(frame.data, nullptr);
            } else if (decoded) {
                EXPECT_EQ(frame.length, EncapsulatedFrameSize(*file));
            }
            VLFree(frame.data);
            // The damage touched only the first fragment, so the second frame must still decode
            // from the same object, also right after a failed decode.
            EXPECT_TRUE(file->DecodeJPEGFrame(1, frame));
            VLFree(frame.data);
        }
    }
}

// Removes the end-of-image marker and expects frame 0 to match the source exactly: the
// entropy-coded data is complete, so no pixel depends on the marker.
TEST(JpegDamage, MissingEndMarkerStillDecodes)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    const QString coded = Coded(Source("grey16"), {"+e1"}, ".noeoi");
    ASSERT_TRUE(RunPeer("dcmcjpeg", {"+e1", Source("grey16"), coded}));
    auto file = ReadFile(coded);
    CDicomTag* item = file->FindTag(0x7FE0, 0x0010)->GetItem(1);
    QByteArray bytes = item->GetValueByteArray();
    // Searched from the back because DICOM pads fragments to an even length, so a pad byte may
    // follow the marker. Truncating at the match drops the marker and the padding together.
    int end = bytes.lastIndexOf("\xFF\xD9");
    // lastIndexOf gives -1 when there is no marker; the test would then not be testing its
    // removal.
    ASSERT_GT(end, 0);
    bytes.truncate(end);
    item->SetData(bytes.constData(), uint32_t(bytes.size()));
    MCDecodedFrame frame;
    ASSERT_TRUE(file->DecodeJPEGFrame(0, frame));
    // The source holds two frames, so the reference is the first half of its raw bytes.
    const QByteArray expected = FrameBytes(RawFrames(Source("grey16")), 2, 0);
    EXPECT_TRUE(QByteArray(reinterpret_cast<const char*>(frame.data), int(frame.length)) == expected);
    VLFree(frame.data);
}

TEST(JpegAdapter, CodesAndSizesOutsideTheTableAreRefused)
{
    const std::vector<uint8_t> pixels(64 * 64 * 4, 100);
    // The outputs start with a non-null pointer and a length of 7, so the checks below show that a
    // refusal clears them instead of leaving them as they were.
    uint8_t* stream = reinterpret_cast<uint8_t*>(1);
    uint32_t length = 7;
    for (int code : {48, 32, 0, 10}) {
        EXPECT_FALSE(EncodeJPEGImage(pixels.data(), 64, 64, code, 0, stream, length)) << code;
        EXPECT_EQ(stream, nullptr);
        EXPECT_EQ(length, 0u);
    }
    // Code 8 with quality 90 is a valid pair, so the zero width here and the null pixels in the
    // next call are the only grounds for refusal.
    EXPECT_FALSE(EncodeJPEGImage(pixels.data(), 0, 64, 8, 90, stream, length));
    EXPECT_FALSE(EncodeJPEGImage(nullptr, 64, 64, 8, 90, stream, length));
    std::vector<uint8_t> out(64 * 64);
    // The start-of-frame segment declares a length of 2, which covers just the length field
    // itself, so precision, size and components are absent although the markers are well formed.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xD9};
    EXPECT_FALSE(DecodeJPEGImage(junk, sizeof junk, 8, out.data(), out.size()));
    EXPECT_FALSE(DecodeJPEGImage(junk, sizeof junk, 48, out.data(), out.size()));
}

// Encodes synthetic pixels, checks the stream's header, decodes with the build the header calls
// for and compares. Quality 0 selects lossless coding and demands tolerance 0; the lossy rows
// allow a difference that grows with the value range, such as 12 for 8-bit grey and 160 for
// 12-bit.
TEST(JpegAdapter, RoundTrips)
{
    struct Case {
        const char* what;
        int code;
        int quality;
        int width, height, components, bytesPerSample, maxValue;
        int tolerance;
        int precision;
    };
    // The code is not always the stream's precision: 14 yields a stream of precision 16, and 24
    // stands for three components of precision 8.
    const Case cases[] = {
        {"16-bit lossless", 16, 0, 512, 512, 1, 2, 65535, 0, 16},
        {"12-bit values lossless in the 16-bit build", 14, 0, 77, 31, 1, 2, 4095, 0, 16},
        {"8-bit grey lossless", 8, 0, 65, 33, 1, 1, 255, 0, 8},
        {"12-bit lossless stream, decoded by the 16-bit build", 12, 0, 77, 31, 1, 2, 4095, 0, 12},
        {"8-bit RGB lossless", 24, 0, 65, 33, 3, 1, 255, 0, 8},
        {"8-bit grey lossy", 8, 95, 64, 48, 1, 1, 255, 12, 8},
        {"8-bit RGB lossy", 24, 95, 64, 48, 3, 1, 255, 24, 8},
        {"12-bit lossy", 12, 95, 64, 48, 1, 2, 4095, 160, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t samples = size_t(c.width) * c.height * c.components;
        std::vector<uint8_t> pixels(samples * c.bytesPerSample);
        // Seeded anew with a constant for each case, so the pixels are the same in every run and
        // do not depend on the cases before.
        std::mt19937 rng(3);
        for (size_t i = 0; i < samples; ++i) {
            // Samples are interleaved, so dividing by the component count gives the pixel index
            // first. At width 65 with 3 components, sample 200 is component 2 of pixel 66, which
            // is x 1, y 1.
            const size_t x = (i / c.components) % c.width, y = (i / c.components) / c.width;
            // Smooth ramps with a little noise: lossy coding keeps them close.
            const int ramp = int((x * c.maxValue / c.width + y * c.maxValue / c.height) / 2);
            // Each component is shifted by an eighth of the range so that the colour planes
            // differ: for 255 the shifts are 0, 31 and 63. The noise flips only the two lowest
            // bits.
            const int v = (ramp + int(i % c.components) * c.maxValue / 8) ^ int(rng() & 3);
            // The shift can pass the maximum: the last pixel of the 65 x 33 RGB case has ramp 249,
            // and 249 + 63 = 312 is cut to 255. Without the cut the byte stored below would wrap
            // around.
            const int value = std::min(v, c.maxValue);
            // Low byte first: 4095, which is 0x0FFF, is stored as FF 0F.
            pixels[i * c.bytesPerSample] = uint8_t(value);
            if (c.bytesPerSample == 2)
                pixels[i * 2 + 1] = uint8_t(value >> 8);
        }
        uint8_t* stream = nullptr;
        uint32_t length = 0;
        ASSERT_TRUE(EncodeJPEGImage(pixels.data(), c.width, c.height, c.code, c.quality, stream, length));
        ASSERT_NE(stream, nullptr);
        MCJPEGStreamInfo info;
        ASSERT_TRUE(ReadJPEGStreamInfo(stream, length, info));
        EXPECT_EQ(info.precision, c.precision);
        EXPECT_EQ(info.lossless, c.quality == 0);
        EXPECT_EQ(int(info.width), c.width);
        EXPECT_EQ(info.components, c.components);
        if (c.quality == 0 && c.precision == 16) {
            // Predictor 1, point transform 0: the SOS parameters Ss and Al.
            const uint8_t* sos = nullptr;
            // The bound keeps the read of the pair inside the stream. The first match is taken
            // because the scan header comes before the entropy-coded data it describes.
            for (uint32_t i = 0; i + 1 < length; ++i)
                if (stream[i] == 0xFF && stream[i + 1] == 0xDA) {
                    sos = stream + i;
                    break;
                }
            ASSERT_NE(sos, nullptr);
            // The component count follows the 2-byte marker and 2-byte length, and each component
            // takes 2 bytes. With one component Ss is therefore at offset 7, and the byte holding
            // Al in its low four bits at offset 9.
            const int n = sos[4];
            EXPECT_EQ(sos[5 + 2 * n], 1);
            EXPECT_EQ(sos[5 + 2 * n + 2] & 0x0F, 0);
        }
        MCJPEGDecodeJob job;
        std::vector<uint8_t> back(pixels.size());
        job.stream = stream;
        job.length = length;
        job.out = back.data();
        job.outSize = back.size();
        job.outBytesPerSample = c.bytesPerSample;
        job.strict = true;
        // The build follows from precision and coding together: the lossless stream of precision
        // 12 goes to the 16-bit build, while the lossy one of the same precision goes to the
        // 12-bit build.
        const int build = ChooseJPEGBuild(info);
        ASSERT_TRUE(build == 8 ? DecodeJPEGImage8(job) : build == 12 ? DecodeJPEGImage12(job) : DecodeJPEGImage16(job));
        EXPECT_EQ(job.rowsWritten, uint32_t(c.height));
        QByteArray a(reinterpret_cast<const char*>(pixels.data()), int(pixels.size()));
        QByteArray b(reinterpret_cast<const char*>(back.data()), int(back.size()));
        EXPECT_LE(MaxDifference(a, b, c.bytesPerSample), c.tolerance);
        // The encoder allocates the stream and the caller frees it with VLFree, once per
        // successful call.
        VLFree(stream);
    }
}

// Encodes each frame of an uncompressed source, wraps the streams into a DICOM file and lets
// dcmdjpeg decode it. This catches streams that only our own decoder would accept, which a round
// trip cannot show.
TEST(JpegAdapter, DcmdjpegReadsWhatWeEncode)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdjpeg");
    struct Case {
        const char* source;
        int code;
        int quality;
        const char* syntax;
        const char* photometric;
    };
    // The syntax must be true of the stream: the one ending in .70 promises lossless coding with
    // predictor 1, .50 is baseline at 8 bits and .51 extended at 12.
    const Case cases[] = {
        {"grey16", 16, 0, "1.2.840.10008.1.2.4.70", "MONOCHROME2"},
        {"grey8", 8, 0, "1.2.840.10008.1.2.4.70", "MONOCHROME2"},
        {"rgb8", 24, 0, "1.2.840.10008.1.2.4.70", "RGB"},
        {"grey8", 8, 90, "1.2.840.10008.1.2.4.50", "MONOCHROME2"},
        {"grey12", 12, 90, "1.2.840.10008.1.2.4.51", "MONOCHROME2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + std::to_string(c.quality));
        auto file = ReadFile(Source(c.source));
        // Access by fragment belongs to the derived pixel data class, so a tag of another type
        // stops the test here.
        auto* pixels = dynamic_cast<CDicomTag7FE0*>(file->FindTag(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        ASSERT_GT(pixels->GetFragmentCount(), 0u);
        std::vector<QByteArray> streams;
        QByteArray ours;
        for (size_t n = 0; n < pixels->GetFragmentCount(); ++n) {
            uint8_t* stream = nullptr;
            uint32_t length = 0;
            ASSERT_TRUE(EncodeJPEGImage(pixels->GetFragment(n), file->m_nColumns, file->m_nRows, c.code, c.quality,
                                        stream, length));
            // This constructor copies the bytes, so the encoder's buffer can be freed at the end
            // of the round while the copy waits for wrapping.
            streams.emplace_back(reinterpret_cast<const char*>(stream), int(length));
            // Our own decoding of the same stream, for the lossy cases.
            QByteArray back(int(pixels->GetFragmentLength(n)), 0);
            EXPECT_TRUE(DecodeJPEGImage(stream, length, c.code, reinterpret_cast<uint8_t*>(back.data()),
                                        uint64_t(back.size())));
            // Appended in frame order, so the result lines up with the raw frames of the whole
            // file that dcmdjpeg writes.
            ours += back;
            VLFree(stream);
        }
        // Code and quality are both in the name, so the two grey8 cases, 8q0 and 8q90, do not
        // overwrite each other.
        const QString wrapped = Source(c.source) + "." + QString::number(c.code) + "q" + QString::number(c.quality)
                              + ".ours.dcm";
        ASSERT_TRUE(WrapStreams(Source(c.source), streams, c.syntax, wrapped, c.photometric));
        const QString back = wrapped + ".dcmdjpeg.dcm";
        ASSERT_TRUE(RunPeer("dcmdjpeg", {wrapped, back}));
        const QByteArray peer = RawFrames(back);
        const int bytesPerSample = file->m_nBitsAllocated / 8;
        // A lossless stream must give back the source itself. A lossy one cannot, so there the two
        // decoders are compared with each other and must agree on every sample.
        if (c.quality == 0)
            EXPECT_TRUE(peer == RawFrames(Source(c.source))) << "lossless stream decodes to other pixels";
        else
            EXPECT_EQ(MaxDifference(peer, ours, bytesPerSample), 0);
    }
}
