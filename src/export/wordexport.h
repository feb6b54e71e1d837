#pragma once
// Send To Word and Send Selections To Word: the document written as an office text document
// (ODF, through Qt's writer) into a private folder and handed to the desktop's program for it.
// Pictures are rendered frames embedded in the document; nothing goes through the clipboard.
#include <QString>
#include <cstdint>
#include <functional>

class CDicomFile;
class CVarloDICOMDoc;
class MCImage;
class QTextCursor;
class QTextDocument;

// Opens a written document; false when it cannot. The default asks the desktop
// (QDesktopServices::openUrl); tests install their own. An empty function restores it.
using MCOfficeDocumentOpener = std::function<bool(const QString& path)>;
void SetOfficeDocumentOpener(MCOfficeDocumentOpener opener);

class MCWordExport {
public:
    // Takes the display header of a DICOM document, else its current image; "MS Word failed to
    // start!" later when the document cannot be written or opened.
    explicit MCWordExport(CVarloDICOMDoc& doc);
    ~MCWordExport();
    MCWordExport(const MCWordExport&) = delete;
    MCWordExport& operator=(const MCWordExport&) = delete;

    // The element table, a page break and the frames as captioned pictures. The path of the
    // document handed to the opener, or empty.
    QString SendDocument();
    // For every display position with kept selections: its picture and the statistics table.
    QString SendSelections();

private:
    void WriteTagTable(QTextCursor& cursor);
    void WriteImages(QTextCursor& cursor);
    // A table of 2 rows and one column per frame: pictures above, "Image %d:" below.
    void WritePictureTable(QTextCursor& cursor, uint32_t first, int columns);
    void WriteStatisticsTable(QTextCursor& cursor, uint32_t position);
    double CellArea(int32_t pixels, bool ultrasound);
    QString Finish();

    CVarloDICOMDoc& m_doc;
    const CDicomFile* m_pHeader = nullptr;
    const MCImage* m_pImage = nullptr;
    QTextDocument* m_pDocument = nullptr;
};

// Adds the commands 32794 and 33428 to the document.
void BuildWordExportCommands(CVarloDICOMDoc& doc);
