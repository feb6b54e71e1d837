// Native frame conversions: colour formulas at their edges, the layout
// parameter, and buffers shorter than the layout reads.
#include "pixeldata/nativedecode.h"
#include "platform/memory.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Lets a unique_ptr own what the converters return, releasing it with VLFree. unique_ptr skips its
// deleter for null, so a refused conversion needs no special case.
struct Freed {
    void operator()(void* p) const { VLFree(p); }
};
using Buffer = std::unique_ptr<uint8_t, Freed>;

// Rows come before columns here, and the defaults describe a single interleaved 8-bit pixel. Tests
// change the returned copy for other depths; fields not set here keep whatever MCFrameLayout gives
// them.
MCFrameLayout Layout(MCPhotometric pi, int samples, uint32_t rows = 1, uint32_t columns = 1, int planar = 0)
{
    MCFrameLayout l;
    l.rows = rows;
    l.columns = columns;
    l.bitsAllocated = 8;
    l.samplesPerPixel = samples;
    l.planar = planar;
    l.photometric = pi;
    return l;
}

// Copies the converted bytes into a vector, so the converter's own buffer is released on return. A
// refusal also comes back as an empty vector, so tests that expect one must look at made.
std::vector<uint8_t> Convert(const std::vector<uint8_t>& in, const MCFrameLayout& l, bool* made = nullptr)
{
    uint32_t length = 0;
    Buffer out(ConvertFrame8(in.data(), in.size(), l, length));
    if (made)
        *made = out != nullptr;
    if (!out)
        return {};
    return std::vector<uint8_t>(out.get(), out.get() + length);
}

}  // namespace

TEST(NativeDecode, ColourConversionsAtTheirEdges)
{
    using V = std::vector<uint8_t>;
    struct Row { const char* what; MCPhotometric pi; int samples; uint32_t columns; V in; V out; };
    // Worked by hand: for {255, 128, 255}, red is 255 + 1.402 * 127, cut to 255, and green is 255
    // - 0.714 * 127 = 164. The 4:2:2 rows store two luma bytes, then the Cb and Cr both pixels
    // share. CMYK subtracts ink and black from 255 with a floor at 0: 255 - 200 - 100 gives 0, 255
    // - 0 - 100 gives 155.
    const Row rows[] = {
        {"YBR_FULL mid grey", MCPhotometric::YBRFull, 3, 1, {128, 128, 128}, {128, 128, 128}},
        {"YBR_FULL clamped", MCPhotometric::YBRFull, 3, 1, {255, 128, 255}, {255, 164, 255}},
        {"YBR_FULL black", MCPhotometric::YBRFull, 3, 1, {0, 128, 128}, {0, 0, 0}},
        {"YBR_PARTIAL_422 black", MCPhotometric::YBRPartial422, 3, 2, {16, 16, 128, 128}, {0, 0, 0, 0, 0, 0}},
        {"YBR_PARTIAL_422 white", MCPhotometric::YBRPartial422, 3, 2, {235, 235, 128, 128},
         {255, 255, 255, 255, 255, 255}},
        {"YBR_PARTIAL_422 red", MCPhotometric::YBRPartial422, 3, 2, {81, 81, 90, 240},
         {254, 0, 0, 254, 0, 0}},
        {"YBR_FULL_422 pair", MCPhotometric::YBRFull422, 3, 2, {10, 200, 128, 128}, {10, 10, 10, 200, 200, 200}},
        {"CMYK", MCPhotometric::CMYK, 4, 1, {200, 0, 0, 100}, {0, 155, 155, 0}},
        {"ARGB", MCPhotometric::ARGB, 4, 1, {9, 1, 2, 3}, {1, 2, 3, 9}},
        {"RGB without a term", MCPhotometric::Missing, 3, 1, {1, 2, 3}, {1, 2, 3}},
        {"MONOCHROME1 kept as stored", MCPhotometric::Monochrome1, 1, 2, {0, 255}, {0, 255}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(Convert(r.in, Layout(r.pi, r.samples, 1, r.columns)), r.out);
    }
}

TEST(NativeDecode, UnsupportedInterpretationsGiveNothing)
{
    // One pixel needs at most 4 of these 16 bytes, so the refusal comes from the interpretation
    // and not from the size.
    for (MCPhotometric pi : {MCPhotometric::RGBA, MCPhotometric::HSV, MCPhotometric::YBRRCT, MCPhotometric::Other}) {
        // Starts out as the opposite of the expected result, so the check fails if Convert does
        // not set it.
        bool made = true;
        Convert(std::vector<uint8_t>(16, 7), Layout(pi, pi == MCPhotometric::RGBA ? 4 : 3), &made);
        EXPECT_FALSE(made);
    }
    // Two bytes are enough for one 16-bit pixel, so here it is the depth that is refused.
    MCFrameLayout sixteen = Layout(MCPhotometric::Monochrome2, 1);
    sixteen.bitsAllocated = 16;
    bool made = true;
    Convert({1, 2}, sixteen, &made);
    EXPECT_FALSE(made);
}

// The layout parameter decides, not the interpretation's usual storage: the
// same bytes read as planes or as pixels.
TEST(NativeDecode, LayoutParameterChoosesPlanesOrPixels)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Convert(bytes, Layout(MCPhotometric::RGB, 3, 1, 2, 0)), bytes);
    // As planes the bytes are R {1, 2}, G {3, 4}, B {5, 6}, so the first pixel is 1, 3, 5 and the
    // second 2, 4, 6.
    EXPECT_EQ(Convert(bytes, Layout(MCPhotometric::RGB, 3, 1, 2, 1)), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
    MCFrameLayout codec = Layout(MCPhotometric::YBRFull422, 3, 1, 2, 1);
    codec.colourConverted = true;   // a codec already delivered R, G, B planes
    EXPECT_EQ(Convert(bytes, codec), (std::vector<uint8_t>{1, 3, 5, 2, 4, 6}));
    // Alpha is the first plane, {9, 8}, and ends up as the last byte of each output pixel.
    const std::vector<uint8_t> argbPlanes = {9, 8, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(Convert(argbPlanes, Layout(MCPhotometric::ARGB, 4, 1, 2, 1)),
              (std::vector<uint8_t>{1, 3, 5, 9, 2, 4, 6, 8}));
}

// Every converter refuses a buffer shorter than what it would read.
TEST(NativeDecode, ShortBuffersGiveNothing)
{
    struct Row { const char* what; MCFrameLayout layout; size_t bytes; };
    // Most sizes sit just under the need: 4 x 4 RGB reads 48 bytes, so 47 fail. With one sample
    // per pixel, 16 bytes match the layout's own product but not the three bytes RGB reads. In
    // 4:2:2, an odd row of 3 pixels still takes two whole groups of 4 bytes, so two rows need 16,
    // not 12.
    const Row rows[] = {
        {"RGB with one sample per pixel", Layout(MCPhotometric::RGB, 1, 4, 4), 16},
        {"RGB truncated", Layout(MCPhotometric::RGB, 3, 4, 4), 47},
        {"RGB planes truncated", Layout(MCPhotometric::RGB, 3, 4, 4, 1), 47},
        {"YBR_FULL truncated", Layout(MCPhotometric::YBRFull, 3, 4, 4), 40},
        {"odd-width YBR_FULL_422", Layout(MCPhotometric::YBRFull422, 3, 2, 3), 12},
        {"YBR_PARTIAL_422 truncated", Layout(MCPhotometric::YBRPartial422, 3, 2, 4), 15},
        {"ARGB truncated", Layout(MCPhotometric::ARGB, 4, 2, 2), 15},
        {"CMYK planes truncated", Layout(MCPhotometric::CMYK, 4, 2, 2, 1), 12},
        {"MONOCHROME2 truncated", Layout(MCPhotometric::Monochrome2, 1, 3, 3), 8},
        {"PALETTE COLOR truncated", Layout(MCPhotometric::PaletteColor, 1, 3, 3), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        bool made = true;
        Convert(std::vector<uint8_t>(r.bytes, 0x55), r.layout, &made);
        EXPECT_FALSE(made);
    }
    // The same layouts with the full size do convert.
    bool made = false;
    Convert(std::vector<uint8_t>(16, 0x55), Layout(MCPhotometric::YBRFull422, 3, 2, 3), &made);
    EXPECT_TRUE(made);
}

TEST(NativeDecode, WideningToSixteenBits)
{
    MCFrameLayout l = Layout(MCPhotometric::Monochrome2, 1, 1, 2);
    const uint8_t packed[] = {0x01, 0x23, 0x45};
    l.bitsAllocated = 12;
    uint32_t length = 0;
    Buffer out(reinterpret_cast<uint8_t*>(WidenFrame16(packed, 3, l, length)));
    ASSERT_NE(out, nullptr);
    const uint16_t* v = reinterpret_cast<const uint16_t*>(out.get());
    // Two samples share three bytes, low bits first: 0x01 with the low nibble of 0x23 gives 0x301,
    // and the high nibble of 0x23 under 0x45 gives 0x452.
    EXPECT_EQ(v[0], 0x301);
    EXPECT_EQ(v[1], 0x452);

    // A 12-bit frame of 512 x 512 pixels gives 524288 bytes.
    std::vector<uint8_t> big(512 * 512 * 3 / 2, 0);
    l.rows = l.columns = 512;
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(big.data(), big.size(), l, length)));
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(length, 524288u);
    // One byte less than the 393216 that 512 x 512 packed pixels take is refused.
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(big.data(), big.size() - 1, l, length)));
    EXPECT_EQ(out, nullptr);

    l.rows = 1;
    l.columns = 3;
    l.bitsAllocated = 8;
    const uint8_t bytes[] = {0, 128, 255};
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(bytes, 3, l, length)));
    ASSERT_NE(out, nullptr);
    // Widening keeps the value: 255 stays 255 and is not scaled to the 16-bit range.
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(out.get())[2], 255);
    l.bitsAllocated = 16;
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(bytes, 3, l, length)));
    EXPECT_EQ(out, nullptr);   // three pixels need six bytes
    l.bitsAllocated = 32;
    // The buffer is far larger than three 32-bit pixels need, so the depth alone causes the
    // refusal.
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(big.data(), big.size(), l, length)));
    EXPECT_EQ(out, nullptr);
    // Several samples per pixel are no grey frame.
    l.bitsAllocated = 16;
    l.samplesPerPixel = 3;
    out.reset(reinterpret_cast<uint8_t*>(WidenFrame16(big.data(), big.size(), l, length)));
    EXPECT_EQ(out, nullptr);
}

TEST(NativeDecode, UnpackingAnIncompleteGroup)
{
    const uint8_t packed[] = {0xAB, 0xCD, 0xEF, 0x12};
    // The second argument counts packed bytes, not samples: 4 bytes are one whole group of three
    // and the first byte of another, which still yields two samples.
    Buffer out(reinterpret_cast<uint8_t*>(Unpack12BitSamples(packed, 4)));
    ASSERT_NE(out, nullptr);
    const uint16_t* v = reinterpret_cast<const uint16_t*>(out.get());
    EXPECT_EQ(v[0], 0xDAB);
    EXPECT_EQ(v[1], 0xEFC);
    EXPECT_EQ(v[2], 0x012);   // the missing bytes count as 0
    EXPECT_EQ(v[3], 0x000);
}
