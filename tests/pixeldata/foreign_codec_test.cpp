// JPEG and JPEG 2000 frames as other systems write them: streams without
// colour markers, YCbCr relabelled RGB, YBR_FULL coded losslessly, codestreams
// with and without the multi-component transform, JP2 files in place of
// codestreams, sequential streams with odd scan parameters. Each decodes to
// what dcmdjpeg or gdcmconv --raw make of it (or, for lossless streams made
// here with OpenJPEG, to the source), colour converted to RGB by pydicom.
#include "codecfixtures.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpegcodec.h"
#include <cmath>

using namespace codecfix;

namespace {

// A YBR_FULL copy of the RGB source, made once.
QString YbrSource()
{
    static vltest::ScratchDir dir;
    static bool made = false;
    const QString path = dir.file("ybr8.dcm");
    if (!made) {
        made = true;
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, pydicom
from pydicom.pixel_data_handlers.util import convert_color_space
ds = pydicom.dcmread(sys.argv[1])
ds.PixelData = convert_color_space(ds.pixel_array, 'RGB', 'YBR_FULL', per_frame=True).astype('u1').tobytes()
ds.PhotometricInterpretation = 'YBR_FULL'
ds.save_as(sys.argv[2], write_like_original=False)
)PY", {Source("rgb8"), path});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    }
    return path;
}

// Edits every frame's JPEG stream before its first scan, and the label:
// no-adobe / no-jfif drop the APP14 / APP0 segment, ids123 numbers the
// components 1, 2, 3 (which says nothing of colour), sos-zero writes 0 for
// Ss, Se, Ah and Al as some sequential encoders do.
const char* kPatchStreams = R"PY(
import sys, pydicom
from pydicom.encaps import generate_pixel_data_frame, encapsulate
src, out, ops, pi = sys.argv[1], sys.argv[2], sys.argv[3].split(','), sys.argv[4]
def patch(s):
    o, i = bytearray(s[:2]), 2
    while True:
        m, n = s[i + 1], s[i + 2] << 8 | s[i + 3]
        seg = bytearray(s[i:i + 2 + n])
        i += 2 + n
        if (m == 0xEE and 'no-adobe' in ops) or (m == 0xE0 and 'no-jfif' in ops):
            continue
        if m in (0xC0, 0xC1, 0xC2, 0xC3) and 'ids123' in ops:
            for k in range(seg[9]):
                seg[10 + 3 * k] = k + 1
        if m == 0xDA:
            if 'ids123' in ops:
                for k in range(seg[4]):
                    seg[5 + 2 * k] = k + 1
            if 'sos-zero' in ops:
                seg[-3:] = b'\0\0\0'
            return bytes(o + seg + s[i:])
        o += seg
ds = pydicom.dcmread(src)
frames = [patch(f) for f in generate_pixel_data_frame(ds.PixelData, int(getattr(ds, 'NumberOfFrames', 1) or 1))]
ds.PixelData = encapsulate(frames)
ds['PixelData'].is_undefined_length = True
if pi:
    ds.PhotometricInterpretation = pi
ds.save_as(out, write_like_original=False)
)PY";

// Frames as pydicom reads a native file, YBR_FULL converted to RGB.
const char* kRawRGB = R"PY(
import sys, numpy as np, pydicom
from pydicom.pixel_data_handlers.util import convert_color_space
ds = pydicom.dcmread(sys.argv[1])
a = ds.pixel_array
if int(getattr(ds, 'NumberOfFrames', 1) or 1) == 1:
    a = a[np.newaxis]
if ds.PhotometricInterpretation in ('YBR_FULL', 'YBR_FULL_422'):
    a = convert_color_space(a, ds.PhotometricInterpretation, 'RGB', per_frame=True)
dt = '<u1' if ds.BitsAllocated == 8 else ('<i2' if ds.PixelRepresentation else '<u2')
open(sys.argv[2], 'wb').write(np.ascontiguousarray(a).astype(dt).tobytes())
)PY";

QByteArray RawRGB(const QString& path)
{
    const QString raw = path + ".rgb.raw";
    const vltest::ToolResult r = vltest::RunPython(kRawRGB, {path, raw});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return vltest::ReadFileBytes(raw);
}

// The source's frames coded here with OpenJPEG, one codestream (or JP2 file) each.
bool CodeWithOpenJPEG(const QString& source, OPJ_CODEC_FORMAT format, bool mct, const QString& photometric,
                      const QString& out)
{
    auto header = ReadFile(source);
    const QByteArray raw = RawFrames(source);
    const int samples = header->GetSamplesPerPixel() > 1 ? header->GetSamplesPerPixel() : 1;
    const int frameBytes = int(header->m_nRows * header->m_nColumns) * samples;
    if (header->m_nBitsAllocated != 8 || frameBytes == 0 || raw.size() % frameBytes != 0)
        return false;
    std::vector<QByteArray> streams;
    for (int at = 0; at < raw.size(); at += frameBytes) {
        const auto* frame = reinterpret_cast<const uint8_t*>(raw.constData() + at);
        streams.push_back(OpenJPEGEncode(header->m_nColumns, header->m_nRows, std::vector<int>(size_t(samples), 1),
                                         [&](size_t c, uint32_t k) { return int(frame[k * samples + c]); },
                                         format, mct));
    }
    return WrapStreams(source, streams, "1.2.840.10008.1.2.4.90", out, photometric);
}

// Frame images of a file decoded at once, rows packed.
QByteArray FrameImages(const QString& path, uint32_t& frames)
{
    CDicomFile f;
    EXPECT_TRUE(f.OpenAndDecode(path, true));
    frames = f.m_nFrames;
    QByteArray all;
    for (uint32_t n = 0; n < frames; ++n) {
        const MCImage* image = f.GetDecodedFrame(n);
        if (!image)
            return {};
        const int rowBytes = int(image->GetWidth()) * image->GetBitsPerPixel() / 8;
        for (uint32_t y = 0; y < image->GetHeight(); ++y)
            all.append(reinterpret_cast<const char*>(image->GetPixels()) + y * image->GetRowBytes(), rowBytes);
    }
    // Every frame decoded: the images are the only copy of the pixels.
    EXPECT_EQ(f.FindTag(0x7FE0, 0x0010), nullptr);
    return all;
}

// The frame buffers the codecs append to the pixel data element, through the
// native conversions of the data set.
QByteArray FrameBuffers(const QString& path)
{
    auto file = ReadFile(path);
    const bool jpeg = file->IsJPEGLossy() || file->IsJPEGLossless();
    if (!(jpeg ? file->DecodeJPEGFrames() : file->DecodeJ2KFrames()))
        return {};
    QByteArray all;
    for (uint32_t n = 0; n < file->m_nFrames; ++n) {
        uint32_t length = 0;
        uint8_t* pixels = file->m_nBitsAllocated == 8
                            ? file->GetNativeFrame8(n, length)
                            : reinterpret_cast<uint8_t*>(file->GetNativeFrame16(n, length));
        if (!pixels)
            return {};
        all.append(reinterpret_cast<const char*>(pixels), int(length));
        VLFree(pixels);
    }
    return all;
}

double MeanDifference(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 1e9;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    return sum / a.size();
}

enum class Reference { Source, Dcmdjpeg, GdcmconvRaw };

}  // namespace

struct ForeignCase {
    const char* name;
    const char* source;          // a fixture of codecfixtures.h, or "ybr8"
    const char* program;         // the peer that codes it; null: OpenJPEG here
    QStringList args;
    const char* patch;           // kPatchStreams edits, "" none
    const char* photometric;     // the coded file's label, "" as the coder wrote it
    OPJ_CODEC_FORMAT format;     // OpenJPEG coding only
    bool mct;
    Reference reference;
    QStringList referenceArgs;
    int tolerance;               // largest sample difference to the reference
    double toSource;             // non-zero: mean difference to the source's RGB at most this
};

void PrintTo(const ForeignCase& c, std::ostream* os) { *os << c.name; }

class ForeignCodec : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignCodec, DecodesLikeThePeer)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmcjpeg");
    VL_REQUIRE_TOOL("dcmdjpeg");
    VL_REQUIRE_TOOL("gdcmconv");
    const ForeignCase& c = GetParam();
    const QString source = QString::fromLatin1(c.source) == "ybr8" ? YbrSource() : Source(c.source);
    vltest::ScratchDir scratch;
    QString coded = scratch.file("coded.dcm");
    if (c.program) {
        ASSERT_TRUE(RunPeer(c.program, QStringList(c.args) << source << coded));
        if (*c.patch || *c.photometric) {
            const QString patched = scratch.file("patched.dcm");
            const vltest::ToolResult r = vltest::RunPython(kPatchStreams, {coded, patched, c.patch, c.photometric});
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            coded = patched;
        }
    } else {
        ASSERT_TRUE(CodeWithOpenJPEG(source, c.format, c.mct, c.photometric, coded));
    }

    QByteArray expected;
    const QString back = scratch.file("back.dcm");
    switch (c.reference) {
    case Reference::Source:
        expected = RawRGB(source);
        break;
    case Reference::Dcmdjpeg:
        ASSERT_TRUE(RunPeer("dcmdjpeg", QStringList(c.referenceArgs) << coded << back));
        expected = RawRGB(back);
        break;
    case Reference::GdcmconvRaw:
        ASSERT_TRUE(RunPeer("gdcmconv", QStringList(c.referenceArgs) << "--raw" << coded << back));
        expected = RawRGB(back);
        break;
    }
    ASSERT_FALSE(expected.isEmpty());
    const int bytesPerSample = ReadFile(coded)->m_nBitsAllocated / 8;

    uint32_t frames = 0;
    const QByteArray images = FrameImages(coded, frames);
    ASSERT_GT(frames, 0u);
    ASSERT_EQ(images.size(), expected.size());
    EXPECT_LE(MaxDifference(images, expected, bytesPerSample), c.tolerance) << "frame images";
    const QByteArray buffers = FrameBuffers(coded);
    ASSERT_EQ(buffers.size(), expected.size());
    EXPECT_LE(MaxDifference(buffers, expected, bytesPerSample), c.tolerance) << "frame buffers";
    if (c.toSource > 0) {
        EXPECT_LE(MeanDifference(images, RawRGB(source)), c.toSource) << "colours far from the source's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    OtherSystems, ForeignCodec,
    ::testing::Values(
        // Lossy colour: the stream's markers, then the label, say whether it is YCbCr.
        ForeignCase{"RGB coded without transform or markers", "rgb8", "dcmcjpeg", {"+eb", "+cr"},
                    "no-adobe,ids123", "", OPJ_CODEC_J2K, false, Reference::Dcmdjpeg, {}, 0, 4.0},
        ForeignCase{"subsampled YCbCr with JFIF labelled RGB", "rgb8", "dcmcjpeg", {"+eb"}, "", "RGB",
                    OPJ_CODEC_J2K, false, Reference::Dcmdjpeg, {"+cg"}, 1, 4.0},
        ForeignCase{"subsampled YCbCr without markers labelled RGB", "rgb8", "dcmcjpeg", {"+eb"}, "no-jfif",
                    "RGB", OPJ_CODEC_J2K, false, Reference::Dcmdjpeg, {"+cg"}, 1, 4.0},
        // YBR_FULL coded as it is: converted as native YBR_FULL is.
        ForeignCase{"YBR_FULL lossless JPEG", "ybr8", "dcmcjpeg", {"+e1"}, "", "", OPJ_CODEC_J2K, false,
                    Reference::Dcmdjpeg, {"+cn"}, 1, 0},
        ForeignCase{"YBR_FULL JPEG 2000 without MCT", "ybr8", "gdcmconv", {"--j2k"}, "", "", OPJ_CODEC_J2K, false,
                    Reference::GdcmconvRaw, {}, 1, 0},
        ForeignCase{"RGB JPEG 2000 without MCT", "rgb8", "gdcmconv", {"--j2k"}, "", "", OPJ_CODEC_J2K, false,
                    Reference::GdcmconvRaw, {}, 0, 0},
        ForeignCase{"YBR_RCT JPEG 2000 with MCT", "rgb8", nullptr, {}, "", "YBR_RCT", OPJ_CODEC_J2K, true,
                    Reference::Source, {}, 0, 0},
        // JP2 files in place of codestreams.
        ForeignCase{"JP2 file grey", "grey8", nullptr, {}, "", "MONOCHROME2", OPJ_CODEC_JP2, false,
                    Reference::Source, {}, 0, 0},
        ForeignCase{"JP2 file colour with MCT", "rgb8", nullptr, {}, "", "YBR_RCT", OPJ_CODEC_JP2, true,
                    Reference::Source, {}, 0, 0},
        // A benign library warning: scan parameters a sequential decoder ignores.
        ForeignCase{"12-bit extended with zero SOS parameters", "grey12", "dcmcjpeg", {"+ee"}, "sos-zero", "",
                    OPJ_CODEC_J2K, false, Reference::Dcmdjpeg, {}, 0, 0},
        ForeignCase{"8-bit baseline with zero SOS parameters", "noisy8", "dcmcjpeg", {"+eb"}, "sos-zero", "",
                    OPJ_CODEC_J2K, false, Reference::Dcmdjpeg, {}, 0, 0}),
    vltest::CaseName());
