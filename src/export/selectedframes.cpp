/*
 * Exports the chosen frames of a document either as one picture file each or as one HTML report.
 * OnExportSelectedFrames fills a job from the sheet, and ExportSelectedFrames completes its folder
 * and picks the path by export type. Both paths render a frame with its annotations and bring it
 * to the job's size through ResampleToFrameSize. Picture files are written one by one, whereas the
 * report needs all its frames collected first.
 */
#include "export/selectedframes.h"

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/exportpagerules.h"
#include "export/exportpages.h"
#include "export/frameexport.h"
#include "export/htmlreport.h"
#include "export/rawfiles.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpeg2000file.h"
#include "ui/waitcursor.h"

#include <QImage>
#include <memory>

namespace {

// The mime text finds the encoder; the extension includes its dot because it is appended to the
// name as it stands.
struct MCPictureType {
    const char* mime;
    const char* extension;
};

// Types 0, 1, 3 and 5 go through the picture encoders.
const MCPictureType* PictureType(int type)
{
    static const MCPictureType tiff{"image/tiff", ".tif"}, jpeg{"image/jpeg", ".jpg"}, bmp{"image/bmp", ".bmp"},
        png{"image/png", ".png"};
    switch (type) {
    case vlexport::kTiff: return &tiff;
    case vlexport::kJpeg: return &jpeg;
    case vlexport::kBmp: return &bmp;
    case vlexport::kPng: return &png;
    default: return nullptr;
    }
}

int WriteFrameFiles(CVarloDICOMDoc& doc, const MCSelectedFramesJob& job, const QString& folder)
{
    const MCPictureType* picture = PictureType(job.exportType);
    QByteArray encoder;
    // Looked up once before the loop, so a missing encoder ends the export before any frame is
    // rendered.
    if (picture && !FindEncoderClsid(QLatin1String(picture->mime), encoder))
        return 0;
    // Any type that is neither a picture type nor RAW falls through to JPEG 2000; HTML is branched
    // off before this function.
    const QString extension = picture ? QLatin1String(picture->extension)
                              : job.exportType == vlexport::kRaw ? QStringLiteral(".raw")
                                                                 : QStringLiteral(".j2k");
    // Bounds both the flags and the frames, so positions beyond the end of a shorter flag list
    // count as not chosen.
    const uint32_t count = std::min<uint32_t>(uint32_t(job.include.size()), doc.m_ImageSet.m_nFrameCount);
    uint32_t running = 0;
    int written = 0;
    for (uint32_t p = 0; p < count; ++p) {
        if (!job.include[p])
            continue;
        // With flags 0, 1, 0, 1 the numbers are 1 and 2 when continual, else 2 and 4. The count
        // rises before rendering, so a frame that fails to render leaves a gap.
        const uint32_t number = SelectedFrameNumber(job.continualNumeration != 0, ++running, p);
        std::unique_ptr<QImage> rendered(doc.RenderAnnotatedFrame(p));
        if (!rendered || rendered->isNull())
            continue;
        const QImage sized = ResampleToFrameSize(*rendered, job.width, job.height, job.resample);
        const QString path = SelectedFrameFileName(folder, job.fileName, number, extension);
        bool ok = false;
        if (picture) {
            // Only JPEG receives the job's quality; the other encoders get -1.
            ok = SavePictureFile(sized, path, encoder, job.exportType == vlexport::kJpeg ? job.quality : -1);
        } else if (job.exportType == vlexport::kRaw) {
            ok = WriteRawImageFile(path, sized);
        } else {
            const MCImage image(sized);
            ok = WriteJpeg2000FromImage(path, image, job.quality, QStringLiteral(".j2k"));
        }
        written += ok ? 1 : 0;
    }
    return written;
}

void WriteHtmlReport(CVarloDICOMDoc& doc, const MCSelectedFramesJob& job, const QString& folder)
{
    const MCReportAnonymization& anonymization = ReportAnonymization();
    // Both warnings are optional hooks, tested before the call; this one runs before any frame is
    // rendered.
    if (anonymization.criticalFieldsWarning)
        anonymization.criticalFieldsWarning();
    // With an anonymized header the corner texts come from an anonymized copy as well, so no
    // selected value reaches the pictures either.
    const bool anonymize = job.exportHeader && job.anonymizedHeader;
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    // One slot per display position: frames not chosen stay null images, so an index still tells
    // the position.
    std::vector<QImage> frames(count);
    for (uint32_t p = 0; p < count && p < job.include.size(); ++p)
        if (job.include[p])
            frames[p] = ResampleToFrameSize(RenderFrameForExport(doc, p, anonymize), job.width, job.height,
                                            job.resample);
    // Without "Export Header" the report still holds its frame tables.
    const CDicomHeader* dataSet = job.exportHeader ? doc.m_ImageSet.m_pCommonHeaderCopy : nullptr;
    ExportHtmlReport(folder, job.fileName, dataSet, frames, job.continualNumeration != 0, anonymize, job.quality);
    // Releases the pictures, which were all held at once, before the second hook runs.
    frames.clear();
    // Needs the header, so it is skipped when the header is not exported.
    if (dataSet && anonymization.burnedInWarning)
        anonymization.burnedInWarning(*dataSet, job.fileName);
}

}  // namespace

uint32_t SelectedFrameNumber(bool continual, uint32_t runningCount, uint32_t position)
{
    return continual ? runningCount : position + 1;
}

QString SelectedFrameFileName(const QString& folder, const QString& name, uint32_t number, const QString& extension)
{
    // Three digits are a minimum: 7 becomes 007, while 1234 stays whole. The number is formatted
    // before joining, so a "%1" inside the name is left alone.
    return folder + name + QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')) + extension;
}

QImage ResampleToFrameSize(const QImage& picture, int width, int height, int resample)
{
    // A job size of 0 x 0, the default, therefore keeps the rendered size.
    if (picture.isNull() || (picture.width() == width && picture.height() == height) || width <= 0 || height <= 0)
        return picture;
    MCImage image(picture);
    // Both interpolations use mode 2. The depth test guards the view below, which reads three
    // bytes per pixel.
    if (!image.Resize(width, height, resample == 0 ? 0 : 2) || image.GetBitsPerPixel() != 24)
        return QImage();
    // This QImage only borrows the pixels of the local image, so a deep copy has to be returned.
    // The row length is passed because Qt would otherwise assume rows aligned to 4 bytes.
    const QImage view(image.GetPixels(), int(image.GetWidth()), int(image.GetHeight()), int(image.GetRowBytes()),
                      QImage::Format_RGB888);
    return view.copy();
}

int ExportSelectedFrames(CVarloDICOMDoc& doc, const MCSelectedFramesJob& job)
{
    QString folder = job.folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (job.exportType == vlexport::kHtml) {
        WriteHtmlReport(doc, job, folder);
        return 0;
    }
    return WriteFrameFiles(doc, job, folder);
}

void OnExportSelectedFrames(CVarloDICOMDoc& doc)
{
    MCSelectedFramesJob job;
    if (!RunExportFramesSheet(doc, job))
        return;
    const MCWaitCursor wait;
    ExportSelectedFrames(doc, job);
}
