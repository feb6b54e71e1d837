// Byte offsets that link the directory records of a DICOMDIR: each record
// points to the next record at its level under the same parent and to the
// first record of the level below; the root level's first and last records
// are named at the top. Offsets count from the first byte of the file.
#include "dicom/dirrecords.h"
#include "dicom/charset.h"
#include "dicom/dicomheader.h"
#include "dicom/encoding.h"
#include "platform/memory.h"
#include <vector>

namespace {

constexpr uint16_t kDirGroup = 0x0004;
constexpr uint16_t kFirstRootRecord = 0x1200;
constexpr uint16_t kLastRootRecord = 0x1202;
constexpr uint16_t kRecordSequence = 0x1220;
constexpr uint16_t kNextRecord = 0x1400;
constexpr uint16_t kLowerLevel = 0x1420;
constexpr uint16_t kRecordType = 0x1430;

struct Record {
    CDicomTag* item = nullptr;
    CDicomTag* next = nullptr;
    CDicomTag* lower = nullptr;
    int level = 0;
    uint32_t offset = 0;
};

// The mode the writer will use: (0002,0010) decides when present.
bool WrittenExplicitVR(const CDicomHeader& h)
{
    const QByteArray syntax = TransferSyntaxOf(h.FindTag(0x0002, 0x0010));
    if (syntax.isEmpty())
        return h.m_bExplicitVR;
    return syntax != kImplicitVRLittleEndian;
}

void StoreOffset(CDicomTag* element, uint32_t value)
{
    if (!element)
        return;
    auto* block = static_cast<uint8_t*>(VLAlloc(4));
    if (!block)
        return;
    for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(value >> (8 * i));
    if (element->GetVR().isEmpty())
        element->m_VR.SetUL();
    if (element->UsesLongLength())
        element->SetRawValue(0, 4, block);
    else
        element->SetRawValue(4, 0, block);
    element->PadValue();
}

// An offset element of another size would change the sizes being counted.
bool HoldsFourBytes(const CDicomTag* element)
{
    return !element || (element->GetLength() == 4 && element->GetData());
}

}  // namespace

int DirectoryRecordLevel(const QString& type)
{
    const QString t = TrimWhiteSpace(type).toUpper();
    static const char* const kRootTypes[] = {"PATIENT", "TOPIC", "HANGING PROTOCOL", "PALETTE", "IMPLANT",
                                             "IMPLANT ASSY", "IMPLANT GROUP", "HL7 STRUC DOC"};
    for (const char* root : kRootTypes)
        if (t == QLatin1String(root))
            return 1;
    if (t == QLatin1String("STUDY"))
        return 2;
    if (t == QLatin1String("SERIES"))
        return 3;
    return 4;
}

bool CDicomHeader::UpdateDirectoryRecordOffsets()
{
    size_t sequenceIndex = size();
    for (size_t i = 0; i < size(); ++i) {
        const CDicomTag* tag = (*this)[i];
        if (tag && tag->m_nGroup == kDirGroup && tag->m_nElement == kRecordSequence) {
            sequenceIndex = i;
            break;
        }
    }
    if (sequenceIndex == size())
        return false;
    CDicomTag* sequence = (*this)[sequenceIndex];
    CDicomTag* firstRoot = FindTag(kDirGroup, kFirstRootRecord);
    CDicomTag* lastRoot = FindTag(kDirGroup, kLastRootRecord);

    // Every record needs exactly one of each pointer element and its type;
    // otherwise the links cannot be trusted and nothing is changed.
    std::vector<Record> records;
    for (CDicomTag* item : sequence->m_Items) {
        if (!item)
            continue;
        Record r;
        r.item = item;
        int nexts = 0, lowers = 0, types = 0;
        for (CDicomTag* el : item->m_Items) {
            if (!el || el->m_nGroup != kDirGroup)
                continue;
            if (el->m_nElement == kNextRecord) {
                r.next = el;
                ++nexts;
            } else if (el->m_nElement == kLowerLevel) {
                r.lower = el;
                ++lowers;
            } else if (el->m_nElement == kRecordType) {
                r.level = DirectoryRecordLevel(el->GetValueText(QString()));
                ++types;
            }
        }
        if (nexts != 1 || lowers != 1 || types != 1)
            return false;
        records.push_back(r);
    }

    // Offset elements get their final 4-byte size before anything is counted.
    for (CDicomTag* pointer : {firstRoot, lastRoot})
        if (!HoldsFourBytes(pointer))
            StoreOffset(pointer, 0);
    for (Record& r : records) {
        if (!HoldsFourBytes(r.next))
            StoreOffset(r.next, 0);
        if (!HoldsFourBytes(r.lower))
            StoreOffset(r.lower, 0);
    }

    ExplicitVRScope scope(*this, WrittenExplicitVR(*this));
    uint64_t start = m_bHasMeta ? 132 : 0;
    for (size_t i = 0; i < sequenceIndex; ++i) {
        CDicomTag* tag = (*this)[i];
        if (!tag)
            continue;
        // Group lengths that are not kept are left out by the writer.
        if (tag->m_nElement == 0x0000 && tag->m_nGroup != 0x0002 && !m_bKeepGroupLengths)
            continue;
        start += MeasureElement(tag);
    }
    start += m_bExplicitVR ? 12 : 8;
    uint64_t offset = start;
    for (Record& r : records) {
        if (offset > 0xFFFFFFFFull)
            return false;
        r.offset = static_cast<uint32_t>(offset);
        offset += MeasureItem(r.item);
    }

    uint32_t first = 0, last = 0;
    bool anyRoot = false;
    for (const Record& r : records) {
        if (r.level != 1)
            continue;
        if (!anyRoot)
            first = r.offset;
        last = r.offset;
        anyRoot = true;
    }
    StoreOffset(firstRoot, first);
    StoreOffset(lastRoot, last);

    for (size_t j = 0; j < records.size(); ++j) {
        uint32_t next = 0, lower = 0;
        for (size_t k = j + 1; k < records.size(); ++k) {
            if (records[k].level < records[j].level)
                break;   // the parent's level ends here
            if (records[k].level == records[j].level) {
                next = records[k].offset;
                break;
            }
        }
        for (size_t k = j + 1; k < records.size(); ++k) {
            if (records[k].level <= records[j].level)
                break;
            if (records[k].level == records[j].level + 1) {
                lower = records[k].offset;
                break;
            }
        }
        StoreOffset(records[j].next, next);
        StoreOffset(records[j].lower, lower);
    }
    return true;
}
