// Pixel spacing, slice thickness, direction cosines and the edge letters of a
// data set, and the setters the spacing setup and the geometry updates use.
// Numbers are read and written without regard to the user's locale.
#include "dicom/geometry.h"
#include "dicom/charset.h"
#include "dicom/dicomheader.h"
#include "platform/memory.h"
#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Each pair holds the group, then the element, the order FindTag and the CDicomTag constructor
// take them in.
constexpr uint16_t kImagerPixelSpacing[2] = {0x0018, 0x1164};
constexpr uint16_t kPixelSpacing[2] = {0x0028, 0x0030};
constexpr uint16_t kSliceThickness[2] = {0x0018, 0x0050};
constexpr uint16_t kImageOrientation[2] = {0x0020, 0x0037};
constexpr uint16_t kPatientOrientation[2] = {0x0020, 0x0020};

// The leading decimal number of an 8-bit text (0 when there is none).
double DecimalOf(std::string text)
{
    return ParseDecimalString(text.data());
}

// A value out of range is not moved to the nearest bound but becomes 0, which GetPixelSpacing
// reports as unusable: 20000 gives 0, not 10000. Negative numbers and NaN end the same way.
double ClampSpacing(double spacing)
{
    return (spacing < 0.00001 || spacing > 10000.0 || std::isnan(spacing)) ? 0.0 : spacing;
}

// Three decimals, cut towards zero.
double Truncate3(double cosine)
{
    const double scaled = cosine * 1000.0;
    // The range is checked before the cast, because converting a double that does not fit int32_t
    // is undefined. Written as a negated test, it catches NaN too.
    if (!(scaled > -2147483648.0 && scaled < 2147483648.0))
        return std::isnan(scaled) ? 0.0 : (scaled < 0 ? -2147483.648 : 2147483.647);
    // The cast drops the fraction: 0.0019 scales to 1.9 and gives 0.001, and -0.0019 gives -0.001.
    return static_cast<int32_t>(scaled) / 1000.0;
}

// Adds one axis's letters to two opposite edges, or none when the cosine is about zero. After
// Truncate3, 0.0019 has become 0.001 and adds nothing, while 0.0025 has become 0.002 and does.
void AddAxisLetters(double cosine, char first, char second, QString& before, QString& after)
{
    if (cosine < -0.001) {
        before += QLatin1Char(first);
        after += QLatin1Char(second);
    } else if (cosine > 0.001) {
        before += QLatin1Char(second);
        after += QLatin1Char(first);
    }
}

// The 0 for any other character, lower case and separators included, tells GetOrientationMarkers
// to skip it.
char OppositeLetter(char c)
{
    switch (c) {
    case 'A': return 'P';
    case 'P': return 'A';
    case 'L': return 'R';
    case 'R': return 'L';
    case 'H': return 'F';
    case 'F': return 'H';
    default: return 0;
    }
}

enum class Notation { Fixed, LowerExponent, UpperExponent };

// The notation of the value being replaced: exponent form when its text has one.
Notation NotationOf(const CDicomTag* present)
{
    if (!present)
        return Notation::Fixed;
    const QString text = present->GetValueText(QString());
    if (text.contains(QLatin1Char('e')))
        return Notation::LowerExponent;
    if (text.contains(QLatin1Char('E')))
        return Notation::UpperExponent;
    return Notation::Fixed;
}

// A DS value holds at most 16 characters.
constexpr std::size_t kMaxDecimalString = 16;

// "%f", "%e" or "%E" with six decimals, in the C locale whatever the user's. A value whose
// form would pass 16 characters takes the most precise form that fits instead.
std::string FormatNumber(double value, Notation notation)
{
    // Large enough for any finite double in fixed form: up to 309 digits, a sign, the point and
    // six decimals.
    char buffer[400];
    const std::chars_format format = notation == Notation::Fixed ? std::chars_format::fixed
                                                                 : std::chars_format::scientific;
    auto r = std::to_chars(buffer, buffer + sizeof buffer, value, format, 6);
    const std::chars_format shorter = notation == Notation::Fixed ? std::chars_format::general : format;
    // Precision falls until the text fits. 12345678901.5 is 18 characters as 12345678901.500000,
    // so it is redone in general form with 15 digits, giving 12345678901.5, which fits. Exponent
    // form with six decimals is short enough to skip the loop.
    for (int precision = 15; r.ec == std::errc() && std::size_t(r.ptr - buffer) > kMaxDecimalString && precision >= 0;
         --precision)
        r = std::to_chars(buffer, buffer + sizeof buffer, value, shorter, precision);
    std::string text = r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0");
    // to_chars writes a lower-case e, so the upper-case form is made afterwards.
    if (notation == Notation::UpperExponent)
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Replaces (or adds) a DS element with the text, padded per its VR.
void StoreDecimalText(CDicomHeader& header, const uint16_t tag[2], const std::string& text)
{
    CDicomTag element(tag[0], tag[1]);
    if (element.GetVR().isEmpty())
        element.SetVR(QStringLiteral("DS"));
    element.SetValue(static_cast<uint32_t>(text.size()), text.data());
    if (!element.GetData())
        return;   // out of memory: keep what the data set holds
    header.InsertTag(&element);
}

}  // namespace

// CR, DX and MG images are read from (0018,1164) and the others from (0028,0030), with no fallback
// from one to the other. Without the element both outputs keep their old values; with an unusable
// one the result is false, but the outputs have been written, possibly as 0.
bool CDicomHeader::GetPixelSpacing(double& rowSpacing, double& columnSpacing) const
{
    const QString modality = GetModality();
    const bool imager = modality.compare(QLatin1String("CR"), Qt::CaseInsensitive) == 0
                     || modality.compare(QLatin1String("DX"), Qt::CaseInsensitive) == 0
                     || modality.compare(QLatin1String("MG"), Qt::CaseInsensitive) == 0;
    const uint16_t* tag = imager ? kImagerPixelSpacing : kPixelSpacing;
    const CDicomTag* source = FindTag(tag[0], tag[1]);
    if (!source)
        return false;
    // The text is copied before the buffer is released with VLFree. A null buffer counts as empty
    // text, which makes both spacings 0.
    char* bytes = source->GetValueBytes();
    const std::string text = bytes ? std::string(bytes) : std::string();
    VLFree(bytes);
    const size_t slash = text.find('\\');
    // The row spacing comes first: 0.5\0.25 gives row 0.5 and column 0.25. A single number without
    // a backslash serves for both.
    const std::string rowText = slash == std::string::npos ? text : text.substr(0, slash);
    const std::string columnText = slash == std::string::npos ? text : text.substr(slash + 1);
    rowSpacing = ClampSpacing(DecimalOf(rowText));
    columnSpacing = ClampSpacing(DecimalOf(columnText));
    return rowSpacing > 0 && columnSpacing > 0;
}

// True means only that the element exists: an empty value gives 0, and no range is applied as it
// is for pixel spacing.
bool CDicomHeader::GetSliceThickness(double& thickness) const
{
    const CDicomTag* source = FindTag(kSliceThickness[0], kSliceThickness[1]);
    if (!source)
        return false;
    char* bytes = source->GetValueBytes();
    thickness = DecimalOf(bytes ? std::string(bytes) : std::string());
    VLFree(bytes);
    return true;
}

// Succeeds only with exactly six numbers, the row cosines before the column cosines. Outputs are
// filled while reading, so after a false result some may already have changed.
bool CDicomHeader::GetImageOrientation(double& rowX, double& rowY, double& rowZ,
                                       double& columnX, double& columnY, double& columnZ) const
{
    const CDicomTag* source = FindTag(kImageOrientation[0], kImageOrientation[1]);
    if (!source)
        return false;
    const QString text = TrimWhiteSpace(source->GetValueText(QString()));
    double* outputs[6] = {&rowX, &rowY, &rowZ, &columnX, &columnY, &columnZ};
    int count = 0;
    const QStringList pieces = text.split(QLatin1Char('\\'));
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const bool last = i + 1 == pieces.size();
        if (last && pieces[i].isEmpty())
            break;   // nothing after the last backslash
        if (count < 6)
            *outputs[count] = DecimalOf(pieces[i].toLatin1().toStdString());
        // Counting goes on past six, though nothing more is stored, so that a seventh number makes
        // the result false.
        ++count;
    }
    return count == 6;
}

// Letters are added in x, y, z order, not by size of cosine. A row of (0.8, 0.6, 0) gives RA on
// the left and LP on the right; a column of (0, 0, -1) gives H at the top and F at the bottom.
MCOrientationMarkers OrientationMarkersOf(const double row[3], const double column[3])
{
    static const char kPairs[3][2] = {{'L', 'R'}, {'P', 'A'}, {'H', 'F'}};
    MCOrientationMarkers markers;
    for (int axis = 0; axis < 3; ++axis)
        AddAxisLetters(Truncate3(row[axis]), kPairs[axis][0], kPairs[axis][1], markers.left, markers.right);
    for (int axis = 0; axis < 3; ++axis)
        AddAxisLetters(Truncate3(column[axis]), kPairs[axis][0], kPairs[axis][1], markers.top, markers.bottom);
    return markers;
}

bool CDicomHeader::GetOrientationMarkers(MCOrientationMarkers& markers) const
{
    double row[3] = {};
    double column[3] = {};
    // The cosines take precedence, and the patient orientation letters are read only when six
    // numbers are not found. The arrays are local, so a partly read orientation never reaches the
    // markers.
    if (GetImageOrientation(row[0], row[1], row[2], column[0], column[1], column[2])) {
        markers = OrientationMarkersOf(row, column);
        return true;
    }
    const CDicomTag* source = FindTag(kPatientOrientation[0], kPatientOrientation[1]);
    if (!source)
        return false;
    // Cleared here because the loop below appends; when neither element is found the caller's
    // markers stay as they were.
    markers = MCOrientationMarkers();
    const QByteArray value = source->GetValueByteArray();
    qsizetype separator = -1;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' || value[i] == '/') {
            separator = i;
            break;
        }
    }
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char letter = value[i];
        const char opposite = OppositeLetter(letter);
        if (!opposite)
            continue;
        // Letters before the first separator name the right edge and those after it the bottom
        // edge, with the opposites on the left and top. AL\F gives right AL, left PR, bottom F and
        // top H. Without a separator all letters belong to the row.
        if (separator < 0 || i < separator) {
            markers.right += QLatin1Char(letter);
            markers.left += QLatin1Char(opposite);
        } else {
            markers.bottom += QLatin1Char(letter);
            markers.top += QLatin1Char(opposite);
        }
    }
    return true;
}

bool CDicomHeader::SetPlanarConfiguration(int16_t value)
{
    if (value != 0 && value != 1)
        return false;
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF)};
    CDicomTag element(0x0028, 0x0006, 2, bytes);
    if (!element.GetData())
        return false;
    if (!InsertTag(&element))
        return false;
    // The cached value changes only once the element is in the data set, so a failed insert leaves
    // the two in step.
    m_nPlanarConfiguration = static_cast<int8_t>(value);
    return true;
}

void CDicomHeader::SetPixelSpacing(double rowSpacing, double columnSpacing)
{
    // The notation is taken before the old value is replaced, and one exponent in it puts both
    // numbers in that form. 0.5 and 0.25 become 0.500000\0.250000, or 5.000000E-01\2.500000E-01 if
    // the old text had an E.
    const Notation notation = NotationOf(FindTag(kPixelSpacing[0], kPixelSpacing[1]));
    StoreDecimalText(*this, kPixelSpacing, FormatNumber(rowSpacing, notation) + '\\'
                                               + FormatNumber(columnSpacing, notation));
}

void CDicomHeader::SetSliceThickness(double thickness)
{
    // As with the pixel spacing, the old text decides the form: 2.5 is stored as 2.500000, or as
    // 2.500000e+00 over a value written with an e.
    const Notation notation = NotationOf(FindTag(kSliceThickness[0], kSliceThickness[1]));
    StoreDecimalText(*this, kSliceThickness, FormatNumber(thickness, notation));
}
