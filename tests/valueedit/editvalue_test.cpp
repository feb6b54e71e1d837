// The tag-number reader, the in-place editor's end-of-edit command and the
// tag edit's character filter.
#include "valueedit/editvalue.h"

#include "ui/dialogids.h"
#include "ui/uitest.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>

TEST(ParseTagNumber, ReadsThePlainSuffixAndPrefixForms)
{
    // The cases fix the limits of each form. A lower-case "0x" needs at least four digits after
    // it, so "0x002" gives -1 and "0x0028" gives 40. Signs are refused, a leading space is
    // skipped, and values above INT32_MAX give -1.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", -1},        {"0x28", -1},    {"0x", -1},       {"0x002", -1},   {"28", 40},
        {"0028", 40},    {"0028H", 40},   {"0x0028", 40},   {"7FE0", 32736}, {"7fe0", 32736},
        {"G", -1},       {"1x0028", -1},  {"-28", -1},      {"+28", -1},     {"FFFF", 65535},
        {"7FFFFFFF", INT32_MAX},          {"80000000", -1}, {"FFFFFFFFFFFFFFFF1", -1},
        {" 0028", 40},   {"0X28", 40},    {"0x00289", 0x289},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseTagNumber(QString::fromLatin1(c.text)), c.expected) << c.text;
}

// The same rules read with the C library's scanf, for texts where its result is defined:
// no sign and at most seven digits, so that nothing overflows.
TEST(ParseTagNumber, AgreesWithScanfOnRandomTexts)
{
    // Repeating "0x" makes the prefix form turn up more often. The text has no sign, and the fixed
    // seed below gives the same texts in every run.
    const char alphabet[] = "0x0x12389aAfFgGhH ";
    QRandomGenerator rng(25);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        // The length runs from 0 to 7, so the largest value is 0xFFFFFFF, which fits an int.
        const int n = rng.bounded(8);
        // The array's size includes its terminating zero, which must not be picked, hence the
        // minus one.
        for (int k = 0; k < n; ++k)
            text += alphabet[rng.bounded(int(sizeof alphabet) - 1)];
        unsigned value = 0;
        int expected = -1;
        // Only the second character is tested. With "1x00289" the prefix form is chosen and the
        // scan then fails on the "1", leaving -1.
        const bool prefixForm = text.size() >= 2 && text[1] == 'x';
        // Five characters or fewer leave at most three digits after "0x", which is too short.
        if (prefixForm && text.size() <= 5)
            expected = -1;
        else if (std::sscanf(text.c_str(), prefixForm ? "0x%X" : text.size() >= 5 ? "%XH" : "%X", &value) >= 1)
            expected = static_cast<int>(value);
        EXPECT_EQ(ParseTagNumber(QString::fromStdString(text)), expected) << '"' << text << '"';
    }
}

namespace {

// An editor in a shown, active window beside a button that can take the focus.
struct EditWindow {
    // The edit class is deduced from the caller's pointer, which the constructor fills in. The
    // window owns the widget, so the pointer is valid only while the EditWindow lives.
    template <class Edit>
    explicit EditWindow(Edit*& edit)
    {
        auto* layout = new QVBoxLayout(&window);
        edit = new Edit(&window);
        other = new QPushButton(QStringLiteral("Other"), &window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        EXPECT_TRUE(edit->hasFocus());
    }
    QWidget window;
    QPushButton* other = nullptr;
};

}  // namespace

TEST(MCEditValue, SendsTheEndOfEditOnceOnEnterAndOnceOnAClickElsewhere)
{
    MCEditValue* edit = nullptr;
    EditWindow w(edit);
    QSignalSpy spy(edit, &MCEditValue::command);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), ID_EDITVALUE_DONE);
    EXPECT_TRUE(w.window.hasFocus()) << "Enter gives the focus to the parent";
    // The editor lost the focus on Enter, so this click takes nothing from it.
    QTest::mouseClick(w.other, Qt::LeftButton);
    EXPECT_EQ(spy.count(), 1) << "no second end without a second loss";

    // Taking the focus again starts a new edit, and the cleared spy counts only its end.
    edit->setFocus();
    spy.clear();
    QTest::mouseClick(w.other, Qt::LeftButton);
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_EQ(spy.count(), 1);
}

TEST(MCEditValue, AContextMenuDoesNotEndTheEdit)
{
    MCEditValue* edit = nullptr;
    EditWindow w(edit);
    QSignalSpy spy(edit, &MCEditValue::command);
    // This is the focus reason Qt gives when a popup menu opens, so the event can be sent without
    // showing a real menu.
    QFocusEvent popupFocus(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(edit, &popupFocus);
    EXPECT_EQ(spy.count(), 0);
}

namespace {

// Sends real key events one by one, so each character meets the filter with the text left by those
// before it.
QString TypeIntoTag(MCEditTag& edit, const QString& keys)
{
    for (QChar ch : keys)
        QTest::keyClick(&edit, ch.toLatin1());
    return edit.text();
}

}  // namespace

TEST(MCEditTag, LetsOnlyTheTagFormsBeTyped)
{
    const struct {
        const char* start;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"", "00281", "0028"},      // a fifth digit is refused
        {"", "0028h", "0028H"},     // and "H" accepted, upper-cased
        {"", "0028H1", "0028H"},
        {"", "0X", "0x"},           // after "0" an "X" becomes "x"
        {"", "00x", "00"},          // after "00" "x" is refused
        {"0x002", "89", "0x0028"},  // one more digit, then no more
        {"", "abcdef", "ABCD"},
        {"", "12H", "12"},          // "H" only after four digits
        {"", "0x12H", "0x12"},
        {"", "g,- z", ""},
    };
    for (const auto& c : cases) {
        MCEditTag edit;
        // setText does not pass through the key filter, so a case can begin from a half-written
        // tag. From "0x002", the "8" completes four digits and the "9" is refused.
        edit.setText(QString::fromLatin1(c.start));
        edit.setCursorPosition(int(edit.text().size()));
        EXPECT_EQ(TypeIntoTag(edit, QString::fromLatin1(c.typed)), QString::fromLatin1(c.expected))
            << c.start << " + " << c.typed;
    }
}

TEST(MCEditTag, BackspaceWorksAndTheSelectionIsCutBeforeACharacter)
{
    MCEditTag edit;
    edit.setText(QStringLiteral("0028"));
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("002"));

    // A known text on the clipboard makes it certain that the "0028" found later was put there by
    // the cut.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    edit.setText(QStringLiteral("0028"));
    edit.selectAll();
    QTest::keyClick(&edit, 'g');   // refused, but the selection has gone to the clipboard
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0028"));
    edit.setText(QStringLiteral("0028"));
    edit.selectAll();
    QTest::keyClick(&edit, '7');
    EXPECT_EQ(edit.text(), QStringLiteral("7"));
    EXPECT_EQ(edit.GetTagNumber(), 7);
}

TEST(MCEditTag, PasteByShortcutIsRefusedButTheContextMenuPastesUnfiltered)
{
    MCEditTag edit;
    // The clipboard must be filled before the menu is created, because Qt enables Paste only when
    // there is text to paste, and triggering a disabled action does nothing.
    QApplication::clipboard()->setText(QStringLiteral("zz!"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), QString());

    // The caller owns the menu that createStandardContextMenu returns.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QAction* paste = nullptr;
    for (QAction* action : menu->actions())
        if (action->text().remove(QLatin1Char('&')).startsWith(QStringLiteral("Paste")))
            paste = action;
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(edit.text(), QStringLiteral("zz!"));
    // The unfiltered text stays in the field, so it is the number reader that turns it down with
    // -1.
    EXPECT_EQ(edit.GetTagNumber(), -1);
}

TEST(MCEditTag, EnterStillEndsTheEdit)
{
    MCEditTag* edit = nullptr;
    EditWindow w(edit);
    QSignalSpy spy(edit, &MCEditValue::command);
    // The letters are upper-cased while typing, and Enter passes the character filter and sends
    // the end-of-edit command once.
    QTest::keyClicks(edit, QStringLiteral("7fe0"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), QStringLiteral("7FE0"));
    EXPECT_EQ(spy.count(), 1);
}
