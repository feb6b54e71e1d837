/*
 * Manages the element list of a data set, the buffers left from reading it, and its path and
 * content kind. Lookup and insertion depend on a shared record of whether the list is sorted:
 * FindTag and SortedPosition use a binary search when it is and a linear scan otherwise. AppendTag
 * and InsertTagRaw therefore report through KeepTagOrder whether their change preserved the order.
 * Clear resets the object for another read, and the free functions at the end are rules that need
 * no data set.
 */
#include "dicom/dicomheader.h"
#include "platform/memory.h"
#include "platform/pathparts.h"
#include <algorithm>
#include <cstring>

CDicomHeader::CDicomHeader()
{
    m_dRescaleSlope = 1.0;
}

CDicomHeader::~CDicomHeader()
{
    Clear();
    // Clear leaves the ultrasound regions in place, so they are released separately here.
    m_USRegions.Clear();
}

void CDicomHeader::FreeReadBuffer()
{
    // A block borrowed from the caller is forgotten, not freed. Resetting pointer and flag
    // together makes a repeated call harmless.
    if (m_bOwnsReadBuffer)
        VLFree(m_pReadBuffer);
    m_pReadBuffer = nullptr;
    m_bOwnsReadBuffer = false;
    m_bReadAhead = false;
    m_nBufferStart = 0;
    m_nBufferCapacity = 0;
}

void CDicomHeader::FreeTrailingBytes()
{
    VLFree(m_pTrailingBytes);
    m_pTrailingBytes = nullptr;
    m_nTrailingLength = 0;
}

void CDicomHeader::SetTrailingBytes(uint8_t* block, uint64_t length)
{
    // Passing the block already held just updates its length; freeing it first would leave the
    // stored pointer dangling.
    if (block != m_pTrailingBytes)
        FreeTrailingBytes();
    m_pTrailingBytes = block;
    m_nTrailingLength = block ? length : 0;
}

void CDicomHeader::Clear()
{
    FreeReadBuffer();
    m_nFileSize = 0;
    m_nBufferFill = 0;
    m_nReadCursor = 0;
    m_nContentKind = kContentUnknown;
    DeleteAllTags();
    m_strFileName.clear();
    m_strFolder.clear();
    m_strFilePath.clear();
    FreeTrailingBytes();
    std::memset(m_Preamble, 0, sizeof m_Preamble);
    std::memset(m_szPrefix, 0, sizeof m_szPrefix);
    m_bHeaderOnly = false;
    m_nPixelTagOffset = 0;
    m_nPixelElementHeadBytes = 0;
    m_bFirstFrameOnly = false;
    m_nOpenPastEnd = 0;
    m_bDataEnded = false;
    m_bHasMeta = false;
    m_bExplicitVR = true;
    m_bLittleEndian = true;
    m_bKeepGroupLengths = true;
    CPixelModule::Clear();
    m_bWindowPresent = false;
    m_Window = MCPixelWindow();
    m_bRescalePresent = false;
    m_dRescaleIntercept = 0.0;
    // Slope 1 with intercept 0 is the identity rescale, so stored values pass through unchanged.
    m_dRescaleSlope = 1.0;
    m_nRescaleType = 0;
    m_nDecodedSizeEstimate = 0;
    m_nCompressionQuality = kDefaultCompressionQuality;
}

namespace {

// The group fills the high half, so comparing keys compares groups first and elements second:
// (0028,0010) gives 0x00280010, which sorts after (0008,0060) at 0x00080060.
constexpr uint32_t PairKey(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }
uint32_t PairKey(const CDicomTag* tag) { return PairKey(tag->m_nGroup, tag->m_nElement); }

}  // namespace

CDicomTag* CDicomHeader::FindTag(uint16_t group, uint16_t element) const
{
    if (InTagOrder()) {
        const uint32_t key = PairKey(group, element);
        // lower_bound lands on the first of equal keys, so duplicates resolve to the same element
        // as in the linear scan below.
        const auto it = std::lower_bound(begin(), end(), key,
                                         [](const CDicomTag* tag, uint32_t k) { return PairKey(tag) < k; });
        return it != end() && PairKey(*it) == key ? *it : nullptr;
    }
    for (CDicomTag* tag : *this)
        if (tag && tag->m_nGroup == group && tag->m_nElement == element)
            return tag;
    return nullptr;
}

bool CDicomHeader::CopyTag(uint16_t group, uint16_t element, CDicomTag& target) const
{
    const CDicomTag* tag = FindTag(group, element);
    if (!tag)
        return false;
    target.Assign(*tag);
    return true;
}

CDicomTag* CDicomHeader::CloneTagAt(size_t index) const
{
    const CDicomTag* tag = GetTagAt(index);
    return tag ? new CDicomTag(*tag) : nullptr;
}

CDicomTag* CDicomHeader::CloneTag(uint16_t group, uint16_t element) const
{
    const CDicomTag* tag = FindTag(group, element);
    return tag ? new CDicomTag(*tag) : nullptr;
}

bool CDicomHeader::AppendTag(CDicomTag* element)
{
    if (!element)
        return true;
    // Size and order are both judged before push_back, because afterwards back() would be the new
    // element itself. Appending (0008,0060) after (0028,0010) loses the order, while an equal key
    // keeps it.
    const size_t before = size();
    // The reader appends in file order: the order stays known while the file keeps it.
    const bool keepsOrder = (empty() || (KnownInTagOrder() && PairKey(back()) <= PairKey(element)));
    push_back(element);
    KeepTagOrder(keepsOrder);
    return size() == before + 1;
}

size_t CDicomHeader::SortedPosition(uint16_t group, uint16_t element) const
{
    if (InTagOrder()) {
        const uint32_t key = PairKey(group, element);
        return size_t(std::lower_bound(begin(), end(), key,
                                       [](const CDicomTag* tag, uint32_t k) { return PairKey(tag) < k; })
                      - begin());
    }
    // Without a known order this finds the first plausible place and stops early at a null entry.
    // With groups 0008, 0020, 0010 and a new group 0018, it stops at index 1, before 0020.
    size_t pos = 0;
    const size_t count = size();
    while (pos < count && (*this)[pos] && (*this)[pos]->m_nGroup < group)
        ++pos;
    while (pos < count && (*this)[pos] && (*this)[pos]->m_nGroup == group && (*this)[pos]->m_nElement < element)
        ++pos;
    return pos;
}

bool CDicomHeader::InsertTagRaw(const CDicomTag* element)
{
    if (!element)
        return false;
    const uint16_t group = element->m_nGroup;
    const uint16_t number = element->m_nElement;
    if (CDicomTag* held = FindTag(group, number)) {
        // Inserting the very element that is held changes nothing, and avoids assigning an object
        // to itself.
        if (held == element)
            return true;
        // The held object's real type decides, not its tag: a pixel data element must also take
        // over the fragments, which CopyFrom handles.
        if (auto* pixels = dynamic_cast<CDicomTag7FE0*>(held))
            pixels->CopyFrom(*element);
        else
            held->Assign(*element);
        held->m_pParent = nullptr;   // a top-level element has no parent
        return true;
    }
    CDicomTag* copy;
    if (group == 0x7FE0 && number == 0x0010) {
        auto* pixels = new CDicomTag7FE0(group, number);
        pixels->CopyFrom(*element);
        copy = pixels;
    } else {
        copy = new CDicomTag(group, number);
        copy->Assign(*element);
    }
    copy->m_pParent = nullptr;
    // Read before the insertion, since the sorted position keeps an ordered list ordered but
    // cannot repair an unordered one.
    const bool wasInOrder = InTagOrder();
    insert(begin() + static_cast<std::ptrdiff_t>(SortedPosition(group, number)), copy);
    KeepTagOrder(wasInOrder);
    return true;
}

void CDicomHeader::SetFilePath(const QString& path)
{
    if (path.isEmpty()) {
        m_strFileName.clear();
        m_strFolder.clear();
        m_strFilePath.clear();
        return;
    }
    m_strFolder = GetFolderPart(path);
    if (m_strFolder.isEmpty()) {
        // A bare name is taken relative to the current folder. The two are joined without a
        // separator, so the folder text must end with '/': "/data/" and "a.dcm" give
        // "/data/a.dcm".
        m_strFolder = GetCurrentFolderPath();
        m_strFileName = path;
        m_strFilePath = m_strFolder + m_strFileName;
        return;
    }
    m_strFileName = GetFileNamePart(path);
    m_strFilePath = path;
}

namespace {

bool HasContent(const CDicomTag* tag)
{
    if (!tag)
        return false;
    const uint32_t length = tag->GetLength();
    // The undefined-length marker is itself nonzero, so without this branch an empty sequence
    // would pass the length test below.
    if (length == CTagData::kUndefinedLength)
        return !tag->m_Items.empty();   // a sequence of undefined length counts by its items
    return length != 0 || !tag->m_Items.empty();
}

}  // namespace

void CDicomHeader::DetectContentKind()
{
    // The file name outranks the elements, so a file with one of these names is a directory
    // whatever it holds.
    if (m_strFileName.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0
        || m_strFileName.compare(QLatin1String("DICOMDIR.OLD"), Qt::CaseInsensitive) == 0) {
        m_nContentKind = kContentDicomDir;
        return;
    }
    // The first of each, as FindTag finds them, in one pass: most data sets have neither.
    const CDicomTag* waveform = nullptr;
    const CDicomTag* records = nullptr;
    for (const CDicomTag* tag : *this) {
        if (!tag || (tag->m_nGroup != 0x5400 && tag->m_nGroup != 0x0004))
            continue;
        const uint32_t key = tag->GetTagKey();
        if (!waveform && key == 0x54000100u)
            waveform = tag;
        else if (!records && key == 0x00041220u)
            records = tag;
    }
    // A waveform wins over directory records when both have content. Only the first element of
    // each tag counts, so an empty first one is not made up for by a later duplicate. A data set
    // with neither, even an empty one, is classed as an image.
    if (HasContent(waveform))
        m_nContentKind = kContentWaveform;
    else if (HasContent(records))
        m_nContentKind = kContentDicomDir;
    else
        m_nContentKind = kContentImage;
}

bool CanEditTag(uint16_t group, uint16_t element)
{
    // Element 0000 is a group length, which follows from the other elements, and (0028,0008) is
    // the number of frames, which has to match the pixel data.
    return element != 0x0000 && !(group == 0x0028 && element == 0x0008);
}

bool CanDeleteTag(uint16_t group, uint16_t element)
{
    if (element == 0x0000)
        return false;
    switch (group) {
    case 0x0002:
        // Other elements of the file meta group, such as (0002,0003), may be deleted.
        return !(element == 0x0001 || element == 0x0010 || element == 0x0012 || element == 0x0013);
    case 0x0028:
        switch (element) {
        // These describe how the pixel bytes are laid out: samples, photometric interpretation,
        // frames, rows, columns and bit format. Without them the pixel data could not be
        // interpreted.
        case 0x0002: case 0x0004: case 0x0008: case 0x0010: case 0x0011:
        case 0x0100: case 0x0101: case 0x0102: case 0x0103:
            return false;
        default:
            return true;
        }
    case 0x7FE0:
        return element != 0x0010;
    default:
        return true;
    }
}

bool IsNotSequenceVR(const QString& vr)
{
    // Case matters, so "sq" and an empty text also give true.
    return vr != QLatin1String("SQ");
}
