/*
 * Shows bytes as rows of sixteen, with an offset, hexadecimal cells and character cells, and turns
 * Qt events into calls on m_model, which holds the data, caret, selection and scroll position. The
 * usual path is event, model call, then Sync, which copies the model's scroll state to the scroll
 * bar and asks for a repaint. Movement of the bar comes back through scrollContentsBy, and
 * m_bSyncing keeps the two directions from feeding each other. RecalcLayout measures the font into
 * the model's layout, from which the rows and the header both take their columns.
 */
#include "valueedit/wndhexeditor.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// The column labels above the rows, drawn by the window itself.
class MCHexHeader : public QWidget {
public:
    explicit MCHexHeader(MCWndHexEditor* owner) : QWidget(owner), m_owner(owner) { setObjectName(QStringLiteral("header")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The header starts at the same x as the viewport, just inside the frame, so the layout's
        // column positions serve both without an offset.
        m_owner->PaintHeader(painter, width());
    }

private:
    MCWndHexEditor* m_owner;
};

// drawLine includes both end points, hence the - 1: a height of 10 covers y 0 to 9.
void VerticalLine(QPainter& painter, int x, int height) { painter.drawLine(x, 0, x, height - 1); }

// Text centred in the cell from its top + 2, drawn opaque: its background fills the text box.
void CellText(QPainter& painter, const QFontMetrics& fm, int left, int right, int y, const QString& text,
              const MCHexCellColors& colors)
{
    // Text 14 wide in a cell of 20 starts 3 pixels in. Text wider than its cell gets a negative
    // offset and hangs over the edges, which TextDontClip allows.
    const int width = fm.horizontalAdvance(text);
    const QRect box(left + (right - left - width) / 2, y + 2, width, fm.height());
    painter.fillRect(box, QColor::fromRgb(colors.background));
    painter.setPen(QColor::fromRgb(colors.text));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text);
}

}  // namespace

MCWndHexEditor::MCWndHexEditor(QWidget* parent)
    : QAbstractScrollArea(parent), m_font(QStringLiteral("MS Sans Serif"), 8), m_header(new MCHexHeader(this))
{
    setObjectName(QString::number(kControlId));
    setFont(m_font);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Both bars start hidden; Sync shows the vertical one once there is something to scroll.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Base, Qt::white);
    viewport()->setPalette(pal);
    // Kept as a replaceable function; OnTimer asks QCursor itself if it is empty.
    m_cursorPos = [] { return QCursor::pos(); };
    m_model.m_notify = [this](int id) { emit command(id); };
    RecalcLayout();
}

// Completes the set-up for a given parent and returns true in every case. Reparenting hides a
// widget, so show() has to come after it. The timer then ticks every 100 ms, and OnTimer does
// nothing unless a drag is on.
bool MCWndHexEditor::Create(QWidget* parent, bool editable)
{
    if (parent != parentWidget()) setParent(parent);
    m_model.m_bEditable = editable;
    // Read-only: a click reports its byte but takes no focus.
    setFocusPolicy(editable ? Qt::StrongFocus : Qt::TabFocus);
    RecalcLayout();
    Sync();
    m_timer.start(100, this);
    show();
    return true;
}

void MCWndHexEditor::RecalcLayout()
{
    const QFontMetrics fm(m_font);
    MCHexLayout& l = m_model.m_layout;
    // "FFFFFFFFH: " in the widest hexadecimal digit, for a font whose digits differ in width,
    // and with room for the longer offsets of data past 4 GiB.
    int digit = 0;
    for (QChar c : QStringLiteral("0123456789ABCDEF")) digit = std::max(digit, fm.horizontalAdvance(c));
    int digits = 8;
    // Adds one digit for each hexadecimal digit of the length above the low 32 bits: 4 GiB leaves
    // 1 after the shift and gives nine digits, 64 GiB leaves 10H and gives ten.
    for (uint64_t last = m_model.m_nLength >> 32; last; last >>= 4) ++digits;
    l.nOffsetWidth = digits * digit + fm.horizontalAdvance(QStringLiteral("H: "));
    // Two pixels above and two below the text; the painting code relies on this when it draws from
    // y + 2.
    l.nRowHeight = fm.height() + 4;
    l.nHexWidth = fm.horizontalAdvance(QStringLiteral(" 00 "));
    l.nCharWidth = fm.horizontalAdvance(QLatin1Char('0')) + 2;
    setViewportMargins(0, HeaderHeight(), 0, 0);
    const int frame = frameWidth();
    m_header->setGeometry(frame, frame, std::max(width() - 2 * frame, 0), HeaderHeight());
}

// Room for all sixteen columns, the scroll bar and 24 rows. The bar's width is counted even while
// it is hidden, so that its appearance covers no column. The minimum size keeps this width, as
// there is no horizontal scrolling, and gives up rows only.
QSize MCWndHexEditor::sizeHint() const
{
    const MCHexLayout& l = m_model.m_layout;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return {2 * frameWidth() + l.CharRight(15) + 8 + scrollBar, 2 * frameWidth() + HeaderHeight() + 24 * l.nRowHeight};
}

QSize MCWndHexEditor::minimumSizeHint() const
{
    const QSize hint = sizeHint();
    return {hint.width(), 2 * frameWidth() + HeaderHeight() + 4 * m_model.m_layout.nRowHeight};
}

// Brings the scroll bar and the picture in line with the model; call it after any change to the
// model that may move or resize its contents. Changing margins, range or policy can call back into
// resizeEvent or scrollContentsBy, so the flag is set before the first of them.
void MCWndHexEditor::Sync()
{
    if (m_bSyncing) return;
    m_bSyncing = true;
    RecalcLayout();   // the offset column widens for data past 4 GiB
    QScrollBar* bar = verticalScrollBar();
    // The range goes first because setValue clamps to it: with an old maximum of 0, a position of
    // 40 would end up as 0.
    bar->setRange(0, m_model.m_nScrollMax);
    bar->setSingleStep(1);
    bar->setPageStep(10);
    bar->setValue(m_model.m_nScrollPos);
    setVerticalScrollBarPolicy(m_model.m_nScrollMax > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_bSyncing = false;
    viewport()->update();
    m_header->update();
}

// Like the four methods after it, changes the model and then calls Sync. Going to the model
// directly would leave the bar, the offset column and the picture out of date.
void MCWndHexEditor::SetData(uint8_t* data, uint64_t length, bool keepCopy)
{
    m_model.SetData(data, length, keepCopy);
    Sync();
}

void MCWndHexEditor::SetSelection(uint64_t start, uint64_t end)
{
    m_model.SetSelection(start, end);
    Sync();
}

void MCWndHexEditor::Reload()
{
    m_model.Reload();
    Sync();
}

void MCWndHexEditor::DeleteSelection()
{
    m_model.DeleteSelection();
    Sync();
}

void MCWndHexEditor::ScrollToRow(uint64_t row)
{
    m_model.ScrollToRow(row);
    Sync();
}

// The bar was moved by the user, so its value goes to the model. The distances are unused because
// the rows are repainted, not shifted.
void MCWndHexEditor::scrollContentsBy(int, int)
{
    if (m_bSyncing) return;
    m_model.SetScrollPos(verticalScrollBar()->value());
    viewport()->update();
}

// The layout is renewed first, so that the viewport height is read with the header's margin in
// place and the model counts rows by the current row height.
void MCWndHexEditor::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    RecalcLayout();
    m_model.SetClientHeight(viewport()->height());
    Sync();
}

void MCWndHexEditor::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    PaintRows(painter, viewport()->width(), viewport()->height());
}

// Paints from back to front: background, grid, offsets, caret row, selection, then the bytes.
// Later fills cover earlier ones, so the order matters.
void MCWndHexEditor::PaintRows(QPainter& painter, int width, int height) const
{
    using namespace hexcolor;
    const MCHexEditorModel& m = m_model;
    const MCHexLayout& l = m.m_layout;
    const int H = l.nRowHeight;
    const QFontMetrics fm(m_font);
    painter.setFont(m_font);
    painter.fillRect(0, 0, width, height, QColor::fromRgb(kWhite));
    const int right = l.CharRight(15);
    painter.fillRect(0, 0, l.nOffsetWidth, height, QColor::fromRgb(kGrey));
    painter.fillRect(right, 0, std::max(width - right, 0), height, QColor::fromRgb(kGrey));
    auto grid = [&] {
        painter.setPen(QColor::fromRgb(kGrey));
        // Lines after cells 3, 7 and 11 split the bytes into fours; the four adjoining lines after
        // cell 15 form a band before the characters.
        for (int cell : {3, 7, 11}) VerticalLine(painter, l.HexRight(cell), height);
        for (int k = 0; k < 4; ++k) VerticalLine(painter, l.HexRight(15) + k, height);
    };
    grid();
    if (m.m_nRows == 0) return;

    const uint64_t first = m.FirstVisibleRow();
    const int visible = m.VisibleRows();
    painter.setPen(QColor::fromRgb(kBlack));
    for (int i = 0; i < visible; ++i) {
        // Offsets past 4 GiB keep their high digits.
        const QString label = QString::asprintf("%08llXH:", static_cast<unsigned long long>((first + i) * 16));
        painter.drawText(QRect(0, i * H + 2, l.nOffsetWidth, H - 2), Qt::AlignLeft | Qt::AlignTop, label);
    }
    // There can be rows without data, which show offsets only; m_pData is read only past this
    // point.
    if (!m.HasData()) return;

    const bool selection = m.HasSelection();
    // The range test precedes the subtraction, which keeps the difference small enough for int.
    // With first 100 and 20 rows visible, caret row 105 is filled at 5 * H.
    if (!selection && m.m_nCaretRow != MCHexEditorModel::kNone && m.m_nCaretRow >= first &&
        m.m_nCaretRow < first + static_cast<uint64_t>(visible)) {
        painter.fillRect(l.nOffsetWidth, static_cast<int>(m.m_nCaretRow - first) * H, right - l.nOffsetWidth, H,
                         QColor::fromRgb(kYellow));
        // The yellow fill has covered the grid lines in that row.
        grid();
    }
    for (int i = 0; i < visible; ++i) {
        const uint64_t row = first + static_cast<uint64_t>(i);
        const int y = i * H;
        // The selection fills of a row are finished before its text, since a fill drawn later
        // would cut off text hanging over from the cell beside it.
        for (int c = 0; c < 16; ++c) {
            const uint64_t index = row * 16 + static_cast<uint64_t>(c);
            if (!selection || !m.IsSelected(index)) continue;
            const QColor hex = QColor::fromRgb(m.m_bTextSide ? kLightCyan : kBlue);
            const QColor text = QColor::fromRgb(m.m_bTextSide ? kBlue : kLightCyan);
            painter.fillRect(l.HexLeft(c), y, l.nHexWidth, H, hex);
            painter.fillRect(l.CharLeft(c), y, l.nCharWidth, H, text);
        }
        for (int c = 0; c < 16; ++c) {
            const uint64_t index = row * 16 + static_cast<uint64_t>(c);
            // The last row may be short: with 20 bytes, row 1 stops after cell 3.
            if (index >= m.m_nLength) break;
            const uint8_t byte = m.m_pData[index];
            CellText(painter, fm, l.HexLeft(c), l.HexRight(c), y, QString::asprintf("%02X", byte),
                     m.CellColors(index, false));
            CellText(painter, fm, l.CharLeft(c), l.CharRight(c), y, QString(MCHexEditorModel::ByteChar(byte)),
                     m.CellColors(index, true));
        }
    }
}

// A light edge at the top and left and three darkening lines at the bottom give a raised look.
// Each column number appears twice, over the hexadecimal cell and over the character cell, with a
// tick that reaches down to the first dark line.
void MCWndHexEditor::PaintHeader(QPainter& painter, int width) const
{
    const MCHexLayout& l = m_model.m_layout;
    const int H = l.nRowHeight;
    painter.setFont(m_font);
    painter.fillRect(0, 0, width, H + 3, QColor(238, 216, 128));
    painter.setPen(QColor(255, 245, 164));
    painter.drawLine(0, 0, width - 1, 0);
    painter.drawLine(0, 0, 0, H + 2);
    const QColor shadows[3] = {QColor(214, 194, 115), QColor(190, 172, 102), QColor(142, 129, 76)};
    for (int k = 0; k < 3; ++k) {
        painter.setPen(shadows[k]);
        painter.drawLine(1, H + k, width - 1, H + k);
    }
    for (int i = 0; i < 16; ++i) {
        const QString label = QString::number(i, 16).toUpper();
        for (const auto& [left, right] : {std::pair{l.HexLeft(i), l.HexRight(i)}, std::pair{l.CharLeft(i), l.CharRight(i)}}) {
            painter.setPen(Qt::black);
            painter.drawText(QRect(left, 2, right - left, H - 2), Qt::AlignHCenter | Qt::AlignTop, label);
            const int centre = left + (right - left) / 2;
            painter.drawLine(centre, H - 2, centre, H);
        }
    }
}

void MCWndHexEditor::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_model.OnLButtonDown(event->position().toPoint());
    if (m_model.m_bEditable) setFocus(Qt::MouseFocusReason);
    Sync();
}

void MCWndHexEditor::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    m_model.OnMouseMove(event->position().toPoint());
    // No Sync here: the bar and header catch up at the next timer tick or when the button is
    // released.
    viewport()->update();
}

void MCWndHexEditor::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_model.OnLButtonUp(event->position().toPoint());
    Sync();
}

// The model has first call on the key, then the navigation keys are taken, and only then is the
// key tried as text. Control combinations are kept from OnChar because their text may be a control
// character.
void MCWndHexEditor::keyPressEvent(QKeyEvent* event)
{
    const bool control = event->modifiers() & Qt::ControlModifier;
    if (m_model.OnKeyDown(event->key(), control)) {
        Sync();
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End:
        event->accept();   // the window's keys, even while they have nothing to move
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (!control && !text.isEmpty() && m_model.OnChar(text.at(0).unicode())) {
        Sync();
        event->accept();
        return;
    }
    event->ignore();   // Enter and Escape reach the dialog
}

// Ignored, so the wheel goes on to the parent and does not scroll the rows.
void MCWndHexEditor::wheelEvent(QWheelEvent* event) { event->ignore(); }

void MCWndHexEditor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QAbstractScrollArea::timerEvent(event);
}

// Mouse moves arrive only while the pointer moves, so the tick keeps a drag going when it rests
// outside the window. The cursor's y, top and bottom are screen coordinates, the point is in the
// viewport's: a window at 200 with height 300 passes 200 and 500, and a cursor at 520 is 20 below
// it.
void MCWndHexEditor::OnTimer()
{
    if (!m_model.m_bDragging) return;
    const QPoint cursor = m_cursorPos ? m_cursorPos() : QCursor::pos();
    const int top = mapToGlobal(QPoint(0, 0)).y();
    m_model.OnTimer(cursor.y(), top, top + height(), viewport()->mapFromGlobal(cursor), viewport()->height());
    Sync();
}
