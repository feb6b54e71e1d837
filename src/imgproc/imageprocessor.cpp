#include "imgproc/imageprocessor.h"

#include <new>

namespace {

MCRegionRect WholeImageRect(const MCImage* image)
{
    if (!image || !image->GetBlock())
        return {0, 0, -1, -1};
    return {0, 0, int32_t(image->GetWidth()) - 1, int32_t(image->GetHeight()) - 1};
}

}  // namespace

MCImageProcessor::MCImageProcessor(MCImage* image, MCRegion* region)
    : m_pImage(image), m_rect(WholeImageRect(image))
{
    // A region without a mask would select nothing and one covering the whole grid
    // everything: both act as no selection, the way the frame's own commands read them.
    if (region && region->mask && !region->HasWholeImage())
        m_pRegion = region;
}

MCImageProcessor::MCImageProcessor(MCImage* image) : m_pImage(image), m_rect(WholeImageRect(image)) {}

MCImage* MCImageProcessor::CopySource() const
{
    if (!m_pImage)
        return nullptr;
    MCImage* copy = new (std::nothrow) MCImage(*m_pImage);
    if (copy && m_pImage->GetBlock() && !copy->GetBlock()) {
        delete copy;
        return nullptr;
    }
    return copy;
}
