/*
 * Shows name and value pairs in a two-column list that it paints itself, and edits a value in
 * place. Each row carries a pointer to its MCPropertyItem. Releasing the left button sets the
 * current row, and OnSelChange then lays a combo, an edit field or a browse button over the value
 * cell, according to the item's kind. The editors are made on first use, shared by the rows, and
 * write straight into the current item. Painting, editor placement and divider dragging all depend
 * on m_nDivider.
 */
#include "ui/propertylist.h"

#include "ui/colordialog.h"
#include "ui/dialogids.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <algorithm>
#include <climits>

// ---------------------------------------------------------------- values

namespace {

// "%d" of one part: leading white space, a sign, digits; 0 without digits,
// saturated at the 32-bit range.
int ReadLeadingInt(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    const qsizetype start = i;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) ++i;
    const qsizetype digits = i;
    while (i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'))
        ++i;
    // A sign with no digit after it also reads as 0.
    if (i == digits) return 0;
    bool ok = false;
    const qlonglong v = text.mid(start, i - start).toLongLong(&ok);
    // Only a sign and digits are converted, so failure means overflow of 64 bits, and the sign
    // picks the limit.
    if (!ok) return text[start] == QLatin1Char('-') ? INT_MIN : INT_MAX;
    // 3000000000 fits 64 bits but not int, and becomes 2147483647.
    return int(std::clamp<qlonglong>(v, INT_MIN, INT_MAX));
}

QStringView Part(const QString& text, qsizetype from, qsizetype to)
{
    // A negative end means the delimiter was not found, so the part runs to the end of the text.
    // The result is a view into text, which must outlive it.
    if (to < 0) to = text.size();
    return to > from ? QStringView(text).mid(from, to - from) : QStringView();
}

}  // namespace

uint32_t ParsePropertyColor(const QString& value)
{
    // "RGB(255,128,0)" gives 255 | 128 << 8 = 0x0080FF, with red in the low byte. Missing parts
    // read as 0, so "RGB(10" gives 10, and each part keeps its low 8 bits, so 300 becomes 44.
    const qsizetype at = value.indexOf(QLatin1String("RGB"));
    if (at < 0) return 0;
    // Positions count from "RGB", not from the start of the text, so a value with
    // text before it still reads; "RGB(" is four characters.
    const qsizetype comma1 = value.indexOf(QLatin1Char(','), at + 3);
    const qsizetype comma2 = comma1 < 0 ? -1 : value.indexOf(QLatin1Char(','), comma1 + 1);
    const qsizetype close = comma2 < 0 ? -1 : value.indexOf(QLatin1Char(')'), comma2 + 1);
    const uint32_t red = uint32_t(ReadLeadingInt(Part(value, at + 4, comma1))) & 0xFF;
    const uint32_t green = comma1 < 0 ? 0 : uint32_t(ReadLeadingInt(Part(value, comma1 + 1, comma2))) & 0xFF;
    const uint32_t blue = comma2 < 0 ? 0 : uint32_t(ReadLeadingInt(Part(value, comma2 + 1, close))) & 0xFF;
    return red | (green << 8) | (blue << 16);
}

// ---------------------------------------------------------------- the list

namespace {

constexpr int kItemDataRole = Qt::UserRole;

class PropertyRowDelegate : public QStyledItemDelegate {
public:
    explicit PropertyRowDelegate(MCPropertyListBox* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A list box row spans the whole client width.
        const QRect row(0, option.rect.top(), m_list->viewport()->width(), option.rect.height());
        m_list->DrawItem(painter, row, m_list->GetPropertyItem(index.row()));
    }
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // The width is nominal, since painting takes the full viewport width; only the height
        // matters.
        return QSize(1, MCPropertyListBox::kRowHeight);
    }

private:
    MCPropertyListBox* m_list;
};

QStringList SplitChoices(const QString& choices)
{
    QStringList entries = choices.split(QLatin1Char('|'));
    // "Yes|No|" yields Yes and No, but "Yes|No" yields only Yes, so each entry needs its closing
    // bar. An empty text splits into one empty part, which is removed here and leaves no entries.
    entries.removeLast();   // the text after the last '|' is no entry
    return entries;
}

}  // namespace

MCPropertyListBox::MCPropertyListBox(QWidget* parent)
    : QListWidget(parent), m_font(QStringLiteral("MS Sans Serif"), 8)
{
    setItemDelegate(new PropertyRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Move events are needed without a pressed button too, to change the cursor near the divider.
    viewport()->setMouseTracking(true);
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
        // A click opens the editor on its release, as a list box reports it.
        if (!m_bClicking) OnSelChange();
    });
}

int MCPropertyListBox::AddPropertyItem(MCPropertyItem* item)
{
    // Passing the list as parent appends the row, which makes its index count() - 1. The row keeps
    // the bare pointer, so the item must live as long as the row is used.
    auto* row = new QListWidgetItem(QString(), this);
    row->setData(kItemDataRole, QVariant::fromValue(static_cast<void*>(item)));
    return count() - 1;
}

MCPropertyItem* MCPropertyListBox::GetPropertyItem(int row) const
{
    const QListWidgetItem* it = item(row);
    // A row out of range gives null, which callers have to check.
    return it ? static_cast<MCPropertyItem*>(it->data(kItemDataRole).value<void*>()) : nullptr;
}

MCPropertyItem* MCPropertyListBox::CurrentItem() const { return GetPropertyItem(m_nCurrentRow); }

void MCPropertyListBox::DrawItem(QPainter* painter, const QRect& rect, const MCPropertyItem* item)
{
    if (!item) return;
    // Zero means the divider has no place yet; the first row drawn sets it to the middle, 150 for
    // a width of 300. Later changes of width do not move it.
    if (m_nDivider == 0) m_nDivider = rect.width() / 2;
    const QPalette& pal = palette();
    const int bottom = rect.bottom();

    // Name cell up to the divider less one, grey, with a sunken edge at its bottom and right.
    const QRect name(QPoint(rect.left(), rect.top()), QPoint(m_nDivider - 2, bottom));
    painter->fillRect(name, QColor(192, 192, 192));
    painter->setPen(pal.color(QPalette::Midlight));
    painter->drawLine(name.left(), bottom - 1, name.right() - 1, bottom - 1);
    painter->drawLine(name.right() - 1, name.top(), name.right() - 1, bottom - 1);
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(name.left(), bottom, name.right(), bottom);
    painter->drawLine(name.right(), name.top(), name.right(), bottom);

    // Value cell from the divider, sunken at its bottom.
    const QRect value(QPoint(m_nDivider, rect.top()), QPoint(rect.right(), bottom));
    painter->setPen(pal.color(QPalette::Midlight));
    painter->drawLine(value.left(), bottom - 1, value.right(), bottom - 1);
    painter->setPen(pal.color(QPalette::Light));
    painter->drawLine(value.left(), bottom, value.right(), bottom);

    // The clip rectangles below must not carry over to the next row, which is drawn with the same
    // painter.
    painter->save();
    painter->setPen(pal.color(QPalette::Text));
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const QRect nameText(QPoint(name.left() + 3, name.top() + 3), QPoint(m_nDivider - 4, bottom));
    // Clipping keeps a long name from running into the value cell.
    painter->setClipRect(nameText);
    painter->drawText(nameText, flags, item->m_strName);
    const QRect valueText(QPoint(value.left() + 3, value.top() + 3), value.bottomRight());
    painter->setClipRect(valueText);
    painter->drawText(valueText, flags, item->m_strValue);
    painter->restore();
}

void MCPropertyListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    if (!m_bTracking) return;
    QPainter painter(viewport());
    // Inverting the pixels keeps the line visible on any background. The rows have just been
    // painted afresh, so the line's earlier position needs no erasing.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.setPen(Qt::black);
    painter.drawLine(m_nLastX, m_nTrackTop, m_nLastX, m_nTrackBottom);
}

QRect MCPropertyListBox::ValueCell() const
{
    const QRect r = visualItemRect(item(m_nCurrentRow));
    // QRect corners are inclusive, so a viewport 300 wide ends at 299.
    return QRect(QPoint(m_nDivider, r.top()), QPoint(viewport()->width() - 1, r.bottom()));
}

void MCPropertyListBox::SetUpEditor(QWidget* editor, int id)
{
    editor->setObjectName(QString::number(id));
    editor->setFont(m_font);
}

void MCPropertyListBox::OnSelChange()
{
    MCPropertyItem* prop = CurrentItem();
    // The current row follows the mouse and may lie past the rows.
    if (!prop) return;
    const QRect cell = ValueCell();
    // The event filter hides the combo and the edit field when they lose the focus, but it does
    // not watch the button, so that is hidden here.
    if (m_pButton) m_pButton->hide();

    if (prop->m_nKind == MCPropertyItem::kChoice) {
        if (!m_pCombo) {
            // The drop-down part is a window of its own here, so the combo takes just the cell.
            m_pCombo = new QComboBox(viewport());
            SetUpEditor(m_pCombo, kComboId);
            m_pCombo->installEventFilter(this);
            // One combo serves all choice rows, so the item is looked up when the signal arrives
            // rather than captured when the combo is made.
            connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
                if (MCPropertyItem* p = CurrentItem(); p && index >= 0) p->m_strValue = m_pCombo->itemText(index);
            });
        }
        m_pCombo->setGeometry(cell);
        {
            // Filling and preselecting are no choice of the user's.
            const QSignalBlocker quiet(m_pCombo);
            m_pCombo->clear();
            m_pCombo->addItems(SplitChoices(prop->m_strChoices));
            m_pCombo->show();
            m_pCombo->setFocus();
            // The match ignores case.
            const int match = m_pCombo->findText(prop->m_strValue, Qt::MatchFixedString);
            // A value that is not among the choices shows the first entry; as signals are held
            // back, this alone does not change the item's text.
            m_pCombo->setCurrentIndex(match >= 0 ? match : 0);
        }
        return;
    }
    if (prop->m_nKind == MCPropertyItem::kText) {
        if (!m_pEdit) {
            m_pEdit = new QLineEdit(viewport());
            SetUpEditor(m_pEdit, kEditId);
            m_pEdit->installEventFilter(this);
            connect(m_pEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
                if (MCPropertyItem* p = CurrentItem()) p->m_strValue = text;
            });
        }
        // Three pixels shorter than the cell, so the sunken edge along its bottom stays visible.
        m_pEdit->setGeometry(cell.adjusted(0, 0, 0, -3));
        // This fires textChanged, which writes the text back to the current item. The current row
        // must therefore already be the new one, or the previous item would receive this text.
        m_pEdit->setText(prop->m_strValue);
        m_pEdit->show();
        m_pEdit->setFocus();
        return;
    }
    // The remaining kinds, colour, font and file, are edited through a dialog.
    ShowBrowseButton(cell);
}

void MCPropertyListBox::ShowBrowseButton(const QRect& cell)
{
    QRect r = cell;
    // Aligns the button with the cell's right edge; the + 1 makes up for the inclusive right side.
    // In a cell no wider than the button, it takes the whole width.
    if (r.width() > kButtonWidth) r.setLeft(r.right() - kButtonWidth + 1);
    r.setHeight(kRowHeight - 3);
    if (!m_pButton) {
        m_pButton = new QPushButton(QStringLiteral("..."), viewport());
        SetUpEditor(m_pButton, kButtonId);
        connect(m_pButton, &QPushButton::clicked, this, &MCPropertyListBox::OnBrowse);
    }
    m_pButton->setGeometry(r);
    m_pButton->show();
    m_pButton->setFocus();
}

void MCPropertyListBox::OnBrowse()
{
    MCPropertyItem* prop = CurrentItem();
    if (!prop) return;
    bool chosen = false;
    if (prop->m_nKind == MCPropertyItem::kColor) {
        MCColorDialog dlg(ParsePropertyColor(prop->m_strValue), nullptr);
        if (dlg.DoModal() == IDOK) {
            const uint32_t c = dlg.GetColor();
            // The reverse of ParsePropertyColor: 0x0080FF is written as "RGB(255,128,0)".
            prop->m_strValue =
                QStringLiteral("RGB(%1,%2,%3)").arg(c & 0xFF).arg((c >> 8) & 0xFF).arg((c >> 16) & 0xFF);
            chosen = true;
        }
    } else if (prop->m_nKind == MCPropertyItem::kFont) {
        QFontDialog dlg(this);
        if (dlg.exec() == QDialog::Accepted) {
            // Only the family is kept; the size and style picked in the dialog are dropped.
            prop->m_strValue = dlg.selectedFont().family();
            chosen = true;
        }
    } else if (prop->m_nKind == MCPropertyItem::kFile) {
        QFileDialog dlg(this, QStringLiteral("Select file"));
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode(QFileDialog::ExistingFile);
        dlg.setNameFilter(QStringLiteral("Gif Files (*.gif)"));
        // Starts in the folder of the present file: "/a/b.gif" gives "/a". Without a slash the
        // index is -1, and raising it to 0 gives an empty folder instead of the whole text.
        if (!prop->m_strValue.isEmpty())
            dlg.setDirectory(prop->m_strValue.left(std::max<qsizetype>(0, prop->m_strValue.lastIndexOf('/'))));
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) {
            prop->m_strValue = dlg.selectedFiles().first();
            chosen = true;
        }
    }
    // After a cancelled dialog the value stays as it was and the button remains for another try.
    if (chosen) {
        m_pButton->hide();
        viewport()->update();
    }
}

void MCPropertyListBox::HideEditor(QWidget* editor)
{
    editor->hide();
    // The value lives in the property item, not in the list's own data, so the list does not
    // notice a change and has to be told to repaint.
    viewport()->update();
}

bool MCPropertyListBox::eventFilter(QObject* watched, QEvent* event)
{
    // Opening the combo's own list moves the focus to it: the combo stays.
    if (event->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason
        && (watched == m_pCombo || watched == m_pEdit))
        HideEditor(static_cast<QWidget*>(watched));
    // The event is passed on, so the editor still does its own focus handling.
    return QListWidget::eventFilter(watched, event);
}

int MCPropertyListBox::ClampDivider(int x) const
{
    // std::clamp needs its upper bound to be no less than the lower one, so in a very narrow list
    // both become the margin.
    const int high = std::max(kDividerMargin, viewport()->width() - kDividerMargin);
    return std::clamp(x, kDividerMargin, high);
}

void MCPropertyListBox::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (event->button() == Qt::LeftButton && NearDivider(x)) {
        viewport()->setCursor(Qt::SizeHorCursor);
        // These two were placed for the old divider position. Nothing typed is lost, because each
        // change has already gone into the item.
        if (m_pCombo) m_pCombo->hide();
        if (m_pEdit) m_pEdit->hide();
        m_nTrackTop = 0;
        m_nTrackBottom = viewport()->height() - 1;
        m_bTracking = true;
        m_nLastX = ClampDivider(x);
        viewport()->update();
        return;   // the press already holds the mouse for this widget
    }
    m_bTracking = false;
    // Has to be set before the base class handles the press, as that can change the selection and
    // emit the signal that would open the editor at once.
    m_bClicking = event->button() == Qt::LeftButton;
    QListWidget::mousePressEvent(event);
}

void MCPropertyListBox::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_bTracking) {
        // Only the tracking line moves during the drag; the cells keep their layout until the
        // release sets m_nDivider.
        m_nLastX = ClampDivider(x);
        viewport()->update();
        return;
    }
    if (NearDivider(x))
        viewport()->setCursor(Qt::SizeHorCursor);
    else
        viewport()->unsetCursor();
    QListWidget::mouseMoveEvent(event);
}

void MCPropertyListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_bTracking) {
        m_bTracking = false;
        viewport()->unsetCursor();
        m_nDivider = ClampDivider(event->position().toPoint().x());
        viewport()->update();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    // The row under the cursor, or the nearest one below the last row.
    const QModelIndex at = indexAt(event->position().toPoint());
    // Set before the calls below, because OnSelChange works on this row. In an empty list it
    // becomes -1, for which CurrentItem returns null and no editor opens.
    m_nCurrentRow = at.isValid() ? at.row() : count() - 1;
    QListWidget::mouseReleaseEvent(event);
    // Only a release whose left press went through the normal path opens an editor, not one that
    // ends a divider drag.
    if (m_bClicking) {
        m_bClicking = false;
        OnSelChange();
    }
}
