/*
 * Moves values between a dialog's members and its line or plain text edits, in the direction
 * chosen when the exchange object is made. Filling turns the member into text; saving reads the
 * edit, parses it with the Scan functions and either stores the result or reports through Fail. A
 * failure flag shared by the calls turns the later ones into no-ops, so a caller can run a whole
 * dialog in sequence and ask once at the end. The parsers read a prefix: text after the number is
 * ignored.
 */
#include "valueedit/dataexchange.h"

#include "platform/numbertext.h"
#include "ui/uishell.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

QString EditText(const QWidget* edit)
{
    if (auto* line = qobject_cast<const QLineEdit*>(edit))
        return line->text();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(edit))
        return text->toPlainText();
    return QString();
}

// A null edit or a widget of another class matches neither cast and is left alone.
void SetEditText(QWidget* edit, const QString& text)
{
    if (auto* line = qobject_cast<QLineEdit*>(edit))
        line->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit))
        plain->setPlainText(text);
}

void SelectAndFocus(QWidget* edit)
{
    if (!edit)
        return;
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
        line->setCursorPosition(int(line->text().size()));
        // Moving the cursor drops the selection, so it is made again after the move.
        line->selectAll();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        plain->selectAll();
        plain->ensureCursorVisible();
    }
    edit->setFocus(Qt::OtherFocusReason);
}

namespace {
// Space and the five controls from tab to carriage return; a no-break space is not skipped.
bool IsScanSpace(QChar ch) { return ch == u' ' || (ch >= u'\t' && ch <= u'\r'); }
}  // namespace

// The three results are written even when it returns false. " -12ab" gives negative, magnitude 12
// and true; "-" alone gives false.
bool ScanWideInteger(const QString& text, bool* negative, uint64_t* magnitude, bool* overflow)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsScanSpace(text.at(i)))
        ++i;
    *negative = false;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-')) {
        *negative = text.at(i) == u'-';
        ++i;
    }
    const qsizetype first = i;
    *magnitude = 0;
    *overflow = false;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const unsigned digit = text.at(i).unicode() - u'0';
        // Tests before multiplying, so the sum cannot wrap. With 1844674407370955161 read so far a
        // 5 still fits and a 6 does not. Once overflow is set the magnitude means nothing, so
        // callers look at the flag first.
        if (*magnitude > (UINT64_MAX - digit) / 10)
            *overflow = true;
        else
            *magnitude = *magnitude * 10 + digit;
    }
    return i != first;
}

bool ScanInteger(const QString& text, int64_t* value, bool allowSign)
{
    const QStringView view(text);
    qsizetype i = 0;
    while (i < view.size() && IsScanSpace(view.at(i)))
        ++i;
    // ScanWideInteger takes a sign by itself, so a forbidden one has to be refused before it runs.
    if (!allowSign && i < view.size() && (view.at(i) == u'+' || view.at(i) == u'-'))
        return false;
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    if (!ScanWideInteger(text, &negative, &magnitude, &overflow))
        return false;
    // "5000000000" becomes 4294967295 and "-5000000000" becomes -4294967295, so int64_t holds
    // either sign.
    const int64_t saturated = overflow ? 0xFFFFFFFFll : int64_t(std::min<uint64_t>(magnitude, 0xFFFFFFFFull));
    *value = negative ? -saturated : saturated;
    return true;
}

bool ScanDouble(const QString& text, double* value)
{
    const QByteArray bytes = text.toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    const bool isDigit = *digits >= '0' && *digits <= '9';
    // Demands a digit, or a point followed by a digit, after the sign: "-.5" passes, while ".",
    // "-" and "inf" are refused and leave the value alone.
    if (!isDigit && !(*digits == '.' && digits[1] >= '0' && digits[1] <= '9'))
        return false;
    *value = ReadDecimalDouble(p);
    return true;
}

void MCDataExchange::Fail(QWidget* edit, const QString& message)
{
    // Later failures are dropped, so the user sees one message and the focus stays on the first
    // bad edit.
    if (m_bFailed)
        return;
    m_bFailed = true;
    UiShell().ShowWarning(m_pDialog, message);
    SelectAndFocus(edit);
}

void MCDataExchange::Text(QWidget* edit, QString& value, int maxChars)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, value);
        return;
    }
    // The member takes the text before the length is checked, so after a failure it holds the long
    // text.
    value = EditText(edit);
    if (maxChars > 0 && value.size() > maxChars)
        Fail(edit, QStringLiteral("Enter no more than %1 characters.").arg(maxChars));
}

bool MCDataExchange::ReadInteger(QWidget* edit, int64_t* value, bool allowSign)
{
    return !m_bFailed && ScanInteger(EditText(edit), value, allowSign);
}

void MCDataExchange::Int(QWidget* edit, int32_t& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value));
        return;
    }
    int64_t v = 0;
    if (!ReadInteger(edit, &v, true))
        return Fail(edit, QStringLiteral("Enter an integer."));
    // The scan can return up to 4294967295 either way; "3000000000" is stored as 2147483647
    // without a message.
    value = static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

void MCDataExchange::IntRange(QWidget* edit, int32_t& value, int32_t min, int32_t max)
{
    Int(edit, value);
    // Int has already stored the number, so a refused one stays in the member: 300 for a range of
    // 0 to 255.
    if (m_bSave && !m_bFailed && (value < min || value > max))
        Fail(edit, QStringLiteral("Enter an integer between %1 and %2.").arg(min).arg(max));
}

void MCDataExchange::UInt(QWidget* edit, uint32_t& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value));
        return;
    }
    int64_t v = 0;
    if (!ReadInteger(edit, &v, true))
        return Fail(edit, QStringLiteral("Enter a positive integer."));
    value = static_cast<uint32_t>(v);   // "%u" takes "-1" as 4294967295
}

void MCDataExchange::Double(QWidget* edit, double& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        // Fifteen digits show 0.1 as "0.1", but a value that needs more digits is rounded when it
        // is saved back.
        SetEditText(edit, QString::number(value, 'g', 15));
        return;
    }
    double v = 0.0;
    if (!ScanDouble(EditText(edit), &v))
        return Fail(edit, QStringLiteral("Enter a number."));
    value = v;
}

template <class T>
void MCDataExchange::RangedInteger(QWidget* edit, T& value, const char* notANumber)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(value));
        return;
    }
    bool negative = false, overflow = false;
    uint64_t magnitude = 0;
    if (!ScanWideInteger(EditText(edit), &negative, &magnitude, &overflow))
        return Fail(edit, QString::fromLatin1(notANumber));
    // A number the type cannot hold was once kept in its low bits or clamped without a word.
    constexpr int64_t min = int64_t(std::numeric_limits<T>::min());
    constexpr uint64_t max = uint64_t(std::numeric_limits<T>::max());
    // The size of the lowest value, got without negating it, which would overflow for int64_t. For
    // int16_t it is 32767 + 1 = 32768; for unsigned types it is 0, so "-0" passes and "-1" is
    // refused.
    constexpr uint64_t negativeLimit = min < 0 ? uint64_t(-(min + 1)) + 1 : 0;
    if (overflow || magnitude > (negative ? negativeLimit : max)) {
        const QString message = QStringLiteral("Enter an integer between %1 and %2.");
        return Fail(edit, message.arg(qlonglong(min)).arg(qulonglong(max)));
    }
    // Subtracts one before the cast and again after it, so that -32768, or the lowest int64_t,
    // never needs its positive twin. A zero magnitude takes the other branch, since 0 - 1 would
    // wrap.
    value = negative && magnitude ? T(-int64_t(magnitude - 1) - 1) : T(magnitude);
}

void MCDataExchange::Short(QWidget* edit, int16_t& value) { RangedInteger(edit, value, "Enter an integer."); }
void MCDataExchange::Long(QWidget* edit, int32_t& value) { RangedInteger(edit, value, "Enter an integer."); }
// Refuses "-1", which UInt stores as 4294967295.
void MCDataExchange::ULong(QWidget* edit, uint32_t& value) { RangedInteger(edit, value, "Enter a positive integer."); }
void MCDataExchange::LongLong(QWidget* edit, int64_t& value) { RangedInteger(edit, value, "Enter an integer."); }
void MCDataExchange::ULongLong(QWidget* edit, uint64_t& value)
{
    RangedInteger(edit, value, "Enter a positive integer.");
}

namespace {

// The shortest text that reads back as the limit.
template <class T>
QString LimitText(T limit)
{
    char buffer[32];
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, limit);
    return QString::fromLatin1(buffer, r.ptr - buffer);
}

}  // namespace

void MCDataExchange::Float(QWidget* edit, float& value)
{
    if (m_bFailed)
        return;
    if (!m_bSave) {
        SetEditText(edit, QString::number(double(value), 'g', 6));
        return;
    }
    double v = 0.0;
    if (!ScanDouble(EditText(edit), &v))
        return Fail(edit, QStringLiteral("Enter a number."));
    // Beyond FLT_MAX and half its last step a single is infinite.
    const double limit = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
    // The negated test refuses a NaN as well as an infinity. The message's own limit,
    // 3.4028235e+38, lies slightly above FLT_MAX but below this bound, so it is accepted and
    // rounds to FLT_MAX.
    if (!(std::fabs(v) < limit)) {
        const QString max = LimitText(std::numeric_limits<float>::max());
        return Fail(edit, QStringLiteral("Enter a number between -%1 and %1.").arg(max));
    }
    value = static_cast<float>(v);
}

void MCDataExchange::FiniteDouble(QWidget* edit, double& value)
{
    if (m_bFailed)
        return;
    // Double writes into this copy, so an infinite result never reaches the member.
    double v = value;
    Double(edit, v);
    if (!m_bSave || m_bFailed)
        return;
    if (!std::isfinite(v)) {
        const QString max = LimitText(std::numeric_limits<double>::max());
        return Fail(edit, QStringLiteral("Enter a number between -%1 and %1.").arg(max));
    }
    value = v;
}
