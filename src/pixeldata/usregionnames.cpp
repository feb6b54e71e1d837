/*
 * Turns numeric ultrasound region codes into readable names by using the code as an index into a
 * fixed table. The three public functions share one bounds-checked lookup. An entry's position is
 * its code, so entries must not be reordered or removed.
 */
#include "pixeldata/usregionnames.h"

const std::array<const char16_t*, 13> USPhysicalUnitNames = {
    u"None", u"%", u"dB", u"cm", u"sec", u"Hz", u"dB/sec", u"cm/sec",
    u"cm\u00B2", u"cm\u00B2/sec", u"cm\u00B3", u"cm\u00B3/sec", u"\u00B0"};

const std::array<const char16_t*, 6> USRegionSpatialFormatNames = {
    u"None", u"2D(tissue or flow)", u"M-Mode(tissue or flow)", u"Spectral(CW or PW Doppler)", u"Wave form",
    u"Graphics"};

const std::array<const char16_t*, 19> USRegionDataTypeNames = {
    u"None", u"Tissue", u"Color Flow", u"PW Spectral Doppler", u"CW Spectral Doppler", u"Doppler Mean Trace",
    u"Doppler Mode Trace", u"Doppler Max Trace", u"Volume Trace", u"d(volume)/dt Trace", u"ECG Trace",
    u"Pulse Trace", u"Phonocardiogram", u"Gray bar", u"Color bar", u"Integrated Backscatter", u"Area Trace",
    u"d(area)/dt", u"Other Physiological (Amplitude vs. Time) input"};

namespace {
template <size_t N>
QString NameOf(const std::array<const char16_t*, N>& table, uint32_t code)
{
    // N comes from the table's type, so the bound follows when a table grows. With the 6 spatial
    // formats, code 5 gives "Graphics" and code 6 gives "6".
    return code < N ? QString::fromUtf16(table[code]) : QString::number(code);
}
}  // namespace

QString USPhysicalUnitName(uint32_t code) { return NameOf(USPhysicalUnitNames, code); }
QString USRegionSpatialFormatName(uint32_t code) { return NameOf(USRegionSpatialFormatNames, code); }
QString USRegionDataTypeName(uint32_t code) { return NameOf(USRegionDataTypeNames, code); }
