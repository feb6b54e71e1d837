#pragma once
// The per-file writers of "Batch Convert", headless: a frame drawn through its window and
// palette (ImageToGdiplusBitmap), with the run's resize, canvas and burned-in corner texts
// (RenderFrame), and written beside its source as a picture, a raw RGB file or an HTML page
// with a folder of JPEG frames. Every output goes through a temporary file beside it that is
// renamed when complete; an output path that names one of the run's sources is never written.
//
// Use (the dialog, the batch movies):
//   MCBatchConverter converter(settings);  converter.SetSources(files);
//   for (file : files) if (converter.ConvertFile(file)) list it;
//   QImage rgb = ImageToGdiplusBitmap(image, header.IsMonochrome1());
//   QImage drawn = RenderBatchFrame(settings, &header, image, frameIndex);
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "batch/batchrun.h"
#include "batch/batchwalk.h"
#include "ui/dlgquestion.h"

class CDicomFile;
class CDicomHeader;
class MCImage;
class QWidget;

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
    bool overwritePrompt = true;      // "Overwrite prompt"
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

// One run's writers. The overwrite answers live in m_prompt and carry over frames and files;
// a new run makes a new converter (or calls ResetAnswers).
class MCBatchConverter {
public:
    explicit MCBatchConverter(const MCBatchConvertSettings& settings, QWidget* questionParent = nullptr);

    const MCBatchConvertSettings& Settings() const { return m_settings; }
    // Tests answer the overwrite questions here; empty: the question dialog.
    void SetAsker(MCOverwritePrompt::Asker asker) { m_prompt.SetAsker(std::move(asker)); }
    // The run's collected sources: no output is ever written over one of them.
    void SetSources(const QStringList& sources);
    // Yes 0, yes to all 0, no 1, no to all 0.
    void ResetAnswers();

    // The writer of the export type on one source; true when the file counts as converted.
    bool ConvertFile(const QString& path);
    bool ConvertToTiff(const QString& path);
    bool ConvertToJpeg(const QString& path);
    bool ConvertToJpeg2000(const QString& path);
    bool ConvertToBmp(const QString& path);
    bool ConvertToPng(const QString& path);
    bool ConvertToHtml(const QString& path);
    bool ConvertToRaw(const QString& path);

    // RenderBatchFrame with this run's settings.
    QImage RenderFrame(const CDicomHeader* header, MCImage* image, int32_t frameIndex,
                       const CDicomHeader* textHeader = nullptr) const;
    // The frame drawn and written as R, G, B rows; "I cannot create file" when it cannot be
    // written. False when nothing was written.
    bool CreateRawFile(const QString& output, const CDicomHeader* header, MCImage* image, int32_t frameIndex);

    // Whether output may be written: never over a source, then the overwrite question.
    bool MayWrite(const QString& output);
    // Whether output names one of the run's sources (through links too).
    bool IsSource(const QString& output) const;

    MCOverwritePrompt m_prompt;

private:
    bool ConvertFrames(const QString& path, int exportType);

    MCBatchConvertSettings m_settings;
    QSet<QString> m_sources;   // canonical paths
};

// The HTML page folder + name + ".html" of the file with its frames drawn by the converter
// as JPEG files in folder + name + "_files" (one frame: name.jpg, else name_%04d.jpg), and the
// element table anonymized with anonymize (its pictures' texts from an anonymized copy). A
// page that cannot be created shows "I cannot create file   "; false then.
bool WriteHtmlReport(MCBatchConverter& converter, const QString& folder, const QString& name, CDicomFile& file,
                     bool anonymize);

// The files a conversion takes: those CollectBatchFiles finds that are plain images (no
// DICOMDIR, waveform or bare data set).
QStringList CollectBatchImageFiles(const QString& folder, bool includeSubFolders, const MCBatchWalkPump& pump = {});

// The windows of a conversion run: those of the anonymizing runs and the progress dialog's
// Cancel, read after every file.
class MCBatchConvertHost : public MCBatchRunHost {
public:
    virtual bool Cancelled() { return false; }
};

struct MCBatchConvertRunResult {
    QStringList converted;     // the files listed, in order
    bool nothingToDo = false;  // no DICOM image file collected
    bool cancelled = false;    // Cancel ended the run before its last file
};

// One press of Convert over folder (absolute, trailing '/'): the files collected, the answers
// reset, each file converted in turn until Cancel; the file in hand is finished first.
MCBatchConvertRunResult RunBatchConversion(const QString& folder, bool includeSubFolders, MCBatchConverter& converter,
                                           MCBatchConvertHost& host);
