#pragma once
// The network layer's own light element list: command sets and query
// identifiers are built, encoded, decoded and logged as MCNetFieldArray,
// independent of the application's data model and dictionary.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One row of the network VR tables: the VR field holds one code, or two
// separated by a zero byte where either is allowed (only the first is used).
struct MCNetElementRow {
    uint16_t group;
    uint16_t element;
    const char* name;
    char vr[6];
};

extern const MCNetElementRow g_NetDataElementTable[];
extern const int g_NetDataElementCount;
extern const MCNetElementRow g_NetCommandElementTable[];
extern const int g_NetCommandElementCount;

// Encoding modes of a list.
enum : uint8_t { kNetImplicitLE = 0, kNetExplicitLE = 1, kNetExplicitBE = 2 };

// The byte buffer every PDU and message builder returns; it may be empty.
class MCNetData {
public:
    MCNetData() = default;
    explicit MCNetData(const std::vector<uint8_t>& bytes);
    virtual ~MCNetData() = default;

    std::unique_ptr<uint8_t[]> m_pBuffer;
    uint32_t m_nLength = 0;
};

class MCNetField {
public:
    MCNetField() = default;
    MCNetField(const MCNetField& other) { Copy(other); }
    MCNetField& operator=(const MCNetField& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
    virtual ~MCNetField() = default;

    // Sets tag, VR (from the tables) and a copy of the value; an odd length
    // gets one pad byte.
    void Set(uint16_t group, uint16_t element, uint32_t length, const void* data, char padChar);
    void Copy(const MCNetField& other);
    QString GetVRText() const { return QString::fromLatin1(m_szVR); }
    QString GetValueText() const;
    int32_t GetValueNumber() const;
    uint32_t GetEncodedSize(bool explicitVR) const;
    uint32_t Length() const { return m_nLength16 > m_nLength32 ? m_nLength16 : m_nLength32; }
    // Whether the VR keeps its length in the 32-bit field (and the 12-byte
    // explicit header).
    static bool HasLongLength(const char* vr);

    uint16_t m_nGroup = 0;
    uint16_t m_nElement = 0;
    char m_szVR[3] = {0, 0, 0};
    uint16_t m_nLength16 = 0;
    uint32_t m_nLength32 = 0;
    std::unique_ptr<uint8_t[]> m_pData;
};

// Fills the field's VR from its tag; true when one was found.
bool LookupNetVR(MCNetField& field);

class MCNetFieldArray {
public:
    explicit MCNetFieldArray(uint8_t encoding = kNetImplicitLE) : m_nEncoding(encoding) {}
    MCNetFieldArray(const MCNetFieldArray& other);
    // Takes over the other list's mode and appends copies of its elements.
    MCNetFieldArray& operator=(const MCNetFieldArray& other);
    virtual ~MCNetFieldArray() = default;

    void InsertSorted(const MCNetField& field);
    void Append(const MCNetField& field);
    void Clear() { m_fields.clear(); }
    // Appends the encoded elements; false for an empty list or a value that
    // the mode cannot carry.
    bool Encode(std::vector<uint8_t>& buffer) const;
    // Clears the list and decodes; true when the bytes were consumed exactly.
    bool Decode(const uint8_t* bytes, uint64_t count);
    QString Dump() const;

    const MCNetField* Find(uint16_t group, uint16_t element) const;
    // A present element of up to 4 bytes with a value, as GetValueNumber.
    bool FindNumber(uint16_t group, uint16_t element, int32_t& value) const;

    std::vector<std::unique_ptr<MCNetField>> m_fields;
    uint8_t m_nEncoding = kNetImplicitLE;
};
