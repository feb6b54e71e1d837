// The hex editor window painted offscreen: caret, row band, selection colours by column,
// offset labels on every visible row, drag auto-scroll under a fake timer, read-only clicks.
#include "valueedit/wndhexeditor.h"

#include "platform/memory.h"

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <sys/mman.h>

namespace {

// A real hex editor window is shown inside a host widget, driven with mouse, key, wheel and timer
// input, and checked through the pixels it paints and the state of its model. The fixture turns
// byte indexes into points from the window's own layout, so the tests do not depend on font sizes.
// Pictures are taken from the viewport and compared by background colour, by counting pixels, or
// whole against a label drawn in the test. Data must be set before the points are worked out,
// since the layout and the scroll position can change with it.
constexpr uint64_t kNone = MCHexEditorModel::kNone;

// Each test calls Make first, and TearDown then releases what the window still holds.
class HexWindow : public testing::Test {
protected:
    // Showing the host and handling its events gives the window its final size before data
    // arrives. A failed ASSERT here leaves Make but not the test that called it.
    void Make(bool editable, size_t length)
    {
        host = std::make_unique<QWidget>();
        host->resize(760, 420);
        w = new MCWndHexEditor;
        ASSERT_TRUE(w->Create(host.get(), editable));
        w->setGeometry(10, 10, 720, 400);
        host->show();
        QApplication::processEvents();
        block = static_cast<uint8_t*>(VLAlloc(length));
        for (size_t i = 0; i < length; ++i) block[i] = uint8_t(i);
        w->SetData(block, length, true);
    }
    void TearDown() override
    {
        if (w) {
            // The model's pointer is freed and not block, because deleting bytes can change the
            // buffer. It must be freed before SetData replaces it, and the window must forget it
            // before the host is destroyed.
            VLFree(w->m_model.m_pData);
            w->SetData(nullptr, 0, true);
        }
        host.reset();
    }
    const MCHexLayout& L() const { return w->m_model.m_layout; }
    int H() const { return L().nRowHeight; }
    // The centre of the cell, counted from the first visible row. After scrolling by 6 rows, byte
    // 96 is the one in the top row.
    QPoint Hex(uint64_t i) const
    {
        return {L().HexLeft(int(i % 16)) + L().nHexWidth / 2, int(i / 16 - w->m_model.FirstVisibleRow()) * H() + H() / 2};
    }
    QPoint Char(uint64_t i) const
    {
        return {L().CharLeft(int(i % 16)) + L().nCharWidth / 2, Hex(i).y()};
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        // A move changes no button, so its own button is NoButton and the held one is given in
        // buttons, as Qt does it. The event goes to the viewport, which is where a scroll area
        // gets its mouse input.
        QMouseEvent event(type, at, w->viewport()->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(w->viewport(), &event);
    }
    void Drag(QPoint from, QPoint to)
    {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // A fixed format without alpha lets the pictures be compared with images drawn in the test.
    QImage Picture() const { return w->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The pixel at the cell's top-left inside corner: its background, away from the text.
    static QRgb Corner(const QImage& img, int left, int rowTop) { return img.pixel(left + 1, rowTop + 1) | 0xFF000000; }
    QRgb HexBackground(const QImage& img, uint64_t i) const
    {
        return Corner(img, L().HexLeft(int(i % 16)), int(i / 16 - w->m_model.FirstVisibleRow()) * H());
    }
    QRgb CharBackground(const QImage& img, uint64_t i) const
    {
        return Corner(img, L().CharLeft(int(i % 16)), int(i / 16 - w->m_model.FirstVisibleRow()) * H());
    }
    // Right and bottom of a QRect are the last pixels inside it, hence the <= in both loops.
    static int Count(const QImage& img, QRect area, const std::function<bool(QColor)>& match)
    {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += match(img.pixelColor(x, y));
        return n;
    }
    // The limits are loose because smoothed glyph edges mix the red with the background.
    static bool Reddish(QColor c) { return c.red() > 200 && c.green() < 120 && c.blue() < 120; }
    // The offset label as a row shows it: "%08XH:" on the grey column.
    QImage Label(uint64_t offset) const
    {
        QImage img(L().nOffsetWidth, H(), QImage::Format_RGB32);
        img.fill(QColor(224, 224, 224));
        QPainter p(&img);
        // With the window's own font, row height and text offset, the image can be compared with
        // the painted row pixel by pixel.
        p.setFont(w->font());
        p.setPen(Qt::black);
        p.drawText(QRect(0, 2, L().nOffsetWidth, H() - 2), Qt::AlignLeft | Qt::AlignTop,
                   QString::asprintf("%08llXH:", static_cast<unsigned long long>(offset)));
        return img;
    }
    QImage LabelOfRow(const QImage& img, int screenRow) const { return img.copy(0, screenRow * H(), L().nOffsetWidth, H()); }

    std::unique_ptr<QWidget> host;
    // A child of host, so it goes when host is reset and must not be deleted here.
    MCWndHexEditor* w = nullptr;
    uint8_t* block = nullptr;
};

}  // namespace

TEST_F(HexWindow, CaretByteIsRedOnTheYellowRowBandAndEveryVisibleRowHasItsLabel)
{
    Make(true, 20);
    Mouse(QEvent::MouseButtonPress, Hex(5), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Hex(5), Qt::NoButton);
    ASSERT_EQ(w->m_model.m_nCaret, 5u);
    EXPECT_EQ(host->focusWidget(), w);
    const QImage img = Picture();
    const QRect caretCell(L().HexLeft(5), 0, L().nHexWidth, H());
    // Counting more than a few red pixels proves that the digits are drawn in red, without tying
    // the test to the shape of the glyphs.
    EXPECT_GT(Count(img, caretCell, Reddish), 5);
    EXPECT_EQ(HexBackground(img, 5), 0xFFE0E040u);
    EXPECT_EQ(HexBackground(img, 12), 0xFFE0E040u);    // the band spans the row
    EXPECT_EQ(HexBackground(img, 18), 0xFFFFFFFFu);    // the next row is white
    EXPECT_EQ(img.pixel(L().HexRight(3), 1) | 0xFF000000, 0xFFE0E0E0u);   // the grid over the band
    // The caret's character cell: its text box grey, the other column being active.
    const QRect charCell(L().CharLeft(5), 0, L().nCharWidth, H());
    EXPECT_GT(Count(img, charCell, [](QColor c) { return c == QColor(224, 224, 224); }), 5);
    // With the offset column and the first row cut off, no red may be left, so no other byte looks
    // like the caret.
    EXPECT_EQ(Count(img, QRect(0, 0, img.width(), img.height()).adjusted(L().nOffsetWidth, H(), 0, 0), Reddish), 0);

    // Labels on every visible row, also past the data; no bytes there.
    const int visible = w->viewport()->height() / H();
    ASSERT_GE(visible, 10);
    for (int row = 0; row < visible; ++row) {
        SCOPED_TRACE(row);
        const QImage label = Label(uint64_t(row) * 16);
        EXPECT_EQ(LabelOfRow(img, row), label);
        // The expected label must itself contain dark text. Otherwise two blank images would count
        // as equal.
        EXPECT_GT(Count(label, label.rect(), [](QColor c) { return c.lightness() < 100; }), 10);
    }
    for (uint64_t i = 20; i < 32; ++i) EXPECT_EQ(HexBackground(img, i), 0xFFFFFFFFu) << i;
    // Row 2 starts at byte 32, past the 20 bytes of data, so its cells must hold no dark pixels
    // although its label is there.
    const QRect emptyCells(L().nOffsetWidth + 1, 2 * H(), L().CharRight(15) - L().nOffsetWidth - 1, H());
    EXPECT_EQ(Count(img, emptyCells, [](QColor c) { return c.lightness() < 100; }), 0);

    // The header strip above the rows.
    const QImage header = w->findChild<QWidget*>(QStringLiteral("header"))->grab().toImage();
    EXPECT_EQ(header.pixelColor(L().HexLeft(0) + 1, 3), QColor(238, 216, 128));
}

TEST_F(HexWindow, SelectionIsBlueInTheActiveColumnAndLightCyanInTheOther)
{
    Make(true, 40);
    // The second pass drags again over the first selection, so it also shows that the colours
    // change sides with the column.
    for (bool textSide : {false, true}) {
        SCOPED_TRACE(textSide ? "character column" : "hexadecimal column");
        QSignalSpy spy(w, &MCWndHexEditor::command);
        // Right to left: the same bytes as left to right.
        Drag(textSide ? Char(17) : Hex(17), textSide ? Char(3) : Hex(3));
        ASSERT_FALSE(spy.isEmpty());
        EXPECT_EQ(spy.last().at(0).toInt(), ID_HEXEDIT_SELECTED);
        const QImage img = Picture();
        const QRgb active = 0xFF0000E0, other = 0xFFA4FFFF;
        for (uint64_t i = 0; i < 40; ++i) {
            const bool selected = i >= 3 && i <= 17;
            // Bytes 3 to 17 count with both ends, although the drag started at 17.
            EXPECT_EQ(HexBackground(img, i), selected ? (textSide ? other : active) : 0xFFFFFFFFu) << i;
            EXPECT_EQ(CharBackground(img, i), selected ? (textSide ? active : other) : 0xFFFFFFFFu) << i;
        }
        // White text on blue in the active column.
        if (!textSide) {
            const QRect cell(L().HexLeft(8), 0, L().nHexWidth, H());
            // The blue background has no red or green in it, so the pixels that match can only
            // come from the text.
            EXPECT_GT(Count(img, cell, [](QColor c) { return c.red() > 200 && c.green() > 200; }), 3);
        }
    }
    w->DeleteSelection();
    // The selection holds 15 bytes, which leaves 25 of 40, and the byte with value 18 moves to
    // index 3.
    EXPECT_EQ(w->m_model.m_nLength, 25u);
    EXPECT_EQ(w->m_model.m_pData[3], 18);
}

TEST_F(HexWindow, DragBelowTheWindowScrollsUnderTheTimer)
{
    Make(true, 16 * 200);
    QScrollBar* bar = w->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), w->m_model.m_nScrollMax);
    const int visible = w->viewport()->height() / H();
    // With 200 rows one scroll position is one row, so the maximum is the number of rows that do
    // not fit.
    EXPECT_EQ(w->m_model.m_nScrollMax, 200 - visible);

    Mouse(QEvent::MouseButtonPress, Hex(1), Qt::LeftButton);
    // The fake cursor: two pixels below the window, over column 4.
    const QPoint below = w->mapToGlobal(QPoint(0, w->height() + 2));
    // The model scrolls by the cursor's distance in screen pixels. A function in place of the real
    // cursor gives x from column 4 and y from two pixels under the window, read afresh at each
    // tick.
    w->m_cursorPos = [&] { return QPoint(w->viewport()->mapToGlobal(Hex(4)).x(), below.y()); };
    // The test calls the timer handler itself, so nothing depends on real time. Three ticks of 2
    // rows give row 6.
    for (int tick = 0; tick < 3; ++tick) w->OnTimer();
    EXPECT_EQ(w->m_model.FirstVisibleRow(), 6u);
    EXPECT_EQ(bar->value(), 6);
    // The selection follows to the row at the viewport's lower edge, counted from the new first
    // row, and there to column 4.
    const uint64_t bottomRow = 6 + uint64_t(w->viewport()->height() / H());
    EXPECT_EQ(w->m_model.m_nSelEnd, bottomRow * 16 + 4);
    EXPECT_EQ(LabelOfRow(Picture(), 0), Label(6 * 16));

    // Inside the window the timer does nothing; after the release neither.
    w->m_cursorPos = [&] { return w->viewport()->mapToGlobal(Hex(20 * 16)); };
    w->OnTimer();
    EXPECT_EQ(w->m_model.FirstVisibleRow(), 6u);
    Mouse(QEvent::MouseButtonRelease, Hex(20 * 16), Qt::NoButton);
    // The same spot scrolled the window before the release, so an unchanged row 6 shows that the
    // end of the drag stopped it.
    w->m_cursorPos = [&] { return below; };
    w->OnTimer();
    EXPECT_EQ(w->m_model.FirstVisibleRow(), 6u);
    // The fixed end is still byte 1, where the button went down, however far the window scrolled.
    EXPECT_EQ(w->m_model.m_nSelStart, 1u);
}

TEST_F(HexWindow, ReadOnlyClickSendsTheByteAndLeavesNoCaret)
{
    Make(false, 40);
    // Focus is taken away first, so the check below can tell whether the click brought it back.
    w->clearFocus();
    QSignalSpy spy(w, &MCWndHexEditor::command);
    uint64_t reported = kNone;
    QString shown;
    // Caret and position text have to be read while the signal is being sent, because the
    // read-only window drops the caret right after it.
    QObject::connect(w, &MCWndHexEditor::command, [&] {
        reported = w->m_model.m_nCaret;
        shown = w->GetPositionText();
    });
    Drag(Hex(9), Hex(14));
    // The drag to byte 14 counts as one click on byte 9 and sends one signal.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), ID_HEXEDIT_CARET);
    EXPECT_EQ(reported, 9u);
    EXPECT_EQ(shown, QStringLiteral("9"));
    EXPECT_EQ(w->m_model.m_nCaret, kNone);
    EXPECT_FALSE(w->m_model.HasSelection());
    EXPECT_NE(host->focusWidget(), w);
    const QImage img = Picture();
    EXPECT_EQ(Count(img, img.rect(), Reddish), 0);
    EXPECT_EQ(HexBackground(img, 9), 0xFFFFFFFFu);   // no row band either

    // Highlighting an element as the viewers do.
    w->SetSelection(16, 23);
    // A selection set by code is painted in the active colour even though the window is read-only.
    EXPECT_EQ(HexBackground(Picture(), 20), 0xFF0000E0u);
}

TEST_F(HexWindow, KeysTypeIntoTheCaretByteAndTheWheelDoesNotScroll)
{
    Make(true, 16 * 100);
    Mouse(QEvent::MouseButtonPress, Hex(0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, Hex(0), Qt::NoButton);
    // The first digit leaves the caret and the second moves it, so two keys fill byte 0 and end on
    // byte 1.
    QTest::keyClicks(w, QStringLiteral("41"));
    EXPECT_EQ(w->m_model.m_pData[0], 0x41);
    EXPECT_EQ(w->m_model.m_nCaret, 1u);
    QTest::keyClick(w, Qt::Key_End);
    EXPECT_EQ(w->m_model.m_nCaret, 16u * 100 - 1);
    EXPECT_EQ(w->verticalScrollBar()->value(), w->m_model.m_nScrollMax);
    // Back at the top there is room to scroll down. At the end a downward wheel step could not
    // move the bar whether it was ignored or not.
    QTest::keyClick(w, Qt::Key_Home);
    QWheelEvent wheel(QPointF(100, 100), w->viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->viewport(), &wheel);
    EXPECT_EQ(w->verticalScrollBar()->value(), 0);
}

// Data past 4 GiB (zero pages mapped on demand): the offsets keep their high digits and the
// offset column widens for them; only the visible rows are read.
TEST_F(HexWindow, OffsetsPastFourGiBKeepTheirHighDigits)
{
    Make(true, 16);
    // 5 GiB is 0x140000000, so the offsets need nine digits, and the 20 bytes more add one full
    // row and a partial one.
    const uint64_t length = (5ull << 30) + 20;
    void* big = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(big, MAP_FAILED);
    // Measured with 16 bytes loaded, to compare with the wider column for large offsets.
    const int narrow = L().nOffsetWidth;
    w->SetData(static_cast<uint8_t*>(big), length, false);
    EXPECT_GT(L().nOffsetWidth, narrow);
    // The division gives the last, partial row. The scroll range may put an earlier row on top,
    // which is why first is read back from the model.
    w->ScrollToRow(length / 16);
    const uint64_t first = w->m_model.FirstVisibleRow();
    EXPECT_GT(first * 16, 0xFFFFFFFFull);
    const QImage img = Picture();
    EXPECT_EQ(LabelOfRow(img, 0), Label(first * 16));
    // %08 sets a least width and not a limit: nine digits and "H:" make 11 characters.
    EXPECT_EQ(QString::asprintf("%08llXH:", static_cast<unsigned long long>(first * 16)).size(), 11);
    // The small block goes back in before the mapping ends, so the window never points to unmapped
    // pages and TearDown frees a block that came from VLAlloc.
    w->SetData(block, 16, false);
    munmap(big, length);
}
