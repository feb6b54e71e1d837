// Value range of a decoded frame, the default window in stored units and the
// conversions from stored to modality units.
#include "dicom/dicomfile.h"
#include "imaging/samplerange.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// How a two-byte value is read when its VR is neither US nor SS; each getter passes its own
// choice.
enum class TwoByteKind { Unsigned, Signed };

// A pixel value element by its VR: US and SS as 16 bits, other VRs by their
// length (4 bytes as 32 bits, 2 bytes as the getter's kind).
bool ReadPixelValue(const CDicomTag* tag, TwoByteKind twoBytes, int32_t& value)
{
    // An absent, empty or undefined-length element counts as no value. The output is then left
    // untouched, so callers must test the result first.
    if (!tag || !tag->GetData() || tag->GetLength() == 0 || tag->m_Value.IsUndefinedLength())
        return false;
    const uint8_t* b = tag->GetData();
    const uint32_t length = tag->GetLength();
    const QString vr = tag->GetVR();
    uint16_t u16 = 0;
    if (vr == QLatin1String("US") || vr == QLatin1String("SS")) {
        if (length < 2)
            return false;
        std::memcpy(&u16, b, 2);
        // The same bytes FFFF give 65535 as US and -1 as SS.
        value = vr == QLatin1String("US") ? int32_t(u16) : int32_t(int16_t(u16));
        return true;
    }
    if (length == 4) {
        int32_t v = 0;
        std::memcpy(&v, b, 4);
        value = v;
        return true;
    }
    if (length == 2) {
        std::memcpy(&u16, b, 2);
        value = twoBytes == TwoByteKind::Unsigned ? int32_t(u16) : int32_t(int16_t(u16));
        return true;
    }
    return false;
}

// Rounds halves away from zero and saturates at the int32_t limits. NaN becomes 0, since no
// comparison below would catch it.
int32_t RoundToInt32(double v)
{
    if (!(v == v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    if (v <= lo)
        return std::numeric_limits<int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(std::lround(v));
}

// A slope of 0 counts as 1, which keeps the division in DefaultWindow defined.
double Slope(double m) { return m == 0.0 ? 1.0 : m; }

}  // namespace

bool CDicomFile::GetPixelPaddingValue(int32_t& value) const
{
    return ReadPixelValue(FindTag(0x0028, 0x0120), TwoByteKind::Unsigned, value);
}

bool CDicomFile::GetSmallestPixelValue(int32_t& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0106);
    // The second element is consulted only when the first is absent, not when it is present but
    // unreadable.
    if (!tag)
        tag = FindTag(0x0028, 0x0104);
    return ReadPixelValue(tag, TwoByteKind::Signed, value);
}

bool CDicomFile::GetLargestPixelValue(int32_t& value) const
{
    const CDicomTag* tag = FindTag(0x0028, 0x0107);
    if (!tag)
        tag = FindTag(0x0028, 0x0105);
    return ReadPixelValue(tag, TwoByteKind::Unsigned, value);
}

// Does the scan and also remembers the result in the decoded minimum and maximum; ScanPixelRange
// alone leaves the object unchanged.
int32_t CDicomFile::FindPixelRange(const uint16_t* samples, uint32_t byteLength, int32_t& highest,
                                   int32_t& lowest, bool& isSigned)
{
    const int32_t hi = ScanPixelRange(samples, byteLength, highest, lowest, isSigned);
    m_nDecodedMin = lowest;
    m_nDecodedMax = highest;
    return hi;
}

int32_t CDicomFile::ScanPixelRange(const uint16_t* samples, uint32_t byteLength, int32_t& highest,
                                   int32_t& lowest, bool& isSigned) const
{
    isSigned = m_nPixelRepresentation == 1;
    // Both start beyond any 16-bit sample and inverted, so the first counted sample replaces both.
    // If none is counted, hi stays below lo.
    int32_t hi = -268435455;
    int32_t lo = 268435455;
    const uint32_t n = samples ? byteLength / 2 : 0;
    auto valueAt = [&](uint32_t k) -> int32_t {
        return isSigned ? int32_t(int16_t(samples[k])) : int32_t(samples[k]);
    };
    int32_t padding = 0, smallest = 0, largest = 0;
    if (GetPixelPaddingValue(padding)) {
        // Padding is compared as raw 16 bits, so -2000 from an SS element matches the stored
        // sample 63536 whatever the signedness.
        const uint16_t pad = static_cast<uint16_t>(padding);
        for (uint32_t k = 0; k < n; ++k) {
            if (samples[k] == pad)
                continue;
            const int32_t v = valueAt(k);
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
    } else if (GetSmallestPixelValue(smallest) && GetLargestPixelValue(largest)
               && (smallest != 0 || largest != 0)) {
        // With unsigned samples a bound that was read as negative is taken back to its 16-bit
        // pattern: -32768 becomes 32768.
        if (!isSigned) {
            smallest = smallest < 0 ? int32_t(uint16_t(smallest)) : smallest;
            largest = largest < 0 ? int32_t(uint16_t(largest)) : largest;
        }
        // The declared range bounds the window only; the samples stay as stored,
        // so a later save keeps them.
        for (uint32_t k = 0; k < n; ++k) {
            int32_t v = valueAt(k);
            v = v < smallest ? smallest : v > largest ? largest : v;
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
    } else {
        NarrowToSampleRange16(samples, n, isSigned, lo, hi);
    }
    if (!isSigned) {
        // Unsigned frames that stay below 255 get the full 8-bit range, so 10 to 200 becomes 0 to
        // 255. Start values left by a frame without counted samples end here too.
        if (hi <= 254) {
            lo = 0;
            hi = 255;
        } else if (hi == 255) {
            lo = 0;
        } else if (hi < lo) {
            lo = 0;
        }
    }
    highest = hi;
    lowest = lo;
    return hi;
}

void CDicomFile::SetDefaultWindow(int32_t highest, int32_t lowest) { m_Window = DefaultWindow(highest, lowest); }

MCPixelWindow CDicomFile::DefaultWindow(int32_t highest, int32_t lowest) const
{
    MCPixelWindow w;
    // The inverted start values of a signed scan that counted no sample also pass this test, and
    // so become 0 to 255.
    if (lowest >= 0 && highest < 256) {
        highest = 255;
        lowest = 0;
    }
    // 64-bit arithmetic keeps the difference from overflowing. For -1024 to 3071, h is 4096 and
    // middle is 1023.
    const int64_t h = int64_t(highest) - lowest + 1;
    const int32_t middle = static_cast<int32_t>(lowest + (int64_t(highest) - lowest) / 2);
    w.nLowestCenter = lowest;
    w.nHighestCenter = highest;
    w.nLowestWidth = 0;
    int64_t centre = middle;
    int64_t width = h;
    if (m_bWindowPresent) {
        centre = FindWindowTagCenter(*this);
        width = FindWindowTagWidth(*this);
        if (m_bRescalePresent) {
            const double m = Slope(m_dRescaleSlope);
            // The window tags are taken as modality units and brought back to stored ones: centre
            // 40 with slope 1 and intercept -1024 gives 1064. The width is only scaled, as an
            // offset does not change it.
            centre = RoundToInt32((double(centre) - m_dRescaleIntercept) / m);
            width = RoundToInt32(double(width) / std::fabs(m));
        }
        // A centre more than half the range outside the pixels is dropped for the middle. For
        // -1024 to 3071, centres from -3072 to 5119 are kept.
        if (centre > highest + h / 2 || centre < lowest - h / 2)
            centre = middle;
        // For h of 4096, a width of 8192 is kept and 8193 falls back to 4096.
        if (width > 2 * h)
            width = h;
    }
    w.nCenter = static_cast<int32_t>(centre);
    w.nWidth = static_cast<int32_t>(width);
    w.nDefaultCenter = w.nCenter;
    w.nDefaultWidth = w.nWidth;
    w.nHighestCenter = RoundToInt32(2.0 * highest);
    w.nHighestWidth = RoundToInt32(2.0 * double(h));
    return w;
}

// Reverses the centre conversion in DefaultWindow: stored 1064 with slope 1 and intercept -1024
// gives 40.
int32_t CDicomFile::ToModalityValue(int32_t stored) const
{
    if (!m_bRescalePresent)
        return stored;
    return RoundToInt32(double(stored) * Slope(m_dRescaleSlope) + m_dRescaleIntercept);
}

// The absolute value keeps a width positive under a negative slope: 400 with slope -0.5 gives 200.
int32_t CDicomFile::ToModalityWidth(int32_t width) const
{
    if (!m_bRescalePresent)
        return width;
    return RoundToInt32(std::fabs(double(width) * Slope(m_dRescaleSlope)));
}
