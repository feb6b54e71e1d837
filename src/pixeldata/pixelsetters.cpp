// Pixel module setters used before a rebuild, and the deep comparison of two
// elements behind the file comparison dialogs.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// Keeps the elements of a data set and the member fields parsed from them in step, and compares
// two elements by content. Each setter builds temporary tags, passes them to InsertTag through
// PutUS or PutText, and then assigns the matching fields, so code reading either place finds the
// new value. The comparison stands apart from the setters: it changes nothing and calls itself for
// nested items.
void PutUS(CDicomFile& f, uint16_t group, uint16_t element, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value & 0xFF), uint8_t(value >> 8)};
    CDicomTag tag(group, element);
    tag.SetValue(2, bytes);
    f.InsertTag(&tag);
}

void PutText(CDicomFile& f, uint16_t group, uint16_t element, const char* text)
{
    CDicomTag tag(group, element);
    tag.SetValue(uint32_t(std::strlen(text)), text);
    // DICOM values have even length, so a text such as "1" needs its pad byte before it is
    // inserted.
    tag.PadValue();
    f.InsertTag(&tag);
}

const uint16_t kPaletteElements[] = {0x1101, 0x1102, 0x1103, 0x1199, 0x1201, 0x1202, 0x1203};

}  // namespace

void CDicomFile::SetImageSize(uint32_t columns, uint32_t rows)
{
    // The element is an unsigned 16-bit value, so larger sizes are capped: 70000 is stored as
    // 65535, where a plain cast would wrap to 4464. The fields below get the same capped numbers.
    const uint16_t c = uint16_t(std::min<uint32_t>(columns, 0xFFFF));
    const uint16_t r = uint16_t(std::min<uint32_t>(rows, 0xFFFF));
    PutUS(*this, 0x0028, 0x0011, c);
    PutUS(*this, 0x0028, 0x0010, r);
    m_nColumns = c;
    m_nRows = r;
}

void CDicomFile::SetSingleFrame()
{
    PutText(*this, 0x0028, 0x0008, "1");
    m_nFrames = 1;
}

void CDicomFile::SetInstanceNumber(int32_t number)
{
    char text[16] = {};
    // to_chars writes no terminator. The zeroed array and the byte held back keep the text
    // terminated, and the longest value, -2147483648, needs only 11 characters.
    std::to_chars(text, text + sizeof(text) - 1, number);
    PutText(*this, 0x0020, 0x0013, text);
    m_nInstanceNumber = uint32_t(number);
}

// Changes the description only. No sample is converted here, and the planar configuration keeps
// its value.
void CDicomFile::SetRGBPixelModule()
{
    PutUS(*this, 0x0028, 0x0002, 3);
    PutText(*this, 0x0028, 0x0004, "RGB");
    PutUS(*this, 0x0028, 0x0100, 8);
    PutUS(*this, 0x0028, 0x0101, 8);
    PutUS(*this, 0x0028, 0x0102, 7);
    // Palette descriptors and tables describe indexed pixels and would contradict the three RGB
    // samples set above.
    for (uint16_t e : kPaletteElements)
        if (FindTag(0x0028, e))
            DeleteTag(0x0028, e);
    m_nSamplesPerPixel = 3;
    m_nBitsAllocated = 8;
    m_nBitsStored = 8;
    m_nHighBit = 7;
}

// Items are compared recursively, in order. The two headers serve only to get the encoded lengths
// of pixel data, but a null one still makes the result false.
bool CDicomFile::CompareTags(CDicomHeader* a, CDicomTag* tagA, CDicomHeader* b, CDicomTag* tagB)
{
    if (!a || !b || !tagA || !tagB)
        return false;
    if (tagA->m_nGroup != tagB->m_nGroup || tagA->m_nElement != tagB->m_nElement
        || tagA->GetVR() != tagB->GetVR())
        return false;
    const uint32_t length = tagA->GetLength();
    if (length != tagB->GetLength())
        return false;
    if (tagA->GetItemCount() != tagB->GetItemCount())
        return false;
    for (size_t i = 0; i < tagA->GetItemCount(); ++i)
        if (!CompareTags(a, tagA->GetItem(i), b, tagB->GetItem(i)))
            return false;
    const uint8_t* da = tagA->GetData();
    const uint8_t* db = tagB->GetData();
    if (length != 0) {
        // Tag, VR, length and items already agree here. With undefined length, or a buffer absent
        // on either side, there are no flat bytes to compare and that agreement decides.
        if (!da || !db || length == CTagData::kUndefinedLength)
            return true;
        return std::memcmp(da, db, length) == 0;
    }
    // Reached only when the value length is 0, as for pixel data whose bytes sit in fragments
    // instead of the value.
    const bool pixels = tagA->m_nGroup == 0x7FE0 && tagA->m_nElement == 0x0010;
    auto* pa = pixels ? dynamic_cast<CDicomTag7FE0*>(tagA) : nullptr;
    auto* pb = pixels ? dynamic_cast<CDicomTag7FE0*>(tagB) : nullptr;
    if (!pa || !pb || pa->m_Fragments.empty() || pb->m_Fragments.empty())
        return true;
    if (a->GetEncodedLength(tagA) != b->GetEncodedLength(tagB))
        return false;
    // Native frames: compared buffer by buffer, never past either buffer.
    if (pa->GetFragmentCount() != pb->GetFragmentCount())
        return false;
    for (size_t i = 0; i < pa->GetFragmentCount(); ++i) {
        const uint32_t la = pa->GetFragmentLength(i);
        if (la != pb->GetFragmentLength(i))
            return false;
        const uint8_t* fa = pa->GetFragment(i);
        const uint8_t* fb = pb->GetFragment(i);
        if (la && fa && fb && std::memcmp(fa, fb, la) != 0)
            return false;
    }
    return true;
}
