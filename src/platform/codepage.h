#pragma once
// Conversion between 8-bit text in a numbered code page (Windows code-page
// identifiers) and UTF-16. Invalid or unmappable input never stops a
// conversion: bad bytes decode to U+FFFD and characters a code page lacks
// encode to its default character ("?"; U+FFFD's bytes for UTF-8).
//
// Supported code pages: 0 and 1252 (Windows-1252, the ANSI code page here),
// 874, 932 (Windows-31J), 949 (Unified Hangul Code), 28591-28599
// (ISO 8859-1..9), 50222 (ISO 2022 JP with JIS X 0208/0212 and half-width
// katakana), 54936 (GB 18030) and 65001 (UTF-8).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The one ANSI code page of the program, also what code page 0 stands for.
constexpr int kAnsiCodePage = 1252;

namespace codepage {
constexpr int kDefault = 0;
constexpr int kThai = 874;
constexpr int kJapaneseShiftJis = 932;
constexpr int kKorean = 949;
constexpr int kWindows1252 = 1252;
constexpr int kIso8859_1 = 28591;
constexpr int kIso8859_9 = 28599;
constexpr int kIso2022Jp = 50222;
constexpr int kGb18030 = 54936;
constexpr int kUtf8 = 65001;
}  // namespace codepage

bool IsCodePageSupported(int codePage);

// Bytes to text. False (and an empty text) only for an unsupported code page.
bool BytesToText(int codePage, QByteArrayView bytes, QString& text);
// Convenience form: empty for an unsupported code page.
QString BytesToText(int codePage, QByteArrayView bytes);

struct TextToBytesOptions {
    // Compose decomposed sequences (base + combining mark) first, so that a
    // code page with the precomposed letter gets it.
    bool composite = false;
};

// Text to bytes. False (and no bytes) only for an unsupported code page.
// usedDefaultChar, when given, is set to whether any character had no mapping.
bool TextToBytes(int codePage, QStringView text, QByteArray& bytes, bool* usedDefaultChar = nullptr,
                 TextToBytesOptions options = {});
// Convenience form: empty for an unsupported code page.
QByteArray TextToBytes(int codePage, QStringView text, bool* usedDefaultChar = nullptr);
