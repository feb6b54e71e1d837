#pragma once
// The blanking rule: the values that the Anonymizing Options select are overwritten in place,
// blanks for text VRs and zeros otherwise, lengths kept, so a data set keeps its layout and a
// file its size. A selected element is blanked wherever it occurs, in sequence items at any
// depth too; with "PrivateTags" on, every person name of a private group or inside an item
// becomes blanks. One rule serves the data set in memory and the raw bytes of a file.
#include <QString>
#include <cstdint>

#include "dicom/dicomtag.h"

class CDicomHeader;
struct MCAnonSwitches;

// The rule over a list of top-level elements, writing into their own values. A non-empty
// fileName runs the burned-in warning on each top-level element, naming it. True when any
// byte written differs from the byte it replaced.
bool BlankElementsInMemory(CDicomTagList& elements, const MCAnonSwitches& switches, const QString& fileName);
// The same over the raw bytes of the file the elements were read from: each value at its
// recorded offset over its length in the file; nothing outside the buffer, no undefined length.
// Returns how many values the rule selects were not found at their offset (left as they were).
int BlankElementsInFile(uint8_t* buffer, uint64_t size, const CDicomTagList& elements,
                        const MCAnonSwitches& switches, const QString& fileName);
// Elements whose VR neither the file (implicit VR) nor the dictionary gives, at any depth: the
// rule cannot tell whether they hold person names or selected values, so it leaves them. The
// private ones count only with "PrivateTags" on; private creators and group lengths never.
int CountUnknownVRElements(const CDicomTagList& elements, const MCAnonSwitches& switches);
// What the user is told of them, per file.
QString UnknownVRText(int count);

// Reads the switches, runs the critical-fields warning and applies the rule to the header in
// memory; an empty fileName leaves the burned-in check out. Always true.
bool AnonymizeDocumentHeaders(const QString& fileName, CDicomHeader* header);
// Writes the anonymized copy of the file at source (whose data set header is, read header-only)
// to output: byte for byte the source except the blanked values, those after the pixel data
// included; a deflated data set is blanked inflated and deflated again behind the same meta
// group. The copy goes to a temporary file beside output, renamed over it only when
// complete, so any failure leaves the source and an existing output as they were. False, with
// its message, when the source cannot be read, a selected value cannot be found in its bytes
// (nothing is written), the user keeps an existing output, or the output cannot be written.
// Elements of unknown VR left as they were are told after the write.
bool AnonymizeDocumentFile(CDicomHeader* header, const QString& source, const QString& output);
// Reads the header of source header-only and, when it is DICOM, runs AnonymizeDocumentFile.
// Always true; a source that is not DICOM is passed over without a message.
bool AnonymizeFileFromDisk(const QString& source, const QString& output);

// The path with "_anon" before the file name's last extension ("scan.dcm" -> "scan_anon.dcm",
// "a.b.c" -> "a.b_anon.c"), or appended when the name has no dot past its first character.
QString MakeAnonFileName(const QString& path);
