#pragma once
// Internal helpers shared by the geometry workers (crop, resize, canvas, rotations).
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <cstdint>

namespace geom {

// A new block of the source's depth at w x h, with the header the geometry
// results carry: kind, palette entry count, palette and window copied; the
// signed and MONOCHROME1 flags kept in 16 bits only; the aspect ratio kept only
// in a 16-bit result whose source has palette entries. Range not yet computed.
MCImageBlock* NewLikeBlock(const MCImageBlock* src, uint32_t w, uint32_t h);

// The fill value read by depth: low byte, low 16 bits, or bytes 0..3.
struct Fill {
    uint8_t bytes[4] = {0, 0, 0, 0};
    uint16_t word = 0;
    int32_t whole = 0;
    explicit Fill(int32_t v)
        : whole(v)
    {
        const uint32_t u = uint32_t(v);
        bytes[0] = uint8_t(u);
        bytes[1] = uint8_t(u >> 8);
        bytes[2] = uint8_t(u >> 16);
        bytes[3] = uint8_t(u >> 24);
        word = uint16_t(u);
    }
    // Writes the fill into pixel slot p of the given depth.
    void Put(unsigned char* p, unsigned bits) const
    {
        switch (bits) {
        case 8: p[0] = bytes[0]; break;
        case 16: Store16(p, 0, word); break;
        case 24: p[0] = bytes[0]; p[1] = bytes[1]; p[2] = bytes[2]; break;
        case 32: p[0] = bytes[0]; p[1] = bytes[1]; p[2] = bytes[2]; p[3] = bytes[3]; break;
        default: break;
        }
    }
};

inline bool KnownDepth(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

inline int32_t BlockMinimum(const MCImageBlock* b) { return GetBlockField<int32_t>(b, MCBlockOffset::Minimum); }
inline int32_t BlockMaximum(const MCImageBlock* b) { return GetBlockField<int32_t>(b, MCBlockOffset::Maximum); }

// 8-bit grey resampling path: expand through the palette to 24 bits, run the
// 24-bit worker, reduce by luminance. Null when a step fails.
template <typename F>
MCImageBlock* Through24(const MCImageBlock* src, F worker)
{
    MCImageBlock* rgb = Gray8ToRGB24Block(src);
    if (!rgb)
        return nullptr;
    MCImageBlock* done = worker(rgb);
    VLFree(rgb);
    if (!done)
        return nullptr;
    MCImageBlock* grey = MCImage::ToGray8Block(done);
    VLFree(done);
    return grey;
}

}  // namespace geom
