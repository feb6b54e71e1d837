// The document's anonymizing commands on documents of one file and of a three-file series,
// with the dialogs answered by the recording prompt.
#include "batch/anoncommands.h"

#include "anontest.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "batch/anonymize.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"

#include <QFile>

namespace {

using namespace vlshell;

// The script's files belong to a function-local static: they are made at the first call and shared
// by the later ones. Tests therefore work on copies of them.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_anon_fixtures.py");
    return f;
}

const QString kBlank(8, QLatin1Char(' '));   // "Doe^John" blanked

// The header must hold a Patient's Name, since the result of FindTag is used without a check.
QString Name(const CDicomHeader* h) { return h->FindTag(0x0010, 0x0010)->GetValueText(); }

// Runs the document's own update handling on a temporary MCCmdUI and reads the result, without
// carrying out the command.
bool Enabled(CVarloDICOMDoc& doc, int id)
{
    MCCmdUI ui(id);
    doc.Commands().OnUpdateCommand(ui);
    return ui.m_bEnabled;
}

// Marks the header as having burned-in annotations, which makes the anonymizing commands ask about
// it. The value has a trailing blank because DICOM values have even length. The header gets its
// own copy, so the local tag may go.
void SayBurnedIn(CDicomHeader* h)
{
    CDicomTag yes(0x0028, 0x0301, "YES ");
    h->InsertTagCopy(&yes);
}

class AnonCommands : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        VL_REQUIRE_TOOL("dcmconv");
        VL_REQUIRE_TOOL("dcmcrle");
        ASSERT_TRUE(Fixtures().made());
        VLRegisterAnonymizeCommands();
        // Three copies of one fixture stand in for a series. Each test may then write to them
        // without touching the shared file.
        for (int i = 1; i <= 3; ++i) {
            const QString p = scope.dir.file(QStringLiteral("img%1.dcm").arg(i));
            ASSERT_TRUE(QFile::copy(Fixtures().file("ele_def.dcm"), p));
            files << p;
        }
        // All three files have the same bytes, so this one array serves to check any of them
        // later.
        original = vltest::ReadFileBytes(files[0]);
    }
    anontest::Scope scope;
    QStringList files;
    QByteArray original;
};

TEST_F(AnonCommands, AnonymizeHeaderOfOneFileBlanksItsHeaderAndTheDisplayHeader)
{
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(files[0]));
    EXPECT_TRUE(Enabled(doc, kCmdAnonymizeHeader));
    EXPECT_TRUE(Enabled(doc, kCmdAnonymizeFile));
    // With a single file there is no difference between the current header and all headers, and
    // only the first command is offered.
    EXPECT_FALSE(Enabled(doc, kCmdAnonymizeAllHeaders));
    CDicomFile* file = doc.m_ImageSet.m_FileHeaders[0];
    CDicomFile* display = doc.m_ImageSet.m_pCommonHeaderCopy;
    ASSERT_TRUE(file && display);
    // Both headers carry the mark, so the single warning expected below shows that one of the two
    // is blanked without asking.
    SayBurnedIn(file);
    SayBurnedIn(display);
    ASSERT_EQ(Name(file), QStringLiteral("Doe^John"));
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeHeader));
    EXPECT_EQ(Name(file), kBlank);
    EXPECT_EQ(Name(display), kBlank);
    // Blanking replaces the characters and keeps the length: 8 before, 8 after.
    EXPECT_EQ(file->FindTag(0x0010, 0x0010)->GetLength(), 8u);
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("BurnedIn:img1")});   // for the display header only
    EXPECT_EQ(vltest::ReadFileBytes(files[0]), original);   // the file itself stays
}

TEST_F(AnonCommands, SeriesHeaderCommandsBlankTheCurrentFileOrAll)
{
    CVarloDICOMDoc doc;
    // The files are loaded straight into the image set, without OnOpenDocument, so the document is
    // given its path by hand. The warning expected further down names img1, the base name of that
    // path.
    ASSERT_TRUE(doc.m_ImageSet.LoadSeriesFiles(files));
    doc.SetPathName(files[0]);
    ASSERT_EQ(doc.m_ImageSet.m_nFileCount, 3u);
    EXPECT_TRUE(Enabled(doc, kCmdAnonymizeAllHeaders));
    auto& headers = doc.m_ImageSet.m_FileHeaders;
    CDicomFile* display = doc.m_ImageSet.m_pCommonHeaderCopy;
    ASSERT_TRUE(display);
    SayBurnedIn(display);
    for (CDicomFile* h : headers) SayBurnedIn(h);

    // Index 1 selects the second file. Just its header may change, and as the display header is
    // not blanked here, no burned-in warning appears although each header is marked.
    doc.SetCurrentFrameIndex(1);
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeHeader));
    EXPECT_EQ(Name(headers[0]), QStringLiteral("Doe^John"));
    EXPECT_EQ(Name(headers[1]), kBlank);
    EXPECT_EQ(Name(headers[2]), QStringLiteral("Doe^John"));
    EXPECT_EQ(Name(display), QStringLiteral("Doe^John"));
    EXPECT_TRUE(scope.prompt.shown.isEmpty());

    // Now the three file headers and the display header are blanked together. Four marked headers
    // still lead to one warning.
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeAllHeaders));
    for (CDicomFile* h : headers) EXPECT_EQ(Name(h), kBlank);
    EXPECT_EQ(Name(display), kBlank);
    // The Patient ID inside item 0 of the sequence (0008,1120) must be blank as well: the command
    // goes down into sequences.
    const CDicomTag* nested = FindTagInItem(headers[2]->FindTag(0x0008, 0x1120), 0, 0x0010, 0x0020);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->GetValueByteArray(), QByteArray(8, ' '));
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("BurnedIn:img1")});

    // File > Anonymize sends a series to the batch command.
    scope.prompt.shown.clear();
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeFile));
    // One entry means that the command stopped at its message: no file name was asked for and no
    // warning was shown. The files on disk are compared next.
    ASSERT_EQ(scope.prompt.shown.size(), 1);
    EXPECT_TRUE(scope.prompt.shown[0].startsWith(QStringLiteral("Information:This study contains more than one file.\n")));
    for (const QString& f : files) EXPECT_EQ(vltest::ReadFileBytes(f), original);
}

TEST_F(AnonCommands, FileAnonymizeCopiesTheFileOnDisk)
{
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(files[0]));
    // The telephone switch is turned off for two reasons: the value must survive in the copy, and
    // this is one of the switches whose absence raises the Attention warning.
    scope.Set("PatientsPhone", 0);
    const QString out = scope.dir.file(QStringLiteral("img1_anon.dcm"));

    // The prompt's output is still empty, so ChooseOutputFile returns false. The command counts as
    // handled all the same, but shows no warning and writes no file.
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeFile));   // Cancel in the save dialog
    EXPECT_EQ(scope.prompt.shown, QStringList{QStringLiteral("Choose:") + MakeAnonFileName(files[0])});
    EXPECT_FALSE(QFile::exists(out));

    scope.prompt.shown.clear();
    scope.prompt.output = out;
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdAnonymizeFile));
    // The warning runs before the copy and once more inside it.
    EXPECT_EQ(scope.prompt.shown, QStringList({QStringLiteral("Choose:") + MakeAnonFileName(files[0]),
                                               QStringLiteral("Attention"), QStringLiteral("Attention")}));
    const QByteArray copy = vltest::ReadFileBytes(out);
    // Values are overwritten where they stand, so the copy has exactly the size of the source.
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_FALSE(copy.contains("Doe^John"));
    EXPECT_TRUE(copy.contains("555-1234"));   // Patient's Telephone Numbers was off
    EXPECT_EQ(Name(doc.m_ImageSet.m_FileHeaders[0]), QStringLiteral("Doe^John"));   // the document stays
}

TEST_F(AnonCommands, HeaderCommandsWithoutDicomDataHaveNothingToDo)
{
    CVarloDICOMDoc doc;
    // The handlers are called directly because both would be reached through commands that have no
    // data to work on. Each must cope with an empty document and report it once.
    OnAnonymizeHeader(doc);
    OnAnonymizeAllHeaders(doc);
    EXPECT_EQ(scope.prompt.shown, QStringList({QStringLiteral("Information:Nothing to do!    "),
                                               QStringLiteral("Information:Nothing to do!    ")}));
    EXPECT_FALSE(Enabled(doc, kCmdAnonymizeHeader));
    EXPECT_FALSE(Enabled(doc, kCmdAnonymizeFile));
}

}  // namespace
