#pragma once
// The hexadecimal editor window's state without the window: the bytes, caret, typing state,
// selection, scroll scale and typed views, the hit test over the column layout, and the
// mouse, key and timer handling. MCWndHexEditor paints it and feeds it its events; tests
// drive it without a display.
#include <QPoint>
#include <QRgb>
#include <QString>

#include <cstdint>
#include <functional>

// Command ids the window sends its parent.
constexpr int ID_HEXEDIT_CARET = 31001;      // the caret moved or the byte under it changed
constexpr int ID_HEXEDIT_SELECTED = 31002;   // a selection drag ended

// Pixel columns of the window, from the text sizes of its font.
struct MCHexLayout {
    int nOffsetWidth = 0;   // "FFFFFFFFH: "
    int nRowHeight = 1;     // text height + 4
    int nHexWidth = 0;      // " 00 "
    int nCharWidth = 0;     // "0" + 2

    int HexLeft(int i) const { return nOffsetWidth + i * nHexWidth; }
    int HexRight(int i) const { return HexLeft(i + 1); }
    // A 4-pixel gap separates the two columns.
    int CharLeft(int i) const { return HexRight(15) + 4 + i * nCharWidth; }
    int CharRight(int i) const { return CharLeft(i + 1); }
};

// The colours of the window.
namespace hexcolor {
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kGrey = 0xFFE0E0E0;        // offset column, margins, grid, caret in the other column
constexpr QRgb kYellow = 0xFFE0E040;      // the caret row
constexpr QRgb kBlue = 0xFF0000E0;        // selection in the active column
constexpr QRgb kLightCyan = 0xFFA4FFFF;   // selection in the other column
constexpr QRgb kRed = 0xFFFF0000;         // the caret byte's text
}  // namespace hexcolor

struct MCHexCellColors {
    QRgb background;
    QRgb text;
};

class MCHexEditorModel {
public:
    // "No byte": indices and lengths are 64-bit, so no real index can collide with it.
    static constexpr uint64_t kNone = UINT64_MAX;
    // Scroll positions stay at or below this; longer data scrolls several rows per unit.
    static constexpr int kScrollLimit = 32736;

    MCHexEditorModel() = default;
    ~MCHexEditorModel();
    MCHexEditorModel(const MCHexEditorModel&) = delete;
    MCHexEditorModel& operator=(const MCHexEditorModel&) = delete;

    // The displayed bytes, not owned: the host's block. Reload and DeleteSelection free or
    // reallocate it (HexFreeBlock, HexReallocBlock: a VLAlloc block or a mapped file); the
    // host then takes m_pData and m_nLength back.
    uint8_t* m_pData = nullptr;
    uint64_t m_nLength = 0;
    uint64_t m_nRows = 0;
    uint64_t m_nCaret = kNone;
    uint64_t m_nCaretRow = kNone;
    bool m_bTextSide = false;   // the character column is the active one
    MCHexLayout m_layout;
    uint8_t* m_pSaved = nullptr;   // owned: the data of the last SetData that kept a copy
    uint64_t m_nSavedLength = 0;
    // Instead of m_pSaved when the data kept was a mapped file: Reload maps the file again.
    QString m_strSavedFile;
    bool m_bLowNibble = false;   // the next hexadecimal digit goes into the low half
    uint64_t m_nSelStart = kNone;   // the anchor
    uint64_t m_nSelEnd = kNone;
    bool m_bCaptured = false;
    bool m_bDragging = false;
    bool m_bEditable = false;
    uint64_t m_nScrollScale = 1;   // rows per scroll unit
    int m_nScrollMax = 0;
    int m_nScrollPos = 0;
    int m_nClientHeight = 0;

    // Receives ID_HEXEDIT_CARET and ID_HEXEDIT_SELECTED, synchronously.
    std::function<void(int)> m_notify;

    bool HasData() const { return m_pData != nullptr && m_nLength > 0; }
    bool HasSelection() const { return m_nSelStart != kNone && m_nSelEnd != kNone; }
    bool IsSelected(uint64_t index) const;
    int VisibleRows() const { return m_nClientHeight / (m_layout.nRowHeight > 0 ? m_layout.nRowHeight : 1); }
    uint64_t FirstVisibleRow() const;

    // Shows data (used as it is). keepCopy: the saved copy for Reload becomes a copy of it
    // (none for null data). A copy that cannot be allocated leaves the window empty.
    void SetData(uint8_t* data, uint64_t length, bool keepCopy);
    // Selects start..end (both included) and brings start into view; both kNone: no selection.
    void SetSelection(uint64_t start, uint64_t end);
    void Reload();
    void DeleteSelection();
    // The client area's height changed: the scroll range follows the visible rows.
    void SetClientHeight(int height);
    // Scroll position in units, kept inside 0..m_nScrollMax.
    void SetScrollPos(int position);
    // Makes row the top row as far as the scroll range allows.
    void ScrollToRow(uint64_t row);

    // The byte under a client point (it may lie beyond the data), or kNone; sets the active column.
    uint64_t HitTest(QPoint point);
    bool SetCaretFromPoint(QPoint point);
    void OnLButtonDown(QPoint point);
    void OnMouseMove(QPoint point);
    void OnLButtonUp(QPoint point);
    // The drag timer: the cursor's screen y, the window's screen top and bottom, the cursor in
    // client coordinates and the client area's bottom.
    void OnTimer(int cursorScreenY, int windowTop, int windowBottom, QPoint cursorClient, int clientBottom);
    // A Qt::Key; false when the key is not the window's.
    bool OnKeyDown(int key, bool control);
    // A typed character; false when it was not taken.
    bool OnChar(uint32_t code);

    // Colours of byte index's cell in the hexadecimal (textColumn false) or character column.
    MCHexCellColors CellColors(uint64_t index, bool textColumn) const;
    // The character column's text of a byte: itself from space to 'z', '.' otherwise.
    static QChar ByteChar(uint8_t byte);

    // The bytes at the caret in one type; empty without them.
    QString GetCharText() const;
    QString GetSignedByteText() const;
    QString GetUnsignedByteText() const;
    QString GetSignedShortText() const;
    QString GetUnsignedShortText() const;
    QString GetSignedLongText() const;
    QString GetUnsignedLongText() const;
    QString GetFloatText() const;
    QString GetDoubleText() const;
    QString GetStringText() const;
    QString GetPositionText() const;

private:
    void Notify(int id);
    // The rows and the scroll range for the current length and visible rows.
    void UpdateRange(bool resetPosition);
    void AfterEdit();
    // The caret's bytes when n of them exist.
    const uint8_t* CaretBytes(uint64_t n) const;
    // "%d" ("%u") of the little-endian T at the caret.
    template <typename T>
    QString NumberText() const;
    void ClearSaved();
};
