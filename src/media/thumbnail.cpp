/*
 * Makes a square preview of an image file in two passes, a cheap header read that rejects other
 * content, then the decoding of the first frame.
 */
#include "media/thumbnail.h"

#include "dicom/dicomfile.h"
#include "frame/render.h"

bool ReadImageFileThumbnail(const QString& path, int32_t size, QImage& thumbnail)
{
    // The header first: a DICOMDIR or a waveform is never decoded.
    CDicomHeader header;
    if (!header.ReadHeaderOnly(path) || header.m_nContentKind != kContentImage) return false;
    CDicomFile file;
    if (!file.OpenFirstFrame(path)) return false;
    MCImage* image = file.GetDecodedFrame(0);
    QImage bitmap;
    if (!image || !CreateSquareThumbnail(bitmap, &file, image, size) || bitmap.isNull()) return false;
    // Assigned last, so any failure above leaves the caller's image unchanged.
    thumbnail = bitmap;
    return true;
}
