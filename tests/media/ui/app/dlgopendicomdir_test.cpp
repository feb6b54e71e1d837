// The Open DICOMDIR browser over dcmmkdir DICOMDIRs: tree labels and tag lists against
// pydicom's reading, buttons per level, preview, memory blinking, Open Series, the text
// export and Copy to folder.
#include "support/openfixture.h"
#include "app/base/shelldialogs.h"
#include "app/base/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "app/base/memoryindicator.h"
#include "ui/sliderbutton.h"
#include "ui/taglist.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

// Control ids by which Button() and On() reach the dialog's buttons. They are the dialog's own
// numbers, so both sides must change together.
enum { kOpenSeries = 1478, kPreviewSeries = 1481, kOpenFile = 1479, kViewHeader = 1480, kExport = 1165, kCopy = 1617 };

// pydicom's reading of the DICOMDIR, one line per record: "TYPE|label fields" as the tree
// shows them after "n: ", and per top-level data set and record the tags in list order.
const char* const kRead = R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
root = sys.argv[2]
recs = list(ds.DirectoryRecordSequence)
by_offset = {r.seq_item_tell: r for r in recs}
def children(r):
    out, off = [], r.OffsetOfReferencedLowerLevelDirectoryEntity
    while off:
        c = by_offset[off]; out.append(c); off = c.OffsetOfTheNextDirectoryRecord
    return out
tag = lambda e: '%04X%04X' % (e.tag.group, e.tag.element)
print('ROOT|' + ' '.join([tag(e) for e in ds.file_meta] + [tag(e) for e in ds]))
for r in recs:
    t = r.DirectoryRecordType
    if t == 'PATIENT': print('PATIENT|%s' % r.PatientName)
    if t == 'STUDY': print('STUDY|%s (%s, %s)' % (r.get('StudyDescription', ''), r.StudyDate, root))
    if t == 'SERIES':
        ims = children(r)
        first = list(ims[0].ReferencedFileID)
        print('SERIES|%s (%s, %d, %s)' % (r.get('SeriesDescription', ''), r.Modality, len(ims), '/'.join(first[:-1]) + '/'))
        print('SERIESTAGS|%s|%s' % (r.get('SeriesDescription', ''), ' '.join(tag(e) for e in r)))
    if t == 'IMAGE': print('IMAGE|%s' % '/'.join(r.ReferencedFileID))
)PY";

// Walks the subtree depth first and keeps the texts found at the given level, counted from 0 at
// the starting item. What stands before the first ": " is cut off, but a later ": " stays: "2: A:
// B" gives "A: B". A text without ": " yields an empty string.
QStringList Labels(QTreeWidgetItem* item, int level, int depth = 0)
{
    QStringList out;
    if (depth == level) out << item->text(0).section(QStringLiteral(": "), 1);
    for (int i = 0; i < item->childCount(); ++i) out << Labels(item->child(i), level, depth + 1);
    return out;
}

// Joins the first two columns, group and element, of each row in list order. "0004" and "1220"
// become "00041220", the form in which the Python script prints a tag, so both sides compare as
// plain text.
QStringList ListTags(MCTagList* list)
{
    QStringList tags;
    for (int i = 0; i < list->GetItemCount(); ++i) tags << list->GetItemText(i, 0) + list->GetItemText(i, 1);
    return tags;
}

// SetUp writes the media, reads its DICOMDIR into m_file, keeps pydicom's reading of the same file
// in m_peer and builds the dialog over m_file. The tests then compare the dialog with Peer(). The
// dialog works on m_file itself and not on a copy, so m_file has to outlive it.
class OpenDicomdirTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        apptest::OpenFixture::SetUp();
        // A fatal failure in the base class returns from that function alone, so it has to be
        // asked for here before anything is built on the base fixture.
        if (HasFatalFailure()) return;
        VL_REQUIRE_TOOL("dcmmkdir");
        VL_REQUIRE_PYDICOM();
        m_path = apptest::WriteMedia(m_dir.path(), "cd");
        ASSERT_FALSE(m_path.isEmpty());
        // The closing slash is needed: the file names of the records are appended to the root as
        // they are.
        m_root = m_dir.path() + "/cd/";
        ASSERT_TRUE(m_file.ReadWholeFile(m_path));
        const vltest::ToolResult r = vltest::RunPython(kRead, {m_path, m_root});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // The script's output ends with a line break, so split() leaves an empty last piece that
        // must not count as a record.
        for (const QByteArray& line : r.out.split('\n'))
            if (!line.isEmpty()) m_peer << QString::fromUtf8(line);
        m_dialog = std::make_unique<MCDlgOpenDicomdir>(m_root, &m_file);
        // Initialised and shown by hand instead of through DoModal(), so no nested event loop runs
        // and the test stays in control between the steps.
        ASSERT_TRUE(m_dialog->OnInitDialog());
        m_dialog->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The dialog goes before the fixture parts it was built on. The memory fake is static to
        // the application class and would otherwise carry over into the next test.
        m_dialog.reset();
        CVarloDICOMApp::SetAvailableMemoryMBForTest({});
        apptest::OpenFixture::TearDown();
    }
    // Returns the script's lines of one type without the type itself. Matching includes the '|',
    // otherwise "SERIES" would pick up the "SERIESTAGS" lines too. Only the first field is
    // removed, so a SERIESTAGS entry still reads "description|tags".
    QStringList Peer(const QString& type) const
    {
        QStringList out;
        for (const QString& l : m_peer)
            if (l.startsWith(type + '|')) out << l.section('|', 1);
        return out;
    }
    QTreeWidgetItem* Root() const { return m_dialog->Tree()->topLevelItem(0); }
    // Makes the item current as a selection in the tree would, then runs the pending events so
    // that posted updates are done before the caller checks anything.
    void Select(QTreeWidgetItem* item)
    {
        m_dialog->Tree()->setCurrentItem(item);
        QApplication::processEvents();
    }
    bool On(int id) const { return m_dialog->Button(id)->isEnabled(); }

    QString m_path, m_root;
    CDicomFile m_file;
    QStringList m_peer;
    std::unique_ptr<MCDlgOpenDicomdir> m_dialog;
};

}  // namespace

// Compares every level of the tree with the script's lines, then the tag lists of the root and of
// one series. The root's list is checked before any selection, so the dialog has to start on the
// root.
TEST_F(OpenDicomdirTest, TreeAndTagListsShowWhatPydicomReads)
{
    EXPECT_EQ(m_dialog->windowTitle(), "Open DICOMDIR (" + m_root + ")");
    ASSERT_EQ(m_dialog->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), "DICOMDIR");
    // Only the first pair spells out its type; the other braces are converted to it. The levels
    // count from the root at 0, as Labels() does.
    for (const auto& [level, type] : {std::pair{1, "PATIENT"}, {2, "STUDY"}, {3, "SERIES"}, {4, "IMAGE"}}) {
        QStringList shown = Labels(Root(), level), peer = Peer(type);
        // The script lists the records in file order and the tree in parent and child order, so
        // both lists are sorted and only their contents are compared.
        shown.sort();
        peer.sort();
        EXPECT_EQ(shown, peer) << type;
    }
    // The root shows the DICOMDIR's own elements, a series its record's.
    EXPECT_EQ(ListTags(m_dialog->TagList()).join(' ').toStdString(), Peer("ROOT").value(0).toStdString());
    QTreeWidgetItem* series = Root()->child(0)->child(0)->child(1);
    Select(series);
    // Cuts the description out of the label: from "2: Name (CT, 2, A/B/)" the first section leaves
    // "Name (CT, 2, A/B/)" and the second "Name". It is the key to the matching SERIESTAGS line.
    const QString description = series->text(0).section(": ", 1).section(" (", 0, 0);
    QString expected;
    // The first field is the description and the rest the tags. If no line matches, expected stays
    // empty and the comparison below fails.
    for (const QString& l : Peer("SERIESTAGS"))
        if (l.section('|', 0, 0) == description) expected = l.section('|', 1);
    // The model's record copies carry group lengths the file does not have.
    QStringList shownTags = ListTags(m_dialog->TagList());
    // Element 0000 of a group is its length, and the element is the last four digits of the joined
    // tag. The root's list above is compared without this filter.
    shownTags.removeIf([](const QString& t) { return t.endsWith("0000"); });
    EXPECT_EQ(shownTags.join(' ').toStdString(), expected.toStdString());
    EXPECT_EQ(m_dialog->TagList()->GetItemText(0, 4).toInt() >= 0, true);
}

// Takes the first item of each level and checks which buttons its selection enables. Copy and the
// text export are open to every level, Open File and View Header belong to an image, Open Series
// and the image number to a series.
TEST_F(OpenDicomdirTest, ButtonsPerLevel)
{
    VLShellDialogs().viewFileHeader = [](CDicomHeader&, const QString&, QWidget*) {};
    QTreeWidgetItem* patient = Root()->child(0);
    QTreeWidgetItem* study = patient->child(0);
    QTreeWidgetItem* series = study->child(0);
    QTreeWidgetItem* image = series->child(0);
    struct Row {
        QTreeWidgetItem* item;
        bool copy, openFile, openSeries;
    };
    for (const Row& r : {Row{Root(), true, false, false}, Row{patient, true, false, false}, Row{study, true, false, false},
                         Row{series, true, false, true}, Row{image, true, true, false}}) {
        Select(r.item);
        // Names the current item in a failure message, since the expectations below are the same
        // lines for all five rows.
        SCOPED_TRACE(r.item->text(0).toStdString());
        EXPECT_EQ(On(kCopy), r.copy);
        EXPECT_EQ(On(kOpenFile), r.openFile);
        EXPECT_EQ(On(kOpenSeries), r.openSeries);
        EXPECT_EQ(m_dialog->ImageNumberEdit()->isEnabled(), r.openSeries);
        EXPECT_EQ(On(kViewHeader), r.openFile);
        // Enabled with a preview hook (set once the media dialogs registered) for a series.
        EXPECT_EQ(On(kPreviewSeries), r.openSeries && MCDlgOpenDicomdir::SeriesPreviewHook());
        EXPECT_TRUE(On(kExport));
    }
    Select(image->parent()->child(image->parent()->childCount() - 1));
    EXPECT_EQ(m_dialog->m_nImageNumber, image->parent()->childCount());   // position + 1
}

// View Header... of an image record shows the header of its file; a sequence of the DICOMDIR's
// own list opens the read-only sequence view over the DICOMDIR file.
TEST_F(OpenDicomdirTest, ViewHeaderAndSequencesOpenTheReadOnlyViews)
{
    QStringList captions;
    QString sopShown;
    // Stands in for the header viewer and notes what it would have shown. The UID, element
    // (0008,0018), is copied out during the call, because nothing here keeps the data set alive
    // afterwards.
    VLShellDialogs().viewFileHeader = [&](CDicomHeader& dataSet, const QString& caption, QWidget*) {
        captions << caption;
        if (const CDicomTag* sop = dataSet.FindTag(0x0008, 0x0018)) sopShown = sop->GetValueText().trimmed();
    };
    // Keeps addresses, not copies, so that the test can check below that the view gets the very
    // objects of m_file.
    std::vector<std::pair<const CDicomHeader*, const CDicomTag*>> sequences;
    VLShellDialogs().viewSequence = [&](CDicomHeader& owner, CDicomTag& sequence, QWidget* parent) {
        EXPECT_EQ(parent, m_dialog.get());
        sequences.emplace_back(&owner, &sequence);
    };
    QTreeWidgetItem* image = Root()->child(0)->child(0)->child(0)->child(0);
    Select(image);
    ASSERT_TRUE(On(kViewHeader));
    m_dialog->Button(kViewHeader)->click();
    // The label of an image is its path relative to the root, so root plus label is the file that
    // the caption has to name.
    const QString path = m_root + image->text(0).section(QStringLiteral(": "), 1);
    ASSERT_EQ(captions, QStringList{path});
    // Reads the image file independently of the dialog. Equal UIDs prove that the viewer got the
    // header of the image's file and not that of the DICOMDIR.
    CDicomFile file;
    ASSERT_TRUE(file.ReadHeaderOnly(path));
    ASSERT_NE(file.FindTag(0x0008, 0x0018), nullptr);
    EXPECT_EQ(sopShown, file.FindTag(0x0008, 0x0018)->GetValueText().trimmed());

    Select(Root());
    MCTagList* list = m_dialog->TagList();
    // Looks for the directory record sequence (0004,1220) in the root's list. The -1 remains if no
    // row matches and stops the test before it is used as an index.
    int row = -1;
    for (int r = 0; r < list->GetItemCount(); ++r)
        if (list->GetItemText(r, 0) + list->GetItemText(r, 1) == "00041220") row = r;
    ASSERT_GE(row, 0);
    // The double-click handler takes no row as argument, so the row is made current before the
    // call.
    list->setCurrentItem(list->topLevelItem(row));
    m_dialog->OnTagListDoubleClick();
    ASSERT_EQ(sequences.size(), 1u);
    EXPECT_EQ(sequences[0].first, &m_file);
    EXPECT_EQ(sequences[0].second, m_file.FindTag(0x0004, 0x1220));
}

// The picture must follow the series, the slider and the check box. Pictures are compared with
// each other instead of with stored ones, so the test does not depend on exact grey values.
TEST_F(OpenDicomdirTest, PreviewFollowsTheImageNumberAndTheSwitch)
{
    QTreeWidgetItem* series = Root()->child(0)->child(0)->child(1);   // two images
    Select(series);
    EXPECT_FALSE(m_dialog->PreviewIsPlaceholder());
    const QImage first = m_dialog->Preview().toImage();
    EXPECT_EQ(first.size(), QSize(128, 128));
    // A middle that differs from the corner shows that an image was drawn and not a plain area.
    EXPECT_NE(first.pixel(64, 64), first.pixel(0, 0));
    // The slider picks image 1 (0-based); an index past the series gives no file.
    m_dialog->OnSliderMessage(MSG_SLIDER_VALUE, 1);
    EXPECT_EQ(m_dialog->ImageNumberEdit()->text(), "1");
    EXPECT_FALSE(m_dialog->PreviewIsPlaceholder());
    EXPECT_NE(m_dialog->Preview().toImage(), first);
    // The series has images 0 and 1, so 5 lies past its end.
    m_dialog->OnSliderMessage(MSG_SLIDER_CLOSED, 5);
    EXPECT_TRUE(m_dialog->PreviewIsPlaceholder());
    m_dialog->findChild<QCheckBox*>("1240")->click();   // Show Image Preview off
    EXPECT_TRUE(m_dialog->PreviewIsPlaceholder());
    Select(Root()->child(0));
    EXPECT_TRUE(m_dialog->PreviewIsPlaceholder());
}

TEST_F(OpenDicomdirTest, TheMemoryRequiredBlinksWhileItExceedsTheAvailable)
{
    CVarloDICOMApp::SetAvailableMemoryMBForTest([] { return 0.001; });
    // The dialog was built in SetUp, before the fake was installed, so the available amount has to
    // be read again. 0.001MB is about 1049 bytes, and the two images take 640 bytes even before
    // their file lengths are added.
    m_dialog->Memory()->RefreshAvailable();
    auto* required = m_dialog->findChild<QLabel*>("1635");
    QTreeWidgetItem* series = Root()->child(0)->child(0)->child(1);
    Select(series);
    // The cast is not checked at run time; it holds because the item is a series item.
    CDicomDirSeries* node = static_cast<CDicomDirSeries*>(m_dialog->Tree()->GetItemData(series)->pNode);
    // The estimate of two 8 x 8 16-bit images: frames x (rows x columns x (2 + 3)) + file length.
    uint64_t bytes = 0;
    // Each image adds 8 * 8 * 5 = 320 bytes for its pixels and then the length of its file on
    // disk.
    for (const CDicomDirImage* im : node->m_images) bytes += 8 * 8 * 5 + uint64_t(QFileInfo(m_root + im->GetFileName()).size());
    EXPECT_TRUE(m_dialog->Memory()->IsBlinking());
    EXPECT_EQ(m_dialog->Memory()->Timer().interval(), 330);
    // The ticks are driven by hand from here: a real one on a loaded machine would race them.
    m_dialog->Memory()->Timer().stop();
    // The timer may have been stopped in either phase. If the figure is hidden, one tick brings it
    // back, so that the checks below start from the shown state.
    if (required->text().isEmpty()) m_dialog->Memory()->Tick();
    EXPECT_EQ(required->text(), QString::asprintf("%.2fMB", double(bytes) / 1048576.0));
    const QString shown = required->text();
    m_dialog->Memory()->Tick();
    EXPECT_TRUE(required->text().isEmpty());
    m_dialog->Memory()->Tick();
    EXPECT_EQ(required->text(), shown);
    Select(Root()->child(0));   // a patient: no figure, no blinking
    EXPECT_FALSE(m_dialog->Memory()->IsBlinking());
    EXPECT_TRUE(required->text().isEmpty());

    // Enough memory: shown, steady; calculation off: nothing, and the profile keeps it.
    CVarloDICOMApp::SetAvailableMemoryMBForTest([] { return 1e6; });
    // Read again, because the indicator still holds the tiny amount from before.
    m_dialog->Memory()->RefreshAvailable();
    Select(series);
    EXPECT_FALSE(m_dialog->Memory()->IsBlinking());
    EXPECT_EQ(required->text(), shown);
    m_dialog->findChild<QCheckBox*>("1604")->click();
    // Moving on to an image makes the dialog work out its figure anew with the calculation
    // switched off.
    Select(series->child(0));
    EXPECT_TRUE(required->text().isEmpty());
    // The default is 1, so a 0 can only come from a value that was really stored.
    EXPECT_EQ(theApp.GetProfile().GetProfileInt("Settings", "Calculate Memory", 1), 0);
}

// Takes the second patient, study and series, so that an index wrongly left at 0 would be noticed.
// The document gets the whole directory of 12 images plus three indices that tell which series is
// shown.
TEST_F(OpenDicomdirTest, OpenSeriesKeepsTheWholeDicomdirAndOpenFileOpensTheImage)
{
    QTreeWidgetItem* series = Root()->child(1)->child(1)->child(1);
    Select(series);
    // A copy of the record, so the expected indices do not depend on what opening the series does
    // to the tree.
    const MCTreeDicomDirItem record = *m_dialog->Tree()->GetItemData(series);
    m_dialog->Button(kOpenSeries)->click();
    ASSERT_EQ(Documents().size(), 1);
    CVarloDICOMDoc* doc = Documents().front();
    EXPECT_EQ(doc->GetFrameCount(), 2);
    EXPECT_EQ(doc->m_ImageSet.m_DicomDir.CountImages(), 12u);
    EXPECT_EQ(doc->m_ImageSet.m_nPatientIndex, uint64_t(record.nPatient));
    EXPECT_EQ(doc->m_ImageSet.m_nStudyIndex, uint64_t(record.nStudy));
    EXPECT_EQ(doc->m_ImageSet.m_nSeriesIndex, uint64_t(record.nSeries));

    Select(series->child(0));
    m_dialog->Button(kOpenFile)->click();
    ASSERT_EQ(Documents().size(), 2);
    EXPECT_EQ(Documents().back()->GetFrameCount(), 1);
    EXPECT_FALSE(m_dialog->IsBusy());
}

TEST_F(OpenDicomdirTest, TheTextExportReplacesAnOldFileWhole)
{
    const QString out = m_dir.path() + "/DICOMDIR-Text.txt";
    ASSERT_TRUE(vltest::WriteFileBytes(out, "old"));
    // The old file is made read-only, so writing into it in place would not do; it has to be
    // replaced.
    QFile::setPermissions(out, QFile::ReadOwner);
    // Two windows come up in turn: the file dialog with its proposed name, then the question
    // whether to overwrite, answered with Yes.
    vltest::ModalDriver driver({[&](QWidget* w) {
                                    auto* fd = qobject_cast<QFileDialog*>(w);
                                    ASSERT_NE(fd, nullptr);
                                    EXPECT_EQ(fd->selectedFiles().value(0).section('/', -1), "DICOMDIR-Text.txt");
                                    fd->setDirectory(m_dir.path());
                                    vltest::TypeIntoFileDialog(fd, out);
                                    // accept() is protected in QFileDialog but public in QDialog,
                                    // hence the cast; the virtual call still reaches the file
                                    // dialog's version. It is posted so that the handler returns
                                    // first.
                                    QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
                                },
                                [](QWidget* w) {
                                    if (auto* box = qobject_cast<QMessageBox*>(w)) box->button(QMessageBox::Yes)->click();
                                }});
    m_dialog->Button(kExport)->click();
    QApplication::processEvents();
    const QByteArray bytes = vltest::ReadFileBytes(out);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the byte order mark and counts 16-bit units: 10 bytes are 4
    // characters. The data is little-endian and is read in the byte order of the machine.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // Every record is written with its items: as many IMAGE record lines as pydicom finds.
    EXPECT_EQ(text.count("IMAGE"), Peer("IMAGE").size());
    EXPECT_TRUE(text.contains("PATIENT"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join(';').toStdString();
    // Hidden files are listed too, so a temporary or backup copy left beside the export would
    // raise the count above 1.
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Hidden | QDir::Files).filter("Text").size() == 1);
}

TEST_F(OpenDicomdirTest, CopyToFolderFromTheDialog)
{
    const QString dst = m_dir.path() + "/dst";
    ASSERT_TRUE(QDir().mkpath(dst));
    // Makes a handler that picks the given folder. The folder is captured by value because the
    // handler runs after this call has returned.
    auto choose = [](const QString& folder) {
        return [folder](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), "Select Folder");
            fd->setDirectory(folder);
            QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
        };
    };
    QTreeWidgetItem* study = Root()->child(0)->child(0);
    Select(study);
    {
        vltest::ModalDriver driver({choose(dst)});
        m_dialog->Button(kCopy)->click();
    }
    EXPECT_EQ(m_messages, QStringList({"The study was copied successfully   "}));
    // find prints one line per file, so counting the line breaks counts the copied images.
    const vltest::ToolResult found = vltest::RunTool("find", {dst, "-type", "f", "-name", "I*"});
    EXPECT_EQ(found.out.count('\n'), 3);   // the study's three images, in their folders
    ASSERT_TRUE(QFile::exists(dst + "/DICOMDIR"));   // written for the copy
    {
        VL_REQUIRE_TOOL("dcdirdmp");
        const vltest::ToolResult walked = vltest::RunTool("dcdirdmp", {"-showrecordinfo", dst + "/DICOMDIR"});
        EXPECT_EQ(walked.exitCode, 0) << walked.err.constData();
        EXPECT_EQ((walked.out + walked.err).count("IMAGE"), 3);   // dcdirdmp walks on standard error
    }

    // Its own folder is refused, and the root copies nothing.
    m_messages.clear();
    {
        // The destination is now the folder the DICOMDIR was read from, so copying would write the
        // files onto themselves.
        vltest::ModalDriver driver({choose(m_root)});
        m_dialog->Button(kCopy)->click();
    }
    EXPECT_EQ(m_messages, QStringList({"The source and the destination are the same    "}));
    EXPECT_FALSE(m_dialog->IsBusy());
}

// Each call lacks one of the two things the dialog needs. DoModal() must return -1 without showing
// a window; nothing here would close one, so a dialog that did run would wait for ever.
TEST(OpenDicomdirInit, WithoutFileOrRootTheDialogEndsAtOnce)
{
    CDicomFile file;
    EXPECT_EQ(MCDlgOpenDicomdir(QString("/tmp/"), nullptr).DoModal(), -1);
    EXPECT_EQ(MCDlgOpenDicomdir(QString(), &file).DoModal(), -1);
}

// A fixture of its own without a ready dialog, because here the application has to create it.
class OpenDicomdirRoute : public apptest::OpenFixture {};

TEST_F(OpenDicomdirRoute, TheApplicationShowsTheBrowserOrRefusesANonDicomdir)
{
    VLRegisterMediaDialogs();
    ASSERT_TRUE(theApp.Parts().showOpenDicomDirDialog);
    // 300 bytes reach past the 128-byte preamble and the four-character prefix, so the file is
    // refused for its contents and not for being short.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("DICOMDIR"), QByteArray(300, 'x')));
    theApp.ShowOpenDicomDirDialog(m_dir.file("DICOMDIR"), false);
    EXPECT_EQ(m_messages, QStringList({"Invalid DICOMDIR file.      "}));

    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    const QString path = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(path.isEmpty());
    QString title;
    // Notes the title and rejects the dialog at once, which ends its modal loop and lets the call
    // below return.
    vltest::ModalDriver driver({[&](QWidget* w) {
        title = w->windowTitle();
        static_cast<QDialog*>(w)->reject();
    }});
    theApp.ShowOpenDicomDirDialog(path, false);
    EXPECT_EQ(title, "Open DICOMDIR (" + m_dir.path() + "/cd/)");
}
