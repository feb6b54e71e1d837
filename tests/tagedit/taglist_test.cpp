// The tag list without widgets: rows against dcmdump and pydicom, tabs and hide switches, the
// value cut, row tests, colours, button states, in-place updates and the text export.
#include "tagedit/taglist.h"

#include "dicom/dicomfixtures.h"
#include "dicom/dicomheader.h"
#include "platform/memory.h"
#include "tagedit/fakefactory.h"
#include "tagedit/tagedittest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <set>

using vltagtest::FakeFactory;

namespace {

// The group fills the high half, so Key(0x0010, 0x0020) is 0x00100020 and keys sort as the
// elements of a data set do, by group and then by element.
uint32_t Key(uint16_t g, uint16_t e) { return (uint32_t(g) << 16) | e; }

// A set forgets row order and repeats, so a comparison with it proves which elements are listed,
// not their sequence. The row number is streamed into the failure when RowTag finds no tag for a
// row.
std::set<uint32_t> ListedTags(const MCTagListModel& list)
{
    std::set<uint32_t> tags;
    for (int row = 0; row < list.RowCount(); ++row) {
        uint16_t g = 0, e = 0;
        EXPECT_TRUE(list.RowTag(row, &g, &e)) << row;
        tags.insert(Key(g, e));
    }
    return tags;
}

// The casts undo Key: 0x00281101 gives group 0x0028 from the shift and element 0x1101 from the low
// 16 bits. A negative result means that no row shows the element, so tests check for that before
// they index with it.
int RowOf(const MCTagListModel& list, uint32_t key) { return list.FindRow(uint16_t(key >> 16), uint16_t(key)); }

// The two fixture files are made once per run; each test reads its own data set from them.
struct ListFixture {
    // Private to one fixture, so a test can change its copy or write further files here without
    // touching the shared sources.
    vltest::ScratchDir dir;
    QString path;
    std::unique_ptr<CDicomFile> file;
    // Returns false as soon as a step fails, and path, file and list are usable just after true,
    // hence the ASSERT_TRUE around the calls. It suits one call per fixture, because QFile::copy
    // refuses to overwrite the list.dcm of an earlier call.
    bool Make(bool groupLengths)
    {
        // A function-local static lives until the program ends, so the sources outlast the test
        // that happened to make them.
        static vltest::ScratchDir shared;
        static int made[2] = {0, 0};   // 0 not yet, 1 made, -1 failed
        const QString source = shared.file(groupLengths ? "lengths.dcm" : "plain.dcm");
        // A reference, so the result stored below lands in the static array and the next fixture
        // of the same kind sees it.
        int& state = made[groupLengths ? 1 : 0];
        if (state == 0)
            state = vltagtest::MakeListFixture(source, groupLengths) ? 1 : -1;
        // A failure is remembered too: later tests stop here without running the external tools
        // again.
        if (state < 0)
            return false;
        path = dir.file("list.dcm");
        if (!QFile::copy(source, path))
            return false;
        file = vltagtest::ReadFixture(path);
        if (!file)
            return false;
        // The list gets a plain pointer and file keeps ownership. Fill comes second because it
        // builds the rows from the data set just set.
        list.SetDataSet(file.get());
        list.Fill();
        return true;
    }
    // Declared last and so destroyed first, while the data set it points to still exists.
    MCTagListModel list;   // over file, filled on tab "All"
};

}  // namespace

TEST(TagListModel, RowsAreTheTopLevelElementsDcmdumpAndPydicomRead)
{
    // The variant with group lengths is used, so the comparison also covers rows such as 0010,0000
    // and a sequence of undefined length.
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(true));
    MCTagListModel& list = fx.list;

    std::vector<vlfix::Row> dumped;
    // Depth 0 keeps the top-level elements; the contents of the sequence's item lie deeper and
    // have no row in the main list.
    for (const vlfix::Row& row : vlfix::DcmdumpRows(fx.path, true))
        if (row.depth == 0)
            dumped.push_back(row);
    std::vector<vlfix::Row> ours;
    for (int row = 0; row < list.RowCount(); ++row) {
        const QStringList cells = list.RowTexts(row);
        vlfix::Row r;
        r.group = uint16_t(cells[kTagColGroup].toUInt(nullptr, 16));
        r.element = uint16_t(cells[kTagColElement].toUInt(nullptr, 16));
        r.vr = cells[kTagColVR];
        // dcmdump writes an undefined length as u/l where the list shows FFFFFFFF, so the cell is
        // translated before the comparison.
        r.length = cells[kTagColLength] == QLatin1String("FFFFFFFF") ? QStringLiteral("u/l") : cells[kTagColLength];
        // Parsing alone would accept "8" or lower-case digits. Printing the number again pins the
        // cell to four upper-case digits, such as 0008.
        EXPECT_EQ(cells[kTagColGroup], QString::asprintf("%04X", r.group));
        EXPECT_EQ(cells[kTagColElement], QString::asprintf("%04X", r.element));
        ours.push_back(r);
    }
    EXPECT_EQ(vlfix::ToString(ours), vlfix::ToString(dumped));

    // The value cells of the single text values, as pydicom decodes them.
    const vltest::ToolResult py = vltest::RunPython(QStringLiteral(R"PY(
import json, sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
out = {}
for e in list(ds.file_meta) + list(ds):
    if e.VR in ("PN", "LO", "SH", "CS", "DA", "UI", "IS") and e.VM == 1:
        out["%08X" % e.tag] = str(e.value)
print(json.dumps(out))
)PY"),
                                                    {fx.path});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    const QJsonObject values = QJsonDocument::fromJson(py.out).object();
    // Guards the loop below, which would pass without checking anything if the script had printed
    // an empty object.
    ASSERT_GT(values.size(), 15);
    for (auto it = values.begin(); it != values.end(); ++it) {
        const uint32_t key = it.key().toUInt(nullptr, 16);
        const int row = RowOf(list, key);
        ASSERT_GE(row, 0) << it.key().toStdString();
        // pydicom drops the padding blank our cells keep.
        EXPECT_EQ(list.RowTexts(row)[kTagColValue].trimmed(), it.value().toString()) << it.key().toStdString();
    }
    // Checked on the raw cell, since the comparison with dcmdump saw the translated form.
    EXPECT_EQ(list.RowTexts(RowOf(list, 0x00081140))[kTagColLength], QStringLiteral("FFFFFFFF"));
}

TEST(TagListModel, TabsAndHideSwitchesPickTheRows)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(true));
    MCTagListModel& list = fx.list;
    // Make has filled the list on the All tab with its initial switches, so this is the full set
    // that the hiding cases subtract from.
    const std::set<uint32_t> all = ListedTags(list);
    // Erasing an absent key does nothing, so the cases need proof that a group length and the
    // private creator are there to begin with.
    ASSERT_TRUE(all.count(0x00100000) && all.count(0x00090010));

    // Works on a copy, leaving the full set intact for the next case.
    auto without = [&all](std::initializer_list<uint32_t> gone) {
        std::set<uint32_t> s = all;
        for (uint32_t k : gone)
            s.erase(k);
        return s;
    };
    struct Case {
        int tab;
        bool hideZero, hidePrivate;
        std::set<uint32_t> expected;
    };
    // A topic is not a group: the accession number 0008,0050 belongs to this tab, while the group
    // length 0010,0000 does not.
    const std::set<uint32_t> patient = {0x00080050, 0x00100010, 0x00100020, 0x00100040, 0x00104000};
    const Case cases[] = {
        {kTopicAll, false, false, all},
        {kTopicPatient, false, false, patient},
        {kTopicStudy, false, false, {0x00080020, 0x00080021, 0x00081030, 0x0020000D, 0x0020000E}},
        {kTopicPhysician, false, false, {0x00080090, 0x00081070}},
        {kTopicImage, false, false, {0x00080008, 0x00200013, 0x00280002, 0x00280004, 0x00280010, 0x00280011,
                                     0x00280100, 0x00280101, 0x00280102, 0x00280103}},
        {7, false, false, all},   // an index past the tabs lists everything
        // The empty Patient ID goes on every tab; the undefined-length sequence stays.
        {kTopicAll, true, false, without({0x00100020})},
        {kTopicPatient, true, false, {0x00080050, 0x00100010, 0x00100040, 0x00104000}},
        // Every odd group, its length and private creator included.
        {kTopicAll, false, true, without({0x00090000, 0x00090010, 0x00091001})},
        {kTopicAll, true, true, without({0x00100020, 0x00090000, 0x00090010, 0x00091001})},
    };
    // One list runs through the whole table. Both switches and the tab are set anew each time, so
    // no case inherits a setting, and Fill then applies them.
    for (const Case& c : cases) {
        list.SetTab(c.tab);
        list.SetHideZeroLength(c.hideZero);
        list.SetHidePrivate(c.hidePrivate);
        list.Fill();
        EXPECT_EQ(ListedTags(list), c.expected) << "tab " << c.tab << " zero " << c.hideZero << " private "
                                                << c.hidePrivate;
    }
    // Without a data set, Fill must drop the old rows rather than leave them pointing into the
    // former one.
    list.SetDataSet(nullptr);
    list.Fill();
    EXPECT_EQ(list.RowCount(), 0);
}

// US values of 0 print as "0 \0 \...0 " (three characters a value); each 10 adds one.
static CDicomTag NumbersOfTextLength(uint16_t element, int length)
{
    // n zeros print as 3n - 1 characters, as the last value has no backslash. For 8191 this gives
    // 2730 values and 8189 characters; for 8192 it gives 2731 values and exactly 8192.
    const int count = (length + 1) / 3;
    std::vector<uint16_t> values(size_t(count), 0);
    // Makes up the remainder of 0 to 2 characters: for 8191 the first two values become 10, for
    // 8192 none does.
    for (int i = 0; i < length - (3 * count - 1); ++i)
        values[size_t(i)] = 10;
    CDicomTag tag(0x0028, element, uint32_t(values.size() * 2), values.data());
    // Set by hand so that the bytes are read as 16-bit numbers whatever the dictionary says:
    // 0028,3003 is a text element in the DICOM standard.
    tag.SetVR(QStringLiteral("US"));
    return tag;
}

TEST(TagListModel, LongValuesAreCutAfter8188Characters)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(false));
    // The two sides of the limit: 8191 characters stay whole, while 8192 become 8188 plus three
    // dots, which is again 8191.
    const CDicomTag whole = NumbersOfTextLength(0x3002, 8191), cut = NumbersOfTextLength(0x3003, 8192);
    // Checks the helper first, so a wrong length here is not mistaken for a fault of the list.
    ASSERT_EQ(whole.GetValueText().size(), 8191);
    ASSERT_EQ(cut.GetValueText().size(), 8192);
    fx.file->InsertTag(&whole);
    fx.file->InsertTag(&cut);
    // A fresh list, because the fixture's own was filled before the two elements went in.
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    list.Fill();
    EXPECT_EQ(list.RowTexts(RowOf(list, 0x00283002))[kTagColValue], whole.GetValueText());
    EXPECT_EQ(list.RowTexts(RowOf(list, 0x00283003))[kTagColValue],
              cut.GetValueText().left(8188) + QStringLiteral("..."));
    // Texts of 128 bytes or more come from the data set as one marker, whatever their length.
    EXPECT_EQ(list.RowTexts(RowOf(list, 0x00204000))[kTagColValue], QStringLiteral("(Long Size Data)"));
    // The script wrote 8191 characters. DICOM values have even length, so the stored one carries a
    // padding blank and counts 8192.
    EXPECT_EQ(list.RowTexts(RowOf(list, 0x00204000))[kTagColLength], QStringLiteral("8192"));

    // The same cut when an edit rewrites a row in place.
    const int row = RowOf(list, 0x00283002);
    CDicomTag longer = NumbersOfTextLength(0x3002, 8192);
    // The longer element is never put into the data set, so the new cells can come from the
    // argument alone.
    list.UpdateTagRow(row, longer);
    EXPECT_EQ(list.RowTexts(row)[kTagColValue], longer.GetValueText().left(8188) + QStringLiteral("..."));
    // The Length cell counts bytes, not characters of text: 2731 values of two bytes are 5462, up
    // from 5460.
    EXPECT_EQ(list.RowTexts(row)[kTagColLength], QString::number(longer.GetLength()));
}

TEST(TagListModel, RowTestsColoursAndButtonStates)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(true));
    CDicomFile& ds = *fx.file;
    const uint16_t planar = 0, descriptor[3] = {4, 0, 16};
    CDicomTag planarTag(0x0028, 0x0006, 2, &planar), lut(0x0028, 0x1101, 6, descriptor);
    CDicomTag unknown(0x0029, 0x1010, 4, "ABCD");
    // The case for a missing VR depends on this: group 0029 is private and the constructor was
    // given no VR.
    ASSERT_TRUE(unknown.GetVR().isEmpty());
    for (const CDicomTag* t : {&planarTag, &lut, &unknown})
        ds.InsertTag(t);
    MCTagListModel list;
    list.SetDataSet(&ds);
    list.Fill();

    const TagCellColours locked = LockedCellColours(), blue = ProtectedCellColours();
    // The table below compares against these same functions, so the actual colours are pinned here
    // once.
    EXPECT_EQ(locked.text, QColor(196, 0, 0));
    EXPECT_EQ(locked.background, QColor(223, 223, 223));
    EXPECT_EQ(blue.text, QColor(0, 0, 196));
    EXPECT_EQ(blue.background, QColor(Qt::white));
    struct Case {
        uint32_t key;
        bool edit, remove, emptyVR;
        TagCellColours value, vr;   // the colours of the Value and VR cells
    };
    // Text and background follow from the two permissions. A row that cannot be edited is locked
    // even if it can be deleted, one that can be edited but not deleted is blue, and an ordinary
    // row has default colours. An empty VR has its own colours, which differ between the Value and
    // VR cells.
    const Case cases[] = {
        {0x00020010, false, false, false, locked, locked},
        {0x00080000, false, false, false, locked, locked},   // group length
        {0x00280006, false, true, false, locked, locked},    // deletable, not editable
        {0x00280010, false, false, false, locked, locked},
        {0x00281101, true, false, false, blue, blue},        // editable, not deletable
        {0x7FE00010, true, false, false, blue, blue},
        {0x00020001, true, false, false, blue, blue},
        {0x00291010, true, true, true, MissingVRCellColours(kTagColValue), MissingVRCellColours(kTagColVR)},
        {0x00100010, true, true, false, {}, {}},
    };
    EXPECT_EQ(MissingVRCellColours(kTagColVR).text, QColor(196, 0, 0));
    EXPECT_EQ(MissingVRCellColours(kTagColValue).text, QColor(Qt::black));
    for (const Case& c : cases) {
        const int row = RowOf(list, c.key);
        ASSERT_GE(row, 0) << std::hex << c.key;
        EXPECT_EQ(list.CanEditRow(row), c.edit) << std::hex << c.key;
        EXPECT_EQ(list.CanDeleteRow(row), c.remove) << std::hex << c.key;
        EXPECT_EQ(list.RowHasEmptyVR(row), c.emptyVR) << std::hex << c.key;
        EXPECT_EQ(list.CellColours(row, kTagColValue), c.value) << std::hex << c.key;
        EXPECT_EQ(list.CellColours(row, kTagColVR), c.vr) << std::hex << c.key;
    }
    // A row of -1 means no row, and each test answers false for it instead of indexing.
    EXPECT_FALSE(list.CanEditRow(-1));
    EXPECT_FALSE(list.CanDeleteRow(-1));
    EXPECT_FALSE(list.RowHasEmptyVR(-1));

    const int name = RowOf(list, 0x00100010), syntax = RowOf(list, 0x00020010);
    const int planarRow = RowOf(list, 0x00280006), lutRow = RowOf(list, 0x00281101);
    // Fixes the order on screen, syntax above name above lutRow, which the selections below rely
    // on.
    ASSERT_LT(syntax, name);
    ASSERT_LT(name, lutRow);
    struct Buttons {
        std::vector<int> selected;
        TagButtonStates expected;
    };
    // "First" means topmost in the list, not first selected. name can be deleted and lutRow
    // cannot, yet both orders of the pair allow deletion because name stands higher. With syntax
    // on top, deletion is refused although name alone would allow it.
    const Buttons buttons[] = {
        {{}, {false, false}},
        {{name}, {true, true}},
        {{name, lutRow}, {false, true}},   // two rows: no edit; the first decides deletion
        {{lutRow, name}, {false, true}},
        {{syntax, name}, {false, false}},
        {{planarRow}, {false, true}},
        {{lutRow}, {true, false}},
    };
    for (const Buttons& b : buttons)
        EXPECT_EQ(list.ButtonStates(b.selected), b.expected) << b.selected.size() << " rows from " <<
            (b.selected.empty() ? -1 : b.selected[0]);
}

TEST(TagListModel, ItemListsUseThePlainRulesAndShowAnEmptyItemAsOneBlankRow)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(true));
    CDicomTag* sequence = fx.file->FindTag(0x0008, 0x1140);
    // The single item is borrowed from the data set, which keeps owning it.
    ASSERT_TRUE(sequence && sequence->GetItemCount() == 1);
    CDicomTag* item = sequence->GetItem(0);
    CDicomTag unknown(0x0029, 0x1010, 4, "ABCD");
    // Inserted before either list is filled, so both show it.
    item->InsertChildCopy(&unknown);

    // Both lists show the same item and differ in their rules alone, so row numbers found in one
    // also hold for the other.
    MCTagListModel editing(TagListRules::ItemEditing), viewing(TagListRules::ItemViewing);
    for (MCTagListModel* list : {&editing, &viewing}) {
        list->SetItem(fx.file.get(), item, QStringLiteral("ISO_IR 100"));
        list->Fill();
        EXPECT_EQ(ListedTags(*list), (std::set<uint32_t>{0x00080000, 0x00081150, 0x00081155, 0x00291010}));
    }
    const int length = RowOf(editing, 0x00080000), unknownRow = RowOf(editing, 0x00291010);
    const int uid = RowOf(editing, 0x00081150);
    EXPECT_EQ(editing.CellColours(length, kTagColValue), LockedCellColours());
    // In the main list a group length can be neither edited nor deleted; in an item it can at
    // least be deleted.
    EXPECT_EQ(editing.ButtonStates({length}), (TagButtonStates{false, true}));   // group lengths may go
    EXPECT_EQ(editing.CellColours(unknownRow, kTagColVR), MissingVRCellColours(kTagColVR));
    EXPECT_EQ(editing.CellColours(uid, kTagColValue), TagCellColours{});
    EXPECT_EQ(editing.ButtonStates({uid}), (TagButtonStates{true, true}));
    EXPECT_EQ(viewing.CellColours(length, kTagColValue), LockedCellColours());
    EXPECT_EQ(viewing.CellColours(unknownRow, kTagColVR), MissingVRCellColours(kTagColVR));
    // The same row that allows both actions while editing allows none while viewing.
    EXPECT_EQ(viewing.ButtonStates({uid}), TagButtonStates{});

    // FFFE,E000 is the DICOM item tag; this one has no children.
    CDicomTag empty(0xFFFE, 0xE000);
    editing.SetItem(fx.file.get(), &empty, QString());
    editing.Fill();
    ASSERT_EQ(editing.RowCount(), 1);
    // A list of that many empty strings, one for each column.
    EXPECT_EQ(editing.RowTexts(0), QStringList(kTagListColumnCount));
    // The blank row stands for no element, so code that takes an element from a row has to expect
    // null here.
    EXPECT_EQ(editing.RowElement(0), nullptr);
    EXPECT_EQ(editing.ButtonStates({0}), TagButtonStates{});
    // Zero-length values hidden: an empty list, not the blank row.
    CDicomTag zero(0x0008, 0x1150);
    empty.InsertChildCopy(&zero);
    // The item now has a child and the switch hides it. The blank row therefore depends on the
    // item being empty, not on the filter leaving nothing to show.
    editing.SetHideZeroLength(true);
    editing.Fill();
    EXPECT_EQ(editing.RowCount(), 0);
}

TEST(TagListModel, ACommitRewritesTheRowAndItsGroupLengthInPlace)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    ListFixture fx;
    ASSERT_TRUE(fx.Make(true));
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    int resets = 0;
    std::vector<int> changed;
    // Both callbacks are set before Fill so that the first reset is counted. From then on, a count
    // that stays at 1 proves that rows were rewritten in place.
    list.onReset = [&resets] { ++resets; };
    list.onRowChanged = [&changed](int row) { changed.push_back(row); };
    list.Fill();
    ASSERT_EQ(resets, 1);
    const int rows = list.RowCount();

    CDicomTag name(0x0010, 0x0010, QStringLiteral("Smith^Alexander"), QString());
    // The name has 15 characters; padding brings it to the even 16 that the Value and Length cells
    // show below.
    name.PadValue();
    list.CommitReplacement(name);
    EXPECT_TRUE(list.Changed());
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(list.RowCount(), rows);
    const int nameRow = RowOf(list, 0x00100010), lengthRow = RowOf(list, 0x00100000);
    // The edited row is reported first and its group length second, although the group length
    // stands higher in the list.
    EXPECT_EQ(changed, (std::vector<int>{nameRow, lengthRow}));
    EXPECT_EQ(list.RowTexts(nameRow)[kTagColValue], QStringLiteral("Smith^Alexander "));
    EXPECT_EQ(list.RowTexts(nameRow)[kTagColLength], QStringLiteral("16"));

    // The group length the row shows is the one dcmdump finds in the written file.
    const QString saved = fx.dir.file("saved.dcm");
    ASSERT_TRUE(fx.file->Write(saved));
    const vltest::ToolResult dump = vltest::RunTool("dcmdump", {"-q", "+P", "0010,0000", saved});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    // The cell's trailing blank is part of the prefix, so a longer number in the dump that merely
    // begins with the same digits would not match.
    EXPECT_TRUE(dump.out.startsWith("(0010,0000) UL " + list.RowTexts(lengthRow)[kTagColValue].toLatin1()))
        << dump.out.toStdString();
    // Each element here has an 8-byte header. Before the edit the group held 16 bytes for the
    // name, 8 for the empty ID, 10 for the sex and 8200 for the comments, 8234 in all.
    EXPECT_EQ(list.RowTexts(lengthRow)[kTagColValue], QStringLiteral("8242 "));   // 8234 + 8 bytes longer name

    // An element no row shows refills the list.
    CDicomTag weight(0x0010, 0x1030, QStringLiteral("70"), QString());
    // Patient Weight is not in the fixture, so there is no row to rewrite and its place is found
    // by a full refill.
    list.CommitReplacement(weight);
    EXPECT_EQ(resets, 2);
    EXPECT_GE(RowOf(list, 0x00101030), 0);
    // Null is accepted and leaves the list as it is, without another reset.
    list.RefreshTagRow(nullptr);
    EXPECT_EQ(resets, 2);
}

TEST(TagListExport, ProposedNames)
{
    const struct {
        const char* file;
        const char* format;
        const char* expected;
    } cases[] = {
        {"CT1.dcm", "%s-Header.txt", "CT1-Header.txt"},
        {"scan", "%s-Header.txt", "scan-Header.txt"},
        {".hidden", "%s-Header.txt", ".hidden-Header.txt"},
        {"a.b.dcm", "%s-Header.txt", "a.b-Header.txt"},
        {"DICOMDIR", "%s-Text.txt", "DICOMDIR-Text.txt"},
    };
    // The last suffix alone is dropped, so a.b.dcm keeps a.b. A dot at the very start begins no
    // suffix, so .hidden stays whole, as does a name without a dot.
    for (const auto& c : cases)
        EXPECT_EQ(ProposedExportName(QString::fromLatin1(c.file), QString::fromLatin1(c.format)),
                  QString::fromLatin1(c.expected));
}

// The data set whose header text tests/data/dump_expected.txt holds.
static std::unique_ptr<CDicomFile> DumpFixture(const vltest::ScratchDir& dir)
{
    const QString dcm = dir.file("dump.dcm");
    const vltest::ToolResult made =
        vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_dump_fixture.py", dcm});
    // Records the failure without leaving the function; the null returned next is what stops the
    // caller at its own assertion.
    EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
    return made.exitCode == 0 ? vltagtest::ReadFixture(dcm) : nullptr;
}

TEST(TagListExport, WritesTheHeaderTextWhateverTheTabAndSwitches)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    auto file = DumpFixture(dir);
    ASSERT_TRUE(file);
    MCTagListModel list;
    list.SetDataSet(file.get());
    // The narrowest settings are chosen on purpose. The export is handed the data set and not this
    // list, so the full header must come out all the same.
    list.SetTab(kTopicImage);
    list.SetHideZeroLength(true);
    list.SetHidePrivate(true);
    list.Fill();

    FakeFactory fake;
    const QString target = dir.file("out.txt");
    // Plays the user in the save dialog: it checks what was asked for, then accepts with a path of
    // its own in place of the proposed name.
    fake.onFile = [&](const TagFileDialogRequest& request, QString* path) {
        EXPECT_FALSE(request.open);
        EXPECT_TRUE(request.simple);
        EXPECT_EQ(request.folder, file->GetFolder());
        EXPECT_EQ(request.flags, 0x0006);
        EXPECT_EQ(request.filter, QStringLiteral("Text Files (*.txt)|*.txt||"));
        *path = target;
        return true;
    };
    // The target already exists, so the byte comparison below also shows that its old content is
    // replaced, not appended to.
    ASSERT_TRUE(vltest::WriteFileBytes(target, "an older export"));
    ASSERT_TRUE(ExportTagListText(file.get(), fake, nullptr));
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("save dump-Header.txt")});
    EXPECT_EQ(vltest::ReadFileBytes(target), vltest::ReadFileBytes(vltest::SourceDir() + "/tests/data/dump_expected.txt"));

    // Cancel writes nothing; no data set asks nothing.
    fake.calls.clear();
    fake.onFile = nullptr;
    // With no handler set, the fake dialog counts as cancelled and the export returns false.
    EXPECT_FALSE(ExportTagListText(file.get(), fake, nullptr));
    EXPECT_FALSE(ExportTagListText(nullptr, fake, nullptr));
    // Two exports but one recorded call: the null data set is turned away before a dialog opens.
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("save dump-Header.txt")});
}

TEST(TagListExport, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    auto file = DumpFixture(dir);
    ASSERT_TRUE(file);
    const QString target = dir.file("old.txt");
    ASSERT_TRUE(vltest::WriteFileBytes(target, "an older export"));
    // A disk that fills after 100 bytes.
    const bool reported = vltest::UnderFileSizeLimit(100, [&] {
        FakeFactory fake;
        fake.onFile = [&](const TagFileDialogRequest&, QString* path) {
            *path = target;
            return true;
        };
        // The dialog is call 0 and the message call 1. value() yields an empty string if no second
        // call was made, so a missing message gives false rather than an index out of range.
        return !ExportTagListText(file.get(), fake, nullptr) &&
               fake.calls.value(1) == QStringLiteral("error I cannot create file!    ");
    });
    EXPECT_TRUE(reported);
    // The old bytes survive, so the new text cannot have been written straight over them.
    EXPECT_EQ(vltest::ReadFileBytes(target), QByteArray("an older export"));
    // Hidden files are listed as well, so a temporary file left behind by the failed write would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"dump.dcm", "old.txt"}));
}

// A sequence, item or text claiming more than the file holds lists its rows, and its items'
// rows, without a block larger than the file: their values are the bytes present.
TEST(TagListModel, ClaimedLengthsPastTheFileAllocateOnlyWhatIsPresent)
{
    for (const char* name : {"sequence-claiming-2-gib-in-a-484-byte-file.dcm", "value-claiming-2-gib-holding-64-bytes.dcm"}) {
        SCOPED_TRACE(name);
        const QString path = vltest::SourceDir() + QStringLiteral("/tests/fuzz/regressions/read/") + QLatin1String(name);
        // The file's own size is the limit for a single memory request, as no value can hold more
        // bytes than are present.
        const uint64_t size = uint64_t(QFileInfo(path).size());
        // A missing file would report a size of 0 and is caught here, before the limit is used.
        ASSERT_GT(size, 0u);
        // Reset before the file is read, so the peak checked at the end covers the decoding and
        // both lists.
        VLResetLargestRequest();
        std::unique_ptr<CDicomFile> file = vltagtest::ReadFixture(path);
        ASSERT_TRUE(file);
        MCTagListModel list;
        list.SetDataSet(file.get());
        list.Fill();
        ASSERT_GT(list.RowCount(), 3);
        // The texts are thrown away; building them matters, because a block sized by the claimed
        // length could be requested here too.
        for (int row = 0; row < list.RowCount(); ++row) (void)list.RowTexts(row);
        CDicomTag* sequence = file->FindTag(0x0008, 0x1115);
        ASSERT_TRUE(sequence && sequence->GetItemCount() == 1);
        // The same check one level down, on the rows of the sequence's item.
        MCTagListModel items(TagListRules::ItemEditing);
        items.SetItem(file.get(), sequence->GetItem(0), QString());
        items.Fill();
        EXPECT_GE(items.RowCount(), 1);
        for (int row = 0; row < items.RowCount(); ++row) (void)items.RowTexts(row);
        // One request sized by the claim of 2 GiB, made anywhere since the reset, would exceed the
        // limit.
        EXPECT_LE(VLLargestRequest(), size);
    }
}
