#pragma once
// Internals shared by the region's source files.

// The mask passes are plain byte loops over whole images; let GCC vectorise
// them at the default build level too.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include "frame/region.h"
#include "platform/memory.h"

#include <algorithm>
#include <cstring>

// An outline being collected, in a plain heap block that the region takes
// over without copying.
class MCRegion::PointBuffer {
public:
    PointBuffer() = default;
    PointBuffer(const PointBuffer&) = delete;
    PointBuffer& operator=(const PointBuffer&) = delete;
    ~PointBuffer() { VLFree(m_data); }
    void push(int32_t x, int32_t y)
    {
        if (m_size == m_capacity && !Grow(m_capacity ? m_capacity * 2 : 256))
            return;
        m_data[m_size++] = QPoint(x, y);
    }
    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            Grow(n);
    }
    void clear() { m_size = 0; }
    std::size_t size() const { return m_size; }
    const QPoint* data() const { return m_data; }
    QPoint* Release()
    {
        QPoint* d = m_data;
        m_data = nullptr;
        m_size = m_capacity = 0;
        return d;
    }
    void Adopt(QPoint* block, std::size_t n)
    {
        VLFree(m_data);
        m_data = block;
        m_size = m_capacity = block ? n : 0;
    }
    bool failed() const { return m_failed; }

private:
    bool Grow(std::size_t n)
    {
        auto* grown = static_cast<QPoint*>(VLRealloc(m_data, n * sizeof(QPoint)));
        if (!grown) {
            m_failed = true;
            return false;
        }
        m_data = grown;
        m_capacity = n;
        return true;
    }
    QPoint* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    bool m_failed = false;
};

// A shape drawn into a zero-filled mask of the region's grid, with the list
// of its edge pixels and its box.
struct MCRegion::Shape {
    uint8_t* mask = nullptr;
    PointBuffer outline;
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

// In one row (n pixels, neighbours row[-1] and row[n] readable, rows above
// and below given), every `from` with a 0 among its four direct neighbours
// becomes `to`. Only zeros count, and `to` is never 0, so marking in place
// does not change what the later pixels see: the row is judged first, then
// written, which lets the compiler vectorise both loops.
inline void MarkRowEdges(uint8_t* row, const uint8_t* up, const uint8_t* dn, uint8_t* scratch,
                         int32_t n, uint8_t from, uint8_t to)
{
    {
        const uint8_t* __restrict r = row;
        const uint8_t* __restrict u = up;
        const uint8_t* __restrict d = dn;
        uint8_t* __restrict f = scratch;
        for (int32_t i = 0; i < n; ++i)
            f[i] = static_cast<uint8_t>((r[i] == from) &
                                        ((r[i - 1] == 0) | (r[i + 1] == 0) | (u[i] == 0) | (d[i] == 0)));
    }
    for (int32_t i = 0; i < n; ++i)
        row[i] = scratch[i] ? to : row[i];
}

}  // namespace vlregion
