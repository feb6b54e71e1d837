// The multi-series (4D) window over the real main window: importing open series through the
// "Select series" picker and the checks that refuse a list, the frame and series combos and
// commands, the information bar's slider, Close Window, the commands refused while playback or
// an export runs, and the Sort series dialog.
#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include "app/base/infobar.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "media/ui/dlgseriespickers.h"
#include "media/ui/dlgstudypreview.h"
#include "mpr/dlgsortseries.h"
#include "mpr/frame4d.h"
#include "mpr/view4d.h"
#include "secwintest.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/uishell.h"

namespace {
using namespace vlshell;

// A multi-frame 16-bit series of frames x rows x columns with its own series description and
// acquisition time (the picker lists series by that time).
bool WriteSeries(const QString& path, int frames, int size, const QString& description, const QString& time)
{
    // The script takes its five arguments as text and turns the two counts into integers. Each
    // pixel is x + y + 50 * k, so one position grows by 50 from frame to frame: the corner pixel
    // is 0 in frame 0 and 150 in frame 3. With 20 frames of 256 the largest value is 255 + 255 +
    // 950 = 1460, well inside the 12 stored bits. Each call generates new study and series UIDs,
    // so two files do not share a series.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, size, desc, time = sys.argv[1:6]
n, size = int(n), int(size)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
ds.Modality = 'OT'; ds.PatientName = 'Phase^Test'; ds.SeriesDescription = desc
ds.StudyDescription = 'Cardiac'; ds.StudyDate = '20260105'
ds.AcquisitionDate = '20260105'; ds.AcquisitionTime = time
ds.Rows = size; ds.Columns = size; ds.NumberOfFrames = n; ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
ds.WindowCenter = '2048'; ds.WindowWidth = '4096'
k, y, x = np.mgrid[0:n, 0:size, 0:size]
ds.PixelData = ((x + y + 50 * k) % 4096).astype(np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::number(frames), QString::number(size), description, time});
    // ADD_FAILURE records Python's error text without leaving the function, which the fatal
    // assertions could not do here because they need a void return type. The false result then
    // stops the chain of writes in SetUpTestSuite.
    if (r.exitCode != 0) ADD_FAILURE() << r.err.constData();
    return r.exitCode == 0;
}

// Selects the picker's rows of the given documents and presses Done; before, when given, runs
// a step on the picker (an empty document is made after it listed it).
std::function<void(QWidget*)> PickSeries(std::vector<MCDocument*> docs,
                                         std::function<void(MCDlgImportSeries&)> before = {})
{
    // Both arguments are captured by value because the answer runs later, when the picker is up
    // and PickSeries has long returned.
    return [docs, before](QWidget* w) {
        auto* picker = qobject_cast<MCDlgImportSeries*>(w);
        ASSERT_NE(picker, nullptr) << w->metaObject()->className();
        EXPECT_EQ(picker->windowTitle(), "Select series");
        // Rows selected beforehand would be imported too, so the selection starts from nothing. It
        // is then built row by row in the list's order; the order of docs has no effect on it.
        picker->m_list->clearSelection();
        for (int row = 0; row < picker->m_list->GetItemCount(); ++row)
            for (MCDocument* d : docs)
                if (picker->GetRowDocument(row) == d) picker->m_list->topLevelItem(row)->setSelected(true);
        // The step runs between selecting and Done, so the documents change after the picker
        // listed them but before the import checks them.
        if (before) before(*picker);
        // Buttons carry their command number as object name, which is how the tests find them
        // without a member for each.
        picker->findChild<QPushButton*>(QString::number(MCDlgImportSeries::kDone))->click();
    };
}

// Answers any modal dialog by rejecting it. The cast is unchecked, so it must only be queued where
// the widget that opens is a QDialog.
std::function<void(QWidget*)> Cancel()
{
    return [](QWidget* w) { static_cast<QDialog*>(w)->reject(); };
}

QStringList ComboTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
}

// Both ends are included, so Numbers(1, 20) gives the twenty texts "1" to "20"; a from above to
// gives an empty list.
QStringList Numbers(int from, int to)
{
    QStringList texts;
    for (int i = from; i <= to; ++i) texts << QString::number(i);
    return texts;
}

// Holds a 4D window over the main window with two matching documents, a and b, open but not yet
// imported. The DICOM files are written once per suite and shared, while the documents and the
// window are new for each test, so a test may move or empty its documents without touching the
// next one.
class Frame4D : public secwintest::WindowsFixture {
protected:
    static void SetUpTestSuite()
    {
        // Without the Python modules files stays null. SetUp reads that as the sign to open
        // nothing, so a and b are null too, and a test that uses them has to start with
        // VL_REQUIRE_PYDICOM.
        if (vltest::RunPython("import pydicom, numpy").exitCode != 0) return;
        files = new vltest::ScratchDir;
        // The chain stops at the first failed write and leaves written false, which SetUp asserts
        // on. The files a, b and c differ only in description and time and can be imported
        // together; "long" has one frame too many and "wide" twice the side length, each made to
        // break one import check. The times rise in the order written, which fixes their order in
        // the picker.
        written = WriteSeries(files->file("a.dcm"), 20, 256, "Phase A", "080000")
               && WriteSeries(files->file("b.dcm"), 20, 256, "Phase B", "080100")
               && WriteSeries(files->file("c.dcm"), 20, 256, "Phase C", "080200")
               && WriteSeries(files->file("long.dcm"), 21, 256, "Longer", "080300")
               && WriteSeries(files->file("wide.dcm"), 20, 512, "Wider", "080400");
    }
    static void TearDownTestSuite()
    {
        delete files;
        // SortSeries derives from this fixture, so the suite functions run again for it on the
        // same statics. The null keeps SetUp from using a deleted directory if the second run
        // returns early.
        files = nullptr;
    }
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // The current tool is global to the application and some tests change it, so each test
        // starts from the same one.
        theApp.m_nCurrentTool = 1;
        if (!files) return;   // each test says why
        ASSERT_TRUE(written);
        a = Open(files->file("a.dcm"));
        b = Open(files->file("b.dcm"));
        ASSERT_TRUE(a && b);
        m_4d = std::make_unique<MCFrame4D>(m_frame.get());
        m_4d->resize(1100, 700);
        m_4d->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The window was built on m_frame and may still list the fixture's documents, so it is
        // destroyed before the base class takes its part down.
        m_4d.reset();
        WindowsFixture::TearDown();
    }
    // Runs Import Series with the picker answered.
    bool Import(std::vector<MCDocument*> docs, std::function<void(MCDlgImportSeries&)> before = {})
    {
        // The picker is modal and blocks inside Execute, so its answer has to be queued before the
        // command and stay alive until it returns. The result says only that the picker opened and
        // was answered, not that the series were accepted; tests check the series count or the
        // messages for that.
        secwintest::ModalAnswers answers({PickSeries(std::move(docs), std::move(before))});
        EXPECT_TRUE(m_4d->Registry().Execute(vl4d::kCmdImportSeries));
        return answers.AllUsed();
    }
    bool Enabled(int id) { return m_4d->Registry().QueryState(id).m_bEnabled; }
    // The full state of a window without series, shared by the tests for a cancelled picker, a
    // refused list and Close Window. The series index must be back at 0 and not merely out of use,
    // and the information bar must show the text it formats for no document.
    void ExpectEmpty()
    {
        EXPECT_EQ(m_4d->GetSeriesCount(), 0u);
        EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 0u);
        EXPECT_EQ(m_4d->GetCurrentDocument(), nullptr);
        EXPECT_EQ(m_4d->FrameCombo()->count(), 0);
        EXPECT_EQ(m_4d->SeriesCombo()->count(), 0);
        EXPECT_FALSE(m_4d->FrameCombo()->isEnabled());
        EXPECT_FALSE(m_4d->ZoomCombo()->isEnabled());
        EXPECT_EQ(m_4d->InfoBar()->GetDocument(), nullptr);
        EXPECT_EQ(m_4d->InfoBar()->GetText(), MCInfoBar::FormatSeriesInfo(nullptr));
        EXPECT_FALSE(m_4d->InfoBar()->Slider()->isEnabled());
        for (int id : {vl4d::kCmdSortSeries, vl4d::kCmdCloseSeries, vl4d::kCmdNextSeries, vl4d::kCmdNextFrame})
            EXPECT_FALSE(Enabled(id)) << id;
    }
    // Positions count from 0, while the frame combo's texts count from 1: position 4 is the entry
    // "5".
    static int At(MCDocument* d) { return d->GetCurrentFrameIndex(); }

    static inline vltest::ScratchDir* files = nullptr;
    static inline bool written = false;
    CVarloDICOMDoc* a = nullptr;
    CVarloDICOMDoc* b = nullptr;
    std::unique_ptr<MCFrame4D> m_4d;
};

TEST_F(Frame4D, TwoSeriesOfTwentyFramesGiveTheSeriesAndFrameCombos)
{
    VL_REQUIRE_PYDICOM();
    b->GoToFrame(6);   // the frame combo puts every series on the first frame
    ASSERT_TRUE(Import({a, b}));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    ASSERT_EQ(m_4d->GetSeriesCount(), 2u);
    EXPECT_EQ(m_4d->GetSeries(0), a);   // the picker lists them by acquisition time
    EXPECT_EQ(m_4d->GetSeries(1), b);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 0u);
    EXPECT_EQ(m_4d->GetCurrentDocument(), a);
    EXPECT_EQ(m_4d->GetCurrentSeriesDocument(), a);
    // The entries are the series' places in the list, not their descriptions.
    EXPECT_EQ(ComboTexts(m_4d->SeriesCombo()), QStringList({"1", "2"}));
    EXPECT_EQ(m_4d->SeriesCombo()->currentIndex(), 0);
    EXPECT_EQ(ComboTexts(m_4d->FrameCombo()), Numbers(1, 20));
    EXPECT_EQ(m_4d->FrameCombo()->currentIndex(), 0);
    EXPECT_EQ(At(a), 0);
    EXPECT_EQ(At(b), 0);
    EXPECT_EQ(m_4d->InfoBar()->GetDocument(), a);
    EXPECT_TRUE(m_4d->FrameCombo()->isEnabled());
    EXPECT_TRUE(m_4d->ZoomCombo()->isEnabled());
    EXPECT_TRUE(Enabled(vl4d::kCmdSortSeries));
    EXPECT_TRUE(Enabled(vl4d::kCmdCloseSeries));
    QApplication::processEvents();
    Keep(m_4d->grab().toImage(), "frame4d.png");

    // A cancelled picker leaves the window empty: the list is emptied before it opens.
    secwintest::ModalAnswers answers({Cancel()});
    // Execute is called directly because Import would answer with a selection and Done.
    m_4d->Registry().Execute(vl4d::kCmdImportSeries);
    EXPECT_TRUE(answers.AllUsed());
    ExpectEmpty();
}

// Each case first imports two good series and then a list that must be refused, so it proves both
// the message and that nothing of the earlier import survives.
TEST_F(Frame4D, AFailingImportShowsItsMessageAndLeavesTheWindowEmpty)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* longer = Open(files->file("long.dcm"));
    CVarloDICOMDoc* wider = Open(files->file("wide.dcm"));
    ASSERT_TRUE(longer && wider);
    // The selected row `which` loses its current image after the picker listed it: its image set
    // emptied, or (keeping its length) its current position on no frame.
    const auto emptyRow = [](int which, bool keepLength) {
        // The && counts only selected rows: seen goes up just when isSelected() is true. With a
        // and wider selected and which = 1, a takes count 0, wider matches at 1, and unselected
        // rows between them do not matter.
        return [which, keepLength](MCDlgImportSeries& picker) {
            int seen = 0;
            for (int row = 0; row < picker.m_list->GetItemCount(); ++row)
                if (picker.m_list->topLevelItem(row)->isSelected() && seen++ == which)
                    if (auto* doc = qobject_cast<CVarloDICOMDoc*>(picker.GetRowDocument(row))) {
                        // For 20 frames this sets position 20, one past the last valid 19, while
                        // the frame count stays 20. The length check therefore passes and the test
                        // reaches the check for a current image. ResetContents instead changes the
                        // count, so the length check answers first.
                        if (keepLength)
                            doc->m_ImageSet.m_nCurrentPosition = doc->GetFrameCount();
                        else
                            doc->ResetContents();
                    }
        };
    };
    // The cases also pin the order of the checks. In "first empty" the lengths differ as well, yet
    // the message is the one about the first document, so that check comes before the length
    // check. The documents are shared between cases and stay damaged, so order matters here too:
    // wider is emptied after the case that needs its size, and a only in the last one. Messages
    // are compared whole, with their four trailing spaces.
    const struct {
        const char* name;
        std::vector<MCDocument*> docs;
        std::function<void(MCDlgImportSeries&)> before;
        QString message;
    } cases[] = {
        {"20 and 21 frames", {a, longer}, {}, "Documents must have the same number of images    "},
        {"256 and 512 wide", {a, wider}, {}, "Images must have the same size    "},
        {"second empty", {a, b}, emptyRow(1, true), "One of the documents is empty    "},
        {"second emptied", {a, wider}, emptyRow(1, false), "Documents must have the same number of images    "},
        {"first empty", {a, longer}, emptyRow(0, false), "The first document is empty    "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No series of a good import before stays.
        CVarloDICOMDoc* good = Open(files->file("c.dcm"));
        // Opening the same file twice gives two separate documents, which match in length and size
        // and so pass the import checks.
        CVarloDICOMDoc* good2 = Open(files->file("c.dcm"));
        ASSERT_TRUE(good && good2);
        ASSERT_TRUE(Import({good, good2}));
        ASSERT_EQ(m_4d->GetSeriesCount(), 2u);
        // Moves the series index to 1, so that the 0 expected by ExpectEmpty can only come from a
        // reset.
        m_4d->Registry().Execute(vl4d::kCmdNextSeries);
        // Cleared after the good import, so the single message counted below belongs to the
        // refused one.
        m_messages.clear();
        m_icons.clear();
        ASSERT_TRUE(Import(c.docs, c.before));
        ASSERT_EQ(m_messages.size(), 1);
        EXPECT_EQ(m_messages[0], c.message);
        EXPECT_EQ(m_icons[0], MCMessageIcon::Error);
        ExpectEmpty();
    }
}

// Follows one rule through three ways of changing the frame, namely the combo, the commands and
// the slider: the imported series move together and the combo agrees with them.
TEST_F(Frame4D, FrameFivePutsEverySeriesOnPositionFourAndTheSliderMovesThemAll)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* c = Open(files->file("c.dcm"));
    ASSERT_TRUE(c);
    ASSERT_TRUE(Import({a, b, c}));
    m_4d->FrameCombo()->setCurrentIndex(4);   // "5"
    for (CVarloDICOMDoc* d : {a, b, c}) EXPECT_EQ(At(d), 4);
    EXPECT_EQ(m_4d->InfoBar()->GetDocument(), a);

    // The frame commands go through the combo.
    const struct {
        // The steps build on each other from position 4: 5, back to 4, 19 as the last of 20
        // frames, 0, then 1.
        int id;
        int expected;
    } steps[] = {{vl4d::kCmdNextFrame, 5},  {vl4d::kCmdPreviousFrame, 4}, {vl4d::kCmdLastFrame, 19},
                 {vl4d::kCmdFirstFrame, 0}, {vl4d::kCmdNextFrame, 1}};
    for (const auto& s : steps) {
        ASSERT_TRUE(m_4d->Registry().Execute(s.id)) << s.id;
        for (CVarloDICOMDoc* d : {a, b, c}) EXPECT_EQ(At(d), s.expected) << s.id;
        EXPECT_EQ(m_4d->FrameCombo()->currentIndex(), s.expected);
    }

    // The slider of the bar shows the current series after a series command; moving it moves
    // every series, not only its own.
    m_4d->Registry().Execute(vl4d::kCmdLastSeries);
    // The bar must hold the last series before the slider is moved; otherwise the test would not
    // show that a slider bound to c also moves a and b.
    ASSERT_EQ(m_4d->InfoBar()->GetDocument(), c);
    m_4d->InfoBar()->Slider()->setValue(12);
    for (CVarloDICOMDoc* d : {a, b, c}) EXPECT_EQ(At(d), 12);
    EXPECT_EQ(m_4d->FrameCombo()->currentIndex(), 12);
    // A frame change puts the bar back on the first series although the current series is still
    // the third, so the bar's document cannot be used to tell which series is current.
    EXPECT_EQ(m_4d->InfoBar()->GetDocument(), a);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 2u);   // the series stays
}

// Walks the window through its series and frames and compares all eight step commands after each
// move.
TEST_F(Frame4D, TheSeriesAndFrameCommandsEnableByPosition)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* c = Open(files->file("c.dcm"));
    ASSERT_TRUE(c);
    EXPECT_TRUE(Enabled(vl4d::kCmdImportSeries));
    EXPECT_TRUE(Enabled(vl4d::kCmdHelp));
    ExpectEmpty();
    // Relies on the eight step commands having consecutive numbers, from First series to Last
    // frame. The table check below does the same, so a command inserted between them would break
    // both loops.
    for (int id = vl4d::kCmdFirstSeries; id <= vl4d::kCmdLastFrame; ++id) EXPECT_FALSE(Enabled(id)) << id;

    ASSERT_TRUE(Import({a, b, c}));
    // Enabled First, Previous, Next, Last series; then First, Previous, Next, Last frame.
    const struct {
        // Each row starts where the one before ended, so the rows cannot be reordered. Last frame
        // leads to 19 and switches off Next and Last frame; Previous frame leads to 18 and
        // switches them on again, and the three series steps that follow keep 18.
        int command;   // run first (0 none)
        std::size_t series;
        int frame;
        bool on[8];
    } rows[] = {
        {0, 0, 0, {false, false, true, true, false, false, true, true}},
        {vl4d::kCmdNextSeries, 1, 0, {true, true, true, true, false, false, true, true}},
        {vl4d::kCmdNextSeries, 2, 0, {true, true, false, false, false, false, true, true}},
        {vl4d::kCmdLastFrame, 2, 19, {true, true, false, false, true, true, false, false}},
        {vl4d::kCmdPreviousFrame, 2, 18, {true, true, false, false, true, true, true, true}},
        {vl4d::kCmdPreviousSeries, 1, 18, {true, true, true, true, true, true, true, true}},
        {vl4d::kCmdFirstSeries, 0, 18, {false, false, true, true, true, true, true, true}},
        {vl4d::kCmdLastSeries, 2, 18, {true, true, false, false, true, true, true, true}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        if (r.command) {
            ASSERT_TRUE(m_4d->Registry().Execute(r.command));
        }
        EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), r.series);
        EXPECT_EQ(m_4d->SeriesCombo()->currentIndex(), static_cast<int>(r.series));
        // A frame step gives the bar the first series, a series step the current one.
        const bool frameStep = r.command >= vl4d::kCmdFirstFrame && r.command <= vl4d::kCmdLastFrame;
        // The first row runs no command, and its 0 lies outside the frame range, so it expects the
        // bar on the current series, which is the first one after an import.
        EXPECT_EQ(m_4d->InfoBar()->GetDocument(), frameStep ? a : m_4d->GetSeries(r.series));
        EXPECT_EQ(m_4d->GetCurrentDocument(), a);   // the routing stays on the first series
        EXPECT_EQ(At(a), r.frame);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(Enabled(vl4d::kCmdFirstSeries + i), r.on[i]) << vl4d::kCmdFirstSeries + i;
    }
    // A disabled step sent anyway does nothing.
    m_4d->OnSeriesStep(vl4d::kCmdNextSeries);
    // The handler was called directly, past the registry. The window stood on the last of three
    // series, so a step that did not check its position would have left index 2.
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 2u);
    // The series combo chooses the series too.
    m_4d->SeriesCombo()->setCurrentIndex(0);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 0u);
    EXPECT_EQ(m_4d->InfoBar()->GetDocument(), a);
}

// Closing the series empties the window but neither hides it nor closes the documents, so a new
// import can follow at once.
TEST_F(Frame4D, CloseWindowKeepsTheWindowOpenAndEmpty)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b}));
    // An uneven zoom is put in the combo first, so the 100 % expected below shows that closing the
    // series resets it.
    m_4d->UpdateZoomCombo(1.37);
    ASSERT_TRUE(m_4d->Registry().Execute(vl4d::kCmdCloseSeries));
    EXPECT_TRUE(m_4d->isVisible());
    ExpectEmpty();
    EXPECT_EQ(m_4d->ZoomCombo()->currentText(), "100.00 %");
    EXPECT_EQ(Documents().size(), 2);   // the documents stay open
    EXPECT_TRUE(Enabled(vl4d::kCmdImportSeries));

    // Help opens the window's topic.
    struct HelpShell : MCUiShell {
        void ShowHelp(int id) override { topic = id; }
        int topic = 0;
    } shell;
    // The shell is a global pointer to a local object here, so it has to be cleared again before
    // the test returns.
    SetUiShell(&shell);
    m_4d->Registry().Execute(vl4d::kCmdHelp);
    SetUiShell(nullptr);
    EXPECT_EQ(shell.topic, 99200);
}

// Sets the running state by hand with no real playback behind it, which lets the test choose when
// the run ends and look at the window in between.
TEST_F(Frame4D, WhilePlaybackOrExportRunsTheRebuildingCommandsAreRefusedAndClosingWaits)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b}));
    bool finished = false;
    QObject::connect(m_4d.get(), &MCFrame4D::finished, [&finished] { finished = true; });
    m_4d->SetPlayingOrExporting(true);
    theApp.m_nCurrentTool = 16;
    for (int id : {vl4d::kCmdImportSeries, vl4d::kCmdSortSeries, vl4d::kCmdCloseSeries, vl4d::kCmdTilesMode})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(vl4d::kCmdNextSeries));
    // Sent past the disabled button: no picker opens and the list stays.
    QPointer<QWidget> opened;
    // If a picker did open, its own event loop would fire this shot and close it, so the test
    // cannot hang. With none open, the shot waits for processEvents below and finds no modal
    // widget.
    QTimer::singleShot(0, [&opened] {
        opened = QApplication::activeModalWidget();
        if (opened) opened->close();
    });
    m_4d->Registry().Execute(vl4d::kCmdImportSeries);
    m_4d->Registry().Execute(vl4d::kCmdCloseSeries);
    QApplication::processEvents();
    EXPECT_EQ(opened.data(), nullptr);
    EXPECT_EQ(m_4d->GetSeriesCount(), 2u);

    // Closing asks the run to end (playback ends when the pan tool is current) and waits.
    m_4d->close();
    QApplication::processEvents();
    EXPECT_TRUE(m_4d->isVisible());
    EXPECT_FALSE(finished);
    // The close is remembered as a request: the window stays visible with both series until the
    // run reports its end, and only then finishes and empties.
    EXPECT_TRUE(m_4d->IsStopRequested());
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
    EXPECT_EQ(m_4d->GetSeriesCount(), 2u);
    m_4d->SetPlayingOrExporting(false);   // the run reports its end
    EXPECT_TRUE(m_4d->isVisible());       // from the event loop, after the run has returned
    QApplication::processEvents();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(m_4d->isVisible());
    EXPECT_EQ(m_4d->GetSeriesCount(), 0u);
}

// The counterpart with a real playback. The run has ended by the time close() returns, but the
// window itself goes only when the event loop runs.
TEST_F(Frame4D, ClosingWhileTheViewPlaysEndsThePlaybackThenTheWindow)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b}));
    auto* view = qobject_cast<MCView4D*>(m_4d->GetView4D());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), a);
    // Playback starts from the second series, so the index 1 checked after closing differs from
    // the 0 of a fresh import and of an emptied window.
    m_4d->Registry().Execute(vl4d::kCmdNextSeries);
    bool finished = false;
    QObject::connect(m_4d.get(), &MCFrame4D::finished, [&finished] { finished = true; });
    ASSERT_TRUE(m_4d->Registry().Execute(vl4d::kCmdPlayLoop));
    ASSERT_TRUE(m_4d->IsPlayingOrExporting());
    EXPECT_EQ(theApp.m_nCurrentTool, 16);
    for (int id : {vl4d::kCmdImportSeries, vl4d::kCmdSortSeries, vl4d::kCmdCloseSeries, vl4d::kCmdTilesMode})
        EXPECT_FALSE(Enabled(id)) << id;
    // Waits in the event loop, so playback can advance before the window is closed in the middle
    // of it.
    QTest::qWait(250);   // a few steps
    m_4d->close();
    EXPECT_FALSE(m_4d->IsPlayingOrExporting());
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 1u);   // restored before the window empties
    QApplication::processEvents();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(m_4d->isVisible());
    // The view must let go of its document as well, since the documents live on in the main window
    // and may be closed there later.
    EXPECT_EQ(view->GetDocument(), nullptr);
}

TEST_F(Frame4D, TheMainWindowsCommandRunsTheWindowModalUntilItCloses)
{
    VL_REQUIRE_PYDICOM();
    // Starts from another tool, so that finding 1 while the window is open shows a real change.
    theApp.m_nCurrentTool = 2;
    ASSERT_TRUE(Enabled(kCmdMultiSeriesViewer));
    QPointer<QWidget> seen;
    QString title;
    int tool = 0;
    // The command blocks until the window closes, so the checks on the open window have to run
    // from its event loop. The tool is read there too, because its value matters while the window
    // is up. The captured locals outlive the shot because Run returns only after the window has
    // closed.
    QTimer::singleShot(0, [&] {
        seen = QApplication::activeModalWidget();
        tool = theApp.m_nCurrentTool;
        if (auto* f = qobject_cast<MCFrame4D*>(seen.data())) {
            title = f->windowTitle();
            f->close();
        }
    });
    ASSERT_TRUE(Run(kCmdMultiSeriesViewer));
    EXPECT_EQ(title, "Multi-series (4D) Viewer");
    EXPECT_EQ(tool, 1);   // Pan Hand
    EXPECT_EQ(seen.data(), nullptr);   // destroyed when the command ended

    // A single-frame document does not open it.
    const QString one = m_dir.file("one.dcm");
    ASSERT_TRUE(secwintest::WriteFrames(one, 1));
    CVarloDICOMDoc* single = Open(one);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetFrameCount(), 1);
    const QList<CChildFrame*> children = m_frame->ChildFrames();
    // The command's state depends on the active document, so the window of the single-frame file
    // is brought to the front before asking.
    for (int i = 0; i < children.size(); ++i)
        if (children[i]->GetDocument() == single) m_frame->ActivateWindowAt(i);
    QApplication::processEvents();
    EXPECT_FALSE(Enabled(kCmdMultiSeriesViewer));
}

TEST_F(Frame4D, StaysAboveTheMainWindowItBlocks)
{
    MCDlg4DStarter starter;
    secwintest::ExpectStartedWindowStaysAbove<MCFrame4D>(starter, *m_frame);
}

// ---- Sort series -----------------------------------------------------------------------------

TEST(SortSeriesTarget, TheFourMovesOverFourRows)
{
    // The function computes only the target row, so no window is needed. A result of -1 means no
    // move: a row already at that end, no selection (-1), a row past the last of four (4), or a
    // command that is not one of the four moves.
    const struct {
        int row;
        int command;
        int to;
    } cases[] = {
        {2, kCmdMoveFirst, 0}, {0, kCmdMoveFirst, -1}, {2, kCmdMoveUp, 1},   {0, kCmdMoveUp, -1},
        {1, kCmdMoveDown, 2},  {3, kCmdMoveDown, -1},  {1, kCmdMoveLast, 3}, {3, kCmdMoveLast, -1},
        {-1, kCmdMoveUp, -1},  {4, kCmdMoveUp, -1},    {1, kCmdZoomCombo, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(VLSortSeriesTarget(c.row, 4, c.command), c.to) << c.row << " " << c.command;
}

// Adds two more documents, both opened from the same file. Their acquisition times are equal, so
// the tests take the starting order from the window instead of assuming which of the two comes
// first.
class SortSeries : public Frame4D {
protected:
    void SetUp() override
    {
        Frame4D::SetUp();
        if (!files) return;
        c = Open(files->file("c.dcm"));
        d = Open(files->file("c.dcm"));
        ASSERT_TRUE(c && d);
    }
    // The documents in the order the dialog's "#" column and its rows show them.
    static std::vector<CVarloDICOMDoc*> Rows(MCDlgSortSeries& dialog)
    {
        // Reads the order from the document pointer stored in each row's first column and compares
        // it with m_series, so a move that updated only the list or only the vector fails here.
        // Rows that are not DICOM carry no pointer and would come back as null.
        std::vector<CVarloDICOMDoc*> docs;
        for (int row = 0; row < dialog.m_list->GetItemCount(); ++row) {
            EXPECT_EQ(dialog.m_list->GetItemText(row, 0), QString::number(row + 1));
            docs.push_back(static_cast<CVarloDICOMDoc*>(dialog.m_list->topLevelItem(row)->data(0, Qt::UserRole).value<void*>()));
        }
        for (std::size_t i = 0; i < dialog.m_series.size(); ++i) EXPECT_EQ(docs[i], dialog.m_series[i].data());
        return docs;
    }
    static QAction* Button(MCDlgSortSeries& dialog, int id)
    {
        return dialog.m_pToolbar->findChild<QAction*>(QString::number(id));
    }
    CVarloDICOMDoc* c = nullptr;
    CVarloDICOMDoc* d = nullptr;
};

TEST_F(SortSeries, TheFourMovesWithAndWithoutASelectedRow)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b, c, d}));
    using Docs = std::vector<CVarloDICOMDoc*>;
    const Docs start{m_4d->GetSeries(0), m_4d->GetSeries(1), m_4d->GetSeries(2), m_4d->GetSeries(3)};
    // Builds an expected order from starting positions: order({2, 0, 1, 3}) is the third series
    // first, then the first, second and fourth.
    const auto order = [&start](std::initializer_list<int> idx) {
        Docs docs;
        for (int i : idx) docs.push_back(start[static_cast<std::size_t>(i)]);
        return docs;
    };
    // A move takes the selection with it: row 2 moved first ends as row 0, and the rows it passed
    // shift down by one. A move that is not possible leaves both the order and the selection as
    // they were.
    const struct {
        int row;   // selected before the move, -1 none
        int command;
        Docs after;
        int selected;
    } cases[] = {
        {2, kCmdMoveFirst, order({2, 0, 1, 3}), 0}, {0, kCmdMoveFirst, order({0, 1, 2, 3}), 0},
        {2, kCmdMoveUp, order({0, 2, 1, 3}), 1},    {0, kCmdMoveUp, order({0, 1, 2, 3}), 0},
        {1, kCmdMoveDown, order({0, 2, 1, 3}), 2},  {3, kCmdMoveDown, order({0, 1, 2, 3}), 3},
        {1, kCmdMoveLast, order({0, 2, 3, 1}), 3},  {3, kCmdMoveLast, order({0, 1, 2, 3}), 3},
        {-1, kCmdMoveFirst, order({0, 1, 2, 3}), -1}, {-1, kCmdMoveUp, order({0, 1, 2, 3}), -1},
        {-1, kCmdMoveDown, order({0, 1, 2, 3}), -1},  {-1, kCmdMoveLast, order({0, 1, 2, 3}), -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "row " << k.row << " command " << k.command);
        // A new dialog copies the window's list for each case, so no case sees the moves of an
        // earlier one.
        MCDlgSortSeries dialog(m_4d.get());
        dialog.OnInitDialog();
        ASSERT_EQ(Rows(dialog), start);
        if (k.row >= 0) dialog.m_list->topLevelItem(k.row)->setSelected(true);
        ASSERT_NE(Button(dialog, k.command), nullptr);
        Button(dialog, k.command)->trigger();
        EXPECT_EQ(Rows(dialog), k.after);
        EXPECT_EQ(dialog.GetSelectedRow(), k.selected);
        if (k.after != start) {   // a move focuses the moved row
            EXPECT_EQ(dialog.m_list->currentItem(), dialog.m_list->topLevelItem(k.selected));
        }
        EXPECT_EQ(dialog.m_list->GetItemCount(), 4);
    }
    EXPECT_EQ(m_4d->GetSeriesList(), start);   // the window's list is the dialog's copy
}

TEST_F(SortSeries, OkWithTheOrderReversedMakesTheLastSeriesNumberOneAndCurrent)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b, c}));
    const std::vector<CVarloDICOMDoc*> before = m_4d->GetSeriesList();
    // Leaves the first series and the first frame, so the zeros expected after OK show that the
    // new order resets both.
    m_4d->Registry().Execute(vl4d::kCmdNextSeries);
    m_4d->FrameCombo()->setCurrentIndex(3);
    QImage shot;
    secwintest::ModalAnswers answers({[&shot](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgSortSeries*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Sort series");
        EXPECT_EQ(dialog->m_list->GetItemText(0, 1), "Phase^Test");
        EXPECT_EQ(dialog->m_list->GetItemText(0, 4), "Phase A");
        EXPECT_EQ(dialog->m_list->GetItemText(2, 6), "080200");
        EXPECT_FALSE(dialog->m_btnPreview->isEnabled());
        // Two moves reverse three rows. Taking row 2 to the top turns 0 1 2 into 2 0 1; row 2 is
        // then the old second series, and moving it up gives 2 1 0.
        dialog->m_list->topLevelItem(2)->setSelected(true);
        dialog->findChild<QToolBar*>()->findChild<QAction*>(QString::number(kCmdMoveFirst))->trigger();
        // The moved row is still selected at the top, so the selection is cleared to leave row 2
        // as the only one for the next move.
        dialog->m_list->clearSelection();
        dialog->m_list->topLevelItem(2)->setSelected(true);
        dialog->findChild<QToolBar*>()->findChild<QAction*>(QString::number(kCmdMoveUp))->trigger();
        // Taken before OK, while the dialog is still on screen; the image is kept once the command
        // has returned.
        shot = dialog->grab().toImage();
        dialog->findChild<QPushButton*>(QString::number(IDOK))->click();
    }});
    ASSERT_TRUE(m_4d->Registry().Execute(vl4d::kCmdSortSeries));
    ASSERT_TRUE(answers.AllUsed());
    Keep(shot, "sortseries.png");
    const std::vector<CVarloDICOMDoc*> reversed{before[2], before[1], before[0]};
    EXPECT_EQ(m_4d->GetSeriesList(), reversed);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 0u);
    EXPECT_EQ(m_4d->GetCurrentDocument(), before[2]);
    EXPECT_EQ(m_4d->GetCurrentSeriesDocument(), before[2]);
    EXPECT_EQ(m_4d->InfoBar()->GetDocument(), before[2]);
    EXPECT_EQ(ComboTexts(m_4d->SeriesCombo()), QStringList({"1", "2", "3"}));
    EXPECT_EQ(m_4d->SeriesCombo()->currentIndex(), 0);
    EXPECT_EQ(m_4d->FrameCombo()->currentIndex(), 0);
    for (CVarloDICOMDoc* doc : before) EXPECT_EQ(At(doc), 0);
}

// The dialog really changes its own order before Cancel, so the unchanged list, series and frame
// show that only OK writes back to the window.
TEST_F(SortSeries, CancelChangesNothing)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(Import({a, b, c}));
    m_4d->Registry().Execute(vl4d::kCmdNextSeries);
    m_4d->FrameCombo()->setCurrentIndex(5);
    const std::vector<CVarloDICOMDoc*> before = m_4d->GetSeriesList();
    secwintest::ModalAnswers answers({[](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgSortSeries*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->m_list->topLevelItem(0)->setSelected(true);
        dialog->findChild<QToolBar*>()->findChild<QAction*>(QString::number(kCmdMoveLast))->trigger();
        dialog->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
    }});
    ASSERT_TRUE(m_4d->Registry().Execute(vl4d::kCmdSortSeries));
    ASSERT_TRUE(answers.AllUsed());
    EXPECT_EQ(m_4d->GetSeriesList(), before);
    EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 1u);
    EXPECT_EQ(m_4d->SeriesCombo()->currentIndex(), 1);
    EXPECT_EQ(m_4d->FrameCombo()->currentIndex(), 5);
    EXPECT_EQ(m_4d->GetCurrentDocument(), before[0]);
    for (CVarloDICOMDoc* doc : before) EXPECT_EQ(At(doc), 5);
}

TEST_F(SortSeries, PreviewIsEnabledOnlyForDicomRows)
{
    VL_REQUIRE_PYDICOM();
    const QString png = m_dir.file("picture.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(png));
    auto* other = Open(png);
    ASSERT_TRUE(other);
    ASSERT_FALSE(MCDlgDocumentPicker::IsDicomData(other));
    MCDlgSortSeries dialog(m_4d.get());   // an empty window: nothing copied
    ASSERT_TRUE(dialog.m_series.empty());
    // The list is set by hand before OnInitDialog, which fills the rows from it. This way a
    // picture can stand beside a DICOM document without going through an import.
    dialog.m_series = {a, other};
    dialog.OnInitDialog();
    EXPECT_FALSE(dialog.m_btnPreview->isEnabled());
    EXPECT_EQ(dialog.m_list->GetItemText(1, 1), "(is not a dicom file)");
    // The row of the picture stores no document pointer, which leaves Preview nothing to open.
    EXPECT_FALSE(dialog.m_list->topLevelItem(1)->data(0, Qt::UserRole).isValid());
    dialog.m_list->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(dialog.m_btnPreview->isEnabled());
    dialog.m_list->clearSelection();
    dialog.m_list->topLevelItem(1)->setSelected(true);
    EXPECT_FALSE(dialog.m_btnPreview->isEnabled());
    dialog.m_list->clearSelection();
    EXPECT_FALSE(dialog.m_btnPreview->isEnabled());

    // Preview... shows the row's current data set and hands the focus back to the list.
    dialog.show();
    dialog.m_list->topLevelItem(0)->setSelected(true);
    QString previewed;
    secwintest::ModalAnswers answers({[&previewed](QWidget* w) {
        previewed = w->metaObject()->className();
        static_cast<QDialog*>(w)->reject();
    }});
    dialog.m_btnPreview->click();
    EXPECT_TRUE(answers.AllUsed());
    EXPECT_EQ(previewed, "MCDlgStudyPreview");
    // A widget has focus only in an active window, and some platforms do not activate a test's
    // window, so the focus is required only when the dialog is active.
    EXPECT_TRUE(dialog.m_list->hasFocus() || !dialog.isActiveWindow());
}

}  // namespace
