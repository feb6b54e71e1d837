// DIB layout, conversions, quantisation and read-back; every kind of DIB we make
// loads as a BMP in Qt and in PIL.
#include "dibtest.h"

#include "imaging/dib.h"
#include "imaging/mcimage.h"
#include "support/testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <set>

using namespace dibtest;

TEST(DibLayout, StridesAndSizes)
{
    // Rows are rounded up to 4 bytes: nine 4-bit pixels need 5 bytes and take 8, and one 24-bit
    // pixel needs 3 and takes 4. A depth of 1 bit is not handled and gives stride 0.
    struct {
        int bits, width;
        uint32_t stride;
    } cases[] = {{24, 1, 4}, {24, 3, 12}, {16, 3, 8}, {4, 9, 8}, {8, 5, 8}, {32, 3, 12}, {1, 8, 0}};
    for (auto c : cases)
        EXPECT_EQ(DibStrideFor(c.width, c.bits), c.stride) << c.bits << " bits, width " << c.width;

    // Five 8-bit pixels take 8 bytes a row, so the size is 40 for the header, 1024 for 256 table
    // entries and 16 for two rows. The pixels start at 40 + 1024 = 1064.
    DibPtr d8 = Own(NewDib8(5, 2));
    EXPECT_EQ(GetDibSize(d8.get()), 40u + 1024u + 16u);
    EXPECT_EQ(GetDibBits(d8.get()) - d8.get(), 1064);
    EXPECT_EQ(Entry(d8.get(), 200), (std::vector<uint8_t>{200, 200, 200, 0}));
    const BitmapInfoHeader h = BitmapInfoHeader::Read(d8.get());
    EXPECT_EQ(h.size, 40u);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.planes, 1);
    EXPECT_EQ(h.bitCount, 8);
    EXPECT_EQ(h.clrUsed, 256u);
    DibPtr d4 = Own(NewDib4(9, 1));
    // The table has 16 entries of 4 bytes, 64 in all, and the single row is padded from 5 bytes to
    // 8.
    EXPECT_EQ(GetDibSize(d4.get()), 40u + 64u + 8u);

    // Bit fields: 12 bytes of masks after the header.
    unsigned char bf[52 + 12 * 2] = {};
    BitmapInfoHeader b;
    b.width = 3;
    b.height = 2;
    b.bitCount = 32;
    b.compression = kDibBitFields;
    b.Write(bf);
    EXPECT_EQ(GetDibSize(bf), 40u + 12u + 24u);
    EXPECT_EQ(GetDibBits(bf) - bf, 52);

    // Core header: 3-byte table entries.
    unsigned char core[12 + 3 * 256 + 8] = {};
    BitmapCoreHeader c;
    c.width = 5;
    c.height = 1;
    c.bitCount = 8;
    c.Write(core);
    EXPECT_EQ(GetDibStride(core), 8u);
    // The 12-byte header is followed by 256 entries of 3 bytes, 768 in all, and one padded row of
    // 8.
    EXPECT_EQ(GetDibSize(core), 12u + 768u + 8u);

    EXPECT_EQ(GetDibSize(nullptr), 0u);
    EXPECT_EQ(GetDibBits(static_cast<const unsigned char*>(nullptr)), nullptr);
}

TEST(DibLayout, MalformedHeadersAreRefused)
{
    unsigned char h[40] = {};
    BitmapInfoHeader b;
    b.width = -4;
    b.height = 4;
    b.bitCount = 24;
    b.Write(h);
    EXPECT_EQ(GetDibSize(h), 0u);
    // A size that does not fit 32 bits.
    b.width = 0x7FFFFFFF;
    b.height = 0x7FFFFFFF;
    b.Write(h);
    EXPECT_EQ(GetDibSize(h), 0u);
    EXPECT_EQ(CopyDib(h), nullptr);
    EXPECT_EQ(DibToPixels(h), nullptr);
    // A colour-table count that would describe gigabytes.
    b.width = 2;
    b.height = 2;
    b.bitCount = 8;
    // Multiplied by 4 in 32 bits this count wraps round to -4, which would leave a small,
    // believable total. The size must be refused before such a wrap can happen.
    b.clrUsed = 0xFFFFFFFFu;
    b.Write(h);
    EXPECT_EQ(GetDibSize(h), 0u);
    // Unknown header size.
    h[0] = 20;
    EXPECT_EQ(GetDibSize(h), 0u);
    EXPECT_TRUE(DibToBmpFile(h).isEmpty());
    EXPECT_EQ(NewDib24(-1, 1), nullptr);

    // A DIB from outside must lie within the bytes that came with it.
    DibPtr ok = Own(NewDib8(5, 2));
    // This DIB is exactly 40 + 1024 + 16 = 1080 bytes long, so 1080 is accepted and 1079 refused.
    // With 30 bytes not even the header is complete.
    EXPECT_TRUE(IsDibWithin(ok.get(), 1080));
    EXPECT_FALSE(IsDibWithin(ok.get(), 1079));
    EXPECT_FALSE(IsDibWithin(ok.get(), 30));
    EXPECT_FALSE(IsDibWithin(h, 40));
    EXPECT_FALSE(IsDibWithin(nullptr, 100));
    EXPECT_EQ(NewDib32(0x7FFFFFFF, 0x7FFFFFFF), nullptr);
}

TEST(DibConvert, FiveFiveFive)
{
    DibPtr d16 = Own(NewDib16(2, 1));
    unsigned char* px = GetDibBits(d16.get());
    // Words are stored low byte first. 0x7FFF has all three 5-bit channels at 31, and 31 shifted
    // left by 3 is 248. 0x8000 sets only the unused top bit, so it must read as black.
    px[0] = 0xFF;
    px[1] = 0x7F;   // 0x7FFF
    px[2] = 0x00;
    px[3] = 0x80;   // 0x8000
    DibPtr d24 = Own(Dib16To24(d16.get()));
    EXPECT_EQ(Bgr(d24.get(), 0, 0), (std::vector<uint8_t>{248, 248, 248}));
    EXPECT_EQ(Bgr(d24.get(), 1, 0), (std::vector<uint8_t>{0, 0, 0}));
    DibPtr d32 = Own(Dib16To32(d16.get()));
    EXPECT_EQ(Bgr(d32.get(), 0, 0, 4), (std::vector<uint8_t>{248, 248, 248, 0}));

    // Each channel keeps its top five bits: 255 gives 31, 128 gives 16 and 7 gives 0. Packed with
    // red highest, 31 * 1024 + 16 * 32 is 0x7E00.
    DibPtr src = Dib24(1, 1, {255, 128, 7});
    DibPtr w = Own(Dib24To16(src.get()));
    EXPECT_EQ(GetDibBits(w.get())[0] | (GetDibBits(w.get())[1] << 8), 0x7E00);
}

TEST(DibConvert, PaletteExpansion)
{
    DibPtr d4 = Own(NewDib4(3, 1));
    // The colour table follows the 40-byte header, and an entry is stored as blue, green, red and
    // a reserved byte, so offset 2 is red.
    unsigned char* t = d4.get() + 40;
    t[4 * 1 + 2] = 255;   // entry 1 red
    t[4 * 2 + 1] = 255;   // entry 2 green
    t[4 * 3 + 0] = 255;   // entry 3 blue
    // The high nibble is the left pixel: 0x12 holds indexes 1 and 2, and 0x30 holds index 3
    // followed by an unused nibble.
    GetDibBits(d4.get())[0] = 0x12;
    GetDibBits(d4.get())[1] = 0x30;
    DibPtr d24 = Own(Dib4To24(d4.get()));
    EXPECT_EQ(Bgr(d24.get(), 0, 0), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(Bgr(d24.get(), 1, 0), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(Bgr(d24.get(), 2, 0), (std::vector<uint8_t>{255, 0, 0}));
    DibPtr d32 = Own(Dib4To32(d4.get()));
    EXPECT_EQ(Bgr(d32.get(), 2, 0, 4), (std::vector<uint8_t>{255, 0, 0, 0}));

    DibPtr d8 = Own(NewDib8(1, 1));
    // Entry 9 is grey 9 from the default ramp, so only the reserved byte has to be set.
    d8.get()[40 + 4 * 9 + 3] = 77;   // reserved byte carried into 32 bits
    GetDibBits(d8.get())[0] = 9;
    DibPtr e32 = Own(Dib8To32(d8.get()));
    EXPECT_EQ(Bgr(e32.get(), 0, 0, 4), (std::vector<uint8_t>{9, 9, 9, 77}));

    // An index past a short colour table reads black, not the bytes after the table.
    unsigned char shortTable[40 + 8 + 4] = {};
    BitmapInfoHeader b;
    b.width = 1;
    b.height = 1;
    b.bitCount = 8;
    b.clrUsed = 2;
    b.Write(shortTable);
    // Two entries of 4 bytes end at 48, where the pixel lies. Index 200 would be looked up at byte
    // 40 + 800 = 840, far beyond this 52-byte buffer.
    shortTable[48] = 200;
    DibPtr s24 = Own(Dib8To24(shortTable));
    ASSERT_TRUE(s24);
    EXPECT_EQ(Bgr(s24.get(), 0, 0), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(DibConvert, ThirtyTwoBitCopies)
{
    DibPtr d = Dib24(2, 1, {1, 2, 3, 4, 5, 6});
    DibPtr d32 = Own(Dib24To32(d.get()));
    EXPECT_EQ(Bgr(d32.get(), 1, 0, 4), (std::vector<uint8_t>{6, 5, 4, 0}));
    DibPtr back = Own(Dib32To24(d32.get()));
    // The comparison covers the header and row padding as well as the pixels, so the round trip
    // must restore the whole DIB.
    EXPECT_EQ(0, std::memcmp(back.get(), d.get(), GetDibSize(d.get())));
    DibPtr same = Own(CopyDib32(d32.get()));
    EXPECT_EQ(0, std::memcmp(same.get(), d32.get(), GetDibSize(d32.get())));

    // Bit fields become BI_RGB with the masks dropped and a zero fourth byte.
    unsigned char bf[52 + 4] = {};
    BitmapInfoHeader b;
    b.width = 1;
    b.height = 1;
    b.bitCount = 32;
    b.compression = kDibBitFields;
    b.Write(bf);
    // The pixel starts at 52, after the 40-byte header and the 12 bytes of masks.
    bf[52] = 10;
    bf[53] = 20;
    bf[54] = 30;
    bf[55] = 40;
    DibPtr rgb = Own(CopyDib32(bf));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(BitmapInfoHeader::Read(rgb.get()).compression, kDibRgb);
    EXPECT_EQ(Bgr(rgb.get(), 0, 0, 4), (std::vector<uint8_t>{10, 20, 30, 0}));
}

TEST(DibConvert, Quantisers)
{
    // Three colours, none black: 13 black entries, then the three cells in order.
    DibPtr src = Dib24(3, 1, {32, 16, 48, 200, 100, 16, 0, 0, 240});
    DibPtr q4 = Own(QuantizeDibTo4(src.get()));
    ASSERT_TRUE(q4);
    for (int k = 0; k < 13; ++k)
        ASSERT_EQ(Entry(q4.get(), k), (std::vector<uint8_t>{0, 0, 0, 0})) << k;
    // Cells are numbered blue first, then green, then red.
    std::vector<std::vector<uint8_t>> expected = {
        {16, 96, 192, 0},   // blue 16, green 96, red 192 -> cell 1*256 + 6*16 + 12 = 364
        {48, 16, 32, 0},    // cell 3*256 + 1*16 + 2 = 786
        {240, 0, 0, 0},     // cell 15*256 = 3840
    };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Entry(q4.get(), 13 + k), expected[std::size_t(k)]);
    // Colours that are multiples of 16 are kept exactly; pixels pack high nibble first.
    DibPtr back = Own(Dib4To24(q4.get()));
    EXPECT_EQ(Bgr(back.get(), 0, 0), (std::vector<uint8_t>{48, 16, 32}));
    EXPECT_EQ(Bgr(back.get(), 2, 0), (std::vector<uint8_t>{240, 0, 0}));
    // Entries 13 to 15 are in cell order. The first pixel is cell 786, entry 14, and the second is
    // cell 364, entry 13, so they share the byte 0xED.
    EXPECT_EQ(GetDibBits(q4.get())[0], (14 << 4) | 13);

    DibPtr q8 = Own(QuantizeDibTo8(src.get()));
    ASSERT_TRUE(q8);
    // The same three cells fill the end of a 256-entry table, so they start at 256 - 3 = 253 and
    // the first pixel gets 254.
    EXPECT_EQ(Entry(q8.get(), 253), expected[0]);
    EXPECT_EQ(Index8(q8.get(), 0, 0), 254);
    EXPECT_EQ(QuantizeDibTo8(q8.get()), nullptr);   // only 24-bit input
}

TEST(DibConvert, BackToPixelsAndImages)
{
    DibPtr d = Dib24(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    unsigned char* px = DibToPixels(d.get());
    ASSERT_TRUE(px);
    // DIB rows are stored bottom-up in blue, green, red order, and 6 bytes are padded to 8. The
    // result has to be top-down, red first and without padding, which gives back the input list.
    // The caller frees it with VLFree.
    EXPECT_EQ(std::vector<uint8_t>(px, px + 12),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    VLFree(px);

    DibPtr d8 = Own(NewDib8(1, 1));
    d8.get()[40 + 4 * 3] = 50;       // entry 3 blue
    d8.get()[40 + 4 * 3 + 2] = 250;  // entry 3 red
    GetDibBits(d8.get())[0] = 3;
    std::unique_ptr<MCImage> img(DibToMCImage(d8.get()));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->GetBitsPerPixel(), 32);
    // An 8-bit DIB becomes a 32-bit image in red, green, blue order. The green of 3 is what the
    // default grey ramp left in entry 3.
    EXPECT_EQ(std::vector<uint8_t>(img->GetPixels(), img->GetPixels() + 4),
              (std::vector<uint8_t>{250, 3, 50, 0}));
    std::unique_ptr<MCImage> i24(DibToMCImage(d.get()));
    ASSERT_TRUE(i24);
    EXPECT_EQ(i24->GetBitsPerPixel(), 24);
    EXPECT_EQ(DibToMCImage(nullptr), nullptr);
}

namespace {

// Positions count from the top left, as a picture reader reports them, and not from the DIB's
// bottom row. The colours are those expected after any loss from the fixture's depth.
struct Sample {
    int x, y;
    uint8_t r, g, b;
};

// Our DIBs of every depth with a few known pixels.
struct Fixture {
    // The name also tells the PIL test which fixture is 16-bit, so it must stay "16" for that one.
    const char* name;
    DibPtr dib;
    int w, h;
    std::vector<Sample> samples;
};

// The 24-bit fixture must come first because the 32-bit and 16-bit ones are made from f[0]. Each
// fixture owns its DIB, so it can be moved but not copied.
std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> f;
    // 24-bit, width 3 (row padding), top row red/green/blue.
    f.push_back({"24", Dib24(3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90}),
                 3, 2, {{0, 0, 255, 0, 0}, {2, 0, 0, 0, 255}, {1, 1, 40, 50, 60}}});
    f.push_back({"32", Own(Dib24To32(f[0].dib.get())), 3, 2, f[0].samples});
    // Five bits per channel round down to multiples of 8: (40, 50, 60) becomes (40, 48, 56) and
    // 255 becomes 248.
    f.push_back({"16", Own(Dib24To16(f[0].dib.get())), 3, 2,
                 {{0, 0, 248, 0, 0}, {2, 0, 0, 0, 248}, {1, 1, 40, 48, 56}}});
    // An all-black source uses a single cell and leaves the other table entries black. Entry 7 can
    // then be recoloured without changing any pixel except the one pointed at it.
    DibPtr q = Own(QuantizeDibTo8(Dib24(5, 3, std::vector<uint8_t>(45, 0)).get()));
    unsigned char* t = q.get() + 40;
    t[4 * 7] = 16;       // entry 7 blue
    t[4 * 7 + 2] = 224;  // entry 7 red
    // With three rows stored bottom-up, row 2 in memory is the top one. Five pixels take 8 bytes,
    // so the byte is 2 * 8 + 4 = 20.
    GetDibBits(q.get())[2 * GetDibStride(q.get()) + 4] = 7;   // top row, last column
    f.push_back({"8", std::move(q), 5, 3, {{4, 0, 224, 0, 16}, {0, 0, 0, 0, 0}}});
    DibPtr q4 = Own(QuantizeDibTo4(Dib24(3, 1, {32, 16, 48, 200, 100, 16, 0, 0, 240}).get()));
    // The two sampled colours are multiples of 16 and survive exactly. The middle pixel would come
    // back as (192, 96, 16), so it is not sampled.
    f.push_back({"4", std::move(q4), 3, 1, {{0, 0, 32, 16, 48}, {2, 0, 0, 0, 240}}});
    return f;
}

}  // namespace

TEST(DibFiles, LoadAsBmpInQt)
{
    for (const Fixture& f : Fixtures()) {
        const QImage img = DibToQImage(f.dib.get());
        ASSERT_FALSE(img.isNull()) << f.name;
        EXPECT_EQ(img.width(), f.w) << f.name;
        EXPECT_EQ(img.height(), f.h) << f.name;
        for (const Sample& s : f.samples) {
            const QRgb p = img.pixel(s.x, s.y);
            EXPECT_EQ(qRed(p), s.r) << f.name << " at " << s.x << "," << s.y;
            EXPECT_EQ(qGreen(p), s.g) << f.name;
            EXPECT_EQ(qBlue(p), s.b) << f.name;
        }
        const QByteArray file = DibToBmpFile(f.dib.get());
        // A BMP file is a 14-byte file header, which starts with BM, followed by the DIB as it is.
        EXPECT_EQ(file.size(), qsizetype(14 + GetDibSize(f.dib.get())));
        EXPECT_EQ(file.left(2), QByteArray("BM"));
    }
}

TEST(DibFiles, LoadAsBmpInPil)
{
    VL_REQUIRE_PYTHON("PIL");
    vltest::ScratchDir dir;
    for (const Fixture& f : Fixtures()) {
        const QString path = dir.file(QString("f%1.bmp").arg(f.name));
        ASSERT_TRUE(vltest::WriteFileBytes(path, DibToBmpFile(f.dib.get())));
        // The name is a char pointer, so it is made a string to compare the text and not the
        // address.
        const bool fiveBit = std::string(f.name) == "16";
        for (const Sample& s : f.samples) {
            // Python runs once for each sample and prints the width, the height and three
            // channels, so five fields are expected.
            const vltest::ToolResult r = vltest::RunPython(
                "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]); im.load()\n"
                "r, g, b = im.convert('RGB').getpixel((int(sys.argv[2]), int(sys.argv[3])))\n"
                "print(im.size[0], im.size[1], r, g, b)\n",
                {path, QString::number(s.x), QString::number(s.y)});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            const QStringList got = QString::fromUtf8(r.out).trimmed().split(' ');
            ASSERT_EQ(got.size(), 5) << f.name;
            EXPECT_EQ(got[0].toInt(), f.w) << f.name;
            EXPECT_EQ(got[1].toInt(), f.h) << f.name;
            // The samples of the 5-bit fixture are the 5-bit value v shifted left by 3; PIL
            // widens v to v * 255 / 31 (so 31 gives 255), not by the shift.
            const auto pil = [fiveBit](uint8_t c) { return fiveBit ? (c >> 3) * 255 / 31 : int(c); };
            // Only the 16-bit fixture needs adjusting: its 48 holds the 5-bit value 6, which PIL
            // reads as 6 * 255 / 31 = 49. For the other depths the sample is compared as it
            // stands.
            const uint8_t want[3] = {s.r, s.g, s.b};
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(got[2 + c].toInt(), pil(want[c])) << f.name << " at " << s.x << "," << s.y << " channel " << c;
        }
    }
}
