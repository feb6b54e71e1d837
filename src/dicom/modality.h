#pragma once
// The fixed catalogue of modality codes (values of (0008,0060) Modality).
#include <QString>
#include <cstdint>

class CDicomModality {
public:
    // One row of the catalogue. Texts are 8-bit and NUL-terminated.
    class CDicomModalityData {
    public:
        constexpr CDicomModalityData(int32_t n, const char* c, const char* nm, const char* uid)
            : number(n)
        {
            Copy(code, sizeof code, c);
            Copy(name, sizeof name, nm);
            Copy(sopClassUID, sizeof sopClassUID, uid);
        }
        virtual ~CDicomModalityData() {}

        int32_t number;                // modality number: not the row position, not unique
        char code[24] = {};
        char name[129] = {};
        char sopClassUID[131] = {};    // storage SOP class for this modality, or empty

    private:
        static constexpr void Copy(char* field, unsigned size, const char* text)
        {
            for (unsigned i = 0; i + 1 < size && text[i]; ++i) field[i] = text[i];
        }
    };

    virtual ~CDicomModality() {}

    // Number of the first row whose code equals code ignoring case; 0 when
    // code is null or no row holds it.
    static int FindNumber(const char* code);
    static int FindNumber(const QString& code);
    // Code of the first row with that number; null when no row has it.
    static const char* FindCode(int number);
    // The first row whose code equals code ignoring case, or null.
    static const CDicomModalityData* FindRow(const char* code);
};

// Rows 0 (empty: no modality) to 55, in catalogue order.
constexpr int kModalityRowCount = 56;
// Defined in globals.cpp: theModalityTable first, then theDicomDictionary,
// then theDicomModality.
extern const CDicomModality::CDicomModalityData theModalityTable[kModalityRowCount];
extern CDicomModality theDicomModality;
