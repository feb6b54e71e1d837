#pragma once
// Frames as headerless files for other tools: 16-bit TIFF files of the stored samples, RAW
// files of the rendered frame (24-bit RGB) and binary files of the image's pixel bytes. Each
// file replaces its target only when complete.
#include <QByteArrayView>
#include <QString>
#include <cstdint>

class CVarloDICOMDoc;
class MCImage;
class QImage;

// The image's pixel bytes as its block holds them: W x H x bytes per pixel, rows from the
// top, no header or palette. Empty without a block.
QByteArrayView FramePixelBytes(const MCImage& image);

// The R, G, B bytes of a 24-bit RGB image; "I cannot create file" (error icon) when the file
// cannot be written. False when nothing was written.
bool WriteRawImageFile(const QString& path, const MCImage* image);
// The same for a rendered picture, turned into R, G, B rows without padding.
bool WriteRawImageFile(const QString& path, const QImage& picture);

// Every display position (hidden ones included) beside the chosen path, named as the picture
// exports name theirs; each returns the files written.
// The stored 16-bit samples as TIFF files; frames of other depths give none.
int ExportFramesAsTiff16(CVarloDICOMDoc& doc, const QString& chosenPath);
// The frames rendered with their annotations as RAW files; the loop goes on after a failure.
int ExportFramesAsRaw(CVarloDICOMDoc& doc, const QString& chosenPath);
// The frames' pixel bytes as binary files; a file that cannot be written shows "File
// creation error" and ends the export, the files before it kept.
int ExportFramesAsBinary(CVarloDICOMDoc& doc, const QString& chosenPath);

// A long on-demand series is not held decoded at once: position's image is dropped again
// unless it is the current frame.
void ReleaseExportedFrame(CVarloDICOMDoc& doc, uint32_t position);
