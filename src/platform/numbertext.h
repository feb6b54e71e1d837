#pragma once
// Numbers read from typed and stored texts without the user's locale.
#include <QChar>
#include <QString>

// "%d" semantics: leading white space, an optional sign directly followed by
// digits, then anything; 0 when the text does not start with a number.
// Saturates at the 32-bit range instead of wrapping.
int ReadDecimalInt(const char* text);
// The same over a text; end, when given, receives the index after the last
// digit, or 0 when nothing was read.
int ReadDecimalInt(QStringView text, qsizetype* end = nullptr);
// strtod semantics: leading white space, the longest valid prefix, 0.0 when
// there is none; HUGE_VAL (with its sign) beyond the double range.
double ReadDecimalDouble(const char* text);

// 0 to 15 for "0"-"9", "a"-"f" and "A"-"F"; -1 for any other character.
int HexDigitValue(QChar ch);
