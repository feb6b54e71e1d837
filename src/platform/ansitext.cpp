/*
 * Converts wide text into one global buffer through TextToBytes and cuts it at 4095 bytes, which
 * leaves room for the terminator.
 */
#include "platform/ansitext.h"

#include "platform/codepage.h"

#include <algorithm>
#include <cstring>

char g_AnsiTextBuffer[kAnsiTextBufferSize];

char* WideToAnsi(QStringView text)
{
    g_AnsiTextBuffer[0] = '\0';
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text = text.left(nul);
    QByteArray bytes;
    // Composition is on, so an e followed by a combining acute becomes the single byte E9.
    TextToBytes(kAnsiCodePage, text, bytes, nullptr, TextToBytesOptions{true});
    // The ANSI code page is single-byte, so any cut falls between characters.
    const qsizetype n = std::min<qsizetype>(bytes.size(), kAnsiTextBufferSize - 1);
    std::memcpy(g_AnsiTextBuffer, bytes.constData(), size_t(n));
    g_AnsiTextBuffer[n] = '\0';
    return g_AnsiTextBuffer;
}
