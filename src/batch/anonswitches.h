#pragma once
// The Anonymizing Options: one table of the switches of profile section "Anonymizing Options".
// The options dialog, the blanking rule, the export getter and the anonymizing templates all
// read this one table, so a switch added here reaches every one of them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vlanon {

inline constexpr const char* kSection = "Anonymizing Options";

enum class Column : uint8_t { Patient, Study, Other };

// One element switch: the key, the top-level (group, element) pair it selects, and the place
// and caption of its check box in the options dialog.
struct ElementSwitch {
    const char* key;
    uint16_t group;
    uint16_t element;
    int checkBox;
    const char* caption;  // UTF-8; some captions use a typographic apostrophe
    Column column;
    int row;  // 1-based
    bool critical;  // the critical-fields warning appears when this one is off
};

// In the order in which the keys are read and written.
inline constexpr std::array<ElementSwitch, 36> kElementSwitches = {{
    {"Accession", 0x0008, 0x0050, 1129, "Accession Number", Column::Study, 5, false},
    {"Age", 0x0010, 0x1010, 1137, "Patient\u2019s Age", Column::Patient, 8, false},
    {"BirthDate", 0x0010, 0x0030, 1146, "Patient\u2019s Birth Date", Column::Patient, 11, false},
    {"BirthName", 0x0010, 0x1005, 1013, "Patient's Birth Name", Column::Patient, 2, true},
    {"BirthTime", 0x0010, 0x0032, 1149, "Patient\u2019s Birth Time", Column::Patient, 12, false},
    {"DepartmentName", 0x0008, 0x1040, 1136, "Department Name", Column::Other, 7, false},
    {"DerivationDesc", 0x0008, 0x2111, 1148, "Derivation Description", Column::Other, 11, false},
    {"DeviceSerialNum", 0x0018, 0x1000, 1142, "Device Serial Number", Column::Other, 9, false},
    {"Diagnoses", 0x0008, 0x1080, 1192, "Admitting Diagnoses Desc.", Column::Study, 6, false},
    {"EthnicGroup", 0x0010, 0x2160, 1179, "Ethnic Group", Column::Other, 1, false},
    {"ImageComments", 0x0020, 0x4000, 1151, "Image Comments", Column::Other, 12, false},
    {"InstitutionAddress", 0x0008, 0x0081, 1133, "Institution Address", Column::Other, 6, false},
    {"InsttutionName", 0x0008, 0x0080, 1130, "Institution Name", Column::Other, 5, false},
    {"MothersName", 0x0010, 0x1060, 1183, "Patient's Mother Birth Name", Column::Patient, 3, true},
    {"Occupation", 0x0010, 0x2180, 1185, "Occupation", Column::Other, 3, false},
    {"Operator", 0x0008, 0x1070, 1150, "Operators' Name", Column::Study, 12, false},
    {"OtherPatientID", 0x0010, 0x1000, 1181, "Other Patient IDs", Column::Study, 2, false},
    {"OtherPatientName", 0x0010, 0x1001, 1125, "Other Patient Names", Column::Patient, 4, true},
    {"PatientComments", 0x0010, 0x4000, 1121, "Patient Comments", Column::Other, 2, false},
    {"PatientsHistory", 0x0010, 0x21B0, 1127, "Patient\u2019s History", Column::Other, 4, false},
    {"PatientsID", 0x0010, 0x0020, 1117, "Patient ID", Column::Study, 1, false},
    {"PatientsAddress", 0x0010, 0x1040, 1190, "Patient's Address", Column::Patient, 5, true},
    {"PatientsName", 0x0010, 0x0010, 1111, "Patient\u2019s Name", Column::Patient, 1, true},
    {"PatientsPhone", 0x0010, 0x2154, 1131, "Patient\u2019s Phone Numbers", Column::Patient, 6, true},
    {"PatientsSex", 0x0010, 0x0040, 1134, "Patient\u2019s Sex", Column::Patient, 7, false},
    {"Performer", 0x0008, 0x1050, 1147, "Performing Physician", Column::Study, 11, false},
    {"ProtocolName", 0x0018, 0x1030, 1135, "Protocol Name", Column::Study, 7, false},
    {"ReadingDoc", 0x0008, 0x1060, 1144, "Reading Study Physician", Column::Study, 10, false},
    {"Records", 0x0008, 0x1048, 1141, "Record's Physician", Column::Study, 9, false},
    {"Referring", 0x0008, 0x0090, 1138, "Referring Physician", Column::Study, 8, false},
    {"SeriesDesc", 0x0008, 0x103E, 1145, "Series Description", Column::Other, 10, false},
    {"PatientsSize", 0x0010, 0x1020, 1140, "Patient\u2019s Size", Column::Patient, 9, false},
    {"StationName", 0x0008, 0x1010, 1139, "Station Name", Column::Other, 8, false},
    {"StudyDesc", 0x0008, 0x1030, 1188, "Study Description", Column::Study, 4, false},
    {"StudyID", 0x0020, 0x0010, 1123, "Study ID", Column::Study, 3, false},
    {"PatientsWeight", 0x0010, 0x1030, 1143, "Patient\u2019s Weight", Column::Patient, 10, false},
}};

// The three further switches, read and written after the element switches in this order.
struct FlagSwitch {
    const char* key;
    int checkBox;
    const char* caption;
};
inline constexpr FlagSwitch kPrivateTags = {"PrivateTags", 1154, "Remove all private \"PN\" tags"};
inline constexpr FlagSwitch kAttention = {
    "Attention", 1152, "Show attention message when critical fields have not been removed because of this setup"};
inline constexpr FlagSwitch kAttentionBurnedIn = {
    "Attention2", 1153, "Show attention message when burned-in annotation flag (0x0028,0x0301) is set"};
inline constexpr std::array<FlagSwitch, 3> kFlagSwitches = {kPrivateTags, kAttention, kAttentionBurnedIn};

// The element switches and "PrivateTags" anonymize; the last two only govern the warnings.
inline constexpr int kAnonymizingSwitchCount = int(kElementSwitches.size()) + 1;
inline constexpr int kSwitchCount = int(kElementSwitches.size() + kFlagSwitches.size());

// The index into kElementSwitches of a pair, or -1.
constexpr int FindElementSwitch(uint16_t group, uint16_t element)
{
    for (std::size_t i = 0; i < kElementSwitches.size(); ++i)
        if (kElementSwitches[i].group == group && kElementSwitches[i].element == element)
            return int(i);
    return -1;
}

}  // namespace vlanon
