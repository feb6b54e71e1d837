#pragma once
// "Edit Dictionary": the rows of a user dictionary file (group, element, VR, description; one
// "%X %X %s %s" line each, Windows-1252, read by CDicomDictionary::Load) listed, edited in
// place and written back on Save.
#include <QByteArray>
#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
#include <vector>

class MCDictionaryList;
class QPushButton;

struct MCDictionaryRow {
    uint16_t group = 0;
    uint16_t element = 0;
    QString vr;
    QString description;
};

// The rows by tag, ascending; a later row of the same tag replaces the earlier one.
using MCDictionaryRows = std::map<uint32_t, MCDictionaryRow>;
inline uint32_t DictionaryRowKey(uint16_t group, uint16_t element) { return (uint32_t(group) << 16) | element; }
// Puts the row in, replacing one of its tag; rows of element 0000 are dropped.
void InsertDictionaryRow(MCDictionaryRows& rows, MCDictionaryRow row);

// A dictionary file as the editor reads it: the definitions up to the first blank line, and
// the bytes from that line on, which the reader never takes and Save keeps as they are.
struct MCDictionaryFile {
    bool found = false;        // a file exists at the path and could be read
    MCDictionaryRows rows;
    QByteArray tail;           // from the first blank line to the end, or empty
};
MCDictionaryFile ReadDictionaryFile(const QString& path);
// The bytes of the file's blank line and what follows it; empty without one.
QByteArray DictionaryFileTail(const QByteArray& content);
// The lines Save writes for the rows, in tag order, CR LF ended, Windows-1252.
QByteArray DictionaryFileLines(const MCDictionaryRows& rows);

enum class MCDictionarySave { Saved, CouldNotOpen };
// Replaces the file at path whole with the rows' lines followed by the tail the file holds
// now. CouldNotOpen, the file untouched, when it is missing, not writable or not replaced.
MCDictionarySave WriteDictionaryFile(const QString& path, const MCDictionaryRows& rows);

class MCDlgEditDictionary : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgEditDictionary(const QString& path, QWidget* parent = nullptr);
    ~MCDlgEditDictionary() override;

    int DoModal();
    // Columns, the file's rows, the list filled.
    void OnInitDialog();
    bool LoadDictionary();
    void FillList();
    void OnInsertRow();
    void OnDeleteRow();
    void OnHelp();

    // The rows as the list holds them, read as Save reads them. A row with no VR (not a
    // group length) gives its index in firstWithoutVR.
    MCDictionaryRows RowsFromList(int* firstWithoutVR = nullptr) const;

    MCDictionaryList* GetList() const { return m_list; }

    QString m_strPath;
    MCDictionaryRows m_rows;

    // Save: the rows written over the file, then the dialog ends.
    void accept() override;

private:
    void UpdateDeleteRow();

    MCDictionaryList* m_list = nullptr;
    QPushButton* m_btnDelete = nullptr;
};
