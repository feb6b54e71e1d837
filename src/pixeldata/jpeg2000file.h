#pragma once
// JPEG 2000 image files: a raw codestream for ".j2k", a JP2 file otherwise.
#include <QString>

class MCBitmap;
class MCImage;

// A new image from a ".jp2" or ".j2k" file: 8-bit grey (one component of
// precision 8), 16-bit grey (one component up to 16 bits, signed as the
// component) or 24-bit RGB (three or more components of precision 8). Null
// for any other extension, an unreadable file, or a layout outside those: two components,
// components of another size than component 0 or subsampled, wider samples.
MCImage* ReadJpeg2000File(const QString& path);

// Writes a deep copy of the image, converted to 24-bit RGB, as a ".j2k"
// codestream or a ".jp2" file, chosen by typeExtension or, when that is empty,
// by the path's extension (any other: false). Quality 100 codes reversibly.
// The target is replaced only when the whole file was written.
bool WriteJpeg2000FromImage(const QString& path, const MCImage& image, int quality,
                            const QString& typeExtension = QString());

// A rendered frame (a packed DIB) as 24-bit RGB; false for a null bitmap or another extension.
bool WriteJpeg2000FromBitmap(const QString& path, const MCBitmap* bitmap, int quality);
// The stored samples of a 16-bit image as one grey component of 16 bits, signed as the image;
// false for another depth or extension.
bool WriteJpeg2000Gray16(const QString& path, const MCImage& image, int quality);
