#pragma once
// The frame of the operations that read the source's pixels and write the result's in
// place of integer planes: the rank filters' minimum and maximum, whose planes would cost
// more than the filtering. Shares the layouts, value access and selection test of the
// common frame.
#include "imgproc/processorframe_p.h"

namespace vlproc {

struct DirectPixels {
    PixelLayout layout = PixelLayout::Unsupported;
    const unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    unsigned bytesPerPixel = 0;
    int channels = 0;          // 1 grey, 3 colour (the fourth byte is never written)
    int32_t minimum = 0;       // the source block's limits
    int32_t maximum = 0;
    const uint8_t* mask = nullptr;   // null: every pixel selected

    bool Selected(std::size_t i) const { return !mask || SelectsPixel(mask[i]); }
};

// As BeginOperation, without planes: null without a source or copy; `process` false
// when the caller returns the copy unchanged.
inline MCImage* BeginDirect(const MCImageProcessor& p, DirectPixels& d, bool& process)
{
    process = false;
    MCImage* result = p.CopySource();
    if (!result)
        return nullptr;
    const MCImageBlock* b = p.GetSource()->GetBlock();
    d.layout = LayoutOf(b);
    if (d.layout == PixelLayout::Unsupported)
        return result;
    const MCImageHeader h = MCImageHeader::Read(b);
    d.src = GetImageBlockPixels(b);
    d.dst = GetImageBlockPixels(result->GetBlock());
    d.width = int32_t(h.width);
    d.height = int32_t(h.height);
    d.bytesPerPixel = BytesPerPixel(d.layout);
    d.channels = IsColourLayout(d.layout) ? 3 : 1;
    d.minimum = h.minimum;
    d.maximum = h.maximum;
    d.mask = SelectionMask(p);
    process = d.width > 0 && d.height > 0;
    return result;
}

// Channel c of row y of the source as int32 values.
inline void LoadRow(const DirectPixels& d, int32_t y, unsigned c, int32_t* out)
{
    const std::size_t w = std::size_t(d.width), base = std::size_t(y) * w;
    switch (d.layout) {
    case PixelLayout::Gray8:
        for (std::size_t x = 0; x < w; ++x) out[x] = d.src[base + x];
        break;
    case PixelLayout::Signed16:
    case PixelLayout::Unsigned16:
        for (std::size_t x = 0; x < w; ++x) out[x] = LoadValue(d.src, d.layout, base + x);
        break;
    default: {
        const std::size_t stride = d.bytesPerPixel;
        const unsigned char* p = d.src + stride * base + c;
        for (std::size_t x = 0; x < w; ++x) out[x] = p[stride * x];
    }
    }
}

// The rows of one channel that a top-down scan with a window of `keep` rows needs, loaded
// as the scan reaches them into a ring: no plane of the whole image is made.
class SourceRows {
public:
    SourceRows(const DirectPixels& d, unsigned channel, int32_t keep)
        : m_d(d), m_channel(channel), m_keep(keep), m_rows(std::size_t(d.width) * std::size_t(keep)),
          m_loaded(std::size_t(keep), -1)
    {
    }
    const int32_t* Row(int32_t y)
    {
        const std::size_t slot = std::size_t(y % m_keep);
        int32_t* row = m_rows.data() + slot * std::size_t(m_d.width);
        if (m_loaded[slot] != y) {
            LoadRow(m_d, y, m_channel, row);
            m_loaded[slot] = y;
        }
        return row;
    }

private:
    const DirectPixels& m_d;
    unsigned m_channel;
    int32_t m_keep;
    std::vector<int32_t> m_rows;
    std::vector<int32_t> m_loaded;
};

// Values x0..x1 of row y (within the pixel's range) into the selected pixels of a result
// of the source's layout, channel c of colour pixels.
inline void StoreRow(unsigned char* px, PixelLayout layout, const uint8_t* mask, int32_t width, int32_t y,
                     int32_t x0, int32_t x1, const int32_t* v, unsigned c)
{
    const std::size_t base = std::size_t(y) * std::size_t(width);
    if (mask) {
        for (int32_t x = x0; x <= x1; ++x)
            if (SelectsPixel(mask[base + std::size_t(x)]))
                StoreValue(px, layout, base + std::size_t(x), v[x], c);
        return;
    }
    switch (layout) {
    case PixelLayout::Gray8:
        for (int32_t x = x0; x <= x1; ++x) px[base + std::size_t(x)] = uint8_t(v[x]);
        break;
    case PixelLayout::Signed16:
    case PixelLayout::Unsigned16:
        for (int32_t x = x0; x <= x1; ++x) Store16(px, base + std::size_t(x), uint16_t(v[x]));
        break;
    default: {
        const std::size_t stride = BytesPerPixel(layout);
        for (int32_t x = x0; x <= x1; ++x) px[stride * (base + std::size_t(x)) + c] = uint8_t(v[x]);
    }
    }
}

}  // namespace vlproc
