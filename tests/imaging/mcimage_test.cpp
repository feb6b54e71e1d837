// Image buffer: block layout, size rules, range and window defaults, colour
// tests, luminance table and the picture constructor.
#include "imagetest.h"

#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace imgtest;

// Checks how an image block is laid out and filled, by building small images and comparing
// accessor results and raw bytes with worked-out values. A block is one run of memory: a 50-byte
// header, then palette entries where the format has them, then the pixels, so a field is found by
// its offset and the pixels by the size of what precedes them. The tests go from layout and size
// limits to value range and window, colour questions, copies, luminance and construction from a
// QImage. A refused size or format shows as a null block inside the image, or as a null pointer
// from the functions that create one.
TEST(ImageBlock, HeaderOffsetsAndPixelStart)
{
    EXPECT_EQ(kImageBlockHeaderBytes, 50u);
    MCImage img(nullptr, 3, 2, 8, false, 0, 0);
    ASSERT_TRUE(img.GetBlock());
    EXPECT_EQ(img.GetPixels() - BlockBytes(img.GetBlock()), 1074);
    // Rows are packed without padding: 3 x 2 pixels add 6 bytes, where rows rounded up to 4 bytes
    // would add 8. The 1074 before them is 50 + 256 entries x 4 bytes.
    EXPECT_EQ(img.GetBlockSize(), 1074u + 6u);
    // The 8-bit header size ignores the entry count field (1024 here, 256 elsewhere).
    EXPECT_EQ(GetBlockField<uint32_t>(img.GetBlock(), MCBlockOffset::PaletteEntries), 1024u);
    // This block comes without an MCImage to own it, so the smart pointer has to release it
    // through VLFree.
    std::unique_ptr<MCImageBlock, void (*)(void*)> g8(NewGray8Block(3, 2), VLFree);
    EXPECT_EQ(GetImageBlockPixels(g8.get()) - BlockBytes(g8.get()), 1074);

    std::vector<uint16_t> px(4, 1);
    std::vector<uint8_t> tab(300, 7);
    MCImage pal(px.data(), 2, 2, 300, tab.data(), tab.data(), tab.data());
    ASSERT_TRUE(pal.GetBlock());
    // A 16-bit palette block sizes its table by the number of entries given: 50 + 300 x 4 = 1250.
    // The four 16-bit pixels then add 8 bytes.
    EXPECT_EQ(pal.GetPixels() - BlockBytes(pal.GetBlock()), 1250);
    EXPECT_EQ(pal.GetBlockSize(), 1250u + 8u);
    EXPECT_EQ(Header(pal).kind, MCImageKindPalette16);

    // Field positions, including the unaligned int32 at 22 and double at 42.
    MCImage w(nullptr, 5, 7, 16, true, 1234, 567);
    const unsigned char* b = BlockBytes(w.GetBlock());
    // Offset 22 is not a multiple of 4, so the bytes are copied out; reading through an int32_t
    // pointer there would be a misaligned access.
    int32_t centre;
    std::memcpy(&centre, b + 22, 4);
    EXPECT_EQ(centre, 1234);
    EXPECT_EQ(b[8], 16);
    EXPECT_EQ(b[10], 1);
    uint32_t count;
    std::memcpy(&count, b + 18, 4);
    // The field holds pixel bytes without the header: 5 x 7 x 2 = 70.
    EXPECT_EQ(count, 70u);
    // Written through the accessor and read back raw, so that a shifted offset shows. The double
    // takes bytes 42 to 49 and thereby ends the 50-byte header.
    SetBlockField<double>(w.GetBlock(), MCBlockOffset::AspectRatio, 1.25);
    double ar;
    std::memcpy(&ar, b + 42, 8);
    EXPECT_EQ(ar, 1.25);
}

TEST(ImageBlock, SizesCheckedBeforeAllocation)
{
    // 70000 x 70000 x 4 bytes does not fit the 32-bit pixel byte count.
    MCImage big(nullptr, 70000, 70000, 32, false, 0, 0);
    // A constructor has no return value, so a null block is how the caller learns that the size
    // was refused.
    EXPECT_EQ(big.GetBlock(), nullptr);
    EXPECT_EQ(big.GetBlockSize(), 0u);
    EXPECT_EQ(NewRGB24Block(0xFFFFFFFFu, 0xFFFFFFFFu), nullptr);
    // The low 32 bits of 2^33 are all zero, so a product cut to 32 bits would pass for an image
    // without pixels.
    EXPECT_EQ(NewGray16Block(65536, 65536, 0), nullptr);   // exactly 2^33 bytes
    uint32_t n = 0;
    EXPECT_FALSE(ImageBlockPixelBytes(65536, 32768, 32, n));
    // 65535 x 16384 x 4 is 4294901760, which is 65536 below 2^32 and so still fits. The refused
    // call before it asks for 2^33.
    EXPECT_TRUE(ImageBlockPixelBytes(65535, 16384, 32, n));
    EXPECT_EQ(n, 65535u * 16384u * 4u);
    // Header plus pixels must fit too.
    EXPECT_EQ(AllocImageBlock(1074, 0xFFFFFFFFull), nullptr);
    // A palette that cannot be described is refused, not truncated.
    std::vector<uint16_t> px(1, 0);
    uint8_t t[1] = {0};   // never read: the block is refused first
    // 0x40000000 entries of 4 bytes make exactly 2^32 palette bytes, which would wrap to 0 in 32
    // bits.
    MCImage hugePal(px.data(), 1, 1, 0x40000000u, t, t, t);
    EXPECT_EQ(hugePal.GetBlock(), nullptr);
    // Depths other than 8, 16, 24 and 32 make no block.
    MCImage twelve(nullptr, 4, 4, 12, false, 0, 0);
    EXPECT_EQ(twelve.GetBlock(), nullptr);
    EXPECT_EQ(NewMCImage(2, 2, 12, 0), nullptr);
}

TEST(ImageBlock, SixteenBitRangeAndDefaultWindow)
{
    // The expected width is maximum - minimum + 1, and the centre is the minimum plus half the
    // width, rounded up: -1000..3000 gives 4001 and -1000 + 2001 = 1001. Pixels that reach no
    // higher than 255, as in the first and last rows, get the range 0..255 instead of their own.
    struct Case {
        std::vector<int32_t> px;
        bool isSigned;
        int32_t mn, mx, centre, width;
    } cases[] = {
        {{0, 200, 13, 100}, false, 0, 255, 128, 256},
        {{100, 4095, 2000, 300}, false, 100, 4095, 2098, 3996},
        {{-1000, 3000, 0, 5}, true, -1000, 3000, 1001, 4001},
        {{0, 4095, 7, 9}, false, 0, 4095, 2048, 4096},
        {{10, 255, 30, 40}, false, 0, 255, 128, 256},
    };
    for (const Case& c : cases) {
        MCImage img = Gray16(2, 2, c.px, c.isSigned);
        const MCImageHeader h = Header(img);
        EXPECT_EQ(h.minimum, c.mn);
        EXPECT_EQ(h.maximum, c.mx);
        EXPECT_EQ(h.windowCenter, c.centre);
        EXPECT_EQ(h.windowWidth, c.width);
        EXPECT_EQ(h.kind, MCImageKindGray16);
    }
    // A window given is kept.
    MCImage given = Gray16(2, 1, {0, 4000}, false, 40, 400);
    EXPECT_EQ(Header(given).windowCenter, 40);
    EXPECT_EQ(Header(given).windowWidth, 400);
    // No pixel data: zero pixels, range 0..255.
    MCImage empty(nullptr, 4, 4, 16, false, 0, 0);
    EXPECT_EQ(Header(empty).minimum, 0);
    EXPECT_EQ(Header(empty).maximum, 255);
}

TEST(ImageBlock, RangeUpdate)
{
    MCImage img = Gray16(2, 1, {500, 900}, false, 1, 1);
    MCImageBlock* b = img.GetBlock();
    // A wrong minimum is planted so that the 500 below can come only from a new scan of the
    // pixels.
    SetBlockField<int32_t>(b, MCBlockOffset::Minimum, -7);
    UpdateImageBlockRange(b);
    EXPECT_EQ(Header(img).minimum, 500);
    EXPECT_EQ(Header(img).maximum, 900);
    EXPECT_EQ(Header(img).windowCenter, 1);   // window untouched
    std::unique_ptr<MCImageBlock, void (*)(void*)> rgb(NewRGB24Block(2, 2), VLFree);
    SetBlockField<int32_t>(rgb.get(), MCBlockOffset::Maximum, 3);
    UpdateImageBlockRange(rgb.get());
    // For a 24-bit block the update puts the fixed maximum of 255 back.
    EXPECT_EQ(GetBlockField<int32_t>(rgb.get(), MCBlockOffset::Maximum), 255);
}

TEST(ImageBlock, NewBlocksAndNewMCImage)
{
    // Only the low 16 bits of the fill value reach a 16-bit pixel: 0x10007 is stored as 7.
    std::unique_ptr<MCImage> img(NewMCImage(3, 2, 16, 0x10007));
    ASSERT_TRUE(img);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Word(*img, i), 7);
    // The 16-bit block keeps range and window at 0 although its pixels are 7. A caller that relies
    // on the range has to set it or run UpdateImageBlockRange.
    EXPECT_EQ(Header(*img).windowWidth, 0);
    EXPECT_EQ(Header(*img).maximum, 0);
    struct {
        int bits;
        int32_t kind;
        int32_t centre;
    } cases[] = {{8, 0, 128}, {24, 4, 128}, {32, 5, 128}};
    for (auto c : cases) {
        std::unique_ptr<MCImage> i2(NewMCImage(4, 4, c.bits, 0));
        ASSERT_TRUE(i2);
        EXPECT_EQ(Header(*i2).kind, c.kind);
        EXPECT_EQ(Header(*i2).windowCenter, c.centre);
        EXPECT_EQ(Header(*i2).windowWidth, 256);
        // 16 pixels give 1074 + 16 = 1090 bytes at 8 bits, 50 + 48 = 98 at 24 and 50 + 64 = 114 at
        // 32.
        EXPECT_EQ(i2->GetBlockSize(), (c.bits == 8 ? 1074u : 50u) + 16u * (c.bits / 8));
    }
}

TEST(ImageBlock, ColourTests)
{
    MCImage g8(nullptr, 2, 2, 8, false, 0, 0);
    EXPECT_FALSE(MCImage::IsColor(g8.GetBlock()));
    // One entry whose blue is a single step off grey is enough to make the whole block count as
    // colour.
    SetEntry(g8, 10, 10, 10, 11);
    EXPECT_TRUE(MCImage::IsColor(g8.GetBlock()));
    EXPECT_TRUE(g8.HasColorPalette());
    EXPECT_TRUE(MCImage::HasColorPalette8(g8.GetBlock()));
    // Entry 255 counts even in a block whose count field says otherwise.
    MCImage g8b(nullptr, 2, 2, 8, false, 0, 0);
    SetEntry(g8b, 255, 1, 0, 0);
    EXPECT_TRUE(MCImage::IsColor(g8b.GetBlock()));

    MCImage rgb = Rgb24(1, 1, {1, 2, 3});
    EXPECT_TRUE(MCImage::IsColor(rgb.GetBlock()));
    EXPECT_FALSE(rgb.HasColorPalette());
    EXPECT_FALSE(MCImage::IsPaletteBlock(rgb.GetBlock()));
    MCImage g16 = Gray16(1, 1, {5}, false);
    EXPECT_FALSE(MCImage::IsColor(g16.GetBlock()));
    EXPECT_FALSE(MCImage::IsColor(nullptr));
    EXPECT_FALSE(MCImage::HasColorPalette8(rgb.GetBlock()));
}

TEST(ImageBlock, CopiesAreIndependentBytes)
{
    MCImage a = Rgb24(2, 1, {1, 2, 3, 4, 5, 6});
    a.SetPaletteIndex(5);
    MCImage b(a);
    EXPECT_EQ(b.GetPaletteIndex(), 5);
    EXPECT_NE(a.GetBlock(), b.GetBlock());
    // Compares header and pixels in one go, over the full block size.
    EXPECT_EQ(0, std::memcmp(a.GetBlock(), b.GetBlock(), a.GetBlockSize()));
    MCImage c;
    EXPECT_EQ(c.GetBlockSize(), 0u);
    EXPECT_EQ(c.GetPixels(), nullptr);
    EXPECT_EQ(c.CopyBlock(), nullptr);
    // Copying an image without a block gives another one without a block.
    MCImage d(c);
    EXPECT_EQ(d.GetBlock(), nullptr);
    c = a;
    EXPECT_EQ(c.GetBlockSize(), a.GetBlockSize());
    // Two pixels of 3 bytes, again with no rounding up to 8.
    EXPECT_EQ(c.GetRowBytes(), 6u);
}

TEST(ImageBlock, LuminanceTable)
{
    BuildLuminanceTable();
    EXPECT_EQ(Luminance(255, 255, 255), 255);
    // 0.299 x 255 = 76.2, 0.587 x 255 = 149.7 and 0.114 x 255 = 29.1 round to 76, 150 and 29,
    // which add up to 255, so white stays white.
    EXPECT_EQ(Luminance(255, 0, 0), 76);
    EXPECT_EQ(Luminance(0, 255, 0), 150);
    EXPECT_EQ(Luminance(0, 0, 255), 29);
    EXPECT_EQ(Luminance(10, 20, 30), 18);
}

TEST(ImageBlock, PictureConstructorTakesEveryFormatAsRgb)
{
    // 24-bit picture: byte order red, green, blue in the block.
    QImage rgb(2, 1, QImage::Format_RGB32);
    rgb.setPixel(0, 0, qRgb(30, 20, 10));
    rgb.setPixel(1, 0, qRgb(1, 2, 3));
    MCImage a(rgb);
    ASSERT_TRUE(a.GetBlock());
    EXPECT_EQ(Header(a).bitsPerPixel, 24);
    EXPECT_EQ(Header(a).kind, MCImageKindRGB24);
    EXPECT_EQ(Pixels(a, 6), (std::vector<uint8_t>{30, 20, 10, 1, 2, 3}));

    // RGBA PNG round trip: colours kept, not black.
    QImage rgba(2, 1, QImage::Format_ARGB32);
    rgba.setPixel(0, 0, qRgba(200, 100, 50, 255));
    rgba.setPixel(1, 0, qRgba(10, 220, 30, 255));
    QByteArray png;
    // The buffer writes into png, which therefore has to outlive it.
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(rgba.save(&buf, "PNG"));
    QImage loaded = QImage::fromData(png, "PNG");
    // Without an alpha channel in the decoded picture, the check below would not exercise the RGBA
    // case at all.
    ASSERT_TRUE(loaded.hasAlphaChannel());
    MCImage b(loaded);
    EXPECT_EQ(Pixels(b, 6), (std::vector<uint8_t>{200, 100, 50, 10, 220, 30}));

    // Palette picture (GIF-like): colours from the colour table, not the indexes.
    QImage idx(2, 1, QImage::Format_Indexed8);
    // Indexes 1 and 2 stand for red and blue, so pixels copied as bare indexes could not match the
    // expected bytes.
    idx.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)});
    idx.setPixel(0, 0, 1);
    idx.setPixel(1, 0, 2);
    MCImage c(idx);
    EXPECT_EQ(Pixels(c, 6), (std::vector<uint8_t>{255, 0, 0, 0, 0, 255}));

    QImage grey(1, 1, QImage::Format_Grayscale16);
    grey.fill(QColor(128, 128, 128));
    MCImage d(grey);
    EXPECT_EQ(Header(d).bitsPerPixel, 24);
    // One step of tolerance allows for rounding between 16-bit and 8-bit grey.
    EXPECT_NEAR(Pixels(d, 3)[0], 128, 1);

    // The braces matter: with round brackets this line would declare a function.
    MCImage none{QImage()};
    EXPECT_EQ(none.GetBlock(), nullptr);
}
