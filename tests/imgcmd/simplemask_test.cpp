// The simple mask dialog driven offscreen: the grid rules through its controls, the edit mode,
// results against a correlation numpy computes from the same weights, and the command.
#include "imgcmd/dlgsimplemask.h"
#include "imgcmd/imgcmd.h"
#include "imgcmd/maskgridcontrols.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "dialogtest.h"
#include "imgcmdfixtures.h"
#include "masknumpy.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace vlimgcmd;
using namespace dialogtest;
using masknumpy::Noise;

namespace {

// Drives the mask dialog offscreen through its own controls, which are looked up by numeric id,
// and checks what the user would see and what the dialog hands back. The 7 x 7 cells are numbered
// row by row from one base id, so the cell in row 3, column 4 lies 25 ids after the first. The
// dialog tests edit cells, size, divisor and offset and then read the fields, the grid, the mask
// list or the document's current image. Computed pictures are compared with a numpy correlation,
// and the last test runs the whole command over three frames.
QLineEdit* CellAt(QWidget* dlg, int r, int c)
{
    return Child<QLineEdit>(dlg, QByteArray::number(kMaskFirstCellId + 7 * r + c).constData());
}

// Shown and active, so that the focus cell really takes the focus offscreen.
void ShowActive(QWidget* dlg)
{
    // The window has to be shown before it can be activated, and hasFocus() is true only inside an
    // active window. Without the wait the focus checks would depend on timing.
    dlg->show();
    dlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dlg));
}

QString Text(QWidget* dlg, const char* id) { return Child<QLineEdit>(dlg, id)->text(); }

// Puts one picture into a document of its own. The tests keep only raw pointers to the image and
// do not delete it.
struct MaskDoc {
    explicit MaskDoc(MCImage* image) { doc.m_ImageSet.SetSingleImage(image); }
    CVarloDICOMDoc doc;
};

// The cells are edited in sequence and the divisor field is read after each edit, so every
// expectation builds on the state left by the edits before it. The grid starts at 3 x 3, which
// enables rows and columns 2 to 4.
TEST(SimpleMaskDialog, TypedCellsSetTheAutomaticDivisorOverEnabledCellsAndALoneMinusCountsZero)
{
    MCDlgSimpleMask dlg;
    ShowActive(&dlg);
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
    EXPECT_TRUE(CellAt(&dlg, 2, 2)->hasFocus());
    QLineEdit* a = CellAt(&dlg, 2, 2);
    // Selecting the text first makes the typed characters replace it instead of adding to it.
    a->selectAll();
    QTest::keyClicks(a, QStringLiteral("5"));
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("5"));
    QLineEdit* b = CellAt(&dlg, 3, 3);
    b->selectAll();
    QTest::keyClicks(b, QStringLiteral("-"));
    EXPECT_EQ(b->text(), QStringLiteral("-"));
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("5"));
    // Nothing is selected here, so the digit joins the minus sign already typed and the cell
    // becomes -4.
    QTest::keyClicks(b, QStringLiteral("4"));
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));  // |5 - 4|
    // A disabled cell keeps its text, does not count, and still goes into the set.
    CellAt(&dlg, 0, 0)->setText(QStringLiteral("100"));
    EXPECT_FALSE(CellAt(&dlg, 0, 0)->isEnabled());
    // If the disabled cell counted, the sum would be 5 - 4 + 100 = 101.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
    // A Laplacian gets 1; a typed 0 as divisor shows 1 at once; a lone "-" keeps the offset.
    CellAt(&dlg, 2, 2)->setText(QStringLiteral("4"));
    // The sum is now 4 - 4 = 0, which cannot serve as a divisor, so 1 takes its place.
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
    Child<QLineEdit>(&dlg, "1279")->setText(QStringLiteral("0"));
    EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
    Child<QLineEdit>(&dlg, "1482")->setText(QStringLiteral("7"));
    // This edit stores the offset 7 in the grid, which gives the unfinished "-" typed next a
    // number to fall back on when OK reads the fields.
    CellAt(&dlg, 4, 4)->setText(QStringLiteral("1"));  // reads all fields
    Child<QLineEdit>(&dlg, "1482")->setText(QStringLiteral("-"));
    Press(&dlg, "1");
    EXPECT_EQ(dlg.Grid().offset, 7);
    dlg.close();
}

// Each case lists a size index, the first and last enabled row and column, and the cell that takes
// the focus. Index 2 is 5 x 5, rows and columns 1 to 5, and index 0 is 2 x 2, rows and columns 2
// to 3.
TEST(SimpleMaskDialog, ChangingTheSizeZeroesTheGridKeepsTheOffsetAndEnablesItsBlock)
{
    MCDlgSimpleMask dlg;
    ShowActive(&dlg);
    CellAt(&dlg, 2, 2)->setText(QStringLiteral("3"));
    Child<QLineEdit>(&dlg, "1482")->setText(QStringLiteral("12"));
    const struct {
        int size;
        int first, last, focusRow;
    } cases[] = {{2, 1, 5, 1}, {3, 0, 6, 0}, {0, 2, 3, 2}, {1, 2, 4, 2}};
    QComboBox* size = Child<QComboBox>(&dlg, "1273");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Makes the grid non-zero before each change, otherwise the zeroing could not be seen. The
        // cell may still be disabled under the old size, but setText works on it all the same.
        CellAt(&dlg, c.first, c.first)->setText(QStringLiteral("9"));
        size->setCurrentIndex(c.size);
        // Setting the index from code does not emit activated(), which Qt sends only for a choice
        // made by the user, so the test emits it itself.
        emit size->activated(c.size);
        EXPECT_EQ(Text(&dlg, "1279"), QStringLiteral("1"));
        EXPECT_EQ(Text(&dlg, "1482"), QStringLiteral("12"));
        // Walks the grid in row order: cell 17 is row 2, column 3. Cells outside the block are
        // checked too, since they must be zero and disabled.
        for (int cell = 0; cell < 49; ++cell) {
            const int r = cell / 7, col = cell % 7;
            EXPECT_EQ(CellAt(&dlg, r, col)->text(), QStringLiteral("0"));
            EXPECT_EQ(CellAt(&dlg, r, col)->isEnabled(),
                      r >= c.first && r <= c.last && col >= c.first && col <= c.last);
        }
        EXPECT_TRUE(CellAt(&dlg, c.focusRow, c.focusRow)->hasFocus());
    }
    dlg.close();
}

// Edit mode loads an existing mask instead of an empty grid. The size is fixed there, and OK gives
// back a list with just the edited mask.
TEST(SimpleMaskDialog, EditModeShowsTheListSizeDisabledAndReturnsTheEditedMask)
{
    MCMaskGrid mask;
    mask.sizeIndex = 2;
    mask.weights[1 * 7 + 1] = 6;
    mask.weights[0] = 44;  // outside the block: kept and handed back
    mask.divisor = 6;
    mask.offset = -3;
    MCDlgSimpleMask dlg;
    dlg.SetEditMode(QStringLiteral("Mask0002"), mask);
    // The dialog must be shown before the visibility checks, because isVisible() is false for
    // every child of a hidden window and the checks on the two hidden buttons would prove nothing.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Mask0002"));
    EXPECT_FALSE(Child<QComboBox>(&dlg, "1273")->isEnabled());
    EXPECT_EQ(Child<QComboBox>(&dlg, "1273")->currentText(), QStringLiteral("5 X 5"));
    EXPECT_FALSE(Child<QPushButton>(&dlg, "365")->isVisible());
    EXPECT_FALSE(Child<QPushButton>(&dlg, "1367")->isVisible());
    EXPECT_TRUE(CellAt(&dlg, 1, 1)->isEnabled());
    EXPECT_TRUE(CellAt(&dlg, 5, 5)->isEnabled());
    EXPECT_FALSE(CellAt(&dlg, 0, 6)->isEnabled());
    CellAt(&dlg, 5, 5)->setText(QStringLiteral("2"));
    Press(&dlg, "1");
    ASSERT_EQ(dlg.MaskList().Count(), 1);
    const MCMaskGrid back = dlg.MaskList().Mask(0);
    EXPECT_EQ(back.weights[1 * 7 + 1], 6);
    EXPECT_EQ(back.weights[5 * 7 + 5], 2);
    EXPECT_EQ(back.weights[0], 44);
    // The new cell makes the automatic divisor 6 + 2 = 8. The 44 outside the block is left out,
    // otherwise it would be 52.
    EXPECT_EQ(back.divisor, 8);
    EXPECT_EQ(back.offset, -3);
}

// The pictures are compared by pointer, so the test tells an image that was kept or put back from
// an equal one computed anew.
TEST(SimpleMaskDialog, OkAfterAPreviewKeepsThePreviewedMaskAndCancelRestores)
{
    MaskDoc m(Noise(8, 12, 10, 1));
    MCImage* start = m.doc.GetCurrentImage();
    {
        MCDlgSimpleMask dlg;
        dlg.SetDocument(&m.doc);
        dlg.SetStartingImage(start);
        dlg.show();
        CellAt(&dlg, 3, 3)->setText(QStringLiteral("2"));
        Press(&dlg, "365");
        MCImage* previewed = m.doc.GetCurrentImage();
        EXPECT_NE(previewed, start);
        // Edited after the preview on purpose: OK must not pick up this 7.
        CellAt(&dlg, 3, 3)->setText(QStringLiteral("7"));
        Press(&dlg, "1");
        EXPECT_EQ(m.doc.GetCurrentImage(), previewed);
        // The list has to describe the picture on display, so it holds the previewed weight 2. A
        // caller that applies the list to other frames then gets matching results.
        EXPECT_EQ(dlg.MaskList().Mask(0).weights[3 * 7 + 3], 2);
        // The count stays at 1 because OK takes over the preview without computing again.
        EXPECT_EQ(dlg.PreviewState().ComputeCount(), 1);
    }
    MaskDoc n(Noise(8, 12, 10, 2));
    MCImage* start2 = n.doc.GetCurrentImage();
    MCDlgSimpleMask dlg;
    dlg.SetDocument(&n.doc);
    dlg.SetStartingImage(start2);
    dlg.show();
    CellAt(&dlg, 2, 2)->setText(QStringLiteral("3"));
    Press(&dlg, "365");
    Press(&dlg, "2");
    EXPECT_EQ(n.doc.GetCurrentImage(), start2);
}

// One mask for the numpy comparison. A cell index is 7 * row + column, so 3 * 7 + 4 = 25 is row 3,
// column 4.
struct NumpyCase {
    const char* name;
    int size;
    std::vector<std::pair<int, int32_t>> cells;  // cell index, weight
    int32_t divisor;  // 0: the automatic one
    int32_t offset;
};

// Runs each mask at 8 and 16 bits through OK without a preview. The uneven weights matter: a
// filter that mirrored the mask, as a true convolution does, would give another picture. The
// automatic divisors are 1 + 2 + 4 - 1 + 3 = 9 for the first mask and 11 for the last.
TEST(SimpleMaskDialog, ResultsAwayFromTheBorderEqualANumpyCorrelation)
{
    VL_REQUIRE_PYTHON("numpy");
    const std::vector<NumpyCase> cases = {
        {"asymmetric 3 x 3", 1, {{2 * 7 + 2, 1}, {2 * 7 + 3, 2}, {3 * 7 + 3, 4}, {4 * 7 + 4, -1}, {3 * 7 + 4, 3}}, 0, 5},
        {"5 x 5", 2, {{1 * 7 + 1, 2}, {1 * 7 + 5, 1}, {3 * 7 + 3, 6}, {5 * 7 + 2, 3}, {4 * 7 + 5, 1}}, 11, -4},
        {"2 x 2", 0, {{2 * 7 + 2, 1}, {2 * 7 + 3, 3}, {3 * 7 + 2, 2}, {3 * 7 + 3, 5}}, 0, 0},
    };
    for (int bits : {8, 16}) {
        for (const NumpyCase& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, " << c.name);
            // The last argument differs for each combination, 8 to 10 for 8 bits and 16 to 18 for
            // 16 bits.
            MaskDoc m(Noise(bits, 24, 20, unsigned(bits + c.size)));
            MCImage* start = m.doc.GetCurrentImage();
            MCDlgSimpleMask dlg;
            dlg.SetDocument(&m.doc);
            dlg.SetStartingImage(start);
            dlg.show();
            QComboBox* size = Child<QComboBox>(&dlg, "1273");
            // The size goes first, because changing it zeroes the grid and would wipe weights
            // entered earlier.
            size->setCurrentIndex(c.size);
            emit size->activated(c.size);
            for (const auto& [cell, w] : c.cells) {
                CellAt(&dlg, cell / 7, cell % 7)->setText(QString::number(w));
            }
            // The divisor is typed after the cells, since every cell edit writes the automatic
            // one. For the 5 x 5 mask a later edit would turn 11 into 2 + 1 + 6 + 3 + 1 = 13.
            if (c.divisor)
                Child<QLineEdit>(&dlg, "1279")->setText(QString::number(c.divisor));
            Child<QLineEdit>(&dlg, "1482")->setText(QString::number(c.offset));
            Press(&dlg, "1");
            const MCImage* result = m.doc.GetCurrentImage();
            ASSERT_NE(result, start);
            // An empty string means the two agree; otherwise the text says where they differ.
            EXPECT_EQ(masknumpy::Mismatch(start, result, dlg.MaskList()), "");
        }
    }
}

TEST(SimpleMaskDialog, Screenshot)
{
    MCDlgSimpleMask dlg;
    dlg.show();
    CellAt(&dlg, 3, 3)->setText(QStringLiteral("-8"));
    // Lets the event loop run so that pending layout and paint events are handled before the grab.
    QTest::qWait(20);
    EXPECT_TRUE(dlg.grab().save(QDir::temp().filePath(QStringLiteral("simplemask.png"))));
}

class SimpleMaskCommand : public ImgCmdFixtureSuite<SimpleMaskCommand> {
protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // This return ends only SetUp, so the test body repeats the check before it touches the
        // files.
        if (FixturesMissing())
            return;
        // The commands must be registered before a document can find the filter by its command id.
        VLRegisterImageCommands();
    }
};

// The middle of three frames is current and processing to all is on, so one run of the command
// covers both the previewed frame and the frames computed afterwards.
TEST_F(SimpleMaskCommand, KeepsThePreviewAndGivesTheOtherFramesTheSameMask)
{
    if (FixturesMissing())
        return;
    auto doc = std::make_unique<CVarloDICOMDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(File("grey3.dcm")));
    doc->m_bProcessingToAll = true;
    doc->m_ImageSet.m_nCurrentPosition = 1;
    std::vector<MCImage*> before;
    std::vector<int16_t> entries;
    for (uint32_t p = 0; p < 3; ++p) {
        // Taken before the command replaces the images, as the expected pictures are computed from
        // these originals.
        before.push_back(doc->GetFrameAt(p)->GetImage());
        entries.push_back(doc->GetFrameAt(p)->GetHistoryCount());
    }
    MCCmdUI ui(vlshell::kCmdFilterSimpleMask);
    ASSERT_TRUE(doc->Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    MCImage* previewed = nullptr;
    MCMaskList chosen;
    // OnCommand blocks in the modal dialog, so the steps are handed over beforehand and run while
    // it is open.
    vltest::ModalDriver driver({[&](QWidget* w) {
        CellAt(w, 2, 3)->setText(QStringLiteral("3"));
        CellAt(w, 3, 3)->setText(QStringLiteral("1"));
        Press(w, "365");
        previewed = doc->GetCurrentImage();
        // The list is copied while the dialog is still open, because the checks need it after the
        // command has returned.
        chosen = static_cast<MCDlgSimpleMask*>(w)->MaskList();
        Press(w, "1");
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdFilterSimpleMask));
    EXPECT_TRUE(driver.Done());
    // The frame keeps the previewed image itself, not a second result with the same pixels.
    EXPECT_EQ(doc->GetFrameAt(1)->GetImage(), previewed);
    const MCMaskSet set = chosen.Set();
    for (uint32_t p = 0; p < 3; ++p) {
        MCEditableFrame* frame = doc->GetFrameAt(p);
        // Each frame is computed with its own selection.
        MCImageProcessor engine(before[p], &frame->m_Selection);
        std::unique_ptr<MCImage> expected(engine.ApplyMasks(&set));
        EXPECT_TRUE(SamePixels(frame->GetImage(), expected.get())) << p;
        // The previewed frame gets one history entry like the others, not one for the preview and
        // another for OK.
        EXPECT_EQ(frame->GetHistoryCount(), entries[p] + 1) << p;
    }
}

}  // namespace
