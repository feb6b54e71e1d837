// Native frame conversions. Every conversion first works out how many bytes
// it will read and refuses a shorter buffer: frames come from files and
// codecs, and a truncated or mislabelled one must give no image, not a read
// past its end.
#include "pixeldata/nativedecode.h"
#include "dicom/dicomfile.h"
#include "dicom/charset.h"
#include "platform/memory.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Lengths are handed back as uint32_t, so every output size is worked out in 64 bits and held
// against this limit before it is narrowed.
constexpr uint64_t kMaxOutput = 0xFFFFFFFFull;

// The range is tested on the double before the cast, because converting an out-of-range double to
// uint8_t is undefined. So 127.5 gives 128, -3.2 gives 0 and 260 gives 255.
uint8_t ClampByte(double v)
{
    // Round half up, like the colour conversions of the usual toolkits.
    const double r = std::floor(v + 0.5);
    return r <= 0.0 ? 0 : r >= 255.0 ? 255 : static_cast<uint8_t>(r);
}

// Inverse of the full-range YCbCr transform (offsets of 128 on Cb and Cr).
struct FullRangeTables {
    // Kept as doubles so that a pixel is rounded once, in ClampByte, and not once per table entry.
    double crToR[256], cbToG[256], crToG[256], cbToB[256];
    FullRangeTables()
    {
        for (int i = 0; i < 256; ++i) {
            const double c = i - 128.0;
            crToR[i] = 1.402 * c;
            // The green factors follow from solving Y = 0.299 R + 0.587 G + 0.114 B for G with R
            // and B replaced by their own formulas: about -0.344 for Cb and -0.714 for Cr.
            cbToG[i] = -0.114 * 1.772 / 0.587 * c;
            crToG[i] = -0.299 * 1.402 / 0.587 * c;
            cbToB[i] = 1.772 * c;
        }
    }
};
const FullRangeTables& FullTables()
{
    // Built on first use; C++ makes the initialisation of a local static thread-safe, and the
    // tables are only read afterwards, so frames may be converted on several threads.
    static const FullRangeTables t;
    return t;
}

// With y 100, cb 128 and cr 228 the chroma offsets are 0 and 100: red is 240.2, green 28.6 and
// blue 100, stored as 240, 29, 100.
inline void YbrFullToRgb(const FullRangeTables& t, uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out)
{
    out[0] = ClampByte(y + t.crToR[cr]);
    out[1] = ClampByte(y + t.cbToG[cb] + t.crToG[cr]);
    out[2] = ClampByte(y + t.cbToB[cb]);
}

// Studio-range inverse: Y in 16..235, Cb and Cr in 16..240 around 128.
inline void YbrPartialToRgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* out)
{
    // 1.164 is about 255/219 and stretches the studio range to the full one: Y 16 gives 0 and Y
    // 235 gives 254.9, rounded to 255. Values outside the range are left to ClampByte.
    const double l = 1.164 * (y - 16.0);
    const double b = cb - 128.0;
    const double r = cr - 128.0;
    out[0] = ClampByte(l + 1.596 * r);
    out[1] = ClampByte(l - 0.392 * b - 0.813 * r);
    out[2] = ClampByte(l + 2.017 * b);
}

// The result may be null and the caller tests it. Sizes are checked against kMaxOutput beforehand;
// a block that is returned passes to the caller, to be released with VLFree.
uint8_t* Alloc(uint64_t bytes) { return static_cast<uint8_t*>(VLAlloc(static_cast<size_t>(bytes))); }

// Three planes (or triplets) to R, G, B triplets.
void Interleave3(const uint8_t* in, uint64_t p, uint8_t* out)
{
    const uint8_t* r = in;
    const uint8_t* g = in + p;
    const uint8_t* b = in + 2 * p;
    for (uint64_t k = 0; k < p; ++k) {
        out[3 * k] = r[k];
        out[3 * k + 1] = g[k];
        out[3 * k + 2] = b[k];
    }
}

// Sample s of pixel k in either layout.
struct Sampler {
    // Borrowed, not owned, and read without a bounds check: the buffer must already be known to
    // hold p * samples bytes.
    const uint8_t* data;
    uint64_t p;
    int samples;
    bool planar;
    uint8_t operator()(uint64_t k, int s) const
    {
        // For p = 4 and 3 samples, sample 1 of pixel 2 is byte 1 * 4 + 2 = 6 in planes and byte 2
        // * 3 + 1 = 7 interleaved.
        return planar ? data[uint64_t(s) * p + k] : data[k * samples + s];
    }
};

uint8_t* Convert422(const uint8_t* in, uint64_t inLength, const MCFrameLayout& l, bool partial,
                    uint32_t& length)
{
    const uint64_t p = uint64_t(l.rows) * l.columns;
    // Each row holds its pixels in pairs (Y1, Y2, Cb, Cr); an odd last pixel
    // still takes a whole group.
    const uint64_t rowBytes = (uint64_t(l.columns) + 1) / 2 * 4;
    if (3 * p > kMaxOutput)
        return nullptr;
    // Set before the buffer is checked, so a caller must judge success by the returned pointer and
    // not by length.
    length = static_cast<uint32_t>(3 * p);
    if (inLength < rowBytes * l.rows)
        return nullptr;
    uint8_t* out = Alloc(3 * p);
    if (!out)
        return nullptr;
    const FullRangeTables& t = FullTables();
    uint8_t* o = out;
    for (uint32_t y = 0; y < l.rows; ++y) {
        const uint8_t* row = in + y * rowBytes;
        for (uint32_t x = 0; x < l.columns; ++x, o += 3) {
            // Both pixels of a pair share one Cb and Cr: pixel 3 uses the group at byte 4, its
            // second luma g[1] and the chroma g[2] and g[3].
            const uint8_t* g = row + (x / 2) * 4;
            if (partial)
                YbrPartialToRgb(g[x & 1], g[2], g[3], o);
            else
                YbrFullToRgb(t, g[x & 1], g[2], g[3], o);
        }
    }
    return out;
}

}  // namespace

MCPhotometric GetPhotometric(const CDicomHeader& header) { return header.PhotometricKind(); }

MCFrameLayout NativeFrameLayout(const CDicomHeader& h)
{
    MCFrameLayout l;
    l.rows = h.m_nRows;
    l.columns = h.m_nColumns;
    l.bitsAllocated = h.m_nBitsAllocated;
    l.samplesPerPixel = h.GetSamplesPerPixel();
    l.planar = h.m_nPlanarConfiguration == 1 ? 1 : 0;
    l.photometric = GetPhotometric(h);
    // For these transfer syntaxes ConvertFrame8 then ignores a YBR photometric term, which would
    // otherwise put R, G, B samples through the colour transform a second time.
    l.colourConverted = h.IsJPEGLossy() || h.IsJPEGLossless() || h.IsJPEG2000Lossy() || h.IsJPEG2000Lossless();
    return l;
}

// Settles the cases that need no arithmetic first (codec output, then grey), and only then chooses
// a colour conversion by photometric term. Each path checks input and output sizes before it
// allocates, and the caller owns the block returned.
uint8_t* ConvertFrame8(const uint8_t* in, uint64_t inLength, const MCFrameLayout& l, uint32_t& length)
{
    if (!in || l.bitsAllocated != 8)
        return nullptr;
    const uint64_t p = uint64_t(l.rows) * l.columns;
    const int samples = l.samplesPerPixel > 0 ? l.samplesPerPixel : 1;
    const bool planar = l.planar == 1;
    MCPhotometric pi = l.photometric;
    // Only three samples justify this guess; a missing term with any other count ends in the
    // default case and gives null.
    if (pi == MCPhotometric::Missing && samples == 3)
        pi = MCPhotometric::RGB;
    // These pass through unchanged: Monochrome1 is not inverted and palette indices are not looked
    // up here.
    const bool grey = pi == MCPhotometric::Monochrome1 || pi == MCPhotometric::Monochrome2
                   || pi == MCPhotometric::PaletteColor;

    // Copies of P or 3P bytes, the latter interleaved from planes when needed.
    auto copy = [&](uint64_t bytes, bool interleave) -> uint8_t* {
        if (bytes > kMaxOutput)
            return nullptr;
        length = static_cast<uint32_t>(bytes);
        if (inLength < bytes)
            return nullptr;
        uint8_t* out = Alloc(bytes);
        if (!out)
            return nullptr;
        if (interleave)
            Interleave3(in, p, out);
        else
            std::memcpy(out, in, static_cast<size_t>(bytes));
        return out;
    };

    if (l.colourConverted) {
        if (grey)
            return copy(p, false);
        if (samples != 3)
            return nullptr;
        return copy(3 * p, planar);
    }
    if (grey)
        return copy(p, false);

    // Input and output sizes are given apart, and length is stored even when the buffer then
    // proves too short. It must succeed before the Sampler is used, since that reads unchecked.
    auto sized = [&](int needSamples, int outBytes, uint64_t& outSize) -> bool {
        if (samples != needSamples || uint64_t(outBytes) * p > kMaxOutput)
            return false;
        outSize = uint64_t(outBytes) * p;
        length = static_cast<uint32_t>(outSize);
        return inLength >= uint64_t(needSamples) * p;
    };
    uint64_t outSize = 0;
    const Sampler at{in, p, samples, planar};
    switch (pi) {
    case MCPhotometric::RGB:
        if (samples != 3)
            return nullptr;
        return copy(3 * p, planar);
    case MCPhotometric::ARGB: {
        if (!sized(4, 4, outSize))
            return nullptr;
        uint8_t* out = Alloc(outSize);
        if (!out)
            return nullptr;
        for (uint64_t k = 0; k < p; ++k) {
            // Alpha comes first in the input and moves last, so samples 1, 2, 3, 0 are written in
            // that order.
            out[4 * k] = at(k, 1);
            out[4 * k + 1] = at(k, 2);
            out[4 * k + 2] = at(k, 3);
            out[4 * k + 3] = at(k, 0);
        }
        return out;
    }
    case MCPhotometric::CMYK: {
        if (!sized(4, 4, outSize))
            return nullptr;
        uint8_t* out = Alloc(outSize);
        if (!out)
            return nullptr;
        for (uint64_t k = 0; k < p; ++k) {
            // Held as int so that the subtraction can go below zero and be clamped instead of
            // wrapping: C 50 with K 30 gives red 175, C 200 with K 100 gives -45 and so 0.
            const int kk = at(k, 3);
            out[4 * k] = static_cast<uint8_t>(std::max(0, 255 - at(k, 0) - kk));
            out[4 * k + 1] = static_cast<uint8_t>(std::max(0, 255 - at(k, 1) - kk));
            out[4 * k + 2] = static_cast<uint8_t>(std::max(0, 255 - at(k, 2) - kk));
            out[4 * k + 3] = 0;
        }
        return out;
    }
    case MCPhotometric::YBRFull: {
        if (!sized(3, 3, outSize))
            return nullptr;
        uint8_t* out = Alloc(outSize);
        if (!out)
            return nullptr;
        const FullRangeTables& t = FullTables();
        for (uint64_t k = 0; k < p; ++k)
            YbrFullToRgb(t, at(k, 0), at(k, 1), at(k, 2), out + 3 * k);
        return out;
    }
    case MCPhotometric::YBRFull422:
    case MCPhotometric::YBRPartial422:
        // Sub-sampled chroma exists only interleaved.
        if (samples != 3)
            return nullptr;
        // The size test of sized() does not fit here: a pair of pixels takes four bytes, not six,
        // so Convert422 does its own checks.
        return Convert422(in, inLength, l, pi == MCPhotometric::YBRPartial422, length);
    case MCPhotometric::YBRICT: {
        // Only JPEG 2000 defines it; native data is taken without the offsets,
        // interleaved samples unsigned and planes signed.
        if (!sized(3, 3, outSize))
            return nullptr;
        uint8_t* out = Alloc(outSize);
        if (!out)
            return nullptr;
        for (uint64_t k = 0; k < p; ++k) {
            const double y = at(k, 0);
            // The byte 0xF0 counts as -16 in a plane but as 240 when interleaved.
            const double cb = planar ? double(int8_t(at(k, 1))) : double(at(k, 1));
            const double cr = planar ? double(int8_t(at(k, 2))) : double(at(k, 2));
            out[3 * k] = ClampByte(y + 1.402 * cr);
            out[3 * k + 1] = ClampByte(y - 0.114 * 1.772 / 0.587 * cb - 0.299 * 1.402 / 0.587 * cr);
            out[3 * k + 2] = ClampByte(y + 1.772 * cb);
        }
        return out;
    }
    default:
        return nullptr;   // RGBA, HSV, YBR_RCT, unknown terms
    }
}

// count is in bytes, not samples, and that many must be readable at packed. The caller frees the
// result with VLFree.
uint16_t* Unpack12BitSamples(const uint8_t* packed, uint64_t count)
{
    if (!packed)
        return nullptr;
    // Rounded up to whole groups: 4 bytes make two groups and so four values, each group filling 4
    // bytes of output.
    const uint64_t groups = (count + 2) / 3;
    if (groups * 4 > kMaxOutput)
        return nullptr;
    auto* out = static_cast<uint16_t*>(VLAlloc(static_cast<size_t>(groups * 4)));
    if (!out)
        return nullptr;
    for (uint64_t g = 0; g < groups; ++g) {
        const uint64_t i = 3 * g;
        const unsigned b0 = packed[i];
        const unsigned b1 = i + 1 < count ? packed[i + 1] : 0;
        const unsigned b2 = i + 2 < count ? packed[i + 2] : 0;
        // The middle byte is split, its low half topping the first value and its high half
        // starting the second: 0x34, 0x12, 0xAB give 0x234 and 0xAB1.
        out[2 * g] = static_cast<uint16_t>(b0 | (b1 & 0x0F) << 8);
        out[2 * g + 1] = static_cast<uint16_t>((b1 >> 4) | b2 << 4);
    }
    return out;
}

uint16_t* WidenFrame16(const uint8_t* in, uint64_t inLength, const MCFrameLayout& l, uint32_t& length)
{
    if (!in)
        return nullptr;
    const uint64_t p = uint64_t(l.rows) * l.columns;
    if (2 * p > kMaxOutput || (l.bitsAllocated != 8 && l.bitsAllocated != 12 && l.bitsAllocated != 16))
        return nullptr;
    length = static_cast<uint32_t>(2 * p);
    // Several samples per pixel are no grey image: the first P samples would
    // be a mix of channels.
    if (l.samplesPerPixel > 1)
        return nullptr;
    // Four pixels need 4 bytes at 8 bits, 8 at 16 bits and 6 when packed at 12 bits.
    const uint64_t need = l.bitsAllocated == 8 ? p : l.bitsAllocated == 16 ? 2 * p : 3 * p / 2;
    if (inLength < need)
        return nullptr;
    auto* out = static_cast<uint16_t*>(VLAlloc(static_cast<size_t>(2 * p)));
    if (!out)
        return nullptr;
    if (l.bitsAllocated == 8) {
        for (uint64_t k = 0; k < p; ++k)
            out[k] = in[k];
    } else if (l.bitsAllocated == 16) {
        // Copied as they lie: bytes are not swapped and unused high bits are not masked.
        std::memcpy(out, in, static_cast<size_t>(2 * p));
    } else {
        // Takes the byte count, not P. The values land in a temporary block because whole groups
        // can yield more than P of them; it is freed here, and out is freed if unpacking fails.
        uint16_t* values = Unpack12BitSamples(in, need);
        if (!values) {
            VLFree(out);
            return nullptr;
        }
        std::memcpy(out, values, static_cast<size_t>(2 * p));
        VLFree(values);
    }
    return out;
}

// ---- the file's own frames ------------------------------------------------------

uint8_t* CDicomFile::ConvertColorFrame8(const uint8_t* frame, uint64_t frameLength, int planar,
                                        uint32_t& length) const
{
    MCFrameLayout l = NativeFrameLayout(*this);
    // The caller's planar value replaces the header's, since the bytes passed in may be arranged
    // differently from what the data set declares.
    l.planar = planar == 1 ? 1 : 0;
    return ConvertFrame8(frame, frameLength, l, length);
}

uint16_t* CDicomFile::WidenFrame16(const uint8_t* frame, uint64_t frameLength, uint32_t& length) const
{
    // The :: is needed because the member of the same name hides the free function.
    return ::WidenFrame16(frame, frameLength, NativeFrameLayout(*this), length);
}

uint8_t* CDicomFile::GetNativeFrame8(uint32_t frame, uint32_t& length) const
{
    // The cast gives null both when the tag is absent and when it is held as another class, so one
    // test covers both.
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
    if (!pixels || m_nBitsAllocated != 8 || frame >= pixels->GetFragmentCount())
        return nullptr;
    // Each fragment is taken as one whole frame, in the header's own planar arrangement.
    return ConvertColorFrame8(pixels->GetFragment(frame), pixels->GetFragmentLength(frame),
                              m_nPlanarConfiguration, length);
}

uint16_t* CDicomFile::GetNativeFrame16(uint32_t frame, uint32_t& length) const
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(FindTag(0x7FE0, 0x0010));
    // Bit depth is not tested here as it is for 8-bit frames, because WidenFrame16 accepts three
    // depths and refuses the others itself.
    if (!pixels || frame >= pixels->GetFragmentCount())
        return nullptr;
    return WidenFrame16(pixels->GetFragment(frame), pixels->GetFragmentLength(frame), length);
}
