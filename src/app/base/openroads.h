#pragma once
// The application's roads to open a series of a DICOMDIR model, as the media dialogs take them;
// the application sets them when it is made. Unset, nothing opens.
#include <QString>
#include <cstddef>
#include <functional>

class CDicomDir;
class MCDocument;

struct MCOpenRoads {
    // Opens series n (from 0, counted patient by patient, study by study) of the model; none
    // when n is past the last series or the series did not load.
    std::function<MCDocument*(const CDicomDir& model, size_t n)> openSeriesByIndex;
};
MCOpenRoads& VLOpenRoads();

// The folder of a path with its trailing '/'; a bare name lies in the current folder.
QString FolderOfPath(const QString& path);
