// The hex editor window's state without a window: scroll scale, nibbles, drags, keys without
// a caret, deletion and the typed views (read back by Python's struct and "%e").
#include "valueedit/hexeditormodel.h"

#include "platform/memory.h"
#include "support/testsupport.h"

#include <Qt>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Mouse points, key codes and timer ticks are fed straight into the hex editor model, and the
// tests then look at its caret, selection, scroll position, bytes and notifications. A small
// wrapper builds the model in a fixed order (layout, client height, data, notification hook) and
// turns byte indexes into pixel points for 16 bytes a row. The same "no byte" value stands for a
// missing caret, a cleared selection and a point that hits nothing. Expected bytes mostly come
// from a counting pattern, so a deleted or moved byte can be told by its value.
constexpr uint64_t kNone = MCHexEditorModel::kNone;

// A model over a copy of bytes (a VLAlloc block, as the hosts give), 30 rows of 20 pixels.
struct Model {
    explicit Model(std::vector<uint8_t> bytes, bool editable = true, int visibleRows = 30)
    {
        // The helpers rely on these sizes: rows are 20 pixels high, and the 12 and 5 added in Hex
        // and Char are half of the cell widths 24 and 10.
        m.m_layout = {80, 20, 24, 10};
        m.m_bEditable = editable;
        m.SetClientHeight(visibleRows * 20);
        if (!bytes.empty()) {
            block = static_cast<uint8_t*>(VLAlloc(bytes.size()));
            std::memcpy(block, bytes.data(), bytes.size());
        }
        m.SetData(block, bytes.size(), true);
        // Hooked up after SetData, so notes holds just what the test's own actions send.
        m.m_notify = [this](int id) { notes.push_back(id); };
    }
    // Frees the model's current pointer and not block, because deleting and reloading can change
    // the buffer. A test that hands in foreign memory must put the old pointer back before this
    // runs.
    ~Model() { VLFree(m.m_pData); }
    // The centre of byte i's cell when its row is on screen.
    QPoint Hex(uint64_t i) const
    {
        // Byte 20 is column 4 of row 1, so with the first row on top its y is 1 * 20 + 10 = 30.
        // The first visible row is subtracted, so the point is right only for the scroll position
        // at the time of the call.
        return {m.m_layout.HexLeft(int(i % 16)) + 12, int(i / 16 - m.FirstVisibleRow()) * 20 + 10};
    }
    QPoint Char(uint64_t i) const
    {
        return {m.m_layout.CharLeft(int(i % 16)) + 5, int(i / 16 - m.FirstVisibleRow()) * 20 + 10};
    }
    std::vector<uint8_t> Bytes() const { return {m.m_pData, m.m_pData + m.m_nLength}; }
    // Equal points make a plain click, which several tests use to set the caret.
    void Drag(QPoint from, QPoint to)
    {
        m.OnLButtonDown(from);
        m.OnMouseMove(to);
        m.OnLButtonUp(to);
    }

    MCHexEditorModel m;
    uint8_t* block = nullptr;
    std::vector<int> notes;
};

// Byte i holds i modulo 256, so after a deletion the values show which bytes are gone.
std::vector<uint8_t> Counting(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i);
    return v;
}

}  // namespace

TEST(HexEditorModel, RowsAndScrollScale)
{
    const struct {
        const char* name;
        uint64_t length;
        uint64_t rows, scale;
        int max;
        uint64_t bottomFirstRow;
    } cases[] = {
        {"empty", 0, 0, 1, 0, 0},
        {"partial last row", 20, 2, 1, 0, 0},
        {"one screen exactly", 30 * 16, 30, 1, 0, 0},
        {"one row more", 31 * 16, 31, 1, 1, 1},
        {"1,000,000 rows", 16'000'000, 1'000'000, 31, 32258, 999'998},
    };
    // One zeroed buffer serves all the cases, and each model is told just the length it may use.
    std::vector<uint8_t> big(16'000'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MCHexEditorModel m;
        m.m_layout = {80, 20, 24, 10};
        m.SetClientHeight(600);
        // Empty data is passed as a null pointer with length 0.
        m.SetData(c.length ? big.data() : nullptr, c.length, false);
        EXPECT_EQ(m.m_nRows, c.rows);
        EXPECT_EQ(m.m_nScrollScale, c.scale);
        EXPECT_EQ(m.m_nScrollMax, c.max);
        // A position far too large is cut back to the maximum. In the last case one position
        // stands for 31 rows, so the end is row 32258 * 31 = 999,998. That lies beyond row
        // 999,970, where the last 30 rows would just fill the window, so the end of the data can
        // be reached in spite of the coarse steps.
        m.SetScrollPos(INT32_MAX);
        EXPECT_EQ(m.m_nScrollPos, c.max);
        EXPECT_EQ(m.FirstVisibleRow(), c.bottomFirstRow);
        // The model lets go of the shared buffer before it is destroyed.
        m.SetData(nullptr, 0, false);
    }
}

TEST(HexEditorModel, EmptyDataTakesNoKeysAndNoCaret)
{
    Model t({});
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown})
        EXPECT_FALSE(t.m.OnKeyDown(key, false));
    EXPECT_FALSE(t.m.OnChar('4'));
    t.m.OnLButtonDown({100, 10});
    t.m.OnLButtonUp({100, 10});
    EXPECT_EQ(t.m.m_nCaret, kNone);
    EXPECT_FALSE(t.m.HasSelection());
    EXPECT_EQ(t.m.GetCharText(), QString());
}

TEST(HexEditorModel, CharacterColumnShowsSpaceToLowerZ)
{
    const struct {
        uint8_t byte;
        char shown;
    } cases[] = {{0x1F, '.'}, {0x20, ' '}, {0x41, 'A'}, {0x7A, 'z'}, {0x7B, '.'}, {0xFF, '.'}, {0x00, '.'}};
    // The table holds both sides of each limit: 0x1F and 0x20 below, 0x7A and 0x7B above.
    for (const auto& c : cases) {
        EXPECT_EQ(MCHexEditorModel::ByteChar(c.byte), QChar(c.shown)) << int(c.byte);
        Model t({c.byte});
        // The character view reads the byte at the caret, so Home has to set one first.
        t.m.OnKeyDown(Qt::Key_Home, false);
        EXPECT_EQ(t.m.GetCharText(), QString(QChar(c.shown))) << int(c.byte);
    }
}

TEST(HexEditorModel, TypingNibblesAndCharacters)
{
    const struct {
        const char* name;
        bool textSide;
        const char* typed;
        uint64_t caretAt;
        std::vector<uint8_t> expected;
        uint64_t caretAfter;
    } cases[] = {
        {"4 then 1", false, "41", 0, {0x41, 0, 0}, 1},
        {"4 alone", false, "4", 0, {0x40, 0, 0}, 0},
        {"capital and small letters", false, "aFb", 0, {0xAF, 0xB0, 0}, 1},
        {"other characters ignored", false, "g4z1", 0, {0x41, 0, 0}, 1},
        {"low digit on the last byte", false, "7e", 2, {0, 0, 0x7E}, 2},
        {"characters", true, "Hi", 0, {'H', 'i', 0}, 2},
        {"character on the last byte", true, "QR", 2, {0, 0, 'R'}, 2},
        {"outside space..z ignored", true, "{~\x1F", 0, {0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Model t({0, 0, 0});
        // The column that is clicked decides how typing is taken: as hexadecimal digits or as
        // whole characters.
        t.m.OnLButtonDown(c.textSide ? t.Char(c.caretAt) : t.Hex(c.caretAt));
        t.m.OnLButtonUp(c.textSide ? t.Char(c.caretAt) : t.Hex(c.caretAt));
        ASSERT_EQ(t.m.m_nCaret, c.caretAt);
        // The first digit fills the high half and leaves the caret, the second fills the low half
        // and moves on. "41" gives 0x40, then 0x41 with the caret on byte 1. In "g4z1" the ignored
        // letters do not disturb a half-typed byte. On the last byte the caret stays, so 'R'
        // overwrites the 'Q' typed before it.
        for (const char* p = c.typed; *p; ++p) t.m.OnChar(uint8_t(*p));
        EXPECT_EQ(t.Bytes(), c.expected);
        EXPECT_EQ(t.m.m_nCaret, c.caretAfter);
    }
}

TEST(HexEditorModel, ReadOnlyTakesNoTyping)
{
    Model t({0, 0}, false);
    // Set by hand, because a click in a read-only model leaves no caret. The refusal below then
    // comes from the mode and not from a missing caret.
    t.m.m_nCaret = 0;
    EXPECT_FALSE(t.m.OnChar('4'));
    EXPECT_EQ(t.Bytes(), (std::vector<uint8_t>{0, 0}));
    EXPECT_FALSE(t.m.OnKeyDown(Qt::Key_A, true));
}

// Both drags cover bytes 3 to 20 with both ends included, once in each column.
TEST(HexEditorModel, DragInEitherDirectionSelectsAndDeletesTheSameBytes)
{
    for (bool textSide : {false, true}) {
        Model forward(Counting(40)), backward(Counting(40));
        auto at = [textSide](Model& t, uint64_t i) { return textSide ? t.Char(i) : t.Hex(i); };
        forward.Drag(at(forward, 3), at(forward, 20));
        backward.Drag(at(backward, 20), at(backward, 3));
        for (Model* t : {&forward, &backward}) {
            SCOPED_TRACE(t == &forward ? "left to right" : "right to left");
            EXPECT_EQ(t->m.m_bTextSide, textSide);
            EXPECT_EQ(t->notes.back(), ID_HEXEDIT_SELECTED);
            // The selection ends may be stored in either order, and IsSelected must give the same
            // answer for both.
            for (uint64_t i = 0; i < 40; ++i) EXPECT_EQ(t->m.IsSelected(i), i >= 3 && i <= 20) << i;
            t->m.DeleteSelection();
            std::vector<uint8_t> expected = Counting(40);
            // The end given to erase is exclusive, hence 21 for a selection that includes byte 20.
            // The 18 bytes leave 22 of 40, which is two rows.
            expected.erase(expected.begin() + 3, expected.begin() + 21);
            EXPECT_EQ(t->Bytes(), expected);
            EXPECT_FALSE(t->m.HasSelection());
            EXPECT_EQ(t->m.m_nRows, 2u);
        }
    }
}

TEST(HexEditorModel, ClickWithoutDragSetsTheCaretAndNoSelection)
{
    Model t(Counting(20));
    // Press, move and release in one cell must not count as a selection of one byte.
    t.Drag(t.Hex(5), t.Hex(5));
    EXPECT_EQ(t.m.m_nCaret, 5u);
    EXPECT_EQ(t.m.m_nCaretRow, 0u);
    EXPECT_FALSE(t.m.HasSelection());
    // Beyond the data of the partial last row: no caret.
    t.Drag(t.Hex(25), t.Hex(25));
    // Of 20 bytes the second row holds 16 to 19, so cell 25 is empty. Clicking it also drops the
    // caret that stood on byte 5.
    EXPECT_EQ(t.m.m_nCaret, kNone);
    // The offset column and the gap between the columns hit nothing.
    EXPECT_EQ(t.m.HitTest({80, 10}), kNone);
    EXPECT_EQ(t.m.HitTest({t.m.m_layout.HexRight(15) + 2, 10}), kNone);
}

TEST(HexEditorModel, ReadOnlyClickReportsTheByteAndKeepsNoCaret)
{
    Model t(Counting(20), false);
    uint64_t reported = kNone;
    // The caret is read inside the callback, since that is the one moment it is set: the model has
    // cleared it again by the end of the click.
    t.m.m_notify = [&](int id) {
        t.notes.push_back(id);
        reported = t.m.m_nCaret;
    };
    t.m.OnLButtonDown(t.Hex(7));
    t.m.OnMouseMove(t.Hex(12));
    t.m.OnLButtonUp(t.Hex(12));
    // The move to byte 12 adds no second notification and starts no selection.
    EXPECT_EQ(t.notes, std::vector<int>{ID_HEXEDIT_CARET});
    EXPECT_EQ(reported, 7u);
    EXPECT_EQ(t.m.m_nCaret, kNone);
    EXPECT_FALSE(t.m.HasSelection());
}

// Up, Left and both page keys start at byte 0, Home and End go to the two ends of the data. Down
// and Right are still taken as handled, but they set no caret and send nothing.
TEST(HexEditorModel, KeysWithoutACaret)
{
    const struct {
        int key;
        uint64_t caret;
    } cases[] = {{Qt::Key_Up, 0},      {Qt::Key_Left, 0},      {Qt::Key_PageUp, 0}, {Qt::Key_PageDown, 0},
                 {Qt::Key_Down, kNone}, {Qt::Key_Right, kNone}, {Qt::Key_Home, 0},   {Qt::Key_End, 99}};
    for (const auto& c : cases) {
        Model t(Counting(100));
        t.m.SetScrollPos(1);
        EXPECT_TRUE(t.m.OnKeyDown(c.key, false)) << c.key;
        EXPECT_EQ(t.m.m_nCaret, c.caret) << c.key;
        if (c.caret != kNone) {
            EXPECT_EQ(t.m.m_nCaretRow, c.caret / 16) << c.key;
        }
        EXPECT_EQ(t.notes.size(), c.caret == kNone ? 0u : 1u) << c.key;
    }
}

// A move that would leave the data either stays or stops at the last byte. From 84, Down would
// reach 100, so it ends on 99 because row 6 exists, while from 96 there is no row below and the
// caret stays. Page Down from 60 would reach 108 and also ends on 99.
TEST(HexEditorModel, NavigationKeys)
{
    // 100 bytes = 7 rows, 3 visible: a page is 48 bytes.
    const struct {
        uint64_t from;
        int key;
        uint64_t caret, row;
    } cases[] = {
        {20, Qt::Key_Up, 4, 0},      {4, Qt::Key_Up, 4, 0},          {20, Qt::Key_Down, 36, 2},
        {96, Qt::Key_Down, 96, 6},   {84, Qt::Key_Down, 99, 6},      {16, Qt::Key_Left, 15, 0},
        {0, Qt::Key_Left, 0, 0},     {15, Qt::Key_Right, 16, 1},     {99, Qt::Key_Right, 99, 6},
        {60, Qt::Key_PageUp, 12, 0}, {40, Qt::Key_PageUp, 0, 0},     {40, Qt::Key_PageDown, 88, 5},
        {60, Qt::Key_PageDown, 99, 6}, {60, Qt::Key_Home, 0, 0},     {10, Qt::Key_End, 99, 6},
    };
    for (const auto& c : cases) {
        Model t(Counting(100), true, 3);
        t.m.m_nCaret = c.from;
        // The caret's row is a field of its own, so a test that sets the caret by hand sets both
        // to match.
        t.m.m_nCaretRow = c.from / 16;
        EXPECT_TRUE(t.m.OnKeyDown(c.key, false));
        EXPECT_EQ(t.m.m_nCaret, c.caret) << c.from << " key " << c.key;
        EXPECT_EQ(t.m.m_nCaretRow, c.row) << c.from << " key " << c.key;
        // The caret's row becomes the top row as far as the range allows (4 at most).
        EXPECT_EQ(t.m.FirstVisibleRow(), std::min<uint64_t>(c.row, 4)) << c.from << " key " << c.key;
    }
}

TEST(HexEditorModel, ControlASelectsEverything)
{
    Model t(Counting(40));
    t.m.m_nCaret = 3;
    EXPECT_TRUE(t.m.OnKeyDown(Qt::Key_A, true));
    EXPECT_EQ(t.m.m_nSelStart, 0u);
    // The selection end is the index of the last selected byte, 39 for 40 bytes, and not one past
    // it.
    EXPECT_EQ(t.m.m_nSelEnd, 39u);
    EXPECT_EQ(t.m.m_nCaret, kNone);
    // Selecting everything by key sends no notification, unlike a drag.
    EXPECT_TRUE(t.notes.empty());
}

TEST(HexEditorModel, DeleteTheCaretByteKeepsItsIndex)
{
    Model t(Counting(20));
    t.m.m_nCaret = 5;
    t.m.m_nCaretRow = 0;
    // With nothing selected, the byte at the caret goes. The byte with value 6 moves down to index
    // 5, where the unchanged caret now reads it.
    t.m.DeleteSelection();
    EXPECT_EQ(t.m.m_nLength, 19u);
    EXPECT_EQ(t.m.m_nCaret, 5u);
    EXPECT_EQ(t.m.GetUnsignedByteText(), QStringLiteral("6"));
    t.m.Reload();
    EXPECT_EQ(t.Bytes(), Counting(20));
    // Reload gives back the deleted byte but not the caret.
    EXPECT_EQ(t.m.m_nCaret, kNone);
}

TEST(HexEditorModel, DeletingTheOnlyByteEmptiesEveryView)
{
    Model t({0x41});
    t.Drag(t.Hex(0), t.Hex(0));
    ASSERT_EQ(t.m.GetCharText(), QStringLiteral("A"));
    t.m.DeleteSelection();
    // When no bytes are left the pointer is null, and each view must cope with that and return an
    // empty text.
    EXPECT_EQ(t.m.m_pData, nullptr);
    EXPECT_EQ(t.m.m_nLength, 0u);
    EXPECT_EQ(t.m.m_nRows, 0u);
    for (const QString& view :
         {t.m.GetCharText(), t.m.GetSignedByteText(), t.m.GetUnsignedByteText(), t.m.GetSignedShortText(),
          t.m.GetUnsignedShortText(), t.m.GetSignedLongText(), t.m.GetUnsignedLongText(), t.m.GetFloatText(),
          t.m.GetDoubleText(), t.m.GetStringText(), t.m.GetPositionText()})
        EXPECT_EQ(view, QString());
    // Reload brings back the bytes as they were given.
    t.m.Reload();
    EXPECT_EQ(t.Bytes(), std::vector<uint8_t>{0x41});
}

TEST(HexEditorModel, SetSelectionScrollsItsStartIntoView)
{
    Model t(Counting(1600), false, 10);   // 100 rows
    // Byte 800 is in row 800 / 16 = 50, which becomes the top row.
    t.m.SetSelection(800, 815);
    EXPECT_EQ(t.m.FirstVisibleRow(), 50u);
    EXPECT_TRUE(t.m.IsSelected(815));
    // The data ends at byte 1599, so an end of 1700 refuses the whole call and the start stays
    // 800.
    t.m.SetSelection(810, 1700);   // past the data: nothing changes
    EXPECT_EQ(t.m.m_nSelStart, 800u);
    // Byte 832 is in row 52, inside the visible rows 50 to 59.
    t.m.SetSelection(832, 840);   // on screen already: no scroll
    EXPECT_EQ(t.m.FirstVisibleRow(), 50u);
    // Clearing the selection this way also scrolls back to the top.
    t.m.SetSelection(kNone, kNone);
    EXPECT_FALSE(t.m.HasSelection());
    EXPECT_EQ(t.m.FirstVisibleRow(), 0u);
}

TEST(HexEditorModel, DragTimerScrollsAndExtendsTheSelection)
{
    Model t(Counting(16 * 100), true, 10);   // window: screen y 100..300 (10 rows of 20 px)
    // Byte 2 is the fixed end of the selection for all the ticks that follow.
    t.m.OnLButtonDown(t.Hex(2));
    ASSERT_TRUE(t.m.m_bDragging);
    // Inside the window nothing happens.
    t.m.OnTimer(200, 100, 300, {120, 100}, 200);
    EXPECT_EQ(t.m.FirstVisibleRow(), 0u);
    // 3 pixels below: 3 rows a tick, the selection reaches the bottom row's byte under the cursor.
    for (int tick = 0; tick < 4; ++tick) t.m.OnTimer(303, 100, 300, {t.Hex(0).x(), 203}, 200);
    EXPECT_EQ(t.m.FirstVisibleRow(), 12u);
    // The cursor's y of 203 is 10 rows down, so the end is the first byte of row 12 + 10 = 22,
    // just under the last full row.
    EXPECT_EQ(t.m.m_nSelEnd, (12u + 10) * 16);
    // Above the window the distance counts from the bottom edge; the selection follows upward.
    t.m.OnTimer(95, 100, 300, {t.Hex(0).x(), -5}, 200);
    EXPECT_EQ(t.m.FirstVisibleRow(), 0u);
    EXPECT_EQ(t.m.m_nSelEnd, 0u);
    // The start stays where the drag began, so after an upward drag it is larger than the end.
    EXPECT_EQ(t.m.m_nSelStart, 2u);
    t.m.OnLButtonUp(t.Hex(0));
    EXPECT_FALSE(t.m.m_bDragging);
    t.m.OnTimer(350, 100, 300, {120, 250}, 200);   // no drag: no scroll
    EXPECT_EQ(t.m.FirstVisibleRow(), 0u);
}

TEST(HexEditorModel, StringViewRunsToTheFirstUnprintableByte)
{
    std::vector<uint8_t> bytes(300, 'a');
    // The zero ends the run from byte 2 after three letters, and a caret on the zero itself gives
    // an empty text.
    bytes[5] = 0;
    bytes[6] = 'B';
    Model t(bytes);
    t.m.m_nCaret = 2;
    EXPECT_EQ(t.m.GetStringText(), QStringLiteral("aaa"));
    t.m.m_nCaret = 5;
    EXPECT_EQ(t.m.GetStringText(), QString());
    // Byte 46 has 254 printable bytes up to the end, the longest run that is shown. One byte
    // earlier makes 255, and the view turns empty instead of being cut.
    t.m.m_nCaret = 300 - 254;   // a run of exactly 254 bytes to the end
    EXPECT_EQ(t.m.GetStringText().size(), 254);
    t.m.m_nCaret = 300 - 255;   // 255: too long
    EXPECT_EQ(t.m.GetStringText(), QString());
}

// Every typed view at several carets, against Python's struct (little-endian, unaligned) and
// C's "%e", with the views that need more bytes than are left empty.
TEST(HexEditorModel, TypedViewsAgreeWithPythonStruct)
{
    const std::vector<uint8_t> bytes = {0x41, 0xFF, 0x80, 0x3F, 0x00, 0x00, 0xF0, 0xBF, 0x18, 0x2D,
                                        0x44, 0x54, 0xFB, 0x21, 0x09, 0x40, 0x7A, 0x7B};
    Model t(bytes);
    QByteArray ours;
    // The caret stops on each byte in turn, so wide values are read at odd addresses and past the
    // point where they fit. With 18 bytes the eight-byte view is empty from caret 11 on and the
    // four-byte ones from caret 15.
    for (uint64_t caret = 0; caret < bytes.size(); ++caret) {
        t.m.m_nCaret = caret;
        const QStringList views = {t.m.GetCharText(),       t.m.GetSignedByteText(),  t.m.GetUnsignedByteText(),
                                   t.m.GetSignedShortText(), t.m.GetUnsignedShortText(), t.m.GetSignedLongText(),
                                   t.m.GetUnsignedLongText(), t.m.GetFloatText(),       t.m.GetDoubleText(),
                                   t.m.GetStringText(),      t.m.GetPositionText()};
        ours += views.join('|').toLatin1() + '\n';
    }
    QByteArray hex;
    // Small values need the leading zero, because fromhex expects two digits for each byte.
    for (uint8_t b : bytes) hex += QByteArray::number(b, 16).rightJustified(2, '0');
    // The '<' in the format means little-endian without alignment. The run counter may reach 255,
    // which is how the script tells a run that is too long from one of exactly 254.
    const vltest::ToolResult py = vltest::RunPython(QStringLiteral(R"(
import struct, sys
data = bytes.fromhex(sys.argv[1])
for i in range(len(data)):
    def view(fmt, n, text):
        return text(struct.unpack_from('<' + fmt, data, i)[0]) if i + n <= len(data) else ''
    run = 0
    while i + run < len(data) and 32 <= data[i + run] <= 122 and run <= 254:
        run += 1
    char = chr(data[i]) if 32 <= data[i] <= 122 else '.'
    print('|'.join([char, view('b', 1, str), view('B', 1, str), view('h', 2, str), view('H', 2, str),
                    view('i', 4, str), view('I', 4, str), view('f', 4, lambda v: '%e' % v),
                    view('d', 8, lambda v: '%e' % v),
                    data[i:i + run].decode('latin-1') if 0 < run <= 254 else '', str(i)]))
)"),
                                                    {QString::fromLatin1(hex)});
    ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
    EXPECT_EQ(ours.toStdString(), py.out.toStdString());
    // A caret one past the last byte counts as no position.
    t.m.m_nCaret = bytes.size();
    EXPECT_EQ(t.m.GetPositionText(), QString());
}

TEST(HexEditorModel, NewDataDropsTheOldSelection)
{
    Model t(Counting(40));
    t.Drag(t.Hex(3), t.Hex(9));
    ASSERT_TRUE(t.m.HasSelection());
    std::vector<uint8_t> other = Counting(40);
    // Kept so that the model's own block can be put back at the end.
    uint8_t* old = t.m.m_pData;
    t.m.SetData(other.data(), other.size(), false);
    EXPECT_FALSE(t.m.HasSelection());
    t.m.DeleteSelection();   // no caret, no selection: nothing to delete
    EXPECT_EQ(t.m.m_nLength, 40u);
    // Without this the wrapper's destructor would pass the vector's memory to VLFree, and the
    // original block would be lost.
    t.m.SetData(old, 40, false);
}
