#pragma once
// The per-file writers of "Batch Convert", headless: a frame drawn through its window and
// palette (ImageToGdiplusBitmap), with the run's resize, canvas and burned-in corner texts
// (RenderFrame), and written beside its source as a picture, a raw RGB file or an HTML page
// with a folder of JPEG frames. Every output goes through a temporary file beside it that is
// renamed when complete; an output path that names one of the run's sources is never written.
// The run is the batch jobs' RunBatchJob: its overwrite answers carry over frames and files.
//
// Use (the dialog, the batch movies):
//   MCBatchConverter converter(settings);
//   MCBatchJobOptions o = converter.JobOptions(folder, withSubFolders); o.parent = ...;
//   MCBatchJobResult r = RunBatchJob(o, converter.FileOp(), host);
//   QImage rgb = ImageToGdiplusBitmap(image, header.IsMonochrome1());
//   QImage drawn = RenderBatchFrame(settings, &header, image, frameIndex);
#include <QImage>
#include <QString>
#include <cstdint>

#include "batch/batchjob.h"

class CDicomFile;
class CDicomHeader;
class MCImage;

// The items of "Convert to:", in order.
enum MCBatchExportType : int {
    kBatchExportTiff = 0,
    kBatchExportJpeg = 1,
    kBatchExportJpeg2000 = 2,
    kBatchExportBmp = 3,
    kBatchExportPng = 4,
    kBatchExportHtml = 5,
    kBatchExportRaw = 6,
};

// What the writers read of the dialog while a file is converted.
struct MCBatchConvertSettings {
    int exportType = kBatchExportTiff;
    int quality = 75;                 // 1..100: JPEG, JPEG 2000 and the HTML pictures
    bool burnIn = false;              // "Burn-in Annotations"
    bool enableResize = false;        // "Enable Image Resize"
    int resize = 100;                 // its track bar, percent (25..400)
    bool enableCanvas = false;        // "Enable Canvas Resize"
    int canvas = 100;                 // its track bar, percent (25..400)
    bool overwritePrompt = true;      // "Overwrite prompt", for the run's options
    // The HTML writer's anonymization (the user option "AnonExports" > 0): its element table
    // through the export getter and its burned-in texts from an anonymized copy of the header.
    bool anonymize = false;
};

// The frame as a 24-bit picture (Format_RGB888) through its window and palette; invert
// (MONOCHROME1) acts on 16-bit grey, 24- and 32-bit images only. Null without an image or for
// depths other than 8, 16, 24 and 32. The image is not changed.
QImage ImageToGdiplusBitmap(const MCImage* image, bool invert);

// The frame drawn for a batch output: resized and put on a larger or smaller canvas as the
// settings say (replacing the image's block), then ImageToGdiplusBitmap, then with burnIn the
// corner texts of textHeader (header when null) unless the data set is ultrasound and "Show
// Annotations In US" is off. Null without header, image or picture.
QImage RenderBatchFrame(const MCBatchConvertSettings& settings, const CDicomHeader* header, MCImage* image,
                        int32_t frameIndex, const CDicomHeader* textHeader = nullptr);

// Output names of a source path: the frame files' base is folder + file name with every '.'
// made '_'; one frame gives base + "." + ext, n frames base + "_%04d." + ext with index + 1.
QString BatchFrameFileName(const QString& source, const QString& extension, uint32_t frameCount, uint32_t index);
// The extension of a frame writer ("tif", "jpg", "jp2", "bmp", "png", "raw"); empty for HTML.
QString BatchExportExtension(int exportType);

// One run's writers; the run's job answers whether an output may be written.
class MCBatchConverter {
public:
    explicit MCBatchConverter(const MCBatchConvertSettings& settings) : m_settings(settings) {}

    const MCBatchConvertSettings& Settings() const { return m_settings; }
    // The run over folder (absolute, trailing '/'): the plain image files, the bar at a file
    // while it is in hand, the overwrite prompt of the settings.
    MCBatchJobOptions JobOptions(const QString& folder, bool includeSubFolders) const;
    // The run's work on one source: the writer of the export type; listed when converted.
    MCBatchJobFileOp FileOp();

    // The writer of the export type on one source; true when the file counts as converted.
    bool ConvertFile(const QString& path, MCBatchJob& job);
    bool ConvertToTiff(const QString& path, MCBatchJob& job);
    bool ConvertToJpeg(const QString& path, MCBatchJob& job);
    bool ConvertToJpeg2000(const QString& path, MCBatchJob& job);
    bool ConvertToBmp(const QString& path, MCBatchJob& job);
    bool ConvertToPng(const QString& path, MCBatchJob& job);
    bool ConvertToHtml(const QString& path, MCBatchJob& job);
    bool ConvertToRaw(const QString& path, MCBatchJob& job);

    // RenderBatchFrame with this run's settings.
    QImage RenderFrame(const CDicomHeader* header, MCImage* image, int32_t frameIndex,
                       const CDicomHeader* textHeader = nullptr) const;
    // The frame drawn and written as R, G, B rows; "I cannot create file" when it cannot be
    // written. False when nothing was written.
    bool CreateRawFile(const QString& output, const CDicomHeader* header, MCImage* image, int32_t frameIndex);

private:
    bool ConvertFrames(const QString& path, int exportType, MCBatchJob& job);

    MCBatchConvertSettings m_settings;
};

// The HTML page folder + name + ".html" of the file with its frames drawn by the converter
// as JPEG files in folder + name + "_files" (one frame: name.jpg, else name_%04d.jpg), and the
// element table anonymized with anonymize (its pictures' texts from an anonymized copy); no
// page or picture over one of job's sources. A page that cannot be created shows "I cannot
// create file   "; false then.
bool WriteHtmlReport(MCBatchConverter& converter, const MCBatchJob& job, const QString& folder, const QString& name,
                     CDicomFile& file, bool anonymize);
