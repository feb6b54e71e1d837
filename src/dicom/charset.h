#pragma once
// Text values under a data set's Specific Character Set (0008,0005): the term
// table from defined terms to code pages, and decoding / encoding of values,
// with the three component groups of a person name under a multi-valued set.
#include <QString>
#include <cstdint>

// The code page of the first term-table row with a term found anywhere in the
// character-set text (case-sensitive); 0 (the ANSI code page) when the text is
// empty or no row matches.
int CharacterSetToCodePage(const QString& charset);

// Value bytes (NUL-terminated, may be null) to text. Under a multi-valued set
// a value with "=" is decoded group by group with the code page of the first,
// second and third value.
QString DecodeText(const char* bytes, const QString& charset);
// The whole value with the one code page of the set.
QString DecodeTextSingleSet(const char* bytes, const QString& charset);

// Text to a new NUL-terminated byte string (VLAlloc; the caller frees it with
// VLFree), or null when memory runs out. group and element name the element
// that will hold the value; the coding does not depend on them.
char* EncodeText(uint16_t group, uint16_t element, const QString& text, const QString& charset);
char* EncodeTextSingleSet(uint16_t group, uint16_t element, const QString& text, const QString& charset);

// The text without white space at both ends (what the C library's wide
// white-space test accepts: tab, line feed, vertical tab, form feed, carriage
// return, blank and the Unicode spaces other than the no-break ones).
bool IsWhiteSpaceChar(char16_t c);
QString TrimWhiteSpace(const QString& text);
