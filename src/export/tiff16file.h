#pragma once
// 16-bit grey TIFF files: the uncompressed little-endian single-strip layout
// the program exports, read back as a 16-bit image.
#include <QString>

class MCImage;

// A new unsigned 16-bit grey image, its window from the samples' range, or
// null for anything but an uncompressed one-sample 16-bit grey "II" TIFF.
MCImage* ReadTiff16File(const QString& path);
