#pragma once
// The square preview of an image file that the opening dialogs show beside their lists.
#include <QImage>
#include <QString>
#include <cstdint>

// The first frame of the DICOM image file at path as a size x size thumbnail; false when the
// file is not an image (a DICOMDIR, a waveform, unreadable) or its first frame does not decode.
bool ReadImageFileThumbnail(const QString& path, int32_t size, QImage& thumbnail);
