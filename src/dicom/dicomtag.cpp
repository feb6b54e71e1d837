#include "dicom/dicomtag.h"
#include "dicom/dictionary.h"
#include "platform/memory.h"
#include "platform/numbertext.h"
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

int ClampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT_MAX;
    if (v <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(v);   // truncates toward zero
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A two-letter code is held upper-cased, so its key compares as the upper-cased
// text would; other codes go through the text.
bool IsBinaryIntegerOrNoVR(const CDicomTag& tag)
{
    switch (tag.m_VR.CodeKey()) {
    case CDicomVR::KeyOf("SS"): case CDicomVR::KeyOf("US"): case CDicomVR::KeyOf("SL"):
    case CDicomVR::KeyOf("UL"):
        return true;
    case 0: {
        const QString vr = tag.GetVR();
        return vr.isEmpty() || CDicomVR::IsBinaryInteger(vr);
    }
    default:
        return false;
    }
}

// The value as GetValueBytes gives it (zero-filled, one NUL past the end), on
// the stack when it is short: the numbers of a header are read by the dozen.
class ValueText {
public:
    explicit ValueText(const CDicomTag& tag)
    {
        uint32_t length = tag.GetData() ? tag.GetLength() : 0;
        if (length == CTagData::kUndefinedLength)
            length = 0;
        if (length < sizeof m_local) {
            std::memset(m_local, 0, length + 1);
            if (length && tag.GetData())
                std::memcpy(m_local, tag.GetData(), length);
            m_text = m_local;
        } else {
            m_text = m_heap = tag.GetValueBytes();
        }
    }
    ~ValueText() { VLFree(m_heap); }
    ValueText(const ValueText&) = delete;
    ValueText& operator=(const ValueText&) = delete;
    char* Get() { return m_text; }

private:
    char m_local[128];
    char* m_heap = nullptr;
    char* m_text = nullptr;
};

}  // namespace

int ParseIntegerString(char* text)
{
    if (!text)
        return 0;
    while (*text == ' ')
        ++text;
    if (*text == 0)
        return 0;
    char* p = text;
    while (*p && (IsDigit(*p) || *p == ' ' || *p == '-'))
        ++p;
    if (*p == 0)
        return ReadDecimalInt(text);
    if (*p == '+' || *p == '-' || *p == '.' || *p == 'E' || *p == 'e') {
        char* q = text;
        while (*q && (IsDigit(*q) || *q == '.' || *q == '+' || *q == '-' || *q == 'E' || *q == 'e' || *q == ' '))
            ++q;
        *q = 0;
        return ClampToInt(ReadDecimalDouble(text));
    }
    *p = 0;
    return ReadDecimalInt(text);
}

double ParseDecimalString(char* text)
{
    if (!text)
        return 0.0;
    char* q = text;
    while (*q && (IsDigit(*q) || *q == ' ' || *q == '+' || *q == '-' || *q == '.' || *q == 'E' || *q == 'e'))
        ++q;
    *q = 0;
    return ReadDecimalDouble(text);
}

// ---------------------------------------------------------------------------

// ---- element storage -------------------------------------------------------------

namespace {

// A freed plain element's memory: the list link and the value block it kept (or none).
struct FreeElement {
    FreeElement* next;
    uint8_t* block;
    std::size_t capacity;
};

// Freed plain elements of this thread. Trivially destructible, so it stays usable after the
// closer below has run at thread exit.
struct FreeElements {
    FreeElement* head = nullptr;
    uint32_t count = 0;
    bool closed = false;
};
thread_local FreeElements t_freeElements;
// Enough for the elements of a few large headers; more go back to the heap. Under
// AddressSanitizer none are kept, so that a freed element stays poisoned.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_ELEMENTS_POISONED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VL_ELEMENTS_POISONED)
constexpr bool kKeepFreeElements = false;
#else
constexpr bool kKeepFreeElements = true;
#endif
constexpr uint32_t kMaxFreeElements = 4096;
// Values up to this size keep their block with their element.
constexpr std::size_t kMaxKeptValue = 136;

struct FreeElementsCloser {
    bool armed = false;
    ~FreeElementsCloser()
    {
        FreeElements& f = t_freeElements;
        f.closed = true;
        while (FreeElement* e = f.head) {
            f.head = e->next;
            VLFree(e->block);
            ::operator delete(e);
        }
        f.count = 0;
    }
};
thread_local FreeElementsCloser t_freeElementsCloser;

FreeElement* TakeFreeElement()
{
    FreeElements& f = t_freeElements;
    FreeElement* e = f.head;
    if (e) {
        f.head = e->next;
        --f.count;
    }
    return e;
}

// The memory of a kept element for a new one that brings its own value.
void* TakeFreeMemory()
{
    FreeElement* e = TakeFreeElement();
    if (e)
        VLFree(e->block);
    return e;
}

}  // namespace

void* CDicomTag::operator new(std::size_t size)
{
    if (size == sizeof(CDicomTag))
        if (void* block = TakeFreeMemory())
            return block;
    return ::operator new(size);
}

void* CDicomTag::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (size == sizeof(CDicomTag))
        if (void* block = TakeFreeMemory())
            return block;
    return ::operator new(size, std::nothrow);
}

inline void CDicomTag::Release(CDicomTag* tag) noexcept
{
    FreeElements& f = t_freeElements;
    if (!kKeepFreeElements || tag->m_bDerived || f.closed || f.count >= kMaxFreeElements) {
        // The memory came from the global operator new, directly or through the free list.
        tag->~CDicomTag();
        ::operator delete(static_cast<void*>(tag));
        return;
    }
    // A small value's block stays with the element: the next header read on this thread
    // makes its elements in the same order and mostly with the same sizes. The block holds
    // at least the value's length, which is all that is counted on: asking the heap for its
    // true size costs more than the rare value that then does not fit.
    uint8_t* block = tag->m_Value.m_pData;
    const uint32_t length = tag->m_Value.GetLength();
    std::size_t capacity = block && length != CTagData::kUndefinedLength ? length : 0;
    if (capacity != 0 && capacity <= kMaxKeptValue) {
        tag->m_Value.Forget();
    } else {
        block = nullptr;
        capacity = 0;
    }
    // A plain element of a read holds nothing else its destructor would free (no text, no
    // item list): its storage is reused as it stands, which ends its life as well.
    if (tag->m_Value.m_pData || tag->m_Items.capacity() != 0 || !tag->m_strText2.isNull()
        || !tag->m_VR.HoldsNoText())
        tag->CDicomTag::~CDicomTag();
    if (f.count == 0)
        t_freeElementsCloser.armed = true;   // first use registers the thread's closer
    f.head = ::new (static_cast<void*>(tag)) FreeElement{f.head, block, capacity};
    ++f.count;
}

void CDicomTag::operator delete(CDicomTag* tag, std::destroying_delete_t) noexcept
{
    if (tag)
        Release(tag);
}

void CDicomTag::DeleteAll(CDicomTagList& list) noexcept
{
    CDicomTagList elements;
    elements.swap(list);
    // Last first: the thread's kept elements then come back in the order they were read, each
    // with its value's block for the like element of the next header.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it)
        if (*it)
            Release(*it);
}

void CDicomTag::operator delete(void* block, std::size_t) noexcept
{
    // Only when a constructor threw: the memory came from the heap or the free list, both
    // blocks of the heap.
    ::operator delete(block);
}

void CDicomTag::operator delete(void* block, const std::nothrow_t&) noexcept
{
    ::operator delete(block);
}

CDicomTag* CDicomTag::NewWithValueBlock(uint32_t length)
{
    FreeElement* e = TakeFreeElement();
    void* memory = e;
    uint8_t* block = nullptr;
    if (e) {
        block = e->block;
        // Reused when it fits without wasting more than the value's own size.
        if (block && (length == 0 || e->capacity < length || e->capacity > 2 * std::size_t(length) + 32)) {
            VLFree(block);
            block = nullptr;
        }
    } else {
        memory = ::operator new(sizeof(CDicomTag), std::nothrow);
        if (!memory)
            return nullptr;
    }
    if (!block && length != 0) {
        block = static_cast<uint8_t*>(VLAlloc(length));
        if (!block) {
            ::operator delete(memory);
            return nullptr;
        }
    }
    auto* tag = ::new (memory) CDicomTag();
    tag->m_Value.m_pData = block;
    return tag;
}

// ---------------------------------------------------------------------------

CDicomTag::CDicomTag(uint16_t group, uint16_t element)
{
    Reset();
    SetTag(group, element);
}

CDicomTag::CDicomTag(uint16_t group, uint16_t element, uint32_t length, const void* data)
{
    Reset();
    Set(group, element, length, data);
}

CDicomTag::CDicomTag(uint16_t group, uint16_t element, const char* string)
{
    Reset();
    Set(group, element, string ? static_cast<uint32_t>(std::strlen(string)) : 0, string);
}

CDicomTag::CDicomTag(const CDicomTag& other)
{
    Reset();
    Assign(other);
}

CDicomTag& CDicomTag::operator=(const CDicomTag& other)
{
    Assign(other);
    return *this;
}

// The value block goes with m_Value; the members need no reset.
CDicomTag::~CDicomTag()
{
    if (!m_Items.empty())
        DeleteItems();
}

void CDicomTag::Reset()
{
    m_nGroup = 0;
    m_nElement = 0;
    m_strText2.clear();
    m_VR.Clear();
    m_Value.Forget();
    m_nValueOffset = 0;
    m_nFileValueLength = 0;
    m_Items.clear();
    m_pParent = nullptr;
}

void CDicomTag::DeleteItems()
{
    if (m_Items.empty())
        return;   // most elements: no list to hand over
    DeleteAll(m_Items);
}

void CDicomTag::Clear()
{
    m_Value.Free();
    DeleteItems();
    Reset();
}

bool CDicomTag::SetTag(uint16_t group, uint16_t element)
{
    Clear();
    m_nGroup = group;
    m_nElement = element;
    LookupVR();
    if (element == 0x0000) {
        uint8_t* block = static_cast<uint8_t*>(VLAllocZero(4));
        if (!block)
            return false;
        m_Value.Adopt(4, 0, block);
    }
    return true;
}

bool CDicomTag::LookupVR()
{
    if (m_nElement == 0x0000) {
        m_VR.SetUL();
        return true;
    }
    const DictionaryEntry* entry = theDicomDictionary.Find(FoldRepeatingGroup(m_nGroup), m_nElement);
    if (!entry || entry->vr[0] == '\0')
        return false;
    // ASCII codes are taken as they stand; others through the dictionary's text.
    const int length = entry->vr[1] == '\0' ? 1 : 2;
    if (uint8_t(entry->vr[0]) < 0x80 && (length == 1 || uint8_t(entry->vr[1]) < 0x80)) {
        if (length == 2)
            m_VR.SetBytes(entry->vr[0], entry->vr[1]);
        else
            SetVR(QString(QLatin1Char(entry->vr[0])));
        return true;
    }
    SetVR(GetDictionaryVR(m_nGroup, m_nElement));
    return true;
}

QString CDicomTag::GetName() const
{
    return GetDictionaryName(m_nGroup, m_nElement);
}

bool CDicomTag::UsesLongLength() const
{
    return m_nGroup == 0xFFFE || CDicomVR::HasLongLength(m_VR.CodeKey());
}

bool CDicomTag::StoreCopy(uint32_t length, const void* data)
{
    m_Value.Free();
    if (length == CTagData::kUndefinedLength)
        return false;
    uint8_t* block = static_cast<uint8_t*>(VLAlloc(length));
    if (!block)
        return false;
    std::memcpy(block, data, length);
    // A value the short length cannot hold padded goes to the long length,
    // whatever its VR (a private element without VR, a US lookup table).
    if (UsesLongLength() || length > CTagData::kMaxShortLength)
        m_Value.Adopt(0, length, block);
    else
        m_Value.Adopt(static_cast<uint16_t>(length), 0, block);
    return true;
}

bool CDicomTag::Set(uint16_t group, uint16_t element, uint32_t length, const void* data)
{
    if (!SetTag(group, element))
        return false;
    if (data && length != 0) {
        if (!StoreCopy(length, data))
            return false;
        PadValue();
    }
    return true;
}

void CDicomTag::SetValue(uint32_t length, const void* data)
{
    if (length == 0 || !data)
        return;
    if (StoreCopy(length, data))
        PadValue();
}

bool CDicomTag::SetData(const void* data, uint32_t length)
{
    if (!data || length == 0)
        return false;
    if (!StoreCopy(length, data))
        return false;
    PadValue();
    return true;
}

void CDicomTag::SetRawValue(uint16_t shortLength, uint32_t longLength, uint8_t* block)
{
    m_Value.Adopt(shortLength, longLength, block);
}

void CDicomTag::AdoptValue(uint32_t length, uint8_t* block)
{
    if (length == CTagData::kUndefinedLength) {
        m_Value.Adopt(0, length, nullptr);
        VLFree(block);
        return;
    }
    if (length == 0 || !block) {
        VLFree(block);
        m_Value.Adopt(0, 0, nullptr);
        return;
    }
    if (UsesLongLength() || length > CTagData::kMaxShortLength)
        m_Value.Adopt(0, length, block);
    else
        m_Value.Adopt(static_cast<uint16_t>(length), 0, block);
    PadValue();
}

bool CDicomTag::GetTrimmedAscii(std::string_view& out) const
{
    const uint8_t* d = m_Value.m_pData;
    uint32_t n = m_Value.GetLength();
    if (!d || n == CTagData::kUndefinedLength)
        n = 0;
    uint32_t end = 0;
    while (end < n && d[end] != 0) {
        if (d[end] >= 0x80)
            return false;
        ++end;
    }
    auto space = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    uint32_t begin = 0;
    while (begin < end && space(d[begin]))
        ++begin;
    while (end > begin && space(d[end - 1]))
        --end;
    out = std::string_view(reinterpret_cast<const char*>(d) + begin, end - begin);
    return true;
}

char* CDicomTag::GetValueBytes() const
{
    // A sequence's length counts its items' bytes, which the value holds none of.
    uint32_t length = m_Value.m_pData ? m_Value.GetLength() : 0;
    if (length == CTagData::kUndefinedLength)
        length = 0;
    char* bytes = static_cast<char*>(VLAllocZero(static_cast<size_t>(length) + 1));
    if (!bytes)
        return nullptr;
    if (length && m_Value.m_pData)
        std::memcpy(bytes, m_Value.m_pData, length);
    return bytes;
}

QByteArray CDicomTag::GetValueByteArray() const
{
    const uint32_t length = m_Value.GetLength();
    if (length == 0 || length == CTagData::kUndefinedLength || !m_Value.m_pData)
        return {};
    return QByteArray(reinterpret_cast<const char*>(m_Value.m_pData), static_cast<qsizetype>(length));
}

int CDicomTag::GetIntValue() const
{
    if (!IsBinaryIntegerOrNoVR(*this))
        return ParseIntValue();
    const uint8_t* d = m_Value.m_pData;
    if (!d)
        return 0;
    switch (m_Value.GetLength()) {
    case 1:
        return static_cast<int8_t>(d[0]);
    case 2: {
        int16_t v;
        std::memcpy(&v, d, 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, d, 4);
        return v;
    }
    default:
        return 0;
    }
}

uint32_t CDicomTag::GetUnsignedValue() const
{
    if (!IsBinaryIntegerOrNoVR(*this)) {
        const int v = ParseIntValue();
        return v > 0 ? static_cast<uint32_t>(v) : 0;
    }
    const uint8_t* d = m_Value.m_pData;
    if (!d)
        return 0;
    switch (m_Value.GetLength()) {
    case 1:
        return d[0];
    case 2: {
        uint16_t v;
        std::memcpy(&v, d, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, d, 4);
        return v;
    }
    default:
        return 0;
    }
}

int CDicomTag::ParseIntValue() const
{
    const uint16_t key = m_VR.CodeKey();
    bool is = key == CDicomVR::KeyOf("IS"), ds = key == CDicomVR::KeyOf("DS");
    if (key == 0) {
        const QString vr = GetVR();
        is = CDicomVR::IsIS(vr);
        ds = CDicomVR::IsDS(vr);
    }
    if (!is && !ds)
        return 0;
    ValueText text(*this);
    if (!text.Get())
        return 0;
    return is ? ParseIntegerString(text.Get()) : ClampToInt(ParseDecimalString(text.Get()));
}

double CDicomTag::GetFloatValue() const
{
    if (!CDicomVR::IsFloat(GetVR()) || !m_Value.m_pData)
        return 0.0;
    switch (m_Value.GetLength()) {
    case 4: {
        float v;
        std::memcpy(&v, m_Value.m_pData, 4);
        return v;
    }
    case 8: {
        double v;
        std::memcpy(&v, m_Value.m_pData, 8);
        return v;
    }
    default:
        return 0.0;
    }
}

double CDicomTag::GetDSValue() const
{
    const uint16_t key = m_VR.CodeKey();
    if (key != 0 ? key != CDicomVR::KeyOf("DS") : !CDicomVR::IsDS(GetVR()))
        return 0.0;
    ValueText text(*this);
    return text.Get() ? ParseDecimalString(text.Get()) : 0.0;
}

void CDicomTag::PadValue()
{
    switch (m_VR.Key()) {
    case CDicomVR::KeyOf("AE"): case CDicomVR::KeyOf("CS"): case CDicomVR::KeyOf("DA"):
    case CDicomVR::KeyOf("DS"): case CDicomVR::KeyOf("DT"): case CDicomVR::KeyOf("IS"):
    case CDicomVR::KeyOf("LO"): case CDicomVR::KeyOf("LT"): case CDicomVR::KeyOf("PN"):
    case CDicomVR::KeyOf("SH"): case CDicomVR::KeyOf("ST"): case CDicomVR::KeyOf("TM"):
    case CDicomVR::KeyOf("UT"): case CDicomVR::KeyOf("UC"): case CDicomVR::KeyOf("UR"):
    case CDicomVR::KeyOf("AS"):
        // A date keeps its stored length (a multi-valued DA survives);
        // only user-typed dates get FixDateLength.
        m_Value.PadOdd(' ');
        break;
    case CDicomVR::KeyOf("AT"):
        m_Value.PadOddWithNull();
        break;
    case CDicomVR::KeyOf("OB"): case CDicomVR::KeyOf("OW"): case CDicomVR::KeyOf("OD"):
    case CDicomVR::KeyOf("OF"): case CDicomVR::KeyOf("OL"): case CDicomVR::KeyOf("OV"):
        m_Value.PadOddLongWithNull();
        break;
    case CDicomVR::KeyOf("UN"): case CDicomVR::KeyOf("SQ"): case CDicomVR::KeyOf("SV"):
    case CDicomVR::KeyOf("UV"):
        m_Value.MoveToLongLength();
        break;
    case CDicomVR::KeyOf("UI"):
        m_Value.PadAndCleanUID(0);
        break;
    default:
        break;
    }
}

void CDicomTag::FixDateLength()
{
    if (CDicomVR::IsDA(m_VR.Get()))
        m_Value.FixDateLength();
}

void CDicomTag::Assign(const CDicomTag& other)
{
    if (this == &other)
        return;
    // Copy first: other may live inside this element's own subtree.
    CTagData value(other.m_Value);
    CDicomTagList items;
    items.reserve(other.m_Items.size());
    for (const CDicomTag* item : other.m_Items)
        if (item)
            items.push_back(new CDicomTag(*item));
    const uint16_t group = other.m_nGroup;
    const uint16_t element = other.m_nElement;
    const QString text2 = other.m_strText2;
    const CDicomVR vr = other.m_VR;
    const uint64_t offset = other.m_nValueOffset;
    const uint32_t fileLength = other.m_nFileValueLength;
    CDicomTag* parent = other.m_pParent;

    Clear();
    m_nGroup = group;
    m_nElement = element;
    m_strText2 = text2;
    m_VR = vr;
    m_nValueOffset = offset;
    m_nFileValueLength = fileLength;
    m_Value.Adopt(value.m_nShortLength, value.m_nLongLength, value.m_pData);
    value.Forget();
    m_Items.swap(items);
    SetParentLinks(m_Items, this);
    m_pParent = parent;
}

void CDicomTag::SetParentLinks(CDicomTagList& list, CDicomTag* parent)
{
    for (CDicomTag* element : list) {
        if (!element)
            continue;
        element->m_pParent = parent;
        if (!element->m_Items.empty())
            SetParentLinks(element->m_Items, element);
    }
}

bool CDicomTag::AddItem(CDicomTag* item)
{
    if (!item)
        return false;
    item->m_pParent = this;
    m_Items.push_back(item);
    return true;
}

CDicomTag* CDicomTag::FindChild(uint16_t group, uint16_t element) const
{
    for (CDicomTag* child : m_Items)
        if (child && child->m_nGroup == group && child->m_nElement == element)
            return child;
    return nullptr;
}

bool CDicomTag::InsertChildCopy(const CDicomTag* element)
{
    if (!element)
        return false;
    if (CDicomTag* held = FindChild(element->m_nGroup, element->m_nElement)) {
        held->Assign(*element);
        held->m_pParent = this;
        return true;
    }
    auto* copy = new CDicomTag(element->m_nGroup, element->m_nElement);
    copy->Assign(*element);
    // The copy lives in this item: its parent is this item, so that length
    // upkeep walks up the right chain.
    copy->m_pParent = this;
    size_t pos = 0;
    while (pos < m_Items.size() && m_Items[pos] && m_Items[pos]->m_nGroup < element->m_nGroup)
        ++pos;
    while (pos < m_Items.size() && m_Items[pos] && m_Items[pos]->m_nGroup == element->m_nGroup
           && m_Items[pos]->m_nElement < element->m_nElement)
        ++pos;
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(pos), copy);
    return true;
}

// ---------------------------------------------------------------------------

CDicomTag7FE0::CDicomTag7FE0(uint16_t group, uint16_t element)
    : CDicomTag(group, element)
{
    m_bDerived = true;
}

CDicomTag7FE0::~CDicomTag7FE0()
{
    FreeFragments();
}

void CDicomTag7FE0::FreeFragments()
{
    for (uint8_t* block : m_Fragments)
        VLFree(block);
    m_Fragments.clear();
    m_FragmentLengths.clear();
    SetExcess(nullptr, 0);
}

void CDicomTag7FE0::SetExcess(void* block, uint32_t length)
{
    if (m_pExcess != block)
        VLFree(m_pExcess);
    m_pExcess = static_cast<uint8_t*>(block);
    m_nExcessLength = block ? length : 0;
}

uint64_t CDicomTag7FE0::GetNativeLength() const
{
    uint64_t total = m_nExcessLength;
    for (uint32_t length : m_FragmentLengths)
        total += length;
    return total;
}

void CDicomTag7FE0::AddFragment(void* block, uint32_t length)
{
    m_Fragments.push_back(static_cast<uint8_t*>(block));
    m_FragmentLengths.push_back(length);
}

void CDicomTag7FE0::SetFragment(size_t index, void* block, uint32_t length)
{
    if (index < m_Fragments.size()) {
        if (m_Fragments[index] != block)
            VLFree(m_Fragments[index]);
        m_Fragments[index] = static_cast<uint8_t*>(block);
        if (index < m_FragmentLengths.size())
            m_FragmentLengths[index] = length;
        return;
    }
    AddFragment(block, length);
}

uint32_t CDicomTag7FE0::GetFragmentLength(size_t index) const
{
    return index < m_FragmentLengths.size() ? m_FragmentLengths[index] : 0;
}

void CDicomTag7FE0::CopyFrom(const CDicomTag& other)
{
    if (this == &other)
        return;
    FreeFragments();
    Assign(other);
    const auto* source = dynamic_cast<const CDicomTag7FE0*>(&other);
    if (!source)
        return;
    for (size_t i = 0; i < source->m_Fragments.size(); ++i) {
        const uint32_t length = source->GetFragmentLength(i);
        uint8_t* block = static_cast<uint8_t*>(VLAlloc(length));
        if (!block)
            break;
        if (length && source->m_Fragments[i])
            std::memcpy(block, source->m_Fragments[i], length);
        m_Fragments.push_back(block);
        m_FragmentLengths.push_back(length);
    }
    // The excess follows the last frame, so it is copied only after all of them.
    if (m_Fragments.size() == source->m_Fragments.size() && source->m_nExcessLength && source->m_pExcess) {
        auto* block = static_cast<uint8_t*>(VLAlloc(source->m_nExcessLength));
        if (block) {
            std::memcpy(block, source->m_pExcess, source->m_nExcessLength);
            SetExcess(block, source->m_nExcessLength);
        }
    }
}

// ---------------------------------------------------------------------------

bool TagsEqual(const CDicomTag* a, const CDicomTag* b)
{
    if (!a || !b)
        return false;
    if (a->m_nGroup != b->m_nGroup || a->m_nElement != b->m_nElement || a->GetVR() != b->GetVR()
        || a->GetLength() != b->GetLength() || a->m_Items.size() != b->m_Items.size())
        return false;
    for (size_t i = 0; i < a->m_Items.size(); ++i)
        if (!TagsEqual(a->m_Items[i], b->m_Items[i]))
            return false;
    const uint32_t length = a->GetLength();
    if (length == 0 || length == CTagData::kUndefinedLength || !a->m_Value.m_pData || !b->m_Value.m_pData)
        return true;
    return std::memcmp(a->m_Value.m_pData, b->m_Value.m_pData, length) == 0;
}

bool IsTagTextEditable(uint16_t group, uint16_t element)
{
    if (group == 0x0028 || element == 0x0000 || (group == 0x0002 && element == 0x0010))
        return false;
    const QString vr = CDicomTag(group, element).GetVR();
    if (vr.isEmpty())
        return false;
    // Binary blocks, sequences and unknown values take no free text.
    static const char* const kNotText[] = {"OB", "OW", "SQ", "UN", "OD", "OF", "OL", "OV"};
    for (const char* code : kNotText)
        if (vr == QLatin1String(code))
            return false;
    return true;
}
