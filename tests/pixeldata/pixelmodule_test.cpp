// Pixel description read from elements, palette tables and ultrasound regions.
#include "dicom/dicomheader.h"
#include "pixeldata/pixelmodule.h"
#include "pixeldata/usregion.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <cstring>
#include <memory>
#include <string>

namespace {

// An owning element list for the tests.
struct Elements {
    // Raw pointers that the destructor deletes one by one, so a tag added here must not be deleted
    // elsewhere, added twice or left on the stack.
    CDicomTagList list;
    ~Elements() { for (CDicomTag* t : list) delete t; }
    CDicomTag* Add(CDicomTag* t) { list.push_back(t); return t; }
    CDicomTag* Text(uint16_t g, uint16_t e, const char* v) { return Add(new CDicomTag(g, e, v)); }
    // With an empty vr the tag keeps the representation its constructor gave it; otherwise the VR
    // is set before the value. The length comes from the string, so NUL bytes inside b count.
    CDicomTag* Bytes(uint16_t g, uint16_t e, const std::string& b, const char* vr = "")
    {
        auto* t = new CDicomTag(g, e);
        if (*vr)
            t->SetVR(QLatin1String(vr));
        t->SetValue(static_cast<uint32_t>(b.size()), b.data());
        return Add(t);
    }
    // Writes each word low byte first, whatever the host's order: 40000 (0x9C40) becomes the bytes
    // 40 9C.
    CDicomTag* U16(uint16_t g, uint16_t e, std::initializer_list<uint16_t> v, const char* vr = "")
    {
        std::string b;
        for (uint16_t x : v) {
            b.push_back(static_cast<char>(x & 0xFF));
            b.push_back(static_cast<char>(x >> 8));
        }
        return Bytes(g, e, b, vr);
    }
};

// The count keeps NUL bytes in the string, and a null table turns into a text that no expected
// table equals, so a missing table fails the comparison instead of crashing it.
std::string Table(const uint8_t* t, size_t n) { return t ? std::string(reinterpret_cast<const char*>(t), n) : "<null>"; }

}  // namespace

TEST(PixelModule, CompressionNames)
{
    using namespace std::string_literals;
    // present tells a missing element from one that is there with an empty value: the first gives
    // NONE, the second UNKNOWN. uid is a std::string so that it can hold NULs.
    struct Row { const char* what; bool present; std::string uid; const char* name; };
    // The s suffix matters on the rows with a NUL: a plain literal would end there, and neither
    // the padding nor the byte after it would be part of the value.
    const Row rows[] = {
        {"absent", false, "", "NONE"},
        {"empty", true, "", "UNKNOWN"},
        {"implicit", true, "1.2.840.10008.1.2", "NONE"},
        {"explicit, NUL padded", true, "1.2.840.10008.1.2.1\0"s, "NONE"},
        {"deflated", true, "1.2.840.10008.1.2.1.99", "NONE"},
        {"big endian", true, "1.2.840.10008.1.2.2", "NONE"},
        {"papyrus", true, "1.2.840.10008.1.20", "NONE"},
        {"baseline", true, "1.2.840.10008.1.2.4.50", "JPEG"},
        {"extended", true, "1.2.840.10008.1.2.4.51", "JPEG"},
        {"lossless SV1 with space", true, "1.2.840.10008.1.2.4.70 ", "JPEG Lossless"},
        {"lossless 57", true, "1.2.840.10008.1.2.4.57", "JPEG Lossless"},
        {"JPEG-LS lossless", true, "1.2.840.10008.1.2.4.80", "JPEG-LS Lossless"},
        {"JPEG-LS lossy", true, "1.2.840.10008.1.2.4.81", "JPEG-LS Lossy"},
        {"J2K lossless", true, "1.2.840.10008.1.2.4.90", "JPEG2000 Lossless"},
        {"J2K lossy", true, "1.2.840.10008.1.2.4.91", "JPEG2000 Lossy"},
        {"RLE", true, "1.2.840.10008.1.2.5", "RLE"},
        {"HTJ2K", true, "1.2.840.10008.1.2.4.100", "UNKNOWN"},
        {"tab padded", true, "\t1.2.840.10008.1.2.5\t", "RLE"},
        {"Latin-1 blank padded", true, "1.2.840.10008.1.2.4.50\xA0", "JPEG"},
        {"bytes after a NUL", true, "1.2.840.10008.1.2.4.90\0X"s, "JPEG2000 Lossless"},
        {"blanks only", true, "    ", "UNKNOWN"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Elements el;
        if (r.present) {
            auto* ts = el.Add(new CDicomTag(0x0002, 0x0010));
            // The empty row stops at this state: the element exists with length 0 and no buffer.
            ts->SetRawValue(0, 0, nullptr);
            if (!r.uid.empty()) {
                uint8_t* b = static_cast<uint8_t*>(VLAlloc(r.uid.size()));
                // Copied by counted length and not as a C string, so blanks, tabs and bytes after
                // a NUL belong to the value under test.
                std::memcpy(b, r.uid.data(), r.uid.size());
                ts->SetRawValue(static_cast<uint16_t>(r.uid.size()), 0, b);
            }
        }
        // A new module for each row, so a name left by the row before cannot satisfy the check.
        CPixelModule pm;
        pm.ReadPixelModule(el.list);
        EXPECT_STREQ(pm.m_szCompression, r.name);
    }
}

TEST(PixelModule, SizesWindowRescaleAndAspect)
{
    // The elements go in the order a data set has them, by group and element, except for the last
    // one. The reader depends on that order, as the two elements after group 0028 show.
    Elements el;
    el.Text(0x0018, 0x1063, "33.3");
    el.Text(0x0020, 0x0013, "12");
    el.U16(0x0028, 0x0002, {3});
    el.U16(0x0028, 0x0006, {1});
    el.U16(0x0028, 0x0010, {40000});   // 32768 and above: still a size
    el.U16(0x0028, 0x0011, {65535});
    el.Text(0x0028, 0x0034, "2\\1");
    el.U16(0x0028, 0x0100, {16});
    el.U16(0x0028, 0x0101, {12});
    el.U16(0x0028, 0x0102, {11});
    // Signed samples. It stands ahead of the two range elements below, whose representation is
    // judged by it.
    el.U16(0x0028, 0x0103, {1});
    // This and the next element are list[11] and list[12] in the VR checks below; an element added
    // or removed above them shifts those indexes.
    el.U16(0x0028, 0x0106, {5}, "US");
    el.U16(0x0028, 0x0107, {5}, "OB");
    el.Text(0x0028, 0x1050, "40.7\\80");
    el.Text(0x0028, 0x1051, "400\\800");
    el.Text(0x0028, 0x1052, "-1024");
    el.Text(0x0028, 0x1053, "1");
    el.Text(0x0028, 0x1054, "HU");
    el.U16(0x0029, 0x0010, {7});   // past group 0028: not read
    el.Text(0x0020, 0x0013, "99");  // out of order after group 0028: ignored

    CPixelModule pm;
    pm.ReadPixelModule(el.list);
    EXPECT_EQ(pm.m_nRows, 40000u);
    EXPECT_EQ(pm.m_nColumns, 65535u);
    EXPECT_EQ(pm.m_nFrames, 1u);   // rows without a frame count
    // The 12 read before group 0028 stays; the later 99 does not replace it.
    EXPECT_EQ(pm.m_nInstanceNumber, 12u);
    EXPECT_DOUBLE_EQ(pm.m_dFrameTime, 33.3);
    EXPECT_EQ(pm.m_nSamplesPerPixel, 3);
    EXPECT_EQ(pm.GetSamplesPerPixel(), 3);
    EXPECT_EQ(pm.m_nPlanarConfiguration, 1);
    EXPECT_EQ(pm.m_nBitsAllocated, 16);
    EXPECT_EQ(pm.m_nBitsStored, 12);
    EXPECT_EQ(pm.m_nHighBit, 11);
    EXPECT_EQ(pm.m_nPixelRepresentation, 1);
    // The two parts of the value divided, 2 by 1.
    EXPECT_DOUBLE_EQ(pm.m_dPixelAspectRatio, 2.0);
    EXPECT_TRUE(pm.m_bWindowPresent);
    // Only the first of the two window pairs is used, and its fraction is cut off: 40.7 gives 40,
    // where rounding would give 41.
    EXPECT_EQ(pm.m_Window.nCenter, 40);
    EXPECT_EQ(pm.m_Window.nWidth, 400);
    // A slope of 1 by itself leaves this false, as FieldRules shows; here an intercept of -1024
    // and a type stand beside it.
    EXPECT_TRUE(pm.m_bRescalePresent);
    EXPECT_EQ(pm.m_dRescaleIntercept, -1024.0);
    EXPECT_EQ(pm.m_dRescaleSlope, 1.0);
    EXPECT_EQ(pm.m_nRescaleType, 0);
    // The list has no (0002,0010), the same as the absent row of CompressionNames.
    EXPECT_STREQ(pm.m_szCompression, "NONE");
    // Pixel value range elements follow the (signed) representation.
    EXPECT_EQ(el.list[11]->GetVR(), QStringLiteral("SS"));
    // Signed data changes US to SS but leaves OB alone. Unsigned data does change OB, to US, as
    // FieldRules checks.
    EXPECT_EQ(el.list[12]->GetVR(), QStringLiteral("OB"));
    // The free functions search the list by themselves and must agree with the module on the pair
    // and on the cut fraction; an empty list gives 0.
    EXPECT_EQ(FindWindowTagCenter(el.list), 40);
    EXPECT_EQ(FindWindowTagWidth(el.list), 400);
    EXPECT_EQ(FindWindowTagCenter(CDicomTagList()), 0);
}

TEST(PixelModule, FieldRules)
{
    // Each row tests two unrelated fields at once, the aspect text and the slope text. rescale
    // belongs to the slope alone.
    struct Row { const char* what; const char* aspect; double ratio; const char* slope; double slopeOut; bool rescale; };
    // The doubled backslash is one character in the value, the separator of its two parts. A ratio
    // of 0.0 means that none was taken: 1\20 would be 0.05 but is dropped, and 0\3 is refused for
    // its zero part. A slope of 0 is replaced by 1.0 and does not count as a rescale, while a
    // slope of 2 does, even without an intercept.
    const Row rows[] = {
        {"2\\1", "2\\1", 2.0, "1", 1.0, false},
        {"1\\20 dropped", "1\\20", 0.0, "0", 1.0, false},
        {"4/3 ignored", "4/3", 0.0, "2", 2.0, true},
        {"no backslash", "4", 0.0, "1", 1.0, false},
        {"leading backslash", "\\3", 0.0, "1", 1.0, false},
        {"zero part", "0\\3", 0.0, "1", 1.0, false},
        {"1\\1", "1\\1", 1.0, "1", 1.0, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Elements el;
        el.Text(0x0028, 0x0034, r.aspect);
        el.Text(0x0028, 0x1053, r.slope);
        CPixelModule pm;
        pm.ReadPixelModule(el.list);
        EXPECT_DOUBLE_EQ(pm.m_dPixelAspectRatio, r.ratio);
        EXPECT_EQ(pm.m_dRescaleSlope, r.slopeOut);
        EXPECT_EQ(pm.m_bRescalePresent, r.rescale);
        EXPECT_EQ(pm.m_nFrames, 0u);   // no rows: no frames
    }
    // Unsigned data: a non-SS range element becomes US, SS stays.
    Elements el;
    // Placed first again, so the representation is known when the range elements after it are
    // read.
    el.U16(0x0028, 0x0103, {0});
    auto* ob = el.U16(0x0028, 0x0108, {1}, "OB");
    auto* ss = el.U16(0x0028, 0x0109, {1}, "SS");
    // Out of order, but within group 0028, so it is still read, unlike the late (0020,0013) of the
    // test before. 70000 does not fit in 16 bits, so the frame count needs a wider field.
    el.Text(0x0028, 0x0008, "70000");
    CPixelModule pm;
    pm.ReadPixelModule(el.list);
    EXPECT_EQ(ob->GetVR(), QStringLiteral("US"));
    EXPECT_EQ(ss->GetVR(), QStringLiteral("SS"));
    EXPECT_EQ(pm.m_nFrames, 70000u);
}

TEST(PixelModule, PaletteTables)
{
    struct Row {
        const char* what;
        std::initializer_list<uint16_t> descriptor;   // red, green and blue alike
        std::string data;                             // red data; green and blue alike
        bool ok;
        // entries and bits are what the module reports after reading, which can differ from the
        // descriptor: 256 entries declared as 16-bit with only 256 bytes of data come out as
        // 8-bit.
        uint32_t entries;
        uint16_t bits;
        // Empty on a row that succeeds means that the table must be the ramp 0 to 255; a refused
        // row never gets as far as its table.
        std::string table;
    };
    auto words = [](std::initializer_list<uint16_t> v) {
        std::string b;
        for (uint16_t x : v) { b.push_back(char(x & 0xFF)); b.push_back(char(x >> 8)); }
        return b;
    };
    // 256 words with the values 0 to 255, low byte first. With a count of 0 in the descriptor, 512
    // bytes at two per entry give the 256 entries expected.
    std::string ramp512;
    for (int i = 0; i < 256; ++i) { ramp512.push_back(char(i)); ramp512.push_back(0); }
    // One entry decides for the whole 16-bit table. If all are below 256 the low bytes are taken;
    // a single 0x0100 switches every entry to its high byte, so 0x1234 gives 0x12. In the last row
    // 6 bytes over 2 entries make 3 bytes, or 24 bits, per entry, which is refused.
    const Row rows[] = {
        {"8-bit entries", {4, 0, 8}, "\x10\x20\x30\x40", true, 4, 8, "\x10\x20\x30\x40"},
        {"16-bit, all below 256: low bytes", {3, 0, 16}, words({1, 2, 255}), true, 3, 16, "\x01\x02\xff"},
        {"16-bit, one at 256: high bytes", {3, 0, 16}, words({0x0100, 0x1234, 0xFFFF}), true, 3, 16, "\x01\x12\xff"},
        {"count 0 from the data length", {0, 0, 16}, ramp512, true, 256, 16, ""},
        {"bits recomputed to 8", {256, 0, 16}, std::string(256, '\x07'), true, 256, 8, std::string(256, '\x07')},
        {"bits of 24 refused", {2, 0, 16}, std::string(6, '\x01'), false, 2, 16, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Elements el;
        // All three descriptors go in before the data, in the order of their element numbers.
        for (uint16_t e : {0x1101, 0x1102, 0x1103})
            el.U16(0x0028, e, r.descriptor, "US");
        for (uint16_t e : {0x1201, 0x1202, 0x1203})
            el.Bytes(0x0028, e, r.data, "OW");
        CPixelModule pm;
        EXPECT_EQ(pm.ReadPalette(el.list), r.ok);
        // A refused palette has no further promise here: its entries and bits in the row are not
        // compared.
        if (!r.ok)
            continue;
        // The three colours are fed the same values, so one property is checked on each of them.
        EXPECT_EQ(pm.m_RedDescriptor.nEntries, r.entries);
        EXPECT_EQ(pm.m_BlueDescriptor.nBits, r.bits);
        EXPECT_EQ(pm.m_nGreenDataLength, r.data.size());
        // The table is a new buffer that the caller owns and must give back with VLFree, not
        // delete.
        std::unique_ptr<uint8_t, void (*)(void*)> red(pm.GetRedTable(), VLFree);
        const std::string& expected = r.table;
        if (!expected.empty()) {
            EXPECT_EQ(Table(red.get(), r.entries), expected);
        } else {
            ASSERT_NE(red.get(), nullptr);
            // The ramp words are all below 256, so the low bytes come back unchanged.
            for (uint32_t i = 0; i < r.entries; ++i)
                EXPECT_EQ(red.get()[i], i % 256);
        }
    }
}

TEST(PixelModule, PaletteFailuresAndShortTables)
{
    // Descriptor not 6 bytes; empty data; unequal counts.
    {
        Elements el;
        // Four words make 8 bytes, where a descriptor has three words.
        el.U16(0x0028, 0x1101, {4, 0, 8, 0}, "US");
        CPixelModule pm;
        EXPECT_FALSE(pm.ReadPalette(el.list));
    }
    {
        Elements el;
        el.U16(0x0028, 0x1101, {4, 0, 8}, "US");
        // No value is set, so the red data element is present with a length of zero.
        auto* empty = el.Add(new CDicomTag(0x0028, 0x1201));
        (void)empty;
        CPixelModule pm;
        EXPECT_FALSE(pm.ReadPalette(el.list));
    }
    {
        Elements el;
        el.U16(0x0028, 0x1101, {256, 0, 8}, "US");
        el.U16(0x0028, 0x1102, {255, 0, 8}, "US");
        el.U16(0x0028, 0x1103, {256, 0, 8}, "US");
        CPixelModule pm;
        EXPECT_FALSE(pm.ReadPalette(el.list));   // 256 against 255 entries: cannot be opened
    }
    // A table shorter than its count (entries and bits recomputed by the
    // reader are not always possible): entries beyond the data are 0.
    CPixelModule pm;
    // The fields are set directly because ReadPalette would recompute them from the data length
    // and so hide the short table.
    pm.m_RedDescriptor = {6, 16};
    pm.m_pRedData = static_cast<uint8_t*>(VLAlloc(5));
    // Two whole words, 0x1000 and 0x2000, and one byte over. Both words reach 256, so their high
    // bytes 0x10 and 0x20 are taken; the odd byte makes no entry and the remaining four of the six
    // are 0. The length is passed because the literal contains NULs.
    std::memcpy(pm.m_pRedData, "\x00\x10\x00\x20\x00", 5);
    pm.m_nRedDataLength = 5;
    std::unique_ptr<uint8_t, void (*)(void*)> red(pm.GetRedTable(), VLFree);
    EXPECT_EQ(Table(red.get(), 6), std::string("\x10\x20\0\0\0\0", 6));
    pm.m_GreenDescriptor = {3, 12};   // not 8 or 16 bits: a ramp
    // The ramp 0, 1, 2 does not depend on this byte. Blue, with neither descriptor nor data, gives
    // a null table instead.
    pm.m_pGreenData = static_cast<uint8_t*>(VLAlloc(1));
    pm.m_nGreenDataLength = 1;
    std::unique_ptr<uint8_t, void (*)(void*)> green(pm.GetGreenTable(), VLFree);
    EXPECT_EQ(Table(green.get(), 3), std::string("\0\1\2", 3));
    EXPECT_EQ(pm.GetBlueTable(), nullptr);

    // Copies own their tables.
    CPixelModule copy(pm);
    // A different address with the same bytes shows a deep copy: two modules sharing one buffer
    // would both release it.
    EXPECT_NE(copy.m_pRedData, pm.m_pRedData);
    EXPECT_EQ(std::memcmp(copy.m_pRedData, pm.m_pRedData, 5), 0);
    // Assigning an empty module must drop the table held so far, not only skip the copying.
    copy = CPixelModule();
    EXPECT_EQ(copy.m_pRedData, nullptr);
    pm.Clear();
    EXPECT_EQ(pm.m_pRedData, nullptr);
    EXPECT_EQ(pm.m_RedDescriptor.nEntries, 0u);
}

namespace {

// Builds one region item and hands it to scratch, which deletes it. breakPoints sets the count
// element and the size of the Y table, while xBytes sets the size of the X table separately, so a
// test can make the two disagree.
CDicomTag* RegionItem(Elements& scratch, bool withCount, uint32_t breakPoints, uint32_t xBytes)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    auto u32 = [](uint16_t e, uint32_t v, const char* vr) {
        auto* t = new CDicomTag(0x0018, e);
        t->SetVR(QLatin1String(vr));
        t->SetValue(4, &v);
        return t;
    };
    auto u16 = [](uint16_t e, uint16_t v) {
        auto* t = new CDicomTag(0x0018, e);
        t->SetVR(QStringLiteral("US"));
        t->SetValue(2, &v);
        return t;
    };
    auto fd = [](uint16_t e, double v) {
        auto* t = new CDicomTag(0x0018, e);
        t->SetVR(QStringLiteral("FD"));
        t->SetValue(8, &v);
        return t;
    };
    item->AddItem(u16(0x6012, 1));
    item->AddItem(u16(0x6014, 2));
    item->AddItem(u32(0x6016, 3, "UL"));
    item->AddItem(u32(0x6018, 10, "UL"));
    item->AddItem(u32(0x601A, 100, "UL"));
    item->AddItem(u32(0x601C, 200, "UL"));
    // Odd on purpose for the scaling test, like the 61 below: half of either ends in .5 and shows
    // how the reader rounds.
    item->AddItem(u32(0x601E, 301, "UL"));
    // The cast keeps the bit pattern, which the signed field reads back as -5.
    item->AddItem(u32(0x6020, static_cast<uint32_t>(-5), "SL"));
    item->AddItem(u16(0x6024, 3));
    item->AddItem(u16(0x6026, 0x8003));   // 16-bit unsigned field
    item->AddItem(fd(0x602C, 0.05));
    item->AddItem(fd(0x602E, 0.1));
    item->AddItem(u32(0x603F, 40, "SL"));
    item->AddItem(u32(0x6043, 61, "SL"));
    // Without the count both tables are still added, so a reader that guessed the count from their
    // lengths would be caught.
    if (withCount)
        item->AddItem(u32(0x6050, breakPoints, "UL"));
    std::string x(xBytes, '\0');
    // Sets the lowest byte of each whole 4-byte entry, giving 1, 2, 3 for 12 bytes.
    for (uint32_t i = 0; i + 4 <= xBytes; i += 4)
        x[i] = static_cast<char>(i / 4 + 1);
    auto* xt = new CDicomTag(0x0018, 0x6052);
    xt->SetVR(QStringLiteral("UL"));
    xt->SetValue(xBytes, x.data());
    item->AddItem(xt);
    std::string y(8 * breakPoints, '\0');
    auto* yt = new CDicomTag(0x0018, 0x6054);
    yt->SetVR(QStringLiteral("FD"));
    yt->SetValue(static_cast<uint32_t>(y.size()), y.data());
    item->AddItem(yt);
    item->AddItem(new CDicomTag(0x0020, 0x0013, "1"));   // other groups are ignored
    scratch.Add(item);
    return item;
}

}  // namespace

TEST(USRegion, ReadsFieldsAndTables)
{
    // Declared before the region, so the items outlive the pointer the region keeps to its item.
    Elements scratch;
    MCUSRegion r;
    EXPECT_EQ(ReadUSRegion(&r, RegionItem(scratch, true, 3, 12), 1.0), &r);
    EXPECT_EQ(r.pItem, scratch.list.back());
    EXPECT_EQ(r.nRegionSpatialFormat, 1);
    EXPECT_EQ(r.nRegionDataType, 2);
    EXPECT_EQ(r.nRegionFlags, 3u);
    EXPECT_EQ(r.nRegionMinX0, 10u);
    EXPECT_EQ(r.nRegionMaxY1, 301u);
    EXPECT_EQ(r.nReferencePixelX0, -5);
    EXPECT_EQ(r.nPhysicalUnitsX, 3);
    EXPECT_EQ(r.nPhysicalUnitsY, 0x8003);
    EXPECT_DOUBLE_EQ(r.dPhysicalDeltaX, 0.05);
    EXPECT_EQ(r.nTableBreakPoints, 3u);
    ASSERT_EQ(r.XBreakPoints.size(), 3u);
    // The third entry, from the byte written at offset 8.
    EXPECT_EQ(r.XBreakPoints[2], 3u);
    EXPECT_EQ(r.YBreakPoints.size(), 3u);

    // A table of the wrong length is not taken; the record is reused cleanly.
    ReadUSRegion(&r, RegionItem(scratch, true, 3, 8), 1.0);
    // 8 bytes are not the 12 that three entries need. The X table is dropped on its own, and the Y
    // table with its 24 bytes is still taken.
    EXPECT_TRUE(r.XBreakPoints.empty());
    EXPECT_EQ(r.YBreakPoints.size(), 3u);
    // Without a count no table is taken.
    ReadUSRegion(&r, RegionItem(scratch, false, 3, 12), 1.0);
    // Both tables have fitting lengths for three entries here; only the count is missing. The Y
    // values and the count of the call before must be gone too.
    EXPECT_TRUE(r.XBreakPoints.empty());
    EXPECT_TRUE(r.YBreakPoints.empty());
    EXPECT_EQ(r.nTableBreakPoints, 0u);
}

TEST(USRegion, AspectScalingAndNullItem)
{
    Elements scratch;
    MCUSRegion half;
    ReadUSRegion(&half, RegionItem(scratch, false, 0, 0), 0.5);
    EXPECT_EQ(half.nRegionMinY0, 50u);
    // 301 times 0.5 is 150.5, rounded up to 151; cutting would give 150.
    EXPECT_EQ(half.nRegionMaxY1, 151u);
    // The spacing is divided by the ratio, 0.1 / 0.5, because half as many rows cover the same
    // physical height.
    EXPECT_DOUBLE_EQ(half.dPhysicalDeltaY, 0.2);
    EXPECT_EQ(half.nTMLinePositionY0, 20);
    EXPECT_EQ(half.nTMLinePositionY1, 31);
    EXPECT_EQ(half.nRegionMinX0, 10u);   // X untouched
    EXPECT_EQ(half.nReferencePixelX0, -5);

    // Above 1 the Y values grow, as the frame images do in height.
    MCUSRegion twice;
    ReadUSRegion(&twice, RegionItem(scratch, false, 0, 0), 2.0);
    EXPECT_EQ(twice.nRegionMinY0, 200u);
    EXPECT_EQ(twice.nRegionMaxY1, 602u);
    EXPECT_DOUBLE_EQ(twice.dPhysicalDeltaY, 0.05);
    EXPECT_EQ(twice.nTMLinePositionY0, 80);
    EXPECT_EQ(twice.nTMLinePositionY1, 122);
    EXPECT_EQ(twice.nRegionMinX0, 10u);   // X untouched
    EXPECT_EQ(twice.nRegionMaxX1, 200u);
    EXPECT_DOUBLE_EQ(twice.dPhysicalDeltaX, 0.05);

    MCUSRegion none;
    // Filled beforehand to show that a null item resets the region instead of leaving it as it
    // was.
    none.nRegionMinX0 = 5;
    none.XBreakPoints = {1, 2};
    EXPECT_EQ(ReadUSRegion(&none, nullptr, 0.5), &none);
    EXPECT_EQ(none.pItem, nullptr);
    EXPECT_EQ(none.nRegionMinX0, 0u);
    EXPECT_TRUE(none.XBreakPoints.empty());
    EXPECT_EQ(ReadUSRegion(nullptr, nullptr, 1.0), nullptr);

    MCUSRegionList list;
    list.Add(new MCUSRegion);
    // A null region is not stored, so the count below is 2 and the next region has index 1.
    list.Add(nullptr);
    list.Add(new MCUSRegion);
    EXPECT_EQ(list.GetCount(), 2u);
    // An index past the end gives a null current region, not the last one.
    list.m_nCurrent = 5;
    EXPECT_EQ(list.GetCurrent(), nullptr);
    list.m_nCurrent = 1;
    EXPECT_EQ(list.GetCurrent(), list.GetAt(1));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}
