#pragma once
// Working state of the rank, edge and mask operations: the working rectangle of the
// source and of the result, the selected pixels as flags, and the samples of one channel
// as int32 planes written back into the result's pixel type.
#include "imgproc/imageprocessor.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace imgproc_nb {

struct Frame {
    const unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    uint32_t imageWidth = 0;
    int32_t left = 0, top = 0;
    int32_t w = 0, h = 0;          // working rectangle size
    unsigned bits = 0;
    unsigned bytesPerPixel = 0;
    int channels = 1;              // 3 for 24 and 32 bits (the fourth byte is never computed)
    bool isSigned = false;
    int32_t minimum = 0, maximum = 0;
    std::vector<uint8_t> selected; // w x h flags; empty when every pixel is selected

    bool Selected(int32_t x, int32_t y) const
    {
        return selected.empty() || selected[std::size_t(y) * std::size_t(w) + std::size_t(x)];
    }
    std::size_t Offset(int32_t x, int32_t y, int channel) const
    {
        return (std::size_t(top + y) * imageWidth + std::size_t(left + x)) * bytesPerPixel +
               std::size_t(bits == 16 ? 0 : channel);
    }
    int32_t Read(int32_t x, int32_t y, int channel) const
    {
        const unsigned char* p = src + Offset(x, y, channel);
        if (bits != 16)
            return *p;
        uint16_t u;
        std::memcpy(&u, p, 2);
        return isSigned ? int32_t(int16_t(u)) : int32_t(u);
    }
    // Stores v in the pixel's type (two's complement for 16 bits).
    void Write(int32_t x, int32_t y, int channel, int32_t v) const
    {
        unsigned char* p = dst + Offset(x, y, channel);
        if (bits != 16) {
            *p = uint8_t(v);
            return;
        }
        const uint16_t u = uint16_t(v);
        std::memcpy(p, &u, 2);
    }
    // What a stored value reads back as.
    int32_t Wrap(int32_t v) const
    {
        if (bits != 16)
            return uint8_t(v);
        return isSigned ? int32_t(int16_t(uint16_t(v))) : int32_t(uint16_t(v));
    }
    // The channel's samples of the working rectangle, row by row.
    std::vector<int32_t> Plane(int channel) const
    {
        std::vector<int32_t> p(std::size_t(w) * std::size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                p[std::size_t(y) * std::size_t(w) + std::size_t(x)] = Read(x, y, channel);
        return p;
    }
    // Raised to the minimum, then lowered to the maximum.
    int64_t Limit(int64_t v) const
    {
        if (v < minimum)
            v = minimum;
        if (v > maximum)
            v = maximum;
        return v;
    }
    // Limits, then truncates toward zero; a value that is not a number takes the minimum.
    int32_t LimitTrunc(double v) const
    {
        if (!(v >= double(minimum)))
            v = minimum;
        if (v > double(maximum))
            v = maximum;
        return int32_t(v);
    }
};

enum class Start { None, Copy, Run };

// Makes the result as a copy of the source and fills the frame. None: return null; Copy:
// return the unchanged copy (no block, another depth, or an empty rectangle).
inline Start Begin(const MCImageProcessor& proc, MCImage*& result, Frame& f)
{
    result = proc.CopySource();
    if (!result)
        return Start::None;
    MCImage* source = proc.GetSource();
    const MCImageBlock* block = source->GetBlock();
    if (!block)
        return Start::Copy;
    const unsigned bits = unsigned(source->GetBitsPerPixel());
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return Start::Copy;
    const MCRegionRect& r = proc.GetWorkRect();
    if (r.right < r.left || r.bottom < r.top)
        return Start::Copy;
    f.src = source->GetPixels();
    f.dst = result->GetPixels();
    f.imageWidth = source->GetWidth();
    f.left = r.left;
    f.top = r.top;
    f.w = r.right - r.left + 1;
    f.h = r.bottom - r.top + 1;
    f.bits = bits;
    f.bytesPerPixel = bits / 8;
    f.channels = bits >= 24 ? 3 : 1;
    f.isSigned = source->IsSigned();
    f.minimum = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
    f.maximum = GetBlockField<int32_t>(block, MCBlockOffset::Maximum);
    if (proc.GetSelection()) {
        f.selected.assign(std::size_t(f.w) * std::size_t(f.h), 0);
        for (int32_t y = 0; y < f.h; ++y)
            for (int32_t x = 0; x < f.w; ++x)
                f.selected[std::size_t(y) * std::size_t(f.w) + std::size_t(x)] =
                    proc.IsSelected(f.left + x, f.top + y) ? 1 : 0;
    }
    return Start::Run;
}

// A double to int32 toward zero; a value that is not a number or leaves the int32 range
// gives the int32 minimum, which the limits then raise to the block minimum.
inline int32_t ToInt32OrMin(double v)
{
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT32_MIN;
    return int32_t(v);
}

}  // namespace imgproc_nb
