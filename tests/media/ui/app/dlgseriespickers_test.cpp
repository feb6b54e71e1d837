// The series pickers offscreen over documents opened from pydicom files in the shown main
// frame: the acquisition-time order, the window order, picture documents, the buttons of each
// picker with fake comparison and MPR owners, Preview..., the DICOMDIR series picker on a
// dcmmkdir DICOMDIR, the scout pane choice, and a screenshot of each.
#include "support/openfixture.h"
#include "dicom/dicomfile.h"
#include "document/dlgopenscout.h"
#include "media/dicomdir.h"
#include "media/ui/dlgseriespickers.h"
#include "media/ui/dlgstudypreview.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Runs the series pickers against real files: a Python script writes small DICOM files, the tests
// open some of them in the main frame and then check the rows, buttons and results of a dialog.
// The list pickers read the open child frames in OnInitDialog, so documents are opened first.
// Where a dialog runs modally, a ModalDriver is declared before DoModal, and its steps click
// inside the dialog while that call blocks. The comparison and MPR pickers hand the chosen
// document to an owner interface, played here by fakes that record the calls. The DICOMDIR tree
// works from a loaded model instead.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

using vltest::ModalDriver;

namespace {

// argv: folder. One file per entry below: patient name = file stem, acquisition time as
// given (None: neither (0008,0032) nor (0008,0031)); M/ two images of one series; pic.png a
// 16 x 16 picture by PIL.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
from PIL import Image
folder = sys.argv[1]
entries = {'A': '101500', 'B': '09:30:00', 'C': '101500.25', 'N': None, 'S': 'series'}
for name, time in entries.items():
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.PatientName = 'PAT^' + name; ds.PatientID = name; ds.Modality = 'OT'
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
    ds.StudyDate = '20240102'; ds.StudyDescription = 'STUDY ' + name
    ds.SeriesDescription = 'SERIES ' + name; ds.SeriesNumber = 1; ds.InstanceNumber = 1
    if time == 'series':
        ds.SeriesDate = '20230303'; ds.SeriesTime = '070000'
    elif time is not None:
        ds.AcquisitionDate = '20240101'; ds.AcquisitionTime = time
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.PixelData = (np.arange(64, dtype=np.uint8) * 3).tobytes()
    os.makedirs(os.path.join(folder, name), exist_ok=True)
    ds.save_as(os.path.join(folder, name, name + '.DCM'), write_like_original=False)
    if name == 'A':   # M/: a series of two images at 12:00
        series_uid = generate_uid()
        for n in (1, 2):
            ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
            ds.PatientName = 'PAT^M'; ds.SeriesDescription = 'SERIES M'; ds.SeriesInstanceUID = series_uid
            ds.InstanceNumber = n; ds.AcquisitionTime = '120000'
            os.makedirs(os.path.join(folder, 'M'), exist_ok=True)
            ds.save_as(os.path.join(folder, 'M', 'M%d.DCM' % n), write_like_original=False)
Image.fromarray(np.full((16, 16, 3), 200, dtype=np.uint8)).save(os.path.join(folder, 'pic.png'))
)PY";

// The fake windows that own the comparison and MPR pickers.
class FakeComparison : public IVLComparisonOwner {
public:
    // The comparison picker takes this window as its Qt parent, and a QWidget deletes its
    // children. The fake therefore has to be declared before the dialog in a test, so that the
    // stack dialog is destroyed first.
    QWidget* GetWindow() override { return &window; }
    // Both setters append to one list, so the order of left and right calls can be compared as a
    // whole: a picture put left and then A put right gives {true, pic}, {false, a}.
    void SetFirstDocument(MCDocument* document) override { calls.push_back({true, document}); }
    void SetSecondDocument(MCDocument* document) override { calls.push_back({false, document}); }
    QWidget window;
    std::vector<std::pair<bool, MCDocument*>> calls;   // (left, document)
};

// Keeps the documents in call order, so a second import or a wrong row would show up in the
// vector.
class FakeMPR : public IVLMPROwner {
public:
    QWidget* GetWindow() override { return &window; }
    void SetDocument(MCDocument* document) override { documents.push_back(document); }
    QWidget window;
    std::vector<MCDocument*> documents;
};

// The helpers read the dialogs' own members and rely on two conventions: the object name of a
// button is its control id in decimal, and rows and columns count from 0.
class SeriesPickers : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL");
        // The script gets the scratch folder as its argument. M is written from the data set of A
        // after A is saved, so its two files keep the patient ID, study UID and dates of A and
        // differ in patient name, series, instance and time.
        const vltest::ToolResult r = vltest::RunPython(kWriter, {m_dir.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    }
    // Opens the file of a fixture name ("A", ...) or "pic.png" as its own document.
    MCDocument* Open(const QString& name)
    {
        // "B" becomes B/B.DCM, while a .png name is taken from the top of the folder. M has no
        // M.DCM, so the test that needs it opens the folder itself.
        const QString path = name.endsWith(".png") ? m_dir.file(name) : m_dir.file(name + '/' + name + ".DCM");
        MCDocument* doc = theApp.OpenDocumentFile(path);
        EXPECT_NE(doc, nullptr) << name.toStdString();
        QApplication::processEvents();
        return doc;
    }
    static QStringList Column(const MCDlgDocumentPicker& dlg, int column)
    {
        // Reads the cells from top to bottom, so one comparison covers both the values and the row
        // order; an empty list gives an empty result.
        QStringList cells;
        for (int r = 0; r < dlg.m_list->GetItemCount(); ++r) cells << dlg.m_list->GetItemText(r, column);
        return cells;
    }
    // Gives null when the dialog has no push button with that id, so a caller that clicks the
    // result needs to name an existing button.
    static QPushButton* Button(QWidget& dlg, int id) { return dlg.findChild<QPushButton*>(QString::number(id)); }
    // "1" per enabled button of the ids, "0" per disabled one.
    static QString Enabled(QWidget& dlg, std::initializer_list<int> ids)
    {
        QString s;
        // && binds tighter than ?:, so an id without a button reads as 0, just like a disabled
        // one. With the ids of Done, Select All, Preview... and Cancel, "0101" means that the
        // second and the fourth are enabled.
        for (int id : ids) s += Button(dlg, id) && Button(dlg, id)->isEnabled() ? '1' : '0';
        return s;
    }
    static void SelectRows(MCDlgDocumentPicker& dlg, std::initializer_list<int> rows)
    {
        // The old selection goes first, so the given rows are the whole selection afterwards. Each
        // row must exist, since topLevelItem gives null past the end. For a single-selection list
        // pass one row.
        dlg.m_list->clearSelection();
        for (int r : rows) dlg.m_list->topLevelItem(r)->setSelected(true);
    }
    // Every button and label has the room its text asks for and lies inside the dialog; the
    // shot goes to VL_SCREENSHOT_DIR when set.
    static void CheckShot(QDialog& dlg, const QString& name)
    {
        // Children of a hidden dialog report isVisible() as false, so without show() the loop
        // below would skip them all and check nothing.
        dlg.show();
        QApplication::processEvents();
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            // Only widgets with text of a fixed place are measured. The list and the tree may
            // scroll, whereas text on a label or button would be cut off.
            if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
            const std::string what = (name + ' ' + w->objectName()).toStdString();
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what;
            // A widget's own position counts from its direct parent, so nested widgets are mapped
            // to dialog coordinates before the containment check.
            EXPECT_TRUE(dlg.rect().contains(QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size()))) << what;
        }
        const QImage shot = dlg.grab().toImage();
        // A grab is measured in device pixels, so this equality holds at a device pixel ratio of
        // 1.
        EXPECT_EQ(shot.size(), dlg.size());
        // An unset variable and an empty one are treated alike: the checks above have run and no
        // file is written.
        if (const QByteArray dir = qgetenv("VL_SCREENSHOT_DIR"); !dir.isEmpty())
            shot.save(QString::fromLocal8Bit(dir) + '/' + name + ".png");
        dlg.hide();
    }
};

// Columns of the document pickers.
constexpr int kPatient = 1;
// Column 0 is the row number. Columns 2 to 5 hold study description, study date, series
// description and acquisition date, which the tests read by plain number.
constexpr int kAcqTime = 6;

}  // namespace

// The files are opened as A, B, C and must come out as B, A, C: 09:30:00 goes before 101500, and
// the fraction puts 101500.25 after it. The cells show the time as the file has it, colons
// included.
TEST_F(SeriesPickers, ImportSeriesListsDicomDocumentsByAcquisitionTime)
{
    if (HasFatalFailure() || IsSkipped()) return;
    for (const char* name : {"A", "B", "C", "pic.png"}) ASSERT_NE(Open(name), nullptr);
    ASSERT_EQ(m_frame->ChildFrames().size(), 4);

    MCDlgImportSeries dlg(m_frame.get());
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), "Select series");
    // The picture is not a DICOM document and gets no row.
    EXPECT_EQ(Column(dlg, 0), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(dlg, kAcqTime), (QStringList{"09:30:00", "101500", "101500.25"}));
    EXPECT_EQ(Column(dlg, kPatient), (QStringList{"PAT^B", "PAT^A", "PAT^C"}));
    EXPECT_EQ(dlg.m_list->GetItemText(1, 2), "STUDY A");
    EXPECT_EQ(dlg.m_list->GetItemText(1, 3), "20240102");
    EXPECT_EQ(dlg.m_list->GetItemText(1, 4), "SERIES A");
    EXPECT_EQ(dlg.m_list->GetItemText(1, 5), "20240101");
    // The frames have to follow the sorted rows: the document found for a row must be the one
    // whose patient name is shown there, or Done would return the wrong series.
    ASSERT_EQ(dlg.m_frames.size(), 3u);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(dlg.GetRowDocument(r)->GetSeriesHeader()->GetPatientName(), dlg.m_list->GetItemText(r, kPatient));

    // Done and Preview... wait for a selected row; Select All for listed ones.
    const auto ids = {MCDlgImportSeries::kDone, MCDlgImportSeries::kSelectAll, MCDlgDocumentPicker::kPreview, IDCANCEL};
    EXPECT_EQ(Enabled(dlg, ids), "0101");
    SelectRows(dlg, {2, 0});
    // Two rows are enough for Preview... as well, so this picker does not insist on exactly one.
    EXPECT_EQ(Enabled(dlg, ids), "1111");

    // DoModal blocks until the dialog ends, so the step is handed over beforehand. An ASSERT
    // inside it leaves only the lambda; checking Done() afterwards keeps a step that did not run
    // from passing unnoticed.
    ModalDriver driver({[&](QWidget* w) {
        ASSERT_EQ(w, &dlg);
        Button(dlg, MCDlgImportSeries::kDone)->click();
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(driver.Done());
    // The rows were selected as 2 and then 0, but the result is in ascending row order.
    EXPECT_EQ(dlg.m_selection, (std::vector<int>{0, 2}));

    MCDlgImportSeries all(m_frame.get());
    ModalDriver driver2({[&](QWidget*) {
        Button(all, MCDlgImportSeries::kSelectAll)->click();
        // Focus can only be asked for while the dialog is the active window, which an offscreen
        // run may not grant.
        EXPECT_TRUE(all.m_list->hasFocus() || !all.isActiveWindow());
        Button(all, MCDlgImportSeries::kDone)->click();
    }});
    EXPECT_EQ(all.DoModal(), IDOK);
    EXPECT_EQ(all.m_selection, (std::vector<int>{0, 1, 2}));

    MCDlgImportSeries cancelled(m_frame.get());
    ModalDriver driver3({[&](QWidget*) {
        SelectRows(cancelled, {1});
        Button(cancelled, IDCANCEL)->click();
    }});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    // Row 1 was selected when Cancel was pressed; the result still has to stay empty.
    EXPECT_TRUE(cancelled.m_selection.empty());
}

// One document without a time turns sorting off for the whole list, instead of moving just that
// row to an end. Opened as A, B, N, C with B activated last, the rows are B, C, N, A.
TEST_F(SeriesPickers, ImportSeriesKeepsTheWindowOrderWhenADocumentHasNoTime)
{
    if (HasFatalFailure() || IsSkipped()) return;
    std::map<QString, CChildFrame*> frames;
    for (const char* name : {"A", "B", "N", "C"}) {
        MCDocument* doc = Open(name);
        ASSERT_NE(doc, nullptr);
        frames[name] = doc->GetFrame();
    }
    // B to the front: the walk goes B, then the others from the last opened back.
    m_frame->MdiClient()->setActiveSubWindow(frames["B"]);
    QApplication::processEvents();
    MCDlgImportSeries dlg(m_frame.get());
    dlg.OnInitDialog();
    EXPECT_EQ(Column(dlg, kPatient), (QStringList{"PAT^B", "PAT^C", "PAT^N", "PAT^A"}));
    EXPECT_EQ(dlg.m_list->GetItemText(2, kAcqTime), "");

    // A series time stands in for a missing acquisition time, and keys it.
    frames["N"]->close();
    QApplication::processEvents();
    ASSERT_NE(Open("S"), nullptr);
    // With N closed, the remaining four documents each have a time, so the list is sorted again
    // and 070000 of S goes above B. A picker lists the frames when it is initialised, hence the
    // new dialog.
    MCDlgImportSeries keyed(m_frame.get());
    keyed.OnInitDialog();
    EXPECT_EQ(Column(keyed, kAcqTime), (QStringList{"070000", "09:30:00", "101500", "101500.25"}));
    EXPECT_EQ(keyed.m_list->GetItemText(0, 5), "20230303");
}

TEST_F(SeriesPickers, WithoutDocumentsOnlyCancelOrCloseCanBePressed)
{
    if (HasFatalFailure() || IsSkipped()) return;
    FakeComparison comparison;
    FakeMPR mpr;
    MCDlgImportSeries import(m_frame.get());
    MCDlgLoadIntoComparison compare(&comparison);
    MCDlgLoadIntoMPR load(&mpr);
    for (MCDlgDocumentPicker* dlg : std::initializer_list<MCDlgDocumentPicker*>{&import, &compare, &load}) {
        dlg->OnInitDialog();
        EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
        // The object name "2" is IDCANCEL as text. Select All is off here too, as there is no row
        // to select.
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            EXPECT_EQ(b->isEnabled(), b->objectName() == "2") << b->text().toStdString();
    }
    // The comparison picker stays up after a choice, so its cancel button reads Close; the MPR
    // picker ends with the import and offers Cancel.
    EXPECT_EQ(Button(compare, IDCANCEL)->text(), "Close");
    EXPECT_EQ(Button(load, IDCANCEL)->text(), "Cancel");
    // Import without a row does nothing and keeps the dialog.
    load.show();
    // The disabled button would not pass a click on, so the handler is called directly to reach
    // its own test for a missing row.
    load.OnImport();
    EXPECT_TRUE(load.isVisible());
    EXPECT_TRUE(mpr.documents.empty());
    load.hide();
}

// Unlike the import picker, this one lists pictures too. Each pane button passes the document of
// the selected row to the owner and leaves the dialog up, so several choices can follow in one
// run.
TEST_F(SeriesPickers, ComparisonOpensAPictureInAPaneAndStaysOpen)
{
    if (HasFatalFailure() || IsSkipped()) return;
    MCDocument* a = Open("A");
    MCDocument* pic = Open("pic.png");
    ASSERT_TRUE(a && pic);
    FakeComparison owner;
    MCDlgLoadIntoComparison dlg(&owner);
    EXPECT_EQ(dlg.parentWidget(), &owner.window);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.windowTitle(), "Open series in comparison window");
    // Window order, the picture in front; the list takes one row at a time.
    EXPECT_EQ(Column(dlg, kPatient), (QStringList{"(is not a dicom file)", "PAT^A"}));
    EXPECT_EQ(dlg.m_list->GetItemText(0, kAcqTime), "");
    EXPECT_EQ(dlg.m_list->selectionMode(), QAbstractItemView::SingleSelection);
    const auto ids = {MCDlgLoadIntoComparison::kLeft, MCDlgLoadIntoComparison::kRight, MCDlgDocumentPicker::kPreview,
                      IDCANCEL};
    EXPECT_EQ(Enabled(dlg, ids), "0001");

    ModalDriver driver({[&](QWidget* w) {
        ASSERT_EQ(w, &dlg);
        SelectRows(dlg, {0});
        EXPECT_EQ(Enabled(dlg, ids), "1101");   // no preview of a picture
        Button(dlg, MCDlgLoadIntoComparison::kLeft)->click();
        EXPECT_TRUE(dlg.isVisible());
        // Moving from the picture to A turns Preview... on, so the button states follow the
        // current selection.
        SelectRows(dlg, {1});
        EXPECT_EQ(Enabled(dlg, ids), "1111");
        Button(dlg, MCDlgLoadIntoComparison::kRight)->click();
        Button(dlg, MCDlgLoadIntoComparison::kLeft)->click();
        Button(dlg, IDCANCEL)->click();
    }});
    // Cancel is the regular way out here: the result is IDCANCEL although three documents have
    // already gone to the owner.
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(driver.Done());
    using Call = std::pair<bool, MCDocument*>;
    EXPECT_EQ(owner.calls, (std::vector<Call>{{true, pic}, {false, a}, {true, a}}));

    // A frame closed while the picker holds it: its row does nothing.
    MCDlgLoadIntoComparison again(&owner);
    again.OnInitDialog();
    pic->GetFrame()->close();
    QApplication::processEvents();
    // Without a running event loop processEvents() leaves deferred deletes alone. They are sent
    // explicitly, so a frame deletion that close() has put off takes place before its row is used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SelectRows(again, {0});
    // The three calls of the first run are dropped, so an entry found below could only come from
    // the row of the closed frame.
    owner.calls.clear();
    again.OnOpenInPane(true);
    EXPECT_TRUE(owner.calls.empty());
}

// OnInitDialog is not called here, since DoModal does it; the list is therefore checked from
// inside the driver. B was opened last and is row 0, the picture is row 1.
TEST_F(SeriesPickers, MprImportLoadsTheRowsDocumentAndEnds)
{
    if (HasFatalFailure() || IsSkipped()) return;
    MCDocument* pic = Open("pic.png");
    MCDocument* b = Open("B");
    ASSERT_TRUE(pic && b);
    FakeMPR owner;
    MCDlgLoadIntoMPR dlg(&owner);
    ModalDriver driver({[&](QWidget* w) {
        ASSERT_EQ(w, &dlg);
        EXPECT_EQ(dlg.windowTitle(), "Import series in MPR window");
        EXPECT_EQ(Column(dlg, kPatient), (QStringList{"PAT^B", "(is not a dicom file)"}));
        EXPECT_EQ(Enabled(dlg, {MCDlgLoadIntoMPR::kImport, MCDlgDocumentPicker::kPreview, IDCANCEL}), "001");
        SelectRows(dlg, {1});
        // A picture can be imported but not previewed, so the middle digit stays 0.
        EXPECT_EQ(Enabled(dlg, {MCDlgLoadIntoMPR::kImport, MCDlgDocumentPicker::kPreview, IDCANCEL}), "101");
        Button(dlg, MCDlgLoadIntoMPR::kImport)->click();
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(owner.documents, (std::vector<MCDocument*>{pic}));
}

// The two rows come from different sources, a single file and a folder. The preview holds a header
// for the first and a series for the second, in separate pointers, and its caption differs
// accordingly.
TEST_F(SeriesPickers, PreviewShowsTheSeriesOrTheCurrentHeader)
{
    if (HasFatalFailure() || IsSkipped()) return;
    ASSERT_NE(Open("A"), nullptr);
    // A folder opens as a series of its own DICOMDIR model.
    MCDocument* series = theApp.OpenDocumentFile(m_dir.file("M"));
    ASSERT_NE(series, nullptr);
    QApplication::processEvents();
    MCDlgImportSeries dlg(m_frame.get());
    dlg.OnInitDialog();
    // A has 101500 and M 120000, so the time fixes the rows as 0 and 1 even though M was opened
    // last.
    ASSERT_EQ(Column(dlg, kPatient), (QStringList{"PAT^A", "PAT^M"}));   // by time
    struct Seen {
        bool series = false;
        bool header = false;
        QString caption;
    };
    // Each call needs its own driver, because OnPreview blocks until the preview closes. What the
    // preview holds is copied into seen before close(), and the dialog is not touched after that.
    auto preview = [&](int row) {
        Seen seen;
        ModalDriver driver({[&](QWidget* w) {
            auto* p = qobject_cast<MCDlgStudyPreview*>(w);
            ASSERT_NE(p, nullptr) << w->metaObject()->className();
            seen = {p->m_pSeries != nullptr, p->m_pHeader != nullptr, p->windowTitle()};
            p->close();
        }});
        SelectRows(dlg, {row});
        dlg.OnPreview();
        EXPECT_TRUE(driver.Done());
        return seen;
    };
    const Seen file = preview(0);
    EXPECT_FALSE(file.series);
    EXPECT_TRUE(file.header);
    EXPECT_EQ(file.caption, "A.DCM");
    const Seen folder = preview(1);
    EXPECT_TRUE(folder.series);
    EXPECT_EQ(folder.caption, "PAT^M - SERIES M");
}

TEST_F(SeriesPickers, SelectSeriesOpensOnlyASeriesItem)
{
    if (HasFatalFailure() || IsSkipped()) return;
    VL_REQUIRE_TOOL("dcmmkdir");
    const QString dicomdir = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(dicomdir.isEmpty());
    // The model is declared before the dialog and must outlive it, because the tree items point to
    // nodes of the model.
    CDicomDir model;
    model.LoadFile(m_dir.path() + "/cd/", "DICOMDIR");
    ASSERT_EQ(model.m_patients.size(), 2u);

    MCDlgSelectSeries dlg(&model);
    EXPECT_EQ(dlg.parentWidget(), nullptr);
    ModalDriver driver({[&](QWidget* w) {
        ASSERT_EQ(w, &dlg);
        EXPECT_EQ(dlg.windowTitle(), "Select Series From DICOMDIR");
        QPushButton* open = Button(dlg, MCDlgSelectSeries::kOpen);
        EXPECT_FALSE(open->isEnabled());
        QTreeWidgetItem* root = dlg.m_tree->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        // The second patient, its first study and the second series of that study: the result 1,
        // 0, 1 cannot be mistaken for indices left at 0.
        QTreeWidgetItem* patient = root->child(1);
        QTreeWidgetItem* study = patient->child(0);
        QTreeWidgetItem* series = study->child(1);
        ASSERT_EQ(dlg.m_tree->GetItemData(series)->nLevel, 3);
        EXPECT_EQ(series->childCount(), 0);   // images not shown
        dlg.m_tree->setCurrentItem(series);
        EXPECT_TRUE(open->isEnabled());
        // Open is enabled when the loop starts, so the patient proves that it is switched off
        // again, and the study and the root that it stays off.
        for (QTreeWidgetItem* item : {patient, study, root}) {
            dlg.m_tree->setCurrentItem(item);
            EXPECT_FALSE(open->isEnabled()) << dlg.m_tree->GetItemData(item)->nLevel;
        }
        // Open with a patient selected does nothing.
        dlg.m_tree->setCurrentItem(patient);
        // Called directly because the button is disabled; the handler has to refuse a wrong level
        // by itself, as a double-click does not pass through the button.
        dlg.OnOpen();
        EXPECT_TRUE(dlg.isVisible());
        // A double-click on the series item ends with its indices.
        dlg.m_tree->expandAll();
        // An item under a collapsed parent has no visible rectangle, so the tree is expanded and
        // scrolled before the point is taken. visualItemRect counts from the viewport, which is
        // why the mouse events go there.
        dlg.m_tree->scrollToItem(series);
        const QPoint at = dlg.m_tree->visualItemRect(series).center();
        QTest::mouseClick(dlg.m_tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dlg.m_tree->viewport(), Qt::LeftButton, {}, at);
    }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(dlg.m_nPatient, 1);
    EXPECT_EQ(dlg.m_nStudy, 0);
    EXPECT_EQ(dlg.m_nSeries, 1);
    // Compares pointers, not contents: the selected item must refer to the very series in the
    // model that the three indices lead to.
    EXPECT_EQ(model.m_patients[1]->m_studies[0]->GetSeries(1), dlg.m_tree->GetItemData(dlg.m_tree->GetSelectedItem())->pNode);
}

// m_nPane counts from 0, so 2 checks the button labelled third pane. The value is taken when the
// dialog opens and written back on OK; after Cancel it is still 1, although button 2 was clicked.
TEST_F(SeriesPickers, OpenScoutBindsThePaneToTheRadioButtons)
{
    if (HasFatalFailure() || IsSkipped()) return;
    MCDlgOpenScout dlg;
    dlg.m_nPane = 2;
    {
        ModalDriver driver({[&](QWidget* w) {
            ASSERT_EQ(w, &dlg);
            EXPECT_EQ(dlg.windowTitle(), "Open scout/localizer image");
            EXPECT_TRUE(dlg.GetButton(2)->isChecked());
            EXPECT_EQ(dlg.GetButton(2)->text(), "Open Image in third pane");
            dlg.GetButton(0)->click();
            Button(dlg, IDOK)->click();
        }});
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dlg.m_nPane, 0);
    // Cancel keeps the pane the caller set.
    dlg.m_nPane = 1;
    {
        ModalDriver driver({[&](QWidget*) {
            EXPECT_TRUE(dlg.GetButton(1)->isChecked());
            dlg.GetButton(2)->click();
            Button(dlg, IDCANCEL)->click();
        }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dlg.m_nPane, 1);
}

TEST_F(SeriesPickers, ScreenshotsAreReadableAndNothingIsClipped)
{
    if (HasFatalFailure() || IsSkipped()) return;
    VL_REQUIRE_TOOL("dcmmkdir");
    for (const char* name : {"A", "B", "C", "N", "pic.png"}) ASSERT_NE(Open(name), nullptr);
    FakeComparison comparison;
    FakeMPR mpr;
    MCDlgImportSeries import(m_frame.get());
    MCDlgLoadIntoComparison compare(&comparison);
    MCDlgLoadIntoMPR load(&mpr);
    for (MCDlgDocumentPicker* dlg : std::initializer_list<MCDlgDocumentPicker*>{&import, &compare, &load}) {
        dlg->OnInitDialog();
        // Row 1 exists in each list: of the five documents the import picker shows four, without
        // the picture, and the other two show five.
        SelectRows(*dlg, {1});
    }
    CheckShot(import, "importseries");
    CheckShot(compare, "loadintocomparison");
    CheckShot(load, "loadintompr");
    // The columns fit beside each other in the list.
    int columns = 0;
    // A sum within the viewport width means that the last column can be read without scrolling
    // sideways.
    for (int c = 0; c < import.m_list->columnCount(); ++c) columns += import.m_list->columnWidth(c);
    EXPECT_LE(columns, import.m_list->viewport()->width());

    const QString dicomdir = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(dicomdir.isEmpty());
    CDicomDir model;
    model.LoadFile(m_dir.path() + "/cd/", "DICOMDIR");
    MCDlgSelectSeries select(&model);
    select.OnInitDialog();
    select.m_tree->expandAll();
    // Goes from the root to the first patient, its first study and the second series, a level at
    // which Open is enabled in the shot.
    select.m_tree->setCurrentItem(select.m_tree->topLevelItem(0)->child(0)->child(0)->child(1));
    CheckShot(select, "selectseries");
    // Labels with the media's full root folder may be wider than the tree: its column takes them
    // whole and the tree scrolls; patient and series labels fit as they are.
    for (QTreeWidgetItem* item : select.m_tree->findItems(QString(), Qt::MatchContains | Qt::MatchRecursive)) {
        const int level = select.m_tree->GetItemData(item)->nLevel;
        // Estimates where the label ends: the left edge, which includes the indentation, plus
        // icon, 8 pixels and text. With a left edge of 60, a 16 pixel icon and 100 pixels of text
        // that is 184.
        const int right = select.m_tree->visualItemRect(item).left() + select.m_tree->iconSize().width() + 8 +
                          select.m_tree->fontMetrics().horizontalAdvance(item->text(0));
        EXPECT_LE(right, select.m_tree->columnWidth(0)) << item->text(0).toStdString();
        // Levels 1 and 3 are the patient and series items; they must fit the visible width, while
        // the other levels only have to fit the column.
        if (level == 1 || level == 3) {
            EXPECT_LE(right, select.m_tree->viewport()->width()) << item->text(0).toStdString();
        }
    }

    // Needs no frame, owner or model, so it can be shown as constructed.
    MCDlgOpenScout scout;
    CheckShot(scout, "openscout");
}
