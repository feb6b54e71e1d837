// Set Rectangles: the caller's rectangles in and out, Save, Clear and Load over a scratch
// profile, Cancel after Load, and the integer check of the edits.
#include "batch/dlgsetrectangles.h"

#include "app/base/profile.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/uishell.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vltest::ModalDriver;

// Id of the x1 edit of each row; y1, x2 and y2 follow it. Rows 1 to 4 lie 4 apart with their Clear
// buttons after them, while rows 5 to 8 lie 5 apart with Clear as the fifth id, so both tables are
// written out.
constexpr int kFirstEdit[8] = {1002, 1006, 1010, 1014, 1022, 1027, 1032, 1037};
constexpr int kClear[8] = {1018, 1019, 1020, 1021, 1026, 1031, 1036, 1041};

// No number occurs twice, so a swapped field or row shows up. Row 3 (n = 2) is {3, 30, -4, 102};
// its right lies left of its left, so the tests also show that corners come back unsorted.
MCMaskRectangles Sample()
{
    MCMaskRectangles r;
    for (int n = 0; n < MCMaskRectangles::kCount; ++n)
        r.rect[n] = {n + 1, 10 * (n + 1), -(n + 2), 100 + n};
    return r;
}

QLineEdit* Edit(QWidget* dialog, int id) { return dialog->findChild<QLineEdit*>(QString::number(id)); }
void Click(QWidget* dialog, int id)
{
    auto* b = dialog->findChild<QPushButton*>(QString::number(id));
    // A failed assertion leaves just this function; the steps after it in the caller still run.
    ASSERT_NE(b, nullptr) << id;
    QTest::mouseClick(b, Qt::LeftButton);
}
// The four edits of a row as the user sees them.
QStringList RowTexts(QWidget* dialog, int row)
{
    QStringList t;
    for (int c = 0; c < 4; ++c) t << Edit(dialog, kFirstEdit[row] + c)->text();
    return t;
}

struct RecordingShell : MCUiShell {
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    void ShowHelp(int id) override { helps << id; }
    QStringList warnings;
    QList<int> helps;
};

// EditMaskRectangles returns when its dialog closes, so the driver is set up first and its step
// works the dialog from inside the call. Texts are collected there and compared afterwards.
TEST(MCDlgSetRectangles, SaveClearLoadRestoresTheRowAndOKGivesTheRectanglesBack)
{
    vltest::ScratchDir dir;
    MCProfile profile(dir.file(QStringLiteral("profile.ini")));
    RecordingShell shell;
    SetUiShell(&shell);
    MCMaskRectangles rects = Sample();
    QStringList shownRow3, clearedRow3, loadedRow3;
    ModalDriver driver({[&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Set Rectangles"));
        shownRow3 = RowTexts(w, 2);
        const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/batch");
        QDir().mkpath(folder);
        w->grab().save(folder + QStringLiteral("/setrectangles.png"));
        // Save comes before Clear, so that Load has the full row to bring back.
        Click(w, 356);            // Save
        Click(w, kClear[2]);      // Clear row 3
        clearedRow3 = RowTexts(w, 2);
        Click(w, 375);            // Load
        loadedRow3 = RowTexts(w, 2);
        Click(w, 1367);           // Help...
        // OK closes the dialog, so it has to be the last click.
        Click(w, 1);
    }});
    EXPECT_TRUE(EditMaskRectangles(nullptr, rects, &profile));
    SetUiShell(nullptr);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(shownRow3, (QStringList{"3", "30", "-4", "102"}));
    EXPECT_EQ(clearedRow3, (QStringList{"0", "0", "0", "0"}));
    EXPECT_EQ(loadedRow3, shownRow3);
    EXPECT_EQ(rects, Sample());
    EXPECT_EQ(shell.helps, QList<int>{0x20000 + 134});
    // The U keys hold (x1, y1), the D keys (x2, y2).
    for (int n = 0; n < MCMaskRectangles::kCount; ++n) {
        const QString k = QString::number(n + 1);
        // The default 99 is not a value of Sample(), so a missing key cannot pass for a stored
        // one.
        EXPECT_EQ(profile.GetProfileInt("Rectangles", "UX" + k, 99), Sample().rect[n].left);
        EXPECT_EQ(profile.GetProfileInt("Rectangles", "UY" + k, 99), Sample().rect[n].top);
        EXPECT_EQ(profile.GetProfileInt("Rectangles", "DX" + k, 99), Sample().rect[n].right);
        EXPECT_EQ(profile.GetProfileInt("Rectangles", "DY" + k, 99), Sample().rect[n].bottom);
    }
}

TEST(MCDlgSetRectangles, CancelAfterLoadKeepsTheCallersRectangles)
{
    vltest::ScratchDir dir;
    MCProfile profile(dir.file(QStringLiteral("profile.ini")));
    // Two keys out of the whole set: x1 of the first row and y2 of the last. The other edits must
    // drop from the sample's values to 0 on Load.
    profile.WriteProfileInt("Rectangles", "UX1", 7);
    profile.WriteProfileInt("Rectangles", "DY8", 9);
    MCMaskRectangles rects = Sample();
    QStringList loadedRow1, loadedRow8;
    ModalDriver driver({[&](QWidget* w) {
        Click(w, 375);
        loadedRow1 = RowTexts(w, 0);
        loadedRow8 = RowTexts(w, 7);
        Click(w, 2);
    }});
    EXPECT_FALSE(EditMaskRectangles(nullptr, rects, &profile));
    EXPECT_TRUE(driver.Done());
    // Missing keys load as 0.
    EXPECT_EQ(loadedRow1, (QStringList{"7", "0", "0", "0"}));
    EXPECT_EQ(loadedRow8, (QStringList{"0", "0", "0", "9"}));
    // Load changes the edits alone; the caller's rectangles are written on OK.
    EXPECT_EQ(rects, Sample());
}

TEST(MCDlgSetRectangles, AnEditWithoutAnIntegerKeepsTheDialogOpen)
{
    RecordingShell shell;
    SetUiShell(&shell);
    vltest::ScratchDir dir;
    MCProfile profile(dir.file(QStringLiteral("profile.ini")));
    MCMaskRectangles rects = Sample();
    bool stillOpen = false;
    ModalDriver driver({[&](QWidget* w) {
        // Row 5 starts at 1022, so 1024 is its third edit.
        Edit(w, 1024)->setText(QStringLiteral("abc"));   // x2 of rectangle 5
        Click(w, 1);
        stillOpen = w->isVisible();
        Click(w, 356);   // Save reads the edits too: nothing written
        Edit(w, 1024)->setText(QStringLiteral("12"));
        Click(w, 1);
    }});
    EXPECT_TRUE(EditMaskRectangles(nullptr, rects, &profile));
    SetUiShell(nullptr);
    EXPECT_TRUE(stillOpen);
    // One warning comes from OK and one from Save.
    EXPECT_EQ(shell.warnings, (QStringList{"Enter an integer.", "Enter an integer."}));
    // Getting the default back shows that the refused Save left even the valid first row
    // unwritten.
    EXPECT_EQ(profile.GetProfileInt("Rectangles", "UX1", 99), 99);
    MCMaskRectangles expected = Sample();
    // The corrected edit replaces the sample's -6; the other values come back as they went in.
    expected.rect[4].right = 12;
    EXPECT_EQ(rects, expected);
}

}  // namespace
