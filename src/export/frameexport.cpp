/*
 * Turns a document's frames into picture files and formats the patient text taken from a DICOM
 * header. The batch exports share one path: the chosen path is split into folder and stem, each
 * frame is rendered or fetched by its index, a file name is built from that index, and an encoder
 * writes it. Ordinary pictures go through Qt's image writer, while JPEG 2000 has its own writers,
 * fed either with rendered bitmaps or with 16-bit samples. A frame that can't be produced is
 * passed over, so a batch returns how many files were written instead of stopping at the first
 * failure.
 */
#include "export/frameexport.h"

#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpeg2000file.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

// Strips a path to its file name and drops a three or four character extension, unless that
// extension starts with a non-zero number. "scan.dcm" gives "scan" and "scan.001" stays whole, but
// "scan.000" gives "scan" because its number is zero.
QString GetExportBaseName(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype first = name.indexOf(QLatin1Char('.'));
    if (first < 0)
        return name;
    // The extension is taken from the first dot, not the last, so a name with several dots usually
    // fails the length test and is kept: "1.2.840" yields "2.840", five characters.
    const QString ext = name.mid(first + 1);
    if (ext.size() < 3 || ext.size() > 4)
        return name;
    // The leading number of the extension, read as scanf's "%d" would: numbered files keep it.
    qsizetype i = 0;
    while (i < ext.size() && ext[i].isSpace())
        ++i;
    if (i < ext.size() && (ext[i] == QLatin1Char('+') || ext[i] == QLatin1Char('-')))
        ++i;
    long long number = 0;
    while (i < ext.size() && ext[i] >= QLatin1Char('0') && ext[i] <= QLatin1Char('9') && number < 1000000)
        number = number * 10 + (ext[i++].unicode() - '0');
    if (number != 0)
        return name;
    // The cut is at the last dot, which can differ from the first: "a.b.c" passes the length test
    // with "b.c" and becomes "a.b".
    return name.left(name.lastIndexOf(QLatin1Char('.')));
}

// Maps a MIME type, ignoring case, to the format name QImageWriter expects. It succeeds only if
// the running Qt also reports a writer for that type, which depends on the installed image
// plugins; on false, format is left untouched.
bool FindEncoderClsid(const QString& mimeType, QByteArray& format)
{
    static const struct {
        const char* mime;
        const char* format;
    } kEncoders[] = {{"image/bmp", "bmp"}, {"image/jpeg", "jpeg"}, {"image/tiff", "tiff"}, {"image/png", "png"}};
    const QList<QByteArray> supported = QImageWriter::supportedMimeTypes();
    for (const auto& e : kEncoders)
        if (mimeType.compare(QLatin1String(e.mime), Qt::CaseInsensitive) == 0 && supported.contains(e.mime)) {
            format = e.format;
            return true;
        }
    return false;
}

// Dots become underscores, so in the names built from this stem the dot before the extension is
// the only one after the folder.
QString ExportStem(const QString& chosenPath)
{
    QString stem = GetFileTitlePart(chosenPath);
    stem.replace(QLatin1Char('.'), QLatin1Char('_'));
    return stem;
}

// The folder is joined as it stands, so it must already end with its separator. A single frame
// gets no number; otherwise the zero-based position is shown from one, padded to four digits:
// position 0 of 12 gives "stem_0001.jpg", and position 9999 simply grows to five digits.
QString FrameExportFileName(const QString& folder, const QString& stem, const QString& ext, uint32_t count,
                            uint32_t position)
{
    if (count < 2)
        return folder + stem + QLatin1Char('.') + ext;
    return folder + stem + QStringLiteral("_%1.").arg(position + 1, 4, 10, QLatin1Char('0')) + ext;
}

// Encodes into memory first and touches the path only once a complete, non-empty result exists, so
// a failed encoding leaves a file already there as it was. A negative quality keeps the encoder's
// default; others are clamped to 1..100, so 0 becomes 1.
bool SavePictureFile(const QImage& picture, const QString& path, const QByteArray& format, int quality)
{
    if (picture.isNull() || format.isEmpty())
        return false;
    QByteArray bytes;
    {
        // The inner scope ends the writer and the buffer before the bytes they filled are read.
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly))
            return false;
        QImageWriter writer(&buffer, format);
        if (quality >= 0)
            writer.setQuality(std::clamp(quality, 1, 100));
        if (!writer.write(picture))
            return false;
    }
    return !bytes.isEmpty() && WriteFileReplacing(path, bytes);
}

// The result points into a static table, so it stays valid and must not be freed; an unknown
// command gives null.
const MCPictureExportFormat* PictureExportFormat(int command)
{
    static const MCPictureExportFormat kFormats[] = {
        {32787, "Untitled.bmp", "BMP Export Directory", "bmp", "image/bmp", "Bitmap File(s) (*.bmp)|*.bmp||", false},
        {32785, "Untitled.jpg", "JPEG Export Directory", "jpg", "image/jpeg", "JPEG File(s) (*.jpg)|*.jpg||", true},
        {32786, "Untitled.tif", "TIFF Export Directory", "tif", "image/tiff", "TIFF File(s) (*.tif)|*.tif||", false},
        {33316, "Untitled.png", "PNG Export Directory", "png", "image/png", "PNG File(s) (*.png)|*.png||", false},
    };
    for (const auto& f : kFormats)
        if (f.command == command)
            return &f;
    return nullptr;
}

int ExportFramesAsPictures(CVarloDICOMDoc& doc, const QString& chosenPath, const MCPictureExportFormat& format,
                           int quality)
{
    QByteArray encoder;
    if (!FindEncoderClsid(QLatin1String(format.mimeType), encoder))
        return 0;
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    const bool jpeg = encoder == "jpeg";
    int written = 0;
    // Files are numbered by frame index, not by files written, so a frame that fails to render
    // leaves a gap and the others keep their numbers.
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<QImage> picture(doc.RenderAnnotatedFrame(i));
        if (!picture)
            continue;
        const QString file = FrameExportFileName(folder, stem, QLatin1String(format.extension), count, i);
        written += SavePictureFile(*picture, file, encoder, jpeg ? quality : -1) ? 1 : 0;
    }
    return written;
}

namespace {

// The extension as typed, without its dot; empty unless it names a JPEG 2000 file.
QString TypedJpeg2000Extension(const QString& chosenPath)
{
    const QString ext = FileExtensionOf(chosenPath);
    if (ext != QLatin1String(".jp2") && ext != QLatin1String(".j2k"))
        return QString();
    const QString name = GetFileNamePart(chosenPath);
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1);
}

// The frame's stored samples as modality values: rounded to nearest, signed when any is
// negative, clamped to the 16 bits of that kind. Null when the image cannot be made.
MCImage* RescaledGray16(const MCImage& image, const CDicomFile& header)
{
    // A slope of zero would flatten every sample to the intercept, so it is taken as 1.
    const double slope = header.m_dRescaleSlope == 0.0 ? 1.0 : header.m_dRescaleSlope;
    const double intercept = header.m_dRescaleIntercept;
    // Widened before multiplying so that the product can't overflow 32 bits. The loop below reads
    // two bytes per pixel, low byte first and without row padding, so the image must hold 16-bit
    // samples; the caller checks this.
    const uint64_t n = uint64_t(image.GetWidth()) * image.GetHeight();
    const uint8_t* p = image.GetPixels();
    std::vector<double> values(n);
    bool negative = false;
    for (uint64_t i = 0; i < n; ++i) {
        const uint16_t raw = uint16_t(p[2 * i] | (p[2 * i + 1] << 8));
        const double stored = image.IsSigned() ? double(int16_t(raw)) : double(raw);
        values[i] = std::round(stored * slope + intercept);
        negative = negative || values[i] < 0;
    }
    std::vector<uint16_t> out(n);
    // The range can be chosen only after the whole frame has been scanned, hence two passes. With
    // slope 1 and intercept -1024, a stored 24 becomes -1000 and makes the frame signed; a value
    // of 40000 in that same frame is then clamped to 32767. The choice is made per frame, so
    // frames of one export may differ in signedness.
    const double lo = negative ? -32768.0 : 0.0, hi = negative ? 32767.0 : 65535.0;
    for (uint64_t i = 0; i < n; ++i) {
        const double v = std::clamp(values[i], lo, hi);
        // A negative value goes through int16_t first, because converting a negative double
        // straight to an unsigned type is undefined.
        out[i] = negative ? uint16_t(int16_t(v)) : uint16_t(v);
    }
    auto* rescaled = new (std::nothrow) MCImage(out.data(), image.GetWidth(), image.GetHeight(), 16, negative, 0, 0);
    // The object can exist without its pixel block, so both are checked before it is handed out.
    if (rescaled && !rescaled->GetBlock()) {
        delete rescaled;
        rescaled = nullptr;
    }
    return rescaled;
}

}  // namespace

// Writes the rendered frames, annotations included. The extension typed by the user is reused for
// every file, and any other than jp2 or j2k ends the export with 0 before a frame is rendered.
int ExportFramesAsJpeg2000(CVarloDICOMDoc& doc, const QString& chosenPath, int quality)
{
    const QString ext = TypedJpeg2000Extension(chosenPath);
    if (ext.isEmpty())
        return 0;
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(doc, i));
        written += WriteJpeg2000FromBitmap(FrameExportFileName(folder, stem, ext, count, i), dib.get(), quality);
    }
    return written;
}

// Writes the 16-bit samples themselves instead of a rendered picture. With a rescale header they
// are first converted to modality values; with null they are written as stored.
int ExportFramesAsJpeg2000Gray16(CVarloDICOMDoc& doc, const QString& chosenPath, int quality,
                                 const CDicomFile* rescale)
{
    const QString ext = TypedJpeg2000Extension(chosenPath);
    if (ext.isEmpty())
        return 0;
    const QString folder = GetFolderPart(chosenPath), stem = ExportStem(chosenPath);
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    int written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MCImage* image = doc.m_ImageSet.GetFrameImageAt(i);
        // Frames of another depth are skipped but still use up their number, so a document without
        // 16-bit frames returns 0.
        if (!image || image->GetBitsPerPixel() != 16)
            continue;
        const QString file = FrameExportFileName(folder, stem, ext, count, i);
        if (rescale) {
            std::unique_ptr<MCImage> modality(RescaledGray16(*image, *rescale));
            written += modality && WriteJpeg2000Gray16(file, *modality, quality);
        } else {
            written += WriteJpeg2000Gray16(file, *image, quality);
        }
    }
    return written;
}

// Saves one frame under exactly the given path, without numbering, and lets the extension choose
// the encoder. JPEG 2000 is handled first because the Qt encoder table has no entry for it; an
// unknown extension returns false before anything is rendered.
bool SaveCurrentFrameAsImage(CVarloDICOMDoc& doc, const QString& path, int quality)
{
    const QString ext = FileExtensionOf(path);
    if (ext == QLatin1String(".jp2") || ext == QLatin1String(".j2k")) {
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(doc, uint32_t(doc.GetCurrentFrameIndex())));
        return WriteJpeg2000FromBitmap(path, dib.get(), quality);
    }
    QString mime;
    // Stays -1, the encoder's default, for all but JPEG, so the caller's quality has no effect on
    // TIFF, BMP or PNG.
    int q = -1;
    if (ext == QLatin1String(".tif") || ext == QLatin1String(".tiff")) {
        mime = QStringLiteral("image/tiff");
    } else if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpe")) {
        mime = QStringLiteral("image/jpeg");
        q = quality;
    } else if (ext == QLatin1String(".bmp")) {
        mime = QStringLiteral("image/bmp");
    } else if (ext == QLatin1String(".png")) {
        mime = QStringLiteral("image/png");
    }
    QByteArray encoder;
    if (mime.isEmpty() || !FindEncoderClsid(mime, encoder))
        return false;
    std::unique_ptr<QImage> picture(doc.RenderCurrentFrame());
    return picture && SavePictureFile(*picture, path, encoder, q);
}

// Puts dots into a date of digits: "19700131" becomes "1970.01.31". An empty date, or one that
// already has a dot, is returned unchanged.
QString FormatPatientDataDate(const QString& date)
{
    if (date.isEmpty() || date.contains(QLatin1Char('.')))
        return date;
    // A short date takes its dots at its end.
    QString out = date;
    // The second position, 7, counts the dot inserted here, so the order matters. Both are limited
    // to the length because QString::insert pads with spaces when the position lies beyond the
    // end; "197001" gives "1970.01.".
    out.insert(std::min<qsizetype>(4, out.size()), QLatin1Char('.'));
    out.insert(std::min<qsizetype>(7, out.size()), QLatin1Char('.'));
    return out;
}

// Builds lines of label, tab and value. The carets that separate the parts of a DICOM name become
// spaces.
QString PatientDataText(const CDicomFile& header)
{
    QString name = header.GetPatientName();
    name.replace(QLatin1Char('^'), QLatin1Char(' '));
    QString text = QStringLiteral("Patient's name:\t") + name + QStringLiteral("\r\n");
    text += QStringLiteral("Patient ID:\t") + header.GetPatientID() + QStringLiteral("\r\n");
    text += QStringLiteral("Birth Date:\t") + FormatPatientDataDate(header.GetPatientBirthDate()) + QStringLiteral("\r\n");
    text += QStringLiteral("Study Date:\t") + FormatPatientDataDate(header.GetStudyDate()) + QStringLiteral("\r\n");
    // The series description wins and the study's is the fallback; if both are empty the line is
    // left out. As the last line it gets no line break.
    QString description = header.GetSeriesDescription();
    if (description.isEmpty())
        description = header.GetStudyDescription();
    if (!description.isEmpty())
        text += QStringLiteral("Description:\t") + description;
    return text;
}
