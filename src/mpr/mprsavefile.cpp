#include "mpr/mprsavefile.h"

#include <QByteArray>
#include <QList>
#include <cstring>

#include "dicom/dicomfile.h"
#include "dicom/encoding.h"
#include "dicom/uidgen.h"
#include "imaging/mcimage.h"
#include "pixeldata/pixelmodule.h"

namespace {
void PutText(CDicomFile& file, uint16_t group, uint16_t element, const QByteArray& text)
{
    CDicomTag tag(group, element);
    tag.SetValue(static_cast<uint32_t>(text.size()), text.constData());
    tag.PadValue();
    file.InsertTag(&tag);
}

QByteArray TextOf(const CDicomFile& file, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = file.FindTag(group, element);
    return tag ? tag->GetValueByteArray().trimmed() : QByteArray();
}

// Encoders exist for the native, RLE, JPEG and JPEG 2000 syntaxes; a plane of any other
// series (JPEG-LS, a syntax we do not know) is written as Explicit VR Little Endian.
bool HasEncoder(const CDicomFile& file)
{
    const CDicomTag* ts = file.FindTag(0x0002, 0x0010);
    if (!ts) return true;
    if (file.IsJPEGLSLossy() || file.IsJPEGLSLossless()) return false;
    const QString uid = QString::fromLatin1(TransferSyntaxOf(ts));
    return std::strcmp(CPixelModule::CompressionNameOf(uid), "UNKNOWN") != 0;
}

// Image Type with DERIVED as its first value (PRIMARY or ORIGINAL no longer holds).
QByteArray DerivedImageType(const QByteArray& imageType)
{
    QList<QByteArray> values = imageType.split('\\');
    if (imageType.isEmpty()) return QByteArrayLiteral("DERIVED\\SECONDARY");
    values[0] = "DERIVED";
    if (values.size() < 2) values.append("SECONDARY");
    return values.join('\\');
}
}  // namespace

bool SaveMPRPlaneAsDicom(const CDicomHeader& seriesHeader, MCImage& plane, const QString& path)
{
    if (!plane.GetBlock() || plane.GetWidth() == 0 || plane.GetHeight() == 0) return false;
    CDicomFile file(&seriesHeader);
    if (file.empty()) return false;

    if (!HasEncoder(file)) {
        PutText(file, 0x0002, 0x0010, QByteArray(kExplicitVRLittleEndian));
        file.m_bExplicitVR = true;
        file.m_bLittleEndian = true;
    }
    if (file.IsPaletteColor()) {
        file.SetRGBPixelModule();
        file.SetPlanarConfiguration(file.IsRLE() ? 1 : 0);
    }
    // The plane's rows run across the slices: the slices' spacings and aspect do not describe it.
    for (const auto& [group, element] : {std::pair<uint16_t, uint16_t>{0x0020, 0x0020},
                                         {0x0020, 0x0032}, {0x0020, 0x0037}, {0x0018, 0x0050},
                                         {0x0018, 0x1100}, {0x0020, 0x1041}, {0x0028, 0x0030},
                                         {0x0018, 0x1164}, {0x0018, 0x2010}, {0x0028, 0x0034},
                                         {0x0018, 0x0088}})
        if (file.FindTag(group, element)) file.DeleteTag(group, element);

    // A plane is a new object of a new series, derived from the slices.
    const QByteArray instance = GenerateUIDString().toLatin1();
    PutText(file, 0x0008, 0x0018, instance);
    if (file.FindTag(0x0002, 0x0003) || file.m_bHasMeta) PutText(file, 0x0002, 0x0003, instance);
    PutText(file, 0x0020, 0x000E, GenerateUIDString().toLatin1());
    PutText(file, 0x0008, 0x0008, DerivedImageType(TextOf(file, 0x0008, 0x0008)));

    file.SetImageSize(plane.GetWidth(), plane.GetHeight());
    file.SetSingleFrame();
    MCImage* frames[1] = {&plane};
    if (!file.EncodeFramesToPixelData(frames, 1)) return false;
    return file.SaveAs(path);
}
