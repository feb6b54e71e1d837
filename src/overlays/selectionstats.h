#pragma once
// What the statistics dialogs show, apart from their widgets: one row per kept selection or per
// frame with a selection (pixel count and the region statistics in modality units), the
// calibration they measure areas and volumes with, the cells of a row and the "Selections.txt"
// table.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class CVarloDICOMDoc;

struct MCSelectionStatsRow {
    int32_t number = 0;       // ROI 1..n, or display position + 1
    uint32_t position = 0;    // the display position the statistics come from
    int32_t voxels = 0;       // selected pixels
    int32_t minimum = 0;
    int32_t maximum = 0;
    double mean = 0.0;
    double stdDev = 0.0;
};

// Millimetres: x the column spacing, y the row spacing, t the slice thickness.
struct MCStatsCalibration {
    double x = 1.0;
    double y = 1.0;
    double t = 0.5;
};

// What the dialogs open with: the image set's spacing (zero read as 1.0) and the thickness of its
// kept header (0.5 when absent); the document's own values without DICOM data.
MCStatsCalibration InitialStatsCalibration(CVarloDICOMDoc& doc);
// The spacing dialog's header values: the spacing as above, the thickness the document's own
// without DICOM data, the slice spacing of a series when it can be computed, else as above.
MCStatsCalibration HeaderStatsCalibration(CVarloDICOMDoc& doc);

// The kept selections of the current frame, in keep order.
std::vector<MCSelectionStatsRow> KeptSelectionRows(CVarloDICOMDoc& doc);
// Every display position whose frame has a selection of at least one pixel; with currentOnly the
// current position alone (made visible first).
std::vector<MCSelectionStatsRow> CurrentSelectionRows(CVarloDICOMDoc& doc, bool currentOnly = false);

// The cells of a row before its area: number, voxels, minimum, maximum, mean, deviation.
QStringList StatsCells(const MCSelectionStatsRow& row);
// V x X x Y / 100 cm² when X and Y are non-zero; V x X x Y x T / 1000 cm³ when T is non-zero too;
// |V x dX x dY| in the region's units when both deltas are non-zero. Empty cells otherwise.
QString AreaCell(int32_t voxels, const MCStatsCalibration& c);
QString VolumeCell(int32_t voxels, const MCStatsCalibration& c);
QString UltrasoundAreaCell(int32_t voxels, double deltaX, double deltaY);

// "Selections.txt": a header line, then per row "%04d\t%d\t%d\t%d\t%.2f\t%.2f\t", the area and a
// tab when it is not 0 and the volume when it is not 0 either, CR LF.
QByteArray SelectionsTableText(const std::vector<MCSelectionStatsRow>& rows, const MCStatsCalibration& c);
