#pragma once
// Where stored pixel values become screen colours: display bitmaps of frames,
// drawing them with their corner texts, and square thumbnails.
#include <QImage>
#include <cstdint>

class CDicomFile;
class MCImage;
class QPainter;

// A new display bitmap of the image: window (or the data set's VOI LUT item),
// MONOCHROME1 inversion and display palette applied. The bitmap is
// QImage::Format_RGB32 (bytes blue, green, red, 0xFF), the image's size; a
// null QImage when the image has no pixels or memory runs out. The header
// may be null.
QImage MakeDisplayBitmap(const CDicomFile* header, const MCImage* image, bool invert, bool useVOILUT,
                         uint32_t voiLutIndex);

// Draws the source rectangle of the bitmap into the destination rectangle,
// then (showTexts and a header) the corner texts over the destination.
void DrawImageWithOverlay(QPainter* painter, int32_t displayPosition, const CDicomFile* header,
                          int32_t windowCenter, int32_t windowWidth, int32_t dx, int32_t dy, int32_t dw,
                          int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh, const QImage* bitmap,
                          bool showTexts, double zoom);

// A size x size thumbnail of the image (aspect kept, centred on black) in the
// pixel layout of a screen of the given depth: 32 Format_RGB32, 24
// Format_BGR888, 16 Format_RGB16 (green's lowest bit 0), 8 Format_Indexed8
// over the 16 system greys (0, 234..246, 255). A bitmap already held is
// cleared to zero first. True when the bitmap holds the new thumbnail (also
// for an unsupported depth, which leaves it as it was).
bool CreateSquareThumbnail(QImage& bitmap, const CDicomFile* header, const MCImage* image, int32_t size,
                           int screenDepth = 32);
