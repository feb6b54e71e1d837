#pragma once
#include <QString>

// "Could not open file" for a path that did not open, unless loading it already
// showed why (a DICOM file without an image to show).
void VLReportCouldNotOpen(const QString& path);
