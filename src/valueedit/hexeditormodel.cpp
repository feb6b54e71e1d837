/*
 * Keeps a block of bytes on show in rows of 16 and edits it in place. Mouse and timer handlers
 * turn points into byte indices through HitTest, key handlers move the caret or overwrite the byte
 * under it, and Notify reports the outcome. Row count and scroll scale derive from the length, so
 * code that changes m_nLength must call UpdateRange before anything uses m_nRows. The typed views
 * read through CaretBytes, which yields null when too few bytes follow the caret. Reload rebuilds
 * the block from what SetData last saved.
 */
#include "valueedit/hexeditormodel.h"

#include "platform/memory.h"
#include "platform/numbertext.h"
#include "valueedit/hexfileio.h"

#include <Qt>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace {
constexpr uint64_t kNone = MCHexEditorModel::kNone;

// "%e" without the locale.
QString Scientific(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 6);
    // to_chars writes no terminating zero, so the length comes from result.ptr. The longest
    // outputs, such as -1.797693e+308, fit the buffer easily.
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

template <typename T>
T ReadLittleEndian(const uint8_t* p)
{
    // Little-endian host: the bytes as they stand, without alignment.
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// OnChar tests the same bounds, so whatever can be typed in the character column also shows as
// itself there.
bool InCharRange(uint8_t byte) { return byte >= 32 && byte <= 122; }
}  // namespace

MCHexEditorModel::~MCHexEditorModel() { ClearSaved(); }

void MCHexEditorModel::ClearSaved()
{
    VLFree(m_pSaved);
    m_pSaved = nullptr;
    m_nSavedLength = 0;
    m_strSavedFile.clear();
}

void MCHexEditorModel::Notify(int id)
{
    if (m_notify) m_notify(id);
}

bool MCHexEditorModel::IsSelected(uint64_t index) const
{
    if (!HasSelection()) return false;
    // An upward drag leaves the anchor above the end, so the two are ordered first; both ends
    // belong to the selection.
    return index >= std::min(m_nSelStart, m_nSelEnd) && index <= std::max(m_nSelStart, m_nSelEnd);
}

uint64_t MCHexEditorModel::FirstVisibleRow() const
{
    if (m_nRows == 0) return 0;
    // A scaled position can point past the data, hence the cap: 100000 rows at 4 rows per unit
    // give a last position of 25000, which would be row 100000, one more than the last.
    return std::min(static_cast<uint64_t>(m_nScrollPos) * m_nScrollScale, m_nRows - 1);
}

void MCHexEditorModel::UpdateRange(bool resetPosition)
{
    // A partial last row counts, so 33 bytes make 3 rows. Adding the remainder's row separately
    // avoids the overflow that rounding up with m_nLength + 15 could cause.
    m_nRows = m_nLength / 16 + (m_nLength % 16 ? 1 : 0);
    m_nScrollScale = 1;
    const uint64_t visible = static_cast<uint64_t>(std::max(VisibleRows(), 0));
    uint64_t max = m_nRows > visible ? m_nRows - visible : 0;
    if (max > static_cast<uint64_t>(kScrollLimit)) {
        // Adding 1 before truncating makes the scale larger than rows / kScrollLimit, which keeps
        // the new maximum within the limit. For 100000 rows the quotient is about 3.05, so the
        // scale is 4 and the maximum 25000. Visible rows are not subtracted here, so the last
        // position puts the last row at the top.
        m_nScrollScale = static_cast<uint64_t>(static_cast<double>(m_nRows) / kScrollLimit + 1.0);
        max = static_cast<uint64_t>(static_cast<double>(m_nRows) / static_cast<double>(m_nScrollScale) + 0.5);
    }
    m_nScrollMax = static_cast<int>(max);
    SetScrollPos(resetPosition ? 0 : m_nScrollPos);
}

void MCHexEditorModel::SetScrollPos(int position) { m_nScrollPos = std::clamp(position, 0, m_nScrollMax); }

void MCHexEditorModel::ScrollToRow(uint64_t row)
{
    // The division rounds down to a whole unit: at scale 4, row 10 gives position 2, which shows
    // row 8 first. The cap comes before the cast so that a huge row can't wrap to a negative int.
    SetScrollPos(static_cast<int>(std::min<uint64_t>(row / m_nScrollScale, INT_MAX)));
}

void MCHexEditorModel::SetClientHeight(int height)
{
    m_nClientHeight = std::max(height, 0);
    UpdateRange(false);
}

void MCHexEditorModel::SetData(uint8_t* data, uint64_t length, bool keepCopy)
{
    m_pData = data;
    m_nLength = data ? length : 0;
    m_nCaret = m_nCaretRow = kNone;
    // A selection or half-typed byte of the old data must not act on the new one.
    m_nSelStart = m_nSelEnd = kNone;
    m_bLowNibble = false;
    m_bDragging = false;
    UpdateRange(true);
    // Without keepCopy the earlier saved copy stays, and a later Reload brings that one back
    // instead of this block.
    if (!keepCopy) return;
    ClearSaved();
    if (!data) return;
    // A mapped file is its own saved copy: Reload maps it again.
    m_strSavedFile = HexMappedFile(data);
    if (!m_strSavedFile.isEmpty()) {
        m_nSavedLength = m_nLength;
        return;
    }
    m_pSaved = static_cast<uint8_t*>(VLAlloc(m_nLength));
    if (!m_pSaved) {
        m_pData = nullptr;
        m_nLength = 0;
        UpdateRange(true);
        return;
    }
    if (m_nLength) std::memcpy(m_pSaved, data, m_nLength);
    m_nSavedLength = m_nLength;
}

void MCHexEditorModel::SetSelection(uint64_t start, uint64_t end)
{
    // An end outside the data rejects the whole call and leaves the current selection, caret and
    // scroll position as they were.
    if ((start != kNone && start >= m_nLength) || (end != kNone && end >= m_nLength)) return;
    m_nSelStart = start;
    m_nSelEnd = end;
    m_nCaret = m_nCaretRow = kNone;
    if (start == kNone && end == kNone) {
        SetScrollPos(0);
        return;
    }
    if (start == kNone) return;
    const uint64_t row = start / 16;
    const uint64_t first = FirstVisibleRow();
    const uint64_t end_ = std::min<uint64_t>(first + static_cast<uint64_t>(VisibleRows()), m_nRows);
    // A start row already on screen causes no scrolling, so the view doesn't jump for a selection
    // the user can see.
    if (row < first || row >= end_) ScrollToRow(row);
}

void MCHexEditorModel::Reload()
{
    m_nCaret = m_nCaretRow = kNone;
    m_nSelStart = m_nSelEnd = kNone;
    m_bLowNibble = false;
    m_bDragging = false;
    // The old block is released before its replacement exists, so pointers to it are dead from
    // here on. If the read or the allocation then fails, the model stays empty with m_pData null.
    HexFreeBlock(m_pData);
    m_pData = nullptr;
    m_nLength = 0;
    if (!m_strSavedFile.isEmpty()) {
        const MCHexFileRead read = ReadFileForHexEditor(m_strSavedFile);
        if (read.status == MCHexFileStatus::Loaded) {
            m_pData = read.data;
            m_nLength = read.length;
        }
    } else if (m_pSaved && m_nSavedLength > 0) {
        if (auto* block = static_cast<uint8_t*>(VLAlloc(m_nSavedLength))) {
            // The block is filled from the saved copy rather than being that copy, so edits leave
            // m_pSaved intact and Reload works repeatedly.
            std::memcpy(block, m_pSaved, m_nSavedLength);
            m_pData = block;
            m_nLength = m_nSavedLength;
        }
    }
    UpdateRange(false);
}

void MCHexEditorModel::DeleteSelection()
{
    if (!HasData()) return;
    uint64_t lo = 0;
    uint64_t hi = 0;
    const bool selection = HasSelection() && m_nSelStart < m_nLength && m_nSelEnd < m_nLength;
    if (selection) {
        lo = std::min(m_nSelStart, m_nSelEnd);
        hi = std::max(m_nSelStart, m_nSelEnd);
    } else if (m_nCaret < m_nLength) {
        lo = hi = m_nCaret;
    } else {
        return;
    }
    // hi is the last byte removed, so the tail starts at hi + 1. With 10 bytes, lo 2 and hi 4, the
    // 5 bytes from index 5 move to index 2 and the length becomes 7. The ranges may overlap, which
    // memmove allows.
    std::memmove(m_pData + lo, m_pData + hi + 1, m_nLength - hi - 1);
    m_nLength -= hi - lo + 1;
    if (m_nLength == 0) {
        HexFreeBlock(m_pData);
        m_pData = nullptr;
    } else if (auto* block = HexReallocBlock(m_pData, m_nLength)) {
        m_pData = block;   // a failed shrink keeps the larger block, which still holds the bytes
    }
    if (selection) {
        m_nCaret = m_nCaretRow = kNone;
        m_nSelStart = m_nSelEnd = kNone;
    } else if (m_nCaret >= m_nLength) {
        // Otherwise the caret keeps its index and now stands on the byte that followed, so
        // repeated deletes work forward through the data.
        m_nCaret = m_nCaretRow = kNone;   // it was the last byte
    }
    UpdateRange(false);
}

uint64_t MCHexEditorModel::HitTest(QPoint point)
{
    const MCHexLayout& l = m_layout;
    if (point.x() <= l.nOffsetWidth || l.nRowHeight <= 0) return kNone;
    // Division rounds toward zero: at a row height of 20, y = -5 still means the first visible
    // row, while y = -25 means the row before it.
    const int64_t row = static_cast<int64_t>(FirstVisibleRow()) + point.y() / l.nRowHeight;
    if (row < 0) return kNone;
    const uint64_t base = static_cast<uint64_t>(row) * 16;
    if (point.x() < l.HexRight(15)) {
        m_bTextSide = false;
        // Neighbouring cells share their border pixel, and the ascending search gives it to the
        // left one.
        for (int i = 0; i < 16; ++i)
            if (l.HexLeft(i) <= point.x() && point.x() <= l.HexRight(i)) return base + static_cast<uint64_t>(i);
        return kNone;
    }
    if (point.x() < l.CharRight(15)) {
        // This also covers the gap between the columns: a point there makes the character column
        // active but hits no byte.
        m_bTextSide = true;
        for (int i = 0; i < 16; ++i)
            if (l.CharLeft(i) <= point.x() && point.x() <= l.CharRight(i)) return base + static_cast<uint64_t>(i);
    }
    return kNone;
}

bool MCHexEditorModel::SetCaretFromPoint(QPoint point)
{
    m_nCaret = m_nCaretRow = kNone;
    if (HasData() && point.x() > m_layout.nOffsetWidth) {
        const uint64_t hit = HitTest(point);
        if (hit != kNone && hit < m_nLength) {
            m_nCaret = hit;
            m_nCaretRow = hit / 16;
        }
    }
    // Sent even when no byte was hit, so the receiver also learns that the caret is gone.
    Notify(ID_HEXEDIT_CARET);
    return m_nCaret != kNone;
}

void MCHexEditorModel::OnLButtonDown(QPoint point)
{
    if (!m_bEditable) {
        // Read-only: the parent learns the clicked byte, but no caret stays.
        m_nCaret = HasData() ? HitTest(point) : kNone;
        m_nCaretRow = kNone;
        m_nSelStart = m_nSelEnd = kNone;
        Notify(ID_HEXEDIT_CARET);
        m_nCaret = kNone;
        return;
    }
    // Set before the data check, so that the matching button release finds it and clears it even
    // in an empty window.
    m_bCaptured = true;
    if (!HasData()) return;
    m_nCaret = m_nCaretRow = kNone;
    m_nSelStart = m_nSelEnd = kNone;
    m_bLowNibble = false;
    SetCaretFromPoint(point);
    Notify(ID_HEXEDIT_CARET);
    m_nSelStart = HitTest(point);
    // A press beyond the data starts no drag, so later mouse moves and timer ticks leave the
    // selection alone.
    m_bDragging = m_nSelStart != kNone && m_nSelStart < m_nLength;
}

void MCHexEditorModel::OnMouseMove(QPoint point)
{
    if (!m_bEditable || !HasData() || !m_bDragging) return;
    const uint64_t hit = HitTest(point);
    // The anchor byte itself is ignored, which keeps a small movement within one byte a plain
    // click. A hit just past the end counts as the last byte: with 20 bytes, 20 becomes 19 and 21
    // is ignored.
    if (m_nSelStart != kNone && hit != kNone && hit != m_nSelStart && hit <= m_nLength)
        m_nSelEnd = hit == m_nLength ? m_nLength - 1 : hit;
}

void MCHexEditorModel::OnLButtonUp(QPoint point)
{
    if (!m_bEditable || !m_bCaptured) return;
    m_bCaptured = false;
    if (!HasData() || !m_bDragging) return;
    m_bDragging = false;
    if (!HasSelection()) {
        m_nSelStart = m_nSelEnd = kNone;   // a click without a drag
        SetCaretFromPoint(point);
    }
    // This follows a plain click on a byte too, when nothing is selected.
    Notify(ID_HEXEDIT_SELECTED);
}

void MCHexEditorModel::OnTimer(int cursorScreenY, int windowTop, int windowBottom, QPoint cursorClient,
                               int clientBottom)
{
    if (!m_bEditable || !HasData() || !m_bDragging) return;
    if (cursorScreenY >= windowTop && cursorScreenY <= windowBottom) return;
    // Pixels past the bottom edge are rows per tick; above the window the distance still
    // counts from the bottom edge, so upward scrolling is fast.
    const int64_t d = static_cast<int64_t>(cursorScreenY) - windowBottom;
    const uint64_t first = FirstVisibleRow();
    if (first == 0 && d < 0) return;
    const int64_t target = std::max<int64_t>(static_cast<int64_t>(first) + d, 0);
    ScrollToRow(static_cast<uint64_t>(target));
    // Held inside the client area, the point hits a row at the edge just scrolled into view rather
    // than one outside it.
    cursorClient.setY(std::clamp(cursorClient.y(), 0, std::max(clientBottom, 0)));
    const uint64_t hit = HitTest(cursorClient);
    // The byte under the cursor, above the anchor too, so that an upward drag selects upward.
    if (m_nSelStart != kNone && hit != kNone && hit != m_nSelStart) m_nSelEnd = std::min(hit, m_nLength - 1);
}

bool MCHexEditorModel::OnKeyDown(int key, bool control)
{
    if (!HasData()) return false;
    if (key == Qt::Key_A && control) {
        if (!m_bEditable) return false;
        m_nCaret = m_nCaretRow = kNone;
        m_nSelStart = 0;
        m_nSelEnd = m_nLength - 1;
        return true;
    }
    // HasData has ruled out a zero length, so neither subtraction can wrap.
    const uint64_t last = m_nLength - 1;
    const uint64_t lastRow = m_nRows - 1;
    const uint64_t page = static_cast<uint64_t>(std::max(VisibleRows(), 0)) * 16;
    const bool none = m_nCaret == kNone;
    auto moveTo = [this, lastRow](uint64_t caret) {
        m_nCaret = caret;
        m_nCaretRow = std::min(caret / 16, lastRow);
    };
    switch (key) {
    case Qt::Key_Up:
        if (none)
            moveTo(0);
        else if (m_nCaretRow != 0 && m_nCaret >= 16) {
            m_nCaret -= 16;
            --m_nCaretRow;
        }
        break;
    case Qt::Key_Down:
        if (none) return true;   // no caret to move down from
        if (m_nCaretRow < lastRow) {
            // A short last row pulls the caret back to its last byte: with 20 bytes, moving down
            // from 10 lands on 19.
            m_nCaret = std::min(m_nCaret + 16, last);
            ++m_nCaretRow;
        }
        break;
    case Qt::Key_Left:
        if (none)
            moveTo(0);
        else if (m_nCaret != 0) {
            --m_nCaret;
            // Column 15 after a step left means a row border was crossed, as from 16 to 15. The
            // step right tests for column 0 in the same way.
            if ((m_nCaret & 15) == 15 && m_nCaretRow > 0) --m_nCaretRow;
        }
        break;
    case Qt::Key_Right:
        if (none) return true;
        if (m_nCaret < last) {
            ++m_nCaret;
            if ((m_nCaret & 15) == 0 && m_nCaretRow < lastRow) ++m_nCaretRow;
        }
        break;
    case Qt::Key_PageUp:
        moveTo(none || m_nCaret <= page ? 0 : m_nCaret - page);
        break;
    case Qt::Key_PageDown:
        moveTo(none ? 0 : std::min(m_nCaret + page, last));
        break;
    case Qt::Key_Home:
        moveTo(0);
        break;
    case Qt::Key_End:
        m_nCaret = last;
        m_nCaretRow = lastRow;
        break;
    default:
        return false;
    }
    // The caret's row becomes the top row where the range allows, even if it was already visible.
    ScrollToRow(m_nCaretRow);
    Notify(ID_HEXEDIT_CARET);
    return true;
}

bool MCHexEditorModel::OnChar(uint32_t code)
{
    // This also rejects a missing caret, since kNone is larger than any length.
    if (!m_bEditable || !HasData() || m_nCaret >= m_nLength) return false;
    uint8_t& byte = m_pData[m_nCaret];
    const bool notLast = m_nCaret < m_nLength - 1;
    if (!m_bTextSide) {
        // Larger codes are refused before the cast, which would otherwise turn 0x10041 into the
        // digit A.
        const int digit = code <= 0xFFFF ? HexDigitValue(QChar(static_cast<char16_t>(code))) : -1;
        if (digit < 0) return false;
        if (!m_bLowNibble) {
            // A byte takes two digits, high half first: typing A and then 5 over 3F gives AF, then
            // A5. The caret waits for the second digit before it advances.
            byte = static_cast<uint8_t>((digit << 4) | (byte & 0x0F));
            m_bLowNibble = true;
        } else {
            byte = static_cast<uint8_t>((byte & 0xF0) | digit);
            m_bLowNibble = false;
            if (notLast) ++m_nCaret;
        }
    } else {
        if (code < 32 || code > 122) return false;
        byte = static_cast<uint8_t>(code);
        if (notLast) ++m_nCaret;
    }
    AfterEdit();
    return true;
}

void MCHexEditorModel::AfterEdit()
{
    const uint64_t first = FirstVisibleRow();
    const uint64_t visible = static_cast<uint64_t>(std::max(VisibleRows(), 0));
    const uint64_t endRow = std::min(first + visible, m_nRows);
    const uint64_t row = m_nCaret / 16;
    // Typing moves the caret by at most one byte, so leaving the bottom edge needs one more row:
    // with rows 0 to 9 visible, reaching byte 160 asks for row 1 at the top.
    if (m_nCaret >= endRow * 16)
        ScrollToRow(first + 1);
    else if (row < first || row >= first + visible)
        ScrollToRow(row);
    m_nCaretRow = row;
    Notify(ID_HEXEDIT_CARET);
}

QChar MCHexEditorModel::ByteChar(uint8_t byte) { return InCharRange(byte) ? QChar(static_cast<char16_t>(byte)) : QChar(u'.'); }

MCHexCellColors MCHexEditorModel::CellColors(uint64_t index, bool textColumn) const
{
    using namespace hexcolor;
    const bool caret = index == m_nCaret;
    MCHexCellColors c{kWhite, caret ? kRed : kBlack};
    const bool active = textColumn == m_bTextSide;
    // The order sets the priority: the caret's mark in the inactive column beats the selection,
    // and a selection suppresses the yellow caret row.
    if (caret && !active) {
        c.background = kGrey;
    } else if (HasSelection()) {
        if (IsSelected(index)) {
            c.background = active ? kBlue : kLightCyan;
            if (active && !caret) c.text = kWhite;
        }
    } else if (m_nCaretRow != kNone && index / 16 == m_nCaretRow) {
        c.background = kYellow;
    }
    return c;
}

const uint8_t* MCHexEditorModel::CaretBytes(uint64_t n) const
{
    // Subtracting after the bounds check can't wrap, whereas adding n to the caret could. With 10
    // bytes and the caret at 8, two bytes are available and a request for four gives null.
    if (!m_pData || m_nCaret >= m_nLength || n > m_nLength - m_nCaret) return nullptr;
    return m_pData + m_nCaret;
}

QString MCHexEditorModel::GetCharText() const
{
    const uint8_t* p = CaretBytes(1);
    return p ? QString(ByteChar(*p)) : QString();
}

template <typename T>
QString MCHexEditorModel::NumberText() const
{
    const uint8_t* p = CaretBytes(sizeof(T));
    // The bytes FE FF read as -2 in int16_t and 65534 in uint16_t. The 8-bit types are promoted to
    // int, so they print as numbers, not as characters.
    return p ? QString::number(ReadLittleEndian<T>(p)) : QString();
}

QString MCHexEditorModel::GetSignedByteText() const { return NumberText<int8_t>(); }
QString MCHexEditorModel::GetUnsignedByteText() const { return NumberText<uint8_t>(); }
QString MCHexEditorModel::GetSignedShortText() const { return NumberText<int16_t>(); }
QString MCHexEditorModel::GetUnsignedShortText() const { return NumberText<uint16_t>(); }
QString MCHexEditorModel::GetSignedLongText() const { return NumberText<int32_t>(); }
QString MCHexEditorModel::GetUnsignedLongText() const { return NumberText<uint32_t>(); }

QString MCHexEditorModel::GetFloatText() const
{
    const uint8_t* p = CaretBytes(4);
    return p ? Scientific(static_cast<double>(ReadLittleEndian<float>(p))) : QString();
}

QString MCHexEditorModel::GetDoubleText() const
{
    const uint8_t* p = CaretBytes(8);
    return p ? Scientific(ReadLittleEndian<double>(p)) : QString();
}

QString MCHexEditorModel::GetStringText() const
{
    const uint8_t* p = CaretBytes(1);
    if (!p) return {};
    constexpr uint64_t kLongest = 254;
    const uint64_t available = m_nLength - m_nCaret;
    uint64_t run = 0;
    while (run < available && run <= kLongest && InCharRange(p[run])) ++run;
    // The scan may reach 255 so that an overlong run can be told from one of exactly 254, which is
    // still shown. A longer run gives an empty text, not a shortened one.
    if (run == 0 || run > kLongest) return {};
    // Space to 'z' reads the same in the ANSI code page as in Latin-1.
    return QString::fromLatin1(reinterpret_cast<const char*>(p), static_cast<qsizetype>(run));
}

QString MCHexEditorModel::GetPositionText() const
{
    return CaretBytes(1) ? QString::number(m_nCaret) : QString();
}
