#pragma once
// Internal: the facts of a packed DIB read once from its header, with every size
// computed in 64 bits. A header that describes more than 4 GB, a negative width or
// an unknown header size is not ok.
#include "imaging/dib.h"

#include <cstring>

struct DibInfo {
    bool ok = false;
    bool core = false;
    uint32_t headerBytes = 0;
    int64_t width = 0;
    int64_t height = 0;   // absolute
    int bits = 0;
    uint32_t compression = 0;
    uint64_t tableEntries = 0;
    uint32_t entryBytes = 4;
    uint64_t bitsOffset = 0;   // header + table + masks
    uint64_t stride = 0;
    uint64_t total = 0;

    explicit DibInfo(const unsigned char* dib);

    const unsigned char* Table(const unsigned char* dib) const { return dib + headerBytes; }
    const unsigned char* Row(const unsigned char* dib, int64_t r) const
    {
        return dib + bitsOffset + uint64_t(r) * stride;
    }
    unsigned char* Row(unsigned char* dib, int64_t r) const
    {
        return dib + bitsOffset + uint64_t(r) * stride;
    }
    // Colour-table entry (blue, green, red); black past the table.
    void Entry(const unsigned char* dib, uint64_t index, unsigned char bgr[4]) const
    {
        if (index >= tableEntries) {
            bgr[0] = bgr[1] = bgr[2] = bgr[3] = 0;
            return;
        }
        const unsigned char* e = Table(dib) + index * entryBytes;
        bgr[0] = e[0];
        bgr[1] = e[1];
        bgr[2] = e[2];
        bgr[3] = entryBytes == 4 ? e[3] : 0;
    }
};

inline uint16_t DibWord(const unsigned char* p)
{
    uint16_t w;
    std::memcpy(&w, p, 2);
    return w;
}
inline void PutDibWord(unsigned char* p, uint16_t w) { std::memcpy(p, &w, 2); }
