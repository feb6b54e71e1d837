#pragma once
// Builders and readers of DIBs for the imaging tests.
#include "imaging/dib.h"
#include "platform/memory.h"

#include <cstring>
#include <memory>
#include <vector>

namespace dibtest {

using DibPtr = std::unique_ptr<unsigned char, void (*)(void*)>;
inline DibPtr Own(unsigned char* d) { return DibPtr(d, VLFree); }

// A 24-bit DIB from top-down red, green, blue pixels.
inline DibPtr Dib24(int w, int h, const std::vector<uint8_t>& rgb)
{
    DibPtr d = Own(NewDib24(w, h));
    const uint32_t stride = GetDibStride(d.get());
    for (int y = 0; y < h; ++y) {
        unsigned char* row = GetDibBits(d.get()) + std::size_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgb[3 * std::size_t(y * w + x)];
            row[3 * x] = p[2];
            row[3 * x + 1] = p[1];
            row[3 * x + 2] = p[0];
        }
    }
    return d;
}

// Pixel x of picture row y (from the top), blue-green-red order, for 24/32 bits.
inline std::vector<uint8_t> Bgr(const unsigned char* dib, int x, int y, int bytes = 3)
{
    const int h = GetDibHeight(dib);
    const unsigned char* p = GetDibBits(dib) + std::size_t(h - 1 - y) * GetDibStride(dib) + bytes * x;
    return std::vector<uint8_t>(p, p + bytes);
}

inline uint8_t Index8(const unsigned char* dib, int x, int y)
{
    const int h = GetDibHeight(dib);
    return GetDibBits(dib)[std::size_t(h - 1 - y) * GetDibStride(dib) + x];
}

// Colour-table entry k as blue, green, red, reserved.
inline std::vector<uint8_t> Entry(const unsigned char* dib, int k)
{
    const unsigned char* e = dib + 40 + 4 * k;
    return std::vector<uint8_t>(e, e + 4);
}

}  // namespace dibtest
