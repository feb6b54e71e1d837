/*
 * Checks the conversion between QString and bytes in numbered code pages, in both directions.
 * Valid text is compared with the bytes Python's codecs produce, so encoder and decoder are
 * measured against an outside result and not only against each other. Tables of hand-written rows
 * cover broken bytes, characters a page lacks and ISO 2022 escapes, and pseudo-random bytes check
 * that conversion does not fail. The WideToAnsi tests share one global buffer, so each result has
 * to be compared before the next call overwrites it.
 */
#include "platform/ansitext.h"
#include "platform/codepage.h"
#include "support/testsupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {


// One row feeds both sides: the text goes to Python under the codec name and to TextToBytes under
// the number. Code page 0 is expected to behave as cp1252.
struct CodecCase {
    int codePage;
    const char* pythonCodec;  // the independent encoder
    const char* text;         // UTF-8 source text
};

// Names and words in each code page's own script.
const CodecCase kCodecCases[] = {
    {0, "cp1252", "Müller^Zoë “Š” €"},
    {1252, "cp1252", "Œuvre^François – ™"},
    {874, "cp874", "สมชาย^ใจดี"},
    {932, "cp932", "山田^太郎=やまだ^たろう ﾔﾏﾀﾞ ①\\"},
    {949, "cp949", "홍^길동=洪^吉洞 똠"},
    {28591, "iso8859_1", "Ångström^Ñandú"},
    {28592, "iso8859_2", "Dvořák^Łukasz"},
    {28593, "iso8859_3", "Ĝis^Ħal"},
    {28594, "iso8859_4", "Ģirts^Ķēniņš"},
    {28595, "iso8859_5", "Люкceмбypг^Иван"},
    {28596, "iso8859_6", "قباني^لنزار"},
    {28597, "iso8859_7", "Διονυσιος^Ελλάδα"},
    {28598, "iso8859_8", "שרון^דבורה"},
    {28599, "iso8859_9", "Çağrı^Şükrü"},
    {54936, "gb18030", "王^小東=王^小东 𠀀"},
    {65001, "utf-8", "Wang^XiaoDong=王^小东 😀"},
};

}  // namespace

TEST(CodePage, MatchesPythonCodecsBothWays)
{
    VL_REQUIRE_TOOL("/usr/bin/python3");
    // The arguments alternate between codec and text, so a single Python process encodes the whole
    // table. Hex output keeps the raw bytes clear of the output encoding and of line splitting.
    QString script = "import sys\nfor codec, text in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                     "    print(text.encode(codec).hex())\n";
    QStringList args;
    for (const auto& c : kCodecCases) args << c.pythonCodec << QString::fromUtf8(c.text);
    const auto r = vltest::RunPython(script, args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Trimming removes the last newline, which would otherwise add an empty line and upset the
    // count below.
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Stops the test here on a mismatch, as the loop indexes the lines by row number.
    ASSERT_EQ(lines.size(), qsizetype(std::size(kCodecCases)));
    for (size_t i = 0; i < std::size(kCodecCases); ++i) {
        const auto& c = kCodecCases[i];
        const QString text = QString::fromUtf8(c.text);
        const QByteArray expected = QByteArray::fromHex(lines[qsizetype(i)].trimmed());
        bool usedDefault = true;
        QByteArray ours;
        ASSERT_TRUE(TextToBytes(c.codePage, text, ours, &usedDefault)) << c.codePage;
        EXPECT_EQ(ours.toHex(' '), expected.toHex(' ')) << c.codePage;
        EXPECT_FALSE(usedDefault) << c.codePage;
        // Decodes Python's bytes and not ours, so an encoding error cannot be hidden by a matching
        // decoding error.
        EXPECT_EQ(BytesToText(c.codePage, expected), text) << c.codePage;
    }
}

TEST(CodePage, InvalidInputIsReplacedAndConversionGoesOn)
{
    const struct {
        int codePage;
        // Some literals are split because a hex escape takes in every hex digit that follows:
        // without the split the letter b would become part of \xFF.
        QByteArray bytes;
        // Only the broken part is replaced. In 949 the lead byte C8 cannot pair with ^, so it
        // alone becomes U+FFFD and the ^ survives as the separator of name parts. A null text
        // marks a row that is checked only at its start and end.
        QString text;
    } cases[] = {
        {65001, "a\xFF" "b", QStringLiteral("a\uFFFDb")},
        {65001, "a\xE6\x97", QStringLiteral("a\uFFFD")},              // cut off at the end
        {65001, "\xED\xA0\x80" "x", QString()},                        // encoded surrogate: replaced, x kept
        {932, "\x85\x40" "A", QStringLiteral("\uFFFD@A")},             // unassigned lead keeps the ASCII byte
        {932, "A\x81", QStringLiteral("A\uFFFD")},                     // lead byte at the end
        {949, "\xC8" "^\xB1\xE6", QStringLiteral("\uFFFD^\uAE38")},
        {28593, "a\xA5" "b", QStringLiteral("a\uFFFDb")},              // hole of ISO 8859-3
        {1252, "\x81\x8D\x8F\x90\x9D\x80", QStringLiteral("\u0081\u008D\u008F\u0090\u009D\u20AC")},
        {0, "\xE9", QStringLiteral("\u00E9")},
    };
    for (const auto& c : cases) {
        QString text;
        // Replaced input still counts as success; the return value does not report it.
        ASSERT_TRUE(BytesToText(c.codePage, c.bytes, text)) << c.codePage;
        // Here the number of replacement characters is left open; the test asks only that the text
        // starts with one and that the x after the bad bytes is kept.
        if (c.text.isNull()) {
            EXPECT_TRUE(text.endsWith('x')) << c.codePage;
            EXPECT_TRUE(text.startsWith(QChar(0xFFFD))) << c.codePage;
        } else {
            EXPECT_EQ(text, c.text) << c.codePage << " " << c.bytes.toHex().constData();
        }
    }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefaultCharacter)
{
    const struct {
        int codePage;
        QString text;
        // The default character is a question mark, except in UTF-8, where a lone surrogate
        // becomes EF BF BD, the encoding of U+FFFD. A surrogate pair yields one question mark and
        // not two.
        QByteArray bytes;
        bool usedDefault;
    } cases[] = {
        {0, QStringLiteral("a日b"), "a?b", true},
        {1252, QStringLiteral("\u0081\u20AC"), "\x81\x80", false},
        {1252, QStringLiteral("x😀y"), "x?y", true},                    // a surrogate pair is one character
        {28591, QStringLiteral("Łódź"), "?\xF3" "d?", true},
        {28595, QStringLiteral("Иx"), "\xB8x", false},
        {932, QStringLiteral("한"), "?", true},
        {65001, QString(QChar(0xD800)) + 'a', "\xEF\xBF\xBD" "a", true},   // lone surrogate
        {50222, QStringLiteral("a한b"), "a?b", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so a call that leaves it untouched fails
        // the row.
        bool usedDefault = !c.usedDefault;
        QByteArray bytes;
        ASSERT_TRUE(TextToBytes(c.codePage, c.text, bytes, &usedDefault)) << c.codePage;
        EXPECT_EQ(bytes.toHex(' '), c.bytes.toHex(' ')) << c.codePage;
        EXPECT_EQ(usedDefault, c.usedDefault) << c.codePage;
    }
}

TEST(CodePage, UnsupportedCodePageFails)
{
    // Both outputs start filled, so finding them empty below shows that a failed call clears them.
    QString text = "x";
    QByteArray bytes = "x";
    EXPECT_FALSE(IsCodePageSupported(1250));
    EXPECT_FALSE(BytesToText(1250, "abc", text));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(TextToBytes(28600, u"abc", bytes));
    EXPECT_TRUE(bytes.isEmpty());
    for (int cp : {0, 874, 932, 949, 1252, 28591, 28595, 28599, 50222, 54936, 65001})
        EXPECT_TRUE(IsCodePageSupported(cp)) << cp;
    // Empty input succeeds. It leaves the text empty just as an unsupported page does, so only the
    // return value tells the two apart.
    EXPECT_TRUE(BytesToText(932, QByteArrayView(), text));
    EXPECT_TRUE(text.isEmpty());
}

TEST(CodePage, Iso2022JpDecodesEveryDesignation)
{
    const struct {
        // The spaces only group the bytes for the reader, as fromHex skips them. An escape selects
        // the set for the bytes after it: after 1b2849 the byte 31 is the katakana that 8-bit data
        // writes as b1, and after 1b2442 bytes are taken in pairs, so a single 3b gives one
        // U+FFFD.
        const char* hex;
        const char* text;
    } cases[] = {
        // JIS X 0208 with returns to ASCII, as in the DICOM Japanese examples
        {"59616d6164615e546172 6f753d1b24423b3345441b28425e1b244242404f3a1b28423d"
         "1b2442246424 5e24401b28425e1b2442243f246d24261b2842",
         "Yamada^Tarou=山田^太郎=やまだ^たろう"},
        {"1b24423b3345441b284a5e1b244242404f3a1b284a", "山田^太郎"},     // return by JIS-Roman
        {"1b2440 3b33 1b2842", "山"},                                    // JIS C 6226-1978 designation
        {"d4cfc0de5ec0dbb3", "ﾔﾏﾀﾞ^ﾀﾛｳ"},                                  // 8-bit katakana
        {"1b2949d4cf1b2842", "ﾔﾏ"},
        {"1b2849313233 1b2842", "ｱｲｳ"},                                  // katakana in G0
        {"0e31320f41", "ｱｲA"},                                           // SO/SI
        {"1b242844 3021 1b2842", "丂"},                                   // JIS X 0212
        {"1b2442 3b", "\xEF\xBF\xBD"},                                    // half a character
        {"1b2442 2921 1b2842 41", "\xEF\xBF\xBD" "A"},                       // unassigned row
        {"1b2a 41", "\x1b*A"},                                            // unknown escape passes through
    };
    for (const auto& c : cases) {
        QString text;
        ASSERT_TRUE(BytesToText(50222, QByteArray::fromHex(c.hex), text)) << c.hex;
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.hex;
    }
}

TEST(CodePage, Iso2022JpEncodingMatchesPython)
{
    VL_REQUIRE_TOOL("/usr/bin/python3");
    // The codec differs by row because plain iso2022_jp has neither JIS X 0212, needed for the
    // first character of the third row, nor half-width katakana, needed for the last row.
    const struct {
        const char* codec;
        const char* text;
    } cases[] = {
        {"iso2022_jp", "山田^太郎=やまだ^たろう"},
        {"iso2022_jp", "Yamada^Tarou"},
        {"iso2022_jp_1", "丂^山"},
        {"iso2022_jp_ext", "ｱｲｳ山"},
    };
    QStringList args;
    for (const auto& c : cases) args << c.codec << QString::fromUtf8(c.text);
    const auto r = vltest::RunPython("import sys\nfor c, t in zip(sys.argv[1::2], sys.argv[2::2]):\n"
                                     "    print(t.encode(c).hex())\n",
                                     args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QString text = QString::fromUtf8(cases[i].text);
        const QByteArray expected = QByteArray::fromHex(lines[qsizetype(i)].trimmed());
        EXPECT_EQ(TextToBytes(50222, text).toHex(' '), expected.toHex(' ')) << cases[i].text;
        // Also shows that half-width katakana come back as such and are not widened.
        EXPECT_EQ(BytesToText(50222, expected), text);
    }
}

TEST(AnsiText, ConvertsIntoTheSharedBuffer)
{
    // A null string gives an empty C string in the shared buffer, not a null pointer.
    char* first = WideToAnsi(QString());
    EXPECT_EQ(first, g_AnsiTextBuffer);
    EXPECT_STREQ(first, "");
    WideToAnsi(QStringLiteral("Müller"));
    EXPECT_STREQ(g_AnsiTextBuffer, "M\xFCller");
    WideToAnsi(QStringLiteral("ab"));                                  // overwrites the first result
    EXPECT_STREQ(g_AnsiTextBuffer, "ab");
    // The letter e followed by the combining accent U+0301 has to be joined first, since the code
    // page holds only the finished letter, E9. The Japanese character has no place there and
    // becomes a question mark.
    EXPECT_STREQ(WideToAnsi(QStringLiteral("Jos\u0065\u0301 日")), "Jos\xE9 ?");   // composed, then default char
    EXPECT_STREQ(WideToAnsi(QString("ab") + QChar(0) + "cd"), "ab");   // up to the first NUL
}

TEST(AnsiText, TooLongTextIsCutAndTerminated)
{
    // 4095 characters just fit, 4096 is the first length to be cut and 10000 is far beyond; strlen
    // also proves that the terminator is there.
    for (int length : {4095, 4096, 10000}) {
        const QString text(length, QChar('x'));
        const char* out = WideToAnsi(text);
        EXPECT_EQ(std::strlen(out), size_t(std::min(length, 4095))) << length;
    }
}

TEST(CodePage, ArbitraryBytesAlwaysConvert)
{
    // Random bytes (with escapes, shifts and lead bytes cut off anywhere) go
    // through every code page and back without failing.
    uint32_t seed = 12345;
    // A fixed seed and wrapping unsigned arithmetic give the same bytes on each run, so a failure
    // can be repeated.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int cp : {0, 874, 932, 949, 28591, 28593, 28598, 50222, 54936, 65001}) {
        for (int round = 0; round < 200; ++round) {
            QByteArray bytes;
            const int length = int(next() % 24);
            for (int i = 0; i < length; ++i) {
                const uint32_t r = next() >> 24;
                // About one byte in eight comes from the list of escape and shift characters. The
                // literal has 13 characters, and index 13 picks its terminating NUL, so NUL bytes
                // occur too. Other bytes below 32 are never produced.
                bytes.append(r < 32 ? char("\x1B$()BJI@D\x0E\x0F=^"[r % 14]) : char(r));
            }
            QString text;
            ASSERT_TRUE(BytesToText(cp, bytes, text)) << cp;
            // In ISO 2022 a non-empty input may hold nothing but escapes or shifts and rightly
            // decode to no text, so this page is left out.
            if (cp != 50222) {
                EXPECT_FALSE(text.isEmpty() && !bytes.isEmpty()) << cp;
            }
            QByteArray back;
            ASSERT_TRUE(TextToBytes(cp, text, back)) << cp;
            // Compares only whether text is left, as characters replaced on the way need not come
            // back the same.
            EXPECT_EQ(BytesToText(cp, back).size() > 0, !text.isEmpty()) << cp;
        }
    }
}
