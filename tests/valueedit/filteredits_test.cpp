// The filtering edits: exactly their characters pass, case is mapped, the
// clipboard shortcuts are refused (but not by the LO filter), the limit holds.
#include "valueedit/filteredits.h"

#include "ui/uitest.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Key clicks go into each filtering edit and the resulting text is compared with what its filter
// should let through. A table gives the edits of one big sweep over printable ASCII, and shorter
// tests cover case mapping, pasting, hexadecimal reading and the length limit. The application
// clipboard is shared by the tests, so a test that pastes or checks it first puts in its own text.
struct FilterCase {
    const char* name;
    std::function<MCEditFiltered*()> make;
    QString accepted;   // after case mapping; every other printable ASCII character is refused
    bool mapsLower;     // lower-case letters that pass arrive upper-cased
};

// The edit is emptied first, so the result is what this one key produced, and an empty result
// means the key was refused.
QString Typed(MCEditFiltered& edit, QChar ch)
{
    edit.clear();
    QTest::keyClick(&edit, ch.toLatin1());
    return edit.text();
}

}  // namespace

TEST(FilterEdits, EachPassesExactlyItsCharactersAndBackspace)
{
    const QString digits = QStringLiteral("0123456789");
    const FilterCase cases[] = {
        {"Age", [] { return new MCEditAge; }, digits + "DWMY", true},
        {"Hex", [] { return new MCEditHex; }, digits + "ABCDEF", true},
        {"CodeString", [] { return new MCEditCodeString; }, digits + "ABCDEFGHIJKLMNOPQRSTUVWXYZ _/\\-.", true},
        {"Date", [] { return new MCEditDate; }, digits + ".", false},
        {"DecimalString", [] { return new MCEditDecimalString; }, digits + ".Ee+-\\", false},
        {"DateTime", [] { return new MCEditDateTime; }, digits + ".+-", false},
        {"Integer", [] { return new MCEditInteger; }, digits + "+-", false},
        {"Time", [] { return new MCEditTime; }, digits + ".:", false},
        {"UI", [] { return new MCEditUI; }, digits + ".", false},
    };
    for (const FilterCase& c : cases) {
        std::unique_ptr<MCEditFiltered> edit(c.make());
        for (char16_t u = 0x20; u < 0x7f; ++u) {
            const QChar ch(u);
            QChar expected = ch;
            // For Age, 'd' becomes 'D' because 'D' is accepted, while 'x' stays 'x' and is then
            // refused. DecimalString has mapsLower false, so 'e' and 'E' both pass unchanged.
            if (c.mapsLower && ch.isLower() && c.accepted.contains(ch.toUpper()))
                expected = ch.toUpper();
            const bool pass = c.accepted.contains(expected) && (expected == ch || c.mapsLower);
            EXPECT_EQ(Typed(*edit, ch), pass ? QString(expected) : QString()) << c.name << " '" << char(u) << "'";
        }
        edit->setText(QStringLiteral("12"));
        // The cursor must stand behind the last digit with nothing selected, so that Backspace
        // takes just the '2'.
        edit->end(false);
        QTest::keyClick(edit.get(), Qt::Key_Backspace);
        EXPECT_EQ(edit->text(), QStringLiteral("1")) << c.name;

        // Each filter accepts '1', so a paste that got through would replace the selected "12" by
        // "1", and a cut would leave nothing.
        QApplication::clipboard()->setText(QStringLiteral("1"));
        edit->setText(QStringLiteral("12"));
        edit->selectAll();
        for (Qt::Key key : {Qt::Key_C, Qt::Key_V, Qt::Key_X})
            QTest::keyClick(edit.get(), key, Qt::ControlModifier);
        // The hex edit cuts its selection before any character, refused or not.
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.name == std::string("Hex") ? "" : "12"))
            << c.name << ": Ctrl+C/V/X type nothing";
    }
}

TEST(FilterEdits, TypingMapsCaseAsTheValueNeeds)
{
    MCEditAge age;
    QTest::keyClicks(&age, QStringLiteral("18m"));
    EXPECT_EQ(age.text(), QStringLiteral("18M"));
    MCEditCodeString cs;
    QTest::keyClicks(&cs, QStringLiteral("axial*,"));
    EXPECT_EQ(cs.text(), QStringLiteral("AXIAL"));
    MCEditDecimalString ds;
    // The small 'e' must survive here, unlike in the code string. The backslash separates values
    // and passes, and the comma is dropped.
    QTest::keyClicks(&ds, QStringLiteral("-1.5e-3\\2,"));
    EXPECT_EQ(ds.text(), QStringLiteral("-1.5e-3\\2"));
}

TEST(FilterEdits, TheLOFilterRefusesOnlyTheBackslashAndKeepsTheShortcuts)
{
    MCEditLOString lo;
    QTest::keyClicks(&lo, QStringLiteral("a\\b~ !"));
    EXPECT_EQ(lo.text(), QStringLiteral("ab~ !"));
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    QTest::keyClick(&lo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(lo.text(), QStringLiteral("ab~ !XY"));
}

TEST(FilterEdits, HexCutsTheSelectionBeforeEveryCharacterAndReadsItsValue)
{
    MCEditHex hex;
    // A known text beforehand shows that the later "12" on the clipboard really comes from the
    // cut.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    hex.setText(QStringLiteral("12"));
    hex.selectAll();
    QTest::keyClick(&hex, 'g');
    EXPECT_EQ(hex.text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("12"));
    // Digits are read in base 16, so "10" gives 16. setText goes round the key filter, which is
    // how "G1" gets in, and it reads as -1 just like the empty text.
    for (auto [text, value] : {std::pair{"", -1}, std::pair{"7FE0", 0x7FE0}, std::pair{"10", 16}, std::pair{"G1", -1}}) {
        hex.setText(QString::fromLatin1(text));
        EXPECT_EQ(hex.GetValue(), value) << text;
    }
}

TEST(FilterEdits, TheLimitStopsTypingButKeepsALongerStoredText)
{
    MCEditCodeString cs;
    cs.SetLimitText(4);
    QTest::keyClicks(&cs, QStringLiteral("ABCDEF"));
    EXPECT_EQ(cs.text(), QStringLiteral("ABCD"));
    cs.setText(QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(cs.text(), QStringLiteral("ABCDEFGH"));
    // Removing the two selected characters would leave six, still more than four, so 'Z' is
    // refused and the selected text stays too.
    cs.setSelection(0, 2);
    QTest::keyClick(&cs, 'Z');
    EXPECT_EQ(cs.text(), QStringLiteral("ABCDEFGH")) << "still above the limit after the selection goes";
}
