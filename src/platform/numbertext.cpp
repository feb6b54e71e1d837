#include "platform/numbertext.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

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

}  // namespace

int ReadDecimalInt(const char* text)
{
    bool negative = false;
    text = SkipSpaceAndSign(text, &negative);
    // from_chars would take a second '-' ("--5"), which "%d" refuses.
    if (!IsDigit(*text))
        return 0;
    long long value = 0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    if (result.ec == std::errc::result_out_of_range)
        return negative ? INT_MIN : INT_MAX;
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

int ReadDecimalInt(const QString& text)
{
    // Digits, signs and the white space "%d" skips are all ASCII; anything else
    // ends the number either way.
    return ReadDecimalInt(text.toUtf8().constData());
}

double ReadDecimalDouble(const char* text)
{
    bool negative = false;
    text = SkipSpaceAndSign(text, &negative);
    // from_chars takes no sign and no hexadecimal / inf / nan forms here.
    if (!IsDigit(*text) && !(*text == '.' && IsDigit(text[1])))
        return 0.0;
    double value = 0.0;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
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
