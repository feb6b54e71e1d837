// Depth and palette conversions, the window mapping and the quantisers.
#include "imagetest.h"

#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

using namespace imgtest;

namespace {
using BlockPtr = std::unique_ptr<MCImageBlock, void (*)(void*)>;
// The static conversions and the quantisers hand back raw blocks that the caller must release with
// VLFree, not delete. A null result may be wrapped too, since unique_ptr skips its deleter for
// null, so the tests check the pointer afterwards.
BlockPtr Own(MCImageBlock* b) { return BlockPtr(b, VLFree); }
}  // namespace

TEST(WindowMapping, TableOfCases)
{
    // Window 40/400 covers -160 to 240: 240 is the first value to reach 255, and 239 still gives
    // 254. Centre 127 with width 256 maps bytes to themselves, while centre 128 gives one less at
    // 128 and 255. Width 0 is a step that gives 255 up to and including the centre and 0 above it.
    struct Case {
        int32_t centre, width, value;
        int expected;
    } cases[] = {
        {40, 400, 40, 127},   {40, 400, -159, 0},   {40, 400, 240, 255}, {40, 400, 239, 254},
        {128, 256, 255, 254}, {128, 256, 128, 127}, {127, 256, 0, 0},    {127, 256, 200, 200},
        {0, 0, 0, 255},       {0, 0, -5, 255},      {0, 0, 1, 0},        {0, 0, 900, 0},
        {32768, 65536, 40000, 156},
    };
    for (const Case& c : cases) {
        const MCWindowMap m = MCWindowMap::FromCentreWidth(c.centre, c.width);
        EXPECT_EQ(m.Map(c.value), c.expected) << c.centre << "/" << c.width << " v " << c.value;
    }
    // The identity window 127/256 over every byte value.
    const MCWindowMap id = MCWindowMap::FromCentreWidth(127, 256);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(id.Map(v), v);
    // The table agrees with the direct mapping for signed and unsigned words.
    std::vector<uint8_t> t(65536);
    const MCWindowMap m = MCWindowMap::FromCentreWidth(-300, 1234);
    // The table has one entry for each 16-bit pattern, hence 65536 bytes. The first argument makes
    // it read the patterns as signed words.
    m.FillTable16(true, t.data());
    // The double cast turns a signed value into its table index: -300 is found at 65236 and -32768
    // at 32768.
    for (int v : {-32768, -1000, -300, 0, 5, 32767})
        EXPECT_EQ(t[uint16_t(int16_t(v))], m.Map(v));
}

TEST(DepthConversion, SixteenBitThroughWindowEverywhere)
{
    // 40000 under 32768/65536 gives 156 in every 16-bit to fewer-bits conversion.
    MCImage src = Gray16(1, 1, {40000}, false, 32768, 65536);
    // Each conversion replaces the image's own block, so every route starts from a fresh copy of
    // the source.
    MCImage a(src), b(src), c(src), d(src);
    ASSERT_NE(a.ConvertTo8Bit(), 0u);
    EXPECT_EQ(Header(a).bitsPerPixel, 8);
    EXPECT_EQ(a.GetPixels()[0], 156);
    ASSERT_NE(b.ConvertTo24Bit(), 0u);
    EXPECT_EQ(Pixels(b, 3), (std::vector<uint8_t>{156, 156, 156}));
    ASSERT_NE(c.ConvertTo32Bit(), 0u);
    // A grey value is repeated in the three colour bytes and the fourth byte is zero.
    EXPECT_EQ(Pixels(c, 4), (std::vector<uint8_t>{156, 156, 156, 0}));
    ASSERT_NE(d.ConvertToPaletteColor(), 0u);
    EXPECT_EQ(Header(d).kind, MCImageKindPalette16);
    EXPECT_EQ(Header(d).paletteEntries, 256u);
    EXPECT_EQ(Word(d, 0), 156);
    // The pixels follow a 50-byte header and 256 palette entries of 4 bytes: 50 + 1024 = 1074.
    EXPECT_EQ(d.GetPixels() - BlockBytes(d.GetBlock()), 1074);
    // The window was applied during the conversion and the words are now palette indexes, so the
    // width is reset to 0 and the maximum is the last index, 255.
    EXPECT_EQ(Header(d).windowWidth, 0);
    EXPECT_EQ(Header(d).maximum, 255);

    // A large image goes through the word table: same results as the small path.
    std::vector<int32_t> vals;
    // The values run from -1000 to 3095, so they reach below zero and past both ends of the
    // window.
    for (int i = 0; i < 200 * 200; ++i)
        vals.push_back((i * 37) % 4096 - 1000);
    MCImage big = Gray16(200, 200, vals, true, 500, 3000);
    const MCWindowMap m = MCWindowMap::FromCentreWidth(500, 3000);
    ASSERT_NE(big.ConvertTo8Bit(), 0u);
    // A step of 97 checks 413 of the 40000 pixels, spread over the rows, against the direct
    // mapping.
    for (std::size_t i = 0; i < vals.size(); i += 97)
        ASSERT_EQ(big.GetPixels()[i], m.Map(vals[i]));
}

TEST(DepthConversion, SameDepthLeavesBlockAlone)
{
    MCImage img = Rgb24(1, 1, {1, 2, 3});
    const MCImageBlock* before = img.GetBlock();
    // Zero is the failure result, so a conversion with nothing to do still returns the current
    // block size.
    EXPECT_EQ(img.ConvertTo24Bit(), img.GetBlockSize());
    EXPECT_EQ(img.GetBlock(), before);
    MCImage none;
    EXPECT_EQ(none.ConvertTo24Bit(), 0u);
    EXPECT_EQ(none.ConvertToGray8(), 0u);
    EXPECT_EQ(none.ConvertToPaletteColor(), 0u);
}

TEST(DepthConversion, EightBitRoutes)
{
    // Only entry 5 is changed below. Entry 200 keeps the default grey ramp, so the two pixels tell
    // a palette lookup from a plain copy of the index.
    MCImage src(nullptr, 2, 1, 8, false, 0, 0);
    src.GetPixels()[0] = 5;
    src.GetPixels()[1] = 200;
    SetEntry(src, 5, 255, 0, 0);

    MCImage g16(src);
    ASSERT_NE(g16.ConvertTo16Bit(), 0u);
    // Index 5 is looked up first and gives red 255, whose luminance is 76. Index 200 finds grey
    // 200 and so looks unchanged.
    EXPECT_EQ(Word(g16, 0), 76);
    EXPECT_EQ(Word(g16, 1), 200);
    EXPECT_EQ(Header(g16).windowCenter, 127);
    EXPECT_EQ(Header(g16).maximum, 255);

    MCImage rgb(src);
    ASSERT_NE(rgb.ConvertTo24Bit(), 0u);
    EXPECT_EQ(Pixels(rgb, 6), (std::vector<uint8_t>{255, 0, 0, 200, 200, 200}));

    MCImage rgba(src);
    ASSERT_NE(rgba.ConvertTo32Bit(), 0u);
    EXPECT_EQ(Pixels(rgba, 8), (std::vector<uint8_t>{255, 0, 0, 0, 200, 200, 200, 0}));

    // 8-bit to 16-bit palette keeps the pixel constructor's entry count of 1024.
    BlockPtr p16 = Own(MCImage::ToPalette16Block(src.GetBlock()));
    ASSERT_TRUE(p16);
    EXPECT_EQ(GetBlockField<uint32_t>(p16.get(), MCBlockOffset::PaletteEntries), 1024u);
    // The offset follows the entry count: 50 bytes of header and 1024 entries of 4 bytes. Entry 5
    // therefore starts at palette byte 20.
    EXPECT_EQ(GetImageBlockPixels(p16.get()) - BlockBytes(p16.get()), 50 + 4096);
    const unsigned char* pal = GetImageBlockPalette(p16.get());
    EXPECT_EQ(pal[20], 255);
    EXPECT_EQ(pal[21], 0);
    EXPECT_EQ(pal[4 * 300], 0);   // beyond the 256 source entries: zero bytes

    // ToGray8: indexes kept, palette made grey.
    MCImage g8(src);
    ASSERT_NE(g8.ConvertToGray8(), 0u);
    // Unlike the 16-bit route above, no luminance is taken: the pixel stays 5, and the red entry
    // it pointed to becomes grey 5.
    EXPECT_EQ(g8.GetPixels()[0], 5);
    const unsigned char* e5 = GetImageBlockPalette(g8.GetBlock()) + 20;
    EXPECT_EQ(std::vector<uint8_t>(e5, e5 + 3), (std::vector<uint8_t>{5, 5, 5}));
}

TEST(DepthConversion, ColourRoutes)
{
    MCImage src = Rgb32(2, 1, {10, 20, 30, 99, 255, 0, 0, 7});
    MCImage a(src);
    ASSERT_NE(a.ConvertTo24Bit(), 0u);
    EXPECT_EQ(Pixels(a, 6), (std::vector<uint8_t>{10, 20, 30, 255, 0, 0}));
    ASSERT_NE(a.ConvertTo32Bit(), 0u);
    // The original fourth bytes, 99 and 7, were lost on the way through 24 bits, so they come back
    // as zero.
    EXPECT_EQ(Pixels(a, 8), (std::vector<uint8_t>{10, 20, 30, 0, 255, 0, 0, 0}));
    MCImage b(src);
    ASSERT_NE(b.ConvertTo16Bit(), 0u);
    // The luminance of (10, 20, 30) is 0.299 * 10 + 0.587 * 20 + 0.114 * 30 = 18.15, stored as 18.
    EXPECT_EQ(Word(b, 0), 18);
    EXPECT_EQ(Word(b, 1), 76);
    EXPECT_EQ(Header(b).windowCenter, 127);
    MCImage c(src);
    ASSERT_NE(c.ConvertToGray8(), 0u);
    EXPECT_EQ(Pixels(c, 2), (std::vector<uint8_t>{18, 76}));
    EXPECT_EQ(Header(c).kind, MCImageKindGray8);
}

TEST(DepthConversion, SixteenBitPaletteSource)
{
    std::vector<uint16_t> px = {0, 1, 9};
    const uint8_t r[] = {0, 255, 0, 10}, g[] = {0, 0, 255, 20}, b[] = {0, 0, 0, 30};
    MCImage src(px.data(), 3, 1, 4, r, g, b);
    MCImage rgb(src);
    ASSERT_NE(rgb.ConvertTo24Bit(), 0u);
    // Index 9 is past the 4 entries: the last entry.
    EXPECT_EQ(Pixels(rgb, 9), (std::vector<uint8_t>{0, 0, 0, 255, 0, 0, 10, 20, 30}));
    MCImage g8(src);
    ASSERT_NE(g8.ConvertTo8Bit(), 0u);
    // Grey is taken from the colours and not from the indexes: black gives 0, red gives 76, and
    // the last entry (10, 20, 30) gives 18.
    EXPECT_EQ(Pixels(g8, 3), (std::vector<uint8_t>{0, 76, 18}));
    // A source that already has a 16-bit palette is duplicated byte for byte into a new block,
    // which the caller owns.
    BlockPtr copy = Own(MCImage::Gray16ToPalette16Block(src.GetBlock()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(0, std::memcmp(copy.get(), src.GetBlock(), src.GetBlockSize()));
}

TEST(DepthConversion, ApplyPalette)
{
    std::vector<uint8_t> pal(1024);
    // Red falls as blue rises, so every entry is a colour and a wrong index would show. The fourth
    // bytes stay zero from the vector.
    for (int i = 0; i < 256; ++i) {
        pal[4 * i] = uint8_t(255 - i);
        pal[4 * i + 1] = 0;
        pal[4 * i + 2] = uint8_t(i);
    }
    MCImage img = Gray16(2, 1, {1, 256}, false, 128, 256);
    img.SetPaletteIndex(-1);
    ASSERT_TRUE(img.ApplyPalette(pal.data()));
    EXPECT_EQ(Header(img).bitsPerPixel, 8);
    // The words go through the window to become indexes: under 128/256 the value 1 gives 0 and 256
    // gives 255. The new palette then colours them.
    EXPECT_EQ(Pixels(img, 2), (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(GetImageBlockPalette(img.GetBlock())[0], 255);
    EXPECT_TRUE(MCImage::IsColor(img.GetBlock()));
}

TEST(Quantiser, ExactPaletteInColourOrder)
{
    // Three colours: entries 0..2 in ascending order, the rest grey ramp.
    MCImage img = Rgb24(4, 1, {9, 9, 9, 1, 2, 3, 200, 0, 0, 1, 2, 3});
    MCImage q8(img);
    ASSERT_NE(q8.ConvertToPaletteColor(), 0u);
    const MCImageHeader h = Header(q8);
    EXPECT_EQ(h.bitsPerPixel, 8);
    EXPECT_EQ(h.kind, MCImageKindPalette8);
    EXPECT_EQ(h.paletteEntries, 256u);
    const unsigned char* pal = GetImageBlockPalette(q8.GetBlock());
    EXPECT_EQ(std::vector<uint8_t>(pal, pal + 12),
              (std::vector<uint8_t>{1, 2, 3, 0, 9, 9, 9, 0, 200, 0, 0, 0}));
    EXPECT_EQ(pal[4 * 3], 3);
    EXPECT_EQ(pal[4 * 255 + 2], 255);
    EXPECT_EQ(Pixels(q8, 4), (std::vector<uint8_t>{1, 0, 2, 0}));

    // The 16-bit form: zero entries beyond the colours, pixels at 1074.
    BlockPtr q16 = Own(QuantizeToPalette16Block(img.GetBlock()));
    ASSERT_TRUE(q16);
    const unsigned char* p16 = GetImageBlockPalette(q16.get());
    EXPECT_EQ(p16[4 * 3], 0);
    EXPECT_EQ(GetImageBlockPixels(q16.get()) - BlockBytes(q16.get()), 1074);
    uint16_t w;
    // Byte 4 is the third pixel, the red one. Copying the word out avoids reading it through a
    // pointer of another type.
    std::memcpy(&w, GetImageBlockPixels(q16.get()) + 4, 2);
    EXPECT_EQ(w, 2);
}

TEST(Quantiser, ExactAt256HistogramAt257)
{
    // 256 colours just fill the palette, and one more forces the histogram. The extra colour, k =
    // 256, wraps to (0, 0, 128), which still differs from (0, 0, 0) at k = 0.
    for (int n : {256, 257}) {
        std::vector<uint8_t> px;
        for (int i = 0; i < n; ++i) {
            // Colours spread over many bins; listed in descending order to test the sort.
            const int k = n - 1 - i;
            px.insert(px.end(), {uint8_t(k), uint8_t((k * 7) & 255), uint8_t(k / 2)});
        }
        MCImage img = Rgb24(uint32_t(n), 1, px);
        BlockPtr q = Own(QuantizeToPalette8Block(img.GetBlock()));
        ASSERT_TRUE(q);
        const unsigned char* pal = GetImageBlockPalette(q.get());
        const unsigned char* out = GetImageBlockPixels(q.get());
        if (n == 256) {
            // Exact: every pixel's entry is its own colour.
            for (int i = 0; i < n; ++i) {
                const unsigned char* e = pal + 4 * out[i];
                ASSERT_EQ(e[0], px[3 * i]);
                ASSERT_EQ(e[1], px[3 * i + 1]);
                ASSERT_EQ(e[2], px[3 * i + 2]);
            }
        } else {
            // Histogram: entries are bin corners (multiples of 16).
            for (int k = 0; k < 256; ++k)
                ASSERT_EQ(pal[4 * k] % 16 + pal[4 * k + 1] % 16 + pal[4 * k + 2] % 16, 0);
        }
    }
}

TEST(Quantiser, TwoHalvesKeepBothColours)
{
    std::vector<uint8_t> px;
    for (int i = 0; i < 512; ++i)
        px.insert(px.end(), i < 256 ? std::initializer_list<uint8_t>{10, 200, 30}
                                    : std::initializer_list<uint8_t>{250, 5, 5});
    MCImage img = Rgb24(32, 16, px);
    ASSERT_NE(img.ConvertToPaletteColor(), 0u);
    const unsigned char* pal = GetImageBlockPalette(img.GetBlock());
    EXPECT_EQ(std::vector<uint8_t>(pal, pal + 8),
              (std::vector<uint8_t>{10, 200, 30, 0, 250, 5, 5, 0}));
}

TEST(Quantiser, ThreeHundredColoursInTenBins)
{
    // 300 distinct colours in 10 bins, none of them bin 0.
    std::vector<uint8_t> px;
    std::vector<int> binOfPixel;
    for (int i = 0; i < 300; ++i) {
        const int bin = i % 10;            // bins (bin+1) * 16 in red
        // Red takes its bin from i % 10 and its low four bits from i / 10. Pixels i and i + 160
        // get the same red, so green 1 from i = 160 on separates them while staying in green bin
        // 0.
        const int red = (bin + 1) * 16 + (i / 10) % 16;
        const int green = (i / 160) & 1;   // keeps colours distinct
        px.insert(px.end(), {uint8_t(red), uint8_t(green), 0});
        // A bin number holds four bits per channel with red highest, so red bin 1 is 256. Dividing
        // by 256 and multiplying by 16 gives back the bin's corner.
        binOfPixel.push_back((bin + 1) * 256);
    }
    MCImage img = Rgb24(300, 1, px);
    BlockPtr q = Own(QuantizeToPalette8Block(img.GetBlock()));
    ASSERT_TRUE(q);
    const unsigned char* pal = GetImageBlockPalette(q.get());
    // Ten used bins leave 256 - 10 = 246 black entries in front. The used bins follow in ascending
    // order, so entry 246 has red 16 and entry 255 has red 160.
    for (int k = 0; k < 246; ++k)
        ASSERT_EQ(pal[4 * k] + pal[4 * k + 1] + pal[4 * k + 2], 0) << k;
    for (int k = 246; k < 256; ++k)
        EXPECT_EQ(pal[4 * k], 16 * (k - 245));
    const unsigned char* out = GetImageBlockPixels(q.get());
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(pal[4 * out[i]], binOfPixel[i] / 256 * 16);
}

TEST(Quantiser, RefusesDepthsItCannotRead)
{
    MCImage g8(nullptr, 4, 4, 8, false, 0, 0);
    EXPECT_EQ(QuantizeToPalette8Block(g8.GetBlock()), nullptr);
    EXPECT_EQ(QuantizeToPalette16Block(nullptr), nullptr);
    // The shared luminance table is left intact by quantising.
    MCImage img = Rgb24(2, 1, {1, 2, 3, 4, 5, 6});
    BlockPtr q = Own(QuantizeToPalette8Block(img.GetBlock()));
    EXPECT_EQ(Luminance(255, 0, 0), 76);
    EXPECT_TRUE(g_LuminanceTableBuilt.load());
}
