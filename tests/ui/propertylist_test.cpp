/*
 * Works the property list box with mouse and keyboard and checks what arrives in the m_strValue of
 * the items. A click on a row opens the editor of its kind: a choice list or a text edit, which
 * write at each change, or a "..." button whose dialog writes on OK. The fixture owns the items
 * and the list only points to them, so tests read results straight from items. Click points and
 * expected rectangles come from kRow and from the viewport width, which the fixture reads after
 * the list is shown and painted. The colour parser is tested apart, without a widget.
 */
#include "ui/colordialog.h"
#include "ui/propertylist.h"
#include "uitest.h"

#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Row r covers the viewport lines from r * kRow to r * kRow + kRow - 1; the tests turn rows into
// click points this way.
constexpr int kRow = MCPropertyListBox::kRowHeight;

// Six properties of every kind in a shown list of 300 x 200 with the keyboard focus.
class PropertyList : public testing::Test {
protected:
    void SetUp() override
    {
        // Settings in the user's INI scope go to a scratch folder, so the real profile is neither
        // read nor changed. This comes first because Qt applies setPath only to QSettings objects
        // made afterwards.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
        MCColorDialog::ResetCustomColors();
        for (MCPropertyItem* p : items)
            list.AddPropertyItem(p);
        list.resize(300, 200);
        list.show();
        list.activateWindow();
        // Editors open and hide with the keyboard focus, which a widget gets only in an active
        // window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
        list.viewport()->repaint();   // the first paint sets the divider
        width = list.viewport()->width();
    }
    void TearDown() override
    {
        MCColorDialog::ResetCustomColors();
        // The list does not own its items, so the fixture frees them, after the last use of the
        // list by a test.
        qDeleteAll(items);
    }

    // A scroll area takes its mouse events through the viewport, so clicks go there and
    // coordinates count from its corner.
    QWidget* Viewport() { return list.viewport(); }
    // A click on a row, well right of the divider.
    void ClickRow(int row) { QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(width - 40, row * kRow + 10)); }
    // The two-corner QRect includes both corners, hence the - 1 on the right and at the bottom.
    // The left edge is the divider's first place, so the result fits only until a test drags the
    // divider.
    QRect ValueCell(int row) const { return QRect(QPoint(width / 2, row * kRow), QPoint(width - 1, row * kRow + kRow - 1)); }
    // Clicks the "..." button and answers the dialog it opens.
    void Browse(std::function<void(QWidget*)> answer)
    {
        // The driver has to exist before the click, because click() returns only after the dialog
        // has closed. Done() then shows that the answer really ran, so checks inside it cannot be
        // skipped unnoticed.
        vltest::ModalDriver driver({std::move(answer)});
        ASSERT_NE(list.BrowseButton(), nullptr);
        list.BrowseButton()->click();
        EXPECT_TRUE(driver.Done());
    }

    vltest::ScratchDir profile;
    // The index is the row number that the tests use. Row 0 stores its value in another case than
    // its choice, and row 5 has a value outside its choices and no closing '|'.
    std::vector<MCPropertyItem*> items{
        new MCPropertyItem("Frame: 0001", "visible", MCPropertyItem::kChoice, "Invisible|Visible|"),
        new MCPropertyItem("Name", "abc", MCPropertyItem::kText),
        new MCPropertyItem("Colour", "RGB(10,20,30)", MCPropertyItem::kColor),
        new MCPropertyItem("Font", "Sans", MCPropertyItem::kFont),
        new MCPropertyItem("File", "", MCPropertyItem::kFile),
        new MCPropertyItem("Unended", "zzz", MCPropertyItem::kChoice, "a|b|c"),
    };
    MCPropertyListBox list;
    int width = 0;
};

// QColor built from a QRgb ignores alpha, so the result compares equal to an opaque colour.
QColor Pixel(const QImage& img, int x, int y) { return QColor(img.pixel(x, y)); }

}  // namespace

// Red sits in the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E and give 0x1E140A. Parts keep only
// their low byte, so 300 (0x12C) gives 2C, 256 gives 00 and -1 gives FF. Empty or absent parts
// count as 0, digits are read up to the first other character, and a text without an upper-case
// RGB gives 0, the same as black.
TEST(PropertyColor, ReadsTheThreePartsAfterRGBKeepingTheirLowBytes)
{
    const struct {
        const char* name;
        const char* value;
        uint32_t color;
    } cases[] = {
        {"plain", "RGB(10,20,30)", 0x1E140A},
        {"spaces", "RGB( 1, 2 , 3 )", 0x030201},
        {"text before", "colour RGB(10,20,30)", 0x1E140A},
        {"low 8 bits", "RGB(300,256,-1)", 0xFF002C},
        {"saturated", "RGB(99999999999,0,0)", 0x0000FF},
        {"empty parts", "RGB(,5,)", 0x000500},
        {"no commas", "RGB(7)", 0x000007},
        {"no RGB", "red", 0},
        {"lower case", "rgb(1,2,3)", 0},
        {"digits then junk", "RGB(12ab,3x,4)", 0x04030C},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParsePropertyColor(QString::fromLatin1(c.value)), c.color) << c.name;
}

TEST_F(PropertyList, RowsShowAGreyNameCellLeftOfADividerAtHalfWidth)
{
    ASSERT_EQ(list.GetDivider(), width / 2);
    const auto check = [&](const QImage& img) {
        // Read inside the lambda so that the second call uses the divider as it is after the
        // resize.
        const int d = list.GetDivider();
        for (int row = 0; row < int(items.size()); ++row) {
            const int y = row * kRow + 1;   // above the text
            // The three columns from d - 4 up to d are left unchecked; grey must reach d - 4 and
            // must not appear from d on.
            for (int x = 0; x <= d - 4; ++x)
                ASSERT_EQ(Pixel(img, x, y), QColor(192, 192, 192)) << "row " << row << " x " << x;
            for (int x = d; x < img.width(); ++x)
                ASSERT_NE(Pixel(img, x, y), QColor(192, 192, 192)) << "row " << row << " x " << x;
        }
        // No row below the last.
        EXPECT_NE(Pixel(img, 1, int(items.size()) * kRow + 5), QColor(192, 192, 192));
    };
    check(Viewport()->grab().toImage());
    vluitest::SaveScreenshot(&list, QStringLiteral("propertylist"));

    // A wider control keeps the divider where the first paint put it.
    list.resize(500, 200);
    // grab() paints at the new size, so the divider is read after a paint that could have moved
    // it. The member width still holds the old width.
    const QImage wider = Viewport()->grab().toImage();
    EXPECT_EQ(list.GetDivider(), width / 2);
    check(wider);
}

TEST_F(PropertyList, TheChoiceListOpensOnTheValueAndWritesEveryChange)
{
    ClickRow(0);
    QComboBox* combo = list.ComboBox();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->geometry(), ValueCell(0));
    EXPECT_EQ(combo->objectName(), QStringLiteral("712"));
    // "Invisible|Visible|" gives two entries; the closing '|' adds no empty third one.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentText(), QStringLiteral("Visible"));   // found ignoring case
    EXPECT_EQ(items[0]->m_strValue, QStringLiteral("visible"));  // opening writes nothing
    vluitest::SaveScreenshot(&list, QStringLiteral("propertylist_choice"));
    // Goes from entry 1 to entry 0, and the value follows at once without the editor being closed.
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(items[0]->m_strValue, QStringLiteral("Invisible"));

    // Entries end in '|': the text after the last one is none; an unknown value shows entry 0.
    ClickRow(5);
    // One combo box serves all choice rows: it is moved and refilled. Refilling must not count as
    // a change, so row 5 keeps "zzz" although entry 0 is showing.
    ASSERT_EQ(list.ComboBox(), combo);
    EXPECT_EQ(combo->geometry(), ValueCell(5));
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("b"));
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(items[5]->m_strValue, QStringLiteral("zzz"));
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(items[5]->m_strValue, QStringLiteral("b"));

    // Losing the focus hides it.
    list.setFocus();
    EXPECT_FALSE(combo->isVisible());
}

TEST_F(PropertyList, TheTextEditWritesEveryKeystrokeAndHidesOnFocusLoss)
{
    ClickRow(1);
    QLineEdit* edit = list.Edit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(edit->hasFocus());
    // The edit is three pixels shorter than its cell, unlike the choice list, which fills it.
    EXPECT_EQ(edit->geometry(), ValueCell(1).adjusted(0, 0, 0, -3));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    // Puts the cursor behind the last letter and drops any selection, so the keys append to "abc"
    // instead of replacing it.
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_D);
    EXPECT_EQ(items[1]->m_strValue, QStringLiteral("abcd"));
    QTest::keyClick(edit, Qt::Key_E);
    EXPECT_EQ(items[1]->m_strValue, QStringLiteral("abcde"));

    // The next click moves the focus to the list: the edit goes, the choice list opens.
    ClickRow(0);
    EXPECT_FALSE(edit->isVisible());
    ASSERT_NE(list.ComboBox(), nullptr);
    EXPECT_TRUE(list.ComboBox()->isVisible());
}

TEST_F(PropertyList, TheBrowseButtonOpensTheDialogOfItsKindAndWritesOnOk)
{
    ClickRow(2);
    QPushButton* button = list.BrowseButton();
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("..."));
    const QRect cell = ValueCell(2);
    // The button is 25 pixels wide and ends on the cell's last column: right - 24 to right, both
    // included.
    EXPECT_EQ(button->geometry(), QRect(cell.right() - 24, cell.top(), 25, kRow - 3));
    vluitest::SaveScreenshot(&list, QStringLiteral("propertylist_button"));

    // Colour: opens on the value's colour; Cancel keeps the value and the button.
    Browse([](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->currentColor(), QColor(10, 20, 30));
        dlg->reject();
    });
    EXPECT_EQ(items[2]->m_strValue, QStringLiteral("RGB(10,20,30)"));
    EXPECT_TRUE(button->isVisible());
    Browse([](QWidget* w) {
        auto* dlg = qobject_cast<QColorDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->setCurrentColor(QColor(1, 200, 3));
        dlg->accept();
    });
    // OK writes the colour back in the same decimal form the parser reads, and hides the button,
    // which Cancel left open.
    EXPECT_EQ(items[2]->m_strValue, QStringLiteral("RGB(1,200,3)"));
    EXPECT_FALSE(button->isVisible());

    // Font: the chosen face.
    ClickRow(3);
    EXPECT_TRUE(button->isVisible());
    QString face;
    Browse([&](QWidget* w) {
        auto* dlg = qobject_cast<QFontDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
        // Read back from the dialog, so the expected name is the one it really holds even where
        // the font named above is not installed.
        face = dlg->currentFont().family();
        dlg->accept();
    });
    EXPECT_FALSE(face.isEmpty());
    EXPECT_EQ(items[3]->m_strValue, face);

    // File: starts in the value's folder, gives the full path.
    vltest::ScratchDir scratch;
    QDir().mkpath(scratch.file("sub"));
    ASSERT_TRUE(vltest::WriteFileBytes(scratch.file("sub/pic.gif"), "GIF89a"));
    // old.gif is never written to disk; only its folder matters, as the place where the dialog
    // starts.
    items[4]->m_strValue = scratch.file("sub/old.gif");
    ClickRow(4);
    Browse([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Select file"));
        EXPECT_EQ(dlg->directory().absolutePath(), scratch.file("sub"));
        EXPECT_EQ(dlg->nameFilters(), QStringList{"Gif Files (*.gif)"});
        vltest::TypeIntoFileDialog(dlg, scratch.file("sub/pic.gif"));
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        QMetaObject::invokeMethod(dlg, "accept");
    });
    EXPECT_EQ(items[4]->m_strValue, scratch.file("sub/pic.gif"));
}

TEST_F(PropertyList, ADividerDragStaysTenPixelsInsideAndHidesOnlyTheEditors)
{
    const int d = list.GetDivider();
    ClickRow(1);
    ASSERT_TRUE(list.Edit()->isVisible());

    // Four pixels right of the divider still takes hold of it. The press alone hides the text
    // edit, before any movement.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(d + 4, 30));
    EXPECT_TRUE(list.IsTracking());
    EXPECT_FALSE(list.Edit()->isVisible());
    QTest::mouseMove(Viewport(), QPoint(0, 30));
    // The drag line inverts what lies under it, at the clamped position.
    const QImage during = Viewport()->grab().toImage();
    // Column 10 lies in the grey name cell of row 0, where inverting gives 255 - 192 = 63. Column
    // 11 is still plain grey, so the cells keep their old layout until the button is released.
    EXPECT_EQ(Pixel(during, 10, 1), QColor(63, 63, 63));
    EXPECT_EQ(Pixel(during, 11, 1), QColor(192, 192, 192));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(0, 30));
    EXPECT_FALSE(list.IsTracking());
    EXPECT_EQ(list.GetDivider(), 10);
    EXPECT_EQ(list.GetCurrentRow(), 1);   // a drag is no click

    // To the far right; an open "..." button stays.
    ClickRow(2);
    ASSERT_TRUE(list.BrowseButton()->isVisible());
    // The divider is at 10 now, and five pixels to its left still catches it. The drag then ends
    // beyond the right edge and is held at width - 10.
    QTest::mousePress(Viewport(), Qt::LeftButton, {}, QPoint(10 - 5, 50));
    ASSERT_TRUE(list.IsTracking());
    QTest::mouseMove(Viewport(), QPoint(width + 40, 50));
    QTest::mouseRelease(Viewport(), Qt::LeftButton, {}, QPoint(width + 40, 50));
    EXPECT_EQ(list.GetDivider(), width - 10);
    EXPECT_TRUE(list.BrowseButton()->isVisible());

    // Six pixels off the divider is a click on the row.
    QTest::mouseClick(Viewport(), Qt::LeftButton, {}, QPoint(width - 10 - 6, 10));
    EXPECT_FALSE(list.IsTracking());
    EXPECT_EQ(list.GetCurrentRow(), 0);
    EXPECT_EQ(list.GetDivider(), width - 10);
}

// Two rows are kept apart: currentRow() follows the arrow key to 2, while GetCurrentRow() stays at
// the clicked row 1. The editor goes by the latter, so the text edit reappears at the top of row 1
// and the button that row 2 would need is never made.
TEST_F(PropertyList, KeyboardSelectionOpensTheEditorOfTheRowLastClicked)
{
    ClickRow(1);
    list.setFocus();
    ASSERT_FALSE(list.Edit()->isVisible());
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(list.GetCurrentRow(), 1);
    EXPECT_TRUE(list.Edit()->isVisible());
    EXPECT_EQ(list.Edit()->geometry().top(), kRow);
    EXPECT_EQ(list.BrowseButton(), nullptr);
}

TEST(PropertyListBox, AKeyBeforeAnyClickOnAOneRowListOpensNothing)
{
    // Before the first click the current row is 1, past the only row.
    MCPropertyItem only("Frame: 0001", "Visible", MCPropertyItem::kChoice, "Invisible|Visible|");
    MCPropertyListBox list;
    list.AddPropertyItem(&only);
    list.show();
    // Changes the selection without a mouse click, as a key would. The row used for the editor is
    // then 1 in a list whose only index is 0, so it must be checked against the count before an
    // item is looked up.
    list.setCurrentRow(0);
    EXPECT_EQ(list.GetCurrentRow(), 1);
    EXPECT_EQ(list.ComboBox(), nullptr);
    EXPECT_EQ(only.m_strValue, QStringLiteral("Visible"));
}
