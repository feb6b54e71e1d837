// The DICOMDIR Editor on dcmmkdir DICOMDIRs (defined and undefined lengths, implicit VR with the
// offsets dcmconv left pointing between records): a record deleted
// and a name edited in the sequence item editor, saved through the DICOMDIR Editor command's
// write-back and checked by dcdirdmp, pydicom's FileSet and dciodvfy; its row rules.
#include <QDir>
#include <QFile>
#include <QPushButton>

#include "app/base/dicomdirwriteback.h"
#include "dicom/dicomfile.h"
#include "support/testsupport.h"
#include "tagedit/dlgeditdicomdir.h"
#include "tagedit/dlgsqlisttag.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/seriesfixtures.h"
#include "tagedit/taglist.h"
#include "ui/dialogids.h"
#include "ui/taglist.h"

namespace {

using vltagtest::FakeFactory;

// Reads the Directory Record Type (0004,1430). A null item or a record without that element gives
// an empty string, so callers can compare without checking first. The trim is needed because DICOM
// pads text to an even length: "IMAGE" is stored with a space after it.
QString RecordType(const CDicomTag* item)
{
    const CDicomTag* type = item ? item->FindChild(0x0004, 0x1430) : nullptr;
    return type ? type->GetValueText(QString()).trimmed() : QString();
}

// The sequence item editor (headless) as the user drives it: the last IMAGE block deleted, the
// patient renamed, OK.
int DeleteRecordAndRename(FakeFactory& f, CDicomHeader* owner, CDicomTag* sequence, const QString& charset)
{
    MCSQItemEditor editor(owner, charset, true);
    editor.SetSequence(sequence);
    int last = -1;
    for (int i = 0; i < editor.ItemCount(); ++i)
        if (RecordType(sequence->GetItem(size_t(i))) == QLatin1String("IMAGE")) last = i;
    editor.SelectItem(last);
    // DeleteBlock asks for confirmation through the factory, so the answer must be set before the
    // call.
    f.onAsk = vltagtest::Yes();
    EXPECT_TRUE(editor.DeleteBlock(f, nullptr));
    // The count is read anew because the deletion has shortened the sequence. The item has to be
    // selected first, as StoreItemTag takes no index and works on the current item.
    for (int i = 0; i < editor.ItemCount(); ++i)
        if (RecordType(sequence->GetItem(size_t(i))) == QLatin1String("PATIENT")) {
            editor.SelectItem(i);
            editor.StoreItemTag(CDicomTag(0x0010, 0x0010, QStringLiteral("Edited^Name"), charset));
        }
    // Plays the user's OK, as the result of the sequence editor that the dialog asked the factory
    // for.
    return IDOK;
}

struct DirCase {
    const char* name;
    const char* folder;
    // True when the record sequence is expected to show the length 0xFFFFFFFF.
    bool undefined;
};

class EditDicomDir : public testing::TestWithParam<DirCase> {
protected:
    // Every test works on its own copy in a scratch folder. The fixture's DICOMDIR stays
    // unchanged, because the dciodvfy check later compares the edited file with it.
    void SetUp() override
    {
        REQUIRE_SERIES_FIXTURES();
        m_source = vltagtest::SeriesFixtures().path() + '/' + GetParam().folder + QStringLiteral("/DICOMDIR");
        m_path = m_dir.file(QStringLiteral("DICOMDIR"));
        ASSERT_TRUE(QFile::copy(m_source, m_path));
        // The image files go beside the DICOMDIR, so that the records' references to them can be
        // resolved from the copy's folder.
        for (const QString& name : vltagtest::SeriesNames())
            ASSERT_TRUE(QFile::copy(vltagtest::SeriesFixtures().path() + QStringLiteral("/series/") + name,
                                    m_dir.file(name)));
    }

    // One run of the DICOMDIR Editor command: read whole, the dialog, the write-back on OK.
    bool RunEditor(const std::function<void(MCDlgEditDICOMDIR&)>& drive, const MCWriteBackHooks& hooks = {})
    {
        CDicomFile data;
        if (!data.ReadWholeFile(m_path)) return false;
        MCDlgEditDICOMDIR dialog(&data, nullptr, &m_f);
        drive(dialog);
        // The write-back runs only when the dialog was accepted, so false means either that the
        // dialog was not accepted or that the file was not written.
        return dialog.result() == QDialog::Accepted && WriteBackDicomDir(data, m_path, hooks) == MCWriteBackResult::Written;
    }

    // The old selection is cleared so that the command acts on this one row. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    static void SelectRow(MCDlgEditDICOMDIR& dialog, uint16_t group, uint16_t element)
    {
        const int row = dialog.Rows().FindRow(group, element);
        ASSERT_GE(row, 0);
        dialog.List()->clearSelection();
        dialog.List()->topLevelItem(row)->setSelected(true);
    }

    vltest::ScratchDir m_dir;
    QString m_source, m_path;
    FakeFactory m_f;
};

TEST_P(EditDicomDir, DeletedRecordAndEditedNameGiveAConsistentFile)
{
    const QByteArray original = vltest::ReadFileBytes(m_path);
    // Editing a sequence row makes the dialog call this through the factory, so it must be set
    // before RunEditor. It gets the live sequence, and its changes are what OnSave then accepts
    // for writing.
    m_f.onSequence = [this](CDicomHeader* owner, CDicomTag* sequence, const QString& charset, bool editable) {
        EXPECT_TRUE(editable);
        return DeleteRecordAndRename(m_f, owner, sequence, charset);
    };
    ASSERT_TRUE(RunEditor([&](MCDlgEditDICOMDIR& dialog) {
        const int row = dialog.Rows().FindRow(0x0004, 0x1220);
        ASSERT_GE(row, 0);
        EXPECT_EQ(dialog.Rows().RowTexts(row)[kTagColLength] == QLatin1String("0xFFFFFFFF"), GetParam().undefined);
        SelectRow(dialog, 0x0004, 0x1220);
        dialog.OnEditTag();
        dialog.OnSave();
    })) << m_f.calls.join('\n').toStdString();
    EXPECT_EQ(m_f.calls.value(0), QStringLiteral("sequence edit"));
    EXPECT_EQ(vltest::ReadFileBytes(m_path + QStringLiteral(".old")), original);

    const vltest::ToolResult dump = vltest::RunTool(QStringLiteral("dcdirdmp"), {m_path});
    EXPECT_EQ(dump.exitCode, 0) << dump.out.toStdString() << dump.err.toStdString();
    EXPECT_FALSE(dump.out.contains("Error") || dump.err.contains("Error")) << dump.out.toStdString() << dump.err.toStdString();
    // Ten image records less the deleted one.
    EXPECT_EQ(QString::fromLatin1(dump.out + dump.err).count(QStringLiteral("-> IMG")), 9) << dump.out.toStdString() << dump.err.toStdString();
    // Turning warnings into errors makes an inconsistency that pydicom only warns about end the
    // script with a non-zero exit code. The ignore filters must come after that line, since Python
    // tries the filter added last first.
    const vltest::ToolResult fileSet = vltest::RunPython(QStringLiteral(R"(
import sys, warnings
warnings.simplefilter('error')
warnings.simplefilter('ignore', DeprecationWarning)
# the implicit VR case: pydicom reads it, warning that the encoding is not the usual one
warnings.filterwarnings('ignore', message='Invalid transfer syntax for DICOMDIR')
warnings.filterwarnings('ignore', message='The DICOMDIR dataset uses an invalid transfer syntax')
from pydicom import dcmread
from pydicom.fileset import FileSet
ds = dcmread(sys.argv[1])
fs = FileSet(ds)
names = {str(r.PatientName) for r in ds.DirectoryRecordSequence if r.DirectoryRecordType == 'PATIENT'}
print(len(fs), len(ds.DirectoryRecordSequence), sorted(names))
)"), {m_path});
    EXPECT_EQ(fileSet.exitCode, 0) << fileSet.err.toStdString();
    // Nine file instances and twelve records, so three records are not images. The single name
    // shows that no patient record kept the old one.
    EXPECT_EQ(fileSet.out.trimmed(), QByteArray("9 12 ['Edited^Name']")) << fileSet.err.toStdString();
    // Only errors that the source file does not already have count against the edit.
    const QStringList newErrors = vltest::NewDciodvfyErrors(m_path, m_source);
    EXPECT_TRUE(newErrors.isEmpty()) << newErrors.join('\n').toStdString();

    // A second save keeps the first backup; a write that cannot complete leaves the file.
    ASSERT_TRUE(RunEditor([](MCDlgEditDICOMDIR& dialog) { dialog.OnSave(); }));
    // If the second save renewed the backup, .old would hold the edited file and the original
    // would be lost.
    EXPECT_EQ(vltest::ReadFileBytes(m_path + QStringLiteral(".old")), original);
    const QByteArray saved = vltest::ReadFileBytes(m_path);
    MCWriteBackHooks failing;
    failing.writeElement = [](CDicomHeader& data, std::FILE* stream, CDicomTag* element) {
        // Fails at the record sequence (0004,1220). The elements before it have been written by
        // then, so the write breaks off in the middle and not at its start.
        return element->GetElement() != 0x1220 && data.WriteElement(stream, element);
    };
    EXPECT_FALSE(RunEditor([](MCDlgEditDICOMDIR& dialog) { dialog.OnSave(); }, failing));
    EXPECT_EQ(vltest::ReadFileBytes(m_path), saved);
    // Ten series files, the DICOMDIR and its .old backup make 12.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 12);   // no temporary left
}

INSTANTIATE_TEST_SUITE_P(Dicomdirs, EditDicomDir,
                         testing::Values(DirCase{"defined", "series", false}, DirCase{"undefined", "undefined", true},
                                         DirCase{"implicit", "implicit", false}),
                         vltest::CaseName());

// A class of its own lets the row rules reuse the fixture but run on one DICOMDIR only; under
// EditDicomDir they would run for all three.
class EditDicomDirRows : public EditDicomDir {};

// The root offsets are locked, a deletion stops at the first row it may not delete, the
// Transfer Syntax UID is refused, a tag the dictionary lacks keeps its VR; screenshot.
TEST_P(EditDicomDirRows, RowRulesAndInsertions)
{
    CDicomFile data;
    ASSERT_TRUE(data.ReadWholeFile(m_path));
    MCDlgEditDICOMDIR dialog(&data, nullptr, &m_f);
    dialog.show();
    MCDicomDirTagRows& rows = dialog.Rows();
    for (uint16_t element : {0x1200, 0x1202}) {
        EXPECT_FALSE(rows.CanEditRow(rows.FindRow(0x0004, element)));
        EXPECT_FALSE(rows.CanDeleteRow(rows.FindRow(0x0004, element)));
    }
    // The Transfer Syntax UID (0002,0010) is locked as well, since it states how the data is
    // encoded and a new value alone would not re-encode it.
    EXPECT_FALSE(rows.CanEditRow(rows.FindRow(0x0002, 0x0010)));
    QColor text, background;
    rows.CellColours(rows.FindRow(0x0004, 0x1200), 0, &text, &background);
    EXPECT_EQ(text, QColor(196, 0, 0));
    vltagtest::SaveScreenshot(&dialog, "editdicomdir.png");

    dialog.List()->clearSelection();
    // Both rows are selected, but only the first may go: (0004,1130) comes before (0004,1200) in
    // tag order and is deleted before the locked row stops the run.
    for (uint16_t element : {0x1130, 0x1200}) dialog.List()->topLevelItem(rows.FindRow(0x0004, element))->setSelected(true);
    m_f.onAsk = vltagtest::Yes();
    dialog.OnDeleteTag();
    EXPECT_EQ(data.FindTag(0x0004, 0x1130), nullptr);
    EXPECT_NE(data.FindTag(0x0004, 0x1200), nullptr);

    m_f.calls.clear();
    m_f.onInsert = vltagtest::InsertAnswer(0x0002, 0x0010, "UI");
    dialog.OnInsertTag();
    // The refusal comes after the tag was chosen but before any value is asked for, so the insert
    // and the error are the only calls.
    EXPECT_EQ(m_f.calls, QStringList({"insert", "error This field is not editable    "}));

    m_f.onInsert = vltagtest::InsertAnswer(0x0009, 0x1001, "LO");
    m_f.onValue = vltagtest::Answer(QStringLiteral("private"));
    // The first call adds the private tag. The second gets the same answer, finds the tag already
    // there and edits it.
    dialog.OnInsertTag();
    dialog.OnInsertTag();   // the held element edited again
    ASSERT_NE(data.FindTag(0x0009, 0x1001), nullptr);
    EXPECT_EQ(data.FindTag(0x0009, 0x1001)->GetVR(), QStringLiteral("LO"));
    EXPECT_EQ(data.FindTag(0x0009, 0x1001)->GetValueText(QString()).trimmed(), QStringLiteral("private"));
    ASSERT_GE(rows.FindRow(0x0009, 0x1001), 0);

    m_f.calls.clear();
    dialog.OnExportToText();
    // The export asks for a target under this suggested name, and no other call to the factory
    // follows.
    EXPECT_EQ(m_f.calls, QStringList{QStringLiteral("save DICOMDIR-Text.txt")});
}

INSTANTIATE_TEST_SUITE_P(Dicomdirs, EditDicomDirRows, testing::Values(DirCase{"defined", "series", false}),
                         vltest::CaseName());

}  // namespace
