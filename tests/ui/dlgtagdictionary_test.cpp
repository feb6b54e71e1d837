/*
 * Drives the tag dictionary dialog through its own widgets and reads back the table rows, the
 * selection, the button states and the two tag fields. The second constructor argument picks the
 * mode: with 0 the table is for browsing only, with 1 an OK button hands the chosen tag back in
 * m_nGroup and m_nElement. A preset tag goes into those same fields before show(), and its row is
 * then expected to be selected. Small helpers turn rows into strings, so the expectations compare
 * text rather than widget items.
 */
#include "ui/dlgtagdictionary.h"
#include "ui/dialogids.h"
#include "uitest.h"

#include "dicom/dictionary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Row and column must name a filled cell, since QTableWidget::item() gives null for others.
QString Cell(const MCDlgTagDictionary& dlg, int row, int column)
{
    return dlg.m_list->item(row, column)->text();
}

// Gives -1 when nothing is selected. One selected row can yield an item per cell, so the first
// item is enough to tell the row.
int Selected(const MCDlgTagDictionary& dlg)
{
    const auto items = dlg.m_list->selectedItems();
    return items.isEmpty() ? -1 : items.first()->row();
}

// Joins the first three columns, as in "0010,0010 Patient's Name"; without a selection the result
// is an empty string.
QString SelectedTag(const MCDlgTagDictionary& dlg)
{
    const int row = Selected(dlg);
    return row < 0 ? QString() : Cell(dlg, row, 0) + ',' + Cell(dlg, row, 1) + ' ' + Cell(dlg, row, 2);
}

void ClickRow(MCDlgTagDictionary& dlg, int row)
{
    // Scrolling has to come first: visualItemRect() answers in viewport coordinates, and the
    // centre of a row out of view would lie outside the viewport that gets the click.
    dlg.m_list->scrollToItem(dlg.m_list->item(row, 2));
    const QRect rect = dlg.m_list->visualItemRect(dlg.m_list->item(row, 2));
    QTest::mouseClick(dlg.m_list->viewport(), Qt::LeftButton, {}, rect.center());
}

TEST(TagDictionaryDialog, BrowseModeListsTheBuiltinRows)
{
    MCDlgTagDictionary dlg(nullptr, 0);
    // isVisible() on a child is false until its window is shown, so the visibility checks below
    // need this call.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "DICOM Tag Dictionary");
    EXPECT_FALSE(dlg.m_btnOK->isVisible());
    EXPECT_EQ(dlg.m_btnCancel->text(), "Close");
    EXPECT_TRUE(dlg.m_btnCancel->isVisible());
    EXPECT_FALSE(dlg.m_cmbGroup->isEnabled());
    EXPECT_FALSE(dlg.m_txtNotFound->isVisible());
    EXPECT_FALSE(dlg.m_frmNotFound->isVisible());
    EXPECT_FALSE(dlg.m_btnFindNext->isEnabled());
    EXPECT_FALSE(dlg.m_btnFindPrevious->isEnabled());
    EXPECT_EQ(dlg.m_list->horizontalHeaderItem(2)->text(), "Tag Description");
    // Fatal on a mismatch, because the cell reads that follow need the rows to be there.
    ASSERT_EQ(dlg.m_list->rowCount(), g_BuiltinDictionaryCount);
    EXPECT_EQ(Cell(dlg, 0, 0), "0002");
    EXPECT_EQ(Cell(dlg, 0, 1), "0000");
    EXPECT_EQ(Cell(dlg, 0, 2), "Group Length");
    EXPECT_EQ(Cell(dlg, 0, 3), "UL");
    EXPECT_EQ(dlg.m_cmbGroup->count(), 44);
    EXPECT_EQ(dlg.m_cmbGroup->itemText(0), "0002");
    EXPECT_EQ(dlg.m_cmbGroup->itemText(43), "7FE0");
    vluitest::SaveScreenshot(&dlg, "dlgtagdictionary");
    dlg.m_btnCancel->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(TagDictionaryDialog, PresetTagIsSelected)
{
    MCDlgTagDictionary dlg(nullptr, 1);
    dlg.m_nGroup = 0x0010;
    dlg.m_nElement = 0x0010;
    dlg.show();
    EXPECT_TRUE(dlg.m_btnOK->isVisible());
    EXPECT_EQ(dlg.m_btnCancel->text(), "Cancel");
    EXPECT_EQ(SelectedTag(dlg), "0010,0010 Patient's Name");
    EXPECT_TRUE(dlg.m_btnOK->isEnabled());
    // Selecting the row is not enough, it must also be scrolled into view; intersects() accepts a
    // row that is only partly visible.
    const QRect viewport = dlg.m_list->viewport()->rect();
    EXPECT_TRUE(viewport.intersects(dlg.m_list->visualItemRect(dlg.m_list->item(Selected(dlg), 0))));

    // Choosing another row and OK returns its tag.
    int row = -1;
    // The test on row ends the scan at the first match; if the tag is absent, row stays -1 and the
    // assertion below stops the test.
    for (int r = 0; r < dlg.m_list->rowCount() && row < 0; ++r)
        if (Cell(dlg, r, 0) == "0028" && Cell(dlg, r, 1) == "0010") row = r;
    ASSERT_GE(row, 0);
    ClickRow(dlg, row);
    dlg.m_btnOK->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.m_nGroup, 0x0028);
    EXPECT_EQ(dlg.m_nElement, 0x0010);
}

TEST(TagDictionaryDialog, UnknownPresetSelectsNothingUntilClicked)
{
    MCDlgTagDictionary dlg(nullptr, 1);
    // No row is expected for 0009,0010, so OK must stay disabled until a row is picked by hand.
    dlg.m_nGroup = 0x0009;
    dlg.m_nElement = 0x0010;
    dlg.show();
    EXPECT_EQ(Selected(dlg), -1);
    EXPECT_FALSE(dlg.m_btnOK->isEnabled());
    dlg.m_btnOK->click();  // disabled: nothing happens
    EXPECT_TRUE(dlg.isVisible());

    // Filling the search text enables Find Next; the row click below must empty the text again,
    // which disables both find buttons.
    dlg.m_editSearch->setText("rows");
    EXPECT_TRUE(dlg.m_btnFindNext->isEnabled());
    ClickRow(dlg, 5);
    EXPECT_EQ(Selected(dlg), 5);
    EXPECT_TRUE(dlg.m_btnOK->isEnabled());
    EXPECT_EQ(dlg.m_editSearch->text(), "");
    EXPECT_FALSE(dlg.m_btnFindNext->isEnabled());
    EXPECT_FALSE(dlg.m_btnFindPrevious->isEnabled());
}

TEST(TagDictionaryDialog, GroupFilterShowsRepeatedRows)
{
    MCDlgTagDictionary dlg(nullptr, 1);
    dlg.show();
    dlg.m_chkShowOnlyGroup->click();
    EXPECT_TRUE(dlg.m_cmbGroup->isEnabled());
    // Turning the filter on lands on the first group in the combo box.
    EXPECT_EQ(dlg.m_cmbGroup->currentText(), "0002");
    for (int r = 0; r < dlg.m_list->rowCount(); ++r) ASSERT_EQ(Cell(dlg, r, 0), "0002");

    dlg.m_cmbGroup->setCurrentIndex(dlg.m_cmbGroup->findText("0028"));
    ASSERT_GT(dlg.m_list->rowCount(), 0);
    // One counter per element from 0400 to 0403, indexed by the offset: element 0402 counts in
    // slot 2.
    int repeated[4] = {};
    for (int r = 0; r < dlg.m_list->rowCount(); ++r) {
        ASSERT_EQ(Cell(dlg, r, 0), "0028");
        // The cell holds bare hexadecimal digits, hence base 16: "0403" reads as 0x0403.
        const uint16_t element = Cell(dlg, r, 1).toUShort(nullptr, 16);
        if (element >= 0x0400 && element <= 0x0403) ++repeated[element - 0x0400];
    }
    // These four elements each occur twice in group 0028, and the filter must keep both rows
    // instead of merging equal tags.
    for (int n : repeated) EXPECT_EQ(n, 2);

    dlg.m_chkShowOnlyGroup->click();
    EXPECT_FALSE(dlg.m_cmbGroup->isEnabled());
    EXPECT_EQ(dlg.m_cmbGroup->currentIndex(), -1);
    EXPECT_EQ(dlg.m_list->rowCount(), g_BuiltinDictionaryCount);
}

TEST(TagDictionaryDialog, SearchDescriptions)
{
    MCDlgTagDictionary dlg(nullptr, 1);
    dlg.show();
    // Find Previous with nothing selected finds nothing.
    QTest::keyClicks(dlg.m_editSearch, "pixel");
    dlg.m_btnFindPrevious->click();
    EXPECT_TRUE(dlg.m_txtNotFound->isVisible());
    EXPECT_TRUE(dlg.m_frmNotFound->isVisible());
    EXPECT_EQ(Selected(dlg), -1);

    // The first row whose description holds the text, in table order.
    int expected = -1;
    // Folding to upper case mirrors the search, which finds "Pixel" for the typed "pixel".
    for (int r = 0; r < dlg.m_list->rowCount() && expected < 0; ++r)
        if (Cell(dlg, r, 2).toUpper().contains("PIXEL")) expected = r;
    dlg.m_btnFindNext->click();
    EXPECT_FALSE(dlg.m_txtNotFound->isVisible());
    EXPECT_EQ(Selected(dlg), expected);
    EXPECT_EQ(SelectedTag(dlg), "0008,9205 Pixel Presentation");
    EXPECT_TRUE(dlg.m_btnOK->isEnabled());
    dlg.m_btnFindNext->click();
    const int second = Selected(dlg);
    // A repeated search starts below the selected row, so the hit must be strictly further down;
    // Find Previous then returns to the first one.
    EXPECT_GT(second, expected);
    EXPECT_TRUE(Cell(dlg, second, 2).contains("Pixel"));
    dlg.m_btnFindPrevious->click();
    EXPECT_EQ(Selected(dlg), expected);

    // After the last match: "not found!" and the selection stays.
    int last = -1;
    // No early exit here, so the loop ends with the last match.
    for (int r = 0; r < dlg.m_list->rowCount(); ++r)
        if (Cell(dlg, r, 2).toUpper().contains("PIXEL")) last = r;
    // The click must precede setText(), because clicking a row empties the search text.
    ClickRow(dlg, last);
    dlg.m_editSearch->setText("Pixel");
    dlg.m_btnFindNext->click();
    EXPECT_TRUE(dlg.m_txtNotFound->isVisible());
    EXPECT_EQ(Selected(dlg), last);
    // Typing hides the message again.
    QTest::keyClick(dlg.m_editSearch, Qt::Key_S);
    EXPECT_FALSE(dlg.m_txtNotFound->isVisible());
}

}  // namespace
