/*
 * Converts between 8-bit text and UTF-16. BytesToText and TextToBytes pick one of three routes by
 * code page: a built-in table for Windows-1252, an escape-sequence state machine for ISO 2022 JP,
 * and iconv for the rest. The state machine also leans on iconv, handing it EUC-JP one character
 * at a time. Descriptors come from a per-thread cache that resets them on reuse. The internal
 * converters append to their output or set a flag without clearing it, so the public functions
 * prepare both before calling them.
 */
#include "platform/codepage.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <map>
#include <string>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Windows-1252 bytes 80-9F; the five holes map to the C1 controls, as Windows does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Null means that iconv is not used for this page by name. That includes 1252 and 50222, so
// callers must handle those two before asking.
const char* IconvName(int codePage)
{
    switch (codePage) {
    case 874: return "CP874";
    case 932: return "CP932";
    case 949: return "CP949";
    case 54936: return "GB18030";
    case 65001: return "UTF-8";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28593: return "ISO-8859-3";
    case 28594: return "ISO-8859-4";
    case 28595: return "ISO-8859-5";
    case 28596: return "ISO-8859-6";
    case 28597: return "ISO-8859-7";
    case 28598: return "ISO-8859-8";
    case 28599: return "ISO-8859-9";
    default: return nullptr;
    }
}

// Conversion descriptors are not safe to share between threads: each thread
// keeps its own, opened on first use.
class IconvCache {
public:
    // Runs when the thread ends. Failed opens are never stored, so each entry is a valid
    // descriptor.
    ~IconvCache()
    {
        for (auto& [key, cd] : m_open) iconv_close(cd);
    }
    iconv_t Get(const char* to, const char* from)
    {
        // The direction is part of the key: decoding code page 932 uses "UTF-16LE<CP932", while
        // encoding uses "CP932<UTF-16LE".
        std::string key = std::string(to) + '<' + from;
        auto it = m_open.find(key);
        // A reused descriptor may still hold state from a conversion that stopped early, which
        // would otherwise leak into the next text.
        if (it != m_open.end()) {
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return it->second;
        }
        iconv_t cd = iconv_open(to, from);
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        m_open.emplace(std::move(key), cd);
        return cd;
    }
private:
    std::map<std::string, iconv_t> m_open;
};

// The cache keeps ownership: callers must not close the result or pass it to another thread.
// Asking again for the same pair returns the same descriptor and resets it, so two conversions of
// one pair cannot be interleaved.
iconv_t Descriptor(const char* to, const char* from)
{
    thread_local IconvCache cache;
    return cache.Get(to, from);
}

// iconv_open reports failure as -1 cast to the descriptor type, so a null test would miss it.
bool IsBad(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

// How many bytes an undecodable sequence at p spans: a double-byte lead with a
// non-ASCII trail goes as a pair; otherwise one byte, so that an ASCII byte
// (a delimiter, say) after a stray lead byte survives.
size_t BadSequenceLength(int codePage, const unsigned char* p, size_t left)
{
    // In code page 932, 81 followed by 5C gives 1, so the backslash is decoded on its own, while
    // 81 followed by AD gives 2.
    if (left < 2 || p[1] < 0x80) return 1;
    const unsigned char lead = p[0];
    switch (codePage) {
    case 932:
        return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && p[1] <= 0xFC ? 2 : 1;
    case 949:
    case 54936:
        return lead >= 0x81 && lead <= 0xFE && p[1] <= 0xFE ? 2 : 1;
    default:
        return 1;
    }
}

void AppendUtf16Le(QString& text, const char* data, size_t bytes)
{
    const qsizetype start = text.size();
    // Growing may move the string's storage, so the output pointer is taken only afterwards.
    text.resize(start + qsizetype(bytes / 2));
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + start;
    // Pairs are joined low byte first whatever the host's byte order: AC 20 becomes U+20AC.
    for (size_t i = 0; i + 1 < bytes; i += 2)
        out[i / 2] = char16_t(static_cast<unsigned char>(data[i]) | (static_cast<unsigned char>(data[i + 1]) << 8));
}

// Decodes through iconv into UTF-16, replacing what cannot be decoded.
bool IconvDecode(int codePage, const char* charset, QByteArrayView bytes, QString& text)
{
    // Naming the byte order keeps iconv from putting a byte order mark in front of the text.
    iconv_t cd = Descriptor("UTF-16LE", charset);
    if (IsBad(cd)) return false;
    text.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char buffer[4096];
    while (true) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // With no input left, the call passes null input, which makes the converter write out
        // anything it still holds.
        const size_t r = inLeft ? iconv(cd, &in, &inLeft, &out, &outLeft) : iconv(cd, nullptr, nullptr, &out, &outLeft);
        // Saved at once, because appending below may allocate and change errno.
        const int err = errno;
        // Appended before the result is examined: on an error the buffer still holds the good text
        // that came before the bad bytes.
        AppendUtf16Le(text, buffer, sizeof buffer - outLeft);
        if (r != size_t(-1)) {
            if (inLeft == 0) {
                // flush any pending state, then done
                out = buffer;
                outLeft = sizeof buffer;
                iconv(cd, nullptr, nullptr, &out, &outLeft);
                AppendUtf16Le(text, buffer, sizeof buffer - outLeft);
                return true;
            }
            continue;
        }
        // The buffer was full. iconv has already advanced in and inLeft, so the next pass goes on
        // from there with an empty buffer.
        if (err == E2BIG) continue;
        // EILSEQ (invalid sequence) or EINVAL (cut off at the end)
        if (err == EINVAL) {
            // Nothing follows an incomplete sequence at the end, so one replacement stands for all
            // the bytes left.
            text.append(QChar(kReplacement));
            return true;
        }
        // iconv leaves in at the start of the sequence it refused, so the skip is measured from
        // there.
        const size_t skip = BadSequenceLength(codePage, reinterpret_cast<const unsigned char*>(in), inLeft);
        text.append(QChar(kReplacement));
        in += skip;
        inLeft -= skip;
        // Decoding resumes from the initial state, not from whatever the bad sequence left behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0) return true;
    }
}

// Writes each unit low byte first to match the "UTF-16LE" that the encoders name, on any host.
void ToUtf16Le(QStringView text, QByteArray& units)
{
    units.resize(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        units[2 * i] = char(u & 0xFF);
        units[2 * i + 1] = char(u >> 8);
    }
}

// Encodes through iconv from UTF-16, putting the default character in place of
// each code point the code page lacks (and of each lone surrogate).
bool IconvEncode(const char* charset, QStringView text, QByteArray& bytes, bool& usedDefault, const QByteArray& defaultChar)
{
    // Output is appended and usedDefault is only ever set to true, so the caller must start with
    // empty bytes and a false flag.
    iconv_t cd = Descriptor(charset, "UTF-16LE");
    if (IsBad(cd)) return false;
    QByteArray units;
    ToUtf16Le(text, units);
    char* in = units.data();
    size_t inLeft = size_t(units.size());
    char buffer[4096];
    while (true) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // When a replaced character was the last one, no input is left; the 0 then counts as
        // success and the loop ends through the flush below.
        const size_t r = inLeft ? iconv(cd, &in, &inLeft, &out, &outLeft) : 0;
        const int err = errno;
        bytes.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (r != size_t(-1)) {
            if (inLeft == 0) {
                out = buffer;
                outLeft = sizeof buffer;
                iconv(cd, nullptr, nullptr, &out, &outLeft);
                bytes.append(buffer, qsizetype(sizeof buffer - outLeft));
                return true;
            }
            continue;
        }
        if (err == E2BIG) continue;
        usedDefault = true;
        bytes.append(defaultChar);
        if (err == EINVAL) return true;  // a high surrogate at the very end
        size_t skip = 2;
        // A valid pair is skipped whole, so U+1F600 (D83D DE00) yields one default character
        // instead of two. A lone surrogate moves on by a single unit.
        if (inLeft >= 4) {
            const unsigned hi = static_cast<unsigned char>(in[0]) | (static_cast<unsigned char>(in[1]) << 8);
            const unsigned lo = static_cast<unsigned char>(in[2]) | (static_cast<unsigned char>(in[3]) << 8);
            if (hi >= 0xD800 && hi <= 0xDBFF && lo >= 0xDC00 && lo <= 0xDFFF) skip = 4;
        }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
}

// ---- Windows-1252 (by table: iconv refuses its five unassigned bytes) ----

void DecodeCp1252(QByteArrayView bytes, QString& text)
{
    // Each byte becomes exactly one UTF-16 unit, so the final size is known in advance.
    text.resize(bytes.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
    }
}

void EncodeCp1252(QStringView text, QByteArray& bytes, bool& usedDefault)
{
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // In these ranges the byte equals the code point. U+0080 to U+009F must go through the
        // table: U+0081 is found there, but U+0080 is not and becomes "?".
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            bytes.append(char(u));
            continue;
        }
        int found = -1;
        // The index gives the byte: U+2122 sits at 25, so it becomes 99 hex.
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == u) found = k;
        if (found >= 0) {
            bytes.append(char(0x80 + found));
            continue;
        }
        // a surrogate pair is one character: one default character
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        bytes.append('?');
        usedDefault = true;
    }
}

// ---- ISO 2022 JP: escape sequences over EUC-JP ----
//
// Decoding keeps the designation of G0 (ASCII or JIS-Roman, JIS X 0201
// katakana, JIS X 0208, JIS X 0212) and the SO/SI shift, and turns each
// character into its EUC-JP bytes for iconv. Katakana also come as 8-bit bytes
// A1-DF (G1 designated by ESC ) I), as DICOM's ISO 2022 IR 13 uses them.

enum class JisMode { Ascii, Kana, X0208, X0212 };

// Decodes one EUC-JP character. Any failure collapses to a single U+FFFD, even where IconvDecode
// would have produced one for each bad byte.
QString DecodeEucJpUnit(const char* unit, size_t length)
{
    QString one;
    if (!IconvDecode(0, "EUC-JP", QByteArrayView(unit, qsizetype(length)), one) || one.isEmpty() ||
        one.contains(QChar(kReplacement)))
        return QString(QChar(kReplacement));
    return one;
}

bool DecodeIso2022Jp(QByteArrayView bytes, QString& text)
{
    // Testing the converter first means failure is reported before any text is produced; later
    // failures can then be treated as bad characters.
    if (IsBad(Descriptor("UTF-16LE", "EUC-JP"))) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    JisMode mode = JisMode::Ascii;
    bool shifted = false;  // SO .. SI: katakana
    text.reserve(n);
    // Gives -1 past the end, so an escape sequence cut short matches none of the patterns and
    // nothing is read beyond the input.
    auto at = [&](qsizetype k) -> int { return k < n ? p[k] : -1; };
    // The order of the tests matters: escapes, shifts, 8-bit bytes and controls are handled alike
    // in every mode, and only the remaining bytes 21 to 7E depend on the designation.
    for (qsizetype i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b == 0x1B) {
            const int c1 = at(i + 1), c2 = at(i + 2), c3 = at(i + 3);
            if (c1 == '(' && (c2 == 'B' || c2 == 'J')) { mode = JisMode::Ascii; i += 3; continue; }
            if (c1 == '(' && c2 == 'I') { mode = JisMode::Kana; i += 3; continue; }
            if (c1 == '$' && (c2 == 'B' || c2 == '@')) { mode = JisMode::X0208; i += 3; continue; }
            if (c1 == '$' && c2 == '(' && c3 == 'D') { mode = JisMode::X0212; i += 4; continue; }
            if (c1 == '$' && c2 == '(' && c3 == 'B') { mode = JisMode::X0208; i += 4; continue; }
            if (c1 == ')' && c2 == 'I') { i += 3; continue; }              // katakana into G1 (8-bit bytes)
            if (c1 == '&' && c2 == '@') { i += 3; continue; }              // JIS X 0208 revision announcer
            text.append(QChar(0x1B));                                       // unknown: passes as a control
            ++i;
            continue;
        }
        if (b == 0x0E) { shifted = true; ++i; continue; }
        if (b == 0x0F) { shifted = false; ++i; continue; }
        if (b >= 0xA1 && b <= 0xDF) {  // 8-bit half-width katakana
            // B1 becomes U+FF71, for example.
            text.append(QChar(char16_t(0xFF61 + (b - 0xA1))));
            ++i;
            continue;
        }
        if (b >= 0x80) { text.append(QChar(kReplacement)); ++i; continue; }
        // Controls and blanks pass through without touching mode, so a line break between two-byte
        // characters does not end the designation.
        if (b < 0x21 || b == 0x7F) { text.append(QChar(char16_t(b))); ++i; continue; }
        if (shifted || mode == JisMode::Kana) {
            // The 7-bit form uses 21 to 5F for the same 63 characters: 31 becomes U+FF71. Bytes
            // from 60 up have no katakana.
            text.append(b <= 0x5F ? QChar(char16_t(0xFF61 + (b - 0x21))) : QChar(kReplacement));
            ++i;
            continue;
        }
        if (mode == JisMode::Ascii) { text.append(QChar(char16_t(b))); ++i; continue; }
        const int t = at(i + 1);
        // Only the first byte is dropped, so that an escape or control in second place is still
        // acted on.
        if (t < 0x21 || t > 0x7E) { text.append(QChar(kReplacement)); ++i; continue; }
        char unit[3];
        size_t len = 0;
        // EUC-JP marks JIS X 0212 with a leading 8F and sets the high bit on both bytes. In JIS X
        // 0208, 30 21 becomes B0 A1, which decodes to U+4E9C.
        if (mode == JisMode::X0212) unit[len++] = char(0x8F);
        unit[len++] = char(b | 0x80);
        unit[len++] = char(t | 0x80);
        text.append(DecodeEucJpUnit(unit, len));
        i += 2;
    }
    return true;
}

// Encoding designates JIS X 0208 (ESC $ B), JIS X 0212 (ESC $ ( D) or
// half-width katakana (ESC ( I) as each character needs, and returns to ASCII
// (ESC ( B) before ASCII and at the end.
bool EncodeIso2022Jp(QStringView text, QByteArray& bytes, bool& usedDefault)
{
    iconv_t cd = Descriptor("EUC-JP", "UTF-16LE");
    if (IsBad(cd)) return false;
    // Mirrors what a reader of the output has designated so far; it must change only together with
    // an emitted escape, as designate does.
    JisMode mode = JisMode::Ascii;
    auto designate = [&](JisMode m) {
        // A run of characters from one set therefore carries a single escape in front.
        if (m == mode) return;
        switch (m) {
        case JisMode::Ascii: bytes.append("\x1B(B", 3); break;
        case JisMode::Kana: bytes.append("\x1B(I", 3); break;
        case JisMode::X0208: bytes.append("\x1B$B", 3); break;
        case JisMode::X0212: bytes.append("\x1B$(D", 4); break;
        }
        mode = m;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            designate(JisMode::Ascii);
            bytes.append(char(u));
            continue;
        }
        // Katakana are handled before EUC-JP is tried, since that would encode them as 8E and a
        // byte, a form that no branch below accepts.
        if (u >= 0xFF61 && u <= 0xFF9F) {
            designate(JisMode::Kana);
            bytes.append(char(0x21 + (u - 0xFF61)));
            continue;
        }
        qsizetype units = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) units = 2;
        QByteArray euc;
        bool missing = false;
        // One character at a time with an empty default, so an unmappable one leaves euc empty and
        // sets missing; the "?" is then added below under ASCII.
        IconvEncode("EUC-JP", text.mid(i, units), euc, missing, QByteArray());
        i += units - 1;
        const auto* e = reinterpret_cast<const unsigned char*>(euc.constData());
        // Two bytes from A1 up are JIS X 0208. Clearing the high bits gives the 7-bit form, so B0
        // A1 goes out as 30 21.
        if (!missing && euc.size() == 2 && e[0] >= 0xA1) {
            designate(JisMode::X0208);
            bytes.append(char(e[0] & 0x7F));
            bytes.append(char(e[1] & 0x7F));
        } else if (!missing && euc.size() == 3 && e[0] == 0x8F) {
            designate(JisMode::X0212);
            bytes.append(char(e[1] & 0x7F));
            bytes.append(char(e[2] & 0x7F));
        } else if (!missing && euc.size() == 1) {
            designate(JisMode::Ascii);
            bytes.append(euc);
        } else {
            designate(JisMode::Ascii);
            bytes.append('?');
            usedDefault = true;
        }
    }
    // Whatever is appended after this text can then count on ASCII being in force.
    designate(JisMode::Ascii);
    return true;
}

}  // namespace

bool IsCodePageSupported(int codePage)
{
    return codePage == 0 || codePage == kAnsiCodePage || codePage == codepage::kIso2022Jp ||
           IconvName(codePage) != nullptr;
}

bool BytesToText(int codePage, QByteArrayView bytes, QString& text)
{
    // The ISO 2022 JP and iconv routes append, so old content has to go first.
    text.clear();
    if (codePage == 0 || codePage == kAnsiCodePage) {
        DecodeCp1252(bytes, text);
        return true;
    }
    if (codePage == codepage::kIso2022Jp) {
        if (!DecodeIso2022Jp(bytes, text)) { text.clear(); return false; }
        return true;
    }
    const char* name = IconvName(codePage);
    if (!name) return false;
    // Empty input succeeds here without opening a converter.
    if (bytes.isEmpty()) return true;
    if (!IconvDecode(codePage, name, bytes, text)) {
        text.clear();
        return false;
    }
    return true;
}

QString BytesToText(int codePage, QByteArrayView bytes)
{
    QString text;
    BytesToText(codePage, bytes, text);
    return text;
}

bool TextToBytes(int codePage, QStringView text, QByteArray& bytes, bool* usedDefaultChar, TextToBytesOptions options)
{
    bytes.clear();
    bool usedDefault = false;
    // Declared at this level because text becomes a view into it and is used until the encoding is
    // done.
    QString composed;
    if (options.composite) {
        composed = text.toString().normalized(QString::NormalizationForm_C);
        text = composed;
    }
    bool ok = true;
    if (codePage == 0 || codePage == kAnsiCodePage) {
        EncodeCp1252(text, bytes, usedDefault);
    } else if (codePage == codepage::kIso2022Jp) {
        ok = EncodeIso2022Jp(text, bytes, usedDefault);
    } else if (const char* name = IconvName(codePage)) {
        // UTF-8 can hold every character, so its default stands in only for lone surrogates.
        const QByteArray defaultChar = codePage == codepage::kUtf8 ? QByteArray("\xEF\xBF\xBD") : QByteArray("?");
        ok = text.isEmpty() || IconvEncode(name, text, bytes, usedDefault, defaultChar);
    } else {
        ok = false;
    }
    // After a failure neither partial bytes nor a stale flag reaches the caller.
    if (!ok) {
        bytes.clear();
        usedDefault = false;
    }
    if (usedDefaultChar) *usedDefaultChar = usedDefault;
    return ok;
}

// Uses the default options, so decomposed sequences are encoded as they stand.
QByteArray TextToBytes(int codePage, QStringView text, bool* usedDefaultChar)
{
    QByteArray bytes;
    TextToBytes(codePage, text, bytes, usedDefaultChar);
    return bytes;
}
