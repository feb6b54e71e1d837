// The Selection and Measurement Units menus of the main frame reach the active view; the
// statistics commands put the Pan tool in place of the magic wand before their dialog opens.
#include <QDialog>
#include <QMenu>
#include <gtest/gtest.h>

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "frame/editableframe.h"
#include "overlays/overlays.h"
#include "support/qtapptest.h"
#include "view/app/shellpanes.h"

namespace {

class SelectionMenu : public ShellPanesTest {
protected:
    void SetUp() override
    {
        VLRegisterOverlays();
        ShellPanesTest::SetUp();
    }
    QStringList Texts(QMenu* menu)
    {
        // The menu is never opened here, so the enabled states are refreshed by hand; otherwise
        // the texts would report those of an earlier moment.
        m_frame->Commands().UpdateActions(menu->actions());
        QStringList t;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) t << VLPlainCommandText(a->text()) + (a->isEnabled() ? "" : " (off)");
        return t;
    }
};

TEST_F(SelectionMenu, MenusRouteToTheViewAndInfoSwitchesTheWandToPan)
{
    // A picture of 40 by 30 whose grey value rises from 10 to 49 across the columns.
    CVarloDICOMDoc* doc = OpenPicture("grey", 40, 30, [](int x, int) { return 10 + x; });
    ASSERT_TRUE(doc);
    QMenu* window = m_frame->FindMenu({"&Selection", "&Window From Selection"});
    ASSERT_TRUE(window);
    // Without a selection the whole submenu is off; Select All below switches it on.
    EXPECT_EQ(Texts(window), QStringList({"X 1 (off)", "X 1.5 (off)", "X 2 (off)", "Custom... (off)"}));
    ASSERT_TRUE(Run(32934));   // Select All
    // All 1200 pixels are counted.
    EXPECT_EQ(doc->GetCurrentFrame()->m_Selection.pixelCount, 40 * 30);
    EXPECT_EQ(Texts(window), QStringList({"X 1", "X 1.5", "X 2", "Custom..."}));
    QMenu* units = m_frame->FindMenu({"&Options", "&Measurement Units"});
    ASSERT_TRUE(units);
    EXPECT_EQ(Texts(units), QStringList({"Millimeters", "Centimeters", "Pixels", "US Region's Units (off)"}));
    ASSERT_TRUE(Run(33348));
    // Checked marks are refreshed before they are read: the chosen unit is marked and 33355 is
    // not.
    m_frame->Commands().UpdateActions(units->actions());
    EXPECT_TRUE(m_frame->Commands().Action(33348)->isChecked());
    EXPECT_FALSE(m_frame->Commands().Action(33355)->isChecked());

    m_frame->SendCommand(vlshell::kCmdToolMagicWand);
    ASSERT_EQ(theApp.m_nCurrentTool, 8);
    // Starts at a value that is neither the wand (8) nor Pan (1), so a dialog that never opened
    // fails the last check.
    int toolInDialog = 0;
    // Set up before the command runs, because a modal dialog keeps Run from returning until it is
    // rejected. The tool is read while the dialog is open, which shows that the switch came first.
    vltest::ModalDriver driver({[&toolInDialog](QWidget* w) {
        toolInDialog = theApp.m_nCurrentTool;
        static_cast<QDialog*>(w)->reject();
    }});
    ASSERT_TRUE(Run(33277));   // Current Selection Info...
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(toolInDialog, 1);
}

}  // namespace
