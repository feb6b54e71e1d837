#pragma once
// Encoding facts shared by the parser, the length rules and the writer: value
// byte order per VR, which elements take the 12-byte explicit-VR header, and
// transfer syntax UIDs as they are compared (trailing blanks and NULs cut).
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class CDicomHeader;
class CDicomTag;

inline constexpr char kImplicitVRLittleEndian[] = "1.2.840.10008.1.2";
inline constexpr char kExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1";
inline constexpr char kExplicitVRBigEndian[] = "1.2.840.10008.1.2.2";
inline constexpr char kDeflatedExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1.99";

// A file read (all modes but the bare data set) must give at least this many
// top-level elements, meta group included; the writer writes no file that
// holds fewer.
inline constexpr size_t kMinFileElements = 6;

// The uncompressed transfer syntax of an encoding; none for implicit VR big endian.
const char* UncompressedSyntax(bool explicitVR, bool littleEndian);

// Size of the units a big-endian value is reversed in: 2 (AT, OW, SS, US),
// 4 (FL, OF, OL, SL, UL), 8 (FD, OD, SV, UV); 0 for values kept as stored.
int ValueSwapUnit(const QString& vr);
int ValueSwapUnit(uint16_t vrKey);   // the same by CDicomVR::Key
// Reverses every whole unit of the block in place (a short tail stays).
void SwapValueUnits(uint8_t* data, uint64_t length, int unit);

// In explicit VR (and always in group 0002): whether the element is written
// with the 12-byte header (2 reserved bytes and a 32-bit length). An element
// without VR and a value too long for the 16-bit field go out as UN.
bool UsesLongHeader(const QString& vr, uint32_t length);
// The VR written for such an element: "UN" for an empty VR or an oversized
// short-length value, otherwise the VR itself.
QString WrittenVR(const QString& vr, uint32_t length);

// The value of a (0002,0010) element without trailing blanks and NULs
// (leading blanks cut as well); empty without an element or value.
QByteArray TransferSyntaxOf(const CDicomTag* element);
// A data set's label: its first (0002,0010) with a value, the one a read takes; null if none.
const CDicomTag* FirstTransferSyntaxLabel(const std::vector<CDicomTag*>& elements);
// The same as a view of the element's bytes (a read asks several times; no copy).
std::string_view TransferSyntaxView(const CDicomTag* element);

// A 4-byte little-endian value held in the 16-bit length field (group
// lengths); on allocation failure the element is left without value. An element
// holding items is left as it is.
void SetGroupLengthValue(CDicomTag* element, uint32_t value);

// (FFFE,E000) and (7FE0,0010).
bool IsItemTag(const CDicomTag* t);
// An item or sequence delimiter (FFFE,E00D / FFFE,E0DD) held as an element, as a lenient
// read keeps one found inside an item of defined length: the writer writes its own
// delimiters and leaves these out, since in a file they would end the item or sequence.
bool IsDelimiterTag(const CDicomTag* t);
bool IsPixelDataTag(const CDicomTag* t);
// Whether the element is held as a sequence of items: SQ, an undefined length in
// implicit VR, or UN of undefined length. The parser, the length rules and the
// writer must agree on it.
bool InSequenceForm(const CDicomTag* t, bool explicitVR);

// Sets the data set's explicit-VR flag for a scope and restores it on every exit.
class ExplicitVRScope {
public:
    ExplicitVRScope(CDicomHeader& h, bool explicitVR);
    ~ExplicitVRScope();
    ExplicitVRScope(const ExplicitVRScope&) = delete;
    ExplicitVRScope& operator=(const ExplicitVRScope&) = delete;

private:
    CDicomHeader& m_h;
    bool m_saved;
};
