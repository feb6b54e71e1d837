/*
 * Lets the user edit one cell of the list at a time through a small edit laid over it, and shows a
 * tooltip for the tag in the row under the mouse. StartCellEdit creates the editor and remembers
 * its row and column; the editor's done command leads to OnCellEditDone, which commits the text
 * and then closes. Closing alone discards the text. The guarded editor pointer tells whether an
 * edit is open, as the row and column keep their last values.
 */
#include "valueedit/detailslist.h"

#include "dicom/dicomtag.h"
#include "ui/dialogids.h"
#include "valueedit/editvalue.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolTip>

namespace {

constexpr int kMaxCellText = 256;

// The prefix is stored before the first "|" of "%s|%d|%d|%s": it can hold none.
class PrefixFilter : public QObject {
public:
    using QObject::QObject;
    // The cast to QLineEdit is unchecked, so this may be installed on line edits only. It sees key
    // presses alone; a paste is dealt with when the cell is committed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* edit = static_cast<QLineEdit*>(watched);
        return TakeFilteredKey(*edit, *static_cast<QKeyEvent*>(event), [](QChar& c) { return c != QChar('|'); });
    }
};

}  // namespace

MCDetailsList::MCDetailsList(QWidget* parent) : MCListCtrl(parent), m_editFont(QStringLiteral("MS Sans Serif"), 8)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMouseTracking(true);
    // The editor has a fixed place in the viewport and would not follow its cell, so scrolling
    // closes it; wheelEvent does the same.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { CloseCellEdit(); });
}

MCDetailsList::~MCDetailsList()
{
    if (m_pEdit) {
        // Cut off first, so that losing the focus while being deleted cannot call back into a list
        // that is going away.
        m_pEdit->disconnect(this);
        delete m_pEdit.data();
    }
}

QString MCDetailsList::TagCellText(const QString& typed)
{
    const int n = ParseTagNumber(typed);
    // A tag number has 16 bits: a longer one would be stored cut to another tag.
    if (n < 0 || n > 0xFFFF)
        return QString();
    // The number 16 becomes "0010", the form RowTipText reads back as hexadecimal.
    return QString::asprintf("%04X", unsigned(n));
}

QString MCDetailsList::RowTipText(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return QString();
    bool okGroup = false, okElement = false;
    const uint group = GetItemText(row, kGroup).toUInt(&okGroup, 16);
    const uint element = GetItemText(row, kElement).toUInt(&okElement, 16);
    // Rejects a half-filled row, and numbers that the 16-bit casts below would cut to another tag.
    if (!okGroup || !okElement || group == 0 || element == 0 || group > 0xFFFF || element > 0xFFFF)
        return QString();
    const CDicomTag tag{uint16_t(group), uint16_t(element)};
    return QString::asprintf("(%04X, %04X), ", group, element) + tag.GetVR() + QStringLiteral(", ") + tag.GetName();
}

bool MCDetailsList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QTreeWidgetItem* item = itemAt(help->pos());
        const QString tip = item ? RowTipText(indexOfTopLevelItem(item)) : QString();
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport());
        return true;
    }
    return MCListCtrl::viewportEvent(event);
}

void MCDetailsList::wheelEvent(QWheelEvent* event)
{
    CloseCellEdit();
    MCListCtrl::wheelEvent(event);
}

void MCDetailsList::EditItemUnderCursor()
{
    const QPoint pos = viewport()->mapFromGlobal(QCursor::pos());
    QTreeWidgetItem* item = itemAt(pos);
    StartCellEdit(item ? indexOfTopLevelItem(item) : -1, item ? columnAt(pos.x()) : -1);
}

void MCDetailsList::StartCellEdit(int row, int column)
{
    CloseCellEdit();
    // The number column cannot be edited, and the -1 that EditItemUnderCursor passes for a miss
    // ends here too.
    if (row < 0 || row >= GetItemCount() || column <= kNumber || column > kSuffix)
        return;
    m_nEditRow = row;
    m_nEditColumn = column;
    QTreeWidgetItem* item = topLevelItem(row);
    const bool tagColumn = column == kGroup || column == kElement;
    m_pEdit = tagColumn ? new MCEditTag(viewport()) : new MCEditValue(viewport());
    if (column == kPrefix)
        m_pEdit->installEventFilter(new PrefixFilter(m_pEdit));
    m_pEdit->setObjectName(QStringLiteral("1001"));
    m_pEdit->SetWantReturn(true);
    m_pEdit->setFont(m_editFont);
    m_pEdit->setText(item->text(column).left(kMaxCellText));
    m_pEdit->setGeometry(visualRect(indexFromItem(item, column)).adjusted(0, -2, 0, 2));
    connect(m_pEdit.data(), &MCEditValue::command, this, [this](int id) {
        if (id == ID_EDITVALUE_DONE)
            OnCellEditDone();
    });
    m_pEdit->show();
    m_pEdit->selectAll();
    m_pEdit->setFocus(Qt::OtherFocusReason);
}

void MCDetailsList::OnCellEditDone()
{
    if (!m_pEdit)
        return;
    // Must come before the close, which clears the pointer that the commit reads.
    CommitCellEdit();
    CloseCellEdit();
}

void MCDetailsList::CommitCellEdit()
{
    // The row may have gone since the editor opened; topLevelItem then gives null and the text is
    // dropped.
    QTreeWidgetItem* item = m_nEditRow >= 0 ? topLevelItem(m_nEditRow) : nullptr;
    if (!item)
        return;
    const QString text = m_pEdit->text().left(kMaxCellText);
    // Text that is no tag number empties the cell instead of leaving the old tag.
    if (m_nEditColumn == kGroup || m_nEditColumn == kElement)
        item->setText(m_nEditColumn, TagCellText(text));
    else if (m_nEditColumn == kPrefix)
        item->setText(m_nEditColumn, QString(text).remove(QChar('|')));   // a pasted "|" too
    else
        item->setText(m_nEditColumn, text);
}

void MCDetailsList::CloseCellEdit()
{
    if (!m_pEdit)
        return;
    MCEditValue* edit = m_pEdit;
    m_pEdit = nullptr;   // a focus-out from here on finds no editor
    edit->disconnect(this);
    edit->hide();
    // Deleted later because the close can run inside a signal of this same edit.
    edit->deleteLater();
    viewport()->update();
    if (parentWidget())
        parentWidget()->update();
    setFocus(Qt::OtherFocusReason);
}
