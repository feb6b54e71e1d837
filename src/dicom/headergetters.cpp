/*
 * Gives the descriptive values of a data set as text, each read from the first top-level element
 * with its tag. Most getters go through FieldText, which asks the header for its character set,
 * decodes the value under it and trims the result. A few are written by hand because they need a
 * fallback element, a length rule or a read that does not depend on the character set. No decoded
 * text is kept between calls.
 */
#include "dicom/charset.h"
#include "dicom/dicomheader.h"

namespace {

// The value text of the first top-level element with the tag, under charset;
// untrimmed. Null when there is no such element.
QString RawValueText(const CDicomHeader& header, uint16_t group, uint16_t element, const QString& charset,
                     bool* found = nullptr)
{
    const CDicomTag* tag = header.FindTag(group, element);
    if (found) *found = tag != nullptr;
    return tag ? tag->GetValueText(charset) : QString();
}

QString FieldText(const CDicomHeader& header, uint16_t group, uint16_t element)
{
    // asked afresh each time, so a change of (0008,0005) is seen at once
    return TrimWhiteSpace(RawValueText(header, group, element, header.GetSpecificCharacterSet()));
}

}  // namespace

// Cannot go through FieldText, which calls this function and would recurse without end. The text
// comes back untrimmed, so trim it before comparing it with another set.
QString CDicomHeader::GetSpecificCharacterSet() const { return RawValueText(*this, 0x0008, 0x0005, QString()); }

QString CDicomHeader::GetPhotometricInterpretation() const
{
    return TrimWhiteSpace(RawValueText(*this, 0x0028, 0x0004, QString()));
}

QString CDicomHeader::GetPatientSex() const
{
    QString text = RawValueText(*this, 0x0010, 0x0040, GetSpecificCharacterSet());
    // The size is taken before trimming: "M " with its pad blank has 2 characters and passes,
    // while "MALE" has 4 and becomes "O".
    if (text.size() > 2) text = QStringLiteral("O ");
    return TrimWhiteSpace(text);
}

QString CDicomHeader::GetAcquisitionDate() const
{
    // Only a missing element falls back to the series date. One that is present but empty gives
    // its own empty text.
    if (!FindTag(0x0008, 0x0022)) return GetSeriesDate();
    return FieldText(*this, 0x0008, 0x0022);
}

QString CDicomHeader::GetAcquisitionTime() const
{
    // Decided apart from the date, so a data set holding just one of the two elements pairs an
    // acquisition value with a series value.
    if (!FindTag(0x0008, 0x0032)) return GetSeriesTime();
    return FieldText(*this, 0x0008, 0x0032);
}

QString CDicomHeader::GetStudyName() const { return GetStudyDescription(); }
QString CDicomHeader::GetSeriesName() const { return GetSeriesDescription(); }

#define VL_FIELD_GETTER(name, group, element) \
    QString CDicomHeader::name() const { return FieldText(*this, group, element); }

VL_FIELD_GETTER(GetPatientName, 0x0010, 0x0010)
VL_FIELD_GETTER(GetPatientID, 0x0010, 0x0020)
VL_FIELD_GETTER(GetPatientBirthDate, 0x0010, 0x0030)
VL_FIELD_GETTER(GetPatientAge, 0x0010, 0x1010)
VL_FIELD_GETTER(GetPatientWeight, 0x0010, 0x1030)
VL_FIELD_GETTER(GetPatientPosition, 0x0018, 0x5100)
VL_FIELD_GETTER(GetReferringPhysicianName, 0x0008, 0x0090)
VL_FIELD_GETTER(GetInstitutionalDepartmentName, 0x0008, 0x1040)
VL_FIELD_GETTER(GetAccessionNumber, 0x0008, 0x0050)
VL_FIELD_GETTER(GetProtocolName, 0x0018, 0x1030)
VL_FIELD_GETTER(GetContrastBolusAgent, 0x0018, 0x0010)
VL_FIELD_GETTER(GetBodyPartExamined, 0x0018, 0x0015)
VL_FIELD_GETTER(GetModality, 0x0008, 0x0060)
VL_FIELD_GETTER(GetModalitiesInStudy, 0x0008, 0x0061)
VL_FIELD_GETTER(GetManufacturer, 0x0008, 0x0070)
VL_FIELD_GETTER(GetManufacturerModelName, 0x0008, 0x1090)
VL_FIELD_GETTER(GetStationName, 0x0008, 0x1010)
VL_FIELD_GETTER(GetStudyDate, 0x0008, 0x0020)
VL_FIELD_GETTER(GetStudyTime, 0x0008, 0x0030)
VL_FIELD_GETTER(GetStudyID, 0x0020, 0x0010)
VL_FIELD_GETTER(GetStudyInstanceUID, 0x0020, 0x000D)
VL_FIELD_GETTER(GetStudyDescription, 0x0008, 0x1030)
VL_FIELD_GETTER(GetSeriesInstanceUID, 0x0020, 0x000E)
VL_FIELD_GETTER(GetSeriesDescription, 0x0008, 0x103E)
VL_FIELD_GETTER(GetSeriesDate, 0x0008, 0x0021)
VL_FIELD_GETTER(GetSeriesTime, 0x0008, 0x0031)
VL_FIELD_GETTER(GetSeriesNumber, 0x0020, 0x0011)
VL_FIELD_GETTER(GetSOPInstanceUID, 0x0008, 0x0018)
VL_FIELD_GETTER(GetFrameOfReferenceUID, 0x0020, 0x0052)
VL_FIELD_GETTER(GetImageType, 0x0008, 0x0008)

#undef VL_FIELD_GETTER
