/*
 * Sorts the first path by trial in a fixed order: a picture Qt can read, then JPEG 2000 by
 * extension, and DICOM for any other regular file. The result starts with the bare captions and is
 * filled in step by step, so an early return still gives a pane that can be shown. Several paths
 * are first summed for memory, before the kind is known, and the sum is handed over only when the
 * first path's DICOM header can be read.
 */
#include "app/base/filepreview.h"

#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/tagdump.h"
#include "frame/render.h"
#include "imaging/mcimage.h"
#include "media/filedialogtext.h"
#include "pixeldata/jpeg2000file.h"
#include "platform/pathparts.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>

namespace {

constexpr double kBytesPerMB = 1048576.0;

const QString kSize = QStringLiteral("Size :");
const QString kDate = QStringLiteral("Date :");
const QString kModality = QStringLiteral("Modality :");
const QString kStudyId = QStringLiteral("Study ID :");
const QString kFrames = QStringLiteral("Frames :");

// The integer division drops the rest: 1535 bytes show as 1KB, and less than 1024 as 0KB.
QString SizeLine(uint64_t bytes)
{
    return QStringLiteral("%1 %2KB").arg(kSize).arg(bytes / 1024);
}

QString DateLine(const QString& path)
{
    MCDateTime when;
    const QDateTime modified = QFileInfo(path).lastModified();   // local time
    if (modified.isValid()) {
        const QDate d = modified.date();
        when.year = int16_t(d.year());
        when.month = int8_t(d.month());
        when.day = int8_t(d.day());
    }
    return kDate + QLatin1Char(' ') + when.Format(4);
}

QImage Thumbnail(const CDicomFile* header, const MCImage* image)
{
    QImage bitmap;
    // No image and a failed scaling both end as a null QImage, so a partly filled bitmap never
    // gets out.
    if (!image || !CreateSquareThumbnail(bitmap, header, image, MCFilePreview::kThumbnailSize, 32))
        return {};
    return bitmap;
}

// Call it only after ReadHeaderOnly succeeded on the file; an estimate of 524288 gives 0.5.
double EstimateMB(CDicomFile& file)
{
    return double(file.m_nDecodedSizeEstimate) / kBytesPerMB;
}

}  // namespace

MCFilePreviewTexts MCFilePreviewTexts::Reset()
{
    MCFilePreviewTexts t;
    t.patientName = QStringLiteral("Patient Name");
    t.size = kSize;
    t.date = kDate;
    t.modality = kModality;
    t.studyId = kStudyId;
    t.frames = kFrames + QLatin1Char(' ');
    return t;
}

MCFilePreview MCFilePreview::Build(const QStringList& paths, bool icons)
{
    MCFilePreview out;
    if (paths.isEmpty())
        return out;
    double sumMB = 0.0;
    // A single path is left out because its header is read further down anyway. Files that fail to
    // read add nothing: estimates of 10 and 20 MB beside an unreadable file sum to 30.
    if (paths.size() > 1)
        for (const QString& path : paths) {
            CDicomFile file;
            // Only regular files: a FIFO would block the open.
            if (QFileInfo(path).isFile() && file.ReadHeaderOnly(path))
                sumMB += EstimateMB(file);
        }
    const QString& first = paths.front();
    if (!QFileInfo(first).isFile())
        return out;

    QImageReader reader(first);
    QSize pictureSize = reader.canRead() ? reader.size() : QSize();
    QImage picture;
    // Some formats can't tell their size without decoding, so those are read even with icons off.
    // A failed read leaves a null picture of size 0 x 0, which fails the next test and passes the
    // file on to the later kinds.
    if (reader.canRead() && (icons || !pictureSize.isValid())) {
        picture = reader.read();
        pictureSize = picture.size();
    }
    if (pictureSize.width() > 0 && pictureSize.height() > 0) {
        out.kind = Kind::Image;
        out.texts.size = SizeLine(GetFileLength(first));
        out.texts.date = DateLine(first);
        if (icons && !picture.isNull()) {
            const MCImage image(picture);
            out.thumbnail = Thumbnail(nullptr, &image);
        }
        return out;
    }

    const QString extension = FileExtensionOf(first);
    if (extension == QLatin1String(".jp2") || extension == QLatin1String(".j2k")) {
        out.kind = Kind::Jpeg2000;
        out.texts.size = SizeLine(GetFileLength(first));
        out.texts.date = DateLine(first);
        if (icons) {
            // A null result is fine here: Thumbnail returns a null image for it, and the kind and
            // texts already set stay.
            const std::unique_ptr<MCImage> image(ReadJpeg2000File(first));
            out.thumbnail = Thumbnail(nullptr, image.get());
        }
        return out;
    }

    out.kind = Kind::Dicom;
    // Stored before the read, so the caller gets the header object even when reading fails;
    // headerRead tells the two cases apart.
    out.header = std::make_shared<CDicomFile>();
    CDicomFile& file = *out.header;
    out.headerRead = file.ReadHeaderOnly(first);
    if (!out.headerRead)
        return out;
    out.requiredMB = paths.size() == 1 ? EstimateMB(file) : sumMB;
    out.texts.size = SizeLine(file.m_nFileSize);
    const QString charset = file.GetSpecificCharacterSet();
    if (const CDicomTag* name = file.FindTag(0x0010, 0x0010))
        out.texts.patientName = name->GetValueText(charset);
    // A missing tag leaves the target alone, so the bare caption from Reset stays in that line.
    const auto line = [&](uint16_t group, uint16_t element, const QString& label, QString& target) {
        if (const CDicomTag* tag = file.FindTag(group, element))
            target = label + QLatin1Char(' ') + tag->GetValueText(charset);
    };
    line(0x0008, 0x0020, kDate, out.texts.date);
    line(0x0008, 0x0060, kModality, out.texts.modality);
    line(0x0020, 0x0010, kStudyId, out.texts.studyId);
    out.texts.frames = QStringLiteral("%1 %2").arg(kFrames).arg(file.m_nFrames);
    if (icons && file.m_nContentKind == kContentImage) {
        // The pixels go through a second, local object, which leaves the kept header as
        // ReadHeaderOnly filled it.
        CDicomFile frame;
        if (frame.OpenFirstFrame(first))
            out.thumbnail = Thumbnail(&frame, frame.GetDecodedFrame(0));
    }
    return out;
}
