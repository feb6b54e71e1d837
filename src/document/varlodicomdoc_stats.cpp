// The document's values in modality units (probes, frame and region statistics, displayed
// colours) and its calibration: slice thickness and command 32810.
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/dlgpixelspacing.h"
#include "document/varlodicomdoc.h"
#include "document/windowlevel.h"
#include "frame/editableframe.h"
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

#include <cmath>
#include <utility>

// The handlers capture this as a raw pointer, so the command map must not run them once the
// document is gone.
void CVarloDICOMDoc::BuildStatsCommands()
{
    MCCommandMap& map = Commands();
    map.On(vlshell::kCmdPixelSpacingSetup, [this] { OnPixelSpacingSetup(); });
    map.OnUpdate(vlshell::kCmdPixelSpacingSetup, [this](MCCmdUI& ui) { OnUpdatePixelSpacingSetup(ui); });
}

// ---- probes ------------------------------------------------------------------------------

bool CVarloDICOMDoc::ProbePixel(uint32_t position, int32_t x, int32_t y, int32_t& value, uint8_t& red,
                                uint8_t& green, uint8_t& blue)
{
    // Radius 0 and statistic 0 make this the plain form of the averaging probe, so both share one
    // conversion and the same results on failure.
    return ProbePixelRGB(position, x, y, 0, 0, value, red, green, blue);
}

bool CVarloDICOMDoc::ProbePixelRGB(uint32_t position, int32_t x, int32_t y, int32_t radius, int statistic,
                                   int32_t& value, uint8_t& red, uint8_t& green, uint8_t& blue)
{
    // The outputs are cleared before the image check, so a position without pixels gives value 0
    // and black instead of leaving the caller's old numbers in place.
    value = 0;
    red = green = blue = 0;
    MCImage* image = m_ImageSet.GetFrameImageAt(position);
    if (!image || !image->GetBlock())
        return false;
    // This flag is the averaging call's own answer, not a success code: false also comes back
    // above when there is no image, and a caller cannot tell the two apart by it.
    const bool colour =
        MCImage::GetPixelValueAveraged(image->GetBlock(), x, y, radius, statistic, value, red, green, blue);
    // In 32 bits: a stored 40000 at slope 1 is 40000, not a 16-bit wrap to -25536.
    value = StoredToModalityValue(m_WindowLevel.ConversionHeader(position), value);
    return colour;
}

// ---- frame and region statistics ---------------------------------------------------------

int32_t CVarloDICOMDoc::GetMinPixelValue() { return GetMinPixelValueOfFrame(VisibleCurrent()); }
int32_t CVarloDICOMDoc::GetMaxPixelValue() { return GetMaxPixelValueOfFrame(VisibleCurrent()); }
// A null region stands for the whole frame; the region functions do the lookup and the conversion.
int32_t CVarloDICOMDoc::GetMinPixelValueOfFrame(uint32_t position) { return GetRegionMinimum(position, nullptr); }
int32_t CVarloDICOMDoc::GetMaxPixelValueOfFrame(uint32_t position) { return GetRegionMaximum(position, nullptr); }

namespace {
// A negative slope turns the order round: the smallest modality value is the largest stored one.
bool Reverses(const CDicomFile* h) { return h && h->m_bRescalePresent && h->m_dRescaleSlope < 0.0; }

// Searches the stored pixels and converts just the one found, instead of rescaling the region.
// With slope -2 and intercept 100, stored pixels 10 to 50 read as 80 down to 0: the minimum takes
// stored 50 and gives 0, the maximum takes stored 10 and gives 80.
int32_t Extreme(MCImage* image, const CDicomFile* h, const MCRegion* region, bool largest)
{
    // This 0 goes back without the rescale, so with an intercept of -1024 it is still 0 and looks
    // like a real value.
    if (!image || !image->GetBlock())
        return 0;
    // The inequality acts as an exclusive or: a reversed order turns a request for the largest
    // into a search for the smallest, and the other way round.
    const bool takeMax = largest != Reverses(h);
    return StoredToModalityValue(h, takeMax ? image->GetMaxInRegion(image->GetBlock(), region)
                                            : image->GetMinInRegion(image->GetBlock(), region));
}
}  // namespace

// Each position converts through its own file's rescale, as its window/level does: a series
// whose files have different slopes reports every frame in its own units.
int32_t CVarloDICOMDoc::GetRegionMinimum(uint32_t position, const MCRegion* region)
{
    return Extreme(m_ImageSet.GetFrameImageAt(position), m_WindowLevel.ConversionHeader(position), region, false);
}

int32_t CVarloDICOMDoc::GetRegionMaximum(uint32_t position, const MCRegion* region)
{
    return Extreme(m_ImageSet.GetFrameImageAt(position), m_WindowLevel.ConversionHeader(position), region, true);
}

// A rescale is linear, so converting the mean of the stored pixels equals averaging converted
// ones, without a truncation per pixel. Stored 1 and 2 at slope 0.5 and intercept 0 have the mean
// 1.5 and give 0.75; truncating each pixel first would give 0.5.
double CVarloDICOMDoc::GetRegionMean(uint32_t position, const MCRegion* region)
{
    MCImage* image = m_ImageSet.GetFrameImageAt(position);
    if (!image || !image->GetBlock())
        return 0.0;
    const double mean = image->LuminosityMean(image->GetBlock(), region);
    const CDicomFile* h = m_WindowLevel.ConversionHeader(position);
    return h && h->m_bRescalePresent ? mean * h->m_dRescaleSlope + h->m_dRescaleIntercept : mean;
}

// The intercept is left out because it shifts the pixels equally and does not change their spread.
// A stored deviation of 4 at slope -0.5 gives 2.
double CVarloDICOMDoc::GetRegionStdDev(uint32_t position, const MCRegion* region)
{
    MCImage* image = m_ImageSet.GetFrameImageAt(position);
    if (!image || !image->GetBlock())
        return 0.0;
    const double sigma = image->LuminosityStdDev(image->GetBlock(), region);
    const CDicomFile* h = m_WindowLevel.ConversionHeader(position);
    // A spread has no sign: a negative slope must not make it negative.
    return h && h->m_bRescalePresent ? sigma * std::fabs(h->m_dRescaleSlope) : sigma;
}

// ---- displayed colour --------------------------------------------------------------------

uint32_t CVarloDICOMDoc::GetDisplayColor(int32_t value) { return GetDisplayColorInFrame(VisibleCurrent(), value); }

// The value comes in modality units, so the block's window and its minimum and maximum, which are
// kept as stored values, are converted to the same units before the image maps it to a colour.
// Mixing the two would place the value wrongly in the window.
uint32_t CVarloDICOMDoc::GetDisplayColorInFrame(uint32_t position, int32_t value)
{
    MCImage* image = m_ImageSet.GetFrameImageAt(position);
    const MCImageBlock* block = image ? image->GetBlock() : nullptr;
    if (!block)
        return 0;
    const CDicomFile* h = m_WindowLevel.ConversionHeader(position);
    const int32_t centre = StoredToModalityCenter(h, GetBlockField<int32_t>(block, MCBlockOffset::WindowCenter));
    // The width's magnitude before rounding: trunc(|w x m'| + 0.5).
    const int32_t width = StoredToModalityWidth(h, int32_t(GetBlockField<uint32_t>(block, MCBlockOffset::WindowWidth)));
    int32_t mn = StoredToModalityValue(h, GetBlockField<int32_t>(block, MCBlockOffset::Minimum));
    int32_t mx = StoredToModalityValue(h, GetBlockField<int32_t>(block, MCBlockOffset::Maximum));
    // Stored limits 10 and 50 at slope -2 and intercept 100 convert to 80 and 0, so they must
    // change places for mn to stay the lower one.
    if (Reverses(h))
        std::swap(mn, mx);
    return image->GetDisplayColor(block, value, centre, width, mn, mx);
}

// ---- calibration -------------------------------------------------------------------------

bool CVarloDICOMDoc::GetSliceThickness(double& thickness)
{
    // False here does not mean that the thickness is unset: it says that the number is the
    // document's own and not one read from a DICOM header.
    if (!m_ImageSet.m_bDicom) {
        thickness = m_dSliceThickness;
        return false;
    }
    // This is the result when the set has no kept header.
    thickness = 0.5;
    const CDicomFile* h = m_ImageSet.GetKeptHeader();
    return h && h->GetSliceThickness(thickness);
}

// The values that the setup dialog starts from, taken from the same place that ApplySpacingSetup
// writes to: the document's fields for a non-DICOM set, the headers otherwise.
CVarloDICOMDoc::SpacingSetup CVarloDICOMDoc::GetSpacingSetup()
{
    SpacingSetup v;
    if (!m_ImageSet.m_bDicom) {
        v.horizontal = m_dPixelSpacingColumn;
        v.vertical = m_dPixelSpacingRow;
        v.thickness = m_dSliceThickness;
        return v;
    }
    double row = 0.0, column = 0.0;
    if (const CDicomFile* h = m_ImageSet.GetKeptHeader())
        h->GetPixelSpacing(row, column);
    // Both start at 0, so a spacing the header did not supply, or supplied as 0, becomes 1.0.
    v.vertical = row == 0.0 ? 1.0 : row;
    v.horizontal = column == 0.0 ? 1.0 : column;
    // The result can be ignored, since the thickness is filled in whether or not it came from a
    // header.
    GetSliceThickness(v.thickness);
    return v;
}

void CVarloDICOMDoc::ApplySpacingSetup(const SpacingSetup& v)
{
    if (!m_ImageSet.m_bDicom) {
        m_dPixelSpacingColumn = v.horizontal;
        m_dPixelSpacingRow = v.vertical;
        m_dSliceThickness = v.thickness;
        return;
    }
    // Null entries are skipped, so a gap in the header list does not stop the others from being
    // updated.
    auto write = [&](CDicomFile* h) {
        if (!h) return;
        h->SetPixelSpacing(v.vertical, v.horizontal);   // DICOM order: row spacing first
        h->SetSliceThickness(v.thickness);
    };
    // GetSpacingSetup reads one kept header, but the new calibration goes to the common header and
    // to those of the files, so that frames of one series do not end up with different spacings.
    write(m_ImageSet.m_pCommonHeader);
    for (CDicomFile* h : m_ImageSet.m_FileHeaders)
        write(h);
}

void CVarloDICOMDoc::OnPixelSpacingSetup()
{
    const SpacingSetup v = GetSpacingSetup();
    QWidget* parent = GetDicomView();
    MCDlgPSpacingSThickness dlg(parent ? parent : UiShell().MainWindow());
    // The edited value and the header value start out equal; only the edited ones are read back
    // after OK.
    dlg.m_dHorizontalSpacing = dlg.m_dHeaderHorizontalSpacing = v.horizontal;
    dlg.m_dVerticalSpacing = dlg.m_dHeaderVerticalSpacing = v.vertical;
    dlg.m_dSliceThickness = dlg.m_dHeaderSliceThickness = v.thickness;
    if (dlg.DoModal() != IDOK)
        return;
    // The three values are passed by position, horizontal before vertical, which is the reverse of
    // the row-first order used for the header.
    ApplySpacingSetup({dlg.m_dHorizontalSpacing, dlg.m_dVerticalSpacing, dlg.m_dSliceThickness});
    RefreshViews();
}

void CVarloDICOMDoc::OnUpdatePixelSpacingSetup(MCCmdUI& ui)
{
    // Ultrasound images are calibrated by their regions.
    ui.Enable(!IsUltrasound() && m_ImageSet.m_nFrameCount > 0);
}
