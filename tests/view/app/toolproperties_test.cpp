// The Tool Properties pane in a main frame, with a second pane standing for a secondary window's:
// the shared rectangle of the Rectangle and Ellipse pages reaching every pane and the tools, the
// limits from the document's image, emptied edits getting their value back, the tolerance slider
// redoing the wand selection, and the pages after the last document closed.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "app/base/shellcommands.h"
#include "frame/editableframe.h"
#include "shellpanes.h"
#include "ui/smallcontrols.h"
#include "view/dlgtoolproperties.h"

namespace {

// A secondary window (an extra window) that carries a Tool Properties pane of its own.
class PaneWindow : public IVLSecondaryFrame {
public:
    // Members are built in the order of their declaration, so window already exists when the pane
    // takes it as its parent. Declaring pane before window would break this.
    PaneWindow() : pane(new MCDlgToolProperties(&window)) {}
    QWidget* GetWindow() override { return &window; }
    std::vector<MCView*> GetViews() override { return {}; }
    QWidget window;
    MCDlgToolProperties* pane;
};

class ToolPropertiesPane : public ShellPanesTest {
protected:
    void TearDown() override
    {
        // The PaneWindow a test registers is a local of the test body and is gone by now, so the
        // frame has to let go of it before the base class takes the frame down. The frame may be
        // null if the set-up stopped early.
        if (m_frame) m_frame->SetSecondaryFrame(1, nullptr);
        ShellPanesTest::TearDown();
    }
    MCDlgToolProperties* Pane() { return ShowPane<MCDlgToolProperties>(vlshell::kPaneToolProperties); }
    // Replaces the edit's text by typing, as the user does.
    static void Type(QLineEdit* edit, const QString& text)
    {
        // Backspace empties the edit as a step of its own, and then the keys arrive one at a time.
        // Typing "30" therefore passes through "", "3" and "30", and the page reacts to each of
        // these texts. With an empty text the edit simply stays empty.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QApplication::processEvents();
    }
    static void Tick(QCheckBox* box)
    {
        // click() toggles the box, so a second Tick on the same box releases it. Unlike
        // setChecked, it also emits the clicked signal.
        box->click();
        QApplication::processEvents();
    }
    void FocusElsewhere()
    {
        m_frame->setFocus();
        QApplication::processEvents();
    }
    // ImageToClient converts its arguments in place, so the parameters taken by value serve as the
    // result.
    static QPoint Client(CVarloDICOMView* v, int x, int y)
    {
        v->ImageToClient(v->GetCurrentTile(), x, y);
        return {x, y};
    }
};

TEST_F(ToolPropertiesPane, RectangleWidthReachesTheEllipsePageEveryPaneAndTheTools)
{
    CVarloDICOMDoc* doc = OpenPicture("pic", 200, 150);
    ASSERT_TRUE(doc);
    // Qt gives the keyboard focus to a widget only while its window is active, and the typing
    // below moves the focus.
    QApplication::setActiveWindow(m_frame.get());
    MCDlgToolProperties* pane = Pane();
    ASSERT_TRUE(pane);
    PaneWindow other;
    m_frame->SetSecondaryFrame(1, &other);
    // The picture was opened before this pane existed, so the pane is told its document directly.
    other.pane->SetDocument(doc);
    // The settings start as zeros, which the pages show in place of their own 10 x 10.
    EXPECT_EQ(pane->m_pRectangle->m_pWidthEdit->text(), "0");
    EXPECT_FALSE(pane->m_pEllipse->m_pWidthEdit->isEnabled());

    // The tick is made on one page and checked on others: the Ellipse page of the same pane and
    // the Rectangle page of the second window. Both share theApp's one rectangle setting.
    Tick(pane->m_pRectangle->m_pFixed);
    EXPECT_TRUE(theApp.m_bRectangleFixed);
    for (MCDlgPropertiesSize* page : {static_cast<MCDlgPropertiesSize*>(pane->m_pEllipse),
                                      static_cast<MCDlgPropertiesSize*>(other.pane->m_pRectangle)})
        EXPECT_TRUE(page->m_pWidthEdit->isEnabled() && page->m_pFixed->isChecked());
    Type(pane->m_pRectangle->m_pWidthEdit, "30");
    Type(pane->m_pRectangle->m_pHeightEdit, "20");
    EXPECT_EQ(theApp.m_rcRectangle, FixedSizeRect(30, 20));
    // The size is read straight from right(). A plain QRect at 0 that is 30 wide would answer 29
    // here.
    EXPECT_EQ(theApp.m_rcRectangle.right(), 30);
    for (MCDlgPropertiesSize* page : {static_cast<MCDlgPropertiesSize*>(pane->m_pEllipse),
                                      static_cast<MCDlgPropertiesSize*>(other.pane->m_pRectangle),
                                      static_cast<MCDlgPropertiesSize*>(other.pane->m_pEllipse)}) {
        EXPECT_EQ(page->m_pWidthEdit->text(), "30");
        EXPECT_EQ(page->m_pHeightEdit->text(), "20");
    }
    QDir().mkpath(vltest::SourceDir() + "/build/main/screenshots");
    pane->grab().save(vltest::SourceDir() + "/build/main/screenshots/tool_properties_pane.png");

    // The tools: a click selects 30 x 20, the ellipse has half axes 15 and 10.
    CVarloDICOMView* view = doc->GetDicomView();
    // A reference to the frame's own region, so it shows each new selection without being fetched
    // again.
    const MCRegion& selection = doc->GetCurrentFrame()->m_Selection;
    theApp.m_nCurrentTool = 3;
    // With a fixed size a click without a drag is enough, and the selection has exactly 600
    // pixels.
    QTest::mouseClick(view, Qt::LeftButton, {}, Client(view, 50, 40));
    EXPECT_EQ(selection.pixelCount, 30 * 20);
    theApp.m_nCurrentTool = 6;
    QTest::mouseClick(view, Qt::LeftButton, {}, Client(view, 100, 75));
    // The ellipse is centred on the click at (100, 75). With half axes 15 and 10, offsets of 14
    // and 9 lie inside and 17 and 12 outside; the small margin keeps the rounding of the outline
    // out of the test.
    EXPECT_TRUE(selection.Contains(100 - 14, 75) && selection.Contains(100, 75 - 9));
    EXPECT_FALSE(selection.Contains(100 - 17, 75) || selection.Contains(100, 75 - 12));

    // The tool's page comes to the front; the polygon and free-hand tools leave the tab alone.
    for (const auto& [tool, tab] : std::vector<std::pair<int, int>>{{8, 3}, {4, 3}, {10, 5}, {7, 5}, {5, 1}}) {
        // The order of the pairs matters: tool 4 has to keep the tab 3 that tool 8 brought up, and
        // tool 7 the tab 5 from tool 10.
        theApp.m_nCurrentTool = tool;
        m_frame->ApplyCurrentTool();
        EXPECT_EQ(pane->m_pTabs->currentIndex(), tab) << tool;
    }

    // Releases the box ticked at the start, which must switch off the size controls of the other
    // pages too.
    Tick(pane->m_pRectangle->m_pFixed);
    EXPECT_FALSE(theApp.m_bRectangleFixed);
    for (MCDlgPropertiesSize* page : {static_cast<MCDlgPropertiesSize*>(pane->m_pEllipse),
                                      static_cast<MCDlgPropertiesSize*>(other.pane->m_pRectangle)})
        EXPECT_FALSE(page->m_pWidthEdit->isEnabled() || page->m_pHeightSpin->isEnabled() ||
                     page->m_pWidthLabel->isEnabled());
}

TEST_F(ToolPropertiesPane, SizesAreLimitedByTheImageAndEmptiedEditsComeBack)
{
    CVarloDICOMDoc* doc = OpenPicture("square", 512, 512);
    ASSERT_TRUE(doc);
    QApplication::setActiveWindow(m_frame.get());
    MCDlgToolProperties* pane = Pane();
    ASSERT_TRUE(pane);
    MCDlgPropertiesCrop* crop = pane->m_pCrop;
    Tick(crop->m_pFixed);
    // The edit passes through 5, 50 and 500, all within the image, and only the last digit goes
    // beyond its 512 columns.
    Type(crop->m_pWidthEdit, "5000");
    EXPECT_EQ(crop->m_pWidthEdit->text(), "512");
    // The corrected number is left selected, so the next key typed replaces it.
    EXPECT_EQ(crop->m_pWidthEdit->selectedText(), "512");
    EXPECT_EQ(theApp.m_rcCrop.right(), 512);
    // A lone sign is unfinished typing; the digit after it is below 0.
    Type(crop->m_pWidthEdit, "-");
    EXPECT_EQ(crop->m_pWidthEdit->text(), "-");
    EXPECT_EQ(theApp.m_rcCrop.right(), 512);
    // Type would delete the sign first, so the digit is sent by itself. The text becomes -5, which
    // is raised to 0.
    QTest::keyClicks(crop->m_pWidthEdit, "5");
    EXPECT_EQ(crop->m_pWidthEdit->text(), "0");
    EXPECT_EQ(theApp.m_rcCrop.right(), 0);

    // Emptied and left: the edit shows the value it had.
    Type(crop->m_pHeightEdit, "40");
    // An empty edit is not taken as 0: the crop height is still 40 when the focus leaves the page.
    Type(crop->m_pHeightEdit, "");
    EXPECT_EQ(crop->m_pHeightEdit->text(), "");
    crop->m_pWidthEdit->setFocus();   // still inside the page's edits
    QApplication::processEvents();
    EXPECT_EQ(crop->m_pHeightEdit->text(), "");
    FocusElsewhere();
    EXPECT_EQ(crop->m_pHeightEdit->text(), "40");
    EXPECT_EQ(theApp.m_rcCrop.bottom(), 40);

    // The Circle page follows the same rule with its single edit.
    MCDlgPropertiesCircle* circle = pane->m_pCircle;
    Tick(circle->m_pFixed);
    Type(circle->m_pRadiusEdit, "33");
    Type(circle->m_pRadiusEdit, "");
    FocusElsewhere();
    EXPECT_EQ(circle->m_pRadiusEdit->text(), "33");
    EXPECT_EQ(theApp.m_nCircleRadius, 33);
}

TEST_F(ToolPropertiesPane, TheCircleLimitIsTheLargerSideTimes141)
{
    CVarloDICOMDoc* doc = OpenPicture("wide", 512, 400);
    ASSERT_TRUE(doc);
    MCDlgToolProperties* pane = Pane();
    ASSERT_TRUE(pane);
    MCDlgPropertiesCircle* circle = pane->m_pCircle;
    // 512 x 1.41 is 721.92, and the limit is 722, so the product is not simply cut. The shorter
    // side of 400 has no part in it.
    EXPECT_EQ(circle->m_nMaxRadius, 722);
    EXPECT_EQ(pane->m_pRectangle->m_nMaxWidth, 512);
    EXPECT_EQ(pane->m_pRectangle->m_nMaxHeight, 400);
    Tick(circle->m_pFixed);
    Type(circle->m_pRadiusEdit, "721");
    // The first click goes from 721 to 722, and the second has to stay there.
    for (int i = 0; i < 2; ++i) circle->m_pSpin->UpButton()->click();
    EXPECT_EQ(circle->m_pRadiusEdit->text(), "722");
    EXPECT_EQ(theApp.m_nCircleRadius, 722);
    // Typed, the radius has no upper bound.
    Type(circle->m_pRadiusEdit, "5000");
    EXPECT_EQ(circle->m_pRadiusEdit->text(), "5000");
    EXPECT_EQ(theApp.m_nCircleRadius, 5000);
}

TEST_F(ToolPropertiesPane, TheToleranceSliderRunsToTheWidestWindowAndRedoesTheWand)
{
    // Grey level x / 2 across 512 columns.
    CVarloDICOMDoc* doc = OpenPicture("ramp", 512, 16, [](int x, int) { return x / 2; });
    ASSERT_TRUE(doc);
    MCDlgToolProperties* pane = Pane();
    ASSERT_TRUE(pane);
    MCDlgPropertiesMagicWand* wand = pane->m_pMagicWand;
    const int w = doc->GetWindowWidthMax();
    // The slider is set to 200 further down, so its maximum of w - 1 has to reach that far.
    ASSERT_GT(w, 200);
    EXPECT_EQ(wand->m_pSlider->maximum(), w - 1);
    EXPECT_EQ(pane->m_pEyeDropper->m_pSlider->maximum(), w - 1);
    EXPECT_TRUE(wand->m_pSlider->isEnabled());
    EXPECT_EQ(wand->m_pEdit->text(), QString::number(doc->m_nWandTolerance));

    theApp.m_nCurrentTool = 8;
    doc->SetWandTolerance(10);
    // The start point lies on level 0. Tolerance 10 then takes levels 0 to 10, which are 22
    // columns of 16 rows or 352 pixels, below the bound of 480.
    doc->SelectWandArea(0, 8);
    // The selection is redone after the slider moves, and it needs a point to start from; this is
    // the same point as above.
    doc->SetWandSeed(QPoint(0, 8), true);
    const MCRegion& selection = doc->GetCurrentFrame()->m_Selection;
    // A copy of the count, because selection refers to the live region and changes with the
    // tolerance.
    const int narrow = selection.pixelCount;
    EXPECT_LT(narrow, 30 * 16);

    // setValue moves the slider without the mouse, so the release that ends a real drag is sent
    // separately.
    wand->m_pSlider->setValue(200);
    QTest::mouseRelease(wand->m_pSlider, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(doc->m_nWandTolerance, 200);
    EXPECT_EQ(wand->m_pEdit->text(), "200");
    // The tolerance belongs to the document, so the eye dropper's page shows the new value as
    // well.
    EXPECT_EQ(pane->m_pEyeDropper->m_pEdit->text(), "200");
    // Grey levels 0 to 200 are columns 0 to 401.
    EXPECT_EQ(selection.pixelCount, 402 * 16);

    // The arrows stop at the slider's end.
    wand->m_pSlider->setValue(w - 2);
    QTest::mouseRelease(wand->m_pSlider, Qt::LeftButton);
    for (int i = 0; i < 3; ++i) wand->m_pSpin->UpButton()->click();
    EXPECT_EQ(doc->m_nWandTolerance, w - 1);
}

TEST_F(ToolPropertiesPane, AfterTheLastDocumentClosesTheTolerancePagesAreOffAtZero)
{
    CVarloDICOMDoc* doc = OpenPicture("pic", 300, 200);
    ASSERT_TRUE(doc);
    MCDlgToolProperties* pane = Pane();
    ASSERT_TRUE(pane);
    // The limit follows the open picture at first, so the 64 found after closing is a real change.
    EXPECT_EQ(pane->m_pCrop->m_nMaxWidth, 300);
    doc->GetFrame()->close();
    QApplication::processEvents();
    // processEvents does not carry out deletions deferred at this level of the event loop, so they
    // are sent explicitly. doc is not used after this point.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_TRUE(m_frame->ChildFrames().isEmpty());
    for (MCDlgPropertiesMagicWand* page : {pane->m_pMagicWand, static_cast<MCDlgPropertiesMagicWand*>(pane->m_pEyeDropper)}) {
        EXPECT_FALSE(page->m_pSlider->isEnabled() || page->m_pEdit->isEnabled() || page->m_pSpin->isEnabled() ||
                     page->m_pLabel->isEnabled());
        EXPECT_EQ(page->m_pEdit->text(), "0");
        // The pages must drop their pointer along with the document.
        EXPECT_EQ(page->m_pDocument, nullptr);
    }
    // Without a document the size and radius limits fall back to 64.
    EXPECT_EQ(pane->m_pCrop->m_nMaxWidth, 64);
    EXPECT_EQ(pane->m_pCircle->m_nMaxRadius, 64);
    pane->m_pTabs->setCurrentIndex(3);
    pane->grab().save(vltest::SourceDir() + "/build/main/screenshots/tool_properties_closed.png");
}

}  // namespace
