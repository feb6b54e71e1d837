// The DICOM File Editor: round trips on files of every encoding checked by dcmdump, dciodvfy
// and pydicom, the save that cannot complete, the refused files, the recent files and the
// export, all headless through the scripted factory.
#include <QDir>
#include <QFile>
#include <QSettings>

#include <sys/wait.h>
#include <unistd.h>

#include "dicom/dicomfile.h"
#include "support/testsupport.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/dlgsqlisttag.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/tagdispatch.h"
#include "ui/dialogids.h"

namespace {

using vltagtest::Answer;
using vltagtest::FakeFactory;
using vltagtest::InsertAnswer;

const vltest::ScriptFixtures& Fixtures() { return vltagtest::EditorFixtures(); }

// Each test gets a profile of its own (the recent files live there).
class FileEditor : public testing::Test {
protected:
    void SetUp() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path()); }
    static QSettings Profile()
    {
        return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                         QStringLiteral("Varlo DICOM Viewer"));
    }
    static QStringList Slots()
    {
        QSettings p = Profile();
        QStringList entries;
        for (int i = 1; i <= 8; ++i) entries << p.value(QStringLiteral("Recent DICOM File/URL%1").arg(i)).toString();
        return entries;
    }
    static void SetSlots(const QStringList& entries)
    {
        QSettings p = Profile();
        for (int i = 0; i < 8; ++i) p.setValue(QStringLiteral("Recent DICOM File/URL%1").arg(i + 1), entries.value(i));
    }
    // Saves the editor's data set to path through "Save...".
    static QString SaveAs(MCDicomFileEditor& editor, FakeFactory& f, const QString& path)
    {
        f.onFile = [path](const TagFileDialogRequest&, QString* chosen) {
            *chosen = path;
            return true;
        };
        return editor.Save(nullptr);
    }

    vltest::ScratchDir m_profile;
    vltest::ScratchDir m_dir;
};

struct RoundTripCase {
    const char* name;
    const char* file;
    bool nested;   // has the three-item (0008,1115) with its nested (0008,1140)
};

class FileEditorRoundTrip : public FileEditor, public testing::WithParamInterface<RoundTripCase> {};

// Patient's Name, a value two sequence levels down and one a level down, the last block
// deleted and a new one appended, a private creator and element inserted, an element deleted,
// saved: the independent readers see exactly those changes and sound lengths.
TEST_P(FileEditorRoundTrip, SavedFileChangesOnlyTheEditedElements)
{
    REQUIRE_EDITOR_FIXTURES();
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dciodvfy");
    const RoundTripCase& c = GetParam();
    const QString source = Fixtures().file(c.file);
    FakeFactory f;
    MCDicomFileEditor editor(f);
    ASSERT_EQ(editor.Load(source, nullptr), DicomEditLoad::Loaded);
    MCTagListModel& list = editor.List();

    f.onValue = Answer(QStringLiteral("Changed^Name"));
    ASSERT_TRUE(EditTagRow(list, f, nullptr, {list.FindRow(0x0010, 0x0010)}));

    if (c.nested) {
        f.onAsk = [](const QString&) { return true; };
        f.onSequence = [&f](CDicomHeader* owner, CDicomTag* sequence, const QString& charset, bool editable) {
            MCSQItemEditor level(owner, charset, editable);
            level.SetSequence(sequence);
            if (sequence->m_nElement == 0x1115) {
                level.SelectItem(1);
                f.onValue = Answer(QStringLiteral("Edited"));
                EXPECT_EQ(level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x103E)}), level.List().FindRow(0x0008, 0x103E));
                level.SelectItem(0);
                level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x1140)});
                level.SelectItem(2);
                EXPECT_TRUE(level.DeleteBlock(f, nullptr));
                EXPECT_TRUE(level.InsertBlock(f, nullptr));
            } else {
                level.SelectItem(0);
                f.onValue = Answer(QStringLiteral("1.2.3.4.5"));
                level.EditRow(f, nullptr, {level.List().FindRow(0x0008, 0x1155)});
            }
            return IDOK;
        };
        ASSERT_TRUE(EditTagRow(list, f, nullptr, {list.FindRow(0x0008, 0x1115)}));
        EXPECT_EQ(f.calls.count(QStringLiteral("sequence edit")), 2) << f.calls.join('\n').toStdString();
    }

    f.onInsert = InsertAnswer(0x0011, 0x0010, "LO");
    f.onValue = Answer(QStringLiteral("VARLO EDIT"));
    InsertTagByDialog(list, f, nullptr);
    f.onInsert = InsertAnswer(0x0011, 0x1001, "LO");
    f.onValue = Answer(QStringLiteral("inserted"));
    InsertTagByDialog(list, f, nullptr);
    f.onAsk = [](const QString&) { return true; };
    ASSERT_GE(list.FindRow(0x0008, 0x1030), 0);
    DeleteTagRows(list, f, nullptr, {list.FindRow(0x0008, 0x1030)});
    EXPECT_TRUE(editor.Changed());

    const QString saved = m_dir.file(QStringLiteral("saved.dcm"));
    ASSERT_EQ(SaveAs(editor, f, saved), saved) << f.calls.join('\n').toStdString();
    EXPECT_FALSE(editor.Changed());

    QStringList args = {vltest::SourceDir() + QStringLiteral("/tests/tagedit/check_saved.py"), source, saved,
                        "--skip", "(0010,0010)", "--skip", "(0011,0010)", "--skip", "(0011,1001)",
                        "--skip", "(0008,1030)", "--expect", "(0010,0010)=Changed^Name",
                        "--expect", "(0011,1001)=inserted", "--absent", "(0008,1030)"};
    if (c.nested)
        args << "--skip" << "(0008,1115)#2/(0008,103e)" << "--skip" << "(0008,1115)#1/(0008,1140)#1/(0008,1155)"
             << "--skip" << "(0008,1115)#3" << "--expect" << "(0008,1115)#2/(0008,103e)=Edited"
             << "--expect" << "(0008,1115)#1/(0008,1140)#1/(0008,1155)=1.2.3.4.5"
             << "--items" << "(0008,1115)=3" << "--items" << "(0008,1115)#3=0";
    const vltest::ToolResult check = vltest::RunTool(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(vltest::NewDciodvfyErrors(saved, source).isEmpty())
        << vltest::NewDciodvfyErrors(saved, source).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FileEditorRoundTrip,
                         testing::Values(RoundTripCase{"ExplicitLittle", "base.dcm", true},
                                         RoundTripCase{"ImplicitLittle", "implicit.dcm", true},
                                         RoundTripCase{"ExplicitBig", "bigendian.dcm", true},
                                         RoundTripCase{"GroupLengths", "grouplen.dcm", true},
                                         RoundTripCase{"UndefinedLengths", "undefined.dcm", true},
                                         RoundTripCase{"ImplicitUndefined", "implicitundef.dcm", true},
                                         RoundTripCase{"JpegMultiFrame", "jpeg.dcm", false}),
                         vltest::CaseName());

// A save onto the edited file that runs out of room (a file-size limit in a child process)
// leaves the file byte for byte, says so, and keeps the edit and the changed flag.
TEST_F(FileEditor, SaveThatCannotCompleteKeepsTheFileAndTheEdits)
{
    REQUIRE_EDITOR_FIXTURES();
    const QString edited = m_dir.file(QStringLiteral("edited.dcm"));
    ASSERT_TRUE(QFile::copy(Fixtures().file("base.dcm"), edited));
    const QByteArray before = vltest::ReadFileBytes(edited);
    FakeFactory f;
    MCDicomFileEditor editor(f);
    ASSERT_EQ(editor.Load(edited, nullptr), DicomEditLoad::Loaded);
    f.onValue = Answer(QStringLiteral("Changed^Name"));
    ASSERT_TRUE(EditTagRow(editor.List(), f, nullptr, {editor.List().FindRow(0x0010, 0x0010)}));

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QString written = QStringLiteral("not run");
        vltest::UnderFileSizeLimit(4096, [&] {
            written = SaveAs(editor, f, edited);
            return true;
        });
        int code = 0;
        if (written.isEmpty()) code |= 1;
        if (editor.Changed()) code |= 2;
        if (f.calls.contains(QStringLiteral("error The file could not be saved    "))) code |= 4;
        if (editor.DataSet()->GetPatientName() == QLatin1String("Changed^Name")) code |= 8;
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 15);
    EXPECT_EQ(vltest::ReadFileBytes(edited), before);
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()), QSet<QString>({QStringLiteral("edited.dcm")}));
}

struct LoadCase {
    const char* name;
    const char* file;   // a fixture, or "missing" / "text" made here
    DicomEditLoad outcome;
    const char* message;
};

class FileEditorLoad : public FileEditor, public testing::WithParamInterface<LoadCase> {};

// Structured reports and presentation states are refused by their trimmed modality ("SRX" is
// not), as are missing and unreadable files; a refused file leaves nothing to edit.
TEST_P(FileEditorLoad, RefusesWhatCannotBeEdited)
{
    REQUIRE_EDITOR_FIXTURES();
    const LoadCase& c = GetParam();
    QString path = Fixtures().file(c.file);
    if (QLatin1String(c.file) == QLatin1String("missing")) path = m_dir.file(QStringLiteral("missing.dcm"));
    if (QLatin1String(c.file) == QLatin1String("text")) {
        path = m_dir.file(QStringLiteral("notes.txt"));
        ASSERT_TRUE(vltest::WriteFileBytes(path, QByteArray(600, 'x')));
    }
    FakeFactory f;
    MCDicomFileEditor editor(f);
    EXPECT_EQ(editor.Load(path, nullptr), c.outcome);
    EXPECT_FALSE(editor.Changed());
    if (c.outcome == DicomEditLoad::Loaded) {
        EXPECT_TRUE(f.calls.isEmpty()) << f.calls.join('\n').toStdString();
        EXPECT_GT(editor.List().RowCount(), 0);
    } else {
        EXPECT_EQ(f.calls, QStringList({QStringLiteral("error ") + QString::fromLatin1(c.message)}));
        EXPECT_EQ(editor.DataSet(), nullptr);
        EXPECT_EQ(editor.List().RowCount(), 0);
        EXPECT_TRUE(Slots().join(QString()).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileEditorLoad,
    testing::Values(LoadCase{"StructuredReport", "sr.dcm", DicomEditLoad::StructuredReport,
                             "Structured Report file cannot be edited    "},
                    LoadCase{"PresentationState", "pr.dcm", DicomEditLoad::PresentationState,
                             "Presentation State file cannot be edited    "},
                    LoadCase{"LongerModality", "srx.dcm", DicomEditLoad::Loaded, ""},
                    LoadCase{"Missing", "missing", DicomEditLoad::NotFound, "The file could not be found    "},
                    LoadCase{"NotDicom", "text", DicomEditLoad::Unreadable, "The file could not be read    "}),
    vltest::CaseName());

// The recent slots keep the order of first use: a new file takes the first empty slot or,
// with eight, pushes slot 1 out; a listed file moves nowhere; a file found missing is taken
// out and the rest close up; paths differing in case are different files.
TEST_F(FileEditor, RecentSlotsFollowFirstUse)
{
    REQUIRE_EDITOR_FIXTURES();
    const QString base = Fixtures().file("base.dcm");
    const QString upper = m_dir.file(QStringLiteral("BASE.DCM"));
    ASSERT_TRUE(QFile::copy(base, upper));
    QStringList eight;
    for (int i = 1; i <= 8; ++i) eight << m_dir.file(QStringLiteral("old%1.dcm").arg(i));

    FakeFactory f;
    {
        SetSlots(eight);
        MCDicomFileEditor editor(f);
        editor.LoadRecentFiles();
        ASSERT_EQ(editor.Load(base, nullptr), DicomEditLoad::Loaded);
        EXPECT_EQ(Slots(), eight.mid(1) << base);
    }
    {
        MCDicomFileEditor next(f);
        next.LoadRecentFiles();
        EXPECT_EQ(next.ComboEntries().value(0), base);   // the next start lists it first
    }
    const QStringList three = {upper, base, eight[0]};
    SetSlots(three);
    MCDicomFileEditor editor(f);
    editor.LoadRecentFiles();
    ASSERT_EQ(editor.Load(base, nullptr), DicomEditLoad::Loaded);
    EXPECT_EQ(Slots(), three + QStringList({"", "", "", "", ""}));
    EXPECT_FALSE(editor.RecentRemoved());

    ASSERT_EQ(editor.Load(eight[0], nullptr), DicomEditLoad::NotFound);
    EXPECT_EQ(Slots(), QStringList({upper, base, "", "", "", "", "", ""}));
    EXPECT_TRUE(editor.RecentRemoved());
    EXPECT_EQ(editor.ComboEntries(), QStringList({base, upper}));

    // Not listed and not loaded: nothing changes.
    ASSERT_EQ(editor.Load(Fixtures().file("sr.dcm"), nullptr), DicomEditLoad::StructuredReport);
    EXPECT_EQ(Slots(), QStringList({upper, base, "", "", "", "", "", ""}));
    EXPECT_FALSE(editor.RecentRemoved());
}

// "copy of " goes in front of a name that does not hold it already (case counts).
TEST(FileEditorNames, SaveProposesACopyName)
{
    EXPECT_EQ(MCDicomFileEditor::ProposedSaveName(QStringLiteral("/d/study.dcm")), QStringLiteral("copy of study.dcm"));
    EXPECT_EQ(MCDicomFileEditor::ProposedSaveName(QStringLiteral("/d/copy of study.dcm")),
              QStringLiteral("copy of study.dcm"));
    EXPECT_EQ(MCDicomFileEditor::ProposedSaveName(QStringLiteral("/d/Copy Of x")), QStringLiteral("copy of Copy Of x"));
}

// The palette tables of a file that is not PALETTE COLOR (a supplemental palette) are written
// with every other element: the editor writes what it shows.
TEST_F(FileEditor, SaveWritesThePaletteElementsOfAnyFile)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdump");
    const QString source = m_dir.file(QStringLiteral("palette.dcm"));
    const vltest::ToolResult made = vltest::RunPython(QStringLiteral(R"(
import sys
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.is_little_endian = True; ds.is_implicit_VR = False
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Palette'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows = ds.Columns = 4
ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
for e in (0x1101, 0x1102, 0x1103):
    ds.add_new(0x00280000 | e, 'US', [4, 0, 8])
for e in (0x1201, 0x1202, 0x1203):
    ds.add_new(0x00280000 | e, 'OW', bytes(range(8)))
ds.PixelData = np.zeros((4, 4), np.uint8).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)"),
                                                      {source});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    FakeFactory f;
    MCDicomFileEditor editor(f);
    ASSERT_EQ(editor.Load(source, nullptr), DicomEditLoad::Loaded);
    const QString saved = m_dir.file(QStringLiteral("saved.dcm"));
    ASSERT_EQ(SaveAs(editor, f, saved), saved);
    const vltest::ToolResult dump = vltest::RunTool(QStringLiteral("dcmdump"), {"-q", saved});
    for (const char* tag : {"(0028,1101)", "(0028,1102)", "(0028,1103)", "(0028,1201)", "(0028,1202)", "(0028,1203)"})
        EXPECT_TRUE(dump.out.contains(tag)) << tag;
}

}  // namespace
