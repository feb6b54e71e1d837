// Directory record offsets of a DICOMDIR: against dcmmkdir, dcdirdmp and
// pydicom's FileSet, and hand-made record lists for the linking rules.
#include "dicom/dicomheader.h"
#include "dicom/dirrecords.h"
#include "support/testsupport.h"
#include <QDir>
#include <QFile>
#include <memory>
#include <vector>

namespace {

// Reads a 4-byte little-endian value. A missing element, another length or absent data gives
// 0xFFFFFFFF, which stays distinct from 0 (no link) and from the 0xDEADBEEF that Offset() writes
// by default.
uint32_t U32(const CDicomTag* t)
{
    if (!t || t->GetLength() != 4 || !t->GetData())
        return 0xFFFFFFFFu;
    const uint8_t* p = t->GetData();
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The default 0xDEADBEEF marks an offset nobody has computed yet, so a value left untouched shows
// up in the checks. The bytes are written low byte first, the order U32() reads.
CDicomTag* Offset(uint16_t element, uint32_t value = 0xDEADBEEF)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return new CDicomTag(0x0004, element, 4, bytes);
}

// One record: (0004,1400), (0004,1410) in use, (0004,1420), (0004,1430).
CDicomTag* Record(const char* type, bool undefinedLength = true, bool withLower = true)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    // An undefined length makes the item end with an 8-byte delimiter, so the same record takes
    // more room than one with a defined length and later offsets shift.
    if (undefinedLength)
        item->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    // The temporary is destroyed at the end of the statement, so the item has to hold a copy of
    // its own.
    item->InsertChildCopy(std::unique_ptr<CDicomTag>(Offset(0x1400)).get());
    const uint8_t inUse[2] = {0xFF, 0xFF};
    item->InsertChildCopy(std::unique_ptr<CDicomTag>(new CDicomTag(0x0004, 0x1410, 2, inUse)).get());
    // Leaving (0004,1420) out gives a record with nowhere to store its lower link, which
    // RecordsThatDoNotLineUpChangeNothing relies on.
    if (withLower)
        item->InsertChildCopy(std::unique_ptr<CDicomTag>(Offset(0x1420)).get());
    item->InsertChildCopy(std::unique_ptr<CDicomTag>(new CDicomTag(0x0004, 0x1430, type)).get());
    return item;
}

// A DICOMDIR data set without meta group: the two root offsets and the records.
std::unique_ptr<CDicomHeader> Directory(const std::vector<CDicomTag*>& records)
{
    auto h = std::make_unique<CDicomHeader>();
    // Without group lengths the elements before the sequence are just the four appended here.
    h->m_bKeepGroupLengths = false;
    // Elements are appended in ascending tag order, with the sequence last.
    // FirstOffsetCountsMetaAndLeadingElements depends on that position when it sums everything but
    // the last element.
    h->AppendTag(new CDicomTag(0x0004, 0x1130, "FSID"));
    h->AppendTag(Offset(0x1200));
    h->AppendTag(Offset(0x1202));
    const uint8_t consistent[2] = {0, 0};
    h->AppendTag(new CDicomTag(0x0004, 0x1212, 2, consistent));
    auto* sequence = new CDicomTag(0x0004, 0x1220);
    sequence->m_Value.m_nLongLength = CTagData::kUndefinedLength;
    // The sequence takes the raw pointers, and no test frees a record after passing it in. A
    // caller needs new records for each directory.
    for (CDicomTag* r : records)
        sequence->AddItem(r);
    h->AppendTag(sequence);
    return h;
}

// Both are byte offsets as stored in the record: 0 means no such record, and 0xFFFFFFFF comes from
// U32() when the element is absent.
struct Links { uint32_t next; uint32_t lower; };

std::vector<uint32_t> RecordOffsets(CDicomHeader& h)
{
    // Offsets by our own count: after the elements before the sequence and its header.
    std::vector<uint32_t> offsets;
    // A file with meta group starts with a 128-byte preamble and the 4 bytes DICM; without one the
    // count starts at 0.
    uint32_t o = h.m_bHasMeta ? 132 : 0;
    size_t i = 0;
    for (; i < h.size() && !(h[i]->m_nGroup == 0x0004 && h[i]->m_nElement == 0x1220); ++i)
        o += h.MeasureElement(h[i]);
    // The sequence's own header is 12 bytes in explicit VR (tag, VR, two reserved bytes, 32-bit
    // length) and 8 in implicit VR. With leading elements of 12, 12, 12 and 10 bytes and no meta,
    // the first record is at 46 + 12 = 58.
    o += h.m_bExplicitVR ? 12 : 8;
    // The sequence must be present, since h[i] is used without a check. Each offset is stored
    // before its item is added, so it points at the item's header.
    for (CDicomTag* item : h[i]->m_Items) {
        offsets.push_back(o);
        o += h.MeasureItem(item);
    }
    return offsets;
}

// Requires the sequence (0004,1220); the result of FindTag is dereferenced directly.
std::vector<Links> LinksOf(const CDicomHeader& h)
{
    std::vector<Links> links;
    for (const CDicomTag* item : h.FindTag(0x0004, 0x1220)->m_Items)
        links.push_back({U32(item->FindChild(0x0004, 0x1400)), U32(item->FindChild(0x0004, 0x1420))});
    return links;
}

// pydicom's reading of a DICOMDIR: root offsets, then per record its file
// position, next and lower offsets; and whether FileSet loads every instance.
QByteArray PydicomView(const QString& path)
{
    const vltest::ToolResult r = vltest::RunPython(QStringLiteral(
        "import sys, pydicom\n"
        "from pydicom.fileset import FileSet\n"
        "d = pydicom.dcmread(sys.argv[1])\n"
        "print(d[0x00041200].value, d[0x00041202].value)\n"
        "for r in d.DirectoryRecordSequence:\n"
        "    print(r.seq_item_tell, r.DirectoryRecordType, r[0x00041400].value, r[0x00041420].value)\n"
        "print('instances', len(FileSet(d)))\n"), {path});
    // A failed expectation here does not stop the caller, which goes on with whatever output there
    // was. An exception in pydicom shows as a nonzero exit code.
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

}  // namespace

// Takes dcmmkdir's directory as the reference: its links are noted, overwritten and recomputed in
// memory, then the result is written out and read back by two other tools.
TEST(DirectoryRecords, OffsetsEqualThoseOfDcmmkdir)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_TOOL("dcdirdmp");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const vltest::ToolResult made =
        vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_fileset.py", dir.path()});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.toStdString();
    const QString theirs = dir.file("DICOMDIR");
    const QByteArray theirView = PydicomView(theirs);
    // Makes sure the reference itself is complete, so that the later comparison cannot succeed on
    // two equally empty outputs.
    ASSERT_TRUE(theirView.contains("instances 7")) << theirView.toStdString();
    // dcdirdmp prints its walk on standard error.
    const QByteArray theirWalk = vltest::RunTool("dcdirdmp", {theirs}).err;
    ASSERT_TRUE(theirWalk.contains("P2\\ST1\\SE1\\IM1")) << theirWalk.toStdString();

    CDicomHeader h;
    ASSERT_TRUE(h.Read(theirs));
    ASSERT_TRUE(h.m_bHasMeta);
    // The links are copied out as numbers before the scrambling below changes the elements in
    // place.
    const std::vector<Links> original = LinksOf(h);
    const uint32_t first = U32(h.FindTag(0x0004, 0x1200)), last = U32(h.FindTag(0x0004, 0x1202));
    ASSERT_EQ(original.size(), 16u);   // 2 patients, 3 studies, 4 series, 7 images
    // Scramble every offset, then recompute.
    for (CDicomTag* item : h.FindTag(0x0004, 0x1220)->m_Items)
        for (uint16_t e : {uint16_t(0x1400), uint16_t(0x1420)})
            item->FindChild(0x0004, e)->m_Value.m_pData[1] = 0x5A;
    // Byte 2 holds bits 16 to 23, so the first root offset becomes at least 0x5A0000, or 5898240,
    // and has to be computed anew to match.
    h.FindTag(0x0004, 0x1200)->m_Value.m_pData[2] = 0x5A;
    ASSERT_TRUE(h.UpdateDirectoryRecordOffsets());
    EXPECT_EQ(U32(h.FindTag(0x0004, 0x1200)), first);
    EXPECT_EQ(U32(h.FindTag(0x0004, 0x1202)), last);
    const std::vector<Links> ours = LinksOf(h);
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(ours[i].next, original[i].next) << "record " << i;
        EXPECT_EQ(ours[i].lower, original[i].lower) << "record " << i;
    }

    // Written by us: pydicom sees the same records at the same places with the
    // same links, FileSet finds every instance and dcdirdmp walks the same tree.
    const QString written = dir.file("DICOMDIR");
    // Our file must take the same path in the same folder, because the referenced files are looked
    // up relative to the DICOMDIR. Theirs is therefore moved away before the write.
    ASSERT_TRUE(QFile::rename(theirs, dir.file("THEIRS")));
    ASSERT_TRUE(h.Write(written));
    // The view includes the position of each record in the file, so equality also requires that
    // the written elements take the same number of bytes as dcmmkdir's.
    EXPECT_EQ(PydicomView(written), theirView);
    const vltest::ToolResult walk = vltest::RunTool("dcdirdmp", {written});
    EXPECT_EQ(walk.exitCode, 0);
    EXPECT_EQ(walk.err, theirWalk);
}

TEST(DirectoryRecords, FirstOffsetCountsMetaAndLeadingElements)
{
    for (bool explicitVR : {true, false}) {
        auto h = Directory({Record("PATIENT")});
        h->m_bHasMeta = true;
        h->m_bExplicitVR = explicitVR;
        // Without (0002,0010) the data set's own flag decides.
        ASSERT_TRUE(h->UpdateDirectoryRecordOffsets());
        // The expected value is built from the start of the file: 132, the sequence header, then
        // the loop adds each element before the sequence. With 46 bytes of leading elements that
        // is 190 in explicit VR and 186 in implicit VR.
        uint32_t expected = 132 + (explicitVR ? 12u : 8u);
        for (size_t i = 0; i + 1 < h->size(); ++i)
            expected += h->MeasureElement((*h)[i]);
        EXPECT_EQ(U32(h->FindTag(0x0004, 0x1200)), expected);
        // A single root record is both the first and the last.
        EXPECT_EQ(U32(h->FindTag(0x0004, 0x1202)), expected);
    }
    // The mode (0002,0010) names wins over the flag, as the writer will use it.
    auto h = Directory({Record("PATIENT")});
    h->m_bHasMeta = true;
    h->m_bExplicitVR = false;
    h->InsertTagRaw(std::unique_ptr<CDicomTag>(new CDicomTag(0x0002, 0x0010, "1.2.840.10008.1.2.1")).get());
    ASSERT_TRUE(h->UpdateDirectoryRecordOffsets());
    // The flag changes only after the update, so that RecordOffsets() measures in explicit VR. Had
    // the update followed the flag, it would have counted an 8-byte sequence header and come out 4
    // bytes lower.
    h->m_bExplicitVR = true;
    EXPECT_EQ(U32(h->FindTag(0x0004, 0x1200)), RecordOffsets(*h)[0]);
}

TEST(DirectoryRecords, LinksFollowTheHierarchy)
{
    struct Case {
        const char* name;
        std::vector<const char*> types;
        std::vector<std::pair<int, int>> links;   // next, lower as record indexes (-1: 0)
        // Indexes into types, like the links, but without a -1 case: each row has at least one
        // root record.
        int firstRoot, lastRoot;
    };
    // In the second row, study 1 has next 4 because record 4 is a study of the same patient. Study
    // 4 has next -1 because the patient at 7 closes the level, and patient 0 has next 7.
    const Case cases[] = {
        {"one of each, two images",
         {"PATIENT", "STUDY", "SERIES", "IMAGE", "IMAGE"},
         {{-1, 1}, {-1, 2}, {-1, 3}, {4, -1}, {-1, -1}}, 0, 0},
        {"two patients, the first with two studies",
         {"PATIENT", "STUDY", "SERIES", "IMAGE", "STUDY", "SERIES", "IMAGE", "PATIENT", "STUDY", "SERIES", "IMAGE"},
         {{7, 1}, {4, 2}, {-1, 3}, {-1, -1}, {-1, 5}, {-1, 6}, {-1, -1}, {-1, 8}, {-1, 9}, {-1, 10}, {-1, -1}}, 0, 7},
        {"a patient without studies before another",
         {"PATIENT", "PATIENT", "STUDY", "SERIES", "IMAGE"},
         {{1, -1}, {-1, 2}, {-1, 3}, {-1, 4}, {-1, -1}}, 0, 1},
        {"records of other types under one series are one level",
         {"PATIENT", "STUDY", "SERIES", "IMAGE", "SR DOCUMENT", "IMAGE", "PRESENTATION"},
         {{-1, 1}, {-1, 2}, {-1, 3}, {4, -1}, {5, -1}, {6, -1}, {-1, -1}}, 0, 0},
        {"series of two studies are not linked",
         {"PATIENT", "STUDY", "SERIES", "SERIES", "STUDY", "SERIES"},
         {{-1, 1}, {4, 2}, {3, -1}, {-1, -1}, {-1, 5}, {-1, -1}}, 0, 0},
        {"types in lower case and padded",
         {"patient ", "Study", "series", "image", "PATIENT"},
         {{4, 1}, {-1, 2}, {-1, 3}, {-1, -1}, {-1, -1}}, 0, 4},
        {"other root records share the root chain; the last root is the last one",
         {"PATIENT", "STUDY", "HANGING PROTOCOL", "PATIENT", "STUDY", "SERIES", "IMAGE"},
         {{2, 1}, {-1, -1}, {3, -1}, {-1, 4}, {-1, 5}, {-1, 6}, {-1, -1}}, 0, 3},
    };
    for (const Case& c : cases) {
        // The links are the same in both passes when seen as indexes, but the byte offsets differ
        // by the 8-byte item delimiters. A fixed record size could not satisfy both.
        for (bool undefinedItems : {true, false}) {
            std::vector<CDicomTag*> records;
            for (const char* t : c.types)
                records.push_back(Record(t, undefinedItems));
            auto h = Directory(records);
            ASSERT_TRUE(h->UpdateDirectoryRecordOffsets()) << c.name;
            // Measured after the update, when the elements have their final sizes.
            const std::vector<uint32_t> at = RecordOffsets(*h);
            const std::vector<Links> links = LinksOf(*h);
            ASSERT_EQ(links.size(), c.links.size()) << c.name;
            for (size_t i = 0; i < links.size(); ++i) {
                const uint32_t next = c.links[i].first < 0 ? 0 : at[size_t(c.links[i].first)];
                const uint32_t lower = c.links[i].second < 0 ? 0 : at[size_t(c.links[i].second)];
                EXPECT_EQ(links[i].next, next) << c.name << ", record " << i;
                EXPECT_EQ(links[i].lower, lower) << c.name << ", record " << i;
            }
            EXPECT_EQ(U32(h->FindTag(0x0004, 0x1200)), at[size_t(c.firstRoot)]) << c.name;
            EXPECT_EQ(U32(h->FindTag(0x0004, 0x1202)), at[size_t(c.lastRoot)]) << c.name;
        }
    }
}

TEST(DirectoryRecords, RecordsThatDoNotLineUpChangeNothing)
{
    auto missing = Directory({Record("PATIENT"), Record("STUDY", true, false)});
    auto twice = Directory({Record("PATIENT"), Record("STUDY")});
    // Pushed straight onto the child list, so the record really ends up with two (0004,1400)
    // elements.
    twice->FindTag(0x0004, 0x1220)->GetItem(1)->m_Items.push_back(Offset(0x1400));
    auto untyped = Directory({Record("PATIENT")});
    // Record() adds the type last, so the back of the list is the element to remove. The list
    // holds raw pointers, hence the delete before the pop.
    auto& items = untyped->FindTag(0x0004, 0x1220)->GetItem(0)->m_Items;
    delete items.back();   // (0004,1430)
    items.pop_back();
    // The update is all or nothing: in the first two directories the PATIENT record is complete,
    // yet it too must keep its old offsets when the STUDY record does not fit.
    for (CDicomHeader* h : {missing.get(), twice.get(), untyped.get()}) {
        EXPECT_FALSE(h->UpdateDirectoryRecordOffsets());
        EXPECT_EQ(U32(h->FindTag(0x0004, 0x1200)), 0xDEADBEEFu);
        EXPECT_EQ(U32(h->FindTag(0x0004, 0x1202)), 0xDEADBEEFu);
        for (const Links& l : LinksOf(*h)) {
            // 0xFFFFFFFF is accepted because U32() returns it for the element left out of one
            // record.
            EXPECT_TRUE(l.next == 0xDEADBEEFu || l.next == 0xFFFFFFFFu);
            EXPECT_TRUE(l.lower == 0xDEADBEEFu || l.lower == 0xFFFFFFFFu);
        }
    }
    CDicomHeader noSequence;
    EXPECT_FALSE(noSequence.UpdateDirectoryRecordOffsets());
}

TEST(DirectoryRecords, EmptyDirectoryAndUnsizedOffsetElements)
{
    // No records is a valid directory: the update succeeds and writes 0 to both root offsets,
    // unlike a data set that has no sequence at all.
    auto empty = Directory({});
    ASSERT_TRUE(empty->UpdateDirectoryRecordOffsets());
    EXPECT_EQ(U32(empty->FindTag(0x0004, 0x1200)), 0u);
    EXPECT_EQ(U32(empty->FindTag(0x0004, 0x1202)), 0u);

    // Offset elements built without a value get their 4 bytes before counting,
    // so the offsets hold for the file as written.
    auto h = Directory({Record("PATIENT"), Record("STUDY")});
    for (CDicomTag* item : h->FindTag(0x0004, 0x1220)->m_Items)
        item->FindChild(0x0004, 0x1420)->m_Value.Free();
    // With the root value and both lower values gone, counting before restoring them would put the
    // first record 4 bytes too low and the second 8 bytes too low.
    h->FindTag(0x0004, 0x1200)->m_Value.Free();
    ASSERT_TRUE(h->UpdateDirectoryRecordOffsets());
    const std::vector<uint32_t> at = RecordOffsets(*h);
    EXPECT_EQ(U32(h->FindTag(0x0004, 0x1200)), at[0]);
    EXPECT_EQ(LinksOf(*h)[0].lower, at[1]);
    // The study is the last record and has nothing below it, so the restored value is 0.
    EXPECT_EQ(LinksOf(*h)[1].lower, 0u);
}

TEST(DirectoryRecords, RecordLevels)
{
    struct Row { const char* type; int level; };
    // Blanks on either side and letter case do not matter. Level 4 is also the answer for an empty
    // or unrecognized type, so only the names of the upper levels need to be known.
    const Row rows[] = {{"PATIENT", 1}, {" patient ", 1}, {"HL7 STRUC DOC", 1}, {"STUDY", 2}, {"Series", 3},
                        {"IMAGE", 4}, {"RT DOSE", 4}, {"", 4}, {"PRIVATE", 4}};
    for (const Row& r : rows)
        EXPECT_EQ(DirectoryRecordLevel(QString::fromLatin1(r.type)), r.level) << r.type;
}
