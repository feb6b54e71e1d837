#pragma once
// A report list whose rows the user reorders by dragging them with the left
// button, and whose cells can be edited in place with an MCEditValue.
//
// The drag is the list's own, not a QDrag: the list keeps the mouse, marks the
// row under the cursor as the drop row with the ordinary selection, scrolls while
// the cursor is above or below the rows, and on release, wherever that is, moves
// the dragged rows as a block to just after the drop row. When a drag begins the
// list emits command(ID_DRAGLIST_BEGINDRAG); a drop sends nothing, the owner
// reads the new order from the list.
#include "ui/listctrl.h"

#include <QFont>
#include <QPixmap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class MCEditValue;
class QLabel;

class MCDragDropListCtrl : public MCListCtrl {
    Q_OBJECT
public:
    explicit MCDragDropListCtrl(QWidget* parent = nullptr);
    ~MCDragDropListCtrl() override;

    // The single-selection style; lifted while a drag runs.
    void SetSingleSelection(bool single);
    bool IsSingleSelection() const { return selectionMode() == QAbstractItemView::SingleSelection; }

    // In-place editing of the cell at (edit row, edit column).
    void SetEditCell(int row, int column)
    {
        m_nEditRow = row;
        m_nEditColumn = column;
    }
    int EditRow() const { return m_nEditRow; }
    int EditColumn() const { return m_nEditColumn; }
    void BeginCellEdit();
    // Edits the cell under the mouse cursor (the presets list does on a double click).
    void EditCellAtCursor();
    // 0 when it closed an editor, 1 when none was open. A focused editor first
    // loses the focus, which commits its text.
    int CloseCellEdit();
    MCEditValue* Editor() const { return m_pEdit; }

    // The drag as the mouse drives it.
    bool IsDragging() const { return m_pDragImage != nullptr; }
    const std::vector<uint32_t>& DraggedRows() const { return m_arDragRows; }
    int DropPosition() const { return m_nDropPos; }
    int DropRow() const { return m_nDropRow; }
    int ScrollDirection() const { return m_nScrollDir; }
    bool IsScrollTimerRunning() const { return m_scrollTimer.isActive(); }
    // One tick of the auto-scroll timer (every 100 ms while the cursor is in a
    // scroll zone): one line up or down, and the drop mark follows.
    void OnTimer();
    // The selected rows drawn at their places within the union of their row
    // rectangles, transparent between them; hotSpot is the cursor's offset in it.
    QPixmap CreateSelectionDragImage(const QPoint& cursor, QPoint* hotSpot);

signals:
    void command(int id);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void OnBeginDrag(const QPoint& cursor);
    void OnMouseMove(const QPoint& cursor, const QPoint& globalCursor);
    void OnLButtonUp();
    void HighlightDropTarget(int row);
    void RestoreDropTarget();
    void MoveDraggedRows();
    void StartScrollTimer(int direction);
    void StopScrollTimer();
    void OnEditDone();
    void CommitCellEdit(QTreeWidgetItem* item, QString text);

    std::vector<uint32_t> m_arDragRows;
    QFont m_editFont;
    int m_nDropPos = -1;
    std::unique_ptr<QLabel> m_pDragImage;   // exists exactly while a drag runs
    QPoint m_ptHotSpot;
    int m_nDropRow = -1;
    bool m_bDropRowSelected = false;
    bool m_bStyleSaved = false;
    int m_nScrollDir = 0;
    QTimer m_scrollTimer;
    QPointer<MCEditValue> m_pEdit;
    int m_nEditRow = -1;
    int m_nEditColumn = 0;

    // A press on a selected row of a multi-selection list keeps the selection,
    // so that the rows can be dragged; a click without a drag selects that row alone.
    bool m_bPressPending = false;
    bool m_bClickPending = false;
    QPoint m_ptPress;
    QPersistentModelIndex m_keptPress;   // the cell of a press kept from the base list
};
