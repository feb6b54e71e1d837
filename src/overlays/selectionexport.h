#pragma once
// The document's ways of taking selections and annotations out of the viewer: Export To Text
// File (33276) writes the pixels of the current selection as a listing, Write Annotations In
// Image (33736) burns the drawn annotations into the pixels. The handlers are the document's
// OnExportSelectionToTextFile and OnWriteAnnotationsInImage.
#include <QString>
#include <cstdint>

class CVarloDICOMDoc;

// The name Export To Text File proposes: the document file's name cut before its last dot
// (whole when that leaves nothing), then "-Frame<position + 1>-Selection.txt".
QString SelectionListingFileName(const QString& documentPath, uint32_t position);

// Adds both commands to the document's command map.
void BuildSelectionExportCommands(CVarloDICOMDoc& doc);
