#pragma once
// Element text dump (UTF-16LE header text files), person-name blanking in
// memory and inside raw file buffers, and the date texts of time stamps.
#include "dicom/dicomtag.h"
#include <QString>
#include <cstdint>

class QIODevice;
class CDicomHeader;

// Writes the element's line (none for group FFFE) and then the elements of its
// items, as UTF-16LE text lines ending in CR LF. depth is -1 for a top-level
// element. Elements of an item are decoded with the item's own (0008,0005)
// when it has one, otherwise with the set handed in.
void DumpTagToText(QIODevice* stream, const CDicomTag* element, int32_t depth, QString charset);
// A whole header text file: the byte-order mark, then every top-level element
// under the data set's (0008,0005). Written to a temporary file and renamed
// over path when complete; false when it cannot be written.
bool DumpHeaderToTextFile(const CDicomHeader& header, const QString& path);

// Every byte of each PN value (and of those inside its items) becomes a blank;
// lengths stay.
void BlankPersonName(CDicomTag* element);
void BlankPersonNamesInItems(CDicomTagList& list);
// The same inside a buffer that holds the raw bytes of the file the elements
// were read from: exactly the value length found in the file is blanked at the
// recorded value offset. Elements whose recorded place does not lie inside the
// buffer or is not preceded there by their own tag (elements made in memory,
// or read from another file) are left alone.
void BlankPersonNameInFile(uint8_t* buffer, uint64_t size, const CDicomTag* element);
// The element's recorded value bytes inside such a buffer (length set to the value length
// found in the file), or null: an undefined or zero length, a place outside the buffer, or
// one not preceded by the element's own tag 8 bytes before (implicit VR, explicit VR with a
// 2-byte length) or 12 bytes before (explicit VR with a 4-byte length).
uint8_t* FileValue(uint8_t* buffer, uint64_t size, const CDicomTag* element, uint64_t& length);
void BlankPersonNamesInFileItems(uint8_t* buffer, uint64_t size, const CDicomTagList& list);

// A calendar record; Format gives its date text in one of six styles
// (0 YYYY/MM/DD, 1 MM/DD/YYYY, 2 MM/DD/YY, 3 DD/MM/YYYY, 4 DD/MM/YY,
// 5 YYYY/MM/DD hh:mm:ss); any other style gives an empty text.
struct MCDateTime {
    int16_t year = 0;
    int8_t month = 0;
    int8_t day = 0;
    int8_t hour = 0;
    int8_t minute = 0;
    int8_t second = 0;

    QString Format(int32_t style) const;
};
