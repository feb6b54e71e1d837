// Parser and detection edge cases on hand-made bytes.
#include "bytebuilder.h"
#include "dicom/dicomheader.h"
#include "support/testsupport.h"
#include <QFile>

using vlbytes::Bytes;
using vlbytes::ImageStart;
using vlbytes::Part10;

namespace {

bool ReadBytes(CDicomHeader& h, const QByteArray& bytes)
{
    return h.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
}

const CDicomTag7FE0* Pixels(const CDicomHeader& h)
{
    return dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
}

}  // namespace

TEST(Parser, TransferSyntaxIsComparedWithoutTrailingBlanks)
{
    // Implicit VR data behind a (0002,0010) padded with a blank, a NUL or nothing.
    Bytes d;
    d.explicitVR = false;
    ImageStart(d).el(0x7FE0, 0x0010, "OB", QByteArray(16, 'x'));
    for (const char* ts : {"1.2.840.10008.1.2 ", "1.2.840.10008.1.2", " 1.2.840.10008.1.2\0"}) {
        SCOPED_TRACE(ts);
        CDicomHeader h;
        ASSERT_TRUE(ReadBytes(h, Part10(d.b, QByteArray(ts))));
        EXPECT_FALSE(h.m_bExplicitVR);
        EXPECT_TRUE(h.m_bLittleEndian);
        EXPECT_EQ(h.m_nRows, 4u);
    }
    // An unknown UID under the DICOM root is explicit VR little endian.
    Bytes e;
    ImageStart(e).el(0x7FE0, 0x0010, "OB", QByteArray(16, 'x'));
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(e.b, "1.2.840.10008.1.2.4.1234")));
    EXPECT_TRUE(h.m_bExplicitVR);
}

TEST(Parser, DataSetMustEndAtAnElementBoundary)
{
    Bytes d;
    ImageStart(d);
    CDicomHeader h;
    EXPECT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1")));
    EXPECT_FALSE(ReadBytes(h, Part10(d.b + QByteArray(2, '\0'), "1.2.840.10008.1.2.1")));
    EXPECT_EQ(h.GetTagCount(), 0u);
}

TEST(Parser, GroupLengthsOutsideTheMetaGroupSetTheKeepFlag)
{
    Bytes d;
    ImageStart(d);
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1")));
    EXPECT_FALSE(h.m_bKeepGroupLengths);
    Bytes g;
    g.el(0x0008, 0x0000, "UL", Bytes().u32(0).b).raw(d.b);
    ASSERT_TRUE(ReadBytes(h, Part10(g.b, "1.2.840.10008.1.2.1")));
    EXPECT_TRUE(h.m_bKeepGroupLengths);
}

// Implicit VR pixel data is OW whatever its bits.
TEST(Parser, ImplicitPixelDataIsOW)
{
    for (uint16_t bits : {uint16_t(8), uint16_t(16)}) {
        Bytes d;
        d.explicitVR = false;
        ImageStart(d, 4, 4, bits).el(0x7FE0, 0x0010, "--", QByteArray(16 * bits / 8, 'p'));
        CDicomHeader h;
        ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2")));
        EXPECT_EQ(h.FindTag(0x7FE0, 0x0010)->GetVR(), QLatin1String("OW"));
    }
}

TEST(Parser, NativeFramesAndTrailingBytes)
{
    Bytes d;
    QByteArray pixels;
    for (int f = 0; f < 10; ++f)
        pixels += QByteArray(16, char('a' + f));
    ImageStart(d, 4, 4, 8, "10").el(0x7FE0, 0x0010, "OB", pixels).raw("TAIL");
    const QByteArray file = Part10(d.b, "1.2.840.10008.1.2.1");
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, file));
    ASSERT_EQ(Pixels(h)->GetFragmentCount(), 10u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(Pixels(h)->GetFragment(9)), 16), QByteArray(16, 'j'));
    ASSERT_EQ(h.m_nTrailingLength, 4u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h.m_pTrailingBytes), 4), QByteArray("TAIL"));

    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("f.dcm"), file));
    ASSERT_TRUE(h.ReadFirstFrame(dir.file("f.dcm")));
    ASSERT_EQ(Pixels(h)->GetFragmentCount(), 1u);
    EXPECT_EQ(h.m_nTrailingLength, 4u);

    // A block shorter than frames x frame size holds the frames it has.
    Bytes s;
    ImageStart(s, 4, 4, 8, "11").el(0x7FE0, 0x0010, "OB", pixels);
    ASSERT_TRUE(ReadBytes(h, Part10(s.b, "1.2.840.10008.1.2.1")));
    EXPECT_EQ(Pixels(h)->GetFragmentCount(), 10u);
    EXPECT_EQ(Pixels(h)->GetExcessLength(), 0u);
}

TEST(Parser, BigEndianFramesAndNumbersAreSwapped)
{
    Bytes d;
    d.little = false;
    QByteArray pixels;
    for (int i = 0; i < 16; ++i)
        pixels += Bytes{true, false, {}}.u16(uint16_t(0x0100 + i)).b;
    ImageStart(d, 4, 4, 16)
        .el(0x0020, 0x9165, "AT", Bytes{true, false, {}}.tag(0x0010, 0x0020).b)
        .el(0x0028, 0x1201, "OW", Bytes{true, false, {}}.u16(0x1234).b)
        .el(0x7FE0, 0x0010, "OW", pixels);
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.2")));
    EXPECT_FALSE(h.m_bLittleEndian);
    EXPECT_EQ(h.FindTag(0x0028, 0x0010)->GetIntValue(), 4);
    EXPECT_EQ(h.FindTag(0x0020, 0x9165)->GetValueByteArray().toHex(), QByteArray("10002000"));
    EXPECT_EQ(h.FindTag(0x0028, 0x1201)->GetValueByteArray().toHex(), QByteArray("3412"));
    ASSERT_EQ(Pixels(h)->GetFragmentCount(), 1u);
    EXPECT_EQ(Pixels(h)->GetFragment(0)[0], 0x00);
    EXPECT_EQ(Pixels(h)->GetFragment(0)[1], 0x01);
    EXPECT_EQ(Pixels(h)->GetFragment(0)[2], 0x01);
}

TEST(Parser, SequenceForms)
{
    // A defined-length sequence of 8 holding only a delimiter is empty; a UN
    // of undefined length is a sequence with implicit-VR items; a defined
    // sequence ends where its length says even when a value had odd length.
    Bytes d;
    ImageStart(d);
    d.head(0x0008, 0x1140, "SQ", 8).seqEnd();
    Bytes inner;
    inner.explicitVR = false;
    inner.el(0x0008, 0x0100, "SH", "ABCD");
    d.head(0x0009, 0x1010, "UN", 0xFFFFFFFF).item(uint32_t(inner.b.size())).raw(inner.b).seqEnd();
    Bytes item;
    item.el(0x0008, 0x0104, "LO", "Odd").el(0x0008, 0x0102, "SH", "99");
    d.head(0x0008, 0x2218, "SQ", uint32_t(item.b.size() + 8)).item(uint32_t(item.b.size())).raw(item.b);
    d.el(0x0010, 0x0020, "LO", "AFTER ");
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1")));
    const CDicomTag* empty = h.FindTag(0x0008, 0x1140);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetLength(), 0u);
    EXPECT_EQ(empty->GetItemCount(), 0u);
    const CDicomTag* un = h.FindTag(0x0009, 0x1010);
    ASSERT_EQ(un->GetItemCount(), 1u);
    ASSERT_EQ(un->GetItem(0)->GetItemCount(), 1u);
    EXPECT_EQ(un->GetItem(0)->GetItem(0)->GetValueByteArray(), QByteArray("ABCD"));
    const CDicomTag* odd = h.FindTag(0x0008, 0x2218)->GetItem(0)->GetItem(0);
    EXPECT_EQ(odd->GetFileValueLength(), 3u);   // as in the file
    EXPECT_EQ(odd->GetLength(), 4u);            // padded in memory
    EXPECT_EQ(h.FindTag(0x0010, 0x0020)->GetValueByteArray(), QByteArray("AFTER "));
}

// A sequence holds items only: an element standing where an item should, in
// a sequence of either length, is damage and the read fails (written back, a
// sequence of such "items" would not read again).
TEST(Parser, SequenceOfNonItemsFails)
{
    for (const uint32_t length : {0xFFFFFFFFu, 16u}) {
        for (const bool explicitVR : {true, false}) {
            Bytes d;
            d.explicitVR = explicitVR;
            ImageStart(d);
            d.head(0x0008, 0x1140, "SQ", length).tag(0xFFFF, 0x9601).u32(0);
            d.el(0x0010, 0x0020, "LO", "AFTER ");
            CDicomHeader h;
            EXPECT_FALSE(ReadBytes(h, Part10(d.b, explicitVR ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2")))
                << "length " << length << (explicitVR ? " explicit" : " implicit");
        }
    }
}

// A bare data set whose value bytes spell "DICM" at offset 128 is read as the bare data set it
// is, in either VR mode, and so is the file written from it: with no tag of a meta group after
// them, and with a meta group's first elements after them that do not read as one (a writer
// that leaves out elements can move such bytes after the pixel data to offset 128).
TEST(Parser, DicmInsideABareDataSetsValueIsNoMetaGroup)
{
    const struct {
        const char* what;
        QByteArray after;
    } cases[] = {
        {"no tag after it", QByteArray("\xFF\xEE\xDD\xCC", 4)},
        {"a meta group cut short after it",
         QByteArray("\x02\x00\x00\x00UL\x04\x00\x10\x00\x00\x00\x02\x00\x10\x00UI\xFF\xFF", 20)},
    };
    for (const auto& c : cases) {
        for (bool explicitVR : {true, false}) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(explicitVR ? "explicit" : "implicit");
            Bytes d;
            d.explicitVR = explicitVR;
            // The first element's value starts at byte 8.
            const QByteArray value = QByteArray(120, 'A') + "DICM" + c.after;
            d.el(0x0008, 0x0008, "CS", value);
            ImageStart(d);
            ASSERT_EQ(d.b.mid(128, 4), QByteArray("DICM"));
            CDicomHeader h;
            ASSERT_TRUE(ReadBytes(h, d.b));
            EXPECT_FALSE(h.m_bHasMeta);
            EXPECT_EQ(h.m_bExplicitVR, explicitVR);
            ASSERT_NE(h.FindTag(0x0008, 0x0008), nullptr);
            EXPECT_EQ(h.FindTag(0x0008, 0x0008)->GetValueByteArray(), value);
            EXPECT_NE(h.FindTag(0x0028, 0x0100), nullptr);
            vltest::ScratchDir dir;
            const QString path = dir.file("bare.dcm");
            ASSERT_TRUE(h.Write(path));
            CDicomHeader back;
            ASSERT_TRUE(back.Read(path));
            EXPECT_FALSE(back.m_bHasMeta);
            ASSERT_NE(back.FindTag(0x0008, 0x0008), nullptr);
            EXPECT_EQ(back.FindTag(0x0008, 0x0008)->GetValueByteArray(), value);
        }
    }
}

// The same where "DICM" and a whole meta group at 128 read, but as a file of fewer elements
// than a read takes (the meta group and the pixel data after the value that holds them): the
// bare data set around them is read.
TEST(Parser, DicmAndAMetaGroupGivingTooFewElementsInsideABareDataSetAreNoFile)
{
    for (bool explicitVR : {true, false}) {
        SCOPED_TRACE(explicitVR ? "explicit" : "implicit");
        Bytes d;
        d.explicitVR = explicitVR;
        Bytes v;
        d.el(0x0008, 0x0008, "CS", "ORIGINAL").el(0x0010, 0x0010, "PN", "Doe^J ").el(0x0020, 0x0013, "IS", "7 ");
        d.el(0x0028, 0x0010, "US", v.u16(4).b).el(0x0028, 0x0011, "US", v.b);
        const qsizetype valueAt = d.b.size() + (explicitVR ? 12 : 8);
        Bytes meta;
        meta.head(0x0002, 0x0000, "UL", 4).u32(14).el(0x0002, 0x0001, "OB", QByteArray("\x00\x01", 2));
        const QByteArray value = QByteArray(128 - valueAt, 'A') + "DICM" + meta.b;
        d.el(0x0029, 0x1010, "OB", value).el(0x7FE0, 0x0010, "OW", QByteArray(16, 'x'));
        ASSERT_EQ(d.b.mid(128, 4), QByteArray("DICM"));
        CDicomHeader h;
        ASSERT_TRUE(ReadBytes(h, d.b));
        EXPECT_FALSE(h.m_bHasMeta);
        EXPECT_EQ(h.m_bExplicitVR, explicitVR);
        EXPECT_EQ(h.GetTagCount(), 7u);
        ASSERT_NE(h.FindTag(0x0029, 0x1010), nullptr);
        EXPECT_EQ(h.FindTag(0x0029, 0x1010)->GetValueByteArray(), value);
        vltest::ScratchDir dir;
        ASSERT_TRUE(vltest::WriteFileBytes(dir.file("bare.dcm"), d.b));
        EXPECT_TRUE(h.Read(dir.file("bare.dcm")));
        EXPECT_EQ(h.GetTagCount(), 7u);
    }
}

TEST(Parser, ImplicitUndefinedPixelDataTakesTheSequenceRoute)
{
    Bytes d;
    d.explicitVR = false;
    Bytes el;
    el.explicitVR = false;
    el.el(0x0008, 0x0100, "SH", "ABCD");
    ImageStart(d).head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(uint32_t(el.b.size())).raw(el.b).seqEnd();
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2")));
    const CDicomTag* p = h.FindTag(0x7FE0, 0x0010);
    ASSERT_EQ(p->GetItemCount(), 1u);
    EXPECT_EQ(p->GetItem(0)->GetItemCount(), 1u);
}

TEST(Parser, ModernLongLengthVRsKeepTheirReservedBytes)
{
    Bytes d;
    ImageStart(d).el(0x0008, 0x0119, "UC", "A long code value ").el(0x0008, 0x0120, "UR", "http://x/ ");
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1")));
    EXPECT_EQ(h.FindTag(0x0008, 0x0119)->GetValueByteArray(), QByteArray("A long code value "));
    EXPECT_EQ(h.FindTag(0x0008, 0x0120)->GetValueByteArray(), QByteArray("http://x/ "));
}

TEST(Parser, EncapsulatedFragmentsOfDefinedAndUndefinedLength)
{
    Bytes d;
    ImageStart(d);
    d.head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(0).item(6).raw("abcdef").item(2).raw("gh").seqEnd();
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.5")));
    const CDicomTag* p = h.FindTag(0x7FE0, 0x0010);
    ASSERT_EQ(p->GetItemCount(), 3u);
    EXPECT_EQ(p->GetItem(1)->GetValueByteArray(), QByteArray("abcdef"));
    EXPECT_EQ(p->GetItem(2)->m_Value.m_nLongLength, 2u);

    Bytes def;
    ImageStart(def);
    def.head(0x7FE0, 0x0010, "OB", 8 + 8 + 4).item(0).item(4).raw("wxyz");
    ASSERT_TRUE(ReadBytes(h, Part10(def.b, "1.2.840.10008.1.2.4.50")));
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010)->GetItemCount(), 2u);
}

TEST(Reader, FormatDetection)
{
    // A bare data set: explicit VR when bytes 4 and 5 name a VR, else implicit.
    for (bool explicitVR : {true, false}) {
        Bytes d;
        d.explicitVR = explicitVR;
        ImageStart(d).el(0x0010, 0x0020, "LO", QByteArray(130, 'x'));
        CDicomHeader h;
        ASSERT_TRUE(ReadBytes(h, d.b));
        EXPECT_EQ(h.m_bExplicitVR, explicitVR);
        EXPECT_FALSE(h.m_bHasMeta);
        EXPECT_EQ(QByteArray(h.m_szPrefix), QByteArray());
    }
    // Below 132 bytes the same guess holds: a short explicit data set (one this reader wrote) reads.
    auto small = [](bool explicitVR) {
        Bytes s;
        s.explicitVR = explicitVR;
        s.el(0x0008, 0x0005, "CS", "ISO_IR 100").el(0x0008, 0x0060, "CS", "OT").el(0x0010, 0x0010, "PN", "A ")
            .el(0x0010, 0x0020, "LO", "B ").el(0x0020, 0x0013, "IS", "1 ").el(0x0028, 0x0010, "US", QByteArray(2, 1));
        return s.b;
    };
    ASSERT_LT(small(true).size(), 132);
    CDicomHeader h;
    EXPECT_TRUE(ReadBytes(h, small(false)));
    EXPECT_EQ(h.GetTagCount(), 6u);
    EXPECT_FALSE(h.m_bExplicitVR);
    EXPECT_TRUE(ReadBytes(h, small(true)));
    EXPECT_EQ(h.GetTagCount(), 6u);
    EXPECT_TRUE(h.m_bExplicitVR);

    // "PAPYRUS" at the start of a block is refused.
    Bytes p;
    ImageStart(p).el(0x0010, 0x0020, "LO", QByteArray(130, 'x'));
    QByteArray papyrus = p.b;
    papyrus.replace(0, 7, "PAPYRUS");
    EXPECT_FALSE(ReadBytes(h, papyrus));

    // A first tag above 0028 in either byte order: a full read fails, a
    // header-only read goes on as big endian.
    Bytes odd;
    odd.little = false;
    odd.el(0x0040, 0x0001, "AE", "STATION1");
    ImageStart(odd).el(0x0040, 0x0002, "DA", "20240101").el(0x0040, 0x0010, "LO", QByteArray(120, 'x'));
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("odd.dcm"), odd.b));
    EXPECT_FALSE(h.Read(dir.file("odd.dcm")));
    EXPECT_EQ(h.GetFilePath(), dir.file("odd.dcm"));
    EXPECT_TRUE(h.ReadHeaderOnly(dir.file("odd.dcm")));
    EXPECT_FALSE(h.m_bLittleEndian);
    EXPECT_EQ(h.FindTag(0x0028, 0x0010)->GetIntValue(), 4);
}

TEST(Reader, FewerThanSixElementsFail)
{
    Bytes d;
    d.el(0x0008, 0x0005, "CS", "ISO_IR 100").el(0x0008, 0x0060, "CS", "OT");
    CDicomHeader h;
    EXPECT_FALSE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1").left(-1)));
    // The meta group alone counts: five meta elements and two more are enough.
    EXPECT_TRUE(ReadBytes(h, Part10(d.b, "1.2.840.10008.1.2.1")));
    EXPECT_EQ(h.GetTagCount(), 7u);
}

TEST(Reader, HeaderOnlyNeverTouchesLargePixelData)
{
    // A 500 MB single frame, the file sparse: the header-only read stops at the tag.
    Bytes d;
    ImageStart(d, 16384, 16000, 16);
    const uint32_t frame = 16384u * 16000u * 2u;
    d.head(0x7FE0, 0x0010, "OW", frame);
    const QByteArray head = Part10(d.b, "1.2.840.10008.1.2.1");
    vltest::ScratchDir dir;
    const QString path = dir.file("big.dcm");
    ASSERT_TRUE(vltest::WriteFileBytes(path, head));
    QFile file(path);
    ASSERT_TRUE(file.resize(head.size() + qint64(frame)));
    CDicomHeader h;
    ASSERT_TRUE(h.ReadHeaderOnly(path));
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(h.m_nTrailingLength, 0u);
    EXPECT_EQ(h.m_nRows, 16384u);
    // One byte short of the frame: a full read refuses it without reading.
    ASSERT_TRUE(file.resize(head.size() + qint64(frame) - 1));
    EXPECT_FALSE(h.Read(path));
}

TEST(Reader, RawDatasetGrowsItsBlockOnDemand)
{
    // A bare implicit-VR set whose header runs well past the first 4096 bytes.
    Bytes d;
    d.explicitVR = false;
    ImageStart(d).el(0x0010, 0x4000, "LT", QByteArray(9000, 'c')).el(0x0020, 0x4000, "LT", QByteArray(5000, 'd'));
    d.el(0x7FE0, 0x0010, "OB", QByteArray(16, 'p'));
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("raw.dcm"), d.b));
    CDicomHeader h;
    ASSERT_TRUE(h.ReadRawDataset(dir.file("raw.dcm")));
    EXPECT_EQ(h.m_nContentKind, kContentBareDataset);
    EXPECT_EQ(h.FindTag(0x0020, 0x4000)->GetValueByteArray(), QByteArray(5000, 'd'));
    EXPECT_EQ(h.FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(h.m_pReadBuffer, nullptr);
    // Cut inside the second long value: the block cannot grow far enough.
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("cut.dcm"), d.b.left(9500)));
    EXPECT_FALSE(h.ReadRawDataset(dir.file("cut.dcm")));
}

// Under a big-endian label the meta group ends where (0002,0000) says when what follows reads
// as group 0002 only in little endian; a length that leaves out the group's last element, as
// some writers give it, still reads: the group is read on past it when the data set does not
// read behind it.
TEST(Parser, ABigEndianMetaGroupLengthLeavingOutAnElementIsReadOn)
{
    Bytes label;
    label.el(0x0002, 0x0001, "OB", QByteArray("\0\1", 2))
        .el(0x0002, 0x0002, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26))
        .el(0x0002, 0x0003, "UI", "1.2.3.4 ")
        .el(0x0002, 0x0010, "UI", QByteArray("1.2.840.10008.1.2.2\0", 20));
    Bytes left;
    left.el(0x0002, 0x0012, "UI", "1.2.3.9 ");
    Bytes group;
    group.el(0x0002, 0x0000, "UL", Bytes().u32(uint32_t(label.b.size())).b);
    Bytes d;
    d.little = false;
    ImageStart(d);
    CDicomHeader h;
    ASSERT_TRUE(ReadBytes(h, QByteArray(128, '\0') + "DICM" + group.b + label.b + left.b + d.b));
    EXPECT_FALSE(h.m_bLittleEndian);
    ASSERT_NE(h.FindTag(0x0002, 0x0012), nullptr);
    EXPECT_EQ(h.FindTag(0x0002, 0x0012)->GetValueByteArray(), QByteArray("1.2.3.9 "));
    EXPECT_EQ(h.GetPatientName(), "Doe^J");
    EXPECT_EQ(h.FindTag(0x0028, 0x0010)->GetValueByteArray(), QByteArray("\x04\x00", 2));
}
