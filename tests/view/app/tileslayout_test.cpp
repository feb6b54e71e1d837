// The Tiles Layout pane in a main frame: the stored preset on opening, the grids a click applies
// to the views and writes to "Tiles Layout", the child frames restoring it in tile mode, and the
// user-defined spins with their limits.
#include <QAbstractButton>
#include <QDir>
#include <QTest>
#include <QToolButton>

#include "app/base/shellcommands.h"
#include "shellpanes.h"
#include "ui/smallcontrols.h"
#include "view/dlgtileslayout.h"

namespace {

// The three numbers of a tile layout, compared member by member, so that one EXPECT_EQ checks
// rows, columns and first tile size together.
struct Grid {
    uint32_t rows, columns, size;
    bool operator==(const Grid&) const = default;
};

class TilesLayoutPane : public ShellPanesTest {
protected:
    void SetUp() override
    {
        // The base class registers the pane factories and prepares the frame, so it has to run
        // before the picture is opened.
        ShellPanesTest::SetUp();
        m_doc = OpenPicture("pic", 40, 30);
        ASSERT_TRUE(m_doc);
    }
    MCDlgTilesLayout* Pane() { return ShowPane<MCDlgTilesLayout>(vlshell::kPaneTilesLayout); }
    // A pane made after the profile was written (the frame's own may exist from the start).
    std::unique_ptr<MCDlgTilesLayout> NewPane() { return std::make_unique<MCDlgTilesLayout>(m_frame.get(), nullptr); }
    // Reads the grid from the view itself and not from the pane's edits. A missing layout gives 0,
    // 0, 0, which equals none of the grids expected here.
    Grid ViewGrid()
    {
        const MCTileLayout* g = m_doc->GetDicomView()->LayoutSet(1).GetLayout(1);
        return g ? Grid{g->m_nRows, g->m_nColumns, g->m_nFirstTileSize} : Grid{};
    }
    // The default of -1 keeps a key that was never written apart from preset 0, which is a real
    // choice (1 x 1).
    int Stored(const char* key) { return theApp.GetProfile().GetProfileInt("Tiles Layout", key, -1); }
    static QStringList Fields(MCDlgTilesLayout* p)
    {
        return {p->m_pRowsEdit->text(), p->m_pColumnsEdit->text(), p->m_pSizeEdit->text()};
    }
    // Collects each pushed preset from 0 to 16 instead of stopping at the first, so comparing with
    // a one-element vector also proves that the other buttons are released.
    static std::vector<int> Pushed(MCDlgTilesLayout* p)
    {
        std::vector<int> pushed;
        for (int preset = 0; preset <= 16; ++preset)
            if (p->PresetButton(preset)->isChecked()) pushed.push_back(preset);
        return pushed;
    }
    // The object name of a button is its id in decimal, so 1536 is looked up as "1536". A failed
    // ASSERT_TRUE leaves only this helper; the calling test runs on.
    void Click(MCDlgTilesLayout* p, int buttonId)
    {
        auto* button = p->findChild<QAbstractButton*>(QString::number(buttonId));
        ASSERT_TRUE(button) << buttonId;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    // The up (true) or down arrow of spin id.
    void Spin(MCDlgTilesLayout* p, int spinId, bool up)
    {
        auto* spin = p->findChild<MCUpDown*>(QString::number(spinId));
        ASSERT_TRUE(spin) << spinId;
        (up ? spin->UpButton() : spin->DownButton())->click();
        QApplication::processEvents();
    }

    CVarloDICOMDoc* m_doc = nullptr;
};

TEST_F(TilesLayoutPane, AFirstStartShows2x2AndUserDefinedApplies4x4x3)
{
    MCDlgTilesLayout* pane = Pane();
    ASSERT_TRUE(pane);
    // Preset 3 is the 2 x 2 grid. The edits do not follow it: they hold the user-defined grid,
    // which belongs to preset 16.
    EXPECT_EQ(Pushed(pane), std::vector<int>{3});
    EXPECT_EQ(Fields(pane), (QStringList{"4", "4", "3"}));
    EXPECT_EQ(pane->PresetButton(13)->toolTip(), "5x5x3");
    QDir().mkpath(vltest::SourceDir() + "/build/main/screenshots");
    pane->grab().save(vltest::SourceDir() + "/build/main/screenshots/tiles_layout_pane.png");

    // Outside tile mode the click stores the preset and switches to tile mode, which applies it.
    ASSERT_EQ(m_frame->m_nDisplayMode, 0);
    // Button 1536 is preset 16, so the three numbers stored below come from the edits, 4, 4 and 3.
    Click(pane, 1536);
    EXPECT_EQ(m_frame->m_nDisplayMode, 1);
    EXPECT_EQ(Stored("Layout"), 16);
    EXPECT_EQ((std::vector<int>{Stored("Rows"), Stored("Columns"), Stored("Size")}), (std::vector<int>{4, 4, 3}));
    EXPECT_EQ(m_doc->GetDicomView()->m_nLayoutSet, 1);
    EXPECT_EQ(ViewGrid(), (Grid{4, 4, 3}));
}

TEST_F(TilesLayoutPane, FiveByFiveByThreeIsStoredAndRestoredByTileMode)
{
    m_frame->OnTileWindow();
    MCDlgTilesLayout* pane = Pane();
    ASSERT_TRUE(pane);
    // Button 1534 is preset 13. Tile mode is already on, so here the click changes the view
    // without a change of mode.
    Click(pane, 1534);
    EXPECT_EQ(Stored("Layout"), 13);
    EXPECT_EQ(ViewGrid(), (Grid{5, 5, 3}));
    // A pane made anew (the next start) shows it pushed in; tile mode brings the grid back.
    EXPECT_EQ(Pushed(NewPane().get()), std::vector<int>{13});
    // Puts another grid into the view first; otherwise the last check would pass even if the
    // return to tile mode restored nothing.
    m_doc->GetDicomView()->SetTilesLayout(2, 2, 1);
    m_frame->OnEditWindow();
    m_frame->OnTileWindow();
    EXPECT_EQ(ViewGrid(), (Grid{5, 5, 3}));
}

TEST_F(TilesLayoutPane, OneByOneInSingleImageModeSwitchesToOneTile)
{
    MCDlgTilesLayout* pane = Pane();
    ASSERT_TRUE(pane);
    // Button 1542 is preset 0, the single tile.
    Click(pane, 1542);
    EXPECT_EQ(Stored("Layout"), 0);
    EXPECT_EQ(m_frame->m_nDisplayMode, 1);
    EXPECT_EQ(ViewGrid(), (Grid{1, 1, 1}));
    // Button 1543 is preset 15, which selects layout 2 of the view. ViewGrid reads layout 1, so
    // the layout index is checked instead.
    Click(pane, 1543);
    EXPECT_EQ(Stored("Layout"), 15);
    EXPECT_EQ(m_doc->GetDicomView()->m_nLayoutIndex, 2);
}

// One press of one arrow, with the grid before and after it. The name becomes the last part of the
// test's name, so it must be unique and made of letters and digits.
struct SpinCase {
    const char* name;
    int rows, columns, size;   // stored before the pane opens
    int spin;                  // 1537 rows, 1538 columns, 1539 size
    bool up;
    int wantRows, wantColumns, wantSize;
};

class TilesLayoutSpins : public TilesLayoutPane, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(TilesLayoutSpins, KeepTheirLimitsAndApplyTheUserGrid)
{
    const SpinCase& c = GetParam();
    MCProfile& profile = theApp.GetProfile();
    // "Layout" is not written here: the 16 expected below shows that turning a spin also chooses
    // the user-defined preset.
    profile.WriteProfileInt("Tiles Layout", "Rows", c.rows);
    profile.WriteProfileInt("Tiles Layout", "Columns", c.columns);
    profile.WriteProfileInt("Tiles Layout", "Size", c.size);
    m_frame->OnTileWindow();
    const std::unique_ptr<MCDlgTilesLayout> owned = NewPane();
    MCDlgTilesLayout* pane = owned.get();
    Spin(pane, c.spin, c.up);
    const QStringList want{QString::number(c.wantRows), QString::number(c.wantColumns), QString::number(c.wantSize)};
    EXPECT_EQ(Fields(pane), want);
    EXPECT_EQ((std::vector<int>{Stored("Layout"), Stored("Rows"), Stored("Columns"), Stored("Size")}),
              (std::vector<int>{16, c.wantRows, c.wantColumns, c.wantSize}));
    EXPECT_EQ(Pushed(pane), std::vector<int>{16});
    EXPECT_EQ(ViewGrid(), (Grid{uint32_t(c.wantRows), uint32_t(c.wantColumns), uint32_t(c.wantSize)}));
}

// Rows stay within 1 to 8 and the size within 1 to the number of rows. From 3 x 4 x 3, one row
// less leaves 2 rows, and the size drops to 2 with them. At 3 x 5 x 3 the size cannot grow
// although there are 5 columns, so the rows set the limit there.
INSTANTIATE_TEST_SUITE_P(
    Pane, TilesLayoutSpins,
    ::testing::Values(SpinCase{"RowsDownAtOneStaysOne", 1, 4, 1, 1537, false, 1, 4, 1},
                      SpinCase{"RowsUpAtEightStaysEight", 8, 4, 3, 1537, true, 8, 4, 3},
                      SpinCase{"FewerRowsLowerTheSize", 3, 4, 3, 1537, false, 2, 4, 2},
                      SpinCase{"ColumnsUpAddsOne", 4, 4, 3, 1538, true, 4, 5, 3},
                      SpinCase{"SizeUpAtRowsStays", 3, 5, 3, 1539, true, 3, 5, 3},
                      SpinCase{"SizeDownAtOneStaysOne", 3, 5, 1, 1539, false, 3, 5, 1}),
    [](const ::testing::TestParamInfo<SpinCase>& info) { return std::string(info.param.name); });

TEST_F(TilesLayoutPane, AStoredLayoutWithoutAButtonPushesNone)
{
    // 99 lies outside the presets 0 to 16, so there is neither a button to push nor a grid to
    // restore.
    theApp.GetProfile().WriteProfileInt("Tiles Layout", "Layout", 99);
    EXPECT_TRUE(Pushed(NewPane().get()).empty());
    m_frame->OnTileWindow();
    m_doc->GetDicomView()->SetTilesLayout(3, 2, 1);
    m_frame->OnEditWindow();
    m_frame->OnTileWindow();
    // With no preset to apply, tile mode keeps the grid the view already had.
    EXPECT_EQ(ViewGrid(), (Grid{3, 2, 1}));
}

}  // namespace
