#pragma once
// Display bitmap: an image as it is to be seen, as one packed DIB (40-byte
// header, a 256-entry colour table for 8 bits, rows bottom-up padded to 4 bytes).
// Grey values pass through the image's window and an optional inversion into
// 8-bit indexes with a display palette; colour images through the same window
// per channel. Serves the clipboard, the exports and the previews.
#include "imaging/dib.h"

#include <cstdint>

class MCImage;
class QImage;

class MCBitmap {
public:
    // Through the image's window; invert asks for the inverted grey scale.
    MCBitmap(const MCImage* image, bool invert);
    // A 24-bit DIB of a picture (stands in for the GDI+ bitmap); null picture: none.
    explicit MCBitmap(const QImage& bitmap);
    virtual ~MCBitmap();
    MCBitmap(const MCBitmap&) = delete;
    MCBitmap& operator=(const MCBitmap&) = delete;

    unsigned char* GetDib() { return m_pDib; }
    const unsigned char* GetDib() const { return m_pDib; }
    uint32_t GetSize() const { return m_nSize; }
    unsigned char* GetBits();

    // New size in bytes, 0 when nothing could be done (the DIB then stays).
    uint32_t ConvertTo24Bit();
    uint32_t ConvertTo32Bit();
    // method 0 nearest, 1 bilinear, 2 bicubic; true when a DIB remains.
    bool Resize(int32_t width, int32_t height, int32_t method);
    // Picture centred; fill bytes 0..3 = blue, green, red, fourth byte.
    bool ResizeCanvas(int32_t width, int32_t height, uint32_t fill);

private:
    unsigned char* m_pDib = nullptr;
    // The heap block the DIB lies in when it does not start it (pixel rows aligned
    // for the vector window); null: the DIB is its own block.
    unsigned char* m_pBlock = nullptr;
    uint32_t m_nSize = 0;

    // Takes dib (in block, as m_pBlock) in place of the old DIB, which it frees; the
    // same DIB again only has its size read anew.
    void Adopt(unsigned char* dib, unsigned char* block = nullptr);
};
