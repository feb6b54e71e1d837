#pragma once
// A plane of the MPR written as a DICOM file of its own: the series' header with the plane as
// its one frame, as a new derived object (new instance and series UIDs), without the elements
// that place a slice in space or give its pixel spacing. No widgets: the save command and the tests call it alike.
#include <QString>

class CDicomHeader;
class MCImage;

// Writes plane under the series' header to path (through a temporary file in the same folder,
// renamed when complete, so a failed write keeps the file it would replace). The image stays
// the caller's. False when nothing was written.
bool SaveMPRPlaneAsDicom(const CDicomHeader& seriesHeader, MCImage& plane, const QString& path);
