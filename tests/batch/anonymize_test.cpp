// The blanking rule over a file's bytes (checked by pydicom on dcmconv's encodings),
// in memory, in the export getter, with its warnings, failures and output names.
#include "batch/anonymize.h"

#include "anontest.h"
#include "batch/anoncommands.h"
#include "batch/anonoptions.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomheader.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same files that the other anonymizing tests get from anontest.h, so the script runs once per
// program.
const vltest::ScriptFixtures& Fixtures() { return anontest::EncodingFixtures(); }

#define REQUIRE_FIXTURES() REQUIRE_ANON_ENCODINGS()

struct EncodingCase {
    const char* name;
    const char* file;
    // Explicit VR gives 44 values. Implicit VR with undefined lengths loses the two private names,
    // which leaves 42. With defined lengths the signature sequence is opaque too, and two more
    // values are lost, which leaves 40.
    int blanked;   // values the rule blanks: implicit VR cannot tell the private names are PN
    // In implicit VR a sequence of defined length needs the dictionary to be seen as one; the
    // Digital Signatures Sequence after the pixel data is not in it.
    bool opaqueTail = false;
    // Elements of unknown VR the user is told were left: the private names of implicit VR and
    // the opaque sequence.
    int unknownVR = 0;
};

// Gives the parameterized test its own name; it needs no set-up beyond what the test body does.
class ByteCopy : public testing::TestWithParam<EncodingCase> {};

// Runs the copy on one encoding, then leaves the comparison to a script that parses both files on
// its own.
TEST_P(ByteCopy, ChangesExactlyTheSelectedValuesWhereverTheyAre)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString source = Fixtures().file(GetParam().file);
    const QString output = scope.dir.file(QStringLiteral("out.dcm"));
    EXPECT_TRUE(AnonymizeFileFromDisk(source, output));
    // The one message allowed is the note about elements of unknown VR, with the source path and
    // the count. When the count is 0 the prompt has to stay silent.
    const QStringList told = GetParam().unknownVR
        ? QStringList{QStringLiteral("Information:") + source + QStringLiteral("    \n") + UnknownVRText(GetParam().unknownVR)}
        : QStringList();
    EXPECT_EQ(scope.prompt.shown, told) << scope.prompt.shown.join('|').toStdString();
    // The script's text is read from the source tree and run with both paths. For the opaque case
    // it also gets the tag (FFFA,FFFA), the Digital Signatures Sequence.
    const vltest::ToolResult r = vltest::RunPython(
        vltest::ReadFileBytes(vltest::SourceDir() + QStringLiteral("/tests/data/check_anon_copy.py")),
        GetParam().opaqueTail ? QStringList{source, output, QStringLiteral("FFFAFFFA")} : QStringList{source, output});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    // The number printed must match exactly, so a value missed and a value blanked too much both
    // fail.
    EXPECT_EQ(r.out.trimmed(), QByteArray("OK ") + QByteArray::number(GetParam().blanked)) << r.err.constData();
}

// Four encodings run with defined and with undefined sequence lengths, since the two forms mark
// the end of a sequence differently. The ninth case has encapsulated pixel data.
INSTANTIATE_TEST_SUITE_P(Encodings, ByteCopy,
                         testing::Values(EncodingCase{"ExplicitLEDefined", "ele_def.dcm", 44},
                                         EncodingCase{"ExplicitLEUndefined", "ele_undef.dcm", 44},
                                         EncodingCase{"ImplicitLEDefined", "ile_def.dcm", 40, true, 3},
                                         EncodingCase{"ImplicitLEUndefined", "ile_undef.dcm", 42, false, 2},
                                         EncodingCase{"ExplicitBEDefined", "ebe_def.dcm", 44},
                                         EncodingCase{"ExplicitBEUndefined", "ebe_undef.dcm", 44},
                                         EncodingCase{"DeflatedDefined", "edf_def.dcm", 44},
                                         EncodingCase{"DeflatedUndefined", "edf_undef.dcm", 44},
                                         EncodingCase{"RleEncapsulated", "rle.dcm", 44}),
                         vltest::CaseName());

TEST(AnonymizeFile, OwnFileUnderAFileSizeLimitStaysByteIdentical)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString path = scope.dir.file(QStringLiteral("scan.dcm"));
    ASSERT_TRUE(QFile::copy(Fixtures().file("ele_undef.dcm"), path));
    const QByteArray original = vltest::ReadFileBytes(path);
    // The size limit holds for a whole process, and a lowered hard limit cannot be raised again
    // without privilege. A child process takes it, so the other tests are not affected.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write return an error,
        // which is the failure the program has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Half the file's size lets writing begin and then fail partway. The limit concerns
        // writing only, so the source can still be read.
        rlimit limit{rlim_t(original.size() / 2), rlim_t(original.size() / 2)};
        setrlimit(RLIMIT_FSIZE, &limit);
        CDicomFile header;
        if (!header.ReadHeaderOnly(path))
            _exit(3);
        // Source and output are the same path, so a write straight into the file would destroy the
        // original.
        const bool written = AnonymizeDocumentFile(&header, path, path);
        // The child has its own copy of the prompt, so the message must be checked here and passed
        // on as exit code 0. _exit runs no destructors, which keeps the child from cleaning up the
        // scratch folder that the parent still uses.
        _exit(!written && scope.prompt.shown.last().endsWith(QStringLiteral("    \nFile is not created!")) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Tells a regular exit from an end by a signal, before the exit code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);   // the failure was reported
    EXPECT_EQ(vltest::ReadFileBytes(path), original);
    // Hidden files are included so that a temporary file is found under a dot name as well. The
    // profile lives in the same folder and is taken out of the list.
    QStringList left = QDir(scope.dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.removeAll(QStringLiteral("profile.ini"));
    EXPECT_EQ(left, QStringList{QStringLiteral("scan.dcm")});   // no temporary left
}

TEST(AnonymizeFile, OwnFileIsReplacedAfterTheQuestionAndKeptOnNo)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    const QString path = scope.dir.file(QStringLiteral("scan.dcm"));
    ASSERT_TRUE(QFile::copy(Fixtures().file("ele_def.dcm"), path));
    // The owner may only read the file, so replacing it also has to deal with the read-only state.
    QFile::setPermissions(path, QFile::ReadOwner);
    const QByteArray original = vltest::ReadFileBytes(path);

    scope.prompt.answer = false;
    CDicomFile header;
    ASSERT_TRUE(header.ReadHeaderOnly(path));
    // Output equal to source leads to the overwrite question. Answered with No, the call returns
    // false, adds no error message and leaves the bytes alone.
    EXPECT_FALSE(AnonymizeDocumentFile(&header, path, path));
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Question:Overwrite the file ") + path + '?'});
    EXPECT_EQ(vltest::ReadFileBytes(path), original);

    scope.prompt.answer = true;
    // The same header object serves again, as the refused call has left the file and its offsets
    // unchanged.
    EXPECT_TRUE(AnonymizeDocumentFile(&header, path, path));
    const QByteArray copy = vltest::ReadFileBytes(path);
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_NE(copy, original);
    EXPECT_FALSE(copy.contains("Doe^John"));
    EXPECT_TRUE(QFile::permissions(path) & QFile::WriteOwner);   // read-only cleared
}

TEST(AnonymizeFile, FailuresAreReportedAndWriteNothing)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    CDicomFile header;
    // The header comes from a good file, so each failure below is caused by the source path or the
    // output path and not by the header.
    ASSERT_TRUE(header.ReadHeaderOnly(Fixtures().file("ele_def.dcm")));
    const QString out = scope.dir.file(QStringLiteral("out.dcm"));

    const QString missing = scope.dir.file(QStringLiteral("missing.dcm"));
    EXPECT_FALSE(AnonymizeDocumentFile(&header, missing, out));
    const QString empty = scope.dir.file(QStringLiteral("empty.dcm"));
    ASSERT_TRUE(vltest::WriteFileBytes(empty, QByteArray()));
    EXPECT_FALSE(AnonymizeDocumentFile(&header, empty, out));
    // The folders in this path do not exist, so the output cannot be created although the source
    // is fine.
    const QString nowhere = scope.dir.file(QStringLiteral("no/such/out.dcm"));
    EXPECT_FALSE(AnonymizeDocumentFile(&header, Fixtures().file("ele_def.dcm"), nowhere));
    // One message per call, in the order of the calls: a missing source, an empty source, an
    // output that cannot be created.
    EXPECT_EQ(scope.prompt.shown, QStringList({QStringLiteral("Error:") + missing + QStringLiteral("    \n File was not found!"),
                                               QStringLiteral("Error:File has zero length.    "),
                                               QStringLiteral("Error:") + nowhere + QStringLiteral("    \nFile is not created!")}));
    EXPECT_FALSE(QFile::exists(out));

    // A source that is not DICOM is passed over in silence.
    scope.prompt.shown.clear();
    const QString text = scope.dir.file(QStringLiteral("notes.txt"));
    ASSERT_TRUE(vltest::WriteFileBytes(text, "not a DICOM file at all"));
    // True means here that nothing failed, not that a copy exists: the output must still be
    // missing afterwards.
    EXPECT_TRUE(AnonymizeFileFromDisk(text, out));
    EXPECT_TRUE(scope.prompt.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(out));
}

TEST(AnonymizeFile, ASelectedValueNotFoundInTheBytesWritesNothing)
{
    REQUIRE_FIXTURES();
    anontest::Scope scope;
    // The offsets of one encoding over the bytes of another: no value is where they say.
    CDicomFile header;
    // Explicit and implicit VR store element headers of different sizes, so the offsets in this
    // header do not fit the other file.
    ASSERT_TRUE(header.ReadHeaderOnly(Fixtures().file("ele_def.dcm")));
    const QString source = Fixtures().file("ile_def.dcm");
    const QString out = scope.dir.file(QStringLiteral("out.dcm"));
    // A copy with values left unblanked would look anonymized. The call therefore has to give up
    // as a whole, with one error and no output.
    EXPECT_FALSE(AnonymizeDocumentFile(&header, source, out));
    ASSERT_EQ(scope.prompt.shown.size(), 1);
    EXPECT_TRUE(scope.prompt.shown[0].startsWith(QStringLiteral("Error:") + source + QStringLiteral("    \n")));
    EXPECT_TRUE(scope.prompt.shown[0].endsWith(
        QStringLiteral("could not be found in the file's bytes: the file is not anonymized and nothing was written.")));
    EXPECT_FALSE(QFile::exists(out));
}

// ---- the rule in memory ------------------------------------------------------------------

CDicomTag Text(uint16_t group, uint16_t element, const char* vr, const char* value)
{
    // The VR is set after construction because the rule depends on it: text values are filled with
    // blanks, others with zero bytes.
    CDicomTag t(group, element, value);
    t.SetVR(QLatin1String(vr));
    return t;
}

// A header with the given top-level elements and, in (0008,1120), an item with a Patient's
// Name, a Patient ID and an Other Patient IDs Sequence item with another Patient ID.
std::unique_ptr<CDicomHeader> Header(std::initializer_list<CDicomTag> elements)
{
    // Builds the nesting from the inside out. InsertChildCopy and InsertTagCopy take copies, so
    // each level has to be complete before it goes into the next one.
    auto h = std::make_unique<CDicomHeader>();
    for (const CDicomTag& e : elements) h->InsertTagCopy(&e);
    CDicomTag inner(0x0010, 0x1002);
    inner.SetVR(QStringLiteral("SQ"));
    // Items are created with new and handed to AddItem, and nothing here deletes them; the
    // elements inside them are copied from locals.
    auto* innerItem = new CDicomTag(0xFFFE, 0xE000);
    const CDicomTag deepId = Text(0x0010, 0x0020, "LO", "DEEPID");
    innerItem->InsertChildCopy(&deepId);
    inner.AddItem(innerItem);
    CDicomTag seq(0x0008, 0x1120);
    seq.SetVR(QStringLiteral("SQ"));
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    const CDicomTag name = Text(0x0010, 0x0010, "PN", "Nested^Name");
    const CDicomTag id = Text(0x0010, 0x0020, "LO", "NESTID");
    item->InsertChildCopy(&name);
    item->InsertChildCopy(&id);
    item->InsertChildCopy(&inner);
    seq.AddItem(item);
    h->InsertTagCopy(&seq);
    return h;
}

// The element must be present, since the pointer found is used without a check. The same holds for
// Nested.
QByteArray Value(const CDicomHeader& h, uint16_t g, uint16_t e) { return h.FindTag(g, e)->GetValueByteArray(); }

// Looks in item 0 of the sequence that Header() adds. A value one level deeper takes a second
// FindTagInItem on the inner sequence.
QByteArray Nested(const CDicomHeader& h, uint16_t g, uint16_t e)
{
    return FindTagInItem(h.FindTag(0x0008, 0x1120), 0, g, e)->GetValueByteArray();
}

TEST(BlankingRule, InMemoryFollowsTheSwitchesAtEveryDepth)
{
    anontest::Scope scope;
    // Three settings that differ from a fresh profile: one switch off, one on by an unusual value,
    // and the private rule on.
    scope.Set("PatientsName", 0);
    scope.Set("Referring", 2);   // any non-zero value is on
    scope.Set("PrivateTags", 1);
    // The tag is that of Patient's Age, a selected element, but with binary content, to show which
    // filler is used when the VR is not text.
    CDicomTag age(0x0010, 0x1010, 4, "\x01\x02\x03\x04");
    age.SetVR(QStringLiteral("OB"));
    auto h = Header({Text(0x0010, 0x0010, "PN", "Doe^John"), Text(0x0009, 0x1010, "PN", "Private^Name"),
                     Text(0x0008, 0x0090, "PN", "Ref^Doc"), Text(0x0010, 0x0020, "LO", "PID1"), age,
                     Text(0x0020, 0x000D, "UI", "1.2.3.4")});
    // The empty file name leaves out the burned-in check, so the only warning possible is the one
    // about critical switches.
    EXPECT_TRUE(AnonymizeDocumentHeaders(QString(), h.get()));
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Attention")});   // a critical switch is off
    EXPECT_EQ(Value(*h, 0x0010, 0x0010), QByteArray("Doe^John"));            // its own switch is off
    // "Private^Name" has 12 characters and is replaced by 12 blanks.
    EXPECT_EQ(Value(*h, 0x0009, 0x1010), QByteArray(12, ' '));
    EXPECT_EQ(Value(*h, 0x0008, 0x0090), QByteArray(8, ' '));   // padded to 8 in memory
    EXPECT_EQ(Value(*h, 0x0010, 0x0020), QByteArray(4, ' '));
    EXPECT_EQ(Value(*h, 0x0010, 0x1010), QByteArray(4, '\0'));  // not a text VR
    // Study Instance UID is not selected and keeps its value. Its 7 characters are padded to 8
    // with a zero byte, as DICOM requires for UIDs, where text gets a blank.
    EXPECT_EQ(Value(*h, 0x0020, 0x000D), QByteArray("1.2.3.4").append('\0'));
    // "Nested^Name" has 11 characters, padded to 12. The top-level name above stays with
    // PatientsName off, while this one inside the sequence is blanked.
    EXPECT_EQ(Nested(*h, 0x0010, 0x0010), QByteArray(12, ' '));   // by the private rule
    EXPECT_EQ(Nested(*h, 0x0010, 0x0020), QByteArray(6, ' '));
    // The third level: the sequence inside the item holds a Patient ID of its own, which the same
    // switch has to reach.
    const CDicomTag* inner = FindTagInItem(h->FindTag(0x0008, 0x1120), 0, 0x0010, 0x1002);
    EXPECT_EQ(FindTagInItem(inner, 0, 0x0010, 0x0020)->GetValueByteArray(), QByteArray(6, ' '));

    // Without the private rule and with Referring off, those stay.
    scope.Set("PrivateTags", 0);
    scope.Set("Referring", 0);
    scope.Set("PatientsID", 0);
    auto k = Header({Text(0x0009, 0x1010, "PN", "Private^Name"), Text(0x0008, 0x0090, "PN", "Ref^Doc")});
    AnonymizeDocumentHeaders(QString(), k.get());
    EXPECT_EQ(Value(*k, 0x0009, 0x1010), QByteArray("Private^Name"));
    EXPECT_EQ(Value(*k, 0x0008, 0x0090), QByteArray("Ref^Doc "));
    EXPECT_EQ(Nested(*k, 0x0010, 0x0010), QByteArray("Nested^Name "));
    EXPECT_EQ(Nested(*k, 0x0010, 0x0020), QByteArray("NESTID"));
}

TEST(BlankingRule, CriticalFieldsWarningGate)
{
    // Turns off one switch at a time. The new Scope in each round brings a fresh profile, so a
    // switch turned off earlier has no effect on the next.
    for (const auto& s : vlanon::kElementSwitches) {
        anontest::Scope scope;
        scope.Set(s.key, 0);
        CDicomHeader h;
        AnonymizeDocumentHeaders(QString(), &h);
        EXPECT_EQ(scope.prompt.shown.size(), s.critical ? 1 : 0) << s.key;
    }
    // Written out by hand on purpose of comparison: the loop above takes its expectation from the
    // table's own flag and would follow a changed flag, while this list would not.
    const char* const critical[] = {"PatientsName", "BirthName", "MothersName", "OtherPatientName",
                                    "PatientsAddress", "PatientsPhone"};
    for (const char* key : critical) {
        anontest::Scope scope;
        scope.Set(key, 0);
        CDicomHeader h;
        AnonymizeDocumentHeaders(QString(), &h);
        EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Attention")}) << key;
        scope.prompt.shown.clear();
        // The user's setting for this warning is off, so the same header with the same critical
        // switch must now pass in silence.
        scope.Set("Attention", 0);
        AnonymizeDocumentHeaders(QString(), &h);
        EXPECT_TRUE(scope.prompt.shown.isEmpty()) << key;
    }
    // The scopes of the loops have ended by now. That matters because a Scope's destructor clears
    // the prompt, which is shared by the whole program.
    anontest::Scope scope;
    scope.Set("StudyID", 0);
    CDicomHeader h;
    AnonymizeDocumentHeaders(QString(), &h);
    EXPECT_TRUE(scope.prompt.shown.isEmpty());
}

TEST(BlankingRule, BurnedInWarningGate)
{
    struct Case {
        const char* value;
        bool warns;
    };
    // The comparison ignores the trailing blank but not the case: "YES " warns and "yes" does not.
    // An empty value does not warn either.
    for (const Case& c : {Case{"YES", true}, Case{"YES ", true}, Case{"NO", false}, Case{"yes", false},
                          Case{"", false}}) {
        anontest::Scope scope;
        CDicomHeader h;
        const CDicomTag burned = Text(0x0028, 0x0301, "CS", c.value);
        h.InsertTagCopy(&burned);
        // Two calls, but at most one warning is expected, because the second has no file name to
        // show.
        AnonymizeDocumentHeaders(QStringLiteral("scan"), &h);
        AnonymizeDocumentHeaders(QString(), &h);   // an empty name leaves the check out
        EXPECT_EQ(scope.prompt.shown, c.warns ? QStringList{QStringLiteral("BurnedIn:scan")} : QStringList())
            << '"' << c.value << '"';
        scope.prompt.shown.clear();
        // This warning has its own setting, apart from the one for critical fields.
        scope.Set("Attention2", 0);
        AnonymizeDocumentHeaders(QStringLiteral("scan"), &h);
        EXPECT_TRUE(scope.prompt.shown.isEmpty());
    }
}

TEST(ExportGetter, HandsOutABlankCopyAndLeavesTheDataSet)
{
    anontest::Scope scope;
    VLRegisterAnonymizeCommands();
    CDicomHeader h;
    const CDicomTag age = Text(0x0010, 0x1010, "AS", "045Y");
    // The length is passed explicitly because the value contains a zero byte, at which a C string
    // would end.
    CDicomTag rows(0x0010, 0x1020, 2, "\x04\x00");   // a selected pair stored as US
    rows.SetVR(QStringLiteral("US"));
    const CDicomTag name = Text(0x0010, 0x0010, "PN", "Doe^John");
    for (const CDicomTag* t : {&age, static_cast<const CDicomTag*>(&rows), &name}) h.InsertTagCopy(t);
    // Finds an element's index by its element number alone, which is enough as the three tags
    // share one group. If none matches, the result is the tag count.
    const auto at = [&h](uint16_t element) {
        size_t i = 0;
        while (i < h.GetTagCount() && h.GetTagAt(i)->m_nElement != element) ++i;
        return i;
    };
    // The positions are taken after the last insertion and stay valid, since the header is not
    // changed from here on.
    const size_t nameAt = at(0x0010), ageAt = at(0x1010), sizeAt = at(0x1020);

    CDicomTag* out = nullptr;
    ASSERT_TRUE(h.GetTagForExport(ageAt, out, true));
    // The getter hands out a new object that the caller has to delete, so each result goes
    // straight into a unique_ptr before out is used again.
    std::unique_ptr<CDicomTag> ageCopy(out);
    // An exported value shrinks to a single blank, padded with a zero byte to 2 bytes. In memory
    // the rule keeps the length, and "045Y" would become four blanks.
    EXPECT_EQ(ageCopy->GetValueByteArray(), QByteArray(" \0", 2));
    ASSERT_TRUE(h.GetTagForExport(sizeAt, out, true));
    std::unique_ptr<CDicomTag> sizeCopy(out);
    // The pair is selected, but US is not text, so the exported copy keeps its number.
    EXPECT_EQ(sizeCopy->GetValueByteArray(), QByteArray("\x04\x00", 2));
    // With false as the last argument the copy is handed out as it is, although the switch for the
    // name is on.
    ASSERT_TRUE(h.GetTagForExport(nameAt, out, false));
    std::unique_ptr<CDicomTag> plain(out);
    EXPECT_EQ(plain->GetValueByteArray(), QByteArray("Doe^John"));
    // An index equal to the count is one past the end: the call returns false and sets out to
    // null, so no earlier pointer remains in it.
    EXPECT_FALSE(h.GetTagForExport(h.GetTagCount(), out, true));
    EXPECT_EQ(out, nullptr);
    scope.Set("Age", 0);
    // The switch was changed between two calls on the same header, and the new setting takes
    // effect at once.
    ASSERT_TRUE(h.GetTagForExport(ageAt, out, true));
    std::unique_ptr<CDicomTag> kept(out);
    EXPECT_EQ(kept->GetValueByteArray(), QByteArray("045Y"));
    // The header itself still holds the full values after all the calls, so an export does not
    // alter the open document.
    EXPECT_EQ(Value(h, 0x0010, 0x1010), QByteArray("045Y"));
    EXPECT_EQ(Value(h, 0x0010, 0x0010), QByteArray("Doe^John"));
    EXPECT_TRUE(scope.prompt.shown.isEmpty());
}

TEST(AnonFileName, InsertsBeforeTheLastExtensionOfTheName)
{
    // Only the file name after the last slash is searched for a dot, so "/my.folder/scan" gets its
    // ending at the very end. A dot in first place starts a hidden name and no extension:
    // ".hidden" becomes ".hidden_anon", while ".x.dcm" is split at its second dot.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/scan.dcm", "/data/scan_anon.dcm"}, {"/data/a.b.c", "/data/a.b_anon.c"},
        {"/data/scan", "/data/scan_anon"},         {"/data/.hidden", "/data/.hidden_anon"},
        {"/my.folder/scan", "/my.folder/scan_anon"}, {"scan.dcm", "scan_anon.dcm"},
        {"/my.folder/.x.dcm", "/my.folder/.x_anon.dcm"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(MakeAnonFileName(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

}  // namespace
