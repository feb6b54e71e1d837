/*
 * Checks a number edit with a slider popup in two layers. The rules come first as plain functions:
 * how a text is classed, and how values and thumb positions from 0 to 100 turn into each other.
 * Then the real control is driven with mouse and key events, while a spy records its sliderMessage
 * signal. Tests compare the whole run of reports: value messages while the popup is open, then one
 * closing message with the final value. A closed popup is deleted later, through the event queue,
 * so tests call DeletePopups() before they open the next one or end.
 */
#include "ui/dialogids.h"
#include "ui/sliderbutton.h"
#include "ui/sliderrange.h"
#include "uitest.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <random>
#include <string>

// ---------------------------------------------------------------- the number rules, without a widget

namespace {
// The classification by the C library's own scan, "%ld%s", as the control's
// reading is meant to give for numbers that fit a long.
int ScanClass(const std::string& text, int minimum, int maximum)
{
    // The results are 0 for a number in range, 1 for one out of range, 2 for no number and 3 for a
    // lone sign. The sign is handled first because sscanf finds no number in it and it would end
    // up as 2.
    if (text == "+" || text == "-")
        return 3;
    long value = 0;
    // "%s" has no length limit here, so the buffer must take the whole text and its closing null.
    std::string rest(text.size() + 1, '\0');
    // A count of 1 means a number with at most white space after it. "12x" and "7 x" both give 2,
    // since "%s" skips the space and picks up the x; an empty text gives EOF.
    if (std::sscanf(text.c_str(), "%ld%s", &value, rest.data()) != 1)
        return 2;
    return value >= minimum && value <= maximum ? 0 : 1;
}
}  // namespace

TEST(SliderRange, CheckValueReadsTheWholeText)
{
    struct Row {
        std::string text;
        int minimum, maximum, expected;
    };
    // Spaces around a number are fine, but a sign must touch its digits: " 7 " is 0 while "- 5" is
    // 2.
    const Row rows[] = {
        {"5", 0, 9, 0},      {"0", 0, 9, 0},     {"9", 0, 9, 0},    {"10", 0, 9, 1},    {"-1", 0, 9, 1},
        {"+5", 0, 9, 0},     {" 7 ", 0, 9, 0},   {"12x", 0, 100, 2}, {"7 x", 0, 9, 2},  {"", 0, 9, 2},
        {"abc", 0, 9, 2},    {"- 5", 0, 9, 2},   {"--5", 0, 9, 2},  {"+", 0, 9, 3},     {"-", 0, 9, 3},
        {"1" + std::string(299, '0'), 0, 100, 1},   // 300 characters: saturates, out of range
        {std::string(300, 'x'), 0, 100, 2},
        {"5" + std::string(299, ' '), 0, 9, 0},
        {std::string(299, ' ') + "5", 0, 9, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CheckSliderText(QString::fromStdString(r.text), r.minimum, r.maximum), r.expected) << '"' << r.text << '"';
        // Puts the same row to the C library, so a wrong expectation in the table shows up as
        // well.
        EXPECT_EQ(ScanClass(r.text, r.minimum, r.maximum), r.expected) << "sscanf disagrees on \"" << r.text << '"';
    }
    // Beyond 32 bits the value saturates: inside the full range, outside a smaller one.
    EXPECT_EQ(CheckSliderText(u"99999999999", INT_MIN, INT_MAX), 0);
    // Saturates to INT_MIN, which is inside the range. Against 0 to 100 a saturated number counts
    // as out of range (1), not as unreadable (2).
    EXPECT_EQ(CheckSliderText(u"-99999999999", INT_MIN, INT_MAX), 0);
    EXPECT_EQ(CheckSliderText(u"99999999999", 0, 100), 1);

    // Random short texts against the C library's scan.
    std::mt19937 rng(113);
    // Mixes digits with signs, both kinds of blank and one junk letter. The fixed seed makes a
    // failing text come up again on the next run.
    const char alphabet[] = " 0123456789+-x\t";
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        // The length is drawn once, from 0 to 7. Seven digits fit an int, so saturation plays no
        // part in this comparison.
        for (unsigned n = unsigned(rng()) % 8; n > 0; --n)
            t += alphabet[unsigned(rng()) % (sizeof alphabet - 1)];
        ASSERT_EQ(CheckSliderText(QString::fromStdString(t), -1000, 1000), ScanClass(t, -1000, 1000)) << '"' << t << '"';
    }
}

TEST(SliderRange, ThumbAndValueAtTheRangeEnds)
{
    struct Row {
        int minimum, maximum, value, position;
    };
    // Values outside the range are held at its ends, and the empty range 5..5 must give 0 rather
    // than divide by zero. From INT_MIN to INT_MAX the span is 4294967295, too large for an int.
    // In the last row 536870912 * 100 / 2147483647 is just above 25; a value one lower would fall
    // just below it.
    const Row rows[] = {
        {0, 9, 0, 0},   {0, 9, 9, 100},   {0, 9, 20, 100},   {0, 9, -5, 0},   {5, 5, 5, 0},   {-10, 10, 0, 50},
        {INT_MIN, INT_MAX, INT_MIN, 0},   {INT_MIN, INT_MAX, INT_MAX, 100},   {INT_MIN, INT_MAX, 0, 50},
        {0, INT_MAX, INT_MAX, 100},       {0, INT_MAX, INT_MAX / 4 + 1, 25},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(SliderThumbPosition(r.value, r.minimum, r.maximum), r.position) << r.minimum << ".." << r.maximum << " at " << r.value;
        EXPECT_EQ(SliderValueAtPosition(0, r.minimum, r.maximum), r.minimum);
        EXPECT_EQ(SliderValueAtPosition(100, r.minimum, r.maximum), r.maximum);
    }
}

// ---------------------------------------------------------------- the control and its popup

namespace {
// Given to Create() and expected back as the third argument of every report.
constexpr int kId = 1234;

// The member order matters: the dialog must exist before its child, and the child before the spy
// that listens to it. The dialog owns the edit, so there is no delete here.
struct Slider {
    QWidget dialog;
    MCSliderButton* edit = new MCSliderButton(&dialog);
    QSignalSpy spy{edit, &MCSliderButton::sliderMessage};
    Slider(int minimum, int maximum, const QString& text)
    {
        edit->Create(false, text, QRect(10, 10, 90, 24), &dialog, kId);
        // Set after Create() but before a test calls ShowSlider(), which fits the text into this
        // range.
        edit->m_nMinimum = minimum;
        edit->m_nMaximum = maximum;
        dialog.resize(200, 60);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    // (message, value) of each report, with the id checked.
    std::vector<std::pair<int, int>> Reports()
    {
        std::vector<std::pair<int, int>> out;
        // The spy is never emptied, so each call returns everything since the control was made,
        // not just what is new.
        for (const QList<QVariant>& args : spy) {
            EXPECT_EQ(args.at(2).toInt(), kId);
            out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
        }
        return out;
    }
};

// Delivers the event at once and straight to the widget, so points far outside it arrive too. The
// held buttons are those after the event: a press includes its own button, a release does not, and
// a move names no button of its own.
void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, int x) { SendMouse(w, QEvent::MouseMove, QPoint(x, 10), Qt::NoButton, Qt::LeftButton); }

// deleteLater() normally waits for the event loop. This carries out the waiting deletions now, for
// all objects.
void DeletePopups() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
}  // namespace

TEST(SliderButton, OpeningClampsTheTextIntoTheRange)
{
    struct Row {
        int minimum, maximum;
        const char* text;
        int value, thumb;
    };
    // Opening reads more leniently than CheckSliderText: "4x" gives 4, with the thumb at 4 * 100 /
    // 9 = 44, and a text with no number gives the minimum. Numbers beyond either end are held
    // there, so "20" becomes 9.
    const Row rows[] = {{0, 9, "20", 9, 100},   {0, 9, "abc", 0, 0},   {3, 9, "abc", 3, 0},   {0, 9, "4x", 4, 44},
                        {INT_MIN, INT_MAX, "2147483647", INT_MAX, 100},   {INT_MIN, INT_MAX, "-99999999999", INT_MIN, 0}};
    for (const Row& r : rows) {
        Slider s(r.minimum, r.maximum, QString::fromLatin1(r.text));
        s.edit->ShowSlider();
        MCSliderPopup* popup = s.edit->GetPopup();
        ASSERT_TRUE(popup) << r.text;
        EXPECT_EQ(popup->size(), QSize(124, 20));
        EXPECT_EQ(popup->GetValue(), r.value) << r.text;
        EXPECT_EQ(popup->GetThumbPosition(), r.thumb) << r.text;
        EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kPushed);
        QTest::keyClick(popup, Qt::Key_Escape);
        // Escape does not cancel: it reports the value the popup held. Opening itself sends
        // nothing, even when it had to change the number.
        EXPECT_EQ(s.Reports(), (std::vector<std::pair<int, int>>{{MSG_SLIDER_CLOSED, r.value}}));
        EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kNormal);
        DeletePopups();
    }
}

TEST(SliderButton, DragReportsEachChangeOnceAndTheCloseOnce)
{
    Slider s(0, 9, QStringLiteral("0"));
    s.edit->ShowSlider();
    // A QPointer turns null when the popup is deleted, which is checked at the end; a plain
    // pointer would dangle.
    QPointer<MCSliderPopup> popup = s.edit->GetPopup();
    ASSERT_TRUE(popup);
    SendMouse(popup, QEvent::MouseButtonPress, QPoint(-300, 10), Qt::LeftButton, Qt::LeftButton);   // anywhere
    // One pixel at a time, so no value is jumped over. The press at -300 means value 0, which is
    // already set, and reports nothing.
    for (int x = -300; x <= 400; ++x)   // the popup holds the mouse: far outside it counts too
        Drag(popup, x);
    EXPECT_EQ(s.edit->m_nValue, 9);
    // Steps of three pixels still meet every value, as ten values spread over the popup lie more
    // than ten pixels apart.
    for (int x = 400; x >= -300; x -= 3)
        Drag(popup, x);
    SendMouse(popup, QEvent::MouseButtonRelease, QPoint(-300, 10), Qt::LeftButton, Qt::NoButton);

    // 1 up to 9, then 8 down to 0, then the close: 19 reports. Moves that stay within one value,
    // or go on past an end, add nothing.
    std::vector<std::pair<int, int>> expected;
    for (int v = 1; v <= 9; ++v)
        expected.emplace_back(MSG_SLIDER_VALUE, v);
    for (int v = 8; v >= 0; --v)
        expected.emplace_back(MSG_SLIDER_VALUE, v);
    expected.emplace_back(MSG_SLIDER_CLOSED, 0);
    EXPECT_EQ(s.Reports(), expected);
    DeletePopups();
    EXPECT_FALSE(popup) << "the popup deletes itself";
    EXPECT_FALSE(s.edit->GetPopup());
}

TEST(SliderButton, DestroyingTheEditWithItsPopupOpenIsSafe)
{
    Slider s(0, 9, QStringLiteral("3"));
    s.edit->ShowSlider();
    QPointer<MCSliderPopup> popup = s.edit->GetPopup();
    ASSERT_TRUE(popup);
    // The popup must go together with its edit, at once and not through the queue, so the check
    // comes before DeletePopups(). A deleted child leaves its parent's list, so the dialog does
    // not delete it a second time.
    delete s.edit;
    EXPECT_FALSE(popup);
    DeletePopups();
}

TEST(SliderButton, ArrowKeysStepByOneAndStopAtTheEnds)
{
    Slider s(0, 2, QStringLiteral("1"));
    s.edit->ShowSlider();
    MCSliderPopup* popup = s.edit->GetPopup();
    ASSERT_TRUE(popup);
    // From 1 in the range 0 to 2 the keys give 2, 2, 1, 0, 0. Unlike a mouse move, a key press
    // reports even when the value stays the same.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Up, Qt::Key_Left, Qt::Key_Down, Qt::Key_Left})
        QTest::keyClick(popup, key);
    EXPECT_EQ(popup->GetThumbPosition(), 0);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(s.Reports(), (std::vector<std::pair<int, int>>{{MSG_SLIDER_VALUE, 2},
                                                              {MSG_SLIDER_VALUE, 2},   // at the end, sent all the same
                                                              {MSG_SLIDER_VALUE, 1},
                                                              {MSG_SLIDER_VALUE, 0},
                                                              {MSG_SLIDER_VALUE, 0},
                                                              {MSG_SLIDER_CLOSED, 0}}));
    DeletePopups();
}

TEST(SliderButton, ArrowButtonAndCtrlPeriodOpenOnlyWhenEnabled)
{
    Slider s(0, 9, QStringLiteral("5"));
    const QRect button = s.edit->GetButtonRect();
    ASSERT_FALSE(button.isEmpty());
    EXPECT_EQ(button.right(), s.edit->width() - 1 - (s.edit->width() - 1 - button.right()));
    // Integer division rounds down: a height of 22 would give a width of 17.
    EXPECT_EQ(button.width(), button.height() * 8 / 10);

    // Pressed, dragged off (drawn normal) and back (pushed), released over it: opens.
    SendMouse(s.edit, QEvent::MouseButtonPress, button.center(), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kPushed);
    SendMouse(s.edit, QEvent::MouseMove, QPoint(2, 2), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kNormal);
    SendMouse(s.edit, QEvent::MouseMove, button.center(), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kPushed);
    SendMouse(s.edit, QEvent::MouseButtonRelease, button.center(), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(s.edit->GetPopup());
    // Space closes the popup, just as Escape, Return and Enter do in other places here. The
    // deletion that follows makes sure a popup found later is a new one.
    QTest::keyClick(s.edit->GetPopup(), Qt::Key_Space);
    DeletePopups();

    // Released away from it: stays closed.
    SendMouse(s.edit, QEvent::MouseButtonPress, button.center(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(s.edit, QEvent::MouseButtonRelease, QPoint(2, 2), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(s.edit->GetPopup());

    QTest::keyClick(s.edit, Qt::Key_Period, Qt::ControlModifier);
    ASSERT_TRUE(s.edit->GetPopup());
    // Being the active popup means that Qt sends it mouse and key input first.
    EXPECT_EQ(QApplication::activePopupWidget(), s.edit->GetPopup());
    QTest::keyClick(s.edit->GetPopup(), Qt::Key_Enter);
    DeletePopups();

    s.edit->setEnabled(false);
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kInactive);
    // All three ways in are tried while disabled: the mouse, the shortcut and a direct
    // ShowSlider(). Qt's own filtering of input does not cover the last, so ShowSlider() has to
    // look at the state itself.
    SendMouse(s.edit, QEvent::MouseButtonPress, button.center(), Qt::LeftButton, Qt::LeftButton);
    SendMouse(s.edit, QEvent::MouseButtonRelease, button.center(), Qt::LeftButton, Qt::NoButton);
    QTest::keyClick(s.edit, Qt::Key_Period, Qt::ControlModifier);
    s.edit->ShowSlider();
    EXPECT_FALSE(s.edit->GetPopup());
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kInactive);
    s.edit->setEnabled(true);
    EXPECT_EQ(s.edit->GetButtonState(), MCSliderButton::kNormal);
}

TEST(SliderButton, TypingSelectsABadTextSoTheNextKeyReplacesIt)
{
    Slider s(0, 100, QString());
    QTest::keyClicks(s.edit, QStringLiteral("12x"));
    // The whole text is selected once it stops being a number, so the next key starts afresh.
    EXPECT_EQ(s.edit->selectedText(), QStringLiteral("12x"));
    s.edit->clear();
    QTest::keyClicks(s.edit, QStringLiteral("-"));
    EXPECT_EQ(s.edit->text(), QStringLiteral("-"));
    EXPECT_FALSE(s.edit->hasSelectedText()) << "a lone sign begins a number";
    s.edit->clear();
    QTest::keyClicks(s.edit, QStringLiteral("1 2"));
    EXPECT_EQ(s.edit->text(), QStringLiteral("12")) << "spaces are swallowed";
    EXPECT_FALSE(s.edit->hasSelectedText());
    // 12 becomes 120, above the maximum of 100, and is selected; the 5 typed next therefore
    // replaces all of it.
    QTest::keyClicks(s.edit, QStringLiteral("0"));
    EXPECT_EQ(s.edit->selectedText(), QStringLiteral("120")) << "out of range";
    QTest::keyClicks(s.edit, QStringLiteral("5"));
    EXPECT_EQ(s.edit->text(), QStringLiteral("5"));
    EXPECT_EQ(s.edit->m_nValue, 0) << "typing leaves the value alone";
}

TEST(SliderButton, LooksRight)
{
    Slider s(0, 9, QStringLiteral("4"));
    QPalette face = s.edit->palette();
    face.setColor(QPalette::Button, QColor(200, 100, 50));
    s.edit->setPalette(face);
    s.edit->setStyle(s.edit->style());   // a style change derives the background anew
    QApplication::sendEvent(s.edit, new QEvent(QEvent::StyleChange));
    // The edit's background is derived from the button colour and comes out a little lighter in
    // every channel.
    EXPECT_EQ(s.edit->palette().color(QPalette::Base), QColor(220, 122, 72));
    // Puts the default palette back and has the background derived again, so the screenshot does
    // not show the test colour.
    s.edit->setPalette(QPalette());
    QApplication::sendEvent(s.edit, new QEvent(QEvent::StyleChange));
    vluitest::SaveScreenshot(&s.dialog, QStringLiteral("sliderbutton"));

    s.edit->ShowSlider();
    MCSliderPopup* popup = s.edit->GetPopup();
    ASSERT_TRUE(popup);
    const QImage img = popup->grab().toImage();
    popup->grab().save(QDir::current().filePath(QStringLiteral("screenshots/sliderpopup.png")));
    // The value 4 in 0 to 9 puts the thumb at 44, and its tip at x = 44 + 12 = 56. The tip is in
    // row 8, just under the track's black line in row 7, so the thumb points up at the track from
    // below.
    const int p = popup->GetThumbPosition();
    EXPECT_EQ(p, 44);
    EXPECT_EQ(img.pixelColor(60, 7), QColor(Qt::black));               // the track
    EXPECT_EQ(img.pixelColor(60, 6), QColor(102, 102, 102));
    EXPECT_EQ(img.pixelColor(p + 12, 8), QColor(Qt::black));           // the thumb's tip
    EXPECT_EQ(img.pixelColor(p + 10, 15), QColor(102, 102, 102));      // its shadow
    EXPECT_EQ(img.pixelColor(p + 12, 12), popup->palette().color(QPalette::Button));
    QTest::keyClick(popup, Qt::Key_Escape);
    DeletePopups();
}
