// Burning drawn annotations into the pixels of an image.
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"

#include <QImage>

// Stamps the non-black parts of an overlay onto a copy of a pixel block. BurnInBlock requires
// equal dimensions and writes according to bit depth; BurnIn runs it on the image's own block and
// adopts the copy only if it succeeded.
MCImageBlock* MCImage::BurnInBlock(const MCImageBlock* block, const QImage& overlay) const
{
    if (!block || overlay.isNull())
        return nullptr;
    const MCBlockView v(block);
    if (uint64_t(overlay.width()) != v.width || uint64_t(overlay.height()) != v.height)
        return nullptr;
    // Read as 24-bit RGB, whatever the overlay's own format.
    const QImage rgb = overlay.format() == QImage::Format_RGB888 ? overlay
                                                                  : overlay.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return nullptr;
    MCImageBlock* r = CopyImageBlock(block);
    if (!r)
        return nullptr;
    unsigned char* out = GetImageBlockPixels(r);
    const MCImageBlock* current = m_pBlock ? m_pBlock : block;
    const bool mono1 = GetBlockField<uint8_t>(current, MCBlockOffset::Monochrome1) != 0;
    // In 16-bit images every mark gets one value: the minimum for MONOCHROME1, where low values
    // show bright, otherwise the maximum. The cast keeps the bit pattern, so -1000 is stored as
    // 0xFC18.
    const uint16_t full = uint16_t(GetBlockField<int32_t>(block, mono1 ? MCBlockOffset::Minimum
                                                                       : MCBlockOffset::Maximum));
    for (uint32_t y = 0; y < v.height; ++y) {
        const uchar* line = rgb.constScanLine(int(y));
        for (uint32_t x = 0; x < v.width; ++x) {
            const uchar* o = line + 3 * x;
            const uint64_t i = uint64_t(y) * v.width + x;
            switch (v.bits) {
            case 8: {
                // Luminance 0 means transparent, so black cannot be burned in.
                const uint8_t l = Luminance(o[0], o[1], o[2]);
                if (l)
                    out[i] = l;
                break;
            }
            case 16:
                if (Luminance(o[0], o[1], o[2]))
                    Store16(out, i, full);
                break;
            case 24:
            case 32:
                // Colour depths test the channels themselves, so the faintest blue still counts as
                // a mark. The fourth byte of a 32-bit pixel is left alone.
                if (o[0] | o[1] | o[2]) {
                    unsigned char* p = out + i * (v.bits / 8);
                    p[0] = o[0];
                    p[1] = o[1];
                    p[2] = o[2];
                }
                break;
            default: return r;   // unknown depth: the unchanged copy
            }
        }
    }
    return r;
}

bool MCImage::BurnIn(const QImage& overlay)
{
    // A failed burn-in keeps the pixels the image had.
    MCImageBlock* r = BurnInBlock(m_pBlock, overlay);
    if (!r)
        return false;
    AdoptBlock(r);
    return true;
}
