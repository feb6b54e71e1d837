#pragma once
// The frame of the rank, edge and mask operations: they read the source's rows as their
// scan reaches them and write the result's selected pixels row by row, so no plane of
// the whole image is allocated per call (on a 512 x 512 colour image those planes cost
// more than the filtering). Shares the layouts, value access and selection test of the
// common frame.
#include "imgproc/processorframe_p.h"

#include <functional>
#include <utility>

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

// The rows that a top-down scan with a window of `keep` rows needs, loaded as the scan
// reaches them into a ring: no plane of the whole image is made.
class SourceRows {
public:
    using Loader = std::function<void(int32_t y, int32_t* row)>;
    SourceRows(std::size_t rowElements, int32_t keep, Loader load)
        : m_elements(rowElements), m_keep(keep), m_load(std::move(load)), m_rows(rowElements * std::size_t(keep)),
          m_loaded(std::size_t(keep), -1)
    {
    }
    const int32_t* Row(int32_t y)
    {
        const std::size_t slot = std::size_t(y % m_keep);
        int32_t* row = m_rows.data() + slot * m_elements;
        if (m_loaded[slot] != y) {
            m_load(y, row);
            m_loaded[slot] = y;
        }
        return row;
    }

private:
    std::size_t m_elements;
    int32_t m_keep;
    Loader m_load;
    std::vector<int32_t> m_rows;
    std::vector<int32_t> m_loaded;
};

// The source's rows with colour channels interleaved (LoadRowValues), and their store.
inline SourceRows::Loader InterleavedLoader(const DirectPixels& d)
{
    SourceRows::Loader load;
    DispatchLayout(d.layout, [&](auto l) {
        load = [&d](int32_t y, int32_t* row) { LoadRowValues<decltype(l)::value>(d.src, d.width, y, row); };
    });
    return load;
}
inline void StoreInterleaved(const DirectPixels& d, int32_t y, const int32_t* values)
{
    DispatchLayout(d.layout, [&](auto l) { StoreRowValues<decltype(l)::value>(d.dst, d.mask, d.width, y, values); });
}

}  // namespace vlproc
