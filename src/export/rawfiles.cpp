/*
 * Turns the frames of a document into files beside a chosen path and counts those written. The
 * three exporters walk all display positions and build names from the same folder, stem and
 * position, but take different data: the stored images for TIFF and binary, a fresh annotated
 * rendering for RAW. On a write failure the RAW loop reports it and goes on, while the binary loop
 * reports it and stops. The binary path reads pixels in place, so an image may be released only
 * after its file is written.
 */
#include "export/rawfiles.h"

#include "document/varlodicomdoc.h"
#include "export/frameexport.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imaging/tiff16file.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"
#include "ui/uishell.h"

#include <QByteArray>
#include <QImage>
#include <memory>

// The result is a view, not a copy: it is valid only while the image keeps its pixel block.
QByteArrayView FramePixelBytes(const MCImage& image)
{
    if (!image.GetBlock() || !image.GetPixels())
        return {};
    // Widened before multiplying, so that the product cannot wrap at 32 bits: 196608 row bytes by
    // 30000 rows are 5898240000 bytes.
    return QByteArrayView(reinterpret_cast<const char*>(image.GetPixels()),
                          qsizetype(uint64_t(image.GetRowBytes()) * image.GetHeight()));
}

namespace {

// Reports a failure itself, so callers only need to count; in a loop each failing file brings up
// its own message.
bool WriteRawBytes(const QString& path, QByteArrayView bytes)
{
    if (WriteFileReplacing(path, bytes))
        return true;
    UiShell().ShowError(UiShell().MainWindow(), QStringLiteral("I cannot create file"));
    return false;
}

}  // namespace

bool WriteRawImageFile(const QString& path, const MCImage* image)
{
    // A missing image or another depth is refused without a message.
    if (!image || image->GetBitsPerPixel() != 24)
        return false;
    return WriteRawBytes(path, FramePixelBytes(*image));
}

bool WriteRawImageFile(const QString& path, const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return false;
    // QImage aligns its rows to 4 bytes, so a row 5 pixels wide holds 15 bytes of colour in 16.
    // Copying only the colour bytes row by row drops the padding.
    const qsizetype row = qsizetype(rgb.width()) * 3;
    QByteArray bytes;
    bytes.reserve(row * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), row);
    return WriteRawBytes(path, bytes);
}

void ReleaseExportedFrame(CVarloDICOMDoc& doc, uint32_t position)
{
    if (!doc.m_ImageSet.m_bLargeDataset || int(position) == doc.GetCurrentFrameIndex())
        return;
    if (MCEditableFrame* frame = doc.m_ImageSet.GetFrameAt(position))
        frame->ReleaseDecodedImage();
}

int ExportFramesAsTiff16(CVarloDICOMDoc& doc, const QString& chosenPath)
{
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    int written = 0;
    for (uint32_t i = 0; i < count; ++i)
        written += WriteTiff16File(FrameExportFileName(folder, stem, QStringLiteral("tif"), count, i),
                                   doc.m_ImageSet.GetFrameImageAt(i));
    return written;
}

int ExportFramesAsRaw(CVarloDICOMDoc& doc, const QString& chosenPath)
{
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The rendering is owned here and freed on each turn, so one picture is held at a time.
        std::unique_ptr<QImage> picture(doc.RenderAnnotatedFrame(i));
        if (picture && !picture->isNull())
            written += WriteRawImageFile(FrameExportFileName(folder, stem, QStringLiteral("raw"), count, i), *picture);
    }
    return written;
}

int ExportFramesAsBinary(CVarloDICOMDoc& doc, const QString& chosenPath)
{
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MCImage* image = doc.m_ImageSet.GetFrameImageAt(i);
        // A frame without pixels is skipped, not treated as an error; its position stays unused in
        // the file names.
        if (!image || FramePixelBytes(*image).isEmpty())
            continue;
        if (!WriteFileReplacing(FrameExportFileName(folder, stem, QStringLiteral("bin"), count, i),
                                FramePixelBytes(*image))) {
            UiShell().ShowError(UiShell().MainWindow(), QStringLiteral("File creation error"));
            return written;
        }
        ++written;
        // Must follow the write, which reads straight from the image's own memory.
        ReleaseExportedFrame(doc, i);
    }
    return written;
}
