#pragma once
// The data dictionary: name and VR of every element by tag, from the built-in
// table, optionally with one user dictionary file merged over it.
#include <QString>
#include <cstdint>
#include <unordered_map>

// One row of the built-in table and one value of the dictionary map. The
// fields follow each other without gaps (142 bytes); texts are 8-bit in the
// ANSI code page (Windows-1252) and NUL-terminated.
struct DictionaryEntry {
    uint16_t group;
    uint16_t element;
    char name[128];     // at most 127 characters
    char vr[3];         // two letters, or empty
    char vr2[3];        // second VR choice, or empty; no lookup returns it
    char reserved[4];   // zero, unused
};
static_assert(sizeof(DictionaryEntry) == 142, "DictionaryEntry must have no gaps");

// The built-in rows (table order, duplicates included) and their count.
extern const DictionaryEntry g_BuiltinDictionary[];
extern const int g_BuiltinDictionaryCount;

class CDicomDictionary {
public:
    CDicomDictionary();            // holds the built-in rows (calls Load())
    virtual ~CDicomDictionary();

    // Rebuilds the map from the built-in rows alone; always true.
    bool Load();
    // Rebuilds the map from the built-in rows, then merges the user file at
    // path (8-bit Windows-1252 text, one "group element VR name" per line).
    // False when the file cannot be opened (an empty path included); the
    // built-in rows are in place either way.
    bool Load(const QString& path);

    // VR (first column only) or name of the exact key; empty when unknown.
    QString GetVR(uint16_t group, uint16_t element) const;
    QString GetName(uint16_t group, uint16_t element) const;
    // The map's row for the exact key, or null.
    const DictionaryEntry* Find(uint16_t group, uint16_t element) const;
    // Number of distinct keys in the map.
    int GetEntryCount() const { return static_cast<int>(m_map.size()); }

    // The built-in rows as the tag dictionary and Insert Tag dialogs list them
    // (user entries are not among them).
    int GetBuiltinCount() const { return m_nBuiltinCount; }
    const DictionaryEntry* GetBuiltinTable() const { return m_pBuiltinTable; }

    // The map key: group in the low 16 bits, element in the high 16 bits.
    static uint32_t MakeKey(uint16_t group, uint16_t element)
    {
        return static_cast<uint32_t>(group) | (static_cast<uint32_t>(element) << 16);
    }

private:
    void LoadBuiltin();
    bool MergeUserFile(const QString& path);

    // Hashed: every element read from an implicit-VR file is looked up here.
    std::unordered_map<uint32_t, DictionaryEntry> m_map;
    int m_nBuiltinCount = 0;
    const DictionaryEntry* m_pBuiltinTable = nullptr;
};

// Defined in globals.cpp, after theModalityTable and before theDicomModality.
extern CDicomDictionary theDicomDictionary;

// Lookups by tag with the repeating groups folded: an even group 54xx is looked
// up as 5400, an even group 6000-6FFF as 6000 (odd groups are private and kept).
QString GetDictionaryVR(uint16_t group, uint16_t element);
QString GetDictionaryName(uint16_t group, uint16_t element);
// The folding itself.
uint16_t FoldRepeatingGroup(uint16_t group);
