#pragma once
// The engine behind the Filter and Image menus: a processor bound to one frame's
// image and, optionally, its selection. Every operation reads the source and
// returns a new image (owned by the caller) or null; the source is never written,
// so neighbourhood operations always see unprocessed pixels.
#include "frame/region.h"
#include "imaging/mcimage.h"

#include <cstdint>

class MCMaskSet;

class MCImageProcessor {
public:
    // The region is kept only when it has a mask and does not select the whole
    // image; otherwise every pixel is selected.
    MCImageProcessor(MCImage* image, MCRegion* region);
    explicit MCImageProcessor(MCImage* image);

    MCImage* GetSource() const { return m_pImage; }
    const MCRegion* GetSelection() const { return m_pRegion; }
    // Inclusive on all four sides; (0, 0, -1, -1) for a source without a block.
    const MCRegionRect& GetWorkRect() const { return m_rect; }

    // Byte copy of the source (palette index included), or null.
    MCImage* CopySource() const;

    // Whether pixel (x, y) of the source may change.
    bool IsSelected(int32_t x, int32_t y) const
    {
        if (!m_pRegion)
            return true;
        return m_pRegion->Contains(x, y);
    }

    // ---- smoothing and sharpening ---------------------------------------------------

    // ---- rank filters ------------------------------------------------------------------

    // ---- edge detection and enhancement ---------------------------------------------

    // ---- Gaussian blur -------------------------------------------------------------------

    // ---- convolution mask sets ------------------------------------------------------------

    // ---- geometry and conversion ---------------------------------------------------------

    // ---- automatic levels, equalisation and inversion -------------------------------

    // ---- fills, thresholds and subtraction ---------------------------------------------

    // ---- gamma, brightness and contrast, curves and hue ----------------------------

private:
    MCImage* m_pImage = nullptr;
    MCRegion* m_pRegion = nullptr;
    MCRegionRect m_rect{0, 0, -1, -1};
};
