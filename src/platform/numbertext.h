#pragma once
// Numbers read from typed and stored texts without the user's locale.
#include <QString>

// "%d" semantics: leading white space, an optional sign directly followed by
// digits, then anything; 0 when the text does not start with a number.
// Saturates at the 32-bit range instead of wrapping.
int ReadDecimalInt(const char* text);
int ReadDecimalInt(const QString& text);
