#pragma once
// File > Open beyond Open File...: DICOMDIRs (browsed, quick, large, many series), CD-ROMs,
// series folders, open by header, downloads, and the command line's folder (31120).
#include <QString>

class MCCommandMap;

// The filter of the DICOMDIR file dialogs: only files named DICOMDIR are listed.
extern const char* const kDicomDirFilter;

// Registers the File > Open commands and 31120 in the application's command map. Those whose
// dialog is not built into the program show disabled.
void VLRegisterOpenMenuCommands(MCCommandMap& map);

// Searches folder (and with recurse its sub-folders, depth first) for the first file named
// DICOMDIR in any letter case and opens every series of it. Each level's files come before
// its sub-folders, both in name order; symbolic links to folders are not followed and the
// depth is bounded. True when a DICOMDIR was opened and a document is active afterwards.
// The process's current folder is not touched.
bool FindAndOpenDicomDir(const QString& folder, bool recurse);
