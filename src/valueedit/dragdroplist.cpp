#include "valueedit/dragdroplist.h"

#include "platform/numbertext.h"
#include "ui/dialogids.h"
#include "valueedit/dragmove.h"
#include "valueedit/editvalue.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

constexpr int kScrollInterval = 100;   // ms
constexpr int kMaxCellText = 255;
constexpr int kHitTestX = 8;           // the drop row is found at this client x, whatever the cursor's x

// At most max UTF-16 units, without leaving half of a surrogate pair at the end.
QString LeftUnits(const QString& text, qsizetype max)
{
    if (text.size() <= max)
        return text;
    qsizetype n = max;
    if (n > 0 && text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

}  // namespace

MCDragDropListCtrl::MCDragDropListCtrl(QWidget* parent)
    : MCListCtrl(parent), m_editFont(QStringLiteral("MS Sans Serif"), 8)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_scrollTimer.setInterval(kScrollInterval);
    connect(&m_scrollTimer, &QTimer::timeout, this, &MCDragDropListCtrl::OnTimer);
    // Scrolling by the bars ends an edit first, as the wheel does.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCellEdit(); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCellEdit(); });
}

MCDragDropListCtrl::~MCDragDropListCtrl()
{
    m_scrollTimer.stop();
    m_pDragImage.reset();
    // No commit into a list that is going away.
    if (m_pEdit) {
        m_pEdit->disconnect(this);
        delete m_pEdit.data();
    }
}

void MCDragDropListCtrl::SetSingleSelection(bool single)
{
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

// ---- drag ---------------------------------------------------------------

void MCDragDropListCtrl::mousePressEvent(QMouseEvent* event)
{
    m_bPressPending = false;
    m_bClickPending = false;
    if (event->button() != Qt::LeftButton || IsDragging()) {
        MCListCtrl::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (item && item->isSelected() && !IsSingleSelection() &&
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier))) {
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
        m_bClickPending = true;
        m_keptPress = indexAt(pos);
        event->accept();
    } else {
        m_keptPress = QPersistentModelIndex();
        MCListCtrl::mousePressEvent(event);
    }
    m_bPressPending = item != nullptr;
    m_ptPress = pos;
}

void MCDragDropListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (!IsDragging() && m_bPressPending && (event->buttons() & Qt::LeftButton) &&
        (pos - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        m_bPressPending = false;
        m_bClickPending = false;
        OnBeginDrag(pos);
    }
    if (IsDragging()) {
        OnMouseMove(pos, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    StopScrollTimer();
    if (m_bPressPending && (event->buttons() & Qt::LeftButton)) {
        event->accept();   // below the drag distance: no selection sweep either
        return;
    }
    MCListCtrl::mouseMoveEvent(event);
}

void MCDragDropListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && IsDragging()) {
        OnLButtonUp();
        setState(QAbstractItemView::NoState);
        event->accept();
        return;
    }
    const bool click = m_bClickPending && event->button() == Qt::LeftButton;
    m_bPressPending = false;
    m_bClickPending = false;
    if (click) {
        if (QTreeWidgetItem* item = itemAt(m_ptPress))
            setCurrentItem(item);   // selects it alone
        event->accept();
        return;
    }
    MCListCtrl::mouseReleaseEvent(event);
}

void MCDragDropListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A press on a selected row is kept from the base list (it would change the selection), so
    // the base does not know the cell pressed and would take the double click for a press:
    // the owner's cell editor never opened, and what was typed next went to the dialog.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index.isValid() && index == m_keptPress) {
        m_keptPress = QPersistentModelIndex();
        m_bPressPending = false;
        m_bClickPending = false;   // the release must not reselect under the new editor
        event->accept();
        emit doubleClicked(index);
        return;
    }
    MCListCtrl::mouseDoubleClickEvent(event);
}

void MCDragDropListCtrl::wheelEvent(QWheelEvent* event)
{
    CloseCellEdit();
    MCListCtrl::wheelEvent(event);
}

void MCDragDropListCtrl::OnBeginDrag(const QPoint& cursor)
{
    emit command(ID_DRAGLIST_BEGINDRAG);
    m_nDropRow = -1;
    m_bDropRowSelected = false;
    m_arDragRows.clear();
    for (int r = 0; r < topLevelItemCount(); ++r)
        if (topLevelItem(r)->isSelected())
            m_arDragRows.push_back(static_cast<uint32_t>(r));
    const bool single = IsSingleSelection();
    if (single) {
        m_bStyleSaved = true;
        SetSingleSelection(false);
    }
    m_pDragImage.reset();
    QPixmap image;
    if (!m_arDragRows.empty())
        image = CreateSelectionDragImage(cursor, &m_ptHotSpot);
    if (image.isNull()) {
        // No drag runs, so no drop would give the style back.
        if (m_bStyleSaved)
            SetSingleSelection(true);
        m_bStyleSaved = false;
        return;
    }
    // Shown over the desktop, clear of the hit tests and of the keyboard focus.
    m_pDragImage = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                                         Qt::WindowTransparentForInput |
                                                         Qt::WindowDoesNotAcceptFocus);
    m_pDragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pDragImage->setAttribute(Qt::WA_ShowWithoutActivating);
    m_pDragImage->setAttribute(Qt::WA_TranslucentBackground);
    m_pDragImage->setPixmap(image);
    m_pDragImage->resize(image.size() / image.devicePixelRatio());
    m_pDragImage->move(viewport()->mapToGlobal(cursor) - m_ptHotSpot);
    m_pDragImage->show();
    viewport()->grabMouse();
}

QPixmap MCDragDropListCtrl::CreateSelectionDragImage(const QPoint& cursor, QPoint* hotSpot)
{
    QRect bounds;
    std::vector<std::pair<QRect, QTreeWidgetItem*>> rows;
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = topLevelItem(r);
        if (!item->isSelected())
            continue;
        const QRect rect = visualItemRect(item);   // the whole row, every column
        rows.emplace_back(rect, item);
        bounds |= rect;
    }
    if (bounds.isEmpty())
        return QPixmap();
    QImage image(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QPixmap();
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        for (const auto& [rect, item] : rows)
            painter.drawPixmap(rect.topLeft() - bounds.topLeft(), viewport()->grab(rect));
    }
    if (hotSpot)
        *hotSpot = cursor - bounds.topLeft();
    return QPixmap::fromImage(image);
}

void MCDragDropListCtrl::OnMouseMove(const QPoint& cursor, const QPoint& globalCursor)
{
    CloseCellEdit();
    if (m_pDragImage)
        m_pDragImage->move(globalCursor - m_ptHotSpot);
    // The drop row is the row at the cursor's height, provided nothing covers the list
    // there. The list's own window is asked, not the screen: the drag image is a window
    // of its own and would always be found over the list.
    const QPoint probe(kHitTestX, cursor.y());
    QWidget* top = window();
    if (top->childAt(top->mapFromGlobal(viewport()->mapToGlobal(probe))) == viewport()) {
        if (QTreeWidgetItem* item = itemAt(probe))
            HighlightDropTarget(indexOfTopLevelItem(item));
    }
    if (cursor.y() < 0)
        StartScrollTimer(1);
    else if (cursor.y() >= viewport()->height())
        StartScrollTimer(2);
    else
        StopScrollTimer();
}

void MCDragDropListCtrl::StartScrollTimer(int direction)
{
    m_nScrollDir = direction;
    if (!m_scrollTimer.isActive())
        m_scrollTimer.start();
}

void MCDragDropListCtrl::StopScrollTimer()
{
    m_scrollTimer.stop();
    m_nScrollDir = 0;
}

void MCDragDropListCtrl::OnTimer()
{
    if (!IsDragging() || m_nScrollDir == 0)
        return;
    const bool up = m_nScrollDir == 1;
    const int target = up ? m_nDropPos - 1 : m_nDropPos + 1;
    verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                          : QAbstractSlider::SliderSingleStepAdd);
    HighlightDropTarget(target);
}

void MCDragDropListCtrl::HighlightDropTarget(int row)
{
    if (row < 0 || row >= topLevelItemCount())
        return;
    RestoreDropTarget();
    QTreeWidgetItem* item = topLevelItem(row);
    m_nDropRow = row;
    m_bDropRowSelected = item->isSelected();
    item->setSelected(true);
    m_nDropPos = row;
    viewport()->update();
}

void MCDragDropListCtrl::RestoreDropTarget()
{
    if (QTreeWidgetItem* item = m_nDropRow >= 0 ? topLevelItem(m_nDropRow) : nullptr)
        item->setSelected(m_bDropRowSelected);
}

void MCDragDropListCtrl::OnLButtonUp()
{
    StopScrollTimer();
    viewport()->releaseMouse();
    m_pDragImage.reset();
    MoveDraggedRows();
}

void MCDragDropListCtrl::MoveDraggedRows()
{
    RestoreDropTarget();
    std::vector<QTreeWidgetItem*> rows;
    std::vector<QTreeWidgetItem*> selected;
    rows.reserve(static_cast<size_t>(topLevelItemCount()));
    for (int r = 0; r < topLevelItemCount(); ++r) {
        rows.push_back(topLevelItem(r));
        if (rows.back()->isSelected())
            selected.push_back(rows.back());
    }
    QTreeWidgetItem* current = currentItem();
    DragDropMoveRows(rows, m_arDragRows, m_nDropPos);
    // The items move whole: texts, data, icons and check states go with them.
    invisibleRootItem()->takeChildren();
    addTopLevelItems(QList<QTreeWidgetItem*>(rows.begin(), rows.end()));
    if (current)
        selectionModel()->setCurrentIndex(indexFromItem(current), QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* item : selected)
        item->setSelected(true);
    if (m_bStyleSaved)
        SetSingleSelection(true);
    m_bStyleSaved = false;
}

// ---- in-place edit ------------------------------------------------------

void MCDragDropListCtrl::BeginCellEdit()
{
    CloseCellEdit();
    QTreeWidgetItem* item = m_nEditRow >= 0 ? topLevelItem(m_nEditRow) : nullptr;
    if (!item || m_nEditColumn < 0 || m_nEditColumn >= columnCount())
        return;
    QRect rect = visualRect(indexFromItem(item, m_nEditColumn));
    rect.translate(viewport()->geometry().topLeft());
    rect.adjust(0, -2, 0, 2);
    m_pEdit = new MCEditValue(this);
    m_pEdit->SetWantReturn(true);
    m_pEdit->setFont(m_editFont);
    m_pEdit->setText(LeftUnits(item->text(m_nEditColumn), kMaxCellText));
    m_pEdit->setGeometry(rect);
    connect(m_pEdit.data(), &MCEditValue::command, this, [this](int id) {
        if (id == ID_EDITVALUE_DONE)
            OnEditDone();
    });
    m_pEdit->show();
    m_pEdit->selectAll();
    m_pEdit->setFocus(Qt::OtherFocusReason);
}

void MCDragDropListCtrl::EditCellAtCursor()
{
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    QTreeWidgetItem* item = itemAt(pos);
    m_nEditRow = item ? indexOfTopLevelItem(item) : -1;
    m_nEditColumn = item ? columnAt(pos.x()) : -1;
    BeginCellEdit();
}

int MCDragDropListCtrl::CloseCellEdit()
{
    if (!m_pEdit)
        return 1;
    if (m_pEdit->hasFocus()) {
        // Taking the focus away commits the text and closes the editor through its notification.
        setFocus(Qt::OtherFocusReason);
        if (!m_pEdit)
            return 0;
    }
    MCEditValue* edit = m_pEdit;
    m_pEdit = nullptr;   // a notification from here on finds no editor
    edit->disconnect(this);
    edit->hide();
    // The editor may be inside its own event handler (Enter): delete it afterwards.
    edit->deleteLater();
    viewport()->update();
    if (parentWidget())
        parentWidget()->update();
    setFocus(Qt::OtherFocusReason);
    return 0;
}

void MCDragDropListCtrl::OnEditDone()
{
    if (!m_pEdit)
        return;
    const QString text = LeftUnits(m_pEdit->text(), kMaxCellText);
    QTreeWidgetItem* item = m_nEditRow >= 0 ? topLevelItem(m_nEditRow) : nullptr;
    if (text.isEmpty() && m_nEditColumn == 0) {
        CloseCellEdit();
        delete item;
        return;
    }
    CommitCellEdit(item, text.isEmpty() ? QStringLiteral("0") : text);
    CloseCellEdit();
}

void MCDragDropListCtrl::CommitCellEdit(QTreeWidgetItem* item, QString text)
{
    if (!item)
        return;
    if (m_nEditColumn != 0)
        text = QString::number(ReadDecimalInt(text));
    item->setText(m_nEditColumn, text);
}
