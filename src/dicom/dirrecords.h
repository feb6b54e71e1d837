#pragma once
// Directory records of a DICOMDIR: the level of a record type in the file-set
// hierarchy. The offsets themselves are kept by
// CDicomHeader::UpdateDirectoryRecordOffsets (dirrecords.cpp).
#include <QString>

// 1 for the root record types (PATIENT, TOPIC, HANGING PROTOCOL, PALETTE,
// IMPLANT, IMPLANT ASSY, IMPLANT GROUP, HL7 STRUC DOC), 2 for STUDY, 3 for
// SERIES and 4 for every other type (the records below a series). The type is
// compared trimmed and ignoring case.
int DirectoryRecordLevel(const QString& type);
