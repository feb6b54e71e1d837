/*
 * Fills a description of the pixel data from the elements of a data set: sizes, depths,
 * compression name, window, rescale values and colour tables. ReadPixelModule walks the sorted
 * list once and hands the elements that count to ReadPixelElement. ReadPalette is a separate pass
 * that copies the raw tables into blocks the object owns, and the table getters turn those into
 * 8-bit lookup tables on request. Descriptors have to come before their tables in the list, as the
 * size of a table is checked against them. Copying an object duplicates the raw blocks, and Clear
 * frees them.
 */
#include "pixeldata/pixelmodule.h"
#include "platform/memory.h"
#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The old block is freed first, so source must not be the target's own block; the self-assignment
// test in operator= sees to that. A null source or failed allocation leaves null with length 0,
// never a length without a block.
void CopyBlock(uint8_t*& target, uint32_t& targetLength, const uint8_t* source, uint32_t length)
{
    VLFree(target);
    target = nullptr;
    targetLength = 0;
    if (!source)
        return;
    target = static_cast<uint8_t*>(VLAlloc(length));
    if (!target)
        return;
    std::memcpy(target, source, length);
    targetLength = length;
}

// At most 47 characters are copied, and the memset provides the closing NUL that strncpy leaves
// out when it cuts a long name.
void SetName(char (&field)[48], const char* name)
{
    std::memset(field, 0, sizeof field);
    std::strncpy(field, name, sizeof field - 1);
}

// The 8-bit lookup table of one colour.
uint8_t* ExtractTable(const MCPaletteDescriptor& descriptor, const uint8_t* data, uint32_t length)
{
    if (!data)
        return nullptr;
    // The table has one byte per entry, however the data is stored. It is a new block on each
    // call, and the caller has to free it.
    const uint32_t n = descriptor.nEntries;
    uint8_t* table = static_cast<uint8_t*>(VLAllocZero(n));
    if (!table)
        return nullptr;
    if (descriptor.nBits == 8) {
        // Data shorter than the descriptor says leaves the remaining entries 0, and longer data is
        // cut.
        std::memcpy(table, data, std::min(n, length));
    } else if (descriptor.nBits == 16) {
        // Entries whose two bytes the data does not hold stay 0.
        const uint32_t present = std::min<uint32_t>(n, length / 2);
        // Some tables keep 8-bit levels in the low byte of each 16-bit entry. One high byte other
        // than 0 shows that the high bytes hold the levels: 00 80 gives 0x80. If all are 0, the
        // low bytes are used, so 40 00 gives 0x40.
        bool anyHigh = false;
        for (uint32_t i = 0; i < present && !anyHigh; ++i)
            anyHigh = data[2 * i + 1] != 0;
        for (uint32_t i = 0; i < present; ++i)
            table[i] = anyHigh ? data[2 * i + 1] : data[2 * i];
    } else {
        // Any other entry size gives a ramp in which the entry is its own level, starting again at
        // 0 after 255.
        for (uint32_t i = 0; i < n; ++i)
            table[i] = static_cast<uint8_t>(i % 256);
    }
    return table;
}

QByteArray TrimmedValue(const CDicomTag* tag)
{
    // Everything from the first NUL on is dropped before trimming, so spaces in front of the
    // padding go too.
    QByteArray bytes = tag->GetValueByteArray();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes.trimmed();
}

// The first matching element decides. A missing one gives 0, which a caller cannot tell from a
// stored 0.
int FindWindowValue(const CDicomTagList& elements, uint16_t element)
{
    for (const CDicomTag* tag : elements)
        if (tag && tag->m_nGroup == 0x0028 && tag->m_nElement == element)
            return tag->ParseIntValue();
    return 0;
}

}  // namespace

CPixelModule::CPixelModule() = default;

CPixelModule::CPixelModule(const CPixelModule& other)
{
    // CopyBlock frees what the table pointers hold, so they must already be null when a new object
    // gets here.
    CopyFields(other);
}

CPixelModule& CPixelModule::operator=(const CPixelModule& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

CPixelModule::~CPixelModule()
{
    Clear();
}

// A new field has to be added here and in Clear, or copies lose it and a cleared object keeps it.
// The tables are duplicated, so each object frees its own; when memory runs out, a table ends null
// while its descriptor is still copied.
void CPixelModule::CopyFields(const CPixelModule& o)
{
    m_nFrames = o.m_nFrames;
    m_nInstanceNumber = o.m_nInstanceNumber;
    m_nRows = o.m_nRows;
    m_nColumns = o.m_nColumns;
    m_dFrameTime = o.m_dFrameTime;
    m_nBitsAllocated = o.m_nBitsAllocated;
    m_nBitsStored = o.m_nBitsStored;
    m_nHighBit = o.m_nHighBit;
    m_nSamplesPerPixel = o.m_nSamplesPerPixel;
    m_dPixelAspectRatio = o.m_dPixelAspectRatio;
    std::memcpy(m_szCompression, o.m_szCompression, sizeof m_szCompression);
    m_nPlanarConfiguration = o.m_nPlanarConfiguration;
    m_nPixelRepresentation = o.m_nPixelRepresentation;
    m_RedDescriptor = o.m_RedDescriptor;
    m_GreenDescriptor = o.m_GreenDescriptor;
    m_BlueDescriptor = o.m_BlueDescriptor;
    CopyBlock(m_pRedData, m_nRedDataLength, o.m_pRedData, o.m_nRedDataLength);
    CopyBlock(m_pGreenData, m_nGreenDataLength, o.m_pGreenData, o.m_nGreenDataLength);
    CopyBlock(m_pBlueData, m_nBlueDataLength, o.m_pBlueData, o.m_nBlueDataLength);
    m_bWindowPresent = o.m_bWindowPresent;
    m_Window = o.m_Window;
    m_bRescalePresent = o.m_bRescalePresent;
    m_dRescaleIntercept = o.m_dRescaleIntercept;
    m_dRescaleSlope = o.m_dRescaleSlope;
    m_nRescaleType = o.m_nRescaleType;
}

void CPixelModule::Clear()
{
    m_nFrames = 0;
    m_nInstanceNumber = 0;
    m_nRows = 0;
    m_nColumns = 0;
    m_dFrameTime = 0.0;
    m_nBitsAllocated = 0;
    m_nBitsStored = 0;
    m_nHighBit = 0;
    m_nSamplesPerPixel = 0;
    m_dPixelAspectRatio = 0.0;
    std::memset(m_szCompression, 0, sizeof m_szCompression);
    m_nPlanarConfiguration = 0;
    m_nPixelRepresentation = 0;
    m_RedDescriptor = MCPaletteDescriptor();
    m_GreenDescriptor = MCPaletteDescriptor();
    m_BlueDescriptor = MCPaletteDescriptor();
    // The pointers and lengths are reset after freeing, as the destructor calls this too and a
    // second Clear must find nothing left to free.
    VLFree(m_pRedData);
    VLFree(m_pGreenData);
    VLFree(m_pBlueData);
    m_pRedData = m_pGreenData = m_pBlueData = nullptr;
    m_nRedDataLength = m_nGreenDataLength = m_nBlueDataLength = 0;
    m_bWindowPresent = false;
    m_Window = MCPixelWindow();
    m_bRescalePresent = false;
    m_dRescaleIntercept = 0.0;
    m_dRescaleSlope = 0.0;
    m_nRescaleType = 0;
}

bool CPixelModule::IsCompressionName(const char* name) const
{
    // The whole name has to match, case included: "JPEG" does not match "JPEG Lossless". A null
    // name gives false.
    return name && std::strcmp(m_szCompression, name) == 0;
}

namespace {

struct CompressionRow { const char* uid; const char* name; };
// UIDs are compared whole, so their order does not matter. EncodeSyntaxOf refuses to write under a
// UID that is absent here, so adding a row also changes what a rebuild accepts. Names must fit the
// 48 bytes of m_szCompression, with their NUL.
const CompressionRow kCompressionRows[] = {
        {"1.2.840.10008.1.2", "NONE"}, {"1.2.840.10008.1.2.1", "NONE"},
        {"1.2.840.10008.1.2.1.99", "NONE"}, {"1.2.840.10008.1.2.2", "NONE"},
        {"1.2.840.10008.1.20", "NONE"},
        {"1.2.840.10008.1.2.4.50", "JPEG"}, {"1.2.840.10008.1.2.4.51", "JPEG"},
        {"1.2.840.10008.1.2.4.52", "JPEG"}, {"1.2.840.10008.1.2.4.53", "JPEG"},
        {"1.2.840.10008.1.2.4.54", "JPEG"}, {"1.2.840.10008.1.2.4.55", "JPEG"},
        {"1.2.840.10008.1.2.4.56", "JPEG"}, {"1.2.840.10008.1.2.4.60", "JPEG"},
        {"1.2.840.10008.1.2.4.61", "JPEG"}, {"1.2.840.10008.1.2.4.62", "JPEG"},
        {"1.2.840.10008.1.2.4.63", "JPEG"}, {"1.2.840.10008.1.2.4.64", "JPEG"},
        {"1.2.840.10008.1.2.4.57", "JPEG Lossless"}, {"1.2.840.10008.1.2.4.58", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.59", "JPEG Lossless"}, {"1.2.840.10008.1.2.4.65", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.66", "JPEG Lossless"}, {"1.2.840.10008.1.2.4.70", "JPEG Lossless"},
        {"1.2.840.10008.1.2.4.80", "JPEG-LS Lossless"}, {"1.2.840.10008.1.2.4.81", "JPEG-LS Lossy"},
        {"1.2.840.10008.1.2.4.90", "JPEG2000 Lossless"}, {"1.2.840.10008.1.2.4.91", "JPEG2000 Lossy"},
        {"1.2.840.10008.1.2.5", "RLE"},
};

// The name of a transfer syntax UID already trimmed; "UNKNOWN" for any other.
const char* CompressionNameOfTrimmed(std::string_view uid)
{
    for (const CompressionRow& row : kCompressionRows)
        if (uid == row.uid)
            return row.name;
    return "UNKNOWN";
}

}  // namespace

const char* CPixelModule::CompressionNameOf(const QString& transferSyntaxUid)
{
    // Trailing NULs count as padding, like white space.
    QString uid = transferSyntaxUid;
    // Taken off by hand because trimmed() does not treat a NUL as white space. The name returned
    // is a constant, not to be freed.
    while (!uid.isEmpty() && uid.back() == QChar(0))
        uid.chop(1);
    // Characters outside Latin-1 become '?', which no UID holds.
    return CompressionNameOfTrimmed(uid.trimmed().toLatin1().toStdString());
}

void CPixelModule::ReadPixelModule(const CDicomTagList& elements)
{
    // A data set without a transfer syntax element keeps this name. The other fields are not reset
    // here, so an object used again still holds earlier values unless Clear is called first.
    SetName(m_szCompression, "NONE");
    for (CDicomTag* tag : elements) {
        if (!tag)
            continue;
        const uint16_t group = tag->m_nGroup;
        // This relies on elements in ascending order: a group up to 0028 that followed a higher
        // one would not be seen.
        if (group > 0x0028)
            break;
        // Of the groups before 0028 three elements count: the rest is passed over here.
        if (group == 0x0028 || (group == 0x0002 && tag->m_nElement == 0x0010)
            || (group == 0x0020 && tag->m_nElement == 0x0013) || (group == 0x0018 && tag->m_nElement == 0x1063))
            ReadPixelElement(tag);
    }
    // A missing or zero frame count means a single image when there are rows. Without rows it
    // stays 0.
    if (m_nFrames == 0 && m_nRows != 0)
        m_nFrames = 1;
}

void CPixelModule::ReadPixelElement(CDicomTag* tag)
{
    if (!tag)
        return;
    const uint16_t group = tag->m_nGroup;
    const uint16_t element = tag->m_nElement;
    if (group == 0x0002 && element == 0x0010) {
        // Set before the value is looked at, so an element that is present but empty ends as
        // UNKNOWN, while a missing one stays NONE.
        SetName(m_szCompression, "UNKNOWN");
        // Read once per header: the ASCII value is compared as bytes, without texts.
        if (std::string_view ascii; tag->GetTrimmedAscii(ascii)) {
            SetName(m_szCompression, CompressionNameOfTrimmed(ascii));
            return;
        }
        // The slower way, for values GetTrimmedAscii cannot give; it cuts at the first NUL.
        const QByteArray uid = TrimmedValue(tag);
        if (!uid.isEmpty())
            SetName(m_szCompression, CompressionNameOf(QString::fromLatin1(uid)));
        return;
    }
    if (group == 0x0020 && element == 0x0013) {
        m_nInstanceNumber = static_cast<uint32_t>(tag->GetIntValue());
        return;
    }
    if (group == 0x0018 && element == 0x1063) {
        m_dFrameTime = tag->GetDSValue();
        return;
    }
    if (group != 0x0028)
        return;
    switch (element) {
    // Sizes and counts read unsigned: rows or columns of 32768 and more are real.
    case 0x0008: m_nFrames = tag->GetUnsignedValue(); break;
    case 0x0010: m_nRows = tag->GetUnsignedValue(); break;
    case 0x0011: m_nColumns = tag->GetUnsignedValue(); break;
    case 0x0002: m_nSamplesPerPixel = static_cast<int16_t>(tag->GetIntValue()); break;
    case 0x0006: m_nPlanarConfiguration = static_cast<int8_t>(tag->GetIntValue()); break;
    case 0x0100: m_nBitsAllocated = static_cast<int16_t>(tag->GetIntValue()); break;
    case 0x0101: m_nBitsStored = static_cast<int16_t>(tag->GetIntValue()); break;
    case 0x0102: m_nHighBit = static_cast<int16_t>(tag->GetIntValue()); break;
    case 0x0103: m_nPixelRepresentation = static_cast<int8_t>(tag->GetIntValue()); break;
    case 0x0034: {
        // One byte more than the limit is kept, just so that the next test can tell a text that is
        // too long from one of exactly 128 bytes.
        const QByteArray text = TrimmedValue(tag).left(129);
        if (text.size() > 128 || text.contains('/'))
            break;
        const qsizetype backslash = text.indexOf('\\');
        // Both a missing backslash (-1) and an empty first number (0) are passed over, and the
        // ratio keeps its value.
        if (backslash <= 0 || backslash >= text.size())
            break;
        QByteArray first = text.left(backslash);
        QByteArray second = text.mid(backslash + 1);
        const double a = ParseDecimalString(first.data());
        const double b = ParseDecimalString(second.data());
        // Zeros are left out before dividing. The ratio counts only between 0.1 and 10: "4\3"
        // gives about 1.33, while "100\1" changes nothing.
        if (a != 0.0 && b != 0.0) {
            const double r = a / b;
            if (r > 0.1 && r < 10.0)
                m_dPixelAspectRatio = r;
        }
        break;
    }
    // Center or width alone is enough to mark the window as present; the other then keeps the
    // value it had.
    case 0x1050:
        m_bWindowPresent = true;
        m_Window.nCenter = tag->ParseIntValue();
        break;
    case 0x1051:
        m_bWindowPresent = true;
        m_Window.nWidth = tag->ParseIntValue();
        break;
    case 0x1052:
        m_dRescaleIntercept = tag->GetDSValue();
        // The flag tells whether rescaling changes anything: an intercept of 0 with a slope of 1
        // leaves it unset. Each element can only set it, so the order of the two does not matter.
        m_bRescalePresent = m_bRescalePresent || m_dRescaleIntercept != 0.0;
        break;
    case 0x1053:
        m_dRescaleSlope = tag->GetDSValue();
        // A slope of 0 would turn every pixel into the same value, so it is read as 1.
        if (m_dRescaleSlope == 0.0)
            m_dRescaleSlope = 1.0;
        m_bRescalePresent = m_bRescalePresent || m_dRescaleSlope != 1.0;
        break;
    case 0x1054:
        m_nRescaleType = static_cast<int16_t>(tag->ParseIntValue());
        break;
    default:
        // This changes the elements of the list itself, not just this object. Pixel representation
        // (0103) sorts before them and has been read by now. For signed pixels US becomes SS and
        // other VRs stay; for unsigned ones all but SS become US.
        if (element >= 0x0104 && element <= 0x0111) {
            // The pixel value range elements follow the pixel representation.
            const QString vr = tag->GetVR();
            if (m_nPixelRepresentation != 0) {
                if (vr == QLatin1String("US"))
                    tag->SetVR(QStringLiteral("SS"));
            } else if (vr != QLatin1String("SS")) {
                tag->SetVR(QStringLiteral("US"));
            }
        }
        break;
    }
}

// Returns false at the first element that does not fit, with the tables read before it already in
// place. Null entries and other groups are skipped, so the list does not have to end at group
// 0028.
bool CPixelModule::ReadPalette(const CDicomTagList& elements)
{
    for (const CDicomTag* tag : elements) {
        if (!tag || tag->m_nGroup != 0x0028)
            continue;
        const uint16_t e = tag->m_nElement;
        MCPaletteDescriptor* descriptor = nullptr;
        uint8_t** data = nullptr;
        uint32_t* dataLength = nullptr;
        bool isDescriptor = false;
        bool isPlainTable = false;
        switch (e) {
        case 0x1101: descriptor = &m_RedDescriptor; isDescriptor = true; break;
        case 0x1102: descriptor = &m_GreenDescriptor; isDescriptor = true; break;
        case 0x1103: descriptor = &m_BlueDescriptor; isDescriptor = true; break;
        case 0x1201: case 0x1211: case 0x1221:
            descriptor = &m_RedDescriptor; data = &m_pRedData; dataLength = &m_nRedDataLength;
            isPlainTable = e == 0x1201;
            break;
        case 0x1202: case 0x1212: case 0x1222:
            descriptor = &m_GreenDescriptor; data = &m_pGreenData; dataLength = &m_nGreenDataLength;
            isPlainTable = e == 0x1202;
            break;
        case 0x1203: case 0x1213: case 0x1223:
            descriptor = &m_BlueDescriptor; data = &m_pBlueData; dataLength = &m_nBlueDataLength;
            isPlainTable = e == 0x1203;
            break;
        default:
            continue;
        }
        const uint32_t length = tag->GetLength();
        if (isDescriptor) {
            if (length != 6 || !tag->GetData())
                return false;
            // The three words are the number of entries, the first mapped index, which is not
            // kept, and the bits per entry.
            uint16_t words[3];
            std::memcpy(words, tag->GetData(), 6);
            descriptor->nEntries = words[0];
            descriptor->nBits = words[2];
            continue;
        }
        if (length == 0 || length == CTagData::kUndefinedLength || !tag->GetData())
            return false;
        // A count of 0 stands for 65536, which a 16-bit word cannot hold, so it is worked out from
        // the data: 131072 bytes at 16 bits give 65536 entries.
        if (isPlainTable && descriptor->nEntries == 0 && descriptor->nBits != 0)
            descriptor->nEntries = static_cast<uint32_t>(uint64_t(length) * 8 / descriptor->nBits);
        if (descriptor->nEntries != 0
            && uint64_t(length) != uint64_t(descriptor->nEntries) * descriptor->nBits / 8) {
            // When the length contradicts the descriptor, the data decides the entry size: 256
            // entries said to be 16 bits wide but held in 256 bytes are taken as 8 bits. Less than
            // one byte or more than two per entry is refused.
            const uint64_t bits = uint64_t(length / descriptor->nEntries) * 8;
            if (bits != 8 && bits != 16)
                return false;
            descriptor->nBits = static_cast<uint16_t>(bits);
        }
        // Copied before the old block is freed, so a failed allocation leaves the earlier table
        // usable. If a colour appears twice, the later element wins.
        uint8_t* copy = static_cast<uint8_t*>(VLAlloc(length));
        if (!copy)
            return false;
        std::memcpy(copy, tag->GetData(), length);
        VLFree(*data);
        *data = copy;
        *dataLength = length;
    }
    // The three colours must have the same number of entries, since one index looks up all of
    // them. A list without palette elements also gives true while the counts are equal.
    return m_RedDescriptor.nEntries == m_GreenDescriptor.nEntries
        && m_GreenDescriptor.nEntries == m_BlueDescriptor.nEntries;
}

// Built anew on each call from the raw data, so callers should keep the result and free it. Null
// when no red table was read or memory ran out.
uint8_t* CPixelModule::GetRedTable() const
{
    return ExtractTable(m_RedDescriptor, m_pRedData, m_nRedDataLength);
}

uint8_t* CPixelModule::GetGreenTable() const
{
    return ExtractTable(m_GreenDescriptor, m_pGreenData, m_nGreenDataLength);
}

uint8_t* CPixelModule::GetBlueTable() const
{
    return ExtractTable(m_BlueDescriptor, m_pBlueData, m_nBlueDataLength);
}

// Reads the center straight from an element list, without filling a CPixelModule first.
int FindWindowTagCenter(const CDicomTagList& elements)
{
    return FindWindowValue(elements, 0x1050);
}

int FindWindowTagWidth(const CDicomTagList& elements)
{
    return FindWindowValue(elements, 0x1051);
}
