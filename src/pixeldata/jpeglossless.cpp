// Lossless Huffman-coded JPEG (SOF3) decoded straight into the frame: one
// interleaved scan of one or three full-size components, any predictor, point
// transform and restart interval. Everything else, and every stream with the
// least sign of damage, is left to the IJG build, so what this decoder accepts
// decodes exactly as the library would decode it and what it refuses keeps the
// library's handling of damage.
#include "pixeldata/jpegcodec.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

uint32_t BE16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

// ---- Huffman tables -------------------------------------------------------------------

// Bits looked at at once: most codes with their extra bits fit, and a table
// (16 KB) stays in the first-level cache beside the rows.
constexpr int kLook = 12;

// An entry of the look-up table, for the kLook bits at the head of the buffer:
//   bits 0-4   bits to consume
//   bit 5      the code only fits: bits 8-12 hold the count of extra bits to read
//   bit 6      the code is longer than kLook bits, or no code: the slow way
//   bits 8-31  otherwise the difference itself (signed; 32768 for category 16)
constexpr int32_t kExtraFollows = 0x20;
constexpr int32_t kSlow = 0x40;

struct HuffTable {
    bool defined = false;
    bool built = false;
    uint8_t bits[17] = {};     // codes of each length
    uint8_t values[256] = {};
    int count = 0;
    // Canonical decoding of the long codes.
    int32_t maxCode[17] = {};  // -1: no code of that length
    int32_t valueOffset[17] = {};
    int32_t look[1 << kLook] = {};
};

// The difference of a category and its extra bits.
inline int32_t Extend(uint32_t v, int s)
{
    return int32_t(v) + ((int32_t(v >> (s - 1)) - 1) & (1 - (1 << s)));
}

// False for a table whose codes overflow their lengths (the library refuses it too).
bool BuildTable(HuffTable& t)
{
    uint32_t code = 0;
    int k = 0;
    for (int len = 1; len <= 16; ++len) {
        if (t.bits[len] == 0) {
            t.maxCode[len] = -1;
        } else {
            t.valueOffset[len] = k - int32_t(code);
            code += t.bits[len];
            k += t.bits[len];
            // The codes must fit their length, and all ones is no code.
            if (code >= (1u << len))
                return false;
            t.maxCode[len] = int32_t(code) - 1;
        }
        code <<= 1;
    }
    for (int i = 0; i < t.count; ++i)
        if (t.values[i] > 16)
            return false;   // no such difference category
    for (int32_t& e : t.look)
        e = kSlow;
    code = 0;
    k = 0;
    for (int len = 1; len <= kLook; ++len, code <<= 1) {
        for (int i = 0; i < t.bits[len]; ++i, ++code, ++k) {
            const int s = t.values[k];
            const int free = kLook - len;
            const uint32_t first = code << free;
            for (uint32_t rest = 0; rest < (1u << free); ++rest) {
                int32_t e;
                if (s == 0)
                    e = len;
                else if (s == 16)
                    e = len | 32768 << 8;
                else if (len + s <= kLook)
                    e = (len + s) | int32_t(uint32_t(Extend(rest >> (free - s), s)) << 8);
                else
                    e = len | kExtraFollows | s << 8;
                t.look[first | rest] = e;
            }
        }
    }
    return true;
}

// A code longer than kLook bits from the 32 at the head of the buffer: its
// length and difference packed as a full table entry, or kSlow for none.
__attribute__((noinline)) int32_t DecodeLong(const HuffTable& t, uint64_t head)
{
    const uint32_t top = uint32_t(head >> 48);
    for (int len = kLook + 1; len <= 16; ++len) {
        const int32_t code = int32_t(top >> (16 - len));
        if (t.maxCode[len] >= 0 && code <= t.maxCode[len]) {
            const int s = t.values[t.valueOffset[len] + code];
            if (s == 0)
                return len;
            if (s == 16)
                return len | 32768 << 8;
            const uint32_t extra = uint32_t(head << len >> (64 - s));
            return (len + s) | int32_t(uint32_t(Extend(extra, s)) << 8);
        }
    }
    return kSlow;
}

// ---- entropy-coded bits ---------------------------------------------------------------

// A 64-bit buffer, filled from the left; stuffed zero bytes are dropped as the
// bytes come in. At a marker or the end, zero bits are fed instead and
// counted: a scan that takes one of them ran short of data. The decoding loops
// work on a copy of their own, so that it stays in registers.
struct BitReader {
    uint64_t buffer = 0;
    int count = 0;     // valid bits at the head of buffer
    int padding = 0;   // of them, zero bits fed past the data
    const uint8_t* p = nullptr;
    const uint8_t* end = nullptr;

    __attribute__((always_inline)) void Refill()
    {
        if (end - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, 8);
            // No 0xFF among the eight bytes: all of them are data.
            const uint64_t inv = ~w;
            if (((inv - 0x0101010101010101ull) & ~inv & 0x8080808080808080ull) == 0) {
                w = __builtin_bswap64(w);
                buffer |= w >> count;
                const int take = (63 - count) >> 3;
                p += take;
                count += take * 8;
                return;
            }
        }
        *this = RefillBytes(*this);
    }

    __attribute__((noinline)) static BitReader RefillBytes(BitReader r)
    {
        while (r.count <= 56) {
            uint32_t b = 0;
            if (r.p < r.end && *r.p != 0xFF) {
                b = *r.p++;
            } else if (r.end - r.p >= 2 && r.p[1] == 0x00) {
                b = 0xFF;
                r.p += 2;
            } else {
                // A marker or the end: the bits past the data are zero. Bits of
                // the buffer past count are zero or the data's own (see Refill).
                r.padding += 8;
                r.count += 8;
                continue;
            }
            r.buffer |= uint64_t(b) << (56 - r.count);
            r.count += 8;
        }
        return r;
    }

    bool Short() const { return padding > count; }
    // Whether only the fill bits of the last byte are left before a marker,
    // or the data's end.
    bool AtMarker() const { return count - padding < 8 && (p == end || *p == 0xFF); }
    void Restart()
    {
        buffer = 0;
        count = padding = 0;
    }
};

// ---- the scan -------------------------------------------------------------------------

struct Scan {
    int precision = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    int predictor = 0;
    int pointTransform = 0;
    uint32_t restartRows = 0;                 // 0: no restart interval
    const HuffTable* table[3] = {};           // per component in scan order
    int position[3] = {};                     // that component's place in a pixel
};

// One difference: the table-driven road for short codes, the slow one for the rest.
__attribute__((always_inline)) inline int32_t Difference(BitReader& r, const HuffTable& t, bool& bad)
{
    if (r.count < 32)
        r.Refill();
    int32_t e = t.look[r.buffer >> (64 - kLook)];
    if (__builtin_expect((e & (kExtraFollows | kSlow)) != 0, 0)) {
        if (e & kSlow) {
            e = DecodeLong(t, r.buffer);
            if (e == kSlow) {
                bad = true;
                return 0;
            }
        } else {
            const int len = e & 31;
            const int s = (e >> 8) & 31;
            const uint32_t extra = uint32_t(r.buffer << len >> (64 - s));
            e = (len + s) | int32_t(uint32_t(Extend(extra, s)) << 8);
        }
    }
    // Bit 5 is clear here: the shift takes the low six bits as they are, as
    // the instruction masks its count, which keeps an AND off the bit chain.
    r.buffer <<= (e & 63);
    r.count -= e & 31;
    return e >> 8;
}

template <int kPredictor>
inline int32_t Predict(int32_t a, int32_t b, int32_t c)
{
    if constexpr (kPredictor == 1)
        return a;
    else if constexpr (kPredictor == 2)
        return b;
    else if constexpr (kPredictor == 3)
        return c;
    else if constexpr (kPredictor == 4)
        return a + b - c;
    else if constexpr (kPredictor == 5)
        return a + ((b - c) >> 1);
    else if constexpr (kPredictor == 6)
        return b + ((a - c) >> 1);
    else
        return (a + b) >> 1;
}

// Rows [first, last) of the frame, in place: each row predicts from the one
// above it as decoded (the point transform is applied a row behind). The
// first row of the scan and of each restart interval predicts from the left
// only. False when the data is damaged or a sample leaves its range.
template <typename T, int kPredictor, int kComponents>
bool DecodeRows(const Scan& scan, BitReader& reader, T* out, uint32_t first, uint32_t last)
{
    BitReader r = reader;
    const size_t stride = size_t(scan.width) * kComponents;
    const int32_t initial = 1 << (scan.precision - scan.pointTransform - 1);
    const uint32_t limit = (1u << (scan.precision - scan.pointTransform)) - 1;
    const HuffTable* tables[kComponents];
    int at[kComponents];
    for (int c = 0; c < kComponents; ++c) {
        tables[c] = scan.table[c];
        at[c] = scan.position[c];
    }
    bool bad = false;
    for (uint32_t y = first; y < last; ++y) {
        T* row = out + stride * y;
        const T* up = y > 0 ? row - stride : row;
        uint32_t seen = 0;
        const bool top = y == first;
        for (int c = 0; c < kComponents; ++c) {
            const int k = at[c];
            const uint32_t v = uint32_t((top ? initial : int32_t(up[k])) + Difference(r, *tables[c], bad)) & 0xFFFF;
            row[k] = T(v);
            seen |= v;
        }
        if (top || kPredictor == 1) {
            // From the left only: the first row, and every row of predictor 1.
            int32_t left[kComponents];
            for (int c = 0; c < kComponents; ++c)
                left[c] = row[at[c]];
            for (size_t x = kComponents; x < stride; x += kComponents) {
                for (int c = 0; c < kComponents; ++c) {
                    const uint32_t v = uint32_t(left[c] + Difference(r, *tables[c], bad)) & 0xFFFF;
                    left[c] = int32_t(v);
                    row[x + at[c]] = T(v);
                    seen |= v;
                }
            }
        } else {
            for (size_t x = kComponents; x < stride; x += kComponents) {
                for (int c = 0; c < kComponents; ++c) {
                    const size_t i = x + at[c];
                    const int32_t pred =
                        Predict<kPredictor>(row[i - kComponents], up[i], up[i - kComponents]);
                    const uint32_t v = uint32_t(pred + Difference(r, *tables[c], bad)) & 0xFFFF;
                    row[i] = T(v);
                    seen |= v;
                }
            }
        }
        if (bad || seen > limit || r.Short())
            return false;
        // The row above is no longer predicted from.
        if (scan.pointTransform && y > 0) {
            T* done = out + stride * (y - 1);
            for (size_t i = 0; i < stride; ++i)
                done[i] = T(done[i] << scan.pointTransform);
        }
    }
    reader = r;
    return true;
}

template <typename T, int kPredictor, int kComponents>
bool DecodeScanAs(const Scan& scan, BitReader& r, T* out)
{
    uint32_t y = 0;
    int marker = 0;
    while (y < scan.height) {
        uint32_t last = scan.restartRows ? y + scan.restartRows : scan.height;
        if (last > scan.height)
            last = scan.height;
        if (y > 0) {
            // A restart marker, numbered in turn, with nothing but fill bits before it.
            if (!r.AtMarker() || r.end - r.p < 2)
                return false;
            const uint8_t* p = r.p;
            while (p < r.end && *p == 0xFF)
                ++p;
            if (p >= r.end || *p != 0xD0 + marker)
                return false;
            marker = (marker + 1) & 7;
            r.p = p + 1;
            r.Restart();
        }
        if (!DecodeRows<T, kPredictor, kComponents>(scan, r, out, y, last))
            return false;
        y = last;
    }
    if (scan.pointTransform) {
        const size_t stride = size_t(scan.width) * kComponents;
        T* row = out + stride * (scan.height - 1);
        for (size_t i = 0; i < stride; ++i)
            row[i] = T(row[i] << scan.pointTransform);
    }
    return true;
}

template <typename T, int kComponents>
bool DecodeScanTyped(const Scan& scan, BitReader& r, T* out)
{
    switch (scan.predictor) {
    case 1: return DecodeScanAs<T, 1, kComponents>(scan, r, out);
    case 2: return DecodeScanAs<T, 2, kComponents>(scan, r, out);
    case 3: return DecodeScanAs<T, 3, kComponents>(scan, r, out);
    case 4: return DecodeScanAs<T, 4, kComponents>(scan, r, out);
    case 5: return DecodeScanAs<T, 5, kComponents>(scan, r, out);
    case 6: return DecodeScanAs<T, 6, kComponents>(scan, r, out);
    case 7: return DecodeScanAs<T, 7, kComponents>(scan, r, out);
    default: return false;
    }
}

template <typename T>
bool DecodeScan(const Scan& scan, BitReader& r, T* out)
{
    return scan.components == 1 ? DecodeScanTyped<T, 1>(scan, r, out) : DecodeScanTyped<T, 3>(scan, r, out);
}

}  // namespace

bool DecodeJPEGLossless(MCJPEGDecodeJob& job)
{
    job.width = job.height = 0;
    job.components = 0;
    job.rowsWritten = 0;
    job.transformed = false;
    if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__ || !job.stream || job.length < 4 || !job.out
        || (job.outBytesPerSample != 1 && job.outBytesPerSample != 2)
        || (job.outBytesPerSample == 2 && reinterpret_cast<uintptr_t>(job.out) % 2 != 0))
        return false;
    const uint8_t* s = job.stream;
    const uint8_t* const end = s + job.length;
    if (s[0] != 0xFF || s[1] != 0xD8)
        return false;
    const uint8_t* p = s + 2;

    auto tables = std::make_unique<HuffTable[]>(4);
    Scan scan;
    int ids[3] = {};
    bool frame = false;
    uint32_t restartInterval = 0;
    const uint8_t* sos = nullptr;
    uint32_t sosLength = 0;
    // The markers up to the scan.
    while (!sos) {
        if (end - p < 2 || *p != 0xFF)
            return false;
        while (p < end && *p == 0xFF)
            ++p;
        if (end - p < 3)
            return false;
        const uint8_t m = *p++;
        const uint32_t length = BE16(p);
        if (length < 2 || uint64_t(end - p) < length)
            return false;
        const uint8_t* seg = p + 2;
        const uint32_t n = length - 2;
        p += length;
        if (m == 0xC3) {
            if (frame || n < 6)
                return false;
            scan.precision = seg[0];
            scan.height = BE16(seg + 1);
            scan.width = BE16(seg + 3);
            scan.components = seg[5];
            // No height (a DNL segment would give it) is the library's to handle.
            if (scan.precision < 2 || scan.precision > 16 || scan.height == 0 || scan.width == 0
                || (scan.components != 1 && scan.components != 3) || n != 6 + 3u * uint32_t(scan.components))
                return false;
            for (int c = 0; c < scan.components; ++c) {
                const uint8_t* q = seg + 6 + 3 * c;
                ids[c] = q[0];
                const int h = q[1] >> 4, v = q[1] & 15;
                // Several components: all full size, so that a pixel is one sample of each.
                if (h < 1 || h > 4 || v < 1 || v > 4 || (scan.components > 1 && (h != 1 || v != 1)))
                    return false;
                for (int d = 0; d < c; ++d)
                    if (ids[d] == ids[c])
                        return false;
            }
            frame = true;
        } else if (m == 0xC4) {
            uint32_t i = 0;
            while (i < n) {
                if (n - i < 17)
                    return false;
                const int cls = seg[i] >> 4, id = seg[i] & 15;
                if (cls > 1 || id > 3)
                    return false;
                int total = 0;
                for (int len = 1; len <= 16; ++len)
                    total += seg[i + len];
                if (total > 256 || n - i - 17 < uint32_t(total))
                    return false;
                if (cls == 0) {
                    HuffTable& t = tables[id];
                    t.defined = true;
                    t.count = total;
                    std::memcpy(t.bits + 1, seg + i + 1, 16);
                    std::memcpy(t.values, seg + i + 17, size_t(total));
                }
                i += 17 + uint32_t(total);
            }
        } else if (m == 0xDD) {
            if (n != 2)
                return false;
            restartInterval = BE16(seg);
        } else if (m == 0xDA) {
            sos = seg;
            sosLength = n;
        } else if (m != 0xDB && !(m >= 0xE0 && m <= 0xEF) && m != 0xFE) {
            // Other processes, arithmetic coding, DNL, hierarchical and unknown
            // markers; quantisation tables, application data and comments have
            // no part in the samples.
            return false;
        }
    }
    if (!frame || sosLength < 1 || sos[0] != scan.components || sosLength != 4 + 2u * uint32_t(scan.components))
        return false;
    bool used[3] = {};
    for (int c = 0; c < scan.components; ++c) {
        const int id = sos[1 + 2 * c], td = sos[2 + 2 * c] >> 4;
        int at = 0;
        while (at < scan.components && ids[at] != id)
            ++at;
        if (at == scan.components || used[at] || td > 3 || !tables[td].defined)
            return false;
        used[at] = true;
        scan.position[c] = at;
        scan.table[c] = &tables[td];
    }
    const uint8_t* params = sos + 1 + 2 * scan.components;
    scan.predictor = params[0];
    scan.pointTransform = params[2] & 15;
    if (scan.predictor < 1 || scan.predictor > 7 || params[1] != 0 || (params[2] >> 4) != 0
        || scan.pointTransform >= scan.precision)
        return false;
    // Restarts at row ends only, as the library takes them.
    if (restartInterval % scan.width != 0)
        return false;
    scan.restartRows = restartInterval / scan.width;
    for (int c = 0; c < scan.components; ++c) {
        HuffTable& t = tables[sos[2 + 2 * c] >> 4];
        if (!t.built && !BuildTable(t))
            return false;
        t.built = true;
    }

    const uint64_t rowSamples = uint64_t(scan.width) * uint64_t(scan.components);
    if ((job.expectWidth && scan.width != job.expectWidth)
        || (job.expectComponents && scan.components != job.expectComponents)
        || (job.outBytesPerSample == 1 && scan.precision > 8)
        || uint64_t(scan.height) * rowSamples * uint64_t(job.outBytesPerSample) > job.outSize)
        return false;

    BitReader r;
    r.p = p;
    r.end = end;
    const bool decoded = job.outBytesPerSample == 1
        ? DecodeScan<uint8_t>(scan, r, job.out)
        : DecodeScan<uint16_t>(scan, r, reinterpret_cast<uint16_t*>(job.out));
    if (!decoded || r.Short() || !r.AtMarker())
        return false;
    // The end of the image next, or the end of the data (which the library takes as it).
    const uint8_t* q = r.p;
    if (q != end) {
        while (q < end && *q == 0xFF)
            ++q;
        if (q >= end || *q != 0xD9)
            return false;
    }
    job.width = scan.width;
    job.height = scan.height;
    job.components = scan.components;
    job.rowsWritten = scan.height;
    return true;
}
