/*
 * Supplies the pixels of one frame, decoding them at the first request, and turns them into a
 * cached QImage for the screen or a separate DIB. Both outputs get their pixels through
 * GetFrameImage. A palette index or window/level set before the decode waits in the layer and is
 * written into the image once it exists. m_bOwnsImage follows the hand-over of a decoded image and
 * decides whether the layer deletes it. Decoding, replacing and releasing hold the decode mutex.
 */
#include "frame/frameimage.h"
#include "dicom/dicomfile.h"
#include "frame/render.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include <new>

std::mutex& FrameDecodeMutex()
{
    static std::mutex m;
    return m;
}

MCFrameImage::MCFrameImage(CDicomFile* header, MCImage* image, bool invert)
    : m_pImage(image), m_bInvert(invert), m_pHeader(header)
{
}

MCFrameImage::MCFrameImage(CDicomFile* header, uint32_t frameIndex)
    : m_bInvert(header && header->IsMonochrome1()), m_pHeader(header), m_nFrameIndex(frameIndex),
      m_bOwnsImage(true)
{
}

MCFrameImage::~MCFrameImage()
{
    if (m_pHeader && m_bOwnsImage)
        delete m_pImage;
}

MCImage* MCFrameImage::GetFrameImage()
{
    if (!m_pHeader)
        return m_pImage;
    // Another thread may be decoding this or another frame of the data set.
    std::lock_guard<std::mutex> lock(FrameDecodeMutex());
    if (m_pImage)
        return m_pImage;
    CDicomFile* f = m_pHeader;
    MCImage* image = nullptr;
    if (f->m_ppFrameImages && m_nFrameIndex < f->m_nFrames && m_nFrameIndex < f->m_nFrameCount) {
        if (!f->m_ppFrameImages[m_nFrameIndex])
            f->DecodeFrame(m_nFrameIndex);
        image = f->m_ppFrameImages[m_nFrameIndex];
    }
    m_pImage = image;
    // On demand the layer holds the only reference; otherwise the data set keeps it.
    if (image && f->m_bOnDemand)
        f->m_ppFrameImages[m_nFrameIndex] = nullptr;
    else if (image)
        m_bOwnsImage = false;
    if (!image)
        return nullptr;
    // SetWindowLevelState can write only into an image that exists, so values set before the
    // decode are applied here.
    image->SetPaletteIndex(m_nPaletteIndex);
    if (MCImageBlock* b = image->GetBlock()) {
        SetBlockField<int32_t>(b, MCBlockOffset::WindowCenter, m_WindowLevel.nCenter);
        SetBlockField<int32_t>(b, MCBlockOffset::WindowWidth, m_WindowLevel.nWidth);
    }
    return image;
}

void MCFrameImage::ReplaceImage(MCImage* image)
{
    std::lock_guard<std::mutex> lock(FrameDecodeMutex());
    // Without this return an owning layer would delete the very image it is asked to show.
    if (image == m_pImage)
        return;
    // Ownership does not change here: an owning layer will later delete the new image too.
    if (m_pHeader && m_bOwnsImage)
        delete m_pImage;
    m_pImage = image;
}

void MCFrameImage::ReleaseImage()
{
    if (!m_pHeader || !m_bOwnsImage || m_bKeepImage)
        return;
    std::lock_guard<std::mutex> lock(FrameDecodeMutex());
    delete m_pImage;
    m_pImage = nullptr;
}

bool MCFrameImage::BuildDisplayBitmap()
{
    // A changed window/level does not empty the cache, so it shows only after DropDisplayBitmap.
    if (!m_DisplayBitmap.isNull())
        return true;
    MCImage* image = GetFrameImage();
    if (!image)
        return false;
    if (image->GetBitsPerPixel() == 8 && MCImage::HasColorPalette8(image->GetBlock())) {
        // The palette is applied on a 24-bit copy; the layer's image stays 8-bit.
        MCImage* copy = new (std::nothrow) MCImage(*image);
        // If the copy or its conversion fails, the 8-bit image itself is rendered below.
        if (copy && copy->GetBlock() && copy->ConvertTo24Bit() != 0) {
            m_DisplayBitmap = MakeDisplayBitmap(m_pHeader, copy, m_bInvert, m_bUseVOILUT, m_nVOILUTIndex);
            delete copy;
            return !m_DisplayBitmap.isNull();
        }
        delete copy;
    }
    m_DisplayBitmap = MakeDisplayBitmap(m_pHeader, image, m_bInvert, m_bUseVOILUT, m_nVOILUTIndex);
    return !m_DisplayBitmap.isNull();
}

MCBitmap* MCFrameImage::CreateDIB()
{
    MCImage* image = GetFrameImage();
    if (!image)
        return nullptr;
    auto* dib = new (std::nothrow) MCBitmap(image, m_bInvert);
    if (!dib)
        return nullptr;
    if (!dib->GetDib()) {
        delete dib;
        return nullptr;
    }
    dib->ConvertTo32Bit();
    return dib;
}

void MCFrameImage::SetWindowLevelState(const MCWindowLevelState& state)
{
    m_WindowLevel = state;
    if (m_pImage && m_pImage->GetBlock()) {
        SetBlockField<int32_t>(m_pImage->GetBlock(), MCBlockOffset::WindowCenter, state.nCenter);
        SetBlockField<int32_t>(m_pImage->GetBlock(), MCBlockOffset::WindowWidth, state.nWidth);
    }
}
