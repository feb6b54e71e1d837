#include "dicom/charset.h"
#include "dicom/dicomtag.h"
#include "platform/memory.h"

#include <charconv>
#include <cstring>

namespace {

constexpr uint32_t kLongTextLength = 128;

// Little-endian reads of the in-memory value (numbers are held little-endian
// whatever the file's byte order).
uint64_t ReadLE(const uint8_t* p, int size)
{
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void AppendNumber(QString& text, long long value)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text += QLatin1String(buffer, r.ptr - buffer);
}

void AppendNumber(QString& text, unsigned long long value)
{
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    text += QLatin1String(buffer, r.ptr - buffer);
}

// Fixed notation with six decimals, independent of the locale.
void AppendFixed(QString& text, double value)
{
    char buffer[400];  // DBL_MAX in fixed notation has 309 digits before the point
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) text += QLatin1String(buffer, r.ptr - buffer);
}

enum class NumberKind { US, SS, UL, SL, FL, FD, SV, UV };

QString NumbersText(const uint8_t* data, uint32_t length, NumberKind kind)
{
    const int size = (kind == NumberKind::US || kind == NumberKind::SS)                           ? 2
                     : (kind == NumberKind::FD || kind == NumberKind::SV || kind == NumberKind::UV) ? 8
                                                                                                   : 4;
    if (!data) return QString();
    const uint32_t count = length / uint32_t(size);
    QString text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) text += '\\';
        const uint64_t raw = ReadLE(data + size_t(i) * size, size);
        switch (kind) {
        case NumberKind::US: AppendNumber(text, static_cast<unsigned long long>(uint16_t(raw))); break;
        case NumberKind::SS: AppendNumber(text, static_cast<long long>(int16_t(uint16_t(raw)))); break;
        case NumberKind::UL: AppendNumber(text, static_cast<unsigned long long>(uint32_t(raw))); break;
        case NumberKind::SL: AppendNumber(text, static_cast<long long>(int32_t(uint32_t(raw)))); break;
        case NumberKind::FL: {
            const uint32_t bits = uint32_t(raw);
            float f;
            std::memcpy(&f, &bits, sizeof f);
            AppendFixed(text, double(f));
            break;
        }
        case NumberKind::FD: {
            double d;
            std::memcpy(&d, &raw, sizeof d);
            AppendFixed(text, d);
            break;
        }
        case NumberKind::SV: AppendNumber(text, static_cast<long long>(raw)); break;
        case NumberKind::UV: AppendNumber(text, static_cast<unsigned long long>(raw)); break;
        }
        text += ' ';
    }
    return text;
}

QString HexGroupElement(uint32_t value)
{
    return QStringLiteral("%1, %2")
        .arg(value & 0xFFFF, 4, 16, QChar('0'))
        .arg(value >> 16, 4, 16, QChar('0'))
        .toUpper();
}

}  // namespace

QString CDicomTag::GetValueText(const QString& charset) const
{
    const uint32_t length = GetLength();
    if (length == 0) return QString();
    const QString vr = GetVR();

    auto textRule = [&]() -> QString {
        if (length >= kLongTextLength) return QStringLiteral("(Long Size Data)");
        char* bytes = GetValueBytes();
        QString text = DecodeText(bytes, charset);
        VLFree(bytes);
        return text;
    };

    if (vr.isEmpty()) {
        const uint8_t* d = GetData();
        if (d && (length == 1 || length == 2 || length == 4 || length == 8)) {
            for (uint32_t i = 0; i < length; ++i)
                if (d[i] < 0x20 || d[i] > 0xC8) return QString::number(GetIntValue());
        }
        return textRule();
    }
    if (CDicomVR::IsText(vr)) return textRule();

    const uint8_t* d = GetData();
    if (vr == QLatin1String("US")) return NumbersText(d, length, NumberKind::US);
    if (vr == QLatin1String("SS")) return NumbersText(d, length, NumberKind::SS);
    if (vr == QLatin1String("UL")) return NumbersText(d, length, NumberKind::UL);
    if (vr == QLatin1String("SL")) return NumbersText(d, length, NumberKind::SL);
    if (vr == QLatin1String("FL")) return NumbersText(d, length, NumberKind::FL);
    if (vr == QLatin1String("FD")) return NumbersText(d, length, NumberKind::FD);
    // The 64-bit integers came to DICOM later; printed as the other binary integers.
    if (vr == QLatin1String("SV")) return NumbersText(d, length, NumberKind::SV);
    if (vr == QLatin1String("UV")) return NumbersText(d, length, NumberKind::UV);
    if (CDicomVR::IsAT(vr)) {
        // each AT value is four bytes: a shorter value has none to show
        if (!d || length < 4 || length == CTagData::kUndefinedLength) return QString();
        return HexGroupElement(uint32_t(ReadLE(d, 4)));
    }
    if (vr == QLatin1String("SQ")) return QStringLiteral("(Sequence Data)");
    return QString::number(GetIntValue());
}
