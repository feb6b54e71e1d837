// File meta information: the group built for a data set that is to carry one
// but holds none, and its removal, which leaves a bare implicit VR little
// endian data set.
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include <cstring>

namespace {

constexpr char kImplementationClassUID[] = "1.2.276.0.7230010.3.0.3.5.4";
constexpr char kImplementationVersionName[] = "HALVENRUD_200803";
constexpr char kSourceAETitle[] = "HALVENRUD ";

// A UID value without its padding, or empty.
QByteArray UidOf(const CDicomTag* element)
{
    return TransferSyntaxOf(element);
}

void InsertText(CDicomHeader& h, uint16_t group, uint16_t element, const QByteArray& text, const char* vr)
{
    CDicomTag tag(group, element);
    tag.SetVR(QLatin1String(vr));
    tag.SetValue(static_cast<uint32_t>(text.size()), text.constData());
    tag.PadValue();
    h.InsertTagRaw(&tag);
}

}  // namespace

bool CDicomHeader::AddMissingFileMeta()
{
    if (!m_bHasMeta)
        return false;
    // A lone group length is no meta group: the group is built around it.
    for (const CDicomTag* tag : *this)
        if (tag && tag->m_nGroup == 0x0002 && tag->m_nElement != 0x0000)
            return false;

    const char* syntax = m_bExplicitVR ? UncompressedSyntax(true, m_bLittleEndian) : kImplicitVRLittleEndian;
    CDicomTag length(0x0002, 0x0000);
    length.SetVR(QStringLiteral("UL"));
    InsertTagRaw(&length);
    const uint8_t version[2] = {0x00, 0x01};
    CDicomTag versionTag(0x0002, 0x0001);
    versionTag.SetVR(QStringLiteral("OB"));
    versionTag.SetValue(2, version);
    InsertTagRaw(&versionTag);
    const QByteArray sopClass = UidOf(FindTag(0x0008, 0x0016));
    if (!sopClass.isEmpty())
        InsertText(*this, 0x0002, 0x0002, sopClass, "UI");
    const QByteArray sopInstance = UidOf(FindTag(0x0008, 0x0018));
    if (!sopInstance.isEmpty())
        InsertText(*this, 0x0002, 0x0003, sopInstance, "UI");
    InsertText(*this, 0x0002, 0x0010, syntax, "UI");
    InsertText(*this, 0x0002, 0x0012, kImplementationClassUID, "UI");
    InsertText(*this, 0x0002, 0x0013, kImplementationVersionName, "SH");
    InsertText(*this, 0x0002, 0x0016, kSourceAETitle, "AE");
    UpdateGroupLength(0x0002);
    return true;
}

void CDicomHeader::RemoveFileMeta()
{
    while (!empty() && front() && front()->m_nGroup <= 0x0002)
        DeleteTagAt(0);
    m_bHasMeta = false;
    m_bExplicitVR = false;
    m_bLittleEndian = true;
    std::strncpy(m_szCompression, "NONE", sizeof m_szCompression - 1);
    m_szCompression[sizeof m_szCompression - 1] = 0;

    if (!FindTag(0x7FE0, 0x0010) || !FindTag(0x0028, 0x0004))
        return;
    const char* text = nullptr;
    switch (GetSamplesPerPixel()) {
    case 1:
    case 2:
        text = IsPaletteColor() ? "PALETTE COLOR " : IsMonochrome1() ? "MONOCHROME1 " : "MONOCHROME2 ";
        break;
    case 3:
        text = "RGB ";
        break;
    case 4:
        text = "ARGB";
        break;
    default:
        return;   // no photometric interpretation follows from the count: left as it is
    }
    CDicomTag photometric(0x0028, 0x0004);
    photometric.SetValue(static_cast<uint32_t>(std::strlen(text)), text);
    photometric.PadValue();
    InsertTag(&photometric);
}
