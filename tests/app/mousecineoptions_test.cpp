// Mouse Options (per-tool buttons and wheel, sensitivity) and Cine Options (frame time and
// frames per second in two decimals, whatever the locale).
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "app/base/cinerateoptionsdlg.h"
#include "app/base/commandregistry.h"
#include "app/mouseoptionsdlg.h"
#include "support/shellfixture.h"
#include "ui/smallcontrols.h"
#include "ui/uitest.h"

namespace {

// Operates the two option dialogs through their controls and checks the texts they show and the
// values they leave behind. The mouse tests follow edits from the dialog into g_pUserOptions and,
// after Save, into the profile file. The cine tests type a frame time in milliseconds or a rate
// and check that the other field follows as 1000 divided by it; CheckRates holds that sequence so
// it can run under different locales. CheckedText returns an empty string when no button is
// checked, so a comparison fails instead of dereferencing null.
QString CheckedText(const QButtonGroup* group)
{
    return group->checkedButton() ? group->checkedButton()->text() : QString();
}

class MouseOptionsTest : public apptest::ShellFixture {};

TEST_F(MouseOptionsTest, EmptyProfileShowsTheDefaultSets)
{
    MCDlgMouseOptions dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Mouse Options");
    struct Expected {
        const char* middle;
        const char* right;
    };
    // Indexed like the tool-set list, so row 1 is the set chosen by index 1.
    const Expected sets[3] = {{"Level-Window", "Dynamic Zoom"}, {"Pan Hand", "Dynamic Zoom"}, {"Level-Window", "Pan Hand"}};
    for (int set = 0; set < 3; ++set) {
        dlg.m_cbToolSet->setCurrentIndex(set);
        EXPECT_EQ(dlg.m_cbMiddle->currentText(), sets[set].middle) << set;
        EXPECT_EQ(dlg.m_cbRight->currentText(), sets[set].right) << set;
        EXPECT_EQ(CheckedText(dlg.m_wheel), "Scroll between frames") << set;
    }
    // This wheel group lies outside the three sets and is checked once.
    EXPECT_EQ(CheckedText(dlg.m_otherWheel), "Scroll between frames");
    EXPECT_EQ(dlg.m_slider->value(), 50);
    EXPECT_EQ(dlg.m_edSensitivity->text(), "50");
}

// Edits to one set must survive a visit to another before OK, since the same controls serve all
// three.
TEST_F(MouseOptionsTest, SwitchingSetsKeepsEditsAndOkWritesThemAll)
{
    MCDlgMouseOptions dlg;
    dlg.show();
    dlg.m_cbToolSet->setCurrentIndex(1);   // Level-Window
    dlg.m_cbMiddle->setCurrentIndex(3);    // Zoom Window
    static_cast<QRadioButton*>(dlg.Control(1495))->click();
    dlg.m_cbToolSet->setCurrentIndex(2);   // Zoom
    EXPECT_EQ(dlg.m_cbMiddle->currentText(), "Level-Window");
    dlg.m_cbRight->setCurrentIndex(2);     // Zoom In/Out
    static_cast<QRadioButton*>(dlg.Control(1497))->click();
    dlg.m_cbToolSet->setCurrentIndex(1);
    EXPECT_EQ(dlg.m_cbMiddle->currentText(), "Zoom Window");
    // The trailing space is part of the button's text.
    EXPECT_EQ(CheckedText(dlg.m_wheel), "Zoom image in/out ");
    dlg.accept();
    // accept() fills the options object and Save() puts it into the profile, so both are needed
    // before the file is read.
    g_pUserOptions->Save();

    QSettings fresh(m_dir.file("profile.ini"), QSettings::IniFormat);
    fresh.beginGroup("UserOptions");
    // The key suffix is the list index plus one: the edits at index 1 appear under MiddleTool2 and
    // MiddleScroll2. RightTool2 and the first set were not touched and keep their defaults.
    const std::pair<const char*, int> keys[] = {
        {"MiddleTool1", 1}, {"RightTool1", 4}, {"MiddleScroll1", 2}, {"MiddleTool2", 3}, {"RightTool2", 4},
        {"MiddleScroll2", 1}, {"MiddleTool3", 1}, {"RightTool3", 2}, {"MiddleScroll3", 2}, {"MiddleScroll", 0},
    };
    for (const auto& [key, value] : keys) EXPECT_EQ(fresh.value(key).toInt(), value) << key;
}

TEST_F(MouseOptionsTest, SensitivitySpinStopsAtItsEndsAndCancelKeepsIt)
{
    struct Case {
        int start;
        bool up;
        int end;
    };
    // Five clicks overshoot on purpose: 98 goes to 99 and 100 and stays there, 3 goes to 2 and 1
    // and stays.
    for (const Case c : {Case{98, true, 100}, Case{3, false, 1}}) {
        g_pUserOptions->m_nMouseSensitivity = c.start;
        MCDlgMouseOptions dlg;
        dlg.show();
        QToolButton* arrow = c.up ? dlg.m_spin->UpButton() : dlg.m_spin->DownButton();
        for (int i = 0; i < 5; ++i) arrow->click();
        EXPECT_EQ(dlg.m_edSensitivity->text(), QString::number(c.end));
        EXPECT_EQ(dlg.m_slider->value(), c.end);
        // The option changes with the clicks, without OK.
        EXPECT_EQ(g_pUserOptions->m_nMouseSensitivity, c.end);
    }
    MCDlgMouseOptions dlg;
    dlg.show();
    dlg.m_cbToolSet->setCurrentIndex(1);
    dlg.m_cbMiddle->setCurrentIndex(4);
    dlg.m_slider->setValue(70);
    EXPECT_EQ(dlg.m_edSensitivity->text(), "70");
    dlg.reject();
    // Sensitivity is applied at once and so outlives Cancel, unlike the tool choice made above.
    EXPECT_EQ(g_pUserOptions->m_nMouseSensitivity, 70);
    EXPECT_EQ(g_pUserOptions->m_nMiddleTool2, 0);   // the table is not written
}

// ---------------------------------------------------------------------------------------------
void TypeInto(QLineEdit* edit, const QString& text)
{
    // Sends real key events, as a user would, because setText does not emit textEdited. An empty
    // text just clears the field.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Expects a shown dialog with a frame time of 40, and leaves 66.7 in it. A failed ASSERT ends this
// function but not the calling test.
void CheckRates(MCDlgCineOptions& dlg)
{
    EXPECT_EQ(dlg.m_edFrameTime->text(), "40.00");
    EXPECT_EQ(dlg.m_edFps->text(), "25.00");
    EXPECT_FALSE(dlg.m_edFps->isEnabled());
    dlg.m_cbMode->setCurrentIndex(1);
    ASSERT_TRUE(dlg.m_edFps->isEnabled());
    TypeInto(dlg.m_edFps, "30");
    // 1000 / 30 is 33.333, shown as 33.33.
    EXPECT_EQ(dlg.m_edFrameTime->text(), "33.33");
    TypeInto(dlg.m_edFps, "");   // emptied: nothing changes
    EXPECT_EQ(dlg.m_edFrameTime->text(), "33.33");
    TypeInto(dlg.m_edFps, "7.5");
    EXPECT_EQ(dlg.m_edFrameTime->text(), "133.33");
    dlg.m_cbMode->setCurrentIndex(0);
    TypeInto(dlg.m_edFrameTime, "0");
    // A zero frame time shows a rate of 0.00 instead of dividing by zero.
    EXPECT_EQ(dlg.m_edFps->text(), "0.00");
    TypeInto(dlg.m_edFrameTime, "66.7");
    // 1000 / 66.7 is 14.9925, shown as 14.99.
    EXPECT_EQ(dlg.m_edFps->text(), "14.99");
}

TEST(CineOptions, FrameTimeAndFramesPerSecondFollowEachOther)
{
    MCDlgCineOptions dlg;
    dlg.m_dFrameTime = 40;
    dlg.m_dOriginalFrameTime = 40;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Cine Options");
    EXPECT_FALSE(dlg.m_btnOriginal->isEnabled());   // the stored value is the one shown
    CheckRates(dlg);
    // CheckRates left 66.7 in the dialog, which differs from the original 40, so there is
    // something to go back to.
    EXPECT_TRUE(dlg.m_btnOriginal->isEnabled());
    dlg.m_btnOriginal->click();
    EXPECT_EQ(dlg.m_edFrameTime->text(), "40.00");
    EXPECT_EQ(dlg.m_edFps->text(), "25.00");
    EXPECT_FALSE(dlg.m_btnOriginal->isEnabled());
    TypeInto(dlg.m_edFrameTime, "50.125");
    dlg.m_chkUpdateHeader->click();
    dlg.accept();
    // The typed third decimal is kept, although calculated texts have two.
    EXPECT_DOUBLE_EQ(dlg.m_dFrameTime, 50.125);
    EXPECT_TRUE(dlg.m_bUpdateHeader);
}

// German writes a decimal comma, so the exact texts in CheckRates would fail if formatting or
// parsing followed the locale.
TEST(CineOptions, TextsKeepTheDecimalPointUnderAGermanLocale)
{
    vltest::GermanLocale german;
    if (!german.active()) VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
    MCDlgCineOptions dlg;
    dlg.m_dFrameTime = 40;
    dlg.show();
    CheckRates(dlg);
}

// m_dOriginalFrameTime is left unset here, and the button has to stay disabled.
TEST(CineOptions, NoOriginalValueWithoutAStoredFrameTime)
{
    MCDlgCineOptions dlg;
    dlg.m_dFrameTime = 66.7;
    dlg.show();
    EXPECT_FALSE(dlg.m_btnOriginal->isEnabled());
    EXPECT_EQ(dlg.m_edFps->text(), "14.99");
}

TEST_F(MouseOptionsTest, Screenshots)
{
    MCDlgMouseOptions mouse;
    mouse.show();
    QApplication::processEvents();
    vluitest::SaveScreenshot(&mouse, "options_mouse");
    MCDlgCineOptions cine;
    cine.m_dFrameTime = 40;
    // Differs from the frame time, so the picture shows the original-value button enabled.
    cine.m_dOriginalFrameTime = 33.3;
    cine.show();
    QApplication::processEvents();
    vluitest::SaveScreenshot(&cine, "options_cine");
}

}  // namespace
