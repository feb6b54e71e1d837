// The frame library's copy of the display options follows the application's record,
// and its profile reader sees what the application's profile holds.
#include <memory>

#include "app/frameoptionsbridge.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "apptest.h"
#include "frame/frameoptions.h"

namespace {

// Each test gets its own profile and options record, while the frame library's copy is shared by
// the program and has to be reset afterwards.
class FrameOptionsBridgeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        theApp.UseProfile(std::make_unique<MCProfile>(home.iniFile()));
        g_pUserOptions = new MCUserOptions(theApp.GetProfile());
    }
    // The options are discarded before their profile is removed, so nothing a test changed is
    // carried on. The empty reader and the default options undo what the synchronisation
    // installed.
    void TearDown() override
    {
        theApp.DiscardOptions();
        theApp.UseProfile(nullptr);
        theApp.m_bShowOverlays = true;
        SetFrameProfileReader({});
        FrameDisplayOptions() = MCFrameDisplayOptions();
    }

    apptest::ScratchHome home;
};

TEST_F(FrameOptionsBridgeTest, CopyFollowsChangedOptions)
{
    theApp.LoadFontStyles();
    // These starting values differ from the ones set below: line width 1 becomes 3, for instance.
    // A copy that was not refreshed would fail the later checks.
    EXPECT_EQ(FrameDisplayOptions().crAnnoColor, 0xFFFFu);
    EXPECT_EQ(FrameDisplayOptions().nLineWidth, 1);

    g_pUserOptions->m_crAnnoColor = 0x0000FF;
    g_pUserOptions->m_crAngleColor = 0x00FF00;
    g_pUserOptions->m_nLineWidth = 3;
    g_pUserOptions->m_nFontSizeFactor = 20;
    g_pUserOptions->m_annoFont.m_strFaceName = QStringLiteral("Courier");
    g_pUserOptions->m_measFont.m_strFaceName = QStringLiteral("Arial");
    g_pUserOptions->m_bShowAnnotationsInUS = true;
    theApp.m_bShowOverlays = false;
    VLSyncFrameOptions();

    const MCFrameDisplayOptions& f = FrameDisplayOptions();
    EXPECT_EQ(f.crAnnoColor, 0x0000FFu);
    EXPECT_EQ(f.crAngleColor, 0x00FF00u);
    EXPECT_EQ(f.nLineWidth, 3);
    EXPECT_EQ(f.nFontSizeFactor, 20);
    EXPECT_EQ(f.strAnnoCharFont, QStringLiteral("Courier"));
    EXPECT_EQ(f.strMeasCharFont, QStringLiteral("Arial"));
    EXPECT_TRUE(f.bShowAnnotationsInUS);
    EXPECT_FALSE(f.bShowOverlays);
}

TEST_F(FrameOptionsBridgeTest, ProfileReaderReadsTheApplicationProfile)
{
    // No reader is installed yet, and the answer is an empty string, not a failure.
    EXPECT_TRUE(ReadFrameProfileString(QStringLiteral("CTDetails"), QStringLiteral("Line1")).isEmpty());
    VLSyncFrameOptions();
    // The key is written after the reader was installed, so finding it shows that the profile is
    // consulted at the time of the call.
    ASSERT_TRUE(theApp.GetProfile().WriteProfileString(QStringLiteral("CTDetails"), QStringLiteral("Line1"),
                                                       QStringLiteral("0010,0010")));
    EXPECT_EQ(ReadFrameProfileString(QStringLiteral("CTDetails"), QStringLiteral("Line1")), QStringLiteral("0010,0010"));
    // The same key in another section stays empty, so the section name takes part in the lookup.
    EXPECT_TRUE(ReadFrameProfileString(QStringLiteral("MRDetails"), QStringLiteral("Line1")).isEmpty());

    // A later profile (another run's record) is read, not the one seen at installation.
    theApp.UseProfile(std::make_unique<MCProfile>(home.path() + "/other.ini"));
    EXPECT_TRUE(ReadFrameProfileString(QStringLiteral("CTDetails"), QStringLiteral("Line1")).isEmpty());
}

}  // namespace
