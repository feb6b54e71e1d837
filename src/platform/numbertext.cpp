#include "platform/numbertext.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

int ReadDecimalInt(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // from_chars would take a second '-' ("--5"), which "%d" refuses.
    if (*text < '0' || *text > '9')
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
