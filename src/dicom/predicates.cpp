/*
 * Answers questions about a parsed header: how its pixel data is encoded, how its samples are to
 * be read as colour, and which modality made it. Transfer syntax questions compare the trimmed
 * (0002,0010) with fixed UID lists. Colour questions all go through PhotometricKind, which decodes
 * (0028,0004) and remembers the last result under a lock. Where that element is absent, some of
 * them fall back on the sample count, the bit depth and the palette pointer, so the pixel module
 * has to be read before they are asked. ExtractPalette and EstimateDecodedSize build on the same
 * answers, and two free functions tidy and check UIDs.
 */
#include "dicom/predicates.h"

#include "dicom/charset.h"
#include "dicom/dicomheader.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

// The row count is fixed at kTransferSyntaxCount: a surplus row does not compile, while a missing
// one leaves a row of empty strings at the end. Each text must fit its 256-byte array with the
// closing zero. The predicates do not consult this table but the UID lists further down, so a
// syntax added here is not recognised by them until it is put in a list as well.
const TransferSyntaxRow g_TransferSyntaxTable[kTransferSyntaxCount] = {
    {"1.2.840.10008.1.2", "Implicit VR Little Endian"},
    {"1.2.840.10008.1.2.1", "Explicit VR Little Endian"},
    {"1.2.840.10008.1.2.1.99", "Deflated Explicit VR Little Endian Transfer Syntax"},
    {"1.2.840.10008.1.2.2", "Explicit VR Big Endian"},
    {"1.2.840.10008.1.2.4.50", "JPEG Baseline (Process 1)"},
    {"1.2.840.10008.1.2.4.51", "JPEG Extended (Process 2 & 4)"},
    {"1.2.840.10008.1.2.4.52", "JPEG Extended (Process 3 & 5)"},
    {"1.2.840.10008.1.2.4.53", "JPEG Spectral Selection, Non-Hierarchical (Process 6 & 8)"},
    {"1.2.840.10008.1.2.4.54", "JPEG Spectral Selection, Non-Hierarchical (Process 7 & 9)"},
    {"1.2.840.10008.1.2.4.55", "JPEG Full Progression, Non-Hierarchical (Process 10 & 12)"},
    {"1.2.840.10008.1.2.4.56", "JPEG Full Progression, Non-Hierarchical (Process 11 & 13)"},
    {"1.2.840.10008.1.2.4.57", "JPEG Lossless, Non-Hierarchical (Process 14)"},
    {"1.2.840.10008.1.2.4.58", "JPEG Lossless, Non-Hierarchical (Process 15)"},
    {"1.2.840.10008.1.2.4.59", "JPEG Extended, Hierarchical (Process 16 & 18)"},
    {"1.2.840.10008.1.2.4.60", "JPEG Extended, Hierarchical (Process 17 & 19)"},
    {"1.2.840.10008.1.2.4.61", "JPEG Spectral Selection, Hierarchical (Process 20 & 22)"},
    {"1.2.840.10008.1.2.4.62", "JPEG Spectral Selection, Hierarchical (Process 21 & 23)"},
    {"1.2.840.10008.1.2.4.63", "JPEG Full Progression, Hierarchical (Process 24 & 26)"},
    {"1.2.840.10008.1.2.4.64", "JPEG Full Progression, Hierarchical (Process 25 & 27)"},
    {"1.2.840.10008.1.2.4.65", "JPEG Lossless, Hierarchical(Process 28)"},
    {"1.2.840.10008.1.2.4.66", "JPEG Lossless, Hierarchical (Process 29)"},
    {"1.2.840.10008.1.2.4.70",
     "JPEG Lossless, Non-Hierarchical,First-Order Prediction (Process 14 [Selection Value 1])"},
    {"1.2.840.10008.1.2.4.90", "JPEG 2000 Image Compression (Lossless Only)"},
    {"1.2.840.10008.1.2.4.91", "JPEG 2000 Image Compression"},
    {"1.2.840.10008.1.2.5", "RLE Lossless"},
};

namespace {

// The UID equals one of uids, ignoring case: they are digits and dots, which have no case,
// so that is equality.
bool UidIsOneOf(const QString& uid, std::initializer_list<const char*> uids)
{
    for (const char* candidate : uids)
        if (uid == QLatin1String(candidate)) return true;
    return false;
}

// The trimmed value text of the first top-level (0002,0010); null without the element.
QString TransferSyntaxText(const CDicomHeader& header)
{
    // Element (0002,0010) belongs to the file meta group, so a bare data set normally has none,
    // and callers take the null text as "no label".
    const CDicomTag* tag = header.FindTag(0x0002, 0x0010);
    return tag ? TrimWhiteSpace(tag->GetValueText(QString())) : QString();
}

// The trimmed value text of the first top-level (0002,0010) is one of uids; false without the
// element.
bool TransferSyntaxIsOneOf(const CDicomHeader& header, std::initializer_list<const char*> uids)
{
    const QString uid = TransferSyntaxText(header);
    return !uid.isNull() && UidIsOneOf(uid, uids);
}

// These lists are what the predicates and IsNativeTransferSyntax go by. A further list has to be
// named in the loop of IsNativeTransferSyntax too, or data in its syntaxes would count as native.
constexpr std::initializer_list<const char*> kRLE = {"1.2.840.10008.1.2.5"};
constexpr std::initializer_list<const char*> kJPEGLossy = {
    "1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.52", "1.2.840.10008.1.2.4.53",
    "1.2.840.10008.1.2.4.54", "1.2.840.10008.1.2.4.55", "1.2.840.10008.1.2.4.56", "1.2.840.10008.1.2.4.60",
    "1.2.840.10008.1.2.4.61", "1.2.840.10008.1.2.4.62", "1.2.840.10008.1.2.4.63", "1.2.840.10008.1.2.4.64"};
constexpr std::initializer_list<const char*> kJPEGLossless = {"1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.58",
                                                              "1.2.840.10008.1.2.4.59", "1.2.840.10008.1.2.4.65",
                                                              "1.2.840.10008.1.2.4.66", "1.2.840.10008.1.2.4.70"};
constexpr std::initializer_list<const char*> kJPEGLSLossy = {"1.2.840.10008.1.2.4.81"};
constexpr std::initializer_list<const char*> kJPEGLSLossless = {"1.2.840.10008.1.2.4.80"};
constexpr std::initializer_list<const char*> kJPEG2000Lossy = {"1.2.840.10008.1.2.4.91"};
constexpr std::initializer_list<const char*> kJPEG2000Lossless = {"1.2.840.10008.1.2.4.90"};

// Missing is never returned from here: a term outside the table, or an empty value, gives Other.
// Callers rely on that to tell an absent element from an unknown one.
MCPhotometric DecodePhotometric(const CDicomTag& tag)
{
    static const struct { const char* term; MCPhotometric kind; } kTerms[] = {
        {"MONOCHROME1", MCPhotometric::Monochrome1}, {"MONOCHROME2", MCPhotometric::Monochrome2},
        {"PALETTE COLOR", MCPhotometric::PaletteColor}, {"RGB", MCPhotometric::RGB},
        {"ARGB", MCPhotometric::ARGB}, {"RGBA", MCPhotometric::RGBA}, {"HSV", MCPhotometric::HSV},
        {"CMYK", MCPhotometric::CMYK}, {"YBR_FULL", MCPhotometric::YBRFull},
        {"YBR_FULL_422", MCPhotometric::YBRFull422}, {"YBR_PARTIAL_422", MCPhotometric::YBRPartial422},
        {"YBR_ICT", MCPhotometric::YBRICT}, {"YBR_RCT", MCPhotometric::YBRRCT},
    };
    // A short CS value of ASCII reads as its own bytes under every character set: compared
    // as bytes, without texts (once per header read).
    std::string_view ascii;
    if (tag.GetVRKey() == CDicomVR::KeyOf("CS") && tag.GetData() && tag.GetLength() < 128
        && tag.GetTrimmedAscii(ascii)) {
        for (const auto& t : kTerms)
            if (ascii == t.term) return t.kind;
        // No second try through the text path is needed, since decoding would give these same
        // ASCII characters.
        return MCPhotometric::Other;
    }
    // Values under another VR, of 128 bytes or more, or not plain ASCII are decoded to text first
    // and then matched against the same terms.
    const QString text = TrimWhiteSpace(tag.GetValueText(QString()));
    for (const auto& t : kTerms)
        if (text == QLatin1String(t.term)) return t.kind;
    return MCPhotometric::Other;
}

// A value whose decoding cannot depend on anything but its bytes and VR:
// printable ASCII (and NUL) under a two-letter VR, short enough to keep.
bool IsMemoable(const CDicomTag& tag, uint32_t length, const uint8_t* data, size_t room)
{
    // The limit of room is what keeps the later memcpy inside the memo's array. An undefined
    // length is the largest 32-bit value, so it is turned away here as well.
    if (tag.GetVRKey() == 0 || !data || length == 0 || length > room) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (data[i] != 0 && (data[i] < 0x20 || data[i] > 0x7E)) return false;
    return true;
}

// The photometric interpretation compared exactly; *present tells whether the
// data set has (0028,0004) at all.
bool PhotometricIs(const CDicomHeader& header, MCPhotometric term, bool* present = nullptr)
{
    // Missing comes back only when the element is absent. An unrecognised term gives Other and
    // still counts as present, which keeps the callers' fallbacks from overriding what the data
    // set states.
    const MCPhotometric kind = header.PhotometricKind();
    if (present) *present = kind != MCPhotometric::Missing;
    return kind == term;
}

bool ModalityIs(const CDicomHeader& header, const char* code)
{
    // Case is ignored, so "us" counts as "US". MayBeUltrasound in the reader skips this call when
    // the value holds neither 'U' nor 'u', and so depends on the comparison staying this strict.
    return header.GetModality().compare(QLatin1String(code), Qt::CaseInsensitive) == 0;
}

// Copies up to 256 entries of a palette table; entries the table lacks are 0.
void CopyPaletteEntries(uint8_t* table, uint32_t entries, int32_t* target)
{
    // A null table counts as having no entries. With 16 entries, targets 0 to 15 are copied and 16
    // to 255 become 0; with 4096, only the first 256 are used.
    const uint32_t available = table ? std::min<uint32_t>(entries, 256) : 0;
    for (uint32_t i = 0; i < 256; ++i) target[i] = i < available ? table[i] : 0;
    // The table is owned by this function once passed in, and is released whether or not it held
    // entries. The caller must not use it afterwards.
    VLFree(table);
}

}  // namespace

// Without a (0002,0010) this predicate and the six below are all false, so an unlabelled data set
// is never reported as compressed.
bool CDicomHeader::IsRLE() const { return TransferSyntaxIsOneOf(*this, kRLE); }
bool CDicomHeader::IsJPEGLossy() const { return TransferSyntaxIsOneOf(*this, kJPEGLossy); }
bool CDicomHeader::IsJPEGLossless() const { return TransferSyntaxIsOneOf(*this, kJPEGLossless); }
bool CDicomHeader::IsJPEGLSLossy() const { return TransferSyntaxIsOneOf(*this, kJPEGLSLossy); }
bool CDicomHeader::IsJPEGLSLossless() const { return TransferSyntaxIsOneOf(*this, kJPEGLSLossless); }
bool CDicomHeader::IsJPEG2000Lossy() const { return TransferSyntaxIsOneOf(*this, kJPEG2000Lossy); }
bool CDicomHeader::IsJPEG2000Lossless() const { return TransferSyntaxIsOneOf(*this, kJPEG2000Lossless); }

bool CDicomHeader::IsNativeTransferSyntax() const
{
    // None of the encapsulated syntaxes is big endian, so the byte order alone settles it and the
    // label need not be decoded.
    if (!m_bLittleEndian) return true;
    // The value decoded once for every encapsulated syntax (this runs per element while writing).
    const QString uid = TransferSyntaxText(*this);
    if (uid.isNull()) return true;
    for (const auto& uids : {kRLE, kJPEGLossy, kJPEGLossless, kJPEGLSLossy, kJPEGLSLossless, kJPEG2000Lossy,
                             kJPEG2000Lossless})
        if (UidIsOneOf(uid, uids)) return false;
    // Native here means "in none of the seven lists". The deflated syntax therefore counts as
    // native, as does a UID that no list knows.
    return true;
}

// The memo is keyed by the value's VR, length and bytes, not by the tag's address. Editing or
// replacing the element therefore needs no explicit reset: the next call finds a mismatch and
// decodes again.
MCPhotometric CDicomHeader::PhotometricKind() const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0004);
    if (!tag) return MCPhotometric::Missing;
    const uint32_t length = tag->GetLength();
    const uint8_t* data = tag->GetData();
    const bool memoable = IsMemoable(*tag, length, data, sizeof m_PhotometricMemo.bytes);
    if (memoable) {
        // The lock covers only the comparison, not the decoding below. Two threads that miss
        // together both decode, which costs time but gives the same kind, and each stores a
        // complete record under the lock.
        const std::lock_guard<std::mutex> lock(m_PhotometricLock);
        const PhotometricMemo& m = m_PhotometricMemo;
        if (m.valid && m.vrKey == tag->GetVRKey() && m.length == length && std::memcmp(m.bytes, data, length) == 0)
            return m.kind;
    }
    const MCPhotometric kind = DecodePhotometric(*tag);
    if (memoable) {
        const std::lock_guard<std::mutex> lock(m_PhotometricLock);
        // All fields change under one lock, so a reader never sees the kind of one value beside
        // the bytes of another.
        PhotometricMemo& m = m_PhotometricMemo;
        m.valid = true;
        m.vrKey = tag->GetVRKey();
        m.length = length;
        std::memcpy(m.bytes, data, length);
        m.kind = kind;
    }
    return kind;
}

// The sample count decides only when (0028,0004) is absent. Three samples labelled YBR_FULL are
// not RGB, but three samples without a label are.
bool CDicomHeader::IsRGB() const
{
    bool present = false;
    if (PhotometricIs(*this, MCPhotometric::RGB, &present)) return true;
    return !present && m_nSamplesPerPixel == 3;
}

bool CDicomHeader::IsARGB() const
{
    bool present = false;
    if (PhotometricIs(*this, MCPhotometric::ARGB, &present)) return true;
    return !present && m_nSamplesPerPixel == 4;
}

bool CDicomHeader::IsPaletteColor() const { return IsPaletteColor(PhotometricKind()); }

// Takes a kind already decoded, so that a caller asking several questions, as the reader does
// after a read, looks the element up once. Without the element, a loaded blue table on an image of
// one sample, or of no stated count, marks it as palette colour.
bool CDicomHeader::IsPaletteColor(MCPhotometric kind) const
{
    if (kind == MCPhotometric::PaletteColor) return true;
    return kind == MCPhotometric::Missing && (m_nSamplesPerPixel == 0 || m_nSamplesPerPixel == 1)
        && m_pBlueData != nullptr;
}

bool CDicomHeader::IsMonochrome2() const
{
    bool present = false;
    if (PhotometricIs(*this, MCPhotometric::Monochrome2, &present)) return true;
    // The guess below is only for a missing element, and a bit depth of 0 means there is no pixel
    // description to guess from.
    if (present || m_nBitsAllocated == 0) return false;
    if (m_nBitsAllocated > 8) return true;
    // At 8 bits or fewer the blue table separates the two guesses: with one the image is palette
    // colour (see IsPaletteColor), without one it is grey.
    return (m_nSamplesPerPixel == 0 || m_nSamplesPerPixel == 1) && m_pBlueData == nullptr;
}

// The predicates from here to IsMonochrome1 have no fallback: without (0028,0004) they are false.
// IsMonochrome still inherits the guess made by IsMonochrome2.
bool CDicomHeader::IsHSV() const { return PhotometricIs(*this, MCPhotometric::HSV); }
bool CDicomHeader::IsCMYK() const { return PhotometricIs(*this, MCPhotometric::CMYK); }
bool CDicomHeader::IsRGBA() const { return PhotometricIs(*this, MCPhotometric::RGBA); }
bool CDicomHeader::IsYBRFull() const { return PhotometricIs(*this, MCPhotometric::YBRFull); }
bool CDicomHeader::IsYBRFull422() const { return PhotometricIs(*this, MCPhotometric::YBRFull422); }
bool CDicomHeader::IsYBRPartial422() const { return PhotometricIs(*this, MCPhotometric::YBRPartial422); }
bool CDicomHeader::IsYBRICT() const { return PhotometricIs(*this, MCPhotometric::YBRICT); }
bool CDicomHeader::IsYBRRCT() const { return PhotometricIs(*this, MCPhotometric::YBRRCT); }
bool CDicomHeader::IsMonochrome1() const { return PhotometricIs(*this, MCPhotometric::Monochrome1); }
bool CDicomHeader::IsMonochrome() const { return IsMonochrome1() || IsMonochrome2(); }

bool CDicomHeader::IsUltrasound() const { return ModalityIs(*this, "US"); }
bool CDicomHeader::IsCT() const { return ModalityIs(*this, "CT"); }
bool CDicomHeader::IsMR() const { return ModalityIs(*this, "MR"); }

bool CDicomHeader::ExtractPalette(MCCustomPalette& palette) const
{
    // On false the palette is left untouched, so a caller may keep its earlier contents.
    if (!IsPaletteColor()) return false;
    std::memset(palette.name, 0, sizeof palette.name);
    if (const CDicomTag* manufacturer = FindTag(0x0008, 0x0070)) {
        // The raw bytes without their trailing padding, at most 127: dropping the last byte
        // whatever it is would cut a letter off every value of even length.
        const uint32_t length = manufacturer->GetLength();
        const uint8_t* data = manufacturer->GetData();
        // An undefined length is no byte count and takes nothing. A value of only blanks and NULs
        // also ends at 0, which leaves the name empty: "NewPalette" is used only when the element
        // is absent.
        uint32_t take = !data || length == CTagData::kUndefinedLength ? 0 : std::min<uint32_t>(length, 127);
        while (take && (data[take - 1] == ' ' || data[take - 1] == 0)) --take;
        if (take) std::memcpy(palette.name, data, take);
    } else {
        std::strcpy(palette.name, "NewPalette");
    }
    // Each getter's table goes straight to CopyPaletteEntries, which frees it.
    CopyPaletteEntries(GetRedTable(), m_RedDescriptor.nEntries, palette.red);
    CopyPaletteEntries(GetGreenTable(), m_GreenDescriptor.nEntries, palette.green);
    CopyPaletteEntries(GetBlueTable(), m_BlueDescriptor.nEntries, palette.blue);
    // Blanks inside the name become underscores, so "AB CD " ends up as "AB_CD". The loop stops at
    // the first NUL, even one inside the value.
    for (char* p = palette.name; *p; ++p)
        if (*p == ' ') *p = '_';
    return true;
}

uint32_t CDicomHeader::EstimateDecodedSize() { return EstimateDecodedSize(PhotometricKind()); }

// The estimate goes into m_nDecodedSizeEstimate; the value returned is the frame count. For one
// 512 x 512 MONOCHROME2 frame of 16 bits, frameBytes is 524288 and pixels * 3 adds 786432, giving
// 1310720 plus m_nFileSize. The reader sets m_nFileSize to 0 for a block in memory before calling
// this, so nothing is added then.
uint32_t CDicomHeader::EstimateDecodedSize(MCPhotometric kind)
{
    // In 64-bit arithmetic: large images must not wrap to a small estimate.
    const uint64_t pixels = uint64_t(m_nRows) * m_nColumns;
    // Without the maximum, a negative depth would turn into a huge factor when converted to
    // unsigned.
    const int bytesPerSample = std::max(0, m_nBitsAllocated / 8);
    uint64_t frameBytes = pixels * uint64_t(bytesPerSample);
    // The interpretation decoded once; without one, the samples decide (IsRGB, IsARGB).
    const bool present = kind != MCPhotometric::Missing;
    switch (kind) {
    case MCPhotometric::RGB: case MCPhotometric::HSV: case MCPhotometric::YBRFull:
    case MCPhotometric::YBRFull422: case MCPhotometric::YBRPartial422: case MCPhotometric::YBRICT:
    case MCPhotometric::YBRRCT:
        frameBytes *= 3;
        break;
    case MCPhotometric::CMYK: case MCPhotometric::ARGB: case MCPhotometric::RGBA:
        frameBytes *= 4;
        break;
    // Greyscale, palette and unknown terms keep one sample per pixel, whatever the sample count
    // says. The count is used only when the element is missing.
    default:
        if (!present && m_nSamplesPerPixel == 3)
            frameBytes *= 3;
        else if (!present && m_nSamplesPerPixel == 4)
            frameBytes *= 4;
        break;
    }
    // A claimed frame count can be anything: the estimate saturates, never wraps.
    uint64_t total = 0;
    if (__builtin_mul_overflow(uint64_t(m_nFrames), frameBytes + pixels * 3, &total)
        || __builtin_add_overflow(total, m_nFileSize, &total))
        total = UINT64_MAX;
    m_nDecodedSizeEstimate = total;
    return m_nFrames;
}

QString NormalizedUid(QString uid)
{
    // NUL is not white space to trimmed(), so the loop strips NULs and blanks from the end in any
    // mixture. The final trimmed() then takes the blanks in front; a NUL in front stays, and
    // IsValidUid refuses it.
    while (!uid.isEmpty() && (uid.back() == QChar(0) || uid.back().isSpace()))
        uid.chop(1);
    return uid.trimmed();
}

bool IsValidUid(const QString& uid)
{
    constexpr qsizetype kMaxUidLength = 64;
    // Refusing a leading dot here is also what makes uid.at(i - 1) valid below, since a dot can
    // then not be met at i = 0.
    if (uid.isEmpty() || uid.size() > kMaxUidLength || uid.front() == QLatin1Char('.') || uid.back() == QLatin1Char('.'))
        return false;
    for (qsizetype i = 0; i < uid.size(); ++i) {
        const QChar c = uid.at(i);
        if (c == QLatin1Char('.')) {
            // Two dots in a row mean an empty component: "1..2" fails at i = 2.
            if (uid.at(i - 1) == QLatin1Char('.'))
                return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}
