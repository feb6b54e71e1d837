/*
 * Offers the system's scalable font families with a floating sample of the highlighted one, and a
 * second, editable combo of point sizes. Both combos share a row delegate and the same ending:
 * hidePopup queues OnCloseUp, which passes the current entry to the current tool through UiShell
 * and then moves the focus away from the combo. The sample follows the open list by polling: a
 * timer started by FillFonts reads the list's current row every half second and gives the tip a
 * screen point and a face.
 */
#include "ui/fontcombo.h"

#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>

const char* const MCFontTip::kPreviewText = "This is a preview text";

namespace {
void FocusMainWindow(QWidget* self)
{
    // Without a main window the combo can only drop its own focus, so that later keys no longer
    // change its entry.
    if (QWidget* main = UiShell().MainWindow())
        main->setFocus();
    else
        self->clearFocus();
}

// Draws an entry: highlight or window colour behind, optionally the mark and
// the entry's own face at 11 points.
class EntryDelegate : public QStyledItemDelegate {
public:
    EntryDelegate(bool faces, QObject* parent) : QStyledItemDelegate(parent), m_faces(faces) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& pal = option.palette;
        painter->save();
        painter->fillRect(option.rect, pal.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        QRect r = option.rect;
        const QString text = index.isValid() ? index.data(Qt::DisplayRole).toString() : QString();
        if (m_faces) {
            const QPixmap mark = MCFontCombo::OutlineMark();
            // Centres the mark in the row: a row 24 pixels high and the 12-pixel mark give an
            // offset of 6.
            painter->drawPixmap(r.topLeft() + QPoint(0, (r.height() - mark.height()) / 2), mark);
            // The mark is 15 pixels wide, so the text starts one pixel after it.
            r.setLeft(r.left() + 16);
            QFont font(text);
            font.setPointSize(11);
            painter->setFont(font);
        }
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_faces) {
            QFont font(index.data(Qt::DisplayRole).toString());
            font.setPointSize(11);
            const QFontMetrics fm(font);
            // The cap of 40 keeps a face with extreme metrics from stretching its row: a font
            // height of 60 asks for 42 pixels, one of 18 for 20, unless the standard hint is
            // larger.
            size.setHeight(std::max(size.height(), std::min(fm.height(), 40) + 2));
            // Covers the 16 pixels taken by the mark and leaves 8 to spare.
            size.setWidth(fm.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 24);
        }
        return size;
    }

private:
    bool m_faces;
};
}  // namespace

// ---------------------------------------------------------------- MCFontTip

MCFontTip::MCFontTip(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Showing the tip must not take the activation away from the open list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(0, 0);
}

bool MCFontTip::Create(QWidget* owner)
{
    // The flags have to be passed again: setParent with an owner alone would turn the tip into an
    // ordinary child clipped to the combo.
    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint);
    move(0, 0);
    resize(0, 0);
    return true;
}

void MCFontTip::ShowTip(const QPoint& screenPos, const QString& face)
{
    // The timer asks again on each tick, so an unchanged face costs nothing. The visibility test
    // lets the same face appear again after OnCloseUp has hidden the tip.
    if (face == m_strFace && isVisible())
        return;
    m_strFace = face;
    m_font = QFont(face);
    m_font.setPixelSize(24);
    const QSize extent = QFontMetrics(m_font).size(Qt::TextSingleLine, QString::fromLatin1(kPreviewText));
    // The text is centred when painted, so the extra 8 pixels become a margin of 4 on each side.
    setGeometry(QRect(screenPos, extent + QSize(8, 8)));
    show();
    // A tip that is already visible and keeps its size would get no paint from show(), yet its
    // face has changed.
    repaint();
}

void MCFontTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced to keep the right and bottom edges inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setFont(m_font);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(kPreviewText));
}

// ---------------------------------------------------------------- MCFontCombo

MCFontCombo::MCFontCombo(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new EntryDelegate(true, this));
    setMaxVisibleItems(12);
    m_timer.setInterval(500);
    connect(&m_timer, &QTimer::timeout, this, &MCFontCombo::OnTimer);
    FillFonts();
}

MCFontCombo::~MCFontCombo()
{
    // The guarded pointer reads null if the tip has already been destroyed, which prevents a
    // second delete.
    if (m_tip)
        delete m_tip.data();
}

void MCFontCombo::FillFonts()
{
    clear();
    for (const QString& family : QFontDatabase::families()) {
        // Outline faces only: no bitmap or device faces.
        if (QFontDatabase::isPrivateFamily(family) || !QFontDatabase::isSmoothlyScalable(family) ||
            QFontDatabase::isBitmapScalable(family))
            continue;
        addItem(family, QFont(family));
    }
    // A refill keeps the existing tip; only the entries are rebuilt.
    if (!m_tip) {
        m_tip = new MCFontTip;
        m_tip->Create(this);
    }
    m_timer.start();
}

void MCFontCombo::SelectFace(const QString& face)
{
    if (face.isEmpty())
        return;
    // Ignores case, takes the first match and keeps the current entry when the face is not listed.
    for (int i = 0; i < count(); ++i) {
        if (itemText(i).compare(face, Qt::CaseInsensitive) == 0) {
            setCurrentIndex(i);
            return;
        }
    }
}

void MCFontCombo::hidePopup()
{
    QComboBox::hidePopup();
    // After the list has set the current entry.
    QTimer::singleShot(0, this, &MCFontCombo::OnCloseUp);
}

void MCFontCombo::OnCloseUp()
{
    // Closing the list without a new choice also comes here, and the entry that is still current
    // is applied.
    if (currentIndex() >= 0)
        UiShell().ApplyFontFaceForCurrentTool(currentText());
    if (m_tip)
        m_tip->hide();
    FocusMainWindow(this);
}

void MCFontCombo::OnTimer()
{
    QAbstractItemView* list = view();
    if (!list || !list->isVisible() || !m_bShowTip || !m_tip)
        return;
    const QModelIndex highlighted = list->currentIndex();
    if (!highlighted.isValid())
        return;
    const QRect listRect(list->mapToGlobal(QPoint(0, 0)), list->size());
    const int itemHeight = std::max(1, list->visualRect(highlighted).height());
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    const int topRow = top.isValid() ? top.row() : 0;
    // Puts the tip 5 pixels right of the list, level with the bottom of the highlighted row. With
    // the list top at 100, rows of 20, row 7 highlighted and row 3 on top, y is (7 - 3 + 1) * 20 +
    // 100 = 200. This counts on rows of equal height.
    const QPoint pt(listRect.right() + 5, (highlighted.row() - topRow + 1) * itemHeight + listRect.top());
    m_tip->ShowTip(pt, highlighted.data(Qt::DisplayRole).toString());
}

QPixmap MCFontCombo::OutlineMark()
{
    static const QPixmap mark = [] {
        QPixmap pm(15, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing, false);
        // Two overlapping T shapes, grey behind, dark blue in front.
        auto drawT = [&p](int x, int y, const QColor& c) {
            // The stem starts 3 pixels in, which centres its 2 pixels under the 8-pixel bar. The
            // front T at (6, 3) ends at column 13 and row 11, just inside the pixmap.
            p.fillRect(x, y, 8, 2, c);
            p.fillRect(x + 3, y, 2, 9, c);
        };
        drawT(1, 1, QColor(128, 128, 128));
        drawT(6, 3, QColor(0, 0, 160));
        return pm;
    }();
    return mark;
}

// ---------------------------------------------------------------- MCSizeCombo

MCSizeCombo::MCSizeCombo(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // Text typed into the edit line never becomes a list entry.
    setInsertPolicy(QComboBox::NoInsert);
    setItemDelegate(new EntryDelegate(false, this));
}

void MCSizeCombo::LimitText(int length)
{
    if (lineEdit())
        lineEdit()->setMaxLength(length);
}

bool MCSizeCombo::EntrySize(const QString& text, int* size)
{
    if (text.trimmed().isEmpty()) {
        *size = 0;
        // A blank entry is a success with size 0; on failure the caller's variable is left
        // untouched.
        return true;
    }
    quint32 v = 0;
    if (!ParseUnsignedText(text, &v, 0x7FFFFFFF))
        return false;
    *size = static_cast<int>(v);
    return true;
}

void MCSizeCombo::SelectSize(int size)
{
    // Zero stands for no size, so it must not select a blank entry, which also reads as 0.
    if (!size)
        return;
    for (int i = 0; i < count(); ++i) {
        int v = 0;
        if (EntrySize(itemText(i), &v) && v == size) {
            setCurrentIndex(i);
            return;
        }
    }
}

void MCSizeCombo::hidePopup()
{
    QComboBox::hidePopup();
    QTimer::singleShot(0, this, &MCSizeCombo::OnCloseUp);
}

void MCSizeCombo::OnCloseUp()
{
    int size = 0;
    // Takes the text of the selected list entry, not that of the edit line; an entry that is no
    // number leaves the tool unchanged.
    if (currentIndex() >= 0 && EntrySize(itemText(currentIndex()), &size))
        UiShell().ApplyFontSizeForCurrentTool(size);
    FocusMainWindow(this);
}
