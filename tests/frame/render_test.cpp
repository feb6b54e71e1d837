#include "frame/render.h"
#include "frametest.h"
#include "imaging/palettes.h"
#include <gtest/gtest.h>
#include <cstring>

using namespace frametest;

namespace {

QRgb At(const QImage& img, int x, int y = 0) { return img.pixel(x, y) & 0xFFFFFF; }
int Grey(const QImage& img, int x, int y = 0) { return qRed(img.pixel(x, y)); }
QRgb Entry(int palette, int i)
{
    uint8_t rgb0[1024];
    GetDisplayPalette(palette, rgb0);
    return qRgb(rgb0[4 * i], rgb0[4 * i + 1], rgb0[4 * i + 2]) & 0xFFFFFF;
}

std::vector<uint8_t> Ramp8()
{
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[size_t(i)] = uint8_t(i);
    return v;
}

// A VOI LUT Sequence item with the descriptor (count, first mapped, 16) and the data.
void PutVOILUT(CDicomHeader& h, uint16_t first, const std::vector<uint16_t>& data)
{
    CDicomTag sequence(0x0028, 0x3010);
    sequence.SetVR("SQ");
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    const uint16_t descriptor[3] = {uint16_t(data.size()), first, 16};
    CDicomTag d(0x0028, 0x3002, 6, descriptor);
    d.SetVR("US");
    CDicomTag lut(0x0028, 0x3006, uint32_t(data.size() * 2), data.data());
    lut.SetVR("US");
    item->InsertChildCopy(&d);
    item->InsertChildCopy(&lut);
    sequence.AddItem(item);
    h.InsertTagRaw(&sequence);
}

}  // namespace

TEST(DisplayBitmap, WindowRuleOnGreyImages)
{
    // 8-bit ramp at centre 128 width 256: the linear VOI function of DICOM is the identity.
    auto ramp = Row8(Ramp8(), 128, 256);
    SetRange(*ramp, 0, 255);
    const QImage r = MakeDisplayBitmap(nullptr, ramp.get(), false, false, 0);
    ASSERT_EQ(r.format(), QImage::Format_RGB32);
    ASSERT_EQ(r.width(), 256);
    for (int v = 0; v < 256; ++v)
        ASSERT_EQ(At(r, v), qRgb(v, v, v) & 0xFFFFFF) << v;
    const QImage inv = MakeDisplayBitmap(nullptr, ramp.get(), true, false, 0);
    EXPECT_EQ(Grey(inv, 255), 0);
    EXPECT_EQ(Grey(inv, 0), 255);

    struct Case {
        int32_t c, w, mn, mx;
        std::vector<std::pair<uint16_t, int>> values;
    };
    const Case cases[] = {
        // ((x - 1063.5) / 399 + 0.5) * 255 rounded; 0 up to 864, 255 above 1263.
        {1064, 400, 0, 4095, {{864, 0}, {865, 1}, {1065, 128}, {1263, 255}, {0, 0}, {4095, 255}, {1000, 87}}},
        // Width 0 at 100: black up to the centre, white above it.
        {100, 0, 0, 4095, {{100, 0}, {101, 255}, {102, 255}, {3000, 255}}},
        // Entirely above the maximum: every value black.
        {5000, 100, 0, 1000, {{0, 0}, {999, 0}, {1000, 0}}},
        {1100, 200, 0, 1000, {{0, 0}, {999, 0}, {1000, 0}}},
        // Values outside the block's range are clamped to it.
        {1064, 400, 900, 1200, {{0, 23}, {4000, 215}}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> px;
        for (auto& v : c.values)
            px.push_back(v.first);
        auto img = Row16(px, c.c, c.w, c.mn, c.mx);
        const QImage out = MakeDisplayBitmap(nullptr, img.get(), false, false, 0);
        ASSERT_FALSE(out.isNull());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(Grey(out, int(i)), c.values[i].second) << c.c << "/" << c.w << " value " << c.values[i].first;
    }

    // Signed pixels are read as signed.
    const int16_t s[] = {-1024, 0, 40};
    std::vector<uint16_t> words(3);
    std::memcpy(words.data(), s, sizeof s);
    auto ct = Row16(words, 40, 400, -1024, 3071, true);
    const QImage out = MakeDisplayBitmap(nullptr, ct.get(), false, false, 0);
    EXPECT_EQ(Grey(out, 0), 0);
    EXPECT_EQ(Grey(out, 1), 102);   // ((0 - 39.5) / 399 + 0.5) * 255
    EXPECT_EQ(Grey(out, 2), 128);
}

TEST(DisplayBitmap, PaddingValueStaysBlackWhenInverted)
{
    CDicomFile header;
    PutUS(header, 0x0028, 0x0120, 50);
    auto img = Row16({50, 0, 100}, 50, 100, 0, 100);
    const QImage plain = MakeDisplayBitmap(&header, img.get(), true, false, 0);
    EXPECT_EQ(Grey(plain, 0), 0);      // padding: black, not inverted
    EXPECT_EQ(Grey(plain, 1), 255);    // 0 inverted
    EXPECT_EQ(Grey(plain, 2), 0);      // 100 (255) inverted
    const QImage noHeader = MakeDisplayBitmap(nullptr, img.get(), true, false, 0);
    EXPECT_NE(Grey(noHeader, 0), 0);
}

TEST(DisplayBitmap, VOILUTReplacesTheWindow)
{
    CDicomFile header;
    // Inputs 100..103 map to outputs 0, 1000, 2000, 4000.
    PutVOILUT(header, 100, {0, 1000, 2000, 4000});
    auto img = Row16({50, 100, 101, 102, 103, 60000}, 9999, 1, 0, 65535);
    const QImage out = MakeDisplayBitmap(&header, img.get(), false, true, 0);
    const int expected[] = {0, 0, 64, 128, 255, 255};   // trunc(u / 4000 x 255 + 0.5)
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Grey(out, i), expected[i]) << i;
    const QImage inv = MakeDisplayBitmap(&header, img.get(), true, true, 0);
    EXPECT_EQ(Grey(inv, 3), 127);
    // Another palette applies on this path.
    img->SetPaletteIndex(8);
    const QImage hot = MakeDisplayBitmap(&header, img.get(), false, true, 0);
    EXPECT_EQ(At(hot, 3), Entry(8, 128));
    // An item that does not exist falls back to the window.
    img->SetPaletteIndex(0);
    const QImage missing = MakeDisplayBitmap(&header, img.get(), false, true, 5);
    EXPECT_EQ(Grey(missing, 1), 0);
    EXPECT_EQ(Grey(missing, 5), 255);

    // Outputs all equal: every pixel shows that output value, clamped to 0..255.
    CDicomFile flat;
    PutVOILUT(flat, 0, {77, 77});
    auto two = Row16({0, 1000}, 0, 1, 0, 1000);
    const QImage f = MakeDisplayBitmap(&flat, two.get(), false, true, 0);
    EXPECT_EQ(Grey(f, 0), 77);
    EXPECT_EQ(Grey(f, 1), 77);
    CDicomFile high;
    PutVOILUT(high, 0, {700});
    const QImage h = MakeDisplayBitmap(&high, two.get(), false, true, 0);
    EXPECT_EQ(Grey(h, 1), 255);
}

TEST(DisplayBitmap, DisplayPalettes)
{
    auto img = Row16({0, 2048, 4095}, 2048, 4096, 0, 4095);
    MCCustomPalette custom{};
    std::strcpy(custom.name, "Mine");
    for (int i = 0; i < 256; ++i) {
        custom.red[i] = 0x100 + i;   // only the low byte counts
        custom.green[i] = 255 - i;
        custom.blue[i] = 7;
    }
    ClearCustomPalettes();
    ASSERT_TRUE(AddCustomPalette(custom));

    const QImage grey = MakeDisplayBitmap(nullptr, img.get(), false, false, 0);
    const int mid = Grey(grey, 1);
    struct Case {
        int32_t index;
        QRgb expected;
    };
    const Case cases[] = {
        {0, Entry(0, mid)},
        {8, Entry(8, mid)},
        {12, qRgb(mid, 255 - mid, 7) & 0xFFFFFF},
        {13, Entry(0, mid)},   // past the one custom palette: the grey ramp
        {-1, Entry(0, mid)},
    };
    for (const Case& c : cases) {
        img->SetPaletteIndex(c.index);
        const QImage out = MakeDisplayBitmap(nullptr, img.get(), false, false, 0);
        EXPECT_EQ(At(out, 1), c.expected) << "palette " << c.index;
    }
    EXPECT_NE(Entry(8, mid), Entry(0, mid));
    ClearCustomPalettes();
}

TEST(DisplayBitmap, ColourImagesUseTheirOwnColours)
{
    // 8-bit with a colour palette: the block's palette as it is under the full-range window, no
    // display palette.
    auto img8 = Row8({0, 1, 2}, 128, 256);
    SetRange(*img8, 0, 255);
    unsigned char* pal = GetImageBlockPalette(img8->GetBlock());
    const uint8_t entries[3][3] = {{255, 0, 0}, {0, 128, 255}, {10, 20, 30}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(pal + 4 * i, entries[i], 3);
    ASSERT_TRUE(img8->HasColorPalette());
    img8->SetPaletteIndex(8);
    const QImage c8 = MakeDisplayBitmap(nullptr, img8.get(), true, false, 0);
    EXPECT_EQ(At(c8, 0), qRgb(255, 0, 0) & 0xFFFFFF);   // not inverted either
    EXPECT_EQ(At(c8, 1), qRgb(0, 128, 255) & 0xFFFFFF);

    // 16-bit palette image: values past the entry count show the last entry.
    const uint16_t px[] = {0, 1, 9};
    const uint8_t red[] = {255, 0}, green[] = {0, 255}, blue[] = {0, 0};
    MCImage img16(px, 3, 1, 2, red, green, blue);
    SetWindow(img16, 128, 256);
    SetRange(img16, 0, 255);
    ASSERT_TRUE(img16.HasColorPalette());
    const QImage c16 = MakeDisplayBitmap(nullptr, &img16, true, false, 0);
    EXPECT_EQ(At(c16, 0), qRgb(255, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(At(c16, 1), qRgb(0, 255, 0) & 0xFFFFFF);
    EXPECT_EQ(At(c16, 2), qRgb(0, 255, 0) & 0xFFFFFF);

    // 24- and 32-bit: each channel as stored under the full-range window, inverted on request.
    for (int bits : {24, 32}) {
        const uint8_t rgb[8] = {0, 128, 255, 0, 0, 128, 255, 0};
        MCImage img(rgb, 1, 1, bits, false, 128, 256);
        SetWindow(img, 128, 256);
        SetRange(img, 0, 255);
        img.SetPaletteIndex(8);
        EXPECT_EQ(At(MakeDisplayBitmap(nullptr, &img, false, false, 0), 0), qRgb(0, 128, 255) & 0xFFFFFF) << bits;
        EXPECT_EQ(At(MakeDisplayBitmap(nullptr, &img, true, false, 0), 0), qRgb(255, 127, 0) & 0xFFFFFF) << bits;
        // A narrower window maps the channels like grey: centre 128, width 128 spans 64..191.
        SetWindow(img, 128, 128);
        EXPECT_EQ(At(MakeDisplayBitmap(nullptr, &img, false, false, 0), 0), qRgb(0, 129, 255) & 0xFFFFFF) << bits;
        SetWindow(img, 100, 50);
        EXPECT_EQ(At(MakeDisplayBitmap(nullptr, &img, false, false, 0), 0), qRgb(0, 255, 255) & 0xFFFFFF) << bits;
    }
    EXPECT_TRUE(MakeDisplayBitmap(nullptr, nullptr, false, false, 0).isNull());
    MCImage empty;
    EXPECT_TRUE(MakeDisplayBitmap(nullptr, &empty, false, false, 0).isNull());
}

TEST(SquareThumbnail, AspectKeptAndCentredOnBlack)
{
    struct Case {
        uint32_t w, h;
        QRect picture;   // where the picture lands in the 96 x 96 thumbnail
    };
    const Case cases[] = {{300, 100, QRect(0, 32, 96, 32)}, {100, 300, QRect(32, 0, 32, 96)}};
    for (const Case& c : cases) {
        std::vector<uint8_t> white(size_t(c.w) * c.h, 255);
        MCImage img(white.data(), c.w, c.h, 8, false, 128, 256);
        SetRange(img, 0, 255);
        QImage thumb;
        ASSERT_TRUE(CreateSquareThumbnail(thumb, nullptr, &img, 96));
        ASSERT_EQ(thumb.size(), QSize(96, 96));
        EXPECT_EQ(img.GetWidth(), c.w);   // the source is left unchanged
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 96; ++x) {
                const bool inside = c.picture.contains(x, y);
                ASSERT_EQ(At(thumb, x, y) != 0, inside) << c.w << "x" << c.h << " at " << x << "," << y;
            }
    }
}

TEST(SquareThumbnail, SizedImagesKeepTheirPaletteAndDepthsPack)
{
    std::vector<uint8_t> px(64 * 64, 200);
    MCImage img(px.data(), 64, 64, 8, false, 128, 256);
    SetRange(img, 0, 255);
    img.SetPaletteIndex(8);   // not converted to 24 bits: the palette applies
    QImage thumb;
    ASSERT_TRUE(CreateSquareThumbnail(thumb, nullptr, &img, 64));
    const QRgb hot = Entry(8, 200);   // the window 128/256 keeps 200
    EXPECT_EQ(At(thumb, 10, 10), hot);

    ASSERT_TRUE(CreateSquareThumbnail(thumb, nullptr, &img, 64, 24));
    ASSERT_EQ(thumb.format(), QImage::Format_BGR888);
    EXPECT_EQ(thumb.constScanLine(0)[0], qBlue(hot));
    EXPECT_EQ(thumb.constScanLine(0)[2], qRed(hot));

    ASSERT_TRUE(CreateSquareThumbnail(thumb, nullptr, &img, 64, 16));
    ASSERT_EQ(thumb.format(), QImage::Format_RGB16);
    uint16_t word;
    std::memcpy(&word, thumb.constScanLine(0), 2);
    const int r = qRed(hot), g = qGreen(hot), b = qBlue(hot);
    EXPECT_EQ(word >> 8, (r & 0xF8) + (g >> 5));
    EXPECT_EQ(word & 0xFF, (((g & 0xF8) << 3) & 0xFF) + (b >> 3));

    img.SetPaletteIndex(0);
    ASSERT_TRUE(CreateSquareThumbnail(thumb, nullptr, &img, 64, 8));
    ASSERT_EQ(thumb.format(), QImage::Format_Indexed8);
    const int level = int((0.29 * 200 + 0.59 * 200 + 0.12 * 200 + 0.5) * 14 / 255);
    EXPECT_EQ(thumb.constScanLine(0)[0], level + 233);

    // An unsupported depth succeeds and leaves the (cleared) bitmap.
    QImage kept(8, 8, QImage::Format_RGB32);
    kept.fill(0xFFFFFFFF);
    EXPECT_TRUE(CreateSquareThumbnail(kept, nullptr, &img, 64, 15));
    EXPECT_EQ(kept.size(), QSize(8, 8));
    EXPECT_EQ(kept.pixel(0, 0) & 0xFFFFFF, 0u);
}

TEST(SquareThumbnail, FailedResizeIsReported)
{
    std::vector<uint8_t> px(16 * 16, 9);
    MCImage square(px.data(), 16, 16, 8, false, 128, 256);
    MCImage wide(px.data(), 32, 8, 8, false, 128, 256);
    QImage thumb;
    // Too large for an image block: the resize fails and nothing is read past a smaller bitmap.
    EXPECT_FALSE(CreateSquareThumbnail(thumb, nullptr, &square, 200000));
    EXPECT_FALSE(CreateSquareThumbnail(thumb, nullptr, &wide, 200000));
    EXPECT_TRUE(thumb.isNull());
    EXPECT_FALSE(CreateSquareThumbnail(thumb, nullptr, nullptr, 96));
    MCImage empty;
    EXPECT_FALSE(CreateSquareThumbnail(thumb, nullptr, &empty, 96));
    // Extreme aspect: the short side rounds to 0.
    std::vector<uint8_t> line(1000, 9);
    MCImage thin(line.data(), 1000, 1, 8, false, 128, 256);
    EXPECT_FALSE(CreateSquareThumbnail(thumb, nullptr, &thin, 96));
}
