#pragma once
// 16-bit grey TIFF files: the uncompressed little-endian single-strip layout
// the program exports, read back as a 16-bit image.
#include <QByteArray>
#include <QString>

class MCImage;

// The file of a 16-bit image: header, ten directory entries (eleven with SampleFormat 2 for
// signed samples), the samples as stored. Empty
// for an absent image, another depth, or a side above 65,535 (the entries are SHORTs).
QByteArray Tiff16FileBytes(const MCImage* image);
// Replaces the file with those bytes; false, with nothing written, when there are none or
// the write fails.
bool WriteTiff16File(const QString& path, const MCImage* image);

// A new 16-bit grey image, signed when SampleFormat says 2, its window from the samples' range,
// or null for anything but an uncompressed one-sample 16-bit integer grey "II" TIFF.
MCImage* ReadTiff16File(const QString& path);
