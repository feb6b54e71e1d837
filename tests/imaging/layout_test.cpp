// Stored pixel layouts: byte-exact layouts, and files built from our bytes
// decoded by pydicom to the colours we started from.
#include "imagetest.h"

#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace imgtest;

namespace {
// Takes the length from the header, because it is not always width * height * samples: the 4:2:2
// layouts store less chroma and may end in padding.
std::vector<uint8_t> LayoutBytes(MCImage& img)
{
    const MCImageHeader h = Header(img);
    return Pixels(img, h.pixelBytes);
}
}  // namespace

// Each row builds a fresh image, since a layout call replaces the pixels in place, and then
// compares the returned size, the header and every stored byte.
TEST(StoredLayout, ByteExactCases)
{
    // Worked values: CMYK inverts the colour and moves the common part into K, so 100, 100, 100
    // becomes 155 each and is stored as 0, 0, 0, 155; the fourth source byte, 9, has no effect.
    // For full-range YBR, red has Y = 0.299 * 255 = 76.2, Cb = 84.97 and Cr = 255.5, stored as 76,
    // 84, 255, so fractions are cut, not rounded.
    struct Case {
        const char* name;
        uint32_t w, h;
        int bits;
        std::vector<uint8_t> src;
        // A pointer to member lets one loop run every layout; it works because they all take the
        // planar flag and return a size.
        uint32_t (MCImage::*layout)(int);
        int planar;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"rgb planar", 2, 1, 24, {1, 2, 3, 4, 5, 6}, &MCImage::ToRGBLayout, 1, {1, 4, 2, 5, 3, 6}},
        {"rgb inter", 2, 1, 24, {1, 2, 3, 4, 5, 6}, &MCImage::ToRGBLayout, 0, {1, 2, 3, 4, 5, 6}},
        {"argb", 1, 1, 32, {1, 2, 3, 4}, &MCImage::ToARGBLayout, 0, {4, 1, 2, 3}},
        {"argb planar", 2, 1, 32, {1, 2, 3, 4, 5, 6, 7, 8}, &MCImage::ToARGBLayout, 1,
         {4, 8, 1, 5, 2, 6, 3, 7}},
        {"rgba", 1, 1, 32, {1, 2, 3, 4}, &MCImage::ToRGBALayout, 0, {1, 2, 3, 4}},
        {"cmyk", 2, 1, 32, {255, 128, 0, 9, 100, 100, 100, 9}, &MCImage::ToCMYKLayout, 0,
         {0, 127, 255, 0, 0, 0, 0, 155}},
        {"ybr full", 3, 1, 24, {255, 0, 0, 0, 255, 0, 0, 0, 0}, &MCImage::ToYBRFullLayout, 0,
         {76, 84, 255, 149, 43, 21, 0, 128, 128}},
        {"ybr full white", 1, 1, 24, {255, 255, 255}, &MCImage::ToYBRFullLayout, 0,
         {255, 128, 128}},
        {"ybr partial 422", 2, 1, 24, {255, 0, 0, 0, 0, 0}, &MCImage::ToYBRPartial422Layout, 0,
         {81, 16, 128, 128, 0, 0}},
        {"ybr partial white", 2, 1, 24, {255, 255, 255, 255, 255, 255},
         &MCImage::ToYBRPartial422Layout, 0, {234, 234, 128, 128, 0, 0}},
        // A pair carries the chroma of its right-hand pixel; an odd last pixel only Y.
        {"ybr 422 odd", 3, 1, 24, {0, 0, 0, 255, 0, 0, 0, 255, 0}, &MCImage::ToYBRFull422Layout,
         0, {0, 76, 84, 255, 149, 0, 0}},
        {"ybr 422 planar", 3, 1, 24, {0, 0, 0, 255, 0, 0, 0, 255, 0},
         &MCImage::ToYBRFull422Layout, 1, {0, 76, 149, 84, 43, 255, 21}},
    };
    for (Case& c : cases) {
        MCImage img(c.src.data(), c.w, c.h, c.bits, false, 0, 0);
        // The return value is the size of the whole new block, with 0 meaning failure. It must
        // equal the pixel bytes plus the 50 bytes in front of them.
        const uint32_t size = (img.*c.layout)(c.planar);
        ASSERT_NE(size, 0u) << c.name;
        EXPECT_EQ(size, 50u + Header(img).pixelBytes) << c.name;
        EXPECT_EQ(img.GetBlockSize(), size) << c.name;
        EXPECT_EQ(Header(img).planar, c.planar) << c.name;
        EXPECT_EQ(Header(img).kind, 0) << c.name;
        EXPECT_EQ(LayoutBytes(img), c.expected) << c.name;
    }
}

TEST(StoredLayout, SizesAndWrongDepths)
{
    struct {
        // The counts equal w * h + 2 * c, where c is the number of pixel pairs rounded up to even.
        // For 5 x 3 there are 15 pixels and 7 pairs, so c = 8 and the count is 31. Pairs run on
        // across row ends; counting them per row would give only 6.
        uint32_t w, h, count;
    } sizes[] = {{4, 3, 24}, {2, 1, 6}, {3, 1, 7}, {1, 1, 1}, {5, 3, 31}};
    for (auto s : sizes) {
        // Null pixel data still gives an image with these dimensions, which is enough because only
        // sizes are checked here.
        MCImage img(nullptr, s.w, s.h, 24, false, 0, 0);
        EXPECT_EQ(img.ToYBRFull422Layout(0), 50u + s.count) << s.w << "x" << s.h;
        EXPECT_EQ(Header(img).pixelBytes, s.count);
    }
    MCImage rgb(nullptr, 2, 2, 24, false, 0, 0);
    // A layout asked of the wrong depth returns 0 and leaves the image as it was, unlike a failed
    // Resize, which empties it.
    EXPECT_EQ(rgb.ToCMYKLayout(0), 0u);   // needs 32 bits
    EXPECT_EQ(Header(rgb).bitsPerPixel, 24);
    MCImage rgba(nullptr, 2, 2, 32, false, 0, 0);
    EXPECT_EQ(rgba.ToRGBLayout(1), 0u);   // needs 24 bits
    MCImage none;
    EXPECT_EQ(none.ToYBRFullLayout(0), 0u);
    EXPECT_EQ(RGBLayoutBlock(nullptr, 0), nullptr);
}

// Writes a data set around our layout bytes with pydicom and decodes it back to RGB.
static QByteArray DecodeWithPydicom(const vltest::ScratchDir& dir, const std::vector<uint8_t>& bytes,
                                    int w, int h, const char* photometric, int planar)
{
    const QString raw = dir.file("pixels.raw");
    // EXPECT is used because ASSERT needs a function returning void. After a failure the function
    // carries on, and the caller's size check stops the test.
    EXPECT_TRUE(vltest::WriteFileBytes(raw, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                       int(bytes.size()))));
    // DICOM values must have even length, hence the padding byte for odd data. The colour
    // conversion is looked up in two modules because its place depends on the installed pydicom.
    // Whatever the planar setting, the output is interleaved RGB, so it can be compared with the
    // source directly.
    const QString script = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
raw, out, w, h, pi, planar = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], int(sys.argv[6])
data = open(raw, 'rb').read()
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
meta.MediaStorageSOPInstanceUID = generate_uid()
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = meta
ds.is_little_endian = True; ds.is_implicit_VR = False
ds.SOPClassUID = meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
ds.Rows = h; ds.Columns = w; ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = pi
ds.PlanarConfiguration = planar; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0
if len(data) % 2: data += b'\0'
ds.PixelData = data
path = out + '.dcm'
ds.save_as(path, write_like_original=False)
ds = pydicom.dcmread(path)
arr = ds.pixel_array
if pi != 'RGB':
    try:
        from pydicom.pixels import convert_color_space
    except ImportError:
        from pydicom.pixel_data_handlers.util import convert_color_space
    arr = convert_color_space(arr, pi, 'RGB')
open(out, 'wb').write(np.ascontiguousarray(arr, dtype=np.uint8).tobytes())
)PY";
    const QString out = dir.file("decoded.rgb");
    const vltest::ToolResult r = vltest::RunPython(
        script, {raw, out, QString::number(w), QString::number(h), photometric,
                 QString::number(planar)});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return vltest::ReadFileBytes(out);
}

static std::vector<uint8_t> TestPicture(int w, int h, bool pairs)
{
    // Pairs of equal colours when chroma is subsampled, so 4:2:2 loses nothing.
    std::vector<uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With pairs, pixels 2 and 3 both have k = 1 and the colour 70, 94, 226. The width
            // must be even, or a pair would straddle two rows. Larger k wraps modulo 256.
            const int k = pairs ? (y * w + x) / 2 : y * w + x;
            px.insert(px.end(), {uint8_t(k * 53 + 17), uint8_t(k * 91 + 3), uint8_t(255 - k * 29)});
        }
    // The first pixel becomes black; with pairs the second has to follow, or the two would no
    // longer share their chroma.
    px[0] = px[1] = px[2] = 0;
    if (pairs)
        px[3] = px[4] = px[5] = 0;
    return px;
}

// Checks the layouts against an independent decoder, so a mistake shared by our encoder and our
// expected bytes would still show. RGB is only reordered and must come back exactly.
TEST(StoredLayout, PydicomDecodesOurLayouts)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    struct Case {
        const char* pi;
        uint32_t (MCImage::*layout)(int);
        int planar;
        bool pairs;
        int tolerance;   // truncation of Y, Cb, Cr grows by the inverse transform
    } cases[] = {
        {"RGB", &MCImage::ToRGBLayout, 1, false, 0},
        {"RGB", &MCImage::ToRGBLayout, 0, false, 0},
        {"YBR_FULL", &MCImage::ToYBRFullLayout, 0, false, 3},
        {"YBR_FULL", &MCImage::ToYBRFullLayout, 1, false, 3},
        {"YBR_FULL_422", &MCImage::ToYBRFull422Layout, 0, true, 3},
    };
    // 8 x 4 gives 16 pairs, an even number, so the 4:2:2 data is exactly 2 * 32 = 64 bytes with no
    // padding, the length a decoder expects for this size.
    const int w = 8, h = 4;
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = TestPicture(w, h, c.pairs);
        MCImage img = Rgb24(w, h, src);
        ASSERT_NE((img.*c.layout)(c.planar), 0u);
        const QByteArray rgb = DecodeWithPydicom(dir, LayoutBytes(img), w, h, c.pi, c.planar);
        // Has to stop the test on a mismatch, because the loop below indexes rgb by the source
        // size.
        ASSERT_EQ(rgb.size(), int(src.size())) << c.pi;
        int worst = 0;
        // QByteArray holds char, which may be signed. Without the step through uint8_t a decoded
        // 200 could count as -56.
        for (std::size_t i = 0; i < src.size(); ++i)
            worst = std::max(worst, std::abs(int(uint8_t(rgb[int(i)])) - int(src[i])));
        EXPECT_LE(worst, c.tolerance) << c.pi << " planar " << c.planar;
    }
}
