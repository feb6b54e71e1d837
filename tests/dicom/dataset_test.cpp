// Data set: element access, sorted insertion, file facts and editing rules.
#include "dicom/dicomheader.h"
#include "platform/memory.h"
#include "platform/pathparts.h"
#include "support/testsupport.h"
#include <QDir>
#include <cstring>

namespace {

// Made on the heap because AppendTag keeps the pointer it is given; the tests never delete these
// elements. InsertTagRaw differs: it copies, so it can be given stack objects.
CDicomTag* Text(uint16_t g, uint16_t e, const char* value) { return new CDicomTag(g, e, value); }

// Lists the keys in stored order, group in the high 16 bits and element in the low, so one
// comparison checks order, repeats and count together.
std::vector<uint32_t> Keys(const CDicomHeader& h)
{
    std::vector<uint32_t> keys;
    for (const CDicomTag* t : h)
        keys.push_back(t->GetTagKey());
    return keys;
}

}  // namespace

TEST(DataSet, ConstructedAndClearedState)
{
    CDicomHeader h;
    // Run on a new header and again after Clear, so both must reach the same state. Fields that
    // Clear leaves alone, such as the region settings, have to be checked outside it.
    auto check = [](const CDicomHeader& d) {
        EXPECT_FALSE(d.m_bHasMeta);
        EXPECT_TRUE(d.m_bExplicitVR);
        EXPECT_TRUE(d.m_bLittleEndian);
        EXPECT_TRUE(d.m_bKeepGroupLengths);
        EXPECT_EQ(d.m_nCompressionQuality, 96);
        EXPECT_EQ(d.m_dRescaleSlope, 1.0);
        EXPECT_EQ(d.m_nContentKind, kContentUnknown);
        EXPECT_EQ(d.GetTagCount(), 0u);
        EXPECT_EQ(d.m_pTrailingBytes, nullptr);
        EXPECT_EQ(d.m_nDecodedSizeEstimate, 0u);
        EXPECT_TRUE(d.GetFilePath().isEmpty());
    };
    check(h);
    EXPECT_TRUE(h.m_bShowAllRegions);
    EXPECT_EQ(h.GetCurrentUSRegion(), nullptr);

    // From here fields are moved off their defaults, since a field still at its default would pass
    // even if Clear skipped it.
    h.AppendTag(Text(0x0010, 0x0010, "A"));
    h.m_bHasMeta = true;
    h.m_bExplicitVR = h.m_bLittleEndian = h.m_bKeepGroupLengths = false;
    h.m_nCompressionQuality = 50;
    h.m_dRescaleSlope = 3.0;
    h.m_dRescaleIntercept = -1024;
    h.m_bRescalePresent = true;
    h.m_nRows = 12;
    h.m_nContentKind = kContentImage;
    h.m_Preamble[5] = 7;
    std::memcpy(h.m_szPrefix, "DICM", 4);
    // The header takes over this VLAlloc block, so the test does not free it; after Clear the
    // pointer must be null.
    h.SetTrailingBytes(static_cast<uint8_t*>(VLAlloc(10)), 10);
    h.SetFilePath(QStringLiteral("/tmp/x.dcm"));
    h.m_USRegions.Add(new MCUSRegion);
    h.m_bShowAllRegions = false;
    h.Clear();
    check(h);
    EXPECT_EQ(h.m_dRescaleIntercept, 0.0);
    EXPECT_FALSE(h.m_bRescalePresent);
    EXPECT_EQ(h.m_nRows, 0u);
    EXPECT_EQ(h.m_Preamble[5], 0);
    EXPECT_EQ(h.m_szPrefix[0], 0);
    // The ultrasound regions survive a Clear.
    EXPECT_EQ(h.m_USRegions.GetCount(), 1u);
    EXPECT_NE(h.GetCurrentUSRegion(), nullptr);
    EXPECT_FALSE(h.m_bShowAllRegions);
}

TEST(DataSet, FindCopyClone)
{
    CDicomHeader h;
    EXPECT_EQ(h.FindTag(0x0010, 0x0010), nullptr);
    CDicomTag target;
    EXPECT_FALSE(h.CopyTag(0x0010, 0x0010, target));
    // Appending null reports success but adds nothing, as the count below confirms. InsertTagRaw
    // returns false for null instead.
    EXPECT_TRUE(h.AppendTag(nullptr));
    EXPECT_EQ(h.GetTagCount(), 0u);

    // The reader appends in file order, repeats included.
    h.AppendTag(Text(0x0020, 0x0013, "1"));
    h.AppendTag(Text(0x0010, 0x0010, "FIRST"));
    h.AppendTag(Text(0x0010, 0x0010, "SECOND"));
    EXPECT_EQ(Keys(h), (std::vector<uint32_t>{0x00200013, 0x00100010, 0x00100010}));

    // With repeated keys the lookup returns the first in stored order. Its text was padded with a
    // blank from five to six bytes, while SECOND already has an even length and stays as it is.
    const CDicomTag* found = h.FindTag(0x0010, 0x0010);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValueByteArray(), QByteArray("FIRST "));
    EXPECT_TRUE(h.CopyTag(0x0010, 0x0010, target));
    EXPECT_EQ(target.GetValueByteArray(), QByteArray("FIRST "));
    // The copy must own a separate value buffer, so changing or destroying one element cannot
    // affect the other.
    EXPECT_NE(target.GetData(), found->GetData());

    CDicomTag* clone = h.CloneTag(0x0020, 0x0013);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, h.GetTagAt(0));
    EXPECT_TRUE(TagsEqual(clone, h.GetTagAt(0)));
    // Clones belong to the caller and are not linked to the header, hence the deletes here and
    // below.
    delete clone;
    EXPECT_EQ(h.CloneTag(0x0008, 0x0016), nullptr);
    CDicomTag* at = h.CloneTagAt(2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->GetValueByteArray(), QByteArray("SECOND"));
    delete at;
    // Index 3 is one past the last of three elements and gives null rather than reading out of
    // range.
    EXPECT_EQ(h.CloneTagAt(3), nullptr);
}

TEST(DataSet, InsertTagRawKeepsOrderAndReplacesInPlace)
{
    CDicomHeader h;
    EXPECT_FALSE(h.InsertTagRaw(nullptr));
    // Deliberately out of order, with groups above 7FFF included: a signed 16-bit comparison would
    // sort 8000 and FFFE before 0002.
    const uint16_t tags[][2] = {{0x0020, 0x000D}, {0x0008, 0x0060}, {0x0010, 0x0010}, {0x0008, 0x0016},
                                {0x7FE0, 0x0010}, {0x0002, 0x0010}, {0x0008, 0x0000}, {0xFFFE, 0x0001},
                                {0x8000, 0x0001}};
    for (const auto& t : tags) {
        CDicomTag e(t[0], t[1], "V");
        EXPECT_TRUE(h.InsertTagRaw(&e));
    }
    // Unsigned 16-bit order: 8000 and FFFE come last.
    EXPECT_EQ(Keys(h), (std::vector<uint32_t>{0x00020010, 0x00080000, 0x00080016, 0x00080060, 0x00100010,
                                              0x0020000D, 0x7FE00010, 0x80000001, 0xFFFE0001}));
    CDicomTag* name = h.FindTag(0x0010, 0x0010);
    CDicomTag replacement(0x0010, 0x0010, "NEW^NAME");
    // The replacement carries a parent pointer that must not be taken over. The held element is at
    // top level, so its parent has to remain null after its value is replaced.
    CDicomTag fakeParent;
    replacement.m_pParent = &fakeParent;
    EXPECT_TRUE(h.InsertTagRaw(&replacement));
    EXPECT_EQ(h.FindTag(0x0010, 0x0010), name);   // same object, same place
    EXPECT_EQ(name->GetValueByteArray(), QByteArray("NEW^NAME"));
    EXPECT_EQ(name->m_pParent, nullptr);
    // The count still equals the number of table rows, so the second (0010,0010) replaced the
    // first instead of being added beside it.
    EXPECT_EQ(h.GetTagCount(), std::size(tags));
}

TEST(DataSet, InsertTagRawMakesPixelDataElements)
{
    CDicomHeader h;
    CDicomTag7FE0 pixels;
    uint8_t* frame = static_cast<uint8_t*>(VLAlloc(4));
    std::memcpy(frame, "\x01\x02\x03\x04", 4);
    // The element takes over the frame buffer, so it is not freed here. The inserted element must
    // hold its own copy of the bytes at a different address, because both elements live on and
    // each releases its own.
    pixels.AddFragment(frame, 4);
    EXPECT_TRUE(h.InsertTagRaw(&pixels));
    auto* held = dynamic_cast<CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->GetFragmentCount(), 1u);
    EXPECT_NE(held->GetFragment(0), frame);
    EXPECT_EQ(std::memcmp(held->GetFragment(0), "\x01\x02\x03\x04", 4), 0);

    // A plain (7FE0,0010) becomes a pixel data element without fragments.
    CDicomHeader h2;
    CDicomTag plain(0x7FE0, 0x0010);
    h2.InsertTagRaw(&plain);
    auto* made = dynamic_cast<CDicomTag7FE0*>(h2.FindTag(0x7FE0, 0x0010));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFragmentCount(), 0u);
    // Replacing it takes over the new element's fragments.
    h2.InsertTagRaw(&pixels);
    // The pointer fetched before the second insertion is still usable because replacement changes
    // the existing object and does not allocate a new one.
    EXPECT_EQ(made->GetFragmentCount(), 1u);
}

TEST(DataSet, SetFilePath)
{
    vltest::ScratchDir scratch;
    const QString saved = GetCurrentFolderPath();
    // A relative name is resolved against the current folder, so that folder is switched to the
    // scratch directory just for the call.
    ASSERT_TRUE(SetCurrentFolderPath(scratch.path()));
    CDicomHeader h;
    h.SetFilePath(QStringLiteral("a.dcm"));
    // Restored before the checks, so they pass only if the absolute folder was worked out and
    // stored when the path was set, not when it is read.
    SetCurrentFolderPath(saved);
    const QString folder = QDir::cleanPath(scratch.path()) + QLatin1Char('/');
    EXPECT_EQ(h.GetFolder(), folder);
    EXPECT_EQ(h.GetFileName(), QStringLiteral("a.dcm"));
    EXPECT_EQ(h.GetFilePath(), folder + QStringLiteral("a.dcm"));

    h.SetFilePath(QStringLiteral("/data/sub/b.dcm"));
    EXPECT_EQ(h.GetFolder(), QStringLiteral("/data/sub/"));
    EXPECT_EQ(h.GetFileName(), QStringLiteral("b.dcm"));
    EXPECT_EQ(h.GetFilePath(), QStringLiteral("/data/sub/b.dcm"));

    // An empty path must clear all three parts and not resolve to the current folder.
    h.SetFilePath(QString());
    EXPECT_TRUE(h.GetFolder().isEmpty());
    EXPECT_TRUE(h.GetFileName().isEmpty());
    EXPECT_TRUE(h.GetFilePath().isEmpty());
}

TEST(DataSet, DetectContentKind)
{
    struct Row { const char* what; const char* path; int fill; uint32_t kind; };
    // fill: 0 nothing, 1 empty waveform sequence, 2 waveform with an item,
    // 3 directory record sequence with an item, 4 waveform of undefined length without items
    const Row rows[] = {
        {"lower-case dicomdir", "/m/dicomdir", 2, kContentDicomDir},
        {"DICOMDIR.OLD", "/m/DICOMDIR.old", 0, kContentDicomDir},
        {"empty waveform", "/m/a.dcm", 1, kContentImage},
        {"waveform", "/m/a.dcm", 2, kContentWaveform},
        {"empty waveform of undefined length", "/m/a.dcm", 4, kContentImage},
        {"directory records", "/m/a.dcm", 3, kContentDicomDir},
        {"plain image", "/m/a.dcm", 0, kContentImage},
    };
    // The first row pairs a directory file name with a filled waveform sequence, so the name must
    // win over the content. The first two rows also show that letter case and an added extension
    // do not matter.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CDicomHeader h;
        h.SetFilePath(QLatin1String(r.path));
        auto sequence = [&](uint16_t g, uint16_t e, bool item, bool undefined) {
            auto* seq = new CDicomTag(g, e);
            // Undefined length is stored as a large non-zero number, so a check for non-zero
            // length alone would take this empty sequence for a waveform; the row expects an
            // image.
            if (undefined)
                seq->SetRawValue(0, CTagData::kUndefinedLength, nullptr);
            if (item) {
                auto* it = new CDicomTag(0xFFFE, 0xE000);
                it->AddItem(new CDicomTag(0x003A, 0x0005, "\x01\x00"));
                seq->AddItem(it);
                seq->SetRawValue(0, 24, nullptr);   // a defined length as the reader records it
            }
            h.InsertTagRaw(seq);
            // InsertTagRaw stored a copy, so the original, with the items added to it, is still
            // owned here and must be deleted.
            delete seq;
        };
        if (r.fill == 1) sequence(0x5400, 0x0100, false, false);
        if (r.fill == 2) sequence(0x5400, 0x0100, true, false);
        if (r.fill == 3) sequence(0x0004, 0x1220, true, false);
        if (r.fill == 4) sequence(0x5400, 0x0100, false, true);
        h.DetectContentKind();
        EXPECT_EQ(h.m_nContentKind, r.kind);
    }
}

TEST(DataSet, EditingRules)
{
    struct Row { uint16_t g, e; bool edit, del; };
    const Row rows[] = {
        {0x0028, 0x0008, false, false}, {0x0028, 0x0010, true, false}, {0x0028, 0x0030, true, true},
        {0x0002, 0x0002, true, true},   {0x0002, 0x0001, true, false}, {0x0002, 0x0010, true, false},
        {0x0002, 0x0012, true, false},  {0x0002, 0x0013, true, false}, {0x0028, 0x0002, true, false},
        {0x0028, 0x0004, true, false},  {0x0028, 0x0011, true, false}, {0x0028, 0x0100, true, false},
        {0x0028, 0x0101, true, false},  {0x0028, 0x0102, true, false}, {0x0028, 0x0103, true, false},
        {0x7FE0, 0x0010, true, false},  {0x0010, 0x0000, false, false}, {0x0010, 0x0010, true, true},
        {0x7FE0, 0x0008, true, true},
    };
    // Deleting is the stricter right: no row may be deleted without also being editable. Group
    // lengths and (0028,0008) allow neither, while elements such as rows, columns and transfer
    // syntax can be changed but not removed. The neighbours (7FE0,0008) and (0002,0002) allow
    // both, so the rules go by single elements, not whole groups.
    for (const Row& r : rows) {
        EXPECT_EQ(CanEditTag(r.g, r.e), r.edit) << std::hex << r.g << "," << r.e;
        EXPECT_EQ(CanDeleteTag(r.g, r.e), r.del) << std::hex << r.g << "," << r.e;
    }
    EXPECT_FALSE(IsNotSequenceVR(QStringLiteral("SQ")));
    // The match is exact and case-sensitive, so lower-case sq and an empty VR both count as not
    // being a sequence.
    EXPECT_TRUE(IsNotSequenceVR(QStringLiteral("sq")));
    EXPECT_TRUE(IsNotSequenceVR(QString()));
}
