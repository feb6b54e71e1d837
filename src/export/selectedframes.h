#pragma once
// File > Export > Selected Frames To Other Formats: the chosen frames, rendered with their
// annotations, as one picture file each (TIFF, JPEG, RAW, BMP, PNG, JPEG 2000 codestream) or
// as one HTML report.
#include <QString>
#include <cstdint>
#include <vector>

class CVarloDICOMDoc;
class QImage;

// What the export sheet's pages hand over after OK.
struct MCSelectedFramesJob {
    int exportType = 0;           // combo index, vlexport::ExportType
    QString folder;               // a slash is added when missing
    QString fileName;
    int quality = 75;
    int exportHeader = 1;
    int anonymizedHeader = 0;
    std::vector<uint8_t> include; // one flag per display position
    int continualNumeration = 0;
    int width = 0, height = 0;
    int resample = 0;             // 0 nearest, 1 bilinear, 2 bicubic
};

// The number a written frame takes: the running count of included positions (this one
// counted) with continual numeration, else the 1-based position.
uint32_t SelectedFrameNumber(bool continual, uint32_t runningCount, uint32_t position);
// folder + name + "%03d" + extension.
QString SelectedFrameFileName(const QString& folder, const QString& name, uint32_t number, const QString& extension);
// The picture at exactly width x height: nearest neighbour for resample 0, the cubic
// B-spline for both interpolations. A picture of that size already comes back unchanged.
QImage ResampleToFrameSize(const QImage& picture, int width, int height, int resample);

// Writes the job's frames; returns the frame files written (the HTML report's frames are
// its own). Changes nothing in the document.
int ExportSelectedFrames(CVarloDICOMDoc& doc, const MCSelectedFramesJob& job);

// The command: the "Export frames" sheet, then the export after OK.
void OnExportSelectedFrames(CVarloDICOMDoc& doc);
