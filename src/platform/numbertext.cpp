#include "platform/numbertext.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <stdlib.h>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The white space and the sign that both "%d" and strtod take before the number.
const char* SkipSpaceAndSign(const char* text, bool* negative)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    *negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    return text;
}

// A decimal number from_chars finds out of range: HUGE_VAL when too large, zero or the
// nearest subnormal when too small, as strtod gives them (in the C locale, whatever the
// user's locale says of the decimal point).
double OutOfRangeValue(const char* text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c ? strtod_l(text, nullptr, c) : HUGE_VAL;
}

}  // namespace

int ReadDecimalInt(const char* text)
{
    bool negative = false;
    text = SkipSpaceAndSign(text, &negative);
    // from_chars would take a second '-' ("--5"), which "%d" refuses.
    if (!IsDigit(*text))
        return 0;
    long long value = 0;
    // Up to 18 digits cannot overflow: counted here, as from_chars would, without its setup.
    int digits = 0;
    while (digits < 18 && IsDigit(text[digits]))
        value = value * 10 + (text[digits++] - '0');
    if (IsDigit(text[digits])) {
        const char* end = text + std::strlen(text);
        const auto result = std::from_chars(text, end, value);
        if (result.ec == std::errc::result_out_of_range)
            return negative ? INT_MIN : INT_MAX;
    }
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int ReadDecimalInt(QStringView text, qsizetype* end)
{
    const auto isSpace = [](QChar ch) { return ch == QLatin1Char(' ') || (ch >= QLatin1Char('\t') && ch <= QLatin1Char('\r')); };
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    const qsizetype first = i;
    // Held at one past INT_MAX, so that any number of digits cannot overflow.
    constexpr qint64 kLimit = qint64(INT_MAX) + 1;
    qint64 magnitude = 0;
    while (i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) {
        magnitude = std::min(kLimit, magnitude * 10 + (text[i].unicode() - '0'));
        ++i;
    }
    if (end)
        *end = i == first ? 0 : i;
    if (i == first)
        return 0;
    return negative ? static_cast<int>(-magnitude) : static_cast<int>(std::min<qint64>(magnitude, INT_MAX));
}

double ReadDecimalDouble(const char* text)
{
    bool negative = false;
    text = SkipSpaceAndSign(text, &negative);
    // from_chars takes no sign and no hexadecimal / inf / nan forms here.
    if (!IsDigit(*text) && !(*text == '.' && IsDigit(text[1])))
        return 0.0;
    double value = 0.0;
    // A whole number of up to 15 digits is exact in a double: the value from_chars gives.
    {
        int digits = 0;
        long long whole = 0;
        while (digits < 16 && IsDigit(text[digits]))
            whole = whole * 10 + (text[digits++] - '0');
        const char next = text[digits];
        if (digits > 0 && digits <= 15 && next != '.' && next != 'e' && next != 'E') {
            value = double(whole);
            return negative ? -value : value;
        }
    }
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = OutOfRangeValue(text);
    else if (result.ec != std::errc())
        return 0.0;
    return negative ? -value : value;
}

int HexDigitValue(QChar ch)
{
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
