#pragma once
// Wide text to the ANSI code page through one shared buffer. The buffer is not
// re-entrant: use or copy the result before the next conversion, one thread at
// a time.
#include <QString>
#include <QStringView>

constexpr int kAnsiTextBufferSize = 4096;
extern char g_AnsiTextBuffer[kAnsiTextBufferSize];

// Converts the text up to its first NUL (characters without a mapping become
// the default character) into g_AnsiTextBuffer and returns the buffer. A text
// that does not fit is cut to the whole characters that do, always terminated.
char* WideToAnsi(QStringView text);
inline char* WideToAnsi(const QString& text) { return WideToAnsi(QStringView(text)); }
