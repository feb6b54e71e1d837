// Editing by VR with the scripted factory: which dialog each element opens, what the answer
// becomes (read back by pydicom from the written file), the special pickers, and the Edit,
// Insert and Delete operations of the File Editor's list.
#include "tagedit/tagdispatch.h"

#include "dicom/dicomheader.h"
#include "dicom/predicates.h"
#include "platform/memory.h"
#include "tagedit/fakefactory.h"
#include "tagedit/tagedittest.h"
#include "tagedit/taglist.h"
#include "ui/dialogids.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <map>

using vltagtest::FakeFactory;

namespace {

// One element of every VR the editors know, explicit VR little endian.
constexpr const char* kDispatchFixture = R"PY(
ds.StudyDate = "20240101"
ds.AcquisitionDateTime = "20240101120000"
ds.StudyTime = "120000"
ds.AccessionNumber = "A1"
ds.RetrieveAETitle = "OLDAE"
ds.Modality = "CT"
ds.InstitutionAddress = "Old Street 1"
ds.ReferringPhysicianName = ""
ds.add_new(0x00081010, "LO", "STATION")
ds.StudyDescription = "Head"
ds.OperatorsName = "A^B=C^D"
ds.ReferencedImageSequence = Sequence([Dataset()])
ds.ReferencedImageSequence[0].ReferencedSOPInstanceUID = "1.2.3.5"
ds.add_new(0x00089459, "FL", 2.5)
ds.add_new(0x00091001, "UN", b"\x01\x02")
ds.PatientName = "Doe^John"
ds.PatientSex = "F"
ds.PatientAge = "040Y"
ds.BodyPartExamined = "HEAD"
ds.SliceThickness = "1.5"
ds.AcquisitionMatrix = [0, 256, 256, 0]
ds.add_new(0x00186016, "UL", 7)
ds.add_new(0x00186020, "SL", -7)
ds.add_new(0x00189087, "FD", 1000.0)
ds.StudyInstanceUID = "1.2.3.6"
ds.InstanceNumber = "1"
ds.ImageComments = "old comment"
ds.add_new(0x00280009, "AT", [0x00181063, 0x00181065])
ds.PixelAspectRatio = ["12", "34"]
ds.add_new(0x00280106, "SS", -1)
ds.add_new(0x00281201, "OW", b"\x00\x01\x02\x03")
ds.add_new(0x00420011, "OB", b"%PDF")
ds.add_new(0x0040A160, "UT", "old text")
ds.add_new(0x00081190, "UR", "http://old.example/wado")
)PY";

// pydicom's reading of a file: tag "GGGGEEEE" -> [VR, value] with bytes in hex, multiple
// values as lists, sequences as their item count.
constexpr const char* kReadBack = R"PY(
import json, sys, pydicom
from pydicom.multival import MultiValue
ds = pydicom.dcmread(sys.argv[1])
def norm(e):
    if e.VR == "SQ":
        return len(e.value)
    v = e.value
    if v is None:
        return ""
    if isinstance(v, bytes):
        return v.hex()
    if isinstance(v, (list, MultiValue)):
        return [str(x) for x in v]
    return str(v)
out = {}
for e in list(ds.file_meta) + list(ds):
    out["%08X" % e.tag] = [e.VR, norm(e)]
print(json.dumps(out))
)PY";

// Holds one test's private copy of the fixture. Make must succeed before file is used; ReadBack
// can then be called after edits, since it writes whatever the data set in memory holds at that
// moment into this instance's own scratch directory.
struct DispatchFixture {
    vltest::ScratchDir dir;
    std::unique_ptr<CDicomFile> file;
    bool Make()
    {
        // Both statics belong to the whole program: the Python script that builds the source file
        // runs for the first fixture, and later fixtures only read its result.
        static vltest::ScratchDir shared;
        // 0 means not tried yet, 1 made, -1 failed. The failure is remembered, so later tests fail
        // at once instead of running the script again.
        static int state = 0;
        const QString source = shared.file("dispatch.dcm");
        if (state == 0) {
            state = vltagtest::MakePydicomFixture(kDispatchFixture, source) ? 1 : -1;
        }
        if (state < 0)
            return false;
        // The source file is read anew for this instance, so the edits of one test never reach the
        // data set of another.
        file = vltagtest::ReadFixture(source);
        return file != nullptr;
    }
    // The data set as written and read back by pydicom.
    QJsonObject ReadBack()
    {
        const QString path = dir.file("written.dcm");
        // ADD_FAILURE records the failure and lets the function go on to return an empty object;
        // the fatal ASSERT macros cannot be used in a function that returns a value.
        if (!file->Write(path)) {
            ADD_FAILURE() << "write failed";
            return {};
        }
        // The path becomes sys.argv[1] of the script, which prints one JSON object on its standard
        // output.
        const vltest::ToolResult r = vltest::RunPython(QString::fromLatin1(kReadBack), {path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
};

// Gives the same eight upper-case digits as "%08X" in kReadBack, so 0x0040A160 finds "0040A160".
// The two formats have to stay alike.
QString Hex(uint32_t key) { return QString::asprintf("%08X", key); }
// An element that pydicom did not report gives an empty array, and at(1) of that is an undefined
// value. It equals none of the expected values, so a missing element shows up as a failed
// comparison and not as a crash.
QJsonValue Value(const QJsonObject& o, uint32_t key) { return o.value(Hex(key)).toArray().at(1); }
QString VROf(const QJsonObject& o, uint32_t key) { return o.value(Hex(key)).toArray().at(0).toString(); }

// The key packs group and element: 0x00280034 splits into 0x0028 from the upper half and 0x0034
// from the truncating cast. The result is null when the data set lacks the element.
CDicomTag* Find(CDicomHeader& h, uint32_t key) { return h.FindTag(uint16_t(key >> 16), uint16_t(key)); }

}  // namespace

// Every VR: the dialog it opens, and the value pydicom reads after the answer is stored.
TEST(TagDispatch, EachVROpensItsEditorAndItsAnswerReachesTheFile)
{
    VL_REQUIRE_PYDICOM();
    DispatchFixture fx;
    ASSERT_TRUE(fx.Make());
    struct Case {
        uint32_t key;
        const char* call;     // the factory's log line
        const char* answer;   // text typed; hex bytes for the hex editor; values for numbers
        QJsonValue expected;  // pydicom's value afterwards
        const char* vr = nullptr;   // pydicom's VR afterwards, when it differs from the stored one
    };
    // All rows are applied to one data set, which is written once at the end, so a row must not
    // use an element another row edits. Multiple values show what an editor leaves alone: "7" for
    // (0028,0034) replaces the 12 of 12\34 and keeps the 34. The three bytes 050607 come back as
    // 05060700, because a DICOM value has an even length.
    const Case cases[] = {
        {0x00080054, "value AE", "NEWAE", "NEWAE"},
        {0x00101010, "value AS", "030Y", "030Y"},
        {0x00280009, "value AT", "00200013", QJsonArray{"(0020, 0013)", "(0018, 1065)"}},   // the second stays
        {0x00180015, "value CS", "CHEST", "CHEST"},
        {0x00080020, "value DA", "20200202", "20200202"},
        {0x00180050, "value DS", "2.5", "2.5"},
        {0x0008002A, "value DT", "20200202101010", "20200202101010"},
        {0x00189087, "value Number", "0.5", "0.5"},
        {0x00089459, "value Number", "-1.25", "-1.25"},
        {0x00200013, "value IS", "5", "5"},
        {0x00280034, "value IS", "7", QJsonArray{"7", "34"}},   // the second stays
        {0x00081030, "value LO", "M\u00fcller", "M\u00fcller"},
        {0x00204000, "value LT", "new comment", "new comment"},
        {0x00100010, "value PN", "Smith^Anna", "Smith^Anna"},
        {0x00080090, "value PNSmall", "Ref^Doc", "Ref^Doc"},   // empty value: one line
        {0x00081070, "value PNSmall", "E^F=G^H", "E^F=G^H"},   // with "=": one line
        {0x00080050, "value SH", "A2", "A2"},
        {0x00186020, "value Number", "-9", "-9"},
        {0x00186016, "value Number", "9", "9"},
        {0x00280106, "value Number", "-2", "-2"},
        {0x00181310, "value Number", "1\\2\\3\\4", QJsonArray{"1", "2", "3", "4"}},
        {0x00080081, "value ST", "New Street 2", "New Street 2"},
        {0x00080030, "value TM", "101010", "101010"},
        {0x0020000D, "value UI", "1.2.3.99", "1.2.3.99"},
        {0x0040A160, "value UT", "new text", "new text"},
        {0x00081190, "value UR", "https://new.example/wado", "https://new.example/wado"},
        {0x00081010, "value LO", "ST2", "ST2", "LO"},   // stored as LO, not the dictionary's SH
        {0x00420011, "hex ", "050607", "05060700"},   // a name the dictionary lacks
        {0x00281201, "hex Red Palette Color Lookup Table Data", "0a0b", "0a0b"},
        {0x00091001, "hex ", "", ""},   // an empty buffer: no value
    };
    FakeFactory fake;
    // The two handlers below are installed once and capture this pointer by reference. It must
    // point at the row being run before EditTagByVR is called, as both handlers dereference it
    // without a check.
    const Case* current = nullptr;
    fake.onValue = [&current](TagValueDialog kind, CDicomTag* element, const QString&) {
        TagValueAnswer a;
        a.accepted = true;
        const QString answer = QString::fromUtf8(current->answer);
        if (kind == TagValueDialog::AT) {
            // The list's copy with its first tag edited.
            a.element = std::make_unique<CDicomTag>(*element);
            // "00200013" becomes the pair 0x0020, 0x0013, which a little endian machine holds as
            // 20 00 13 00, the layout of an AT value in this file.
            const uint16_t tag[2] = {uint16_t(answer.left(4).toUInt(nullptr, 16)),
                                     uint16_t(answer.mid(4).toUInt(nullptr, 16))};
            QByteArray bytes = element->GetValueByteArray();
            // The value is two tags of four bytes each; only bytes 0 to 3 are replaced, so
            // (0018,1065) in bytes 4 to 7 survives.
            bytes.replace(0, 4, QByteArray(reinterpret_cast<const char*>(tag), 4));
            a.element->m_Value.Free();
            a.element->SetValue(uint32_t(bytes.size()), bytes.constData());
        } else if (kind == TagValueDialog::IS) {
            // The IS dialog answers with a number and not with text; turning it into the stored
            // string, and keeping any further values, is left to the code under test.
            a.integer = answer.toInt();
        } else if (kind == TagValueDialog::Number) {
            // What the number list dialog holds after OK: its copy with the new values.
            a.element = std::make_unique<CDicomTag>(*element);
            QByteArray bytes;
            const QString vr = element->GetVR();
            // Each value is packed in the width of the element's own VR: 8 bytes for FD, 4 for FL,
            // SL and UL, 2 for the rest, here SS and US. "1\2\3\4" for the US element (0018,1310)
            // thus gives 8 bytes, and "-2" for SS gives FE FF on a little endian machine.
            for (const QString& v : answer.split(u'\\')) {
                char b[8];
                if (vr == "FD") { const double d = v.toDouble(); std::memcpy(b, &d, 8); bytes.append(b, 8); }
                else if (vr == "FL") { const float f = v.toFloat(); std::memcpy(b, &f, 4); bytes.append(b, 4); }
                else if (vr == "SL" || vr == "UL") { const int32_t i = v.toInt(); std::memcpy(b, &i, 4); bytes.append(b, 4); }
                else { const int16_t s = int16_t(v.toInt()); std::memcpy(b, &s, 2); bytes.append(b, 2); }
            }
            // The copy still carries the element's old value, which is released before the new
            // bytes are set; their number may differ from the old one.
            a.element->m_Value.Free();
            a.element->SetValue(uint32_t(bytes.size()), bytes.constData());
        } else {
            a.text = answer;
        }
        return a;
    };
    // The bytes are replaced in place and true means OK. An empty answer leaves an empty buffer,
    // which is how the (0009,1001) row asks for an element without a value.
    fake.onHex = [&current](const QString&, bool editable, QByteArray* bytes) {
        EXPECT_TRUE(editable);
        *bytes = QByteArray::fromHex(current->answer);
        return true;
    };
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    list.Fill();
    // One context serves all rows. Its character set comes from the data set behind the list, so
    // SetDataSet has to come first.
    const TagEditContext context = FileEditorContext(list, fake, nullptr);
    EXPECT_EQ(context.charset, QStringLiteral("ISO_IR 100"));
    for (const Case& c : cases) {
        current = &c;
        fake.calls.clear();
        // The element is looked up by key for its own row, so no pointer is kept across a store
        // that may put another object in its place.
        CDicomTag* element = Find(*fx.file, c.key);
        ASSERT_TRUE(element) << Hex(c.key).toStdString();
        const TagEditResult result = EditTagByVR(context, element);
        // The whole log is compared, so a second dialog or an error message after the right dialog
        // fails the row as well.
        EXPECT_EQ(fake.calls, QStringList{QString::fromUtf8(c.call)}) << Hex(c.key).toStdString();
        // One element stored, and not marked special: that flag belongs to the pickers for sex and
        // modality, tested further down.
        EXPECT_EQ(result.stored, 1) << Hex(c.key).toStdString();
        EXPECT_FALSE(result.special);
    }
    EXPECT_TRUE(list.Changed());
    // The text dialogs were built with the data set's character set.
    EXPECT_EQ(fake.charsets.value(0), QStringLiteral("ISO_IR 100"));

    const QJsonObject read = fx.ReadBack();
    for (const Case& c : cases) {
        const QString name = Hex(c.key);
        if (QLatin1String(c.answer).isEmpty()) {
            // kReadBack turns both a missing value and zero bytes into an empty string, so this
            // holds whichever of the two pydicom reports for an element of length zero.
            EXPECT_EQ(Value(read, c.key), QJsonValue(QString())) << name.toStdString();
            continue;
        }
        EXPECT_EQ(Value(read, c.key), c.expected) << name.toStdString();
        // Only the (0008,1010) row sets a VR. It shows that editing keeps the VR found in the file
        // even where the dictionary has another one for the tag.
        if (c.vr) {
            EXPECT_EQ(VROf(read, c.key), QString::fromLatin1(c.vr)) << name.toStdString();
        }
    }
}

TEST(TagDispatch, CancelChangesNothingAndSomeElementsOpenNothing)
{
    VL_REQUIRE_PYDICOM();
    DispatchFixture fx;
    ASSERT_TRUE(fx.Make());
    FakeFactory fake;   // cancels everything
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    const TagEditContext context = FileEditorContext(list, fake, nullptr);
    // One element for each way an answer can come back: text, sequence, hex bytes, number list and
    // integer. A cancel has to be honoured separately on each of these paths.
    for (uint32_t key : {0x00100010u, 0x00081140u, 0x00420011u, 0x00189087u, 0x00280034u}) {
        // A full copy is taken before the call, because the pointer from Find refers to the very
        // object an unwanted edit would alter.
        const CDicomTag before(*Find(*fx.file, key));
        EXPECT_EQ(EditTagByVR(context, Find(*fx.file, key)).stored, 0);
        EXPECT_TRUE(TagsEqual(&before, Find(*fx.file, key)));
    }
    EXPECT_FALSE(list.Changed());

    fake.calls.clear();
    // Under the File Editor's rules this element gets an error message instead of a dialog. Under
    // the item rules the same element opens a picker, as a later test shows.
    CDicomTag* syntax = Find(*fx.file, 0x00020010);
    EditTagByVR(context, syntax);
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("error Transfer Syntax UID cannot be changed from this dialog "
                                                     "box.\nPlease open the file from program's main menu.")});
    fake.calls.clear();
    // This element stands alone and is not part of the data set. Neither it nor the null pointer
    // passed below may lead to a call on the factory.
    CDicomTag odd(0x0029, 0x1011, 4, "ABCD");
    odd.SetVR(QStringLiteral("OF"));   // no dialog for this VR
    EditTagByVR(context, &odd);
    EditTagByVR(context, nullptr);
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_FALSE(list.Changed());
}

// Undefined lengths: a sequence in explicit VR only for SQ and UN, any VR in implicit VR.
TEST(TagDispatch, TheSequenceEditorWorksOnACopyThatReplacesTheElementOnOK)
{
    // explicitSet keeps the value m_bExplicitVR has after construction, which the rows below rely
    // on being explicit VR; only the other header is switched.
    CDicomHeader explicitSet, implicitSet;
    implicitSet.m_bExplicitVR = false;
    // Builds an element with no items and no bytes: the undefined length alone is what may make it
    // count as a sequence.
    auto undefined = [](uint32_t key, const char* vr) {
        CDicomTag t(uint16_t(key >> 16), uint16_t(key));
        t.SetVR(QString::fromLatin1(vr));
        t.m_Value.m_nLongLength = CTagData::kUndefinedLength;
        return t;
    };
    const struct {
        CDicomHeader* set;
        uint32_t key;
        const char* vr;
        const char* call;
    } cases[] = {
        {&explicitSet, 0x00081140, "SQ", "sequence edit"},
        {&explicitSet, 0x00091010, "UN", "sequence edit"},
        {&explicitSet, 0x00420011, "OB", "hexview "},   // its items are not its bytes: shown only
        {&implicitSet, 0x00420011, "OB", "sequence edit"},
        {&implicitSet, 0x00081030, "LO", "sequence edit"},
    };
    for (const auto& c : cases) {
        FakeFactory fake;
        // The expected answer is derived from the call column, "sequence edit" giving true and
        // "hexview " false. The predicate and the dispatcher are so held to the same rule.
        EXPECT_EQ(IsSequenceLike(c.set, undefined(c.key, c.vr)), QByteArray(c.call).startsWith("sequence")) << c.vr;
        // The hex viewer answers OK on purpose: the count of stores must still be 0, since a value
        // that is only shown may not be stored. The sequence dialog has no handler and therefore
        // cancels.
        fake.onHex = [](const QString&, bool, QByteArray*) { return true; };
        int stores = 0;
        TagEditContext context;
        context.factory = &fake;
        context.dataSet = c.set;
        context.store = [&stores](const CDicomTag&) { ++stores; };
        CDicomTag element = undefined(c.key, c.vr);
        EditTagByVR(context, &element);
        EXPECT_EQ(fake.calls, QStringList{QString::fromLatin1(c.call)}) << c.vr;
        EXPECT_EQ(stores, 0) << c.vr;
    }

    // OK stores the edited copy (with the element's VR); the element itself is not touched.
    CDicomTag sequence = undefined(0x00081140, "SQ");
    FakeFactory fake;
    // Remembers the address of the copy the dialog worked on, so that the store callback can tell
    // that it receives this very object and not a further copy.
    CDicomTag* edited = nullptr;
    fake.onSequence = [&](CDicomHeader* owner, CDicomTag* copy, const QString& charset, bool editable) {
        EXPECT_EQ(owner, &explicitSet);
        EXPECT_EQ(charset, QStringLiteral("ISO_IR 192"));
        EXPECT_TRUE(editable);
        EXPECT_NE(copy, &sequence);
        // The added item is the mark of the edit: one item in the replacement and none in the
        // original show which of the two objects was changed.
        copy->AddItem(new CDicomTag(0xFFFE, 0xE000));
        edited = copy;
        return IDOK;
    };
    int stores = 0;
    TagEditContext context;
    context.factory = &fake;
    context.dataSet = &explicitSet;
    context.charset = QStringLiteral("ISO_IR 192");
    context.store = [&](const CDicomTag& replacement) {
        ++stores;
        EXPECT_EQ(&replacement, edited);
        EXPECT_EQ(replacement.GetItemCount(), 1u);
        EXPECT_EQ(replacement.GetVR(), QStringLiteral("SQ"));
    };
    EditTagByVR(context, &sequence);
    // The store callback is the only way the result leaves the editor. Here it merely counts and
    // checks, so the original sequence must still be empty afterwards.
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(sequence.GetItemCount(), 0u);
}

TEST(TagDispatch, PixelDataHeldAsFramesIsOnlyShownInTheHexEditor)
{
    CDicomHeader set;
    auto* pixels = new CDicomTag7FE0;
    pixels->SetVR(QStringLiteral("OW"));
    // The frame is allocated with VLAlloc and passed to the tag, and the tag in turn to the set by
    // AdoptTag; the test frees neither of them afterwards.
    auto* frame = static_cast<uint8_t*>(VLAlloc(4));
    std::memcpy(frame, "\x01\x02\x03\x04", 4);
    pixels->AddFragment(frame, 4);
    set.AdoptTag(pixels);
    FakeFactory fake;
    QByteArray shown;
    // Behaves like a viewer that wipes its buffer and still reports OK. The bytes are copied to
    // shown before the clear, and the checks below prove that the wiped buffer never reaches the
    // frames.
    fake.onHex = [&shown](const QString&, bool editable, QByteArray* bytes) {
        EXPECT_FALSE(editable);
        shown = *bytes;
        bytes->clear();
        return true;
    };
    MCTagListModel list;
    list.SetDataSet(&set);
    EXPECT_EQ(EditTagByVR(FileEditorContext(list, fake, nullptr), set.FindTag(0x7FE0, 0x0010)).stored, 0);
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("hexview Frame Data")});
    EXPECT_EQ(shown, QByteArray("\x01\x02\x03\x04", 4));
    // The cast succeeds only while the element is still the class that holds frames; a store that
    // put a plain CDicomTag in its place would make it null and stop the test.
    auto* held = dynamic_cast<CDicomTag7FE0*>(set.FindTag(0x7FE0, 0x0010));
    ASSERT_TRUE(held && held->GetFragmentCount() == 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(held->GetFragment(0)), 4), QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_FALSE(list.Changed());
}

TEST(TagDispatch, PatientsSexPicker)
{
    struct Case {
        const char* stored;
        bool ctrl;
        TagEditRules rules;
        int pick;               // -1 cancels
        const char* call;
        const char* expected;   // value afterwards; null when nothing is stored
    };
    // The picks count 1 for M, 2 for F, 3 for O and 0 for none, and the number in the log is the
    // one preselected: "F " gives "sex 2", while an unknown letter or an empty value gives "sex
    // 0". Picking 1 then stores "M ", padded to two bytes.
    const Case cases[] = {
        {"F ", false, TagEditRules::FileEditor, 1, "sex 2", "M "},
        {"M ", false, TagEditRules::FileEditor, 3, "sex 1", "O "},
        {"O ", false, TagEditRules::FileEditor, 2, "sex 3", "F "},
        {"X ", false, TagEditRules::FileEditor, 0, "sex 0", nullptr},   // "none" stores nothing here
        {"", false, TagEditRules::FileEditor, -1, "sex 0", nullptr},
        {"F ", false, TagEditRules::SequenceItem, 0, "sex 2", ""},      // ... and an empty value in items
        {"F ", true, TagEditRules::FileEditor, -1, "value CS", nullptr},   // Ctrl: the CS dialog
        {"F ", true, TagEditRules::SequenceItem, -1, "value CS", nullptr},
    };
    for (const Case& c : cases) {
        CDicomTag sex(0x0010, 0x0040, uint32_t(std::strlen(c.stored)), c.stored);
        FakeFactory fake;
        fake.ctrl = c.ctrl;
        fake.onSex = [&c](int* choice) {
            *choice = c.pick;
            return c.pick >= 0;
        };
        // The optional keeps two outcomes apart that an empty byte array would merge: nothing
        // stored, as for pick 0 in the File Editor, and an empty value stored, as for the same
        // pick in an item.
        std::optional<QByteArray> stored;
        TagEditContext context;
        context.factory = &fake;
        context.rules = c.rules;
        context.store = [&stored](const CDicomTag& t) {
            stored = t.GetValueByteArray();
            EXPECT_EQ(t.GetVR(), QStringLiteral("CS"));
            // The length field must agree with the value just set, also for the empty value, where
            // both are 0.
            EXPECT_EQ(t.m_Value.m_nShortLength, uint32_t(t.GetLength()));
        };
        const TagEditResult result = EditTagByVR(context, &sex);
        EXPECT_EQ(fake.calls, QStringList{QString::fromLatin1(c.call)}) << c.stored << c.ctrl;
        // The result is special whenever the picker was opened, even if it was cancelled; with
        // Ctrl the ordinary CS dialog runs and the flag stays off.
        EXPECT_EQ(result.special, !c.ctrl);
        EXPECT_EQ(stored.has_value(), c.expected != nullptr) << c.stored;
        if (stored && c.expected) {
            EXPECT_EQ(*stored, QByteArray(c.expected)) << c.stored;
        }
    }
}

// The three cases of the Modality pick, read back by pydicom where the file can hold them.
TEST(TagDispatch, ModalityPickSetsTheSopClassesTheDataSetHas)
{
    VL_REQUIRE_PYDICOM();
    // The standard SOP Class UIDs of MR Image Storage and CT Image Storage.
    const QString mr = QStringLiteral("1.2.840.10008.5.1.4.1.1.4"), ct = QStringLiteral("1.2.840.10008.5.1.4.1.1.2");
    {
        DispatchFixture fx;
        ASSERT_TRUE(fx.Make());
        FakeFactory fake;
        fake.onModality = [](int* number) {
            *number = 3;   // MR
            return true;
        };
        MCTagListModel list;
        list.SetDataSet(fx.file.get());
        const TagEditResult result = EditTagByVR(FileEditorContext(list, fake, nullptr), Find(*fx.file, 0x00080060));
        EXPECT_EQ(fake.calls, QStringList{QStringLiteral("modality 2")});   // CT preselected
        EXPECT_TRUE(result.special);
        // The three stores are the modality itself, (0002,0002) in the file meta information and
        // (0008,0016) in the data set. The last two have to name the same class, and all three are
        // read back below.
        EXPECT_EQ(result.stored, 3);
        const QJsonObject read = fx.ReadBack();
        EXPECT_EQ(Value(read, 0x00080060), QJsonValue("MR"));
        EXPECT_EQ(Value(read, 0x00020002), QJsonValue(mr));
        EXPECT_EQ(Value(read, 0x00080016), QJsonValue(mr));
    }
    {
        // Without (0002,0002): (0008,0060) and (0008,0016) change and nothing is added.
        DispatchFixture fx;
        ASSERT_TRUE(fx.Make());
        // Removes the file meta information's SOP class, so the pick finds only (0008,0016) to
        // update. The outcome is checked in memory, without writing the file.
        fx.file->DeleteTag(0x0002, 0x0002);
        FakeFactory fake;
        fake.onModality = [](int* number) { *number = 3; return true; };
        MCTagListModel list;
        list.SetDataSet(fx.file.get());
        EditTagByVR(FileEditorContext(list, fake, nullptr), Find(*fx.file, 0x00080060));
        EXPECT_EQ(Find(*fx.file, 0x00020002), nullptr);
        EXPECT_EQ(Find(*fx.file, 0x00080016)->GetValueText().trimmed(), mr);
        EXPECT_EQ(Find(*fx.file, 0x00080060)->GetValueText().trimmed(), QStringLiteral("MR"));
    }
    {
        // A modality without a SOP class (BI, number 8) changes (0008,0060) alone; so does any pick in an item.
        for (TagEditRules rules : {TagEditRules::FileEditor, TagEditRules::SequenceItem}) {
            DispatchFixture fx;
            ASSERT_TRUE(fx.Make());
            FakeFactory fake;
            // The item case picks MR, which does have a SOP class, so the unchanged UIDs there are
            // due to the item rules and not to the modality. The File Editor case picks 8 to test
            // the opposite reason.
            fake.onModality = [rules](int* number) { *number = rules == TagEditRules::FileEditor ? 8 : 3; return true; };
            MCTagListModel list;
            list.SetDataSet(fx.file.get());
            TagEditContext context = FileEditorContext(list, fake, nullptr);
            // Only the rules are replaced; data set, character set and store remain those of the
            // File Editor, so the pick could reach the SOP class elements if the rules allowed it.
            context.rules = rules;
            EXPECT_EQ(EditTagByVR(context, Find(*fx.file, 0x00080060)).stored, 1);
            const QJsonObject read = fx.ReadBack();
            EXPECT_EQ(Value(read, 0x00080060), QJsonValue(rules == TagEditRules::FileEditor ? "BI" : "MR"));
            EXPECT_EQ(Value(read, 0x00020002), QJsonValue(ct));
            EXPECT_EQ(Value(read, 0x00080016), QJsonValue(ct));
        }
    }
    // Ctrl gives the CS dialog; an empty value preselects nothing.
    FakeFactory fake;
    // This context has neither a data set nor a store. That is enough here, because the factory
    // cancels both dialogs and nothing is left to store.
    fake.ctrl = true;
    CDicomTag modality(0x0008, 0x0060);
    TagEditContext context;
    context.factory = &fake;
    EditTagByVR(context, &modality);
    fake.ctrl = false;
    EditTagByVR(context, &modality);
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("value CS"), QStringLiteral("modality 0")}));
}

TEST(TagDispatch, ItemRulesTransferSyntaxPickerGroupLengthsAndOneLineNames)
{
    FakeFactory fake;
    std::vector<QByteArray> stored;
    TagEditContext context;
    context.factory = &fake;
    context.rules = TagEditRules::SequenceItem;
    context.store = [&stored](const CDicomTag& t) { stored.push_back(t.GetValueByteArray()); };
    // The handler reports both the row and the UID of the choice, and the stored value below is
    // checked against the UID.
    fake.onTransferSyntax = [](int* row, QString* uid) {
        *uid = QStringLiteral("1.2.840.10008.1.2");
        *row = 0;
        return true;
    };
    const QByteArray explicitLE("1.2.840.10008.1.2.1");
    CDicomTag syntax(0x0002, 0x0010, uint32_t(explicitLE.size()), explicitLE.constData());
    // The expected preselection is searched in the table and not written as a number, so
    // reordering the table does not break the test. It stays -1 if the UID is not listed, which
    // the assertion below catches.
    int explicitRow = -1;
    for (int i = 0; i < kTransferSyntaxCount; ++i)
        if (explicitLE == g_TransferSyntaxTable[i].szUID)
            explicitRow = i;
    ASSERT_GE(explicitRow, 0);
    EditTagByVR(context, &syntax);
    EXPECT_EQ(fake.calls.value(0), QStringLiteral("syntax %1").arg(explicitRow));
    ASSERT_EQ(stored.size(), 1u);
    // The UID has 17 characters. A length of 18 takes in the literal's terminating null byte, the
    // padding DICOM prescribes for UIDs of odd length.
    EXPECT_EQ(stored[0], QByteArray("1.2.840.10008.1.2", 18));   // made even by the text constructor
    fake.ctrl = true;
    EditTagByVR(context, &syntax);   // with Ctrl: the UI dialog, no refusal
    EXPECT_EQ(fake.calls.value(1), QStringLiteral("value UI"));

    fake.calls.clear();
    // The group length (0008,0000) opens nothing, so the log holds a single entry. The name has no
    // "=" and is not empty, yet it gets the one-line dialog, which under the File Editor's rules
    // it would not.
    CDicomTag length(0x0008, 0x0000), name(0x0010, 0x0010, QStringLiteral("Doe^John"), QString());
    EditTagByVR(context, &length);
    EditTagByVR(context, &name);
    EXPECT_EQ(fake.calls, QStringList{QStringLiteral("value PNSmall")});
}

TEST(TagDispatch, InsertTagOpensTheEditorOfTheNewOrHeldElement)
{
    VL_REQUIRE_PYDICOM();
    struct Case {
        uint16_t group, element;
        const char* vr;
        int sqSize;            // -1: the SQ Size dialog is cancelled
        bool accept;           // the element's editor
        QStringList calls;
        bool present;          // the tag afterwards
        const char* storedVR;
    };
    // For sequences sqSize 1 asks for undefined length, 0 for defined length and -1 cancels before
    // any editor opens. The rows with present false show that a new element is gone again when its
    // own editor, or the size dialog before it, is cancelled.
    const Case cases[] = {
        {0x0009, 0x1002, "LO", 0, true, {"insert", "value LO"}, true, "LO"},       // a new private element
        {0x0028, 0x0010, "US", 0, true, {"insert", "value Number"}, true, "US"},   // Rows: editable this way
        {0x0029, 0x1010, "SH", 0, true, {"insert", "value SH"}, true, "SH"},       // held without VR: gets SH
        {0x0040, 0x0275, "SQ", 1, false, {"insert", "sqsize", "sequence edit"}, false, nullptr},
        {0x0040, 0x0275, "SQ", 0, true, {"insert", "sqsize", "sequence edit"}, true, "SQ"},
        {0x0040, 0x0275, "SQ", -1, true, {"insert", "sqsize"}, false, nullptr},
        {0x0010, 0x1030, "DS", 0, false, {"insert", "value DS"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh data set, since three rows insert the same (0040,0275) and
        // would otherwise find the element of an earlier row.
        DispatchFixture fx;
        ASSERT_TRUE(fx.Make());
        // No VR is set on this element. In the (0029,1010) row the insert therefore meets an
        // element already held, which must take over the VR chosen in the insert dialog.
        CDicomTag unknown(0x0029, 0x1010, 4, "ABCD");
        fx.file->InsertTag(&unknown);
        FakeFactory fake;
        fake.onInsert = [&c](uint16_t* g, uint16_t* e, QString* vr) {
            *g = c.group;
            *e = c.element;
            *vr = QString::fromLatin1(c.vr);
            return true;
        };
        fake.onSQSize = [&c](int* size) {
            *size = c.sqSize;
            return c.sqSize >= 0;
        };
        uint32_t sequenceLength = 0;
        fake.onSequence = [&](CDicomHeader*, CDicomTag* copy, const QString&, bool) {
            // Records the length as the sequence editor receives it. The row with undefined length
            // cancels that editor, so afterwards no element is left in the data set to look at.
            sequenceLength = copy->m_Value.m_nLongLength;
            return c.accept ? IDOK : IDCANCEL;
        };
        fake.onValue = [&c](TagValueDialog kind, CDicomTag* element, const QString&) {
            TagValueAnswer a;
            a.accepted = c.accept;
            a.text = QStringLiteral("X");
            // The number dialog answers with an element instead of text. An unchanged copy is
            // enough, as these rows check that the element is kept and not its value.
            if (kind == TagValueDialog::Number)
                a.element = std::make_unique<CDicomTag>(*element);
            return a;
        };
        MCTagListModel list;
        list.SetDataSet(fx.file.get());
        list.Fill();
        InsertTagByDialog(list, fake, nullptr);
        const QString name = QString::asprintf("(%04X,%04X) %s", c.group, c.element, c.vr);
        EXPECT_EQ(fake.calls, c.calls) << name.toStdString();
        const CDicomTag* held = fx.file->FindTag(c.group, c.element);
        EXPECT_EQ(held != nullptr, c.present) << name.toStdString();
        if (held && c.storedVR) {
            EXPECT_EQ(held->GetVR(), QString::fromLatin1(c.storedVR)) << name.toStdString();
        }
        if (c.sqSize == 1) {
            EXPECT_EQ(sequenceLength, CTagData::kUndefinedLength);
        }
        // A change is reported only when both the size dialog and the element's editor were
        // accepted. Rows that never ask for a size carry 0 there, which counts as accepted.
        EXPECT_EQ(list.Changed(), c.accept && c.sqSize >= 0) << name.toStdString();
        if (c.group == 0x0009 && c.present) {
            // The list is not filled again between the insert and this lookup, so the insert
            // itself must have updated the rows.
            EXPECT_GE(list.FindRow(c.group, c.element), 0);   // the list shows it at once
            const QJsonObject read = fx.ReadBack();
            EXPECT_EQ(read.value("00091002").toArray(), (QJsonArray{"LO", "X"}));
        }
    }
    // Cancel asks nothing more.
    DispatchFixture fx;
    ASSERT_TRUE(fx.Make());
    FakeFactory fake;
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    InsertTagByDialog(list, fake, nullptr);
    EXPECT_EQ(fake.calls, QStringList{"insert"});
    EXPECT_FALSE(list.Changed());
}

TEST(TagDispatch, EditAndDeleteFollowTheSelectedRows)
{
    VL_REQUIRE_PYDICOM();
    DispatchFixture fx;
    ASSERT_TRUE(fx.Make());
    MCTagListModel list;
    list.SetDataSet(fx.file.get());
    list.Fill();
    FakeFactory fake;
    // Row numbers hold only for the list as it is filled now; they are looked up again further
    // down once the data set has changed.
    const int name = list.FindRow(0x0010, 0x0010), rows = list.FindRow(0x0028, 0x0106);
    const int syntax = list.FindRow(0x0002, 0x0010);
    ASSERT_TRUE(name >= 0 && rows >= 0 && syntax >= 0);

    // Edit takes the lowest selected row and only when the list may edit it.
    EXPECT_TRUE(EditTagRow(list, fake, nullptr, {rows, name}));
    // The rows were passed in reverse order, yet the name's dialog opens, because (0010,0010) is
    // listed above (0028,0106). EditTagRow returns true although the dialog was cancelled: it
    // tells that an editor was opened, not that something was stored.
    EXPECT_EQ(fake.calls, QStringList{"value PN"});
    // The row is refused before the dispatcher is reached, so not even its error message appears.
    // An empty selection is refused in the same way, and the log still holds one call.
    EXPECT_FALSE(EditTagRow(list, fake, nullptr, {syntax}));
    EXPECT_FALSE(EditTagRow(list, fake, nullptr, {}));
    EXPECT_EQ(fake.calls.size(), 1);

    // No keeps everything; Yes deletes up to the first row that may not go.
    fake.calls.clear();
    const int total = list.RowCount();
    EXPECT_FALSE(DeleteTagRows(list, fake, nullptr, {name}));
    EXPECT_EQ(fake.calls, QStringList{"ask Are you sure?    "});
    EXPECT_EQ(list.RowCount(), total);
    EXPECT_FALSE(list.Changed());

    // Three selected rows, the second pixel data: only the first is deleted.
    CDicomTag7FE0 pixelData;
    pixelData.SetVR(QStringLiteral("OW"));
    // The element sorts after the pixel data, which puts a row that might be deleted behind the
    // one that blocks the walk.
    CDicomTag trailing(0x7FE1, 0x1001, 2, "AB");
    fx.file->InsertTag(&pixelData);
    fx.file->InsertTag(&trailing);
    // Filling again gives the two inserted elements their rows; the lookups that follow depend on
    // it.
    list.Fill();
    fake.onAsk = [](const QString&) { return true; };
    const int text = list.FindRow(0x0040, 0xA160), blocked = list.FindRow(0x7FE0, 0x0010);
    const int last = list.FindRow(0x7FE1, 0x1001);
    ASSERT_TRUE(text < blocked && blocked < last);
    // The selection is passed out of order on purpose: the walk must go by row number. Taken in
    // the order given, it would start with the last row and delete the wrong element.
    EXPECT_TRUE(DeleteTagRows(list, fake, nullptr, {last, text, blocked}));
    EXPECT_EQ(fx.file->FindTag(0x0040, 0xA160), nullptr);
    EXPECT_NE(fx.file->FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_NE(fx.file->FindTag(0x7FE1, 0x1001), nullptr);
    // Two elements were inserted after total was taken and one was deleted, which leaves total + 1
    // rows.
    EXPECT_EQ(list.RowCount(), total + 1);
    EXPECT_TRUE(list.Changed());
    // Yes on a first row that may not go deletes nothing, but counts as a change.
    list.SetChanged(false);
    const int count = list.RowCount();
    // The transfer syntax comes first and stops the walk, so the study date behind it is never
    // reached.
    EXPECT_TRUE(DeleteTagRows(list, fake, nullptr, {list.FindRow(0x0002, 0x0010), list.FindRow(0x0008, 0x0020)}));
    EXPECT_EQ(list.RowCount(), count);
    EXPECT_TRUE(list.Changed());

    fake.calls.clear();
    OpenUIDGenerator(fake, nullptr);
    EXPECT_EQ(fake.calls, QStringList{"uidgen"});
}
