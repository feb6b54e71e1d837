// The Colors, Annotations and Navigation panes over real documents (pydicom fixtures and a PNG),
// made without dock frames, and the main frame's fan-out to the seven Colors and Annotations
// panes of the main frame and the secondary windows.
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <memory>

#include "app/childframe.h"
#include "app/dlgcolors.h"
#include "app/dlgfont.h"
#include "app/dlgnavigation.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"
#include "ui/btnnavigator.h"
#include "ui/colordialog.h"
#include "ui/dlgselectcolor.h"
#include "ui/fontcombo.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

using namespace vltest;

namespace {

// argv: folder. Three 16 x 16 images: 8-bit grey 0..255, the same with a rescale intercept of
// -100 (modality values -100..155), and signed 16-bit CT values from -1000 to 3000.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
def write(name, pixels, bits, signed, extra):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.77.' + str(len(name))
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'OT'; ds.PatientName = 'Pane^Test'; ds.PatientID = 'P1'
    ds.StudyInstanceUID = '1.2.3.4'; ds.SeriesInstanceUID = '1.2.3.4.' + str(len(name))
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 16
    ds.BitsAllocated = ds.BitsStored = bits; ds.HighBit = bits - 1; ds.PixelRepresentation = 1 if signed else 0
    for k, v in extra.items(): setattr(ds, k, v)
    ds.PixelData = pixels.tobytes()
    ds.save_as(os.path.join(folder, name), write_like_original=False)
write('grey8.dcm', np.arange(256, dtype=np.uint8), 8, False, {})
write('rescaled8.dcm', np.arange(256, dtype=np.uint8), 8, False,
      {'RescaleIntercept': '-100', 'RescaleSlope': '1', 'Modality': 'CT'})
write('signed16.dcm', np.linspace(-1000, 3000, 256).round().astype('<i2'), 16, True, {'Modality': 'CT'})
)PY";

// A secondary window as the fan-out sees it: a window carrying a Colors and an Annotations pane.
class FakeSecondary : public IVLSecondaryFrame {
public:
    // The panes get the main frame as host but this window as parent, so Qt deletes them with the
    // window and the plain pointers need no clean-up. Without panes both pointers stay null, as in
    // a secondary window that has not shown them yet.
    FakeSecondary(CMainFrame* host, bool withPanes)
    {
        if (!withPanes) return;
        colors = new MCDlgColors(host, &window);
        font = new MCDlgFont(host, &window);
    }
    QWidget* GetWindow() override { return &window; }
    std::vector<MCView*> GetViews() override { return {}; }
    QWidget window;
    MCDlgColors* colors = nullptr;
    MCDlgFont* font = nullptr;
};

// The application's answer to the grey value picker, installed as the program installs it.
class DisplayColorShell : public MCUiShell {
public:
    // Registered for the lifetime of the object. The destructor puts back null, so no pointer to a
    // dead local is left behind for the next test.
    DisplayColorShell() { SetUiShell(this); }
    ~DisplayColorShell() override { SetUiShell(nullptr); }
    bool GetActiveDisplayColor(long value, QRgb* color) const override { return ActiveDisplayColor(value, color); }
};

// Takes the middle of the widget to stay clear of a border, and cuts off the alpha byte:
// 0xFF4D4D4D is returned as 0x4D4D4D.
QRgb CentrePixel(QWidget* w)
{
    const QImage img = w->grab().toImage();
    return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

// Kept free of the GoogleTest base so that the rows of the edge case table can work on it through
// a plain reference. The test classes below join it to ::testing::Test.
class SmallPanesFixture {
public:
    // The tool and both styles are globals that outlive a test, so they are reset before the frame
    // and its panes are made from them. The function returns void because ASSERT_TRUE needs that.
    void SetUpFrame()
    {
        vltest::UseTestProfile(m_profileDir);
        VLRegisterToolCommands(VLAppCommands());
        MCColorDialog::ResetCustomColors();
        theApp.m_nCurrentTool = 1;
        theApp.m_annotationStyle = MCAnnotationStyle{};
        theApp.m_measurementStyle = MCMeasurementStyle{};
        m_frame = apptest::ShowMainFrame(QSize(1200, 800));
        ASSERT_TRUE(m_frame);
        // What the pane factory does on first show: the pane inside the frame's dock.
        m_colors = Dock<MCDlgColors>(vlshell::kPaneColors);
        m_font = Dock<MCDlgFont>(vlshell::kPaneAnnotations);
        m_nav = Dock<MCDlgNavigation>(vlshell::kPaneNavigation);
    }
    // Documents close first, while the frame and its panes still exist. Then the frame's pointers
    // to secondary windows are cleared, the frame is destroyed, and the test profile is dropped
    // last, so nothing in the frame outlives its settings.
    void TearDownFrame()
    {
        apptest::CloseDocuments(m_frame.get());
        if (m_frame) {
            // Five slots, 0 to 4, and the comparison window has its own setter. The frame holds
            // plain pointers to windows that it does not own.
            for (int i = 0; i < 5; ++i) m_frame->SetSecondaryFrame(i, nullptr);
            m_frame->SetCompareFrame(nullptr);
        }
        m_frame.reset();
        vltest::DropTestProfile();
        theApp.m_nCurrentTool = 1;
    }
    // The frame is the pane's host and the dock its parent, so pane and dock are deleted with the
    // frame and the caller must not delete the result.
    template <typename Pane>
    Pane* Dock(int id)
    {
        auto* dock = new QDockWidget(m_frame.get());
        dock->setObjectName(QStringLiteral("Pane%1").arg(id));
        auto* pane = new Pane(m_frame.get(), dock);
        dock->setWidget(pane);
        m_frame->addDockWidget(Qt::RightDockWidgetArea, dock);
        dock->show();
        return pane;
    }
    // Reports through its result so that the caller can stop with ASSERT_TRUE; the EXPECT adds
    // what Python wrote to its error output. The PNG has one colour with unequal channels, so it
    // cannot pass for a grey image.
    bool MakeFixtures()
    {
        const ToolResult r = RunPython(kWriter, {m_data.path()});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        QImage png(16, 16, QImage::Format_RGB32);
        png.fill(qRgb(200, 40, 10));
        return r.exitCode == 0 && png.save(m_data.file("colour.png"));
    }
    // Gives null when the file did not open as this document type. Posted events are run first, so
    // the panes have had their chance to follow the new document.
    CVarloDICOMDoc* Open(const QString& name)
    {
        auto* doc = qobject_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(m_data.file(name)));
        QApplication::processEvents();
        return doc;
    }
    // Runs step while a modal dialog is answered by action; fails when none appears.
    void WithModal(const std::function<void()>& step, std::function<void(QWidget*)> action)
    {
        bool seen = false;
        // Set up before the step, because a modal dialog keeps the step from returning until it is
        // closed. The action therefore has to accept or reject it.
        ModalDriver driver({[&](QWidget* w) {
            seen = true;
            action(w);
        }});
        step();
        EXPECT_TRUE(seen) << "no dialog opened";
    }
    // Runs step and fails when it opens any modal dialog (which is then closed).
    void WithoutModal(const std::function<void()>& step)
    {
        bool seen = false;
        ModalDriver driver({[&](QWidget* w) {
            seen = true;
            // Closes the unwanted dialog so that the step can return and the failure is reported
            // instead of a hang.
            static_cast<QDialog*>(w)->reject();
        }});
        step();
        // Also catches a dialog opened by a posted event, as the driver is still alive here.
        QApplication::processEvents();
        EXPECT_FALSE(seen) << "a dialog opened";
    }

    // Members are destroyed in reverse order, so both folders outlast the frame declared after
    // them.
    ScratchDir m_profileDir;
    ScratchDir m_data;
    std::unique_ptr<CMainFrame> m_frame;
    MCDlgColors* m_colors = nullptr;
    MCDlgFont* m_font = nullptr;
    MCDlgNavigation* m_nav = nullptr;
};

class SmallPanesTest : public ::testing::Test, public SmallPanesFixture {
protected:
    void SetUp() override { SetUpFrame(); }
    void TearDown() override { TearDownFrame(); }
};

// Chooses the foreground through the grey value picker, moving it to pick; returns the range and
// start the picker opened with.
struct PickerSeen {
    int min = 0, max = 0;
    long start = 0;
    QRgb swatch = 0;   // the picker's own swatch after the move
};
PickerSeen PickGreyForeground(SmallPanesFixture& t, int pick)
{
    PickerSeen seen;
    t.WithModal([&] { t.m_colors->OnChooseForeground(); },
                [&](QWidget* w) {
                    auto* picker = qobject_cast<MCDlgSelectColor*>(w);
                    ASSERT_NE(picker, nullptr) << "not the grey value picker";
                    // Read before the slider moves, so the start is the picker's own choice. The
                    // swatch stays 0 until it is read after the move.
                    seen = {picker->m_nMin, picker->m_nMax, picker->m_nValue};
                    picker->GetSlider()->setValue(pick);
                    seen.swatch = picker->GetSwatchColor() & 0xFFFFFF;
                    static_cast<QDialog*>(picker)->accept();
                });
    return seen;
}

// ---- the edge cases, one scenario per row ---------------------------------------------------
struct EdgeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    // False for rows that open no file; those run without Python and pydicom too.
    bool needsFixtures;
    std::function<void(SmallPanesFixture&)> run;
};
// Found by GoogleTest through the argument's type, so messages show the row's name instead of the
// raw bytes of the struct.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

const EdgeCase kEdgeCases[] = {
    {"RadiusSpinStaysWithin0To5AndActualAtZero", false,
     [](SmallPanesFixture& t) {
         // The step counts against the radius: -1 raises it and +1 lowers it. Eight steps up from
         // 0 stop at 5, and nine down from there stop at 0.
         MCDlgColors* p = t.m_colors;
         for (int i = 0; i < 8; ++i) p->OnRadiusSpin(-1);   // up arrow
         EXPECT_EQ(p->RadiusEdit()->text(), "5");
         EXPECT_EQ(t.m_frame->m_nEyedropperRadius, 5);
         p->ValueCombo()->setCurrentIndex(3);
         // The handler is called directly after the index is set, so the test does not depend on
         // which signal of the combo box leads to it.
         p->OnValueModeChanged(3);
         EXPECT_EQ(t.m_frame->m_nEyedropperMode, 3);
         for (int i = 0; i < 9; ++i) p->OnRadiusSpin(+1);   // down arrow
         EXPECT_EQ(p->RadiusEdit()->text(), "0");
         EXPECT_EQ(t.m_frame->m_nEyedropperRadius, 0);
         // At radius 0 the box falls back to this entry and is locked, although entry 3 was chosen
         // before.
         EXPECT_EQ(p->ValueCombo()->currentText(), "Actual");
         EXPECT_FALSE(p->ValueCombo()->isEnabled());
         p->OnRadiusSpin(-1);
         EXPECT_EQ(p->RadiusEdit()->text(), "1");
     }},
    {"NoDocumentShowsWhiteAndBlackAndChoosesNothing", false,
     [](SmallPanesFixture& t) {
         MCDlgColors* p = t.m_colors;
         p->RedrawSwatches();
         EXPECT_EQ(CentrePixel(p->ForegroundSwatch()), 0xFFFFFFu);
         EXPECT_EQ(CentrePixel(p->BackgroundSwatch()), 0x000000u);
         EXPECT_FALSE(p->ForegroundSwatch()->isEnabled());
         // Swap stays enabled without a document, unlike the swatches, so its handler has to cope
         // with having nothing to swap.
         EXPECT_TRUE(p->SwapButton()->isEnabled());
         t.WithoutModal([&] {
             p->OnChooseForeground();
             p->OnChooseBackground();
             p->OnSwap();
         });
         EXPECT_EQ(CentrePixel(p->ForegroundSwatch()), 0xFFFFFFu);
     }},
    {"Grey8BitPickerSpans0To255", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("grey8.dcm");
         ASSERT_NE(doc, nullptr);
         doc->m_nForegroundValue = 0x0A0A0A;   // a grey colour form: the picker starts at its low byte
         // Must live while the picker is open, as it answers the picker's question for the colour
         // of a value.
         DisplayColorShell shell;
         const PickerSeen seen = PickGreyForeground(t, 77);
         EXPECT_EQ(seen.min, 0);
         EXPECT_EQ(seen.max, 255);
         // The low byte of 0x0A0A0A.
         EXPECT_EQ(seen.start, 10);
         EXPECT_EQ(seen.swatch, 0x4D4D4Du) << "the picker shows the document's colour of 77";
         // The picker stores the plain value, not a colour form. 77 is 0x4D, which gives the grey
         // 0x4D4D4D on both swatches.
         EXPECT_EQ(doc->GetForegroundValue(), 77);
         EXPECT_EQ(CentrePixel(t.m_colors->ForegroundSwatch()), 0x4D4D4Du) << "value 77 under the full window";
     }},
    {"Rescaled8BitPickerKeepsTheModalityRange", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("rescaled8.dcm");
         ASSERT_NE(doc, nullptr);
         // A negative pick shows that the slider works in modality values: the stored 0 to 255
         // less 100 give -100 to 155, and -50 has to arrive unchanged.
         const PickerSeen seen = PickGreyForeground(t, -50);
         EXPECT_EQ(seen.min, -100);
         EXPECT_EQ(seen.max, 155);
         EXPECT_EQ(doc->GetForegroundValue(), -50);
     }},
    {"Signed16BitPickerSpansTheImagesValues", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("signed16.dcm");
         ASSERT_NE(doc, nullptr);
         const PickerSeen seen = PickGreyForeground(t, -400);
         // The picker takes the range that the pixels really have, -1000 to 3000, and not the full
         // range of signed 16-bit numbers.
         EXPECT_EQ(seen.min, -1000);
         EXPECT_EQ(seen.max, 3000);
         EXPECT_EQ(seen.start, 3000) << "the foreground starts at the image's white";
         EXPECT_EQ(doc->GetForegroundValue(), -400);
     }},
    {"ColourImageChoosesWithTheColourDialog", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("colour.png");
         ASSERT_NE(doc, nullptr);
         t.WithModal([&] { t.m_colors->OnChooseBackground(); },
                     [](QWidget* w) {
                         auto* dlg = qobject_cast<QColorDialog*>(w);
                         ASSERT_NE(dlg, nullptr) << "not the colour dialog";
                         dlg->setCurrentColor(QColor(10, 20, 30));
                         dlg->accept();
                     });
         // Stored with blue in the high byte and red in the low one: red 10, green 20 and blue 30
         // give 1E 14 0A.
         EXPECT_EQ(doc->GetBackgroundValue(), 0x1E140A);
     }},
    {"SwapOnGrey8BitStoresGreys", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("grey8.dcm");
         ASSERT_NE(doc, nullptr);
         doc->m_nForegroundValue = 200;
         doc->m_nBackgroundValue = 10;
         // The swap also changes the form: the plain values 200 and 10 come out as the greys
         // 0xC8C8C8 and 0x0A0A0A, since 200 is 0xC8.
         t.m_colors->OnSwap();
         EXPECT_EQ(doc->GetBackgroundValue(), 0xC8C8C8);
         EXPECT_EQ(doc->GetForegroundValue(), 0x0A0A0A);
         EXPECT_EQ(CentrePixel(t.m_colors->ForegroundSwatch()), 0x0A0A0Au);
         EXPECT_EQ(CentrePixel(t.m_colors->BackgroundSwatch()), 0xC8C8C8u);
     }},
    {"SliderAt10Gives25AndPlusAt795Gives800", true,
     [](SmallPanesFixture& t) {
         CVarloDICOMDoc* doc = t.Open("grey8.dcm");
         ASSERT_NE(doc, nullptr);
         MCView* view = doc->GetView();
         ASSERT_NE(view, nullptr);
         QSlider* s = t.m_nav->Slider();
         // Down, move and up imitate a drag with the mouse, which ends at 25 even though the
         // position asked for was 10.
         s->setSliderDown(true);
         s->setSliderPosition(10);
         s->setSliderDown(false);
         EXPECT_EQ(s->sliderPosition(), 25);
         EXPECT_EQ(t.m_nav->m_nZoom, 25);
         // The slider and the pane count in percent, the view in a factor: 25 is 0.25, and 800
         // below is 8.0.
         EXPECT_DOUBLE_EQ(view->GetZoom(), 0.25);
         EXPECT_EQ(t.m_frame->GetZoomCombo()->currentIndex(), 0) << "the 25 % preset";
         // A position near the upper end: plus goes to 800 and no further, and a second plus
         // changes nothing. In the same way minus from 30 stops at 25.
         s->setSliderPosition(795);
         t.m_nav->OnPlus();
         EXPECT_EQ(s->sliderPosition(), 800);
         EXPECT_DOUBLE_EQ(view->GetZoom(), 8.0);
         t.m_nav->OnPlus();
         EXPECT_EQ(s->sliderPosition(), 800);
         s->setSliderPosition(30);
         t.m_nav->OnMinus();
         EXPECT_EQ(s->sliderPosition(), 25);
     }},
    {"DistanceToolShowsAndSetsOnlyTheMeasurementStyle", false,
     [](SmallPanesFixture& t) {
         // With a single face both styles would show the same text, and the check could not tell
         // which of them the pane reads.
         ASSERT_GE(t.m_font->FaceCombo()->count(), 2) << "needs two outline faces";
         const QString annotationFace = t.m_font->FaceCombo()->itemText(0);
         const QString measurementFace = t.m_font->FaceCombo()->itemText(1);
         theApp.m_annotationStyle = {annotationFace, 12, 0x00FF00, false, false, false};
         // Differs from the annotation style in face, size, colours, bold and underline, so a
         // value taken from the wrong style shows at once.
         theApp.m_measurementStyle = {measurementFace, 20, 0x0000FF, 0xFF0000, true, false, true};
         theApp.m_nCurrentTool = 14;
         // Setting the tool is not enough; this call makes the panes read the style that belongs
         // to it.
         t.m_frame->ApplyCurrentTool();
         MCDlgFont* p = t.m_font;
         EXPECT_EQ(p->FaceCombo()->currentText(), measurementFace);
         EXPECT_EQ(p->SizeCombo()->currentText(), "20");
         // Under tool 14 the swatch shows the distance colour, the first of the two colours in the
         // measurement style.
         EXPECT_EQ(p->ColorSwatch()->m_color, 0x0000FFu);
         EXPECT_TRUE(p->BoldButton()->isChecked());
         EXPECT_TRUE(p->UnderlineButton()->isChecked());
         // Without a document OnColor writes to the style itself, which the checks after the
         // dialog rely on.
         EXPECT_EQ(p->GetDocument(), nullptr);
         t.WithModal([&] { p->OnColor(); },
                     [](QWidget* w) {
                         auto* dlg = qobject_cast<QColorDialog*>(w);
                         ASSERT_NE(dlg, nullptr);
                         dlg->setCurrentColor(QColor(1, 2, 3));
                         dlg->accept();
                     });
         // Red 1, green 2 and blue 3 are stored as 0x030201. The angle colour next to it must keep
         // its value, as must the annotation style.
         EXPECT_EQ(theApp.m_measurementStyle.m_crDistanceColor, 0x030201u);
         EXPECT_EQ(theApp.m_measurementStyle.m_crAngleColor, 0xFF0000u);
         EXPECT_EQ(theApp.m_annotationStyle.m_crColor, 0x00FF00u);
         EXPECT_EQ(p->ColorSwatch()->m_color, 0x030201u);
         theApp.m_nCurrentTool = 17;
         t.m_frame->ApplyCurrentTool();
         EXPECT_EQ(p->FaceCombo()->currentText(), annotationFace);
         EXPECT_EQ(p->ColorSwatch()->m_color, 0x00FF00u);
     }},
};

class SmallPanesEdgeCase : public SmallPanesTest, public ::testing::WithParamInterface<EdgeCase> {};

// SetUp runs for each row, so a row starts with a new frame and reset globals and cannot depend on
// the row before it.
TEST_P(SmallPanesEdgeCase, Holds)
{
    if (GetParam().needsFixtures) {
        VL_REQUIRE_PYDICOM();
        // The files go into this test's own folder and are made just for the rows that open them.
        ASSERT_TRUE(MakeFixtures());
    }
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(Panes, SmallPanesEdgeCase, ::testing::ValuesIn(kEdgeCases), CaseName());


// ---- the fan-out ----------------------------------------------------------------------------
// The localizer, four extra windows and the comparison window beside the main frame's own pane:
// seven Colors and seven Annotations panes, and one window that has none yet.
class SmallPanesFanOutTest : public SmallPanesTest {
protected:
    // The base comes first because the panes need the frame as host. Slots 0 to 4 are filled in
    // order and the comparison window is added last, the order that AllColors relies on.
    void SetUp() override
    {
        SmallPanesTest::SetUp();
        for (int i = 0; i < 5; ++i) {
            m_secondary.push_back(std::make_unique<FakeSecondary>(m_frame.get(), true));
            m_frame->SetSecondaryFrame(i, m_secondary.back().get());
        }
        m_secondary.push_back(std::make_unique<FakeSecondary>(m_frame.get(), true));
        m_frame->SetCompareFrame(m_secondary.back().get());
    }
    // The base clears the frame's pointers and destroys the frame before the windows go, so the
    // frame does not keep a pointer to a destroyed one.
    void TearDown() override
    {
        SmallPanesTest::TearDown();
        m_secondary.clear();
    }
    std::vector<MCDlgColors*> AllColors() const
    {
        // The main frame's own pane, then slots 0 to 4, then the comparison window: the order in
        // which ColorsPanes() must return them.
        std::vector<MCDlgColors*> all{m_colors};
        for (const auto& f : m_secondary) all.push_back(f->colors);
        return all;
    }
    std::vector<std::unique_ptr<FakeSecondary>> m_secondary;
};

TEST_F(SmallPanesFanOutTest, SyncReachesAllSevenColorsPanesInOrder)
{
    const std::vector<MCDlgColors*> expected = AllColors();
    ASSERT_EQ(expected.size(), 7u);
    // Compares the pointers one by one, so a pane that is missing, doubled or out of place fails
    // here.
    EXPECT_EQ(m_frame->ColorsPanes(), expected);
    // A spin in the comparison window's pane reaches the main frame and every other pane.
    MCDlgColors* last = expected.back();
    last->OnRadiusSpin(-1);
    last->OnRadiusSpin(-1);
    last->ValueCombo()->setCurrentIndex(4);
    last->OnValueModeChanged(4);
    EXPECT_EQ(m_frame->m_nEyedropperRadius, 2);
    EXPECT_EQ(m_frame->m_nEyedropperMode, 4);
    for (MCDlgColors* p : expected) {
        // The stored radius and the shown text are checked separately, because a pane could update
        // one and not the other.
        EXPECT_EQ(p->m_nRadius, 2);
        EXPECT_EQ(p->RadiusEdit()->text(), "2");
        EXPECT_EQ(p->ValueCombo()->currentText(), "Max");
    }
}

TEST_F(SmallPanesFanOutTest, WindowsWithoutPanesAreSkipped)
{
    FakeSecondary bare(m_frame.get(), false);
    m_frame->SetSecondaryFrame(2, &bare);
    // A window parented to the main frame keeps its panes out of the main frame's own.
    auto* floating = new MCDlgColors(m_frame.get(), m_frame.get());
    EXPECT_EQ(m_frame->GetColorsPane(), m_colors);
    // Seven less the window in slot 2, whose pane pointers are null.
    EXPECT_EQ(m_frame->ColorsPanes().size(), 6u);
    EXPECT_EQ(m_frame->FontPanes().size(), 6u);
    m_frame->m_nEyedropperRadius = 4;
    // Hands the radius set on the frame to the panes in the fan-out. The floating pane is not
    // among them and keeps its 0. The two refresh calls after it only have to get past the window
    // without panes.
    m_frame->SyncColorsPanes();
    m_frame->RefreshColorsPanes();
    m_frame->RefreshFontPanes();
    EXPECT_EQ(m_colors->m_nRadius, 4);
    EXPECT_EQ(floating->m_nRadius, 0);
    // The bare window is a local of this test, so its slot is given back before it goes out of
    // scope.
    m_frame->SetSecondaryFrame(2, m_secondary[2].get());
    delete floating;
}

TEST_F(SmallPanesFanOutTest, APaneMadeLaterStartsWithTheSharedSettings)
{
    m_colors->OnRadiusSpin(-1);
    m_colors->OnRadiusSpin(-1);
    m_colors->ValueCombo()->setCurrentIndex(2);
    m_colors->OnValueModeChanged(2);
    // This window is not registered with the frame, so no fan-out reaches it. Its pane can have
    // the values 2 and "Mean" only by reading the frame's settings when it is made.
    FakeSecondary later(m_frame.get(), true);
    EXPECT_EQ(later.colors->RadiusEdit()->text(), "2");
    EXPECT_EQ(later.colors->ValueCombo()->currentText(), "Mean");
    EXPECT_FALSE(later.colors->RadiusEdit()->isEnabled()) << "no active document";
}

TEST_F(SmallPanesFanOutTest, FontChangesReachEveryAnnotationsPane)
{
    theApp.m_nCurrentTool = 17;
    MCDlgFont* last = m_secondary.back()->font;
    last->BoldButton()->setChecked(true);
    // setChecked() sends no clicked signal, so the handler is called by hand as a click would do.
    last->OnBold();
    const int sizeAt = last->SizeCombo()->findText("36");
    ASSERT_GE(sizeAt, 0);
    // Takes the index of the entry, not the size. findText gives -1 when the entry is missing,
    // hence the check before.
    last->OnSizeChosen(sizeAt);
    EXPECT_TRUE(theApp.m_annotationStyle.m_bBold);
    EXPECT_EQ(theApp.m_annotationStyle.m_nHeight, 36);
    EXPECT_EQ(m_frame->FontPanes().size(), 7u);
    for (MCDlgFont* p : m_frame->FontPanes()) {
        EXPECT_TRUE(p->BoldButton()->isChecked());
        EXPECT_EQ(p->SizeCombo()->currentText(), "36");
    }
}

// Which style a flag lands in depends on the tool: text and arrow the annotation style only,
// distance and angle the measurement style only, any other tool both.
struct FlagCase {
    // The name labels the test. The two flags are the values that italic must have in each style
    // afterwards.
    const char* name;
    int tool;
    bool annotation;
    bool measurement;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }
class SmallPanesFlagTest : public SmallPanesTest, public ::testing::WithParamInterface<FlagCase> {};

// The frame's set-up has reset both styles, so a false that is still there means the handler left
// that style alone.
TEST_P(SmallPanesFlagTest, ItalicGoesToTheToolsStyles)
{
    theApp.m_nCurrentTool = GetParam().tool;
    m_font->ItalicButton()->setChecked(true);
    m_font->OnItalic();
    EXPECT_EQ(theApp.m_annotationStyle.m_bItalic, GetParam().annotation);
    EXPECT_EQ(theApp.m_measurementStyle.m_bItalic, GetParam().measurement);
    // Holds for each row, since the tool's own style is among those the handler wrote to.
    EXPECT_TRUE(m_font->ItalicButton()->isChecked()) << "the pane shows the current tool's style";
}

INSTANTIATE_TEST_SUITE_P(Tools, SmallPanesFlagTest,
                         ::testing::Values(FlagCase{"Text", 17, true, false}, FlagCase{"Arrow", 18, true, false},
                                           FlagCase{"Distance", 14, false, true}, FlagCase{"Angle", 15, false, true},
                                           FlagCase{"Pan", 1, true, true}),
                         CaseName());

TEST_F(SmallPanesTest, ActiveDocumentReachesTheMainPanesAndLeavesWithTheLastClose)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(MakeFixtures());
    CVarloDICOMDoc* doc = Open("signed16.dcm");
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(m_colors->GetDocument(), doc);
    EXPECT_EQ(m_font->GetDocument(), doc);
    EXPECT_EQ(m_nav->GetDocument(), doc);
    ASSERT_NE(m_nav->Navigator()->GetDocument(), nullptr);
    EXPECT_TRUE(m_nav->Navigator()->GetDocument()->HasView());
    // The pane shows the view's zoom, and the main frame's zoom reaches the slider.
    EXPECT_EQ(m_nav->m_nZoom, static_cast<int>(std::lround(doc->GetView()->GetZoom() * 100)));
    // The frame is given a factor and the slider shows percent, so 1.5 becomes 150.
    m_frame->ShowZoom(1.5);
    EXPECT_EQ(m_nav->Slider()->sliderPosition(), 150);
    // With a document the colour choice is the document's command: under the pan tool its
    // dialog recolours the selected annotations and leaves every style colour alone.
    const MCAnnotationStyle annotationStyle = theApp.m_annotationStyle;
    // Copied before the dialog runs, so the checks after it compare with the colours as they were.
    const MCMeasurementStyle measurementStyle = theApp.m_measurementStyle;
    WithModal([&] { m_font->OnColor(); },
              [](QWidget* w) {
                  auto* dlg = qobject_cast<QColorDialog*>(w);
                  ASSERT_NE(dlg, nullptr);
                  dlg->setCurrentColor(QColor(1, 2, 3));
                  dlg->accept();
              });
    EXPECT_EQ(theApp.m_annotationStyle.m_crColor, annotationStyle.m_crColor);
    EXPECT_EQ(theApp.m_measurementStyle.m_crDistanceColor, measurementStyle.m_crDistanceColor);
    EXPECT_EQ(theApp.m_measurementStyle.m_crAngleColor, measurementStyle.m_crAngleColor);
    m_colors->SyncSettings();
    EXPECT_TRUE(m_colors->RadiusEdit()->isEnabled());
    for (CChildFrame* f : m_frame->ChildFrames()) f->close();
    QApplication::processEvents();
    // Closing a window may leave its deletion to a posted event that processEvents() does not
    // handle at this level, so these events are sent explicitly. Otherwise the checks below could
    // still meet the old document.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_colors->GetDocument(), nullptr);
    EXPECT_EQ(m_font->GetDocument(), nullptr);
    EXPECT_EQ(m_nav->GetDocument(), nullptr);
    EXPECT_EQ(m_nav->Navigator()->GetDocument(), nullptr);
    // With no view to follow, the pane goes back to 100 percent.
    EXPECT_EQ(m_nav->m_nZoom, 100);
    // Brings the fields' enabled state in line with the document, so it is called once with and
    // once without one.
    m_colors->SyncSettings();
    EXPECT_FALSE(m_colors->RadiusEdit()->isEnabled());
    EXPECT_FALSE(m_colors->ValueCombo()->isEnabled());
}

// QRect's right and bottom are the last pixels inside, hence the extra 1. A pane of 210 x 160
// gives the navigator 7 to 202 across and 37 to 152 down.
TEST_F(SmallPanesTest, NavigatorStretchesToSevenPixelsFromTheEdges)
{
    for (const QSize size : {QSize(210, 160), QSize(300, 400), QSize(60, 60)}) {
        m_nav->resize(size);
        const QRect r = m_nav->Navigator()->geometry();
        EXPECT_EQ(r.topLeft(), QPoint(7, 37)) << size.width();
        EXPECT_EQ(r.right(), std::max(r.left(), size.width() - 1 - 7)) << size.width();
        EXPECT_EQ(r.bottom(), std::max(r.top(), size.height() - 1 - 7)) << size.height();
    }
    // Here 10 - 1 - 7 is 2, which lies left of the fixed start at 7. The size then stops at one
    // pixel instead of turning negative.
    m_nav->resize(10, 10);
    EXPECT_EQ(m_nav->Navigator()->size(), QSize(1, 1));
}

// Offscreen pictures of the three panes over the 16-bit document, for a look by eye.
TEST_F(SmallPanesTest, Screenshots)
{
    QString folder = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    // Used when the variable is unset or empty.
    if (folder.isEmpty()) folder = vltest::SourceDir() + "/build/main/screenshots";
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(MakeFixtures());
    ASSERT_NE(Open("signed16.dcm"), nullptr);
    // Raises the radius to 1, so the picture shows the value box unlocked.
    m_colors->OnRadiusSpin(-1);
    theApp.m_annotationStyle = {m_font->FaceCombo()->itemText(0), 12, 0x00C0FF, true, false, false};
    m_frame->RefreshFontPanes();
    QDir().mkpath(folder);
    const std::pair<QWidget*, QSize> shots[] = {{m_colors, {210, 120}}, {m_font, {210, 120}}, {m_nav, {210, 160}}};
    // Goes with the array above by index, so a new picture needs an entry in both and a higher
    // loop limit.
    const char* names[] = {"pane_colors.png", "pane_annotations.png", "pane_navigation.png"};
    for (int i = 0; i < 3; ++i) {
        QWidget* w = shots[i].first;
        // The dock is sized before the pane inside it, so that its old size does not decide the
        // pane's.
        w->parentWidget()->resize(shots[i].second);
        w->resize(shots[i].second);
        QApplication::processEvents();
        // Cuts the picture to the wanted size if the pane stayed larger. save() gives false when
        // the file cannot be written, so a bad folder fails the test.
        EXPECT_TRUE(w->grab(QRect(QPoint(), w->size().boundedTo(shots[i].second))).save(folder + "/" + names[i]));
    }
}

}  // namespace
