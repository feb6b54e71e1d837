// The geometry and conversion wrappers: each equals its image service applied to a copy,
// with the palette index the Part names; the flips and quarter turns equal OpenCV's; a
// service that fails gives no image.
#include "adjusttest.h"
#include "imgref.h"

#include <QImage>
#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <functional>

using namespace adjusttest;
using imgref::Format;

namespace {

const std::vector<Format> kFormats = {Format::Gray8,      Format::Palette8,   Format::Signed16,
                                      Format::Unsigned12, Format::RGB24,      Format::RGB32};

// One operation in two forms: `ours` returns a new image that the caller owns, or null, and
// `service` changes the given image in place and reports success. Both must be given the same
// arguments, or the comparison means nothing.
struct Wrapper {
    const char* name;
    bool keepsPaletteIndex;   // copy constructor; otherwise a duplicate block (index 0)
    std::function<MCImage*(const MCImageProcessor&)> ours;
    std::function<bool(MCImage&)> service;
};

// A black picture with a coloured diagonal. Stopping at the shorter side keeps setPixel inside the
// picture: for 61 x 47 the last point is (46, 46).
QImage Overlay(uint32_t w, uint32_t h)
{
    QImage o(int(w), int(h), QImage::Format_RGB32);
    o.fill(Qt::black);
    for (uint32_t i = 0; i < std::min(w, h); ++i)
        o.setPixel(int(i), int(i), qRgb(250, 40, 90));
    return o;
}

std::vector<Wrapper> Wrappers(uint32_t w, uint32_t h)
{
    const QImage overlay = Overlay(w, h);
    return {
        {"ResizeImage", false, [](auto& p) { return p.ResizeImage(30, 70, 1); }, [](MCImage& c) { return c.Resize(30, 70, 1); }},
        {"ResizeCanvas", false, [](auto& p) { return p.ResizeCanvas(80, 50, 5, 9); },
         [](MCImage& c) { return c.ResizeCanvas(80, 50, 5, 9); }},
        {"FlipHorizontal", false, [](auto& p) { return p.FlipHorizontal(); }, [](MCImage& c) { return c.FlipHorizontal(); }},
        {"FlipVertical", false, [](auto& p) { return p.FlipVertical(); }, [](MCImage& c) { return c.FlipVertical(); }},
        {"Rotate90", false, [](auto& p) { return p.Rotate90(1); }, [](MCImage& c) { return c.Rotate90(1); }},
        {"Rotate180", false, [](auto& p) { return p.Rotate180(); }, [](MCImage& c) { return c.Rotate180(); }},
        {"RotateByAngle", false, [](auto& p) { return p.RotateByAngle(33.5, 1, 2, 17); },
         [](MCImage& c) { return c.RotateByAngle(33.5, 1, 2, 17); }},
        {"CropToRect", true, [](auto& p) { return p.CropToRect({10, 10, 19, 29}); },
         [](MCImage& c) { return c.Crop(10, 10, 19, 29); }},
        {"ConvertToGrayscale", true, [](auto& p) { return p.ConvertToGrayscale(); },
         [](MCImage& c) { return c.Grayscale() && c.ConvertToGray8() != 0; }},
        {"ConvertToRGB", true, [](auto& p) { return p.ConvertToRGB(); }, [](MCImage& c) { return c.ConvertTo24Bit() != 0; }},
        {"Discoloration", true, [](auto& p) { return p.Discoloration(2, 1, 1); },
         [](MCImage& c) { return c.Discolor(0.5, 0.25, 0.25) && c.ConvertToGray8() != 0; }},
        {"BurnInAnnotations", true, [overlay](auto& p) { return p.BurnInAnnotations(overlay); },
         [overlay](MCImage& c) { return c.BurnIn(overlay); }},
    };
}

// The block holds the header as well as the pixels, so a difference in either counts. The sizes
// are compared first, which keeps memcmp from reading past the shorter block.
bool SameBlock(const MCImage& a, const MCImage& b)
{
    return a.GetBlockSize() == b.GetBlockSize() && std::memcmp(a.GetBlock(), b.GetBlock(), a.GetBlockSize()) == 0;
}

// The sign flag matters for 16 bits alone. The channel count has to match the bytes per pixel, or
// the view would step through the rows wrongly.
int CvType(const MCImage& image)
{
    switch (image.GetBitsPerPixel()) {
    case 8: return CV_8UC1;
    case 16: return image.IsSigned() ? CV_16SC1 : CV_16UC1;
    case 24: return CV_8UC3;
    default: return CV_8UC4;
    }
}

// The matrix borrows the image's pixels without copying, so it is valid only as long as the image
// lives. No row step is passed, which makes OpenCV take the rows as packed without padding. The
// const_cast is there because cv::Mat accepts only a non-const pointer: use the view for reading.
cv::Mat View(const MCImage& image)
{
    return cv::Mat(int(image.GetHeight()), int(image.GetWidth()), CvType(image),
                   const_cast<unsigned char*>(image.GetPixels()));
}

}  // namespace

TEST(GeometryOps, EachWrapperEqualsItsServiceOnACopy)
{
    // The selection has the same 61 x 47 size as the images, and is owned here so that it outlives
    // every processor that is given its raw pointer.
    const auto selection = imgref::MakeSelection(61, 47, 2);
    for (Format f : kFormats) {
        MCImage source = imgref::MakeImage(f, 61, 47, 2);
        // The index must not be 0, or a kept index could not be told from the 0 of a duplicate
        // block.
        source.SetPaletteIndex(5);
        for (const Wrapper& w : Wrappers(61, 47)) {
            // A selection plays no part in the whole-image wrappers.
            for (MCRegion* region : {static_cast<MCRegion*>(nullptr), selection.get()}) {
                MCImageProcessor p(&source, region);
                Owned ours(w.ours(p));
                // The service works in place, so it gets a copy, and `source` stays unchanged for
                // the next wrapper.
                MCImage expected(source);
                ASSERT_TRUE(w.service(expected)) << w.name << " " << imgref::FormatName(f);
                ASSERT_TRUE(ours) << w.name << " " << imgref::FormatName(f);
                EXPECT_TRUE(SameBlock(*ours, expected)) << w.name << " " << imgref::FormatName(f);
                // The palette index is checked separately from the block comparison: 5 if the
                // wrapper keeps it, 0 if not.
                EXPECT_EQ(ours->GetPaletteIndex(), w.keepsPaletteIndex ? 5 : 0) << w.name;
            }
        }
    }
}

TEST(GeometryOps, FlipsAndQuarterTurnsEqualOpenCV)
{
    struct Turn {
        const char* name;
        std::function<MCImage*(const MCImageProcessor&)> ours;
        std::function<void(const cv::Mat&, cv::Mat&)> peer;
    };
    // OpenCV's flip code 1 mirrors left to right and 0 top to bottom. The argument of Rotate90 is
    // 1 for clockwise and 0 for counterclockwise.
    const Turn turns[] = {
        {"flip horizontal", [](auto& p) { return p.FlipHorizontal(); }, [](auto& a, auto& b) { cv::flip(a, b, 1); }},
        {"flip vertical", [](auto& p) { return p.FlipVertical(); }, [](auto& a, auto& b) { cv::flip(a, b, 0); }},
        {"90 right", [](auto& p) { return p.Rotate90(1); }, [](auto& a, auto& b) { cv::rotate(a, b, cv::ROTATE_90_CLOCKWISE); }},
        {"90 left", [](auto& p) { return p.Rotate90(0); },
         [](auto& a, auto& b) { cv::rotate(a, b, cv::ROTATE_90_COUNTERCLOCKWISE); }},
        {"180", [](auto& p) { return p.Rotate180(); }, [](auto& a, auto& b) { cv::rotate(a, b, cv::ROTATE_180); }},
    };
    // The narrow sizes cover rows of one and two pixels, which a quarter turn makes into images
    // one and two pixels high.
    for (Format f : {Format::Gray8, Format::Signed16, Format::Unsigned16, Format::RGB24, Format::RGB32})
        for (const imgref::Size sz : {imgref::Size{61, 47}, imgref::Size{1, 9}, imgref::Size{2, 9}}) {
            MCImage source = imgref::MakeImage(f, sz.width, sz.height, 4);
            for (const Turn& t : turns) {
                Owned ours(t.ours(MCImageProcessor(&source)));
                ASSERT_TRUE(ours) << t.name;
                cv::Mat want;
                // OpenCV allocates `want` itself with the size its operation gives, so a quarter
                // turn of 61 x 47 comes out 47 wide and 61 high.
                t.peer(View(source), want);
                const cv::Mat got = View(*ours);
                // The sizes have to agree before the next check, since cv::norm throws on matrices
                // of different size.
                ASSERT_EQ(got.size(), want.size()) << t.name << " " << imgref::FormatName(f);
                // The infinity norm is the largest absolute difference of any channel value, so 0
                // means that all pixels are equal.
                EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0) << t.name << " " << imgref::FormatName(f);
            }
        }
}

TEST(GeometryOps, CropIsInclusiveAndDiscolorationNormalisesItsWeights)
{
    MCImage source = imgref::MakeImage(Format::RGB24, 61, 47, 3);
    // Both corners belong to the crop: 19 - 10 + 1 = 10 columns and 29 - 10 + 1 = 20 rows.
    Owned crop(MCImageProcessor(&source).CropToRect({10, 10, 19, 29}));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->GetWidth(), 10u);
    EXPECT_EQ(crop->GetHeight(), 20u);

    // (2, 0, 0) keeps red alone, (1, 1, 1) takes a third of each, (0, 0, 0) stays 0.
    const double cases[][6] = {{2, 0, 0, 1, 0, 0}, {1, 1, 1, 1.0 / 3, 1.0 / 3, 1.0 / 3}, {0, 0, 0, 0, 0, 0}};
    // The first three numbers of a case go to the wrapper, the last three are the normalised
    // weights for the service. Weights that sum to 0 cannot be divided by their sum and stay 0.
    for (const auto& c : cases) {
        Owned ours(MCImageProcessor(&source).Discoloration(c[0], c[1], c[2]));
        MCImage expected(source);
        ASSERT_TRUE(expected.Discolor(c[3], c[4], c[5]) && expected.ConvertToGray8());
        ASSERT_TRUE(ours);
        EXPECT_TRUE(SameBlock(*ours, expected)) << c[0] << " " << c[1] << " " << c[2];
    }
    // This looks at the pixels themselves, so it does not depend on the service that the loop
    // compares with.
    Owned black(MCImageProcessor(&source).Discoloration(0, 0, 0));
    const auto v = Values(black.get());
    EXPECT_EQ(std::count(v.begin(), v.end(), 0), std::ptrdiff_t(v.size()));

    // The source already has 24 bits per pixel, so the conversion must return an identical block.
    Owned same(MCImageProcessor(&source).ConvertToRGB());
    ASSERT_TRUE(same);
    EXPECT_TRUE(SameBlock(*same, source));
}

TEST(GeometryOps, AFailingServiceGivesNoImage)
{
    // The image is 9 x 2, so its last column is 8, and a crop starting at column 20 shares no
    // pixel with it.
    MCImage source = imgref::MakeImage(Format::Unsigned12, 9, 2, 1);
    const MCImageProcessor p(&source);
    EXPECT_EQ(p.ResizeImage(4, 4, 3), nullptr);            // no such method
    EXPECT_EQ(p.ResizeImage(0, 4, 0), nullptr);
    EXPECT_EQ(p.CropToRect({20, 0, 30, 1}), nullptr);      // outside the image
    EXPECT_EQ(p.BurnInAnnotations(Overlay(3, 3)), nullptr);   // not the image's size
    MCImage empty;
    // Two kinds of missing input are tried on every wrapper: a processor without a source, and a
    // source without a pixel block. Both must end in null.
    for (const Wrapper& w : Wrappers(9, 2)) {
        EXPECT_EQ(w.ours(MCImageProcessor(nullptr)), nullptr) << w.name;
        EXPECT_EQ(w.ours(MCImageProcessor(&empty)), nullptr) << w.name;
    }
}
