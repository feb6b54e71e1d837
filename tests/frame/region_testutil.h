/*
 * Turns drawn rows into an MCRegion and reads the region's state back in forms a test can compare
 * directly. LoadMask sends a drawing through MaskFromArt into the region, then has the region
 * derive its contour, bounds and count from that mask. Art, Outline and SelectedCount only read
 * the result.
 */
#pragma once
// Small helpers for region tests: masks drawn as text, one string per row.
//   '.' outside (0)   'o' edge (128)   '#' inside (255)
#include "frame/region.h"
#include "platform/memory.h"

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, so it must stay in QPoint's own global
// namespace, outside regiontest.
inline void PrintTo(const QPoint& p, std::ostream* os) { *os << "(" << p.x() << "," << p.y() << ")"; }

namespace regiontest {

inline std::vector<uint8_t> MaskFromArt(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> m;
    // '*' gives 64, and any character not listed gives 0. Rows are joined without separators, so
    // they must be equally long for y * w + x to hold.
    for (const auto& r : rows)
        for (char c : r)
            m.push_back(c == '#' ? 255 : c == 'o' ? 128 : c == '*' ? 64 : 0);
    return m;
}

inline std::vector<std::string> ArtFromMask(const uint8_t* m, int w, int h)
{
    std::vector<std::string> rows;
    for (int y = 0; y < h; ++y) {
        std::string r;
        for (int x = 0; x < w; ++x) {
            // A null mask draws as all '.', the same as Blank of that size.
            const uint8_t v = m ? m[y * w + x] : 0;
            // Other values show as '?', so an unexpected level cannot pass for a known one.
            r += v == 255 ? '#' : v == 128 ? 'o' : v == 64 ? '*' : v == 0 ? '.' : '?';
        }
        rows.push_back(r);
    }
    return rows;
}

inline std::vector<std::string> Art(const MCRegion& r)
{
    return ArtFromMask(r.mask, r.width, r.height);
}

// A region of the given size whose mask is the drawn one, edges rebuilt and
// counted, without history.
inline void LoadMask(MCRegion& r, const std::vector<std::string>& rows)
{
    // Needs at least one row; the first sets the width.
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    r.Reset(w, h);
    auto m = MaskFromArt(rows);
    r.mask = static_cast<uint8_t*>(VLAlloc(m.size()));
    std::memcpy(r.mask, m.data(), m.size());
    r.RebuildContour(r.mask, &r, r.WholeGrid());
    r.ComputeBounds(r.mask);
    r.CountPixels();
}

inline std::vector<QPoint> Outline(const MCRegion& r)
{
    return r.points ? std::vector<QPoint>(r.points, r.points + r.pointCount) : std::vector<QPoint>{};
}

inline int SelectedCount(const MCRegion& r)
{
    int n = 0;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            n += r.mask && r.Contains(x, y);
    // The mask is tested first, so Contains is not called without one.
    return n;
}

inline std::vector<std::string> Blank(int w, int h) { return std::vector<std::string>(h, std::string(w, '.')); }

}  // namespace regiontest
