#pragma once
// A volume for VTK and like tools: every frame's pixel bytes in one headerless ".bin" file,
// frame after frame in display order.
#include <QString>

class CVarloDICOMDoc;

// folder + the chosen name's stem (every '.' made '_') + ".bin", whatever was typed.
QString VolumeFileName(const QString& chosenPath);

// Writes the volume to path. Replacing (or a new file) goes through a temporary file beside
// it, renamed when complete; appending adds the bytes after the old ones and cuts the file
// back to its old length when any write fails. False, with the file as before, on failure.
bool WriteVolumeFile(CVarloDICOMDoc& doc, const QString& path, bool append);
