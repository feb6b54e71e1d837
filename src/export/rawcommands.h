#pragma once
// File > Export's 16-bit TIFF, RAW, binary and VTK volume commands of a document.
class CVarloDICOMDoc;

void BuildRawExportCommands(CVarloDICOMDoc& doc);
