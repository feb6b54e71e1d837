#pragma once
// The DICOM Hexadecimal Viewer: a DICOM file as a tree of its elements beside its raw bytes in
// a read-only hex editor window. Selecting an element highlights its bytes; clicking a byte
// selects the element that holds it.
#include "platform/recentlist.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <vector>

class CDicomFile;
class CDicomTag;
class MCDropFilesCombo;
class MCListCtrl;
class MCWndHexEditor;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// One element of the tree with the file bytes it occupies (tag to last value byte).
struct MCHexViewerEntry {
    CDicomTag* element = nullptr;
    int depth = 0;            // 0 for the data set's own elements
    uint64_t tagOffset = 0;
    uint64_t end = 0;         // included
    bool undefinedLength = false;
};

// Every element, item and item element in tree order, with the byte range it had in the
// file: the header each element was read with (group 0002 explicit VR, the contents of a UN
// sequence implicit VR, else the data set's encoding). A range whose claimed length runs past
// the fileLength bytes of the file ends at its last byte.
std::vector<MCHexViewerEntry> HexViewerEntries(CDicomFile& file, uint64_t fileLength = UINT64_MAX);
// The first entry whose range holds byte, or -1.
int HexViewerEntryAt(const std::vector<MCHexViewerEntry>& entries, uint64_t byte);
// Whether the data set was inflated from the file: its offsets are not file bytes then.
bool HexViewerOffsetsAreInflated(const CDicomFile& file);

class MCDlgHexViewer : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 34430;
    enum PropertyRow { kRowTag, kRowDescription, kRowVR, kRowTagOffset, kRowDataOffset, kRowDataSize, kRowValue };

    explicit MCDlgHexViewer(QWidget* parent = nullptr);
    ~MCDlgHexViewer() override;

    // IDOK, or -1 when the hex window cannot be made.
    int DoModal();
    // Runs the initialisation first, as DoModal does.
    int exec() override;

    void OpenFile();
    void OnBrowse();
    void OnHelp();
    // The properties of the tree item and the highlight of its bytes.
    void ShowElement(QTreeWidgetItem* item);
    // The read-only window was clicked; its caret holds the clicked byte (or none).
    void SelectElementAt(uint64_t byte);

    MCRecentList m_recent{QStringLiteral("Recent DICOM HEX File")};
    QString m_strPath;
    QString m_strSize = QStringLiteral("Size : 0");
    // The file's bytes, a VLAlloc block shown by the hex window.
    uint8_t* m_pBuffer = nullptr;
    uint64_t m_nBufferLength = 0;
    CDicomFile* m_pFile = nullptr;
    std::vector<MCHexViewerEntry> m_entries;
    std::vector<QTreeWidgetItem*> m_items;   // m_items[i] shows m_entries[i]
    bool m_bHighlights = true;               // false for a deflated file
    QTreeWidgetItem* m_hRoot = nullptr;

    QTreeWidget* m_tree;
    MCListCtrl* m_listProperties;
    MCDropFilesCombo* m_comboFile;
    MCWndHexEditor* m_wndHex;

private:
    bool OnInitDialog();
    void Empty();
    void Fail(const QString& message, bool forget, const QString& path);
    void BuildTree();
    void FillCombo();
    void UpdateData();

    QLabel* m_lblSize;
    bool m_bInitialised = false;
};
