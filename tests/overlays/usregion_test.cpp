// The ultrasound region commands and the US Region Details dialog over a pydicom file with three
// regions: which commands are enabled, how they step, and the dialog making its choice current.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "overlays/dlgusregiondetails.h"
#include "overlays/overlaydrawing.h"
#include "overlays/usregioncommands.h"
#include "pixeldata/usregionnames.h"
#include "view/viewtest.h"

using namespace viewtest;

namespace {

const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_overlay_fixtures.py");
    return f;
}

TEST(USRegionNames, CodesPastTheTablesShowTheirNumber)
{
    // For units and spatial formats the last code with a name is paired with the next one up: unit
    // 12 is the degree sign, while 13 comes back as its own digits.
    EXPECT_EQ(USPhysicalUnitName(12), QString(QChar(0x00B0)));
    EXPECT_EQ(USPhysicalUnitName(9), QStringLiteral("cm\u00B2/sec"));
    EXPECT_EQ(USPhysicalUnitName(13), QStringLiteral("13"));
    EXPECT_EQ(USRegionSpatialFormatName(5), QStringLiteral("Graphics"));
    EXPECT_EQ(USRegionSpatialFormatName(6), QStringLiteral("6"));
    EXPECT_EQ(USRegionDataTypeName(18), QStringLiteral("Other Physiological (Amplitude vs. Time) input"));
    EXPECT_EQ(USRegionDataTypeName(65535), QStringLiteral("65535"));
}

// header is borrowed from the document inside dv, so it must not be used after dv is gone. SetUp
// insists on three regions because the tests use the indices 0 to 2 directly.
class USRegions : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(Fixtures().made());
        dv = std::make_unique<DocView>(Fixtures().file("us3.dcm"), 400, 300);
        ASSERT_TRUE(dv->Loaded());
        header = dv->doc->GetCurrentHeader();
        ASSERT_NE(header, nullptr);
        ASSERT_EQ(header->m_USRegions.GetCount(), 3u);
    }
    // First/Previous, Next/Last, Details as the update handlers give them.
    std::array<bool, 3> Enabled()
    {
        return {CanEnableFirstPreviousRegion(*dv->doc), CanEnableNextLastRegion(*dv->doc), CanViewUSRegionDetails(*dv->doc)};
    }
    bool CommandEnabled(int id)
    {
        // Goes through the command map, so an id without an update handler fails here instead of
        // passing for a disabled command.
        MCCmdUI ui(id);
        EXPECT_TRUE(dv->doc->Commands().OnUpdateCommand(ui)) << id;
        return ui.m_bEnabled;
    }
    std::unique_ptr<DocView> dv;
    CDicomHeader* header = nullptr;
};

TEST_F(USRegions, EnableTableForOneAndThreeRegions)
{
    BuildUSRegionCommands(*dv->doc);
    // A reference, so it shows the index as each command leaves it and lets the test set it
    // directly.
    uint64_t& current = header->m_USRegions.m_nCurrent;
    EXPECT_EQ(Enabled(), (std::array<bool, 3>{false, true, true}));
    current = 2;
    EXPECT_EQ(Enabled(), (std::array<bool, 3>{true, false, true}));
    EXPECT_TRUE(CommandEnabled(33449));
    EXPECT_TRUE(CommandEnabled(33452));
    EXPECT_FALSE(CommandEnabled(33451));
    EXPECT_FALSE(CommandEnabled(33450));
    dv->doc->Commands().OnCommand(33452);   // Previous
    EXPECT_EQ(current, 1u);
    OnEnableNextRegion(*dv->doc);
    OnEnableNextRegion(*dv->doc);           // stops at the last
    EXPECT_EQ(current, 2u);
    OnEnableFirstRegion(*dv->doc);
    EXPECT_EQ(current, 0u);
    OnEnablePreviousRegion(*dv->doc);       // stays at the first
    EXPECT_EQ(current, 0u);
    OnEnableLastRegion(*dv->doc);
    EXPECT_EQ(current, 2u);

    MCUSRegionList& list = header->m_USRegions;
    // The list holds plain pointers, so a region taken out by hand has to be deleted before its
    // entry is popped.
    while (list.GetCount() > 1) {
        delete list.m_Regions.back();
        list.m_Regions.pop_back();
    }
    // The index was still 2, which is past the end of a list with one region.
    current = 0;
    EXPECT_EQ(Enabled(), (std::array<bool, 3>{false, false, true}));
    OnEnableNextRegion(*dv->doc);
    OnEnableLastRegion(*dv->doc);
    EXPECT_EQ(current, 0u);
    list.Clear();
    EXPECT_EQ(Enabled(), (std::array<bool, 3>{false, false, false}));
    OnEnableLastRegion(*dv->doc);           // an empty list keeps its index
    EXPECT_EQ(current, 0u);
}

TEST_F(USRegions, NotUltrasoundDisablesEverything)
{
    DocView picture(MakeGrey8(16, 16, [](uint32_t, uint32_t) { return uint8_t(1); }), 100, 100);
    EXPECT_EQ(USRegionHeader(*picture.doc), nullptr);
    EXPECT_FALSE(CanViewUSRegionDetails(*picture.doc));
    EXPECT_FALSE(CanEnableNextLastRegion(*picture.doc));
    OnEnableNextRegion(*picture.doc);   // nothing to act on, no crash
}

TEST_F(USRegions, DetailsDialogMakesTheChosenRegionCurrentAtOnce)
{
    RegisterOverlayPainters();
    AppShell().m_nCurrentTool = 14;
    MCDlgUSRegionDetails dlg(header, dv->view);
    ASSERT_TRUE(dlg.OnInitDialog());
    ASSERT_EQ(dlg.m_cmbRegion->count(), 3);
    EXPECT_EQ(dlg.m_cmbRegion->itemText(0), QStringLiteral("1: Tissue"));
    EXPECT_EQ(dlg.m_cmbRegion->itemText(1), QStringLiteral("2: PW Spectral Doppler"));
    EXPECT_EQ(dlg.m_cmbRegion->itemText(2), QStringLiteral("3: 23"));
    EXPECT_EQ(dlg.m_cmbRegion->currentIndex(), 0);
    EXPECT_EQ(dlg.m_lblSpatialFormat->text(), QStringLiteral("2D(tissue or flow)"));
    EXPECT_EQ(dlg.m_lblDeltaX->text(), QStringLiteral("0.050000"));

    // ImageToClient overwrites x and y with client coordinates. The sample 10 pixels to the right
    // is red while the first region is current and green once the second is.
    int x = 64, y = 0;
    dv->view->ImageToClient(0, x, y);
    EXPECT_EQ(QColor(dv->Paint().pixel(x + 10, y)), QColor(255, 0, 0));
    // Changing the combo box is enough: index, painting and labels are checked without accepting
    // the dialog.
    dlg.m_cmbRegion->setCurrentIndex(1);
    EXPECT_EQ(header->m_USRegions.m_nCurrent, 1u);
    EXPECT_EQ(QColor(dv->Paint().pixel(x + 10, y)), QColor(0, 192, 0));
    EXPECT_EQ(dlg.m_lblSpatialFormat->text(), QStringLiteral("Spectral(CW or PW Doppler)"));
    EXPECT_EQ(dlg.m_lblUnitsX->text(), QStringLiteral("sec"));
    EXPECT_EQ(dlg.m_lblUnitsY->text(), QStringLiteral("cm"));
    EXPECT_EQ(dlg.m_lblDeltaY->text(), QStringLiteral("0.100000"));
    // The third region carries codes without names, so its type shows as 23 and its format as 9.
    dlg.m_cmbRegion->setCurrentIndex(2);
    EXPECT_EQ(dlg.m_lblSpatialFormat->text(), QStringLiteral("9"));
    EXPECT_EQ(dlg.m_lblUnitsY->text(), QStringLiteral("cm/sec"));

    dlg.adjustSize();
    const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!shots.isEmpty()) dlg.grab().save(QDir(shots).filePath(QStringLiteral("usregiondetails.png")));
    // The tool belongs to the application, not to this view, so it must not stay at 14 for the
    // tests that follow.
    AppShell().m_nCurrentTool = 1;
}

TEST(USRegionDetails, WithoutHeaderEndsWithMinusOne)
{
    MCDlgUSRegionDetails dlg(nullptr, nullptr);
    // exec() has to return by itself here, since nothing in the test would close an open dialog.
    EXPECT_EQ(dlg.exec(), -1);
    EXPECT_FALSE(dlg.isVisible());
}

}  // namespace
