#pragma once
// Internals shared by the region's source files.
#include "frame/region.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>

// A shape drawn into a zero-filled mask of the region's grid, with the list
// of its edge pixels and its box.
struct MCRegion::Shape {
    uint8_t* mask = nullptr;
    std::vector<QPoint> outline;
    MCRegionRect box;
    Shape() = default;
    Shape(const Shape&) = delete;
    Shape& operator=(const Shape&) = delete;
    ~Shape() { VLFree(mask); }
    uint8_t* Release()
    {
        uint8_t* m = mask;
        mask = nullptr;
        return m;
    }
};

namespace vlregion {

inline std::size_t Index(int32_t x, int32_t y, int32_t width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

inline bool IsSelected(uint8_t v) { return v == kRegionInside || v == kRegionEdge; }

inline uint8_t* CopyBlock(const uint8_t* src, std::size_t bytes)
{
    if (!src || bytes == 0)
        return nullptr;
    auto* p = static_cast<uint8_t*>(VLAlloc(bytes));
    if (p)
        std::memcpy(p, src, bytes);
    return p;
}

}  // namespace vlregion
