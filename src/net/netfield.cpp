/*
 * Keeps DICOM elements as a list of owned fields in tag order and converts that list to and from
 * bytes. Set and an implicit Decode take each field's VR from the lookup tables through
 * LookupNetVR, while an explicit Decode takes it from the bytes. Values are treated as little
 * endian in memory whatever the list's mode, so Encode and Decode swap them for big endian and the
 * readers need not know the mode. A field's length sits in one of two members with the other left
 * zero, which lets Length() return the larger. InsertSorted and Append both search by tag, so the
 * list must already be in order when they run.
 */
#include "net/netfield.h"

#include "dicom/dicomvr.h"
#include "dicom/encoding.h"

#include <algorithm>
#include <cstring>

// The rows are not in tag order (0x0001 follows 0x1031), so this table has to be scanned and
// cannot go through the binary search used for the data elements.
const MCNetElementRow g_NetCommandElementTable[] = {
    {0x0000, 0x0000, "Group Length", "UL"},
    {0x0000, 0x0002, "Affected SOP Class UID", "UI"},
    {0x0000, 0x0003, "Requested SOP Class UID", "UI"},
    {0x0000, 0x0100, "Command Field", "US"},
    {0x0000, 0x0110, "Message ID", "US"},
    {0x0000, 0x0120, "Message ID Being Responded To", "US"},
    {0x0000, 0x0600, "Move Destination", "AE"},
    {0x0000, 0x0700, "Priority", "US"},
    {0x0000, 0x0800, "Data Set Type", "US"},
    {0x0000, 0x0900, "Status", "US"},
    {0x0000, 0x0901, "Offending Element", "AT"},
    {0x0000, 0x0902, "Error Comment", "LO"},
    {0x0000, 0x0903, "Error ID", "US"},
    {0x0000, 0x1000, "Affected SOP Instance UID", "UI"},
    {0x0000, 0x1001, "Requested SOP Instance UID", "UI"},
    {0x0000, 0x1002, "Event Type ID", "US"},
    {0x0000, 0x1005, "Attribute Identifier List", "AT"},
    {0x0000, 0x1008, "Action Type ID", "US"},
    {0x0000, 0x1020, "Number of Remaining Sub-operations", "US"},
    {0x0000, 0x1021, "Number of Completed Sub-operations", "US"},
    {0x0000, 0x1022, "Number of Failed Sub-operations", "US"},
    {0x0000, 0x1023, "Number of Warning Sub-operations", "US"},
    {0x0000, 0x1030, "Move Originator Application Entity Title", "AE"},
    {0x0000, 0x1031, "Move Originator Message ID", "US"},
    {0x0000, 0x0001, "Length to End", "UL"},
    {0x0000, 0x0010, "Recognition Code", "CS"},
    {0x0000, 0x0200, "Initiator", "AE"},
    {0x0000, 0x0300, "Receiver", "AE"},
    {0x0000, 0x0400, "Find Location", "AE"},
    {0x0000, 0x0850, "Number of Matches", "US"},
    {0x0000, 0x0860, "Response Sequence Number", "US"},
    {0x0000, 0x4000, "DIALOG Receiver", "AT"},
    {0x0000, 0x4010, "Terminal Type", "AT"},
    {0x0000, 0x5010, "Message Set ID", "SH"},
    {0x0000, 0x5020, "End Message ID", "SH"},
    {0x0000, 0x5110, "Display Format", "AT"},
    {0x0000, 0x5120, "Page Position ID", "AT"},
    {0x0000, 0x5130, "Text Format ID", "CS"},
    {0x0000, 0x5140, "Nor/Rev", "CS"},
    {0x0000, 0x5150, "Add Gray Scale", "CS"},
    {0x0000, 0x5160, "Borders", "CS"},
    {0x0000, 0x5170, "Copies", "IS"},
    {0x0000, 0x5180, "Magnification Type", "CS"},
    {0x0000, 0x5190, "Erase", "CS"},
    {0x0000, 0x51A0, "Print", "CS"},
    {0x0000, 0x51B0, "Overlays", "US"},
};
const int g_NetCommandElementCount = int(std::size(g_NetCommandElementTable));

namespace {

// Writes vr only on a match, so a miss leaves the caller's earlier text in place. The buffer needs
// room for three characters.
bool FindRow(const MCNetElementRow* rows, int count, uint16_t group, uint16_t element, char* vr)
{
    for (int i = 0; i < count; ++i) {
        if (rows[i].group == group && rows[i].element == element) {
            vr[0] = rows[i].vr[0];
            // A row with an empty code gives an all-zero VR and still counts as found. Stopping
            // after two characters also drops a second permitted code.
            vr[1] = rows[i].vr[0] ? rows[i].vr[1] : 0;
            vr[2] = 0;
            return true;
        }
    }
    return false;
}

// The generated data table is in strict tag order: a binary search finds the
// row a scan would.
bool FindSortedRow(uint16_t group, uint16_t element, char* vr)
{
    // Group and element form one number that sorts like the tag: (0008,0018) becomes 0x00080018.
    const uint32_t key = (uint32_t(group) << 16) | element;
    const MCNetElementRow* end = g_NetDataElementTable + g_NetDataElementCount;
    const MCNetElementRow* row = std::lower_bound(g_NetDataElementTable, end, key, [](const MCNetElementRow& r, uint32_t k) {
        return ((uint32_t(r.group) << 16) | r.element) < k;
    });
    // lower_bound gives the first row not below the key, which for an unknown tag is the next
    // higher one or the end, so the tag itself must be compared.
    if (row == end || row->group != group || row->element != element)
        return false;
    return FindRow(row, 1, group, element, vr);
}

// The low byte goes first: 0x0102 in 2 bytes is written as 02 01. Bits above the given byte count
// are dropped.
void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void PutBE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// Reads up to 4 bytes, which the caller must have checked are there. In big endian the index runs
// backwards: for 01 02, i = 0 takes p[1] = 02 as the low byte and i = 1 takes p[0], giving 0x0102.
uint32_t Get(const uint8_t* p, int bytes, bool bigEndian)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    return v;
}

}  // namespace

MCNetData::MCNetData(const std::vector<uint8_t>& bytes)
{
    // An empty vector leaves a null buffer with length 0.
    if (bytes.empty())
        return;
    m_pBuffer.reset(new uint8_t[bytes.size()]);
    std::memcpy(m_pBuffer.get(), bytes.data(), bytes.size());
    m_nLength = uint32_t(bytes.size());
}

bool MCNetField::HasLongLength(const char* vr)
{
    // An empty VR, as left by a failed lookup, counts as short and is not passed on.
    return vr[0] && CDicomVR::HasLongLength(vr[0], vr[1]);
}

void MCNetField::Set(uint16_t group, uint16_t element, uint32_t length, const void* data, char padChar)
{
    // The old value is freed before the new one is read, so data must not point into this field's
    // own value. Both lengths are zeroed because Length() would otherwise pick up a larger old
    // one.
    m_pData.reset();
    m_nLength16 = 0;
    m_nLength32 = 0;
    m_nGroup = group;
    m_nElement = element;
    std::memset(m_szVR, 0, sizeof m_szVR);
    // Must come after the tag is set and before the length is stored, since the VR decides which
    // length member is used.
    LookupNetVR(*this);
    if (length == 0)
        return;
    // Computed in 64 bits because rounding 0xFFFFFFFF up to even would wrap to 0 in 32. That
    // length is refused below, leaving the field with its tag and VR but no value; 0xFFFFFFFD
    // still fits, as 0xFFFFFFFE.
    const uint64_t stored = uint64_t(length) + (length & 1);
    if (stored > 0xFFFFFFFEu)
        return;
    m_pData.reset(new uint8_t[stored]);
    std::memcpy(m_pData.get(), data, length);
    if (length & 1)
        m_pData[length] = uint8_t(padChar);
    // A short VR with a large value also needs the 32-bit member: 70000 bytes would be cut to 4464
    // in 16 bits.
    if (HasLongLength(m_szVR) || stored > 0xFFFF)
        m_nLength32 = uint32_t(stored);
    else
        m_nLength16 = uint16_t(stored);
}

// The other field must not be this one: its value is freed before the copy. The assignment
// operator checks for that.
void MCNetField::Copy(const MCNetField& other)
{
    m_nGroup = other.m_nGroup;
    m_nElement = other.m_nElement;
    std::memcpy(m_szVR, other.m_szVR, sizeof m_szVR);
    m_nLength16 = other.m_nLength16;
    m_nLength32 = other.m_nLength32;
    m_pData.reset();
    const uint32_t n = other.Length();
    if (n && other.m_pData) {
        m_pData.reset(new uint8_t[n]);
        std::memcpy(m_pData.get(), other.m_pData.get(), n);
    }
}

QString MCNetField::GetValueText() const
{
    if (!m_pData)
        return {};
    // The length is passed explicitly, so NUL bytes within or after the value stay in the text.
    return QString::fromLatin1(reinterpret_cast<const char*>(m_pData.get()), qsizetype(Length()));
}

QString MCNetField::GetUidText() const
{
    QString text = GetValueText();
    // trimmed() does not remove NULs, so the padding is taken off here first: "1.2.3" followed by
    // a NUL becomes "1.2.3".
    while (!text.isEmpty() && (text.back() == QChar(0) || text.back() == QLatin1Char(' ')))
        text.chop(1);
    return text.trimmed();
}

int32_t MCNetField::GetValueNumber() const
{
    if (!m_pData)
        return 0;
    // Two bytes are read as unsigned, so FF FF gives 65535 and not -1. Four bytes fill the whole
    // int32_t and can come out negative. Other lengths give 0.
    if (Length() == 2)
        return int32_t(Get(m_pData.get(), 2, false));
    if (Length() == 4)
        return int32_t(Get(m_pData.get(), 4, false));
    return 0;
}

uint32_t MCNetField::GetEncodedSize(bool explicitVR) const
{
    const bool longHeader = explicitVR && UsesLongHeader(GetVRText(), Length());
    // The long explicit header has 2 bytes each for group, element, VR and reserved space, then a
    // 4-byte length. The other two forms both take 8.
    return Length() + (longHeader ? 12 : 8);
}

bool LookupNetVR(MCNetField& field)
{
    // The folding works on a copy, so the field keeps its real group: 0x6002 is looked up as
    // 0x6000 but stays 0x6002.
    uint16_t group = field.m_nGroup;
    // Waveform and overlay groups repeat; the tables list them once.
    if ((group >> 8) == 0x54)
        group = 0x5400;
    else if ((group >> 12) == 6)
        group = 0x6000;
    if (FindSortedRow(group, field.m_nElement, field.m_szVR))
        return true;
    if (FindRow(g_NetCommandElementTable, g_NetCommandElementCount, group, field.m_nElement, field.m_szVR))
        return true;
    // Element 0 of a group is its group length, which is UL even for groups the tables do not
    // list.
    if (field.m_nElement == 0) {
        std::memcpy(field.m_szVR, "UL", 3);
        return true;
    }
    std::memset(field.m_szVR, 0, sizeof field.m_szVR);
    return false;
}

MCNetFieldArray::MCNetFieldArray(const MCNetFieldArray& other) : m_nEncoding(other.m_nEncoding)
{
    // The source is already in order, so appending at the end keeps that order without a search.
    // Each field is copied deeply and the lists share no values.
    for (const auto& f : other.m_fields)
        m_fields.push_back(std::make_unique<MCNetField>(*f));
}

MCNetFieldArray& MCNetFieldArray::operator=(const MCNetFieldArray& other)
{
    // Without this check the loop would insert into the very vector it is walking.
    if (this == &other)
        return *this;
    m_nEncoding = other.m_nEncoding;
    // Append does not replace, so a tag already in this list stays and the copy goes in after it.
    for (const auto& f : other.m_fields)
        Append(*f);
    return *this;
}

namespace {

uint32_t TagKey(const MCNetField& f) { return (uint32_t(f.m_nGroup) << 16) | f.m_nElement; }

}  // namespace

void MCNetFieldArray::InsertSorted(const MCNetField& field)
{
    const uint32_t key = TagKey(field);
    auto it = std::lower_bound(m_fields.begin(), m_fields.end(), key,
                               [](const auto& f, uint32_t k) { return TagKey(*f) < k; });
    // An equal tag is overwritten in place, so a list filled only through here holds each tag
    // once.
    if (it != m_fields.end() && TagKey(**it) == key)
        (*it)->Copy(field);
    else
        m_fields.insert(it, std::make_unique<MCNetField>(field));
}

void MCNetFieldArray::Append(const MCNetField& field)
{
    const uint32_t key = TagKey(field);
    // upper_bound lands after any equal tags, so duplicates are kept in the order they were added.
    auto it = std::upper_bound(m_fields.begin(), m_fields.end(), key,
                               [](uint32_t k, const auto& f) { return k < TagKey(*f); });
    m_fields.insert(it, std::make_unique<MCNetField>(field));
}

// With duplicates the first one added is returned. The pointer belongs to the list and ends with
// the element.
const MCNetField* MCNetFieldArray::Find(uint16_t group, uint16_t element) const
{
    for (const auto& f : m_fields)
        if (f->m_nGroup == group && f->m_nElement == element)
            return f.get();
    return nullptr;
}

bool MCNetFieldArray::FindNumber(uint16_t group, uint16_t element, int32_t& value) const
{
    const MCNetField* f = Find(group, element);
    // An element that is present but empty has no data and is refused here, so the caller can tell
    // it from a stored zero. On false, value is left untouched.
    if (!f || !f->m_pData || f->Length() > 4)
        return false;
    value = f->GetValueNumber();
    return true;
}

bool MCNetFieldArray::Encode(std::vector<uint8_t>& buffer) const
{
    if (m_fields.empty())
        return false;
    const bool bigEndian = m_nEncoding == kNetExplicitBE;
    auto put = [&](uint32_t v, int n) { bigEndian ? PutBE(buffer, v, n) : PutLE(buffer, v, n); };
    for (const auto& f : m_fields) {
        const uint32_t length = f->Length();
        put(f->m_nGroup, 2);
        put(f->m_nElement, 2);
        // Implicit mode writes no VR: the tag is followed directly by a 4-byte length.
        if (m_nEncoding == kNetImplicitLE) {
            put(length, 4);
        } else {
            // A received VR that is not two characters goes out as UN.
            const QString text = f->GetVRText();
            const QString vr = text.size() == 2 ? WrittenVR(text, length) : QStringLiteral("UN");
            buffer.push_back(uint8_t(vr[0].toLatin1()));
            buffer.push_back(uint8_t(vr[1].toLatin1()));
            // The header form follows the VR actually written, which may differ from the field's
            // own, because a reader chooses the form from those two characters.
            if (UsesLongHeader(vr, length)) {
                put(0, 2);
                put(length, 4);
            } else {
                put(length, 2);
            }
        }
        // Kept as an offset and not a pointer, since the insert may move the buffer's storage.
        const size_t at = buffer.size();
        if (length)
            buffer.insert(buffer.end(), f->m_pData.get(), f->m_pData.get() + length);
        // The swap is done on the copy in the buffer; the field's own value stays little endian.
        if (bigEndian)
            SwapValueUnits(buffer.data() + at, length, ValueSwapUnit(f->GetVRText()));
    }
    return true;
}

// Zero bytes decode to an empty list and true. On failure the elements read before the bad one
// remain in the list.
bool MCNetFieldArray::Decode(const uint8_t* bytes, uint64_t count)
{
    Clear();
    const bool bigEndian = m_nEncoding == kNetExplicitBE;
    uint64_t at = 0;
    while (at < count) {
        const uint64_t left = count - at;
        const uint8_t* p = bytes + at;
        MCNetField f;
        uint64_t header = 8;
        // Checked before any header byte is read. It also keeps left - header below from wrapping
        // around.
        if (left < header)
            return false;
        f.m_nGroup = uint16_t(Get(p, 2, bigEndian));
        f.m_nElement = uint16_t(Get(p + 2, 2, bigEndian));
        if (m_nEncoding == kNetImplicitLE) {
            f.m_nLength32 = Get(p + 4, 4, false);
            LookupNetVR(f);
        } else {
            f.m_szVR[0] = char(p[4]);
            f.m_szVR[1] = char(p[5]);
            // The VR must be read first because it tells where the length lies: 4 bytes at offset
            // 8 after two reserved bytes, or 2 bytes at offset 6.
            if (MCNetField::HasLongLength(f.m_szVR)) {
                header = 12;
                if (left < header)
                    return false;
                f.m_nLength32 = Get(p + 8, 4, bigEndian);
            } else {
                f.m_nLength16 = uint16_t(Get(p + 6, 2, bigEndian));
            }
        }
        const uint64_t length = f.Length();
        // The undefined length (0xFFFFFFFF) never fits a buffer we accept.
        if (length > left - header)
            return false;
        if (length) {
            f.m_pData.reset(new uint8_t[length]);
            std::memcpy(f.m_pData.get(), p + header, length);
            if (bigEndian)
                SwapValueUnits(f.m_pData.get(), length, ValueSwapUnit(f.GetVRText()));
        }
        // Elements arriving out of order are sorted in, and a repeated tag replaces the earlier
        // one, so the last wins.
        InsertSorted(f);
        at += header + length;
    }
    return true;
}

QString MCNetFieldArray::Dump() const
{
    if (m_fields.empty())
        return {};
    QString text = QStringLiteral("    - Message Contents:\r\n      Group\t Element\t VR\t Size\t Data\r\n");
    for (const auto& f : m_fields) {
        const QString vr = f->GetVRText();
        // The temporary from toLatin1() lives until the end of this statement, long enough for the
        // formatting to read its pointer.
        QString line = QString::asprintf("      %04x\t %04x\t %s\t %u\t", f->m_nGroup, f->m_nElement,
                                         vr.toLatin1().constData(), f->Length());
        // These VRs get their tag and size logged but no value.
        const bool binary = vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN";
        if (!binary && f->Length() > 4) {
            // The text ends at a NUL (a UID's pad), as a C string would: the log is text, and a
            // NUL in it cuts what the clipboard or another program takes of it.
            QString value = f->GetValueText();
            if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0) value.truncate(nul);
            line += QStringLiteral(" ") + value;
        }
        else if (!binary)
            line += QStringLiteral(" %1").arg(f->GetValueNumber());
        text += line + QStringLiteral("\r\n");
    }
    return text;
}
