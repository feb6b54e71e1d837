#pragma once
// What the DICOMDIR dialogs share: the tag list of a record, the folder browser of Copy to
// folder and the copy run with its questions, progress dialogs and messages.
#include <QString>

class CDicomDir;
class CDicomHeader;
class MCListCtrl;
class QWidget;
struct MCTreeDicomDirItem;

// Report view with full-row selection and grid lines, the six columns of the tag list.
void SetupTagListColumns(MCListCtrl* list);
// Rows of the data set's elements; none leaves the list empty.
void FillTagList(MCListCtrl* list, const CDicomHeader* dataset);

// "Select Folder" over folders only, starting at start when not empty: the folder or empty.
QString BrowseForCopyFolder(QWidget* parent, const QString& start);

// Copies the item's files from root into folder with the dialogs of the copy (parent owns
// them) and writes the folder's DICOMDIR after a complete run.
void RunCopyToFolder(QWidget* parent, const CDicomDir& dir, const MCTreeDicomDirItem* item, const QString& root,
                     const QString& folder);
