// Length recomputation, group lengths and file meta removal; group lengths
// checked against what dcmconv +g computes.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "dicomfixtures.h"
#include "platform/memory.h"
#include "support/testsupport.h"
#include <cstring>

using vltest::ReadFileBytes;
using vltest::RunTool;
using vltest::ScratchDir;

namespace {

QString Dump(const QString& path)
{
    const vltest::ToolResult r = RunTool("dcmdump", {"-q", "+L", path});
    EXPECT_EQ(r.exitCode, 0) << path.toStdString() << ": " << r.err.toStdString();
    return QString::fromLatin1(r.out);
}

uint32_t GroupLengthValue(const CDicomTag* t)
{
    if (!t || t->GetLength() != 4 || !t->GetData())
        return 0xFFFFFFFFu;
    const uint8_t* b = t->GetData();
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

CDicomTag* NewItem(uint32_t length)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    item->m_Value.m_nLongLength = length;
    return item;
}

}  // namespace

// A file without group lengths gets the ones dcmconv +g computes, in every
// encoding, with defined and undefined sequence lengths; and a file with
// group lengths switched to another encoding gets dcmconv's new values.
TEST(GroupLengths, AddedAndRecomputedAsDcmconvComputesThem)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString base = dir.file("base.dcm");
    ASSERT_TRUE(vlfix::MakeFixture(base));
    const struct { const char* syntax; const char* lengths; } encodings[] = {
        {"+te", "+e"}, {"+te", "-e"}, {"+ti", "+e"}, {"+ti", "-e"}, {"+tb", "+e"}, {"+tb", "-e"},
    };
    int n = 0;
    for (const auto& e : encodings) {
        SCOPED_TRACE(std::string(e.syntax) + " " + e.lengths);
        const QString without = dir.file(QString("without%1.dcm").arg(n));
        const QString with = dir.file(QString("with%1.dcm").arg(n));
        const QString ours = dir.file(QString("ours%1.dcm").arg(n));
        ++n;
        ASSERT_TRUE(vlfix::RunOk("dcmconv", {e.syntax, e.lengths, "-g", base, without}));
        ASSERT_TRUE(vlfix::RunOk("dcmconv", {e.syntax, e.lengths, "+g", base, with}));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(without));
        EXPECT_FALSE(h.m_bKeepGroupLengths);
        h.m_bKeepGroupLengths = true;
        h.AddGroupLengths(false);
        ASSERT_TRUE(h.Write(ours));
        EXPECT_EQ(Dump(ours).toStdString(), Dump(with).toStdString());
    }

    // Group lengths of an explicit VR file recomputed for implicit VR and big endian.
    const QString explicitWith = dir.file("explicit_with.dcm");
    ASSERT_TRUE(vlfix::RunOk("dcmconv", {"+te", "+e", "+g", base, explicitWith}));
    const struct { const char* flag; const char* uid; } targets[] = {
        {"+ti", kImplicitVRLittleEndian}, {"+tb", kExplicitVRBigEndian}};
    for (const auto& t : targets) {
        SCOPED_TRACE(t.flag);
        const QString expected = dir.file(QString("expected%1.dcm").arg(t.flag + 2));
        ASSERT_TRUE(vlfix::RunOk("dcmconv", {t.flag, "+e", "+g", base, expected}));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(explicitWith));
        CDicomTag syntax(0x0002, 0x0010, t.uid);
        syntax.SetVR(QStringLiteral("UI"));
        syntax.PadValue();
        h.InsertTag(&syntax);
        const QString ours = dir.file(QString("switched%1.dcm").arg(t.flag + 2));
        ASSERT_TRUE(h.Write(ours));
        // dcmconv keeps the meta group of its source apart from the syntax itself.
        QString want = Dump(expected), got = Dump(ours);
        EXPECT_EQ(got.toStdString(), want.toStdString());
    }
}

TEST(GroupLengths, LengthsMoveToTheFieldOfTheEncoding)
{
    CDicomHeader h;
    h.m_bHasMeta = true;
    CDicomTag syntax(0x0002, 0x0010, kImplicitVRLittleEndian);
    h.InsertTag(&syntax);
    CDicomTag name(0x0008, 0x1030, "Head");
    h.InsertTag(&name);
    CDicomTag opaque(0x0009, 0x0010, 4, "abcd");
    opaque.SetVR(QStringLiteral("OB"));
    opaque.m_Value.MoveToLongLength();
    h.InsertTag(&opaque);

    // Explicit: an LO held in the 32-bit field moves to the 16-bit one; OB stays.
    h.FindTag(0x0008, 0x1030)->m_Value.MoveToLongLength();
    h.ComputeGroupLengthsExplicit(h.GetTagList());
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->m_Value.m_nShortLength, 4);
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->m_Value.m_nLongLength, 0u);
    EXPECT_EQ(h.FindTag(0x0009, 0x0010)->m_Value.m_nLongLength, 4u);

    // Implicit with file meta: the meta group stays in the 16-bit field, all else moves.
    h.m_bExplicitVR = false;
    h.ComputeGroupLengthsImplicit(h.GetTagList());
    EXPECT_EQ(h.FindTag(0x0002, 0x0010)->m_Value.m_nShortLength, 18);
    EXPECT_EQ(h.FindTag(0x0002, 0x0010)->m_Value.m_nLongLength, 0u);
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->m_Value.m_nShortLength, 0);
    EXPECT_EQ(h.FindTag(0x0008, 0x1030)->m_Value.m_nLongLength, 4u);
}

// Defined sequence of one defined item holding a sequence of undefined length
// with one empty undefined item: inner 12 + 16 + 8 = 36, item 36, outer 44.
TEST(GroupLengths, NestedSequencesAreSizedFromTheInsideOut)
{
    CDicomHeader h;
    h.m_bExplicitVR = true;
    auto* outer = new CDicomTag(0x0008, 0x1140);
    ASSERT_EQ(outer->GetVR(), "SQ");
    outer->m_Value.m_nLongLength = 0;
    CDicomTag* item = NewItem(0);
    auto* inner = new CDicomTag(0x0008, 0x1199);
    inner->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    inner->AddItem(NewItem(CTagData::kUndefinedLength));
    item->AddItem(inner);
    outer->AddItem(item);
    h.AdoptTag(outer);
    h.ComputeGroupLengthsExplicit(h.GetTagList());
    EXPECT_EQ(inner->m_Value.m_nLongLength, CTagData::kUndefinedLength);
    EXPECT_EQ(h.MeasureElement(inner), 36u);
    EXPECT_EQ(item->m_Value.m_nLongLength, 36u);
    EXPECT_EQ(outer->m_Value.m_nLongLength, 44u);

    // Items of defined length are refreshed inside sequences of undefined length too.
    outer->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    item->m_Value.m_nLongLength = 1234;
    h.m_bExplicitVR = false;
    h.ComputeGroupLengthsImplicit(h.GetTagList());
    EXPECT_EQ(item->m_Value.m_nLongLength, 8u + 16u + 8u);
}

// An element 0000 that is a sequence inside an item is no group length: it keeps its items,
// or stays empty, and the written file reads back. Before, it was given a 4-byte value, the
// written sequence claimed 4 bytes and neither dcmdump nor this reader could read the file.
TEST(GroupLengths, ASequenceAtElement0000InAnItemKeepsItsItems)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_PYDICOM();
    for (const size_t items : {size_t(1), size_t(0)}) {
        SCOPED_TRACE(items);
        ScratchDir dir;
        const QString base = dir.file("base.dcm");
        ASSERT_TRUE(vlfix::MakeFixture(base));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(base));
        auto* outer = new CDicomTag(0x0008, 0x1140);
        outer->m_Value.m_nLongLength = 0;
        CDicomTag* item = NewItem(0);
        auto* odd = new CDicomTag(0x0045, 0x0000);
        odd->SetVR(QStringLiteral("SQ"));
        odd->m_Value.Free();
        if (items) {
            CDicomTag* inner = NewItem(0);
            inner->AddItem(new CDicomTag(0x0008, 0x0100, "121320"));
            odd->AddItem(inner);
        }
        item->AddItem(new CDicomTag(0x0008, 0x1150, "1.2.3"));
        item->AddItem(odd);
        item->AddItem(new CDicomTag(0x0088, 0x0130, "AFTER"));
        outer->AddItem(item);
        h.AdoptTag(outer);
        const QString out = dir.file("out.dcm");
        ASSERT_TRUE(h.Write(out));
        const vltest::ToolResult r = RunTool("dcmdump", {"-q", out});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("E:")) << r.err.toStdString();
        CDicomHeader back;
        ASSERT_TRUE(back.Read(out));
        const CDicomTag* read = back.FindTag(0x0008, 0x1140);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetItemCount(), 1u);
        const CDicomTag* kept = read->GetItem(0)->FindChild(0x0045, 0x0000);
        ASSERT_NE(kept, nullptr);
        ASSERT_EQ(kept->GetItemCount(), items);
        const CDicomTag* after = read->GetItem(0)->FindChild(0x0088, 0x0130);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(after->GetValueByteArray().trimmed(), QByteArray("AFTER"));
        if (items) {
            const CDicomTag* code = kept->GetItem(0)->FindChild(0x0008, 0x0100);
            ASSERT_NE(code, nullptr);
            EXPECT_EQ(code->GetValueByteArray(), QByteArray("121320"));
        }
    }
}

// A sequence of defined length that the data ended in keeps no items; written, it holds
// nothing and must say so (it kept the length read from the file, which ran past the end of
// the written file, and the file read back by nothing).
TEST(GroupLengths, ASequenceWithoutItemsIsWrittenEmpty)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString base = dir.file("base.dcm");
    ASSERT_TRUE(vlfix::MakeFixture(base));
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "in an item" : "at the top");
        CDicomHeader h;
        ASSERT_TRUE(h.Read(base));
        auto* empty = new CDicomTag(0x0040, 0xA170);
        ASSERT_EQ(empty->GetVR(), "SQ");
        empty->m_Value.Free();
        empty->m_Value.m_nLongLength = 14736895;   // as read, past the end of the data
        if (nested) {
            auto* outer = new CDicomTag(0x0008, 0x1140);
            outer->m_Value.m_nLongLength = CTagData::kUndefinedLength;
            CDicomTag* item = NewItem(CTagData::kUndefinedLength);
            item->AddItem(new CDicomTag(0x0008, 0x1150, "1.2.3"));
            item->AddItem(empty);
            outer->AddItem(item);
            h.AdoptTag(outer);
        } else {
            h.AdoptTag(empty);
        }
        const QString out = dir.file(nested ? "nested.dcm" : "top.dcm");
        ASSERT_TRUE(h.Write(out));
        EXPECT_EQ(RunTool("dcmdump", {"-q", out}).exitCode, 0);
        CDicomHeader back;
        ASSERT_TRUE(back.Read(out));
        const CDicomTag* read = nested ? back.FindTag(0x0008, 0x1140)->GetItem(0)->FindChild(0x0040, 0xA170)
                                       : back.FindTag(0x0040, 0xA170);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetLength(), 0u);
        EXPECT_EQ(read->GetItemCount(), 0u);
    }
}

TEST(GroupLengths, AddGroupLengthsKeepsExistingOnesAndFillsTheRest)
{
    CDicomHeader h;
    h.m_bKeepGroupLengths = false;
    CDicomTag modality(0x0008, 0x0060, "CT");
    h.InsertTag(&modality);
    CDicomTag name(0x0010, 0x0010, "Doe^John");
    h.InsertTag(&name);
    // An old (0008,0000) with a stale value.
    const uint32_t stale = 99;
    CDicomTag old(0x0008, 0x0000, 4, &stale);
    old.SetVR(QStringLiteral("UL"));
    h.InsertTagRaw(&old);
    h.m_bKeepGroupLengths = true;
    h.AddGroupLengths(true);
    EXPECT_EQ(h.FindTag(0x0010, 0x0000), nullptr);
    h.AddGroupLengths(false);
    EXPECT_EQ(GroupLengthValue(h.FindTag(0x0008, 0x0000)), 99u);
    EXPECT_EQ(GroupLengthValue(h.FindTag(0x0010, 0x0000)), 8u + 8u);
}

TEST(FileMeta, RemoveFileMetaLeavesABareImplicitDataSet)
{
    CDicomHeader empty;
    empty.m_bHasMeta = true;
    empty.m_bExplicitVR = true;
    empty.m_bLittleEndian = false;
    empty.RemoveFileMeta();
    EXPECT_FALSE(empty.m_bHasMeta);
    EXPECT_FALSE(empty.m_bExplicitVR);
    EXPECT_TRUE(empty.m_bLittleEndian);
    EXPECT_TRUE(empty.IsCompressionName("NONE"));
    EXPECT_EQ(empty.size(), 0u);

    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QString source = dir.file("rgb.dcm");
    const vltest::ToolResult made = vltest::RunPython(
        "import sys, numpy as np, pydicom\n"
        "from pydicom.dataset import Dataset, FileMetaDataset\n"
        "ds = Dataset(); ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; ds.SOPInstanceUID = '1.2.3.4'\n"
        "ds.Rows = 2; ds.Columns = 2; ds.SamplesPerPixel = 3; ds.PlanarConfiguration = 0\n"
        "ds.PhotometricInterpretation = 'YBR_FULL'; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7\n"
        "ds.PixelRepresentation = 0; ds.PixelData = bytes(range(12))\n"
        "ds.file_meta = FileMetaDataset(); ds.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2.1'\n"
        "ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID; ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID\n"
        "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
        "ds.save_as(sys.argv[1], write_like_original=False)\n",
        {source});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    CDicomHeader h;
    ASSERT_TRUE(h.Read(source));
    h.RemoveFileMeta();
    EXPECT_EQ(h.FindTag(0x0002, 0x0010), nullptr);
    const QString written = dir.file("bare.dcm");
    ASSERT_TRUE(h.Write(written));
    const QByteArray bytes = ReadFileBytes(written);
    EXPECT_EQ(bytes.left(4), QByteArray("\x08\x00\x16\x00", 4));   // no preamble
    EXPECT_EQ(bytes.mid(4, 4), QByteArray("\x1A\x00\x00\x00", 4));   // implicit VR: a 32-bit length
    const QString dump = Dump(written);
    EXPECT_TRUE(dump.contains("(0028,0004) CS [RGB]")) << dump.toStdString();
    EXPECT_TRUE(dump.contains("Little Endian Implicit"));
}
