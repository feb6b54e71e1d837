#include "valueedit/editvalue.h"

#include "platform/numbertext.h"
#include "ui/dialogids.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <cstdint>

namespace {

bool IsScanSpace(QChar ch)
{
    const char16_t u = ch.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool IsControlCharacter(QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; }

}  // namespace

// A sign is refused (a negative tag number would pass for a valid one) and so
// is a value beyond the signed 32-bit range, which "%X" leaves undefined.
int ReadHexNumber(const QString& text, qsizetype pos)
{
    const qsizetype n = text.size();
    while (pos < n && IsScanSpace(text.at(pos)))
        ++pos;
    if (pos + 2 < n && text.at(pos) == u'0' && (text.at(pos + 1) == u'x' || text.at(pos + 1) == u'X') &&
        HexDigitValue(text.at(pos + 2)) >= 0)
        pos += 2;
    if (pos >= n || HexDigitValue(text.at(pos)) < 0)
        return -1;
    int64_t value = 0;
    for (; pos < n && HexDigitValue(text.at(pos)) >= 0; ++pos) {
        value = value * 16 + HexDigitValue(text.at(pos));
        if (value > INT32_MAX)
            return -1;
    }
    return static_cast<int>(value);
}

int ParseTagNumber(const QString& text)
{
    const qsizetype n = text.size();
    const bool prefixForm = n >= 2 && text.at(1) == u'x';
    if (prefixForm && n <= 5)
        return -1;
    if (prefixForm)
        return text.at(0) == u'0' ? ReadHexNumber(text, 2) : -1;
    // The "H" suffix form reads like the plain one: the suffix only ends the digits.
    return ReadHexNumber(text, 0);
}

bool TakeFilteredKey(QLineEdit& edit, QKeyEvent& event, const std::function<bool(QChar&)>& accept)
{
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        return false;
    default:
        break;
    }
    const QString text = event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if ((mods & (Qt::AltModifier | Qt::MetaModifier)) && !(mods & Qt::ControlModifier)) {
        event.accept();
        return true;
    }
    for (QChar ch : text) {
        if ((mods & Qt::ControlModifier) && ch.toUpper() >= u'A' && ch.toUpper() <= u'Z')
            ch = QChar(ch.toUpper().unicode() - u'A' + 1);
        if (!accept(ch))
            continue;
        if (IsControlCharacter(ch))
            return false;   // an accepted shortcut does what it does by default
        edit.insert(QString(ch));
    }
    event.accept();
    return true;
}

MCEditValue::MCEditValue(QWidget* parent) : QLineEdit(parent) {}

void MCEditValue::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The context menu's own focus leaves the edit open, so its paste works.
    if (event->reason() != Qt::PopupFocusReason)
        emit command(ID_EDITVALUE_DONE);
}

void MCEditValue::keyPressEvent(QKeyEvent* event)
{
    QLineEdit::keyPressEvent(event);
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return;
    // Read before the focus moves: the parent may end the edit and delete this.
    const bool wantReturn = m_bWantReturn;
    QWidget* parent = parentWidget();
    if (wantReturn)
        event->accept();
    if (parent)
        parent->setFocus(Qt::OtherFocusReason);
}

MCEditTag::MCEditTag(QWidget* parent) : MCEditValue(parent) {}

void MCEditTag::keyPressEvent(QKeyEvent* event)
{
    if (!TakeFilteredKey(*this, *event, [this](QChar& ch) { return AcceptCharacter(ch); }))
        MCEditValue::keyPressEvent(event);
}

bool MCEditTag::AcceptCharacter(QChar& ch)
{
    cut();
    const char16_t u = ch.unicode();
    if (u >= 'a' && u <= 'f')
        ch = QChar(u - 'a' + 'A');
    else if (u == 'h')
        ch = QChar(u'H');
    else if (u == 'X')
        ch = QChar(u'x');
    const QString t = text();
    const qsizetype n = t.size();
    const bool prefixForm = n >= 2 && t.at(1) == u'x';
    if (HexDigitValue(ch) >= 0)
        return !((n == 4 && !prefixForm) || (n == 5 && t.at(4) == u'H') || (n == 6 && prefixForm));
    if (ch == u'H')
        return n == 4 && !prefixForm;
    if (ch == u'x')
        return t == QStringLiteral("0");
    return false;
}
