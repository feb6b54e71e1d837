#pragma once
// One data element in memory: tag, VR, value and, for a sequence, its
// items (the dictionary name is looked up when asked for); and the pixel data element with its native frames.
#include "dicom/dicomvr.h"
#include "dicom/tagdata.h"
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

class CDicomTag;
// An ordered list of owned element pointers: the items of a sequence, the
// elements of an item, the element list of a data set.
using CDicomTagList = std::vector<CDicomTag*>;

class CDicomTag {
public:
    // The members start empty: nothing to reset.
    CDicomTag() = default;
    CDicomTag(uint16_t group, uint16_t element);
    // A copy of length raw bytes becomes the value.
    CDicomTag(uint16_t group, uint16_t element, uint32_t length, const void* data);
    // The bytes of an 8-bit NUL-terminated string (without the NUL).
    CDicomTag(uint16_t group, uint16_t element, const char* string);
    // From a typed text: trimmed (unless only white space), encoded under the
    // specific character set.
    CDicomTag(uint16_t group, uint16_t element, const QString& text, const QString& charset);
    CDicomTag(const CDicomTag& other);
    CDicomTag& operator=(const CDicomTag& other);
    virtual ~CDicomTag();

    // A read makes and a header's end frees one element per data element: freed
    // plain elements are kept per thread, with the block of a small value, and handed
    // to the next ones made there (any thread may free any element).
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(CDicomTag* tag, std::destroying_delete_t) noexcept;
    static void operator delete(void* block, std::size_t size) noexcept;
    static void operator delete(void* block, const std::nothrow_t&) noexcept;
    // A new element whose value block (uninitialised, none for 0) holds at least length
    // bytes and whose lengths are 0: the caller fills the block and sets a length. A kept
    // element's own block is reused when it fits. Null when memory runs out.
    static CDicomTag* NewWithValueBlock(uint32_t length);
    // Deletes every element of the list (last first) and empties it.
    static void DeleteAll(CDicomTagList& list) noexcept;

    // Tag, VR and name.
    // Forgets everything without freeing (value block, items): construction and Clear.
    void Reset();
    // Frees the value and deletes every item, then Reset.
    void Clear();
    // Clear, then the tag with its dictionary VR; element 0000 gets a 4-byte
    // zero value (group length placeholder). False only when that fails. No
    // name is looked up: readers build every element through here.
    bool SetTag(uint16_t group, uint16_t element);
    bool LookupVR();
    void SetVR(const QString& vr) { m_VR.Set(vr); }
    QString GetVR() const { return m_VR.Get(); }
    // GetVR() as a key to switch on (CDicomVR::Key).
    uint16_t GetVRKey() const { return m_VR.Key(); }
    // The dictionary's name for the tag, looked up on each call.
    QString GetName() const;
    // Group FFFE and the VRs with a 4-byte length field in explicit VR.
    bool UsesLongLength() const;
    // One of the study's own attributes (headertopics.cpp); never a group's 0000 or 0001.
    bool IsStudyTag() const;

    uint16_t GetGroup() const { return m_nGroup; }
    uint16_t GetElement() const { return m_nElement; }
    uint32_t GetTagKey() const { return (uint32_t(m_nGroup) << 16) | m_nElement; }

    // Value. A stored value takes the long length when UsesLongLength() or when
    // it is longer than the short length can hold padded (65,534 bytes), then
    // gets the pad byte of its VR.
    bool Set(uint16_t group, uint16_t element, uint32_t length, const void* data);
    void SetValue(uint32_t length, const void* data);
    bool SetData(const void* data, uint32_t length);
    // Takes the plain heap block (VLAlloc) with exactly these lengths, unpadded.
    void SetRawValue(uint16_t shortLength, uint32_t longLength, uint8_t* block);
    // Takes a value read from a file (plain heap block of length bytes, or
    // none): held in the length field its VR and size call for, kept as
    // stored except for the pad byte of an odd length.
    void AdoptValue(uint32_t length, uint8_t* block);
    uint32_t GetLength() const { return m_Value.GetLength(); }
    const uint8_t* GetData() const { return m_Value.m_pData; }
    // A new zero-filled block of GetLength() + 1 bytes holding the value (a
    // NUL-terminated text for text VRs); the caller frees it with VLFree. An
    // undefined length, or a length without bytes (a sequence's), gives an empty
    // text; null when it cannot be allocated.
    char* GetValueBytes() const;
    // The value as it is in memory (empty for an undefined length).
    QByteArray GetValueByteArray() const;
    // The value up to its first NUL with ASCII white space trimmed, as a view of its bytes
    // (the text a short ASCII value reads as under any character set); false when a byte
    // before the NUL is not ASCII.
    bool GetTrimmedAscii(std::string_view& out) const;
    // The value as one line of display text: text VRs decoded under the
    // specific character set, binary numbers printed by VR, fixed markers for
    // long values and sequences.
    QString GetValueText(const QString& charset = QString()) const;

    // Numbers. SS/US/SL/UL and empty VRs are read by their length (1 and 2
    // bytes sign-extended, 4 bytes as 32-bit); other VRs through ParseIntValue.
    int GetIntValue() const;
    // IS: its first value; DS: its first value truncated toward zero; else 0.
    int ParseIntValue() const;
    // As GetIntValue, for values used as sizes and counts (rows, columns,
    // frame counts): 1 and 2 bytes zero-extended, 4 bytes unsigned, negative
    // text values 0.
    uint32_t GetUnsignedValue() const;
    // FL or FD read by length: 4 bytes as float, 8 bytes as double; else 0.0.
    double GetFloatValue() const;
    // DS: its first value; else 0.0.
    double GetDSValue() const;

    // Makes the value even with the pad byte of its VR. Values are kept as
    // stored otherwise (a DA keeps its length).
    void PadValue();
    // For a date typed by the user (VR DA): 8 or 10 bytes (CTagData::FixDateLength).
    void FixDateLength();

    // Items and comparison.
    // Deep copy (items as plain CDicomTag; fragments of a nested pixel data element are not copied).
    void Assign(const CDicomTag& other);
    // Every element of the list gets parent, recursively for sequences.
    static void SetParentLinks(CDicomTagList& list, CDicomTag* parent);
    // Appends the item (ownership passes) with this element as its parent.
    bool AddItem(CDicomTag* item);
    // Puts a copy of element into this item, replacing one of the same tag or
    // at its (group, element) position. The caller keeps its argument.
    bool InsertChildCopy(const CDicomTag* element);
    size_t GetItemCount() const { return m_Items.size(); }
    CDicomTag* GetItem(size_t index) const { return index < m_Items.size() ? m_Items[index] : nullptr; }
    // The first element of this item's list with that tag, or null.
    CDicomTag* FindChild(uint16_t group, uint16_t element) const;

    // File position: set by the reader.
    uint64_t GetValueOffset() const { return m_nValueOffset; }
    void SetValueOffset(uint64_t offset) { m_nValueOffset = offset; }
    // The value length as found in the file, before any padding; the code that
    // blanks values in raw file buffers uses it.
    uint32_t GetFileValueLength() const { return m_nFileValueLength; }
    void SetFileValueLength(uint32_t length) { m_nFileValueLength = length; }

    uint16_t m_nGroup = 0;
    uint16_t m_nElement = 0;
    QString m_strText2;           // a further text; only stored, reset and copied
    CDicomTagList m_Items;        // owned: items of a sequence, elements of an item
    CDicomVR m_VR;
    CTagData m_Value;
    CDicomTag* m_pParent = nullptr;   // not owned: the element whose items hold this one
    uint64_t m_nValueOffset = 0;      // byte offset of the value in the file it was read from
    uint32_t m_nFileValueLength = 0;  // the value length field as read from the file

protected:
    // Set by derived classes: their elements are not kept for reuse (another size).
    bool m_bDerived = false;

private:
    // Destroys the element and keeps its storage (and a small value's block) when it can.
    static void Release(CDicomTag* tag) noexcept;
    // Stores a copy of the bytes with the right length field; false on allocation failure.
    bool StoreCopy(uint32_t length, const void* data);
    void DeleteItems();
};

// The pixel data element: native pixel data as one owned block per frame.
class CDicomTag7FE0 : public CDicomTag {
public:
    CDicomTag7FE0(uint16_t group = 0x7FE0, uint16_t element = 0x0010);
    CDicomTag7FE0(const CDicomTag7FE0&) = delete;
    CDicomTag7FE0& operator=(const CDicomTag7FE0&) = delete;
    ~CDicomTag7FE0() override;

    // Appends a plain heap block (VLAlloc); ownership passes.
    void AddFragment(void* block, uint32_t length);
    // Replaces fragment index (freeing the old one), or appends when index is
    // at or past the count; ownership passes.
    void SetFragment(size_t index, void* block, uint32_t length);
    uint32_t GetFragmentLength(size_t index) const;
    size_t GetFragmentCount() const { return m_Fragments.size(); }
    uint8_t* GetFragment(size_t index) const { return index < m_Fragments.size() ? m_Fragments[index] : nullptr; }
    // Frees every fragment and the excess bytes and empties both lists.
    void FreeFragments();
    // The bytes of a native value past its last whole frame, when the frame
    // count and the value length disagree: written after the frames, never
    // counted as a frame. A plain heap block; ownership passes.
    void SetExcess(void* block, uint32_t length);
    const uint8_t* GetExcess() const { return m_pExcess; }
    uint32_t GetExcessLength() const { return m_nExcessLength; }
    // Frames or excess bytes are held (a native value read or rebuilt).
    bool HasNativeValue() const { return !m_Fragments.empty() || m_nExcessLength != 0; }
    // Frames and excess bytes together.
    uint64_t GetNativeLength() const;
    // Assign from other, then copies its fragments (stops at the first that
    // cannot be allocated).
    void CopyFrom(const CDicomTag& other);

    std::vector<uint8_t*> m_Fragments;        // owned, one per frame
    std::vector<uint32_t> m_FragmentLengths;  // same order

private:
    uint8_t* m_pExcess = nullptr;             // owned
    uint32_t m_nExcessLength = 0;
};

// Text to number, locale-independent. Both may cut the text in place.
int ParseIntegerString(char* text);
double ParseDecimalString(char* text);

// Same tag, VR, length, items (recursively) and value bytes; names and offsets
// are not compared.
bool TagsEqual(const CDicomTag* a, const CDicomTag* b);
// Whether the value may be replaced by a free text (annotation links).
bool IsTagTextEditable(uint16_t group, uint16_t element);
