#pragma once
// File > Export > Header(s) To Text File(s): every file's data set of the document as a
// UTF-16 text file of its own, as the element dump writes it.
#include <QString>
#include <functional>
#include <vector>

class CDicomHeader;
class CVarloDICOMDoc;

// Writes the header of each file (a null one is skipped, its number kept) to
// folder + stem + ".txt" for fewer than two files, else folder + stem + "_%04d.txt" with the
// file's 1-based position. When a file cannot be written, askGoOn is asked: false stops.
// Returns the files written.
int ExportHeaderTextFiles(const std::vector<const CDicomHeader*>& headers, const QString& folder,
                          const QString& stem, const std::function<bool()>& askGoOn);

// The base the chosen path gives the exported files: its file name without the extension, up
// to its last dot (the whole when that leaves nothing): "a.b.c.txt" gives "a.b".
QString ChosenBaseName(const QString& chosenPath);

// The handler of command 33869 on the document.
void ExportDocumentHeaders(CVarloDICOMDoc& doc);
