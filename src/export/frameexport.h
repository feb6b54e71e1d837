#pragma once
// Frames leaving the program as picture files: the names exported files take, the encoders
// by MIME type, and the writers behind the frame export commands and Save As Image. Every
// file is encoded in memory and replaces its target only when complete, so a frame that
// fails leaves no file and an older file of that name intact.
#include <QByteArray>
#include <QString>
#include <cstdint>

class CDicomFile;
class CVarloDICOMDoc;
class QImage;

// The name exported files of a document take from its file: the file name without its
// extension, except that names without a plausible extension (none, not 3 or 4 characters
// after the first dot, or numbered like IMG.001) are kept whole.
QString GetExportBaseName(const QString& path);

// The image writer format of the encoder for a MIME type ("image/png"), compared without
// regard to case; false when Qt has none.
bool FindEncoderClsid(const QString& mimeType, QByteArray& format);

// The chosen name's stem (up to its last dot, the whole name when that is empty) with
// every '.' made '_'.
QString ExportStem(const QString& chosenPath);
// folder + stem + "." + ext for a document of fewer than two positions, else
// folder + stem + "_%04d." + ext with the 1-based position.
QString FrameExportFileName(const QString& folder, const QString& stem, const QString& ext, uint32_t count,
                            uint32_t position);

// Encodes the picture with the writer format (quality for JPEG, -1 the encoder's default)
// and replaces the file with it; false, with nothing written, on any failure.
bool SavePictureFile(const QImage& picture, const QString& path, const QByteArray& format, int quality = -1);

// One of the four picture export commands (ids 32787, 32785, 32786, 33316).
struct MCPictureExportFormat {
    int command;
    const char* untitled;   // initial name without a base
    const char* key;        // "Settings" key of the folder used last
    const char* extension;  // written extension without the dot
    const char* mimeType;
    const char* filter;
    bool qualityDialog;     // the save dialog with the compression group
};
const MCPictureExportFormat* PictureExportFormat(int command);

// Every display position (hidden ones included) rendered with its annotations, written
// beside the chosen path under the format's extension; returns the files written.
int ExportFramesAsPictures(CVarloDICOMDoc& doc, const QString& chosenPath, const MCPictureExportFormat& format,
                           int quality);
// The same as JPEG 2000 files; the typed extension (".jp2" or ".j2k") picks the file kind
// and any other writes nothing.
int ExportFramesAsJpeg2000(CVarloDICOMDoc& doc, const QString& chosenPath, int quality);
// The stored 16-bit samples of every position as one-component JPEG 2000 files. With a
// rescale header the samples are its modality values, rounded to nearest and clamped to
// 16 bits, signed when any value of the frame is negative. Other depths are skipped.
int ExportFramesAsJpeg2000Gray16(CVarloDICOMDoc& doc, const QString& chosenPath, int quality,
                                 const CDicomFile* rescale);

// Save As Image: the current frame rendered with its annotations, in the format of the
// path's extension (.bmp, .jpg/.jpeg/.jpe, .tif/.tiff, .png, .jp2/.j2k); false, with
// nothing written, for any other or on failure.
bool SaveCurrentFrameAsImage(CVarloDICOMDoc& doc, const QString& path, int quality);

// The patient data text of Copy Patient Data ("\r\n" between lines).
QString PatientDataText(const CDicomFile& header);
// YYYYMMDD as YYYY.MM.DD; empty or dotted dates stay as they are.
QString FormatPatientDataDate(const QString& date);
