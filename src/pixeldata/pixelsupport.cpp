#include "pixeldata/pixelsupport.h"

#include "dicom/charset.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"

namespace {

QString TransferSyntaxUid(const CDicomHeader& header)
{
    const CDicomTag* tag = header.FindTag(0x0002, 0x0010);
    QString uid = tag ? TrimWhiteSpace(tag->GetValueText(QString())) : QString();
    while (!uid.isEmpty() && uid.back() == QChar(0))
        uid.chop(1);
    return uid;
}

// Syntaxes of the standard's compressed families that no codec here decodes and
// that have no compression name of their own (MPEG, HEVC, JPIP, HTJ2K, JPEG XL,
// deflated frames). Unknown private syntaxes are read as native data.
bool IsCompressedFamily(const QString& uid)
{
    return uid.startsWith(QLatin1String("1.2.840.10008.1.2.4.")) || uid.startsWith(QLatin1String("1.2.840.10008.1.2.8."));
}

}  // namespace

QString UnsupportedPixelFeature(const CDicomHeader& header)
{
    if (header.IsCompressionName("JPEG-LS Lossless") || header.IsCompressionName("JPEG-LS Lossy"))
        return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(header.m_szCompression), TransferSyntaxUid(header));
    if (header.IsCompressionName("UNKNOWN")) {
        const QString uid = TransferSyntaxUid(header);
        if (IsCompressedFamily(uid))
            return QStringLiteral("transfer syntax %1").arg(uid);
    }
    // Native, RLE, JPEG and JPEG 2000 frames all end in 8-bit samples or in one
    // 16-bit grey (or palette) sample per pixel.
    const int bits = header.m_nBitsAllocated;
    if (bits != 8 && bits != 12 && bits != 16)
        return QStringLiteral("Bits Allocated %1").arg(bits);
    if (bits != 8 && header.GetSamplesPerPixel() > 1)
        return QStringLiteral("Bits Allocated %1 with Samples per Pixel %2").arg(bits).arg(header.GetSamplesPerPixel());
    return QString();
}
