/*
 * Checks the modality table and its lookups against fixed expectations. The first test pins
 * sampled rows by index, together with the table's size and its set of numbers; the others call
 * FindNumber, FindCode and FindRow and hold the answers against the same data. A row's index and
 * its number are separate values that part from row 8 on, so moving or inserting rows can change
 * what a lookup returns even when no row's content changes.
 */
#include "dicom/modality.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(ModalityTable, Rows)
{
    ASSERT_EQ(std::size(theModalityTable), 56u);
    struct Row {
        int row;
        int number;
        const char* code;
        const char* name;
        const char* uid;
    };
    // Number 8 sits in row 10 and number 54 in row 55, so index and number are both listed.
    const Row rows[] = {
        {0, 0, "", "", ""},
        {1, 1, "CR", "Computed Radiography", "1.2.840.10008.5.1.4.1.1.1"},
        {5, 5, "US", "Ultrasound", "1.2.840.10008.5.1.4.1.1.6.1"},
        {6, 6, "OT", "Other", "1.2.840.10008.5.1.4.1.1.7"},
        {7, 7, "SC", "Secondary Capture", "1.2.840.10008.5.1.4.1.1.7"},
        {8, 41, "SR", "Structured Reports", "1.2.840.10008.5.1.4.1.1.88.22"},
        {9, 36, "PR", "Presentation State", "1.2.840.10008.5.1.4.1.1.11.1"},
        {10, 8, "BI", "Biomagnetic imaging", ""},
        {19, 17, "RG", "Radiographic imaging (conventional film/screen)", ""},
        {22, 20, "XA", "X-Ray Angiography", "1.2.840.10008.5.1.4.1.1.12.1"},
        {24, 22, "RT", "Radiotherapy Image", "1.2.840.10008.5.1.4.1.1.481.1"},
        {25, 23, "RTIMAGE", "Radiotherapy Image", "1.2.840.10008.5.1.4.1.1.481.1"},
        {28, 26, "RTPLAN", "Radiotherapy Plan", "1.2.840.10008.5.1.4.1.1.481.5"},
        {29, 27, "RTRECORD", "RT Treatment Record", ""},
        {31, 29, "DX", "Digital Radiography", ""},
        {32, 30, "MG", "Mammography", "1.2.840.10008.5.1.4.1.1.1.2.1"},
        {38, 37, "AU", "Audio", ""},
        {42, 41, "SR", "SR Document", ""},
        {53, 52, "CP", "Culposcopy (retired)", ""},
        {55, 54, "FS", "Fundoscopy (retired)", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        const auto& row = theModalityTable[r.row];
        EXPECT_EQ(row.number, r.number);
        EXPECT_STREQ(row.code, r.code);
        EXPECT_STREQ(row.name, r.name);
        EXPECT_STREQ(row.sopClassUID, r.uid);
    }
    // Every number from 0 to 54 occurs, 41 twice.
    std::set<int> numbers;
    for (const auto& row : theModalityTable) numbers.insert(row.number);
    EXPECT_EQ(numbers.size(), 55u);  // 41 twice
    // A set is ordered, so its last element is the largest.
    EXPECT_EQ(*numbers.rbegin(), 54);
}

TEST(ModalityTable, FindNumber)
{
    // A code matches whole but in either case: RTI gives 0 although RTIMAGE starts with it. 0 is
    // also the number of the empty row 0.
    const std::pair<const char*, int> cases[] = {
        {"MR", 3}, {"mr", 3}, {"Mr", 3}, {"ct", 2}, {"SR", 41}, {"sr", 41}, {"PR", 36},
        {"RTIMAGE", 23}, {"rtImage", 23}, {"RT", 22}, {"RTI", 0}, {"XX", 0}, {"", 0},
        {"M", 0}, {"MRX", 0}, {"FS", 54}, {"ECG", 38},
    };
    for (const auto& [code, number] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(CDicomModality::FindNumber(code), number);
        EXPECT_EQ(CDicomModality::FindNumber(QString::fromLatin1(code)), number);
    }
    EXPECT_EQ(CDicomModality::FindNumber(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(CDicomModality::FindNumber(QString::fromUtf16(u"M\u0052")), 3);
    // U+1E3E is an M with an acute accent and must not be reduced to a plain M.
    EXPECT_EQ(CDicomModality::FindNumber(QString::fromUtf16(u"\u1E3ER")), 0);
}

TEST(ModalityTable, FindCodeAndRow)
{
    EXPECT_STREQ(CDicomModality::FindCode(36), "PR");
    // On two const char* EXPECT_EQ compares addresses; a text comparison could not tell the two SR
    // rows apart.
    EXPECT_EQ(CDicomModality::FindCode(41), theModalityTable[8].code);  // row 8, not row 42
    EXPECT_STREQ(CDicomModality::FindCode(0), "");
    EXPECT_STREQ(CDicomModality::FindCode(54), "FS");
    EXPECT_EQ(CDicomModality::FindCode(55), nullptr);
    EXPECT_EQ(CDicomModality::FindCode(-1), nullptr);
    // Element editors take the SOP class of a chosen modality from its first row.
    EXPECT_STREQ(CDicomModality::FindRow("ot")->sopClassUID, "1.2.840.10008.5.1.4.1.1.7");
    EXPECT_STREQ(CDicomModality::FindRow("SC")->sopClassUID, "1.2.840.10008.5.1.4.1.1.7");
    // A known modality without a UID yields a row with an empty string, an unknown code a null
    // row.
    EXPECT_STREQ(CDicomModality::FindRow("DX")->sopClassUID, "");
    EXPECT_EQ(CDicomModality::FindRow("XX"), nullptr);
}

}  // namespace
