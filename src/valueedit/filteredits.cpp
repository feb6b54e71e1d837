/*
 * Offers typed characters to a filter and inserts only those that pass.
 * MCEditFiltered::keyPressEvent joins the virtual AcceptCharacter and the length limit in one
 * callback for TakeFilteredKey, so a derived edit supplies just its character rule. Keys that
 * TakeFilteredKey declines go on to QLineEdit. The multi-line edit has no character rule and
 * checks its limit itself before QPlainTextEdit sees the key.
 */
#include "valueedit/filteredits.h"

#include "platform/numbertext.h"
#include "valueedit/editvalue.h"

#include <QKeyEvent>
#include <QStringView>

namespace {

bool InRange(char16_t u, char16_t first, char16_t last) { return u >= first && u <= last; }
bool IsDigit(char16_t u) { return InRange(u, '0', '9'); }
bool OneOf(char16_t u, QStringView set) { return set.contains(QChar(u)); }

void ToUpperAscii(QChar& ch, char16_t last)
{
    if (InRange(ch.unicode(), 'a', last))
        ch = QChar(ch.unicode() - 'a' + 'A');
}

bool IsControl(QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; }

}  // namespace

MCEditFiltered::MCEditFiltered(QWidget* parent) : QLineEdit(parent) {}

void MCEditFiltered::keyPressEvent(QKeyEvent* event)
{
    const auto accept = [this](QChar& ch) {
        if (!AcceptCharacter(ch))
            return false;
        // The insertion replaces the selection, so selected characters don't count: at a limit of
        // 16, a full text with 3 selected counts as 13 and takes another. Control characters
        // insert nothing and skip the limit.
        return IsControl(ch) || m_nLimit <= 0 || text().size() - selectedText().size() < m_nLimit;
    };
    if (!TakeFilteredKey(*this, *event, accept))
        QLineEdit::keyPressEvent(event);
}

bool MCEditFiltered::AcceptCharacter(QChar&) { return true; }

bool MCEditAge::AcceptCharacter(QChar& ch)
{
    ToUpperAscii(ch, 'z');
    return IsDigit(ch.unicode()) || OneOf(ch.unicode(), u"DWMY");
}

bool MCEditHex::AcceptCharacter(QChar& ch)
{
    // The selection goes to the clipboard whether the character then passes or not.
    cut();
    // An x is no hexadecimal digit, so a 0x prefix can't be typed, though GetValue still reads a
    // pasted one.
    ToUpperAscii(ch, 'f');
    return HexDigitValue(ch) >= 0;
}

// A value above 7FFFFFFF also gives -1, as 80000000 does.
int MCEditHex::GetValue() const { return ReadHexNumber(text()); }

bool MCEditCodeString::AcceptCharacter(QChar& ch)
{
    ToUpperAscii(ch, 'z');
    const char16_t u = ch.unicode();
    return InRange(u, 'A', 'Z') || IsDigit(u) || OneOf(u, u" _/\\-.");
}

bool MCEditDate::AcceptCharacter(QChar& ch) { return IsDigit(ch.unicode()) || ch == u'.'; }

bool MCEditDecimalString::AcceptCharacter(QChar& ch)
{
    return IsDigit(ch.unicode()) || OneOf(ch.unicode(), u".Ee+-\\");
}

bool MCEditDateTime::AcceptCharacter(QChar& ch) { return IsDigit(ch.unicode()) || OneOf(ch.unicode(), u".+-"); }

bool MCEditInteger::AcceptCharacter(QChar& ch) { return IsDigit(ch.unicode()) || OneOf(ch.unicode(), u"+-"); }

bool MCEditLOString::AcceptCharacter(QChar& ch) { return ch != u'\\'; }

bool MCEditTime::AcceptCharacter(QChar& ch) { return IsDigit(ch.unicode()) || OneOf(ch.unicode(), u".:"); }

bool MCEditUI::AcceptCharacter(QChar& ch) { return IsDigit(ch.unicode()) || ch == u'.'; }

MCTextEditLimited::MCTextEditLimited(QWidget* parent) : QPlainTextEdit(parent) {}

void MCTextEditLimited::keyPressEvent(QKeyEvent* event)
{
    // Enter belongs to the dialog (its default button), as in a multi-line edit
    // without the want-return style.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const QString typed = event->text();
    if (m_nLimit > 0 && !typed.isEmpty() && !IsControl(typed.at(0))) {
        const qsizetype length = toPlainText().size() - textCursor().selectedText().size();
        // The typed text is taken whole or not at all: with a limit of 10 and 9 characters kept,
        // two arriving in one event are both dropped.
        if (length + typed.size() > m_nLimit) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}
