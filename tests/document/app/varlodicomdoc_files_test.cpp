// The Frame menu's order commands and their dialogs, and the document's file commands:
// File Info against Python's and GNU stat's view of the files, Delete into a freedesktop
// trash of a scratch data folder, Revert, and Cine Options' Frame Time as dcmdump reads it.
#include "app/base/appmessages.h"
#include "app/base/cinerate.h"
#include "app/base/cinerateoptionsdlg.h"
#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/dlgfileinfo.h"
#include "document/dlgframeorder.h"
#include "document/fileinfo.h"
#include "document/frameorder.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "media/dicomdir.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "ui/propertylist.h"
#include "ui/uishell.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"
#include "support/testprofile.h"
#include "support/recordingshell.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <memory>

using namespace vltest;

namespace {

// argv: folder. f5.dcm: 5 frames of 8x8 8-bit, frame k all 20 + 40k, Frame Time 66;
// one.dcm: one frame; series/: A, B, C with instance numbers 3, 1, 2 (one frame each).
const char* kMakeFiles = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
def write(path, values, frame_time=None, instance=None):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'A1'; ds.StudyID = '7'
    ds.PatientName = 'Doe^Jane'; ds.PatientID = 'P1'; ds.Modality = 'OT'
    ds.StudyInstanceUID = '1.2.3.1'; ds.SeriesInstanceUID = '1.2.3.1.1'; ds.SeriesNumber = 1
    if instance is not None: ds.InstanceNumber = instance
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    if len(values) > 1: ds.NumberOfFrames = len(values)
    if frame_time: ds.FrameTime = frame_time
    ds.PixelData = np.concatenate([np.full(64, v, dtype=np.uint8) for v in values]).tobytes()
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)
write(root + '/f5.dcm', [20 + 40 * k for k in range(5)], '66')
write(root + '/one.dcm', [90])
for name, instance in (('A', 3), ('B', 1), ('C', 2)):
    write(root + '/series/%s.dcm' % name, [10 * instance], None, instance)
)PY";

// argv: "frames" or "single", then paths. The File Info text as Python and GNU stat see the
// files: sizes and times from os.stat, the birth time from stat -c %W (0 when unknown).
const char* kExpectedText = R"PY(
import os, sys, subprocess, time
sep = '-' * 102 + '\n'
stamp = lambda s: time.strftime('%Y.%m.%d %H:%M', time.localtime(s))
out = ''
for k, path in enumerate(sys.argv[2:]):
    folder, name = os.path.split(path)
    out += sep + ('Frame %d\n' % (k + 1) if sys.argv[1] == 'frames' else '')
    out += 'File Name:    ' + name + '\nFile Path:    ' + folder + '/\n' + sep + '\n'
    st = os.stat(path)
    assert st.st_uid == os.geteuid()
    size = st.st_size
    out += 'File Size:    ' + ('%.2fKB' % (size / 1024) if size <= 1048576 else '%.2fMB' % (size / 1048576)) + '\n\n'
    birth = int(subprocess.run(['stat', '-c', '%W', path], capture_output=True, text=True, check=True).stdout)
    if birth > 0: out += 'Created:    ' + stamp(birth) + '\n'
    out += 'Modified:    ' + stamp(st.st_mtime) + '\nAccessed:    ' + stamp(st.st_atime) + '\n\n'
    r, w = st.st_mode & 0o400, st.st_mode & 0o200
    perm = 'Read-Write' if r and w else 'Read' if r else 'Write' if w else ''
    if perm: out += 'Permissions:    ' + perm + '\n\n'
sys.stdout.write(out)
)PY";

// Widgets are looked up by objectName, which holds the control's id in decimal, so IDOK is found
// under its number written as text. The result is null when no child of type T has that name, and
// the tests call click() on it directly, so id and type must both match the dialog.
template <typename T>
T* Find(QWidget* w, int id)
{
    return w->findChild<T*>(QString::number(id));
}

// The grey value of the current frame (every fixture frame is one value).
uint32_t Value(CVarloDICOMDoc* doc) { return doc->GetCurrentImage()->GetPixels()[0]; }

// The row must exist in the list. visualItemRect gives viewport coordinates, so the click is sent
// to the viewport and not to the list widget, where headers and frame would shift it.
void ClickRow(MCDragDropListCtrl* list, int row)
{
    const QRect r = list->visualItemRect(list->topLevelItem(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// Writes a picture only when VL_SCREENSHOT_DIR is set; otherwise the call does nothing. The result
// of save() is not part of any check, so pictures cannot change a test's outcome.
void SaveShot(QWidget* w, const char* name)
{
    const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        w->grab().save(QDir(shots).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

// Fixture files are read from the suite's shared s_dir, but each test works on copies in its own
// m_dir, so it may delete, replace or write-protect them. Message boxes, questions and shell
// errors are caught in members instead of being shown. Documents are held by QPointer because
// Delete and Revert can destroy them in the middle of a test.
class DocFiles : public PythonFixtureSuite<DocFiles> {
public:
    static const char* Script() { return kMakeFiles; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // Leaves m_main null and the handlers uninstalled. A plain return from SetUp does not stop
        // GoogleTest from running the test body, which is why the DocFiles tests repeat this check
        // before they touch anything.
        if (FixturesMissing())
            return;
        // The profile sits in m_dir and is in place before the main frame is built; TearDown drops
        // it only after the frame is gone.
        vltest::UseTestProfile(m_dir);
        m_main = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_main->LoadFrame());
        SetUiShell(&m_shell);
        // This handler and the next capture the fixture, so TearDown has to remove them before the
        // object dies.
        VLSetMessageHandler([this](const QString& t, MCMessageIcon) { m_messages << t; });
        // m_answer is read when the question comes, not when the handler is installed, so a test
        // can answer No first and Yes later.
        VLSetQuestionHandler([this](const QString& t) {
            m_questions << t;
            return m_answer;
        });
    }
    void TearDown() override
    {
        // A document that closed itself with deleteLater still waits for its event, as no event
        // loop runs here. Sending those events first turns its QPointer null, and the loop below
        // then deletes only what is left. The documents go while the main frame, shell and
        // handlers still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QPointer<CVarloDICOMDoc>& d : m_docs) delete d.data();
        m_docs.clear();
        VLSetQuestionHandler({});
        VLSetMessageHandler({});
        SetUiShell(nullptr);
        m_main.reset();
        vltest::DropTestProfile();
    }
    // A copy of a fixture (a file or the series folder) in the test's own folder.
    QString Copy(const QString& name)
    {
        const QString from = s_dir->file(name), to = m_dir.file(name);
        // Only the files directly in the folder are copied, which is enough for the flat series
        // fixture. QFile::copy does not overwrite, so copying the same name twice in one test
        // keeps the first copy.
        if (QFileInfo(from).isDir()) {
            QDir().mkpath(to);
            for (const QString& f : QDir(from).entryList(QDir::Files)) QFile::copy(from + '/' + f, to + '/' + f);
        } else {
            QFile::copy(from, to);
        }
        return to;
    }
    // The fixture owns the document through m_docs. A failed open is recorded as a non-fatal
    // failure and the document is still returned, so the test goes on with it.
    CVarloDICOMDoc* Open(const QString& path)
    {
        auto* doc = new CVarloDICOMDoc;
        m_docs.push_back(doc);
        EXPECT_TRUE(doc->OnOpenDocument(path)) << path.toStdString();
        return doc;
    }
    // Scans the folder into a directory model and loads its first series. The three fixture files
    // share one study and one series UID, so they become one document with three frames, sorted by
    // instance number.
    CVarloDICOMDoc* OpenSeries(const QString& folder)
    {
        CDicomDir model;
        EXPECT_TRUE(model.ScanFolder(folder, false, QString(), false));
        auto* doc = new CVarloDICOMDoc;
        m_docs.push_back(doc);
        EXPECT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
        return doc;
    }
    // Runs the pending deferred deletions, then looks whether the document went with them. It
    // takes a QPointer because a raw pointer would dangle just when the answer is yes; after a
    // true result the document must not be used.
    bool Closed(const QPointer<CVarloDICOMDoc>& doc)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return doc.isNull();
    }
    // Element p is the index of the frame shown at position p, so an untouched order reads 0, 1, 2
    // and so on.
    static std::vector<uint32_t> Frames(const CVarloDICOMDoc& doc)
    {
        std::vector<uint32_t> v;
        for (const MCFrameOrderEntry& e : doc.m_ImageSet.m_FrameOrder) v.push_back(e.nFrameIndex);
        return v;
    }
    // Sends a command-state probe through the document's own commands, as a menu would before it
    // opens, without needing a menu. If no update code touches the id, the answer is whatever
    // MCCmdUI starts with.
    static bool Enabled(CVarloDICOMDoc& doc, int id)
    {
        MCCmdUI ui(id);
        doc.Commands().OnUpdateCommand(ui);
        return ui.m_bEnabled;
    }
    // The script works from stat data and does not read the files, so building the expected text
    // leaves their access times alone. Times are compared to the minute.
    static QString Expected(bool frames, const QStringList& paths)
    {
        const ToolResult r = RunPython(kExpectedText, QStringList{frames ? "frames" : "single"} + paths);
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QString::fromUtf8(r.out);
    }

    ScratchDir m_dir;
    std::unique_ptr<CMainFrame> m_main;
    // Entries turn null by themselves when a command deletes its document, which keeps the
    // clean-up in TearDown from deleting it twice.
    std::vector<QPointer<CVarloDICOMDoc>> m_docs;
    vltest::RecordingShell m_shell;
    QStringList m_messages;
    QStringList m_questions;
    // Yes by default, so a test that deletes needs to set this only to check a refusal.
    bool m_answer = true;
};

}  // namespace

// ---- frame order -----------------------------------------------------------------------------

TEST(FrameOrder, RowTextsReadBackBeyondFourDigits)
{
    // Rows count from 1 and indexes from 0: index 41 is row 42. The pair 9998 and 9999 straddles
    // the step from four digits to five, where a parser with a fixed width would cut 10000 short.
    for (uint32_t index : {0u, 41u, 9998u, 9999u, 123455u})
        EXPECT_EQ(ParseFrameRowNumber(FrameRowText(index)), index + 1) << index;
    EXPECT_EQ(FrameRowText(0), "Frame: 0001");
    EXPECT_EQ(FrameRowText(12344), "Frame: 12345");
    // No row has the number 0, so 0 can mean unreadable text. The cases are an empty text, no
    // digits, no colon, a lower-case prefix and a letter before the digit.
    for (const char* bad : {"", "Frame: ", "Frame 12", "frame: 12", "Frame: x1"})
        EXPECT_EQ(ParseFrameRowNumber(QString::fromLatin1(bad)), 0u) << bad;
}

TEST_F(DocFiles, InvertReversesTheFramesAndLeavesFlagsAndFilesAtTheirPositions)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    // A reference to the document's own list, so the checks after the command see the new order.
    std::vector<MCFrameOrderEntry>& order = doc->m_ImageSet.m_FrameOrder;
    order[1].bVisible = 0;
    doc->m_ImageSet.m_nCurrentPosition = 3;
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdInvertFrameOrder));
    // Only the frame indexes are mirrored: position p now holds frame 4 - p. The hidden flag stays
    // at position 1 although frame 1 itself moved to position 3.
    EXPECT_EQ(Frames(*doc), (std::vector<uint32_t>{4, 3, 2, 1, 0}));
    for (size_t p = 0; p < order.size(); ++p) {
        EXPECT_EQ(order[p].bVisible, p == 1 ? 0 : 1) << p;
        EXPECT_EQ(order[p].nFileIndex, 0) << p;
    }
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 3);
    EXPECT_EQ(Value(doc), 20u + 40u * 1u) << "position 3 now shows frame 1";
}

TEST_F(DocFiles, FrameOrderCommandsWantSeveralDicomFrames)
{
    if (FixturesMissing())
        return;
    QImage png(8, 8, QImage::Format_RGB32);
    png.fill(Qt::gray);
    ASSERT_TRUE(png.save(m_dir.file("picture.png")));
    const struct {
        const char* file;
        bool enabled;
    } cases[] = {{"f5.dcm", true}, {"one.dcm", false}, {"picture.png", false}};
    for (const auto& c : cases) {
        // The picture is made directly in m_dir and has no fixture to copy, so an existing file is
        // used as it is; the two DICOM files are copied on first use.
        const QString path = QFile::exists(m_dir.file(c.file)) ? m_dir.file(c.file) : Copy(c.file);
        CVarloDICOMDoc* doc = Open(path);
        for (int id : {vlshell::kCmdShowHideFrames, vlshell::kCmdSortFrames, vlshell::kCmdInvertFrameOrder})
            EXPECT_EQ(Enabled(*doc, id), c.enabled) << c.file << " " << id;
    }
}

TEST_F(DocFiles, ShowHideRefusesToHideEveryFrameAndOkMovesToTheFirstVisible)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    doc->m_ImageSet.m_nCurrentPosition = 2;
    bool checked = false;
    // The lambda runs while OnCommand is blocked in the dialog's modal loop. An ASSERT inside it
    // leaves only the lambda, so the flag set at its end is what proves that the steps ran
    // through.
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgShowFrames*>(w);
        ASSERT_NE(dialog, nullptr);
        SaveShot(dialog, "showframes");
        EXPECT_EQ(dialog->GetList()->currentRow(), 2);
        EXPECT_EQ(dialog->GetItem(3)->m_strName, "Frame: 0004");
        EXPECT_EQ(dialog->GetItem(3)->m_strValue, "Visible");
        EXPECT_EQ(dialog->GetItem(3)->m_strChoices, "Invisible|Visible|");
        // Sets the row values directly instead of going through the cell editor; OK reads them
        // from the items.
        for (int p = 0; p < 5; ++p) dialog->GetItem(p)->m_strValue = QStringLiteral("Invisible");
        // With five invisible rows OK must refuse: one error, the dialog stays open, and no flag
        // in the document has changed. The check therefore has to come before the first write.
        Find<QPushButton>(dialog, IDOK)->click();
        EXPECT_EQ(m_shell.errors, QStringList{"At least one frame must be visible    "});
        EXPECT_TRUE(dialog->isVisible());
        for (const MCFrameOrderEntry& e : doc->m_ImageSet.m_FrameOrder) EXPECT_EQ(e.bVisible, 1);
        dialog->GetItem(4)->m_strValue = QStringLiteral("Visible");
        Find<QPushButton>(dialog, IDOK)->click();
        checked = true;
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdShowHideFrames));
    ASSERT_TRUE(checked);
    for (int p = 0; p < 5; ++p) EXPECT_EQ(doc->m_ImageSet.m_FrameOrder[size_t(p)].bVisible, p == 4) << p;
    // Position 2 was current and is now hidden, so the document moves to the first visible
    // position, which is 4. The thumbnails shrink to that one frame as well.
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 4);
    EXPECT_EQ(doc->GetThumbnails().size(), 1u);
}

TEST_F(DocFiles, SortMovesARowPreviewsItsFrameAndOkMakesItCurrent)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    bool checked = false;
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgSortFrames*>(w);
        ASSERT_NE(dialog, nullptr);
        MCDragDropListCtrl* list = dialog->GetList();
        ASSERT_EQ(list->GetItemCount(), 5);
        ClickRow(list, 3);
        EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 3) << "the pick shows its frame in the document";
        const QImage preview = dialog->GetPreview()->grab().toImage();
        const QImage* bitmap = doc->m_ImageSet.GetDisplayBitmap(3);
        ASSERT_NE(bitmap, nullptr);
        // Frames are a single grey, so one pixel from the middle identifies the frame. The next
        // check makes sure that frames 3 and 0 differ on screen, without which a preview stuck on
        // the first frame would pass too.
        EXPECT_EQ(preview.pixel(preview.rect().center()), bitmap->pixel(4, 4));
        EXPECT_NE(bitmap->pixel(4, 4), doc->m_ImageSet.GetDisplayBitmap(0)->pixel(4, 4));
        EXPECT_EQ(preview.pixel(1, 1), qRgb(0, 0, 0));
        // Toolbar actions are found like the buttons, by their command id as object name. The
        // picked row goes from 3 to the top; Move Up on the top row must then change nothing,
        // which gives 4, 1, 2, 3, 5.
        dialog->GetToolBar()->findChild<QAction*>(QString::number(vlshell::kCmdMoveFirst))->trigger();
        dialog->GetToolBar()->findChild<QAction*>(QString::number(vlshell::kCmdMoveUp))->trigger();
        QStringList rows;
        for (int i = 0; i < 5; ++i) rows << list->GetItemText(i, 0);
        EXPECT_EQ(rows, (QStringList{"Frame: 0004", "Frame: 0001", "Frame: 0002", "Frame: 0003", "Frame: 0005"}));
        SaveShot(dialog, "sortframes");
        EXPECT_EQ(Frames(*doc), (std::vector<uint32_t>{0, 1, 2, 3, 4})) << "nothing written before OK";
        Find<QPushButton>(dialog, IDOK)->click();
        checked = true;
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdSortFrames));
    ASSERT_TRUE(checked);
    // Row texts are turned back into indexes: "Frame: 0004" becomes 3. The picked frame now stands
    // at position 0, which becomes current, and its grey is 20 + 40 * 3 = 140.
    EXPECT_EQ(Frames(*doc), (std::vector<uint32_t>{3, 0, 1, 2, 4}));
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 0);
    EXPECT_EQ(Value(doc), 20u + 40u * 3u);
}

TEST_F(DocFiles, SortResetThenCancelKeepsTheIdentityOrder)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    doc->Commands().OnCommand(vlshell::kCmdInvertFrameOrder);
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgSortFrames*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetList()->GetItemText(0, 0), "Frame: 0005");
        // This button puts the rows back into file order, from 5 first to 1 first.
        Find<QPushButton>(dialog, 1391)->click();
        EXPECT_EQ(dialog->GetList()->GetItemText(0, 0), "Frame: 0001");
        Find<QPushButton>(dialog, IDCANCEL)->click();
    }});
    doc->Commands().OnCommand(vlshell::kCmdSortFrames);
    EXPECT_TRUE(driver.Done());
    // Cancel does not bring the inverted order back. The reset reaches the document without OK,
    // unlike row moves, which are written only by OK.
    EXPECT_EQ(Frames(*doc), (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

// ---- File Info -------------------------------------------------------------------------------

TEST_F(DocFiles, FileInfoOfOneReadOnlyFileIsWhatTheFileSystemSays)
{
    if (FixturesMissing())
        return;
    const QString path = Copy("f5.dcm");
    CVarloDICOMDoc* doc = Open(path);
    // The permissions change after the document has opened, so the dialog must ask the file system
    // when it is shown. Mode 0444 leaves the owner's read bit without the write bit, which gives
    // "Read".
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    bool shown = false;
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgFileInfo*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->GetEdit()->isReadOnly());
        EXPECT_EQ(dialog->GetEdit()->toPlainText(), Expected(false, {path}));
        EXPECT_TRUE(dialog->GetEdit()->toPlainText().contains("\nPermissions:    Read\n\n"));
        SaveShot(dialog, "fileinfo");
        Find<QPushButton>(dialog, IDOK)->click();
        shown = true;
    }});
    ASSERT_TRUE(Enabled(*doc, vlshell::kCmdFileInfo));
    doc->Commands().OnCommand(vlshell::kCmdFileInfo);
    EXPECT_TRUE(shown);
}

TEST_F(DocFiles, FileInfoOfASeriesNamesTheFileOfEachPositionsFrame)
{
    if (FixturesMissing())
        return;
    const QString folder = Copy("series");
    CVarloDICOMDoc* doc = OpenSeries(folder);
    QString text;
    ASSERT_TRUE(doc->GetFileInfoText(text));
    // Instance numbers 3, 1, 2: the frames show B, C, A.
    EXPECT_EQ(text, Expected(true, {folder + "/B.dcm", folder + "/C.dcm", folder + "/A.dcm"}));
    // The headings count positions, not frames: after the inversion "Frame 1" names A.dcm, and the
    // list B, C, A becomes A, C, B.
    doc->Commands().OnCommand(vlshell::kCmdInvertFrameOrder);
    ASSERT_TRUE(doc->GetFileInfoText(text));
    EXPECT_EQ(text, Expected(true, {folder + "/A.dcm", folder + "/C.dcm", folder + "/B.dcm"}));
}

TEST(FileInfo, SizesAreSixtyFourBit)
{
    ScratchDir dir;
    // The limit itself still counts as KB: 1048576 bytes give 1024.00KB, one byte more gives
    // 1.00MB. The last case is 3221225472 bytes, beyond a signed 32-bit number, and 3221225472 /
    // 1048576 = 3072.
    const struct {
        qint64 bytes;
        const char* shown;
    } cases[] = {{0, "0.00KB"}, {1048576, "1024.00KB"}, {1048577, "1.00MB"}, {3LL << 30, "3072.00MB"}};
    for (const auto& c : cases) {
        QFile f(dir.file(QString::number(c.bytes)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Growing an empty file by resize allocates no data blocks on file systems with sparse
        // files, so the 3 GB case costs next to nothing.
        ASSERT_TRUE(f.resize(c.bytes)) << "a sparse file of " << c.bytes;
        f.close();
        EXPECT_TRUE(FileStatusLines(f.fileName()).startsWith(QStringLiteral("File Size:    %1\n\n").arg(c.shown)))
            << c.bytes;
    }
    // A file that cannot be found gives an empty text, not a size of zero.
    EXPECT_EQ(FileStatusLines(dir.file("missing")), QString());
}

// ---- Delete ----------------------------------------------------------------------------------

TEST_F(DocFiles, DeleteMovesEveryFileOfASeriesToTheTrash)
{
    if (FixturesMissing())
        return;
    // HOME on the files' own file system: the trash of the data folder is the one used.
    vltest::ScopedEnv home("HOME", m_dir.path());
    // The trash is $XDG_DATA_HOME/Trash, so the files land in the scratch folder and not in the
    // user's own trash. It must be set before the first delete.
    vltest::ScopedEnv data("XDG_DATA_HOME", m_dir.file("data"));
    ASSERT_TRUE(QDir().mkpath(m_dir.file("data")));
    const QString folder = Copy("series");
    QPointer<CVarloDICOMDoc> doc = OpenSeries(folder);
    ASSERT_TRUE(Enabled(*doc, vlshell::kCmdFileDelete));
    m_answer = false;
    // False asks for the trash, true for permanent deletion; both put a question first. No leaves
    // the files and the document as they are, which the second call relies on.
    doc->DeleteFiles(false);
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("Move 3 file(s) in \"%1/\" to the trash?").arg(folder)});
    EXPECT_TRUE(QFile::exists(folder + "/A.dcm")) << "No deletes nothing";
    m_answer = true;
    doc->DeleteFiles(false);
    for (const char* name : {"A.dcm", "B.dcm", "C.dcm"}) {
        EXPECT_FALSE(QFile::exists(folder + '/' + name)) << name;
        EXPECT_TRUE(QFile::exists(m_dir.file(QStringLiteral("data/Trash/files/") + name))) << name;
        // The freedesktop trash keeps a .trashinfo file beside each trashed file, with the
        // original path for restoring it. That path is percent-encoded, so the plain comparison
        // below needs a scratch path without characters to escape.
        QFile info(m_dir.file(QStringLiteral("data/Trash/info/%1.trashinfo").arg(name)));
        ASSERT_TRUE(info.open(QIODevice::ReadOnly)) << name;
        const QStringList lines = QString::fromUtf8(info.readAll()).split('\n');
        EXPECT_EQ(lines.value(0), "[Trash Info]");
        EXPECT_TRUE(lines.contains("Path=" + folder + '/' + name)) << lines.join('|').toStdString();
    }
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(Closed(doc));
}

TEST_F(DocFiles, DeleteWithShiftRemovesTheFile)
{
    if (FixturesMissing())
        return;
    vltest::ScopedEnv home("HOME", m_dir.path());
    // Points the trash to the scratch folder although this delete must not use it: a file trashed
    // by mistake would turn up exactly where the check below looks.
    vltest::ScopedEnv data("XDG_DATA_HOME", m_dir.file("data"));
    const QString path = Copy("f5.dcm");
    QPointer<CVarloDICOMDoc> doc = Open(path);
    doc->DeleteFiles(true);
    EXPECT_EQ(m_questions, QStringList{QStringLiteral("Permanently delete 1 file(s) in \"%1/\"?").arg(m_dir.path())});
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(QFile::exists(m_dir.file("data/Trash/files/f5.dcm")));
    EXPECT_TRUE(Closed(doc));
}

TEST_F(DocFiles, DeleteThatLeavesAFileNamesItAndKeepsTheDocument)
{
    if (FixturesMissing())
        return;
    const QString folder = Copy("series");
    QPointer<CVarloDICOMDoc> doc = OpenSeries(folder);
    ASSERT_TRUE(QFile::remove(folder + "/C.dcm"));   // gone behind the document's back
    doc->DeleteFiles(true);
    // One failure does not undo the rest: A.dcm is gone, and the single message names only the
    // file that failed. The document stays open with its three frames.
    EXPECT_EQ(m_messages, QStringList{"These files could not be deleted:\n" + folder + "/C.dcm"});
    EXPECT_FALSE(QFile::exists(folder + "/A.dcm"));
    EXPECT_FALSE(Closed(doc));
    EXPECT_EQ(doc->m_ImageSet.GetFrameCount(), 3u);
}

TEST_F(DocFiles, DeleteOfALocalStoreDocumentWithoutAPathIsDisabled)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("one.dcm"));
    // With no path name the command still finds the file through the loaded header, so it stays
    // enabled. Only the local store flag, set next on the same document, turns it off.
    doc->SetPathName(QString());
    EXPECT_TRUE(Enabled(*doc, vlshell::kCmdFileDelete)) << "its file header's file exists";
    doc->m_bFromLocalStore = true;
    EXPECT_FALSE(Enabled(*doc, vlshell::kCmdFileDelete));
}

// ---- Revert ----------------------------------------------------------------------------------

TEST_F(DocFiles, RevertReloadsTheFilesAsTheyAreNow)
{
    if (FixturesMissing())
        return;
    const QString path = Copy("f5.dcm");
    QPointer<CVarloDICOMDoc> doc = Open(path);
    doc->Commands().OnCommand(vlshell::kCmdInvertFrameOrder);
    ASSERT_TRUE(Enabled(*doc, vlshell::kCmdFileRevert));
    doc->Commands().OnCommand(vlshell::kCmdFileRevert);
    EXPECT_EQ(Frames(*doc), (std::vector<uint32_t>{0, 1, 2, 3, 4}));

    // Puts another file under the same path; the old one has to go first because QFile::copy does
    // not overwrite. The same document must then show one frame of grey 90 instead of five.
    ASSERT_TRUE(QFile::remove(path) && QFile::copy(s_dir->file("one.dcm"), path));
    doc->Commands().OnCommand(vlshell::kCmdFileRevert);
    EXPECT_EQ(doc->m_ImageSet.GetFrameCount(), 1u);
    EXPECT_EQ(Value(doc), 90u);

    const QString folder = Copy("series");
    QPointer<CVarloDICOMDoc> series = OpenSeries(folder);
    series->Commands().OnCommand(vlshell::kCmdInvertFrameOrder);
    series->Commands().OnCommand(vlshell::kCmdFileRevert);
    EXPECT_EQ(Frames(*series), (std::vector<uint32_t>{0, 1, 2}));
    // Position 0 shows the file with instance number 1, B.dcm, whose grey is 10 * 1.
    EXPECT_EQ(Value(series), 10u);

    ASSERT_TRUE(QFile::remove(path));
    doc->Commands().OnCommand(vlshell::kCmdFileRevert);
    // The list holds this one message only, so the earlier reverts ran without any. With its file
    // gone the document closes itself, which is why it is held by a QPointer.
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("Could not open file: \"%1\"    ").arg(path)});
    EXPECT_TRUE(Closed(doc)) << "nothing is left to show";
}

// ---- Cine Options ----------------------------------------------------------------------------

TEST_F(DocFiles, CineOptionsUpdateHeaderWritesFortyAsADecimalString)
{
    if (FixturesMissing())
        return;
    VL_REQUIRE_TOOL("dcmdump");
    // German writes a decimal comma. A number formatted through the C locale would read 66,00
    // here, which is not valid in a DICOM decimal string, so the locale must be active before the
    // document opens.
    GermanLocale german;
    if (!german.active())
        VL_SKIP_OR_FAIL(GermanLocale::kMissing);
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgCineOptions*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->m_edFrameTime->text(), "66.00");
        EXPECT_DOUBLE_EQ(dialog->m_dOriginalFrameTime, 66.0);
        dialog->m_edFrameTime->setText(QStringLiteral("40"));
        dialog->m_chkUpdateHeader->setChecked(true);
        SaveShot(dialog, "cineoptions");
        dialog->accept();
    }});
    ASSERT_TRUE(Enabled(*doc, vlshell::kCmdCineOptions));
    doc->Commands().OnCommand(vlshell::kCmdCineOptions);
    ASSERT_TRUE(driver.Done());
    EXPECT_DOUBLE_EQ(doc->GetFrameTime(), 40.0);
    const QString saved = m_dir.file("saved.dcm");
    // Saves to a new file so that dcmdump reads what was really written and not the copy that was
    // opened.
    ASSERT_TRUE(doc->m_ImageSet.SaveDicomFile(saved));
    const ToolResult dump = RunTool("dcmdump", {"-q", "+P", "0018,1063", saved});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    // "40.00" has five characters and DICOM values have even length, so a space is added: dcmdump
    // reports a length of 6 but prints the text without the pad.
    EXPECT_TRUE(QString::fromLatin1(dump.out).contains(QRegularExpression(R"(DS \[40\.00\]\s+#\s+6, 1 FrameTime)")))
        << dump.out.constData();
}

TEST_F(DocFiles, CineOptionsKeepsLongFrameTimesWithinSixteenCharacters)
{
    if (FixturesMissing())
        return;
    CVarloDICOMDoc* doc = Open(Copy("f5.dcm"));
    // 123456789012345.0 with two decimals would take 18 characters, two more than a decimal string
    // may have, so it needs a shorter form, as does 1.0e300. The tiny negative value may come back
    // as zero.
    for (double t : {0.0, 123456789012.345, 123456789012345.0, 1.0e300, -2.5e-300}) {
        doc->ApplyCineOptions(t, true);
        const CDicomTag* tag = doc->m_ImageSet.m_FileHeaders[0]->FindTag(0x0018, 0x1063);
        ASSERT_NE(tag, nullptr);
        const QByteArray text = tag->GetValueByteArray().trimmed();
        EXPECT_LE(text.size(), 16) << text.constData();
        EXPECT_EQ(tag->GetLength() % 2, 0u);
        bool ok = false;
        const double back = text.toDouble(&ok);
        EXPECT_TRUE(ok) << text.constData();
        // Two decimals can be off by 0.005; the relative part allows for the digits that a
        // 16-character form has to drop from large values.
        EXPECT_LE(std::fabs(back - t), std::fabs(t) * 1e-9 + 0.005) << text.constData();
    }
    const QByteArray before = doc->m_ImageSet.m_FileHeaders[0]->FindTag(0x0018, 0x1063)->GetValueByteArray();
    // NaN has no decimal string form, so the call must leave the header value from the last loop
    // round untouched.
    doc->ApplyCineOptions(std::nan(""), true);
    EXPECT_EQ(doc->m_ImageSet.m_FileHeaders[0]->FindTag(0x0018, 0x1063)->GetValueByteArray(), before);
}
