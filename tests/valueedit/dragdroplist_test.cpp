// The drag-and-drop list driven by the mouse, its auto-scroll and drag image, and
// its in-place cell editor.
#include "valueedit/dragdroplist.h"

#include "ui/dialogids.h"
#include "ui/uitest.h"
#include "valueedit/editvalue.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A shown, active list of rows "row0".. with their numbers in a second column.
struct ListWindow {
    explicit ListWindow(int rows, QSize size = QSize(260, 220))
    {
        auto* layout = new QVBoxLayout(&window);
        // The list and its layout are children of the window member, so they are destroyed with it
        // and need no cleanup here.
        list = new MCDragDropListCtrl(&window);
        layout->addWidget(list);
        list->InsertColumn(0, QStringLiteral("Name"), 120);
        list->InsertColumn(1, QStringLiteral("Value"), 80);
        for (int r = 0; r < rows; ++r) {
            list->InsertItem(r, QStringLiteral("row%1").arg(r));
            list->SetItemText(r, 1, QString::number(r));
        }
        window.resize(size);
        window.show();
        window.activateWindow();
        // Focus checks and key input in the tests need an active window. An ASSERT cannot be used
        // here, since it returns a value-less return from a constructor, so a failure is only
        // recorded.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The point is in viewport coordinates, with x = 20 inside the 120-pixel first column. The
    // row's rectangle is read at each call, so a point taken earlier no longer fits its row once
    // the list has scrolled or been reordered.
    QPoint RowPoint(int row) const
    {
        return QPoint(20, list->visualItemRect(list->topLevelItem(row)).center().y());
    }
    QStringList Names() const
    {
        QStringList names;
        for (int r = 0; r < list->GetItemCount(); ++r)
            names.append(list->GetItemText(r, 0));
        return names;
    }
    std::vector<int> SelectedRows() const
    {
        std::vector<int> rows;
        for (int r = 0; r < list->GetItemCount(); ++r)
            if (list->topLevelItem(r)->isSelected())
                rows.push_back(r);
        return rows;
    }
    // The old selection is cleared first, so the rows given are the whole selection that a
    // following drag carries.
    void Select(std::initializer_list<int> rows)
    {
        list->clearSelection();
        for (int r : rows)
            list->topLevelItem(r)->setSelected(true);
    }
    // Press on a row, move through the points, release at the last one.
    void Drag(int fromRow, std::initializer_list<QPoint> path)
    {
        QWidget* viewport = list->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, RowPoint(fromRow));
        // Starting from the press point makes an empty path release where the button went down.
        QPoint last = RowPoint(fromRow);
        for (const QPoint& p : path) {
            QTest::mouseMove(viewport, p);
            last = p;
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, last);
    }
    // A point 40 pixels under the lower edge of the viewport, still within its width.
    QPoint Below() const { return QPoint(20, list->viewport()->height() + 40); }

    QWidget window;
    MCDragDropListCtrl* list = nullptr;
};

// Builds the expected texts from the original row numbers, to be compared with what
// ListWindow::Names reads back: Names({1, 0}) is "row1", "row0".
QStringList Names(std::initializer_list<int> rows)
{
    QStringList names;
    for (int r : rows)
        names.append(QStringLiteral("row%1").arg(r));
    return names;
}

}  // namespace

TEST(MCDragDropListCtrl, DraggingRowsFourAndFiveOntoRowOneMovesThemAfterIt)
{
    ListWindow w(6);
    QSignalSpy spy(w.list, &MCDragDropListCtrl::command);
    w.Select({4, 5});
    // The mark passes over row 3 first, but only the last marked row counts. Taking 4 and 5 out
    // leaves 0 1 2 3, and putting them after 1 gives 0 1 4 5 2 3.
    w.Drag(4, {w.RowPoint(3), w.RowPoint(1)});
    EXPECT_EQ(w.Names(), Names({0, 1, 4, 5, 2, 3}));
    // The selection follows the moved rows to their new positions 2 and 3, and the mark on row 1
    // is gone.
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{2, 3}));
    // The path has two moves, yet the begin-drag command is sent once for the whole drag.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), ID_DRAGLIST_BEGINDRAG);
    EXPECT_FALSE(w.list->IsDragging());
    EXPECT_EQ(w.list->GetItemText(2, 1), QStringLiteral("4")) << "the other cells move with the row";

    // A press on a selected row keeps the selection for a drag; a click without one selects the row alone.
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.RowPoint(3));
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{3}));
    EXPECT_EQ(spy.count(), 1);
}

// Row 3 is itself being dragged, so the block stays where it is and both rows remain selected.
TEST(MCDragDropListCtrl, DroppingOntoADraggedRowLeavesTheOrder)
{
    ListWindow w(6);
    w.Select({2, 3});
    w.Drag(2, {w.RowPoint(3)});
    EXPECT_EQ(w.Names(), Names({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{2, 3}));
}

TEST(MCDragDropListCtrl, ReleasingOutsideTheListDropsAfterTheLastMarkedRow)
{
    ListWindow w(6);
    w.Select({4});
    // Row 1 is marked first; the next two points lie outside the viewport and mark nothing new.
    // Row 4 therefore still lands after row 1, giving 0 1 4 2 3 5.
    w.Drag(4, {w.RowPoint(1), w.Below(), QPoint(-300, w.list->viewport()->height() + 80)});
    EXPECT_EQ(w.Names(), Names({0, 1, 4, 2, 3, 5}));
    // A point below the viewport is where auto-scroll applies, so the timer must not be left
    // running once the button is up.
    EXPECT_FALSE(w.list->IsScrollTimerRunning());
}

TEST(MCDragDropListCtrl, WithoutAMarkedRowTheRowsGoToTheTopOrToTheKeptPosition)
{
    ListWindow w(6);
    // This point lies under the last row but still inside the viewport. The check that follows
    // matters because a point past the lower edge would ask for scrolling instead.
    const QPoint empty(20, w.list->visualItemRect(w.list->topLevelItem(5)).bottom() + 30);
    ASSERT_LT(empty.y(), w.list->viewport()->height());
    w.Select({3});
    // The single move jumps straight to the empty area, so no row is marked on the way. With no
    // earlier drop position to fall back on, row 3 goes to the top.
    w.Drag(3, {empty});
    EXPECT_EQ(w.Names(), Names({3, 0, 1, 2, 4, 5}));

    w.Select({4});
    // These numbers are positions, not names: position 4 holds "row4" and position 1 holds "row0",
    // so "row4" lands right after "row0".
    w.Drag(4, {w.RowPoint(1)});
    EXPECT_EQ(w.Names(), Names({3, 0, 4, 1, 2, 5}));
    // The next drag never passes over a row: the drop position of the last one holds.
    w.Select({5});
    // Position 1, kept from the drag before, still holds "row0", so "row5" is placed after it.
    w.Drag(5, {empty});
    EXPECT_EQ(w.Names(), Names({3, 0, 5, 4, 1, 2}));
}

TEST(MCDragDropListCtrl, ASingleSelectionListAllowsTheMarkDuringADragAndGetsItsStyleBack)
{
    ListWindow w(6);
    w.list->SetSingleSelection(true);
    // In single-selection mode, making an item current also selects it, which gives the drag its
    // row.
    w.list->setCurrentItem(w.list->topLevelItem(4));
    QWidget* viewport = w.list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowPoint(4));
    QTest::mouseMove(viewport, w.RowPoint(1));
    EXPECT_TRUE(w.list->IsDragging());
    // The mark is shown by selecting the target row, which needs a second selected row beside the
    // dragged one. The single-selection style is therefore off while the drag lasts.
    EXPECT_FALSE(w.list->IsSingleSelection());
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{1, 4}));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowPoint(1));
    EXPECT_TRUE(w.list->IsSingleSelection());
    EXPECT_EQ(w.Names(), Names({0, 1, 4, 2, 3, 5}));
    // Only the dragged row, now at position 2, stays selected, as a single-selection list
    // requires.
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{2}));
}

TEST(MCDragDropListCtrl, ADragWithNoSelectedRowStartsNothingAndKeepsTheSingleSelectionStyle)
{
    ListWindow w(6);
    w.list->SetSingleSelection(true);
    w.list->setCurrentItem(w.list->topLevelItem(4));
    QSignalSpy spy(w.list, &MCDragDropListCtrl::command);
    QWidget* viewport = w.list->viewport();
    // An owner that clears the selection when a row is pressed leaves nothing to drag.
    QObject::connect(w.list, &QTreeWidget::pressed, w.list, &QTreeWidget::clearSelection);
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowPoint(4));
    ASSERT_TRUE(w.SelectedRows().empty());
    QTest::mouseMove(viewport, w.RowPoint(1));
    EXPECT_EQ(spy.count(), 1) << "the begin-drag command is sent all the same";
    EXPECT_FALSE(w.list->IsDragging());
    // The style must still be in place here, before the release, because a drag that never began
    // has nothing to restore at its end.
    EXPECT_TRUE(w.list->IsSingleSelection());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowPoint(1));
    EXPECT_EQ(w.Names(), Names({0, 1, 2, 3, 4, 5}));
}

TEST(MCDragDropListCtrl, HoldingTheCursorAboveOrBelowTheRowsScrollsAndMovesTheMark)
{
    // Forty rows in a window 160 pixels high leave plenty to scroll, and starting the bar at 10
    // leaves room in both directions.
    ListWindow w(40, QSize(260, 160));
    QScrollBar* bar = w.list->verticalScrollBar();
    bar->setValue(10);
    QWidget* viewport = w.list->viewport();
    w.Select({12});
    QTest::mousePress(viewport, Qt::LeftButton, {}, w.RowPoint(12));
    // A row has to be marked before the cursor leaves the rows, since each scroll step moves the
    // existing mark along.
    QTest::mouseMove(viewport, w.RowPoint(11));
    ASSERT_EQ(w.list->DropPosition(), 11);

    QTest::mouseMove(viewport, QPoint(20, -4));   // over the header
    // The direction reads 1 for up, 2 for down and 0 for none.
    EXPECT_EQ(w.list->ScrollDirection(), 1);
    EXPECT_TRUE(w.list->IsScrollTimerRunning());
    // Calling the handler directly takes a scroll step without waiting for the timer. The bar goes
    // from 10 to 9 and the mark from row 11 to row 10, so the mark keeps its place on the screen.
    w.list->OnTimer();
    EXPECT_EQ(bar->value(), 9);
    EXPECT_EQ(w.list->DropPosition(), 10);
    EXPECT_TRUE(w.list->topLevelItem(10)->isSelected());
    EXPECT_FALSE(w.list->topLevelItem(11)->isSelected()) << "the old mark gives its selection back";

    QTest::mouseMove(viewport, QPoint(20, viewport->height() + 4));
    EXPECT_EQ(w.list->ScrollDirection(), 2);
    // Two steps down bring the bar from 9 to 11 and the mark from 10 to 12.
    w.list->OnTimer();
    w.list->OnTimer();
    EXPECT_EQ(bar->value(), 11);
    EXPECT_EQ(w.list->DropPosition(), 12);

    QTest::mouseMove(viewport, w.RowPoint(14));
    EXPECT_FALSE(w.list->IsScrollTimerRunning());
    EXPECT_EQ(w.list->ScrollDirection(), 0);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, w.RowPoint(14));
    // Taking row 12 out moves rows 13 and 14 up to positions 12 and 13, so the dragged row, placed
    // after them, ends at 14.
    EXPECT_EQ(w.list->GetItemText(14, 0), QStringLiteral("row12"));
}

TEST(MCDragDropListCtrl, TheDragImageHoldsTheSelectedRowsAndIsClearBetweenThem)
{
    ListWindow w(6);
    w.Select({1, 3});
    const QRect row1 = w.list->visualItemRect(w.list->topLevelItem(1));
    const QRect row3 = w.list->visualItemRect(w.list->topLevelItem(3));
    const QPoint cursor = row1.center();
    QPoint hotSpot;
    const QImage image = w.list->CreateSelectionDragImage(cursor, &hotSpot).toImage();
    // The united rectangle also spans row 2, which is not selected, so the image has a gap to
    // check there.
    const QRect bounds = row1 | row3;
    ASSERT_EQ(image.size(), bounds.size());
    // The hot spot is the cursor's offset within the image, so the picture can stay under the
    // cursor where the rows were gripped.
    EXPECT_EQ(hotSpot, cursor - bounds.topLeft());
    const int x = 30;
    // Subtracting the top of the bounds turns a viewport position into an image row. Alpha 255
    // means the row is drawn opaque, and 0 that nothing was drawn.
    EXPECT_EQ(qAlpha(image.pixel(x, row1.center().y() - bounds.top())), 255);
    EXPECT_EQ(qAlpha(image.pixel(x, row3.center().y() - bounds.top())), 255);
    const QRect row2 = w.list->visualItemRect(w.list->topLevelItem(2));
    EXPECT_EQ(qAlpha(image.pixel(x, row2.center().y() - bounds.top())), 0);

    w.list->clearSelection();
    EXPECT_TRUE(w.list->CreateSelectionDragImage(cursor, &hotSpot).isNull());
}

namespace {

// Opens the editor over a cell, types the text and presses Enter.
void EditAndEnter(MCDragDropListCtrl& list, int row, int column, const QString& text)
{
    list.SetEditCell(row, column);
    list.BeginCellEdit();
    // A failed ASSERT leaves only this helper, not the test that called it, but it does prevent
    // the null editor from being used below.
    ASSERT_NE(list.Editor(), nullptr);
    // Clearing first lets an empty text be entered: nothing is typed, and Enter commits the empty
    // editor.
    list.Editor()->clear();
    QTest::keyClicks(list.Editor(), text);
    QTest::keyClick(list.Editor(), Qt::Key_Return);
}

}  // namespace

TEST(MCDragDropListCtrl, CommittingAnEditFollowsTheColumnRules)
{
    // Longer than the 255 characters that the first column keeps, so the last 45 are cut off.
    const QString long300(300, QLatin1Char('a'));
    const struct {
        int column;
        QString typed;
        QString expected;
    } cases[] = {
        {1, QStringLiteral("12abc"), QStringLiteral("12")},
        {1, QString(), QStringLiteral("0")},
        {1, QStringLiteral("abc"), QStringLiteral("0")},
        {1, QStringLiteral(" -7 apples"), QStringLiteral("-7")},
        {1, QStringLiteral("--5"), QStringLiteral("0")},
        {1, QStringLiteral("99999999999"), QStringLiteral("2147483647")},
        {1, QStringLiteral("-99999999999"), QStringLiteral("-2147483648")},
        {0, QStringLiteral("New name"), QStringLiteral("New name")},
        {0, QStringLiteral(" 12abc "), QStringLiteral(" 12abc ")},
        {0, long300, long300.left(255)},
    };
    for (const auto& c : cases) {
        // Each case gets a new list, so no result depends on an earlier edit. Column 1 keeps a
        // leading number, as "12abc" gives 12, uses 0 when there is none, and clamps to the 32-bit
        // range; column 0 keeps its text, spaces included.
        ListWindow w(4);
        EditAndEnter(*w.list, 2, c.column, c.typed);
        EXPECT_EQ(w.list->Editor(), nullptr);
        EXPECT_EQ(w.list->GetItemText(2, c.column), c.expected) << c.typed.left(20).toStdString();
        // An empty text in column 1 becomes "0" and leaves the row in place, unlike an empty first
        // column.
        EXPECT_EQ(w.list->GetItemCount(), 4);
    }
}

TEST(MCDragDropListCtrl, ClearingTheFirstColumnDeletesTheRowAndTheEditorGoesOnce)
{
    ListWindow w(4);
    w.list->SetEditCell(1, 0);
    w.list->BeginCellEdit();
    // QPointer turns null when the object is destroyed, which lets the test watch the editor's
    // lifetime after the list has let go of it.
    QPointer<MCEditValue> editor = w.list->Editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), QStringLiteral("row1"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("row1"));
    EXPECT_TRUE(editor->hasFocus());
    // The whole text is selected when the editor opens, so one Delete empties it.
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(w.Names(), Names({0, 2, 3}));
    // Enter has already closed the edit; closing again is allowed and still returns 1.
    EXPECT_EQ(w.list->CloseCellEdit(), 1);
    // Deferred deletions wait for an event loop, and the test runs none at this point, so they are
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(w.list->hasFocus());
}

TEST(MCDragDropListCtrl, TheEditorCoversTheCellAndTheWheelOrTheBarCommitsIt)
{
    ListWindow w(40, QSize(260, 160));
    w.list->SetEditCell(1, 1);
    w.list->BeginCellEdit();
    ASSERT_NE(w.list->Editor(), nullptr);
    QRect cell = w.list->visualRect(w.list->model()->index(1, 1));
    // visualRect answers in viewport coordinates, while the editor is placed in those of the list,
    // so the viewport's offset is added.
    cell.translate(w.list->viewport()->geometry().topLeft());
    EXPECT_EQ(w.list->Editor()->geometry(), cell.adjusted(0, -2, 0, 2));

    w.list->Editor()->setText(QStringLiteral("77"));
    // An angle of -120 is one wheel notch downwards. The event goes to the viewport, as it would
    // with the cursor over the rows.
    QWheelEvent wheel(QPointF(20, 20), w.list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.list->viewport(), &wheel);
    EXPECT_EQ(w.list->Editor(), nullptr);
    EXPECT_EQ(w.list->GetItemText(1, 1), QStringLiteral("77"));

    w.list->SetEditCell(3, 1);
    w.list->BeginCellEdit();
    w.list->Editor()->setText(QStringLiteral("8x"));
    // triggerAction imitates a user's page step and emits actionTriggered, which a plain setValue
    // would not do.
    w.list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(w.list->Editor(), nullptr);
    EXPECT_EQ(w.list->GetItemText(3, 1), QStringLiteral("8"));
}

TEST(MCDragDropListCtrl, PressingAnotherRowCommitsTheOpenEdit)
{
    ListWindow w(4);
    w.list->SetEditCell(0, 1);
    w.list->BeginCellEdit();
    ASSERT_NE(w.list->Editor(), nullptr);
    QTest::keyClicks(w.list->Editor(), QStringLiteral("42"));
    // The one click does two things: it commits the edit in row 0 and still selects row 3.
    QTest::mouseClick(w.list->viewport(), Qt::LeftButton, {}, w.RowPoint(3));
    EXPECT_EQ(w.list->Editor(), nullptr);
    EXPECT_EQ(w.list->GetItemText(0, 1), QStringLiteral("42"));
    EXPECT_EQ(w.SelectedRows(), (std::vector<int>{3}));
}

TEST(MCDragDropListCtrl, EditCellAtCursorEditsTheCellUnderTheMouse)
{
    ListWindow w(4);
    const QRect cell = w.list->visualRect(w.list->model()->index(2, 1));
    // EditCellAtCursor takes no position, so the real mouse cursor has to be put over the cell, in
    // global coordinates.
    QCursor::setPos(w.list->viewport()->mapToGlobal(cell.center()));
    w.list->EditCellAtCursor();
    EXPECT_EQ(w.list->EditRow(), 2);
    EXPECT_EQ(w.list->EditColumn(), 1);
    ASSERT_NE(w.list->Editor(), nullptr);
    EXPECT_EQ(w.list->Editor()->text(), QStringLiteral("2"));
    vluitest::SaveScreenshot(&w.window, QStringLiteral("dragdroplist_editing"));

    // Two pixels above the lower edge there is no row under the cursor. The open editor closes, no
    // new one opens, and the edit row becomes -1.
    QCursor::setPos(w.list->viewport()->mapToGlobal(QPoint(20, w.list->viewport()->height() - 2)));
    w.list->EditCellAtCursor();
    EXPECT_EQ(w.list->EditRow(), -1);
    EXPECT_EQ(w.list->Editor(), nullptr);
    EXPECT_EQ(w.list->GetItemText(2, 1), QStringLiteral("2"));
}
