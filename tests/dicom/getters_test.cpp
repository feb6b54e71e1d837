/*
 * Checks the text getters of CDicomHeader on headers built in memory. Add stores raw value bytes,
 * and a table pairs each plain getter with its tag so that one loop can test them alike. Getters
 * with rules of their own, such as the character set, the patient's sex and the acquisition date,
 * have separate tests. Text is decoded when a getter is called, so an element added later can
 * change how an earlier one reads.
 */
#include "dicom/dicomheader.h"
#include "platform/memory.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// The element with exactly these value bytes, as a reader keeps them.
void Add(CDicomHeader& header, uint16_t group, uint16_t element, const QByteArray& value)
{
    CDicomTag* tag = new CDicomTag(group, element);
    // An empty value leaves the tag without a block, giving an element that is present but has no
    // value. The acquisition test depends on that difference.
    if (!value.isEmpty()) {
        uint8_t* block = static_cast<uint8_t*>(VLAlloc(size_t(value.size())));
        std::memcpy(block, value.constData(), size_t(value.size()));
        // The length is cut to 16 bits, so values must stay below 65536 bytes. Nothing here frees
        // the block once it is handed over.
        tag->SetRawValue(uint16_t(value.size()), 0, block);
    }
    // Appends without looking for the same tag or for tag order: one test adds two patient IDs,
    // another adds (0008,0005) after (0010,0010).
    header.AppendTag(tag);
}

using Getter = QString (CDicomHeader::*)() const;

struct GetterRow {
    Getter getter;
    uint16_t group, element;
};

// Only getters that return the whole value trimmed belong here. The study name and description
// share (0008,1030), and the series name and description share (0008,103E).
const GetterRow kGetters[] = {
    {&CDicomHeader::GetPatientName, 0x0010, 0x0010},
    {&CDicomHeader::GetPatientID, 0x0010, 0x0020},
    {&CDicomHeader::GetPatientBirthDate, 0x0010, 0x0030},
    {&CDicomHeader::GetPatientAge, 0x0010, 0x1010},
    {&CDicomHeader::GetPatientWeight, 0x0010, 0x1030},
    {&CDicomHeader::GetPatientPosition, 0x0018, 0x5100},
    {&CDicomHeader::GetReferringPhysicianName, 0x0008, 0x0090},
    {&CDicomHeader::GetInstitutionalDepartmentName, 0x0008, 0x1040},
    {&CDicomHeader::GetAccessionNumber, 0x0008, 0x0050},
    {&CDicomHeader::GetProtocolName, 0x0018, 0x1030},
    {&CDicomHeader::GetContrastBolusAgent, 0x0018, 0x0010},
    {&CDicomHeader::GetBodyPartExamined, 0x0018, 0x0015},
    {&CDicomHeader::GetModality, 0x0008, 0x0060},
    {&CDicomHeader::GetModalitiesInStudy, 0x0008, 0x0061},
    {&CDicomHeader::GetManufacturer, 0x0008, 0x0070},
    {&CDicomHeader::GetManufacturerModelName, 0x0008, 0x1090},
    {&CDicomHeader::GetStationName, 0x0008, 0x1010},
    {&CDicomHeader::GetStudyDate, 0x0008, 0x0020},
    {&CDicomHeader::GetStudyTime, 0x0008, 0x0030},
    {&CDicomHeader::GetStudyID, 0x0020, 0x0010},
    {&CDicomHeader::GetStudyName, 0x0008, 0x1030},
    {&CDicomHeader::GetStudyInstanceUID, 0x0020, 0x000D},
    {&CDicomHeader::GetStudyDescription, 0x0008, 0x1030},
    {&CDicomHeader::GetSeriesName, 0x0008, 0x103E},
    {&CDicomHeader::GetSeriesInstanceUID, 0x0020, 0x000E},
    {&CDicomHeader::GetSeriesDescription, 0x0008, 0x103E},
    {&CDicomHeader::GetSeriesDate, 0x0008, 0x0021},
    {&CDicomHeader::GetSeriesTime, 0x0008, 0x0031},
    {&CDicomHeader::GetSeriesNumber, 0x0020, 0x0011},
    {&CDicomHeader::GetSOPInstanceUID, 0x0008, 0x0018},
    {&CDicomHeader::GetFrameOfReferenceUID, 0x0020, 0x0052},
    {&CDicomHeader::GetImageType, 0x0008, 0x0008},
    {&CDicomHeader::GetAcquisitionDate, 0x0008, 0x0022},
    {&CDicomHeader::GetAcquisitionTime, 0x0008, 0x0032},
    {&CDicomHeader::GetPhotometricInterpretation, 0x0028, 0x0004},
};

}  // namespace

TEST(HeaderGetters, EachGetterReadsItsTagTrimmed)
{
    for (const auto& row : kGetters) {
        CDicomHeader empty;
        EXPECT_EQ((empty.*row.getter)(), QString()) << std::hex << row.group << "," << row.element;
        CDicomHeader header;
        // The outer blanks must go, while the backslash stays: several values come back as one
        // string, not just the first.
        Add(header, row.group, row.element, " V1\\V2 ");
        EXPECT_EQ((header.*row.getter)(), QStringLiteral("V1\\V2")) << std::hex << row.group << "," << row.element;
    }
    CDicomHeader empty;
    EXPECT_EQ(empty.GetSpecificCharacterSet(), QString());
    EXPECT_EQ(empty.GetPatientSex(), QString());
}

TEST(HeaderGetters, CharacterSetDecidesTheDecoding)
{
    CDicomHeader header;
    // 0xFC and 0xF6 mean the same letters in Windows-1252 and Latin-1, so only 0x80 tells the two
    // apart: it is the euro sign in the first and the control character U+0080 in the second.
    Add(header, 0x0010, 0x0010, "M\xFCller^J\xF6rg\x80");
    EXPECT_EQ(header.GetPatientName(), QStringLiteral("Müller^Jörg€"));   // no set: the ANSI code page
    Add(header, 0x0008, 0x0005, "ISO_IR 100 ");
    // This getter keeps the padding blank, and the set is still recognised with it.
    EXPECT_EQ(header.GetSpecificCharacterSet(), QStringLiteral("ISO_IR 100 "));
    EXPECT_EQ(header.GetPatientName(), QStringLiteral("Müller^Jörg\u0080"));   // seen at once
    // the photometric interpretation is decoded without the set
    CDicomHeader utf8;
    Add(utf8, 0x0008, 0x0005, "ISO_IR 192");
    Add(utf8, 0x0010, 0x0010, "\xC3\xBC");
    Add(utf8, 0x0028, 0x0004, "\xC3\xBC");
    EXPECT_EQ(utf8.GetPatientName(), QStringLiteral("ü"));
    EXPECT_EQ(utf8.GetPhotometricInterpretation(), QStringLiteral("Ã¼"));
}

// In these rows a value of more than two bytes becomes O, even "M" with two blanks. Shorter ones
// come back trimmed, so "OO" passes through unchanged.
TEST(HeaderGetters, PatientSex)
{
    const struct {
        QByteArray value;
        const char* sex;
    } cases[] = {{"M ", "M"}, {"F", "F"}, {"Female", "O"}, {"M  ", "O"}, {"", ""}, {"OO", "OO"}};
    for (const auto& c : cases) {
        CDicomHeader header;
        Add(header, 0x0010, 0x0040, c.value);
        EXPECT_EQ(header.GetPatientSex(), QString::fromLatin1(c.sex)) << c.value.constData();
    }
}

TEST(HeaderGetters, AcquisitionDateAndTimeFallBackToTheSeries)
{
    CDicomHeader header;
    Add(header, 0x0008, 0x0021, "20240102");
    Add(header, 0x0008, 0x0031, "101500");
    EXPECT_EQ(header.GetAcquisitionDate(), QStringLiteral("20240102"));
    EXPECT_EQ(header.GetAcquisitionTime(), QStringLiteral("101500"));
    // The fallback depends on the element being absent, not on its value. Once an empty
    // acquisition date exists, it hides the series date 20240102.
    Add(header, 0x0008, 0x0022, "");
    Add(header, 0x0008, 0x0032, "");
    EXPECT_EQ(header.GetAcquisitionDate(), QString());
    EXPECT_EQ(header.GetAcquisitionTime(), QString());
}

TEST(HeaderGetters, ElementsInsideItemsAreNotFound)
{
    CDicomHeader header;
    // Builds a sequence with one item that holds a patient name. The name must not be reported as
    // the header's own, because the getters look at the top level only.
    CDicomTag* sequence = new CDicomTag(0x0008, 0x1120);
    CDicomTag* item = new CDicomTag(0xFFFE, 0xE000);
    item->m_Items.push_back(new CDicomTag(0x0010, 0x0010, 4, "Name"));
    sequence->AddItem(item);
    header.AppendTag(sequence);
    EXPECT_EQ(header.GetPatientName(), QString());
    // the first top-level element of the tag counts, in list order
    Add(header, 0x0010, 0x0020, "first");
    Add(header, 0x0010, 0x0020, "second");
    EXPECT_EQ(header.GetPatientID(), QStringLiteral("first"));
}
