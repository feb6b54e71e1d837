// Orientation elements and overlay planes under the image transforms: in
// register with the pixels after every turn and flip.
#include "dicom/dicomheader.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

using vltest::ScratchDir;

namespace {

// Stores the text exactly as given, through a raw value and a VLAlloc block that is not freed
// here. Callers therefore write the padding space themselves, as in "G ". An empty text still asks
// for one byte, so the allocation is never of size 0.
void SetText(CDicomHeader& h, uint16_t g, uint16_t e, const char* text)
{
    CDicomTag t(g, e);
    const uint32_t n = uint32_t(std::strlen(text));
    auto* block = static_cast<uint8_t*>(VLAlloc(n ? n : 1));
    std::memcpy(block, text, n);
    t.SetRawValue(uint16_t(n), 0, block);
    ASSERT_TRUE(h.InsertTag(&t));
}

void SetUS(CDicomHeader& h, uint16_t g, uint16_t e, uint16_t v)
{
    CDicomTag t(g, e, 2, &v);
    ASSERT_TRUE(h.InsertTag(&t));
}

void SetBytes(CDicomHeader& h, uint16_t g, uint16_t e, const std::vector<uint8_t>& bytes)
{
    CDicomTag t(g, e, uint32_t(bytes.size()), bytes.data());
    ASSERT_TRUE(h.InsertTag(&t));
}

// A graphics plane of c columns and r rows (frames one after the other) with the given set pixels.
void AddPlane(CDicomHeader& h, uint16_t group, uint32_t c, uint32_t r, const std::vector<uint32_t>& set,
              const char* type = "G ", int frames = 1)
{
    // Rows go to element 0010 and columns to 0011, the reverse of this function's parameter order.
    SetUS(h, group, 0x0010, uint16_t(r));
    SetUS(h, group, 0x0011, uint16_t(c));
    SetText(h, group, 0x0040, type);
    // One-digit frame counts get a space to make the text even; two digits are even already.
    if (frames > 1)
        SetText(h, group, 0x0015, frames < 10 ? (std::to_string(frames) + " ").c_str() : std::to_string(frames).c_str());
    // Rounds the bits up to whole bytes and then to an even count: 3 x 2 pixels are 6 bits, 1
    // byte, stored as 2. The 64-bit product keeps large planes from overflowing. Frames follow one
    // another without filler bits, so bit numbers simply run on into the next frame.
    std::vector<uint8_t> data(((uint64_t(c) * r * frames + 7) / 8 + 1) & ~std::size_t(1), 0);
    // Pixel p is bit p % 8 of byte p / 8, lowest bit first: pixel 0 gives 0x01 in the first byte,
    // pixel 11 gives 0x08 in the second.
    for (uint32_t p : set)
        data[p / 8] = uint8_t(data[p / 8] | (1u << (p % 8)));
    SetBytes(h, group, 0x3000, data);
}

std::string Text(const CDicomTag* t) { return t ? std::string(reinterpret_cast<const char*>(t->GetData()), t->GetLength()) : "<none>"; }

// The element must exist, as there is no check for null.
uint32_t U(const CDicomHeader& h, uint16_t g, uint16_t e) { return h.FindTag(g, e)->GetUnsignedValue(); }

// Lists the numbers of the set bits in rising order, the inverse of the packing in AddPlane. It
// walks the whole stored value, filler bits included, so a stray bit behind the last pixel also
// fails a comparison.
std::vector<uint32_t> SetBits(const CDicomHeader& h, uint16_t group)
{
    std::vector<uint32_t> out;
    const CDicomTag* d = h.FindTag(group, 0x3000);
    for (uint32_t i = 0; i < d->GetLength() * 8; ++i)
        if (d->GetData()[i / 8] & (1u << (i % 8)))
            out.push_back(i);
    return out;
}

using GeometryOp = void (CDicomHeader::*)(CDicomTag*&, CDicomTag*&);

// Ties together the three calls that make up one transform: on the pixels, on the overlay planes
// and on the orientation elements. If one of them turned the other way, the marker test would find
// overlay or orientation out of step with the image.
struct Transform {
    const char* name;
    std::function<bool(MCImage&)> image;
    void (CDicomHeader::*overlays)();
    GeometryOp geometry;
};

// The order matters to callers that use the index: 0 to 4 are left, right, half turn, horizontal
// and vertical flip. The table is built once, on the first call.
const std::array<Transform, 5>& Transforms()
{
    static const std::array<Transform, 5> t = {{
        {"left", [](MCImage& m) { return m.Rotate90(0); }, &CDicomHeader::RotateOverlaysLeft,
         &CDicomHeader::RotateGeometryLeft},
        {"right", [](MCImage& m) { return m.Rotate90(1); }, &CDicomHeader::RotateOverlaysRight,
         &CDicomHeader::RotateGeometryRight},
        {"half", [](MCImage& m) { return m.Rotate180(); }, &CDicomHeader::RotateOverlays180,
         &CDicomHeader::RotateGeometry180},
        {"flipH", [](MCImage& m) { return m.FlipHorizontal(); }, &CDicomHeader::FlipOverlaysHorizontal,
         &CDicomHeader::FlipGeometryHorizontal},
        {"flipV", [](MCImage& m) { return m.FlipVertical(); }, &CDicomHeader::FlipOverlaysVertical,
         &CDicomHeader::FlipGeometryVertical},
    }};
    return t;
}

// The document's order: frames, then overlays, then the orientation.
void Apply(const Transform& t, MCImage& img, CDicomHeader& h)
{
    // A failure here returns from this helper alone, so the header stays as it was while the
    // caller goes on.
    ASSERT_TRUE(t.image(img));
    (h.*t.overlays)();
    // The two pointers are outputs for the changed orientation elements; this helper has no use
    // for them.
    CDicomTag *o = nullptr, *p = nullptr;
    (h.*t.geometry)(o, p);
}

struct V3 {
    double x, y, z;
};

// Patient-space step from pixel a to pixel b (square pixels).
V3 Step(const CDicomHeader& h, int ax, int ay, int bx, int by)
{
    // The first three values are the direction of growing x, the last three that of growing y.
    // From (2, 1) to (5, 3) with 0.6\0.8\0 and 0\0\-1 the step is 3 times the first plus 2 times
    // the second: (1.8, 2.4, -2).
    double r[3], c[3];
    EXPECT_TRUE(h.GetImageOrientation(r[0], r[1], r[2], c[0], c[1], c[2]));
    const double dx = bx - ax, dy = by - ay;
    return {dx * r[0] + dy * c[0], dx * r[1] + dy * c[1], dx * r[2] + dy * c[2]};
}

}  // namespace

TEST(HeaderGeometry, OrientationText)
{
    // A left turn makes the old column direction the new row direction and the negated old row
    // direction the new column direction. Negated zeros are written as -0.000000. The half turn
    // has six signs, which makes 59 characters, so it alone ends in a padding space.
    struct Case {
        GeometryOp op;
        const char* expect;
    } cases[] = {
        {&CDicomHeader::RotateGeometryLeft, "0.000000\\1.000000\\0.000000\\-1.000000\\-0.000000\\-0.000000"},
        {&CDicomHeader::RotateGeometry180, "-1.000000\\-0.000000\\-0.000000\\-0.000000\\-1.000000\\-0.000000 "},
        {&CDicomHeader::RotateGeometryRight, "-0.000000\\-1.000000\\-0.000000\\1.000000\\0.000000\\0.000000"},
        {&CDicomHeader::FlipGeometryHorizontal, "-1.000000\\-0.000000\\-0.000000\\0.000000\\1.000000\\0.000000"},
        {&CDicomHeader::FlipGeometryVertical, "1.000000\\0.000000\\0.000000\\-0.000000\\-1.000000\\-0.000000"},
    };
    for (const Case& c : cases) {
        CDicomHeader h;
        SetText(h, 0x0020, 0x0037, "1\\0\\0\\0\\1\\0 ");
        // The second pointer starts with a junk value, so the test sees whether the call resets it
        // to null when the header has no Patient Orientation.
        CDicomTag *o = nullptr, *p = reinterpret_cast<CDicomTag*>(1);
        (h.*c.op)(o, p);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o, h.FindTag(0x0020, 0x0037));
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(Text(o), c.expect);
        EXPECT_EQ(o->GetLength() % 2, 0u);
        EXPECT_EQ(h.FindTag(0x0020, 0x0020), nullptr);   // nothing added
    }
    // Four quarter turns one way, or two half turns, give the start back.
    for (GeometryOp op : {&CDicomHeader::RotateGeometryLeft, &CDicomHeader::RotateGeometryRight}) {
        CDicomHeader h;
        SetText(h, 0x0020, 0x0037, "0.6\\0.8\\0\\0\\0\\-1");
        // Left unset because each call writes both. After four turns every value has been negated
        // twice, so no -0.000000 remains in the text.
        CDicomTag *o, *p;
        for (int i = 0; i < 4; ++i)
            (h.*op)(o, p);
        EXPECT_EQ(Text(o), "0.600000\\0.800000\\0.000000\\0.000000\\0.000000\\-1.000000");
    }
}

TEST(HeaderGeometry, PatientOrientationInPlace)
{
    // The same turns expressed in letters, where negating means the opposite: A and P, L and R, H
    // and F. A left turn of A\F puts F first and then P, the opposite of A. With several letters
    // each one is exchanged, so LP becomes RA. A single value has no pair to turn and stays as it
    // is.
    struct Case {
        const char* start;
        GeometryOp op;
        const char* expect;
    } cases[] = {
        {"A\\F ", &CDicomHeader::RotateGeometryLeft, "F\\P "},
        {"A\\F ", &CDicomHeader::RotateGeometryRight, "H\\A "},
        {"L\\P ", &CDicomHeader::RotateGeometry180, "R\\A "},
        {"L\\P ", &CDicomHeader::FlipGeometryVertical, "L\\A "},
        {"L\\P ", &CDicomHeader::FlipGeometryHorizontal, "R\\P "},
        {"LP\\FH ", &CDicomHeader::RotateGeometryLeft, "FH\\RA "},
        {"LP\\FH ", &CDicomHeader::RotateGeometryRight, "HF\\LP "},
        {"L ", &CDicomHeader::FlipGeometryVertical, "L "},
    };
    for (const Case& c : cases) {
        CDicomHeader h;
        SetText(h, 0x0020, 0x0020, c.start);
        // The mirror of the check above: here the first pointer holds junk and must come back
        // null, since there is no image orientation to change.
        CDicomTag *o = reinterpret_cast<CDicomTag*>(1), *p = nullptr;
        (h.*c.op)(o, p);
        EXPECT_EQ(o, nullptr);
        ASSERT_EQ(p, h.FindTag(0x0020, 0x0020));
        EXPECT_EQ(Text(p), c.expect) << c.start;
        EXPECT_EQ(h.FindTag(0x0020, 0x0037), nullptr);
    }
    // Five orientation values: left alone, Patient Orientation still changed.
    CDicomHeader h;
    SetText(h, 0x0020, 0x0037, "1\\0\\0\\0\\1 ");
    SetText(h, 0x0020, 0x0020, "L\\P ");
    CDicomTag *o, *p;
    h.RotateGeometry180(o, p);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(Text(h.FindTag(0x0020, 0x0037)), "1\\0\\0\\0\\1 ");
    EXPECT_EQ(Text(p), "R\\A ");
}

TEST(OverlayTransform, BitPackingOfTurnsAndFlips)
{
    // 3 columns, 2 rows, top-left pixel set (byte 0x01).
    CDicomHeader a;
    AddPlane(a, 0x6000, 3, 2, {0});
    // Clockwise, (x, y) moves to (rows - 1 - y, x): (0, 0) lands on (1, 0) of a plane 2 wide, bit
    // 1, so the byte is 0x02.
    a.RotateOverlaysRight();
    EXPECT_EQ(U(a, 0x6000, 0x0011), 2u);
    EXPECT_EQ(U(a, 0x6000, 0x0010), 3u);
    EXPECT_EQ(a.FindTag(0x6000, 0x0010)->GetLength(), 2u);
    EXPECT_EQ(a.FindTag(0x6000, 0x3000)->GetLength(), 2u);
    EXPECT_EQ(a.FindTag(0x6000, 0x3000)->GetData()[0], 0x02);

    CDicomHeader b;
    AddPlane(b, 0x6000, 3, 2, {0});
    // The steps on this plane build on each other: (0, 0) goes to (2, 0), bit 2 or 0x04; the
    // vertical flip takes it to (2, 1), bit 5; the half turn brings it back to bit 0.
    b.FlipOverlaysHorizontal();
    EXPECT_EQ(b.FindTag(0x6000, 0x3000)->GetData()[0], 0x04);
    EXPECT_EQ(b.FindTag(0x6000, 0x3000)->GetLength(), 2u);
    b.FlipOverlaysVertical();
    EXPECT_EQ(SetBits(b, 0x6000), (std::vector<uint32_t>{5}));
    b.RotateOverlays180();
    EXPECT_EQ(SetBits(b, 0x6000), (std::vector<uint32_t>{0}));
    b.RotateOverlaysLeft();   // top-left goes bottom-left of a 2 x 3 plane
    EXPECT_EQ(SetBits(b, 0x6000), (std::vector<uint32_t>{4}));
}

TEST(OverlayTransform, WhichGroupsAreScanned)
{
    // 6000 and 6004 with nothing in 6002: the scan ends at 6002.
    CDicomHeader h;
    AddPlane(h, 0x6000, 3, 2, {0});
    AddPlane(h, 0x6004, 3, 2, {0});
    // The flip would move pixel 0 of a 3-wide row to bit 2. That happens in 6000 but not in 6004,
    // which lies behind the gap.
    h.FlipOverlaysHorizontal();
    EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{2}));
    EXPECT_EQ(SetBits(h, 0x6004), (std::vector<uint32_t>{0}));

    // ROI planes are left alone; a 1-byte Overlay Rows skips the group.
    CDicomHeader r;
    AddPlane(r, 0x6000, 3, 2, {0}, "R ");
    // The type is matched without regard to case or a leading space, so this plane is flipped like
    // a "G " one.
    AddPlane(r, 0x6002, 3, 2, {0}, " g");
    AddPlane(r, 0x6004, 3, 2, {0});
    uint8_t one = 2;
    CDicomTag bad(0x6004, 0x0010, 1, &one);
    bad.m_Value.m_nShortLength = 1;   // kept odd on purpose
    // The length was set back to 1 after construction, and the raw insertion is used to bring the
    // element in that way.
    r.InsertTagRaw(&bad);
    r.FlipOverlaysHorizontal();
    EXPECT_EQ(SetBits(r, 0x6000), (std::vector<uint32_t>{0}));

    // A plane of 65535 x 65535 pixels with a few bytes of data: no buffer holds it, skipped.
    CDicomHeader huge;
    AddPlane(huge, 0x6000, 3, 2, {0});
    // About 4.3 thousand million pixels would need over 536 million bytes, while the stored value
    // has 2. Turning and resizing must both leave the group as it is, its size elements included.
    SetUS(huge, 0x6000, 0x0010, 65535);
    SetUS(huge, 0x6000, 0x0011, 65535);
    huge.RotateOverlaysRight();
    huge.ApplyImageSize(2, 2);
    EXPECT_EQ(SetBits(huge, 0x6000), (std::vector<uint32_t>{0}));
    EXPECT_EQ(U(huge, 0x6000, 0x0011), 65535u);
    EXPECT_EQ(SetBits(r, 0x6002), (std::vector<uint32_t>{2}));
    EXPECT_EQ(SetBits(r, 0x6004), (std::vector<uint32_t>{0}));
}

TEST(OverlayTransform, NewSizes)
{
    CDicomHeader s;
    // Marks the top-left, top-right and bottom-right corners. At 256 x 256 the plane needs 65,536
    // bits, which are the 8,192 bytes expected below.
    AddPlane(s, 0x6000, 512, 512, {0, 511, 512 * 511 + 511});
    s.ApplyImageSize(256, 256);
    EXPECT_EQ(s.FindTag(0x6000, 0x3000)->GetLength(), 8192u);
    EXPECT_EQ(U(s, 0x6000, 0x0010), 256u);
    EXPECT_EQ(U(s, 0x6000, 0x0011), 256u);
    EXPECT_EQ(SetBits(s, 0x6000).front(), 0u);

    // Canvas 4 x 4 to 6 x 4 at the top left: 24 bits stored as 4 bytes.
    CDicomHeader c;
    std::vector<uint32_t> all(16);
    for (uint32_t i = 0; i < 16; ++i)
        all[i] = i;
    AddPlane(c, 0x6000, 4, 4, all);
    c.ApplyCanvasSize(6, 4, 0);
    EXPECT_EQ(U(c, 0x6000, 0x0010), 4u);
    EXPECT_EQ(U(c, 0x6000, 0x0011), 6u);
    EXPECT_EQ(c.FindTag(0x6000, 0x3000)->GetLength(), 4u);
    // Each row now starts 6 bits after the one before instead of 4, so old bit 4, the start of the
    // second row, is expected at 6. The two new columns stay clear.
    std::vector<uint32_t> expect;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            expect.push_back(y * 6 + x);
    EXPECT_EQ(SetBits(c, 0x6000), expect);

    // Crop to (10, 20, 109, 69): 100 x 50, 625 bytes (stored even).
    CDicomHeader k;
    // The pixels are the first and last inside the rectangle and one in the row just below it.
    // Both corners of the rectangle belong to it: 109 - 10 + 1 = 100 columns and 69 - 20 + 1 = 50
    // rows.
    AddPlane(k, 0x6000, 200, 100, {20 * 200 + 10, 69 * 200 + 109, 70 * 200 + 10});
    k.ApplyCrop(10, 20, 109, 69);
    EXPECT_EQ(U(k, 0x6000, 0x0011), 100u);
    EXPECT_EQ(U(k, 0x6000, 0x0010), 50u);
    EXPECT_EQ(k.FindTag(0x6000, 0x3000)->GetLength(), 626u);
    // (109, 69) becomes (99, 49), bit 4,999. The pixel of row 70 is gone.
    EXPECT_EQ(SetBits(k, 0x6000), (std::vector<uint32_t>{0, 49 * 100 + 99}));
}

TEST(OverlayTransform, CropOfASmallerPlaneIntersects)
{
    // A 20 x 10 plane under an image that is cropped to (15, 5, 59, 39).
    CDicomHeader h;
    AddPlane(h, 0x6000, 20, 10, {5 * 20 + 15, 9 * 20 + 19, 0});
    // The plane ends at column 19 and row 9, so 5 x 5 pixels remain. (15, 5) becomes bit 0, (19,
    // 9) becomes 4 * 5 + 4 = 24, and (0, 0) falls outside.
    h.ApplyCrop(15, 5, 59, 39);
    EXPECT_EQ(U(h, 0x6000, 0x0011), 5u);
    EXPECT_EQ(U(h, 0x6000, 0x0010), 5u);
    EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{0, 24}));

    // A rectangle wholly beyond the plane: nothing of the plane remains.
    CDicomHeader o;
    AddPlane(o, 0x6000, 20, 10, {0, 199});
    o.ApplyCrop(25, 0, 40, 5);
    // The plane is cleared but not removed: the data element is still there to be read, and the
    // column count stays 20.
    EXPECT_TRUE(SetBits(o, 0x6000).empty());
    EXPECT_EQ(U(o, 0x6000, 0x0011), 20u);

    // A rectangle the frames cannot take leaves the plane alone.
    CDicomHeader n;
    AddPlane(n, 0x6000, 20, 10, {0});
    n.ApplyCrop(-1, 0, 5, 5);
    EXPECT_EQ(SetBits(n, 0x6000), (std::vector<uint32_t>{0}));
    EXPECT_EQ(U(n, 0x6000, 0x0011), 20u);
}

TEST(OverlayTransform, MultiFramePlanesFrameByFrame)
{
    // Two 3 x 2 frames: top-left set in frame 0, bottom-right in frame 1.
    CDicomHeader h;
    // Each frame has 6 pixels, so bit 11 is the last pixel of the second one.
    AddPlane(h, 0x6000, 3, 2, {0, 6 + 5}, "G ", 2);
    h.FlipOverlaysHorizontal();
    // Mirroring stays within a frame: bit 5 of the second frame goes to 3 of the same frame, not
    // across into the first.
    EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{2, 6 + 3}));
    h.RotateOverlaysRight();   // 2 x 3 frames now
    EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{5, 6 + 0}));
    // The wider canvas moves the start of the second frame from bit 6 to bit 9. In the first, (1,
    // 2) goes from bit 5 to 2 * 3 + 1 = 7.
    h.ApplyCanvasSize(3, 3, 0);
    EXPECT_EQ(U(h, 0x6000, 0x0011), 3u);
    EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{2 * 3 + 1, 9 + 0}));
    EXPECT_EQ(h.FindTag(0x6000, 0x3000)->GetLength(), 4u);   // 18 bits
}

TEST(OverlayTransform, MarkerStaysOnItsAnatomyAfterEveryTransform)
{
    // A 7 x 5 CT frame whose every pixel has its own value, an overlay marker on
    // pixel (2, 1), and an oblique orientation. After every transform and every
    // pair of transforms the marker sits on the pixel of the same value, and the
    // patient-space step between two anatomy pixels is unchanged.
    constexpr int W = 7, H = 5;
    // The two points differ by 3 in x and 2 in y, so swapped axes or a wrong sign would change the
    // step between them.
    constexpr int ax = 2, ay = 1, bx = 5, by = 3;
    // Distinct values let a pixel be found again after any turn: (2, 1) is index 9 and holds 1009,
    // (5, 3) is index 26 and holds 1026.
    std::vector<int32_t> ids(W * H);
    for (int i = 0; i < W * H; ++i)
        ids[i] = 1000 + i;
    auto build = [&](MCImage& img, CDicomHeader& h) {
        std::vector<uint16_t> px(ids.begin(), ids.end());
        img = MCImage(px.data(), W, H, 16, false, 0, 0);
        SetText(h, 0x0008, 0x0060, "CT");
        SetText(h, 0x0020, 0x0037, "0.6\\0.8\\0\\0\\0\\-1");
        SetText(h, 0x0020, 0x0020, "LA\\F ");
        AddPlane(h, 0x6000, W, H, {uint32_t(ay * W + ax)});
    };
    const V3 before = [&] {
        CDicomHeader h;
        MCImage img;
        build(img, h);
        return Step(h, ax, ay, bx, by);
    }();
    auto find = [](const MCImage& img, int32_t id, int& x, int& y) {
        // Searches the image for the value and returns its place, taking pixels as 16 bits with no
        // gap between rows. If the value is not found, x and y keep the -1 they start with.
        for (uint32_t i = 0; i < img.GetWidth() * img.GetHeight(); ++i) {
            uint16_t v;
            std::memcpy(&v, img.GetPixels() + 2 * i, 2);
            if (v == id) {
                x = int(i % img.GetWidth());
                y = int(i / img.GetWidth());
                return;
            }
        }
        FAIL() << "value " << id << " lost";
    };
    // Five single transforms and 25 ordered pairs, 30 sequences in all. Pairs include the same
    // transform twice and both orders of two different ones.
    std::vector<std::vector<int>> sequences;
    for (int i = 0; i < 5; ++i) {
        sequences.push_back({i});
        for (int j = 0; j < 5; ++j)
            sequences.push_back({i, j});
    }
    for (const std::vector<int>& seq : sequences) {
        std::string name;
        for (int k : seq)
            name += std::string(Transforms()[k].name) + " ";
        CDicomHeader h;
        MCImage img;
        build(img, h);
        for (int k : seq)
            Apply(Transforms()[k], img, h);
        // The marker's bit number below is computed with the image's width, so plane and image
        // must agree in size first. As the frame is 7 x 5, a quarter turn applied to just one of
        // them shows here.
        ASSERT_EQ(U(h, 0x6000, 0x0011), img.GetWidth()) << name;
        ASSERT_EQ(U(h, 0x6000, 0x0010), img.GetHeight()) << name;
        int mx = -1, my = -1, px2 = -1, py2 = -1;
        find(img, ids[ay * W + ax], mx, my);
        find(img, ids[by * W + bx], px2, py2);
        EXPECT_EQ(SetBits(h, 0x6000), (std::vector<uint32_t>{uint32_t(my) * img.GetWidth() + uint32_t(mx)})) << name;
        const V3 after = Step(h, mx, my, px2, py2);
        // The direction values pass through text with six decimals, so the comparison allows a
        // small difference.
        EXPECT_NEAR(after.x, before.x, 1e-6) << name;
        EXPECT_NEAR(after.y, before.y, 1e-6) << name;
        EXPECT_NEAR(after.z, before.z, 1e-6) << name;
    }
}

TEST(OverlayTransform, PydicomReadsTheTurnedPlane)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString source = dir.file("ct.dcm"), out = dir.file("turned.dcm");
    // A CT file with a 6 x 4 frame and an overlay marker at column 1, row 0.
    const vltest::ToolResult made = vltest::RunPython(
        "import sys, numpy as np, pydicom\n"
        "from pydicom.dataset import Dataset, FileMetaDataset\n"
        "ds = Dataset(); ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'; ds.SOPInstanceUID = '1.2.3.4.5'\n"
        "ds.Modality = 'CT'; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]; ds.PatientOrientation = ['L', 'P']\n"
        "ds.Rows = 4; ds.Columns = 6; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'\n"
        "ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0\n"
        "ds.PixelData = np.arange(24, dtype=np.uint16).tobytes()\n"
        "ov = np.zeros((4, 6), dtype=np.uint8); ov[0, 1] = 1\n"
        "ds.add_new(0x60000010, 'US', 4); ds.add_new(0x60000011, 'US', 6)\n"
        "ds.add_new(0x60000040, 'CS', 'G'); ds.add_new(0x60000050, 'SS', [1, 1])\n"
        "ds.add_new(0x60000100, 'US', 1); ds.add_new(0x60000102, 'US', 0)\n"
        "ds.add_new(0x60003000, 'OW', pydicom.pixels.pack_bits(ov.ravel()) if hasattr(pydicom, 'pixels') and hasattr(pydicom.pixels, 'pack_bits') else pydicom.pixel_data_handlers.numpy_handler.pack_bits(ov.ravel()))\n"
        "ds.file_meta = FileMetaDataset(); ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'\n"
        "ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID; ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID\n"
        "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
        "ds.save_as(sys.argv[1], write_like_original=False)\n",
        {source});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    CDicomHeader h;
    ASSERT_TRUE(h.Read(source));
    // Overlay and orientation are turned without the pixels here; the check concerns how pydicom
    // reads these elements from the written file.
    h.RotateOverlaysRight();
    CDicomTag *o, *p;
    h.RotateGeometryRight(o, p);
    ASSERT_TRUE(h.Write(out));
    // Turned clockwise, (1, 0) of a 6 x 4 frame lands on (3, 1) of a 4 x 6 frame.
    const vltest::ToolResult read = vltest::RunPython(
        "import sys, numpy as np, pydicom\n"
        "ds = pydicom.dcmread(sys.argv[1])\n"
        "a = ds.overlay_array(0x6000)\n"
        "print(a.shape[0], a.shape[1], *[int(v) for v in np.argwhere(a)[0]], int(a.sum()))\n"
        "print([float(v) for v in ds.ImageOrientationPatient], '\\\\'.join(ds.PatientOrientation))\n",
        {out});
    ASSERT_EQ(read.exitCode, 0) << read.err.toStdString();
    const QStringList lines = QString::fromUtf8(read.out).trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2) << read.out.toStdString();
    // Six rows, four columns, the marker at row 1 and column 3, and a sum of 1 to show that no
    // other bit is set. The script prints the row before the column.
    EXPECT_EQ(lines[0].trimmed().toStdString(), "6 4 1 3 1");
    // The new row direction is the negated old column direction, hence -1 in y and A as the
    // opposite of P. The new column direction is the old row direction, L.
    EXPECT_EQ(lines[1].trimmed().toStdString(), "[-0.0, -1.0, -0.0, 1.0, 0.0, 0.0] A\\L");
}
