// Whole-image geometry and conversions: thin wrappers of the image services.
#include "imgproc/imageprocessor.h"

#include <QImage>
#include <memory>
#include <new>

namespace {

using ImagePtr = std::unique_ptr<MCImage>;

// The geometry commands show their result under the grey display palette: the block is
// duplicated into a new image (palette index 0).
ImagePtr DuplicateBlock(const MCImage* source)
{
    if (!source || !source->GetBlock())
        return nullptr;
    MCImageBlock* block = source->CopyBlock();
    if (!block)
        return nullptr;
    ImagePtr image(new (std::nothrow) MCImage(block));
    if (!image)
        MCImage{block};   // a temporary owner frees the block
    return image;
}

// The crop, conversions and burn-in keep the source's palette index.
ImagePtr CopyOf(const MCImage* source)
{
    if (!source || !source->GetBlock())
        return nullptr;
    ImagePtr image(new (std::nothrow) MCImage(*source));
    if (!image || !image->GetBlock())
        return nullptr;
    return image;
}

// A service that could not build its block gives none: the command must not push an
// unchanged (or emptied) image as an undo step.
MCImage* Done(ImagePtr image, bool ok)
{
    if (!ok || !image->GetBlock())
        return nullptr;
    return image.release();
}

// The block workers behind the geometry services read their source and return a new
// block: run on the source's block they give what the service gives on a duplicate,
// without making the duplicate.
template <typename Worker>
MCImage* FromWorker(const MCImage* source, Worker&& worker)
{
    if (!source || !source->GetBlock())
        return nullptr;
    MCImageBlock* block = worker(source->GetBlock());
    if (!block)
        return nullptr;
    MCImage* image = new (std::nothrow) MCImage(block);
    if (!image)
        MCImage{block};   // a temporary owner frees the block
    return image;
}

}  // namespace

MCImage* MCImageProcessor::ResizeImage(int32_t width, int32_t height, int32_t method) const
{
    ImagePtr r = DuplicateBlock(m_pImage);
    if (!r)
        return nullptr;
    const bool ok = r->Resize(width, height, method);
    return Done(std::move(r), ok);
}

MCImage* MCImageProcessor::ResizeCanvas(int32_t width, int32_t height, int32_t anchor, int32_t fill) const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return ResizeImageBlockCanvas(b, width, height, anchor, fill); });
}

MCImage* MCImageProcessor::FlipHorizontal() const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return FlipImageBlockHorizontal(b); });
}

MCImage* MCImageProcessor::FlipVertical() const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return FlipImageBlockVertical(b); });
}

MCImage* MCImageProcessor::Rotate90(int32_t direction) const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return RotateImageBlock90(b, direction); });
}

MCImage* MCImageProcessor::Rotate180() const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return RotateImageBlock180(b); });
}

MCImage* MCImageProcessor::RotateByAngle(double angle, int32_t direction, int32_t method, int32_t fill) const
{
    return FromWorker(m_pImage, [&](const MCImageBlock* b) { return MCImage::RotateBlockByAngle(b, angle, direction, method, fill); });
}

MCImage* MCImageProcessor::CropToRect(const MCRegionRect& rect) const
{
    ImagePtr r = CopyOf(m_pImage);
    if (!r)
        return nullptr;
    const bool ok = r->Crop(rect.left, rect.top, rect.right, rect.bottom);
    return Done(std::move(r), ok);
}

MCImage* MCImageProcessor::ConvertToGrayscale() const
{
    ImagePtr r = CopyOf(m_pImage);
    if (!r)
        return nullptr;
    const bool ok = r->Grayscale() && r->ConvertToGray8() != 0;
    return Done(std::move(r), ok);
}

MCImage* MCImageProcessor::ConvertToRGB() const
{
    ImagePtr r = CopyOf(m_pImage);
    if (!r)
        return nullptr;
    const bool ok = r->ConvertTo24Bit() != 0;
    return Done(std::move(r), ok);
}

MCImage* MCImageProcessor::Discoloration(double red, double green, double blue) const
{
    ImagePtr r = CopyOf(m_pImage);
    if (!r)
        return nullptr;
    const double s = red + green + blue;
    if (s != 0.0) {
        red /= s;
        green /= s;
        blue /= s;
    }
    const bool ok = r->Discolor(red, green, blue) && r->ConvertToGray8() != 0;
    return Done(std::move(r), ok);
}

MCImage* MCImageProcessor::BurnInAnnotations(const QImage& bitmap) const
{
    ImagePtr r = CopyOf(m_pImage);
    if (!r)
        return nullptr;
    const bool ok = r->BurnIn(bitmap);
    return Done(std::move(r), ok);
}
