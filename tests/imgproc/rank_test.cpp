// Rank filters: pixel-exact against the numpy reference (sorted clipped windows) in every
// format and size, equal to OpenCV's erode and dilate with a square kernel, and the
// hand-checked cases.
#include "imgproc/imageprocessor.h"
#include "imgref.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using imgref::Format;

MCImage Gray8(uint32_t w, uint32_t h, const std::vector<uint8_t>& px)
{
    return MCImage(px.data(), w, h, 8, false, 128, 256);
}

// Rows follow one another without padding, one byte per pixel.
int32_t At8(const MCImage* image, uint32_t x, uint32_t y) { return image->GetPixels()[y * image->GetWidth() + x]; }

// Changes only the range recorded in the header; the pixels stay and may then lie outside it. The
// header read is a separate value, so it has to be written back.
void SetRange(MCImage& image, int32_t lo, int32_t hi)
{
    MCImageHeader h = MCImageHeader::Read(image.GetBlock());
    h.minimum = lo;
    h.maximum = hi;
    h.Write(image.GetBlock());
}

}  // namespace

TEST(RankFilters, MatchTheReferenceInEveryFormatSizeAndSelection)
{
    VL_REQUIRE_IMGREF();
    std::vector<imgref::SweepOp> ops;
    // Radius r gives a window 2r + 1 pixels a side, clipped at the image edges: 0 is the pixel
    // alone, 12 is 25 x 25.
    for (int r : {0, 1, 2, 12}) {
        const std::string a = "{\"radius\": " + std::to_string(r) + "}";
        ops.push_back({"MinMask r" + std::to_string(r), "MinMask", a, [r](MCImageProcessor& p) { return p.MinMask(r); }});
        ops.push_back({"MaxMask r" + std::to_string(r), "MaxMask", a, [r](MCImageProcessor& p) { return p.MaxMask(r); }});
        // The median is pushed last because the format limit below applies to ops.back().
        ops.push_back({"MedianMask r" + std::to_string(r), "MedianMask", a,
                       [r](MCImageProcessor& p) { return p.MedianMask(r); }});
        // Sorting 625-pixel windows is the reference's slow part: the widest median in
        // one format per histogram kind.
        if (r == 12)
            ops.back().formats = {Format::Gray8, Format::Unsigned16, Format::RGB32};
    }
    // Only the first pair names its type, and the others take it from there. The threshold 1 << 20
    // is more than two 16-bit samples can differ by, so no pixel can exceed it.
    for (auto [r, t] : {std::pair{1, 0}, {2, 40}, {1, 1 << 20}}) {
        const std::string a = "{\"radius\": " + std::to_string(r) + ", \"threshold\": " + std::to_string(t) + "}";
        ops.push_back({"DustAndScratches r" + std::to_string(r) + " t" + std::to_string(t), "DustAndScratches", a,
                       [r, t](MCImageProcessor& p) { return p.DustAndScratches(r, t); }});
    }
    EXPECT_TRUE(imgref::Sweep(ops));
}

TEST(RankFilters, SixteenBitValuesOutsideTheHeaderRangeCountAsLimited)
{
    VL_REQUIRE_IMGREF();
    // The block's recorded range does not bound its pixels, and the full signed and
    // unsigned ranges: every counter index stays inside the histogram.
    imgref::Reference ref;
    // The range 7..7 holds a single value, the narrowest a histogram can get; the last two cover
    // all 65536 values.
    struct Case {
        Format format;
        int32_t lo, hi;
    } cases[] = {{Format::Unsigned12, 100, 3000}, {Format::Signed16, -500, 2000}, {Format::Unsigned16, 7, 7},
                 {Format::Unsigned16, 0, 65535}, {Format::Signed16, -32768, 32767}};
    for (const Case& c : cases) {
        MCImage image = imgref::MakeImage(c.format, 61, 47, 5);
        // Only the last case has this lower end.
        if (c.lo == -32768) {
            // Spread the signed image over the whole 16-bit range.
            std::mt19937 rng(11);
            for (std::size_t i = 0; i < 61 * 47; ++i) {
                const int16_t v = int16_t(rng());
                std::memcpy(image.GetPixels() + 2 * i, &v, 2);
            }
        }
        // The range is set once the pixels are final and before any filter runs, since the filters
        // and the reference are both given this image. The image ends with this turn of the loop,
        // before Run is called.
        SetRange(image, c.lo, c.hi);
        const std::string label = std::string(imgref::FormatName(c.format)) + " " + std::to_string(c.lo) + ".." +
                                  std::to_string(c.hi);
        for (int r : {0, 2, 12}) {
            const std::string a = "{\"radius\": " + std::to_string(r) + "}";
            MCImageProcessor p(&image);
            ref.Add(label + " min r" + std::to_string(r), image, nullptr, "MinMask", a, p.MinMask(r));
            ref.Add(label + " median r" + std::to_string(r), image, nullptr, "MedianMask", a, p.MedianMask(r));
            ref.Add(label + " max r" + std::to_string(r), image, nullptr, "MaxMask", a, p.MaxMask(r));
        }
        MCImageProcessor p(&image);
        ref.Add(label + " dust", image, nullptr, "DustAndScratches", "{\"radius\": 3, \"threshold\": 9}",
                p.DustAndScratches(3, 9));
    }
    EXPECT_TRUE(ref.Run());
}

TEST(RankFilters, SmallMediansEqualScipyRankFilterAtTheLowerMiddleRank)
{
    VL_REQUIRE_PYTHON("numpy", "scipy");
    // scipy pads with a value above every sample, so rank k of the padded window is rank k
    // of the clipped one; each pixel takes rank n / 2 (1-based) of its n window values.
    const QString script = QStringLiteral(R"(
import sys
import numpy as np
from scipy.ndimage import rank_filter
w, h, r = (int(v) for v in sys.argv[3:6])
a = np.fromfile(sys.argv[1], dtype='<i4').reshape(h, w).astype(np.int64)
k = 2 * r + 1
rows = np.minimum(np.arange(h) + r, h - 1) - np.maximum(np.arange(h) - r, 0) + 1
cols = np.minimum(np.arange(w) + r, w - 1) - np.maximum(np.arange(w) - r, 0) + 1
rank = np.maximum(np.outer(rows, cols) // 2, 1) - 1
out = np.zeros_like(a)
for q in np.unique(rank):
    f = rank_filter(a, rank=int(q), size=k, mode='constant', cval=1 << 40)
    out[rank == q] = f[rank == q]
out.astype('<i4').tofile(sys.argv[2])
)");
    // The narrow image is 5 pixels wide, as wide as the window at radius 2, so only its middle
    // column sees a window that is not clipped at the sides.
    struct Case {
        const char* name;
        bool isSigned;
        int32_t lo, hi;
        uint32_t w, h;
    } cases[] = {{"unsigned", false, 0, 65535, 67, 53}, {"signed", true, -32768, 32767, 40, 9},
                 {"narrow", false, 0, 65535, 5, 31}};
    std::mt19937 rng(29);
    for (const Case& c : cases) {
        // Samples are held as 32-bit integers, the '<i4' the script reads, so signed and unsigned
        // images go through the same file format.
        std::vector<int32_t> values(std::size_t(c.w) * c.h);
        // Few distinct values in part of the image, so that windows hold ties.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = i % 3 ? c.lo + int32_t(rng() % uint32_t(c.hi - c.lo + 1)) : c.lo + int32_t(rng() % 4);
        MCImage image = imgref::FromValues(c.w, c.h, 16, c.isSigned, values, c.lo, c.hi);
        for (int r : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + " r" + std::to_string(r));
            vltest::ScratchDir dir;
            const QByteArray bytes(reinterpret_cast<const char*>(values.data()), int(values.size() * 4));
            ASSERT_TRUE(vltest::WriteFileBytes(dir.file("in"), bytes));
            // The order matters: the script takes the input, the output, the width, the height and
            // the radius from sys.argv[1] to sys.argv[5].
            const vltest::ToolResult t = vltest::RunPython(
                script, {dir.file("in"), dir.file("out"), QString::number(c.w), QString::number(c.h),
                         QString::number(r)});
            ASSERT_EQ(t.exitCode, 0) << t.err.toStdString();
            const QByteArray expected = vltest::ReadFileBytes(dir.file("out"));
            // A short output file has to stop the test here, because the loop below copies four
            // bytes per pixel out of it.
            ASSERT_EQ(expected.size(), bytes.size());
            MCImageProcessor p(&image);
            // At radius 1 a corner window has 4 values and gives the second smallest, which is
            // scipy's zero-based rank 1; a full window has 9 and gives the fourth, rank 3.
            std::unique_ptr<MCImage> m(p.MedianMask(r));
            const std::vector<int32_t> ours = imgref::ValuesOf(m.get());
            ASSERT_EQ(ours.size(), values.size());
            int wrong = 0;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                int32_t want;
                std::memcpy(&want, expected.constData() + 4 * i, 4);
                // The count rises only on a mismatch, and only the first five are printed, so a
                // broken filter does not flood the log while the total stays exact.
                if (ours[i] != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << i % c.w << "," << i / c.w << ": " << ours[i] << ", scipy " << want;
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(RankFilters, MinAndMaxEqualOpenCVErodeAndDilate)
{
    std::mt19937 rng(3);
    const int w = 131, h = 97;
    struct Kind {
        int cvType, bits;
        bool isSigned;
    } kinds[] = {{CV_16UC1, 16, false}, {CV_16SC1, 16, true}, {CV_8UC3, 24, false}};
    for (const Kind& k : kinds) {
        // A matrix allocated this way is continuous, so its data can be handed to MCImage below
        // without a row step.
        cv::Mat src(h, w, k.cvType);
        for (int i = 0; i < h; ++i)
            for (std::size_t b = 0; b < src.step; ++b)
                src.ptr<uint8_t>(i)[b] = uint8_t(rng());
        MCImage image(src.data, w, h, k.bits, k.isSigned, 0, 0);
        // The range has to span every value the random bytes can form. With a narrower one the
        // 16-bit samples would count as limited, and the results would part from OpenCV's.
        SetRange(image, k.bits == 16 ? (k.isSigned ? -32768 : 0) : 0, k.bits == 16 ? (k.isSigned ? 32767 : 65535) : 255);
        MCImageProcessor p(&image);
        for (int r : {1, 2, 12}) {
            const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * r + 1, 2 * r + 1));
            cv::Mat eroded, dilated;
            // With OpenCV's default border value, pixels outside the image do not affect the
            // result, which matches a window clipped at the edges.
            cv::erode(src, eroded, kernel);
            cv::dilate(src, dilated, kernel);
            std::unique_ptr<MCImage> mn(p.MinMask(r)), mx(p.MaxMask(r));
            ASSERT_TRUE(mn && mx);
            // The results are compared as one run of bytes: 131 * 97 pixels make 25414 bytes at 16
            // bits and 38121 at 24.
            EXPECT_EQ(std::memcmp(mn->GetPixels(), eroded.data, eroded.total() * eroded.elemSize()), 0)
                << "erode r" << r << " type " << k.cvType;
            EXPECT_EQ(std::memcmp(mx->GetPixels(), dilated.data, dilated.total() * dilated.elemSize()), 0)
                << "dilate r" << r << " type " << k.cvType;
        }
    }
}

TEST(RankFilters, MedianTakesTheLowerRankOfTheWindow)
{
    // 1..9 in a 3 x 3 window gives 4; at a corner the 4-pixel window gives its second smallest.
    MCImage image = Gray8(3, 3, {9, 2, 7, 4, 5, 1, 8, 3, 6});
    MCImageProcessor p(&image);
    std::unique_ptr<MCImage> m(p.MedianMask(1));
    ASSERT_TRUE(m);
    EXPECT_EQ(At8(m.get(), 1, 1), 4);
    EXPECT_EQ(At8(m.get(), 0, 0), 4);   // 9 2 4 5
    EXPECT_EQ(At8(m.get(), 2, 2), 3);   // 5 1 3 6
    // Radius 0 leaves a window of one pixel, where n / 2 is 0 but the rank can be no lower than 1,
    // so the pixel itself comes back.
    std::unique_ptr<MCImage> keep(p.MedianMask(0));
    EXPECT_EQ(std::memcmp(keep->GetPixels(), image.GetPixels(), 9), 0);
}

TEST(RankFilters, DustAndScratchesReplacesEveryChannelWhenOneDiffers)
{
    // A flat colour with one pixel whose green alone stands out by 30.
    std::vector<uint8_t> px(5 * 5 * 3);
    for (std::size_t i = 0; i < 25; ++i) {
        px[3 * i] = 10;
        px[3 * i + 1] = 20;
        px[3 * i + 2] = 30;
    }
    // Pixel 12 is the centre of the 5 x 5 image. Its other two channels are off by only 2 and 1,
    // below both thresholds used here.
    px[3 * 12] = 12;
    px[3 * 12 + 1] = 50;
    px[3 * 12 + 2] = 31;
    MCImage image(px.data(), 5, 5, 24, false, 0, 0);
    MCImageProcessor p(&image);
    // Green differs from its median by 50 - 20 = 30. That exceeds 29, so all three channels take
    // their medians, but it does not exceed 30, so the pixel stays: the comparison is strict.
    std::unique_ptr<MCImage> low(p.DustAndScratches(1, 29)), high(p.DustAndScratches(1, 30));
    const uint8_t* l = low->GetPixels() + 3 * 12;
    EXPECT_EQ(l[0], 10);
    EXPECT_EQ(l[1], 20);
    EXPECT_EQ(l[2], 30);
    EXPECT_EQ(std::memcmp(high->GetPixels(), image.GetPixels(), px.size()), 0);
}

TEST(RankFilters, OddInputGivesCopyOrNothing)
{
    MCImage image = Gray8(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    MCImageProcessor p(&image);
    // A negative radius acts as 0 and gives a copy. With INT32_MAX, 2r + 1 would overflow 32 bits,
    // so the window has to be limited to the image, and each pixel becomes the overall maximum, 9.
    std::unique_ptr<MCImage> negative(p.MinMask(-3)), huge(p.MaxMask(INT32_MAX));
    EXPECT_EQ(std::memcmp(negative->GetPixels(), image.GetPixels(), 9), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(huge->GetPixels()[i], 9);
    MCImage empty;
    // An image without a block still yields an image object, itself without a block, whereas a
    // processor without an image yields null.
    std::unique_ptr<MCImage> none(MCImageProcessor(&empty).MedianMask(2));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->GetBlock(), nullptr);
    EXPECT_EQ(MCImageProcessor(nullptr).DustAndScratches(1, 0), nullptr);
}
