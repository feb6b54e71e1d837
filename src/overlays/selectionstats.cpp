/*
 * Collects region statistics from the document into rows and formats them as dialog cells or as a
 * text table. KeptSelectionRows and CurrentSelectionRows both build their rows through RowOf; a
 * calibration then joins the row's voxel count to give area and volume. A zero spacing counts as
 * no calibration and leaves the cell empty instead of showing 0.00.
 */
#include "overlays/selectionstats.h"

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"

#include <cmath>

namespace {

// The region must not be null and must belong to the frame at position, whose pixels the document
// measures. The number is only the label shown.
MCSelectionStatsRow RowOf(CVarloDICOMDoc& doc, int32_t number, uint32_t position, const MCRegion* region)
{
    MCSelectionStatsRow r;
    r.number = number;
    r.position = position;
    r.voxels = region->pixelCount;
    r.minimum = doc.GetRegionMinimum(position, region);
    r.maximum = doc.GetRegionMaximum(position, region);
    r.mean = doc.GetRegionMean(position, region);
    r.stdDev = doc.GetRegionStdDev(position, region);
    return r;
}

QString Fixed2(double v) { return QString::number(v, 'f', 2); }

// Dividing by 100 turns mm² into cm²: 400 voxels of 0.5 x 0.5 mm cover 100 mm², which gives 1.00.
double Area(int32_t voxels, const MCStatsCalibration& c) { return voxels * c.x * c.y / 100.0; }
// Dividing by 1000 turns mm³ into cm³: the same 400 voxels with t = 5 fill 500 mm³, which gives
// 0.50.
double Volume(int32_t voxels, const MCStatsCalibration& c) { return voxels * c.x * c.y * c.t / 1000.0; }

}  // namespace

MCStatsCalibration InitialStatsCalibration(CVarloDICOMDoc& doc)
{
    MCStatsCalibration c;
    if (!doc.m_ImageSet.m_bDicom) {
        c.x = doc.m_dPixelSpacingColumn;
        c.y = doc.m_dPixelSpacingRow;
        c.t = doc.m_dSliceThickness;
        return c;
    }
    doc.m_ImageSet.GetPixelSpacing(c.y, c.x);   // zero values come back as 1.0
    // Set before the lookup, so that an image set without a kept header still has a thickness.
    c.t = 0.5;
    if (const CDicomFile* h = doc.m_ImageSet.GetKeptHeader())
        h->GetSliceThickness(c.t);
    return c;
}

MCStatsCalibration HeaderStatsCalibration(CVarloDICOMDoc& doc)
{
    MCStatsCalibration c = InitialStatsCalibration(doc);
    // In a series the distance between slices decides how much volume each one stands for: slices
    // 5 mm thick but 6 mm apart count as 6 mm.
    if (doc.m_ImageSet.m_bDicom && doc.m_ImageSet.GetFileCount() > 1) {
        double spacing = 0.0;
        if (doc.m_ImageSet.GetSliceSpacing(spacing))
            c.t = spacing;
    }
    return c;
}

std::vector<MCSelectionStatsRow> KeptSelectionRows(CVarloDICOMDoc& doc)
{
    std::vector<MCSelectionStatsRow> rows;
    const uint32_t position = static_cast<uint32_t>(doc.GetCurrentFrameIndex());
    MCEditableFrame* frame = doc.GetFrameAt(position);
    if (!frame)
        return rows;
    // The number comes from the keep index, so a null entry leaves a gap and later selections keep
    // their numbers.
    for (int32_t r = 0; r < frame->GetKeptSelectionCount(); ++r)
        if (const MCRegion* kept = frame->GetKeptSelection(r))
            rows.push_back(RowOf(doc, r + 1, position, kept));
    return rows;
}

std::vector<MCSelectionStatsRow> CurrentSelectionRows(CVarloDICOMDoc& doc, bool currentOnly)
{
    std::vector<MCSelectionStatsRow> rows;
    const uint32_t first = currentOnly ? static_cast<uint32_t>(doc.GetCurrentFrameIndex()) : 0;
    // A negative frame count becomes 0 and gives no rows.
    const uint32_t end = currentOnly ? first + 1 : uint32_t(std::max(doc.GetFrameCount(), 0));
    for (uint32_t p = first; p < end; ++p) {
        MCEditableFrame* frame = doc.GetFrameAt(p);
        if (frame && frame->m_Selection.pixelCount != 0)
            rows.push_back(RowOf(doc, int32_t(p) + 1, p, &frame->m_Selection));
    }
    return rows;
}

QStringList StatsCells(const MCSelectionStatsRow& row)
{
    return {QString::number(row.number), QString::number(row.voxels), Fixed2(row.minimum), Fixed2(row.maximum),
            Fixed2(row.mean), Fixed2(row.stdDev)};
}

QString AreaCell(int32_t voxels, const MCStatsCalibration& c)
{
    return c.x != 0.0 && c.y != 0.0 ? Fixed2(Area(voxels, c)) : QString();
}

QString VolumeCell(int32_t voxels, const MCStatsCalibration& c)
{
    return c.x != 0.0 && c.y != 0.0 && c.t != 0.0 ? Fixed2(Volume(voxels, c)) : QString();
}

QString UltrasoundAreaCell(int32_t voxels, double deltaX, double deltaY)
{
    // A delta may be negative, so the sign is dropped: 200 voxels with 0.1 and -0.05 give 1.00.
    return deltaX != 0.0 && deltaY != 0.0 ? Fixed2(std::fabs(voxels * deltaX * deltaY)) : QString();
}

QByteArray SelectionsTableText(const std::vector<MCSelectionStatsRow>& rows, const MCStatsCalibration& c)
{
    QByteArray out("Frame\tVoxels\tMin\tMax\tMean\tStdD\tArea\tVolume\r\n");
    for (const MCSelectionStatsRow& r : rows) {
        // Padding never cuts: 7 becomes 0007, while 12345 stays whole.
        out += QByteArray::number(r.number).rightJustified(4, '0') + '\t' + QByteArray::number(r.voxels) + '\t'
             + QByteArray::number(r.minimum) + '\t' + QByteArray::number(r.maximum) + '\t'
             + QByteArray::number(r.mean, 'f', 2) + '\t' + QByteArray::number(r.stdDev, 'f', 2) + '\t';
        // Without a spacing the area is 0, which leaves out the volume too; the line then ends
        // after the tab behind the deviation.
        const double area = c.x != 0.0 && c.y != 0.0 ? Area(r.voxels, c) : 0.0;
        if (area != 0.0) {
            out += QByteArray::number(area, 'f', 2) + '\t';
            const double volume = Volume(r.voxels, c);
            if (volume != 0.0)
                out += QByteArray::number(volume, 'f', 2);
        }
        out += "\r\n";
    }
    return out;
}
