#pragma once
// Scans a folder into a DICOMDIR model and writes its DICOMDIR: File > New > DICOMDIR... and
// every dialog that writes a DICOMDIR for files it copied.
#include <QString>

// File > New > DICOMDIR...: the dialog, then the DICOMDIR written in the chosen folder.
void VLCreateDicomdir();
// 1 written, 0 not written, -2 nothing to write (no DICOM file found). With oneLevelUp the
// DICOMDIR goes into the folder's parent and names the files relative to it.
int CreateDicomDirInFolder(const QString& folder, bool oneLevelUp, bool includeSubFolders, bool showWait);

