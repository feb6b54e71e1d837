// The document's geometry road: a change of the frame images' size or orientation applied to
// the current frame of a one-position document or to every frame of a longer one, the file
// headers kept in step (overlay planes, Rows and Columns) and each change recorded in the
// frame's image history. The crop is its first user.
#include "document/varlodicomdoc.h"

#include "app/mainframe.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "ui/scopeprogress.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "ui/waitcursor.h"

#include <cmath>
#include <initializer_list>
#include <new>

namespace {

// Copies of every overlay plane's size and bits after a change, for the history to restore.
// The walk stops at the first group without Overlay Type, as every overlay scan does.
CDicomHeader* OverlayRecord(const CDicomHeader& header)
{
    auto* record = new (std::nothrow) CDicomHeader;
    if (!record)
        return nullptr;
    for (uint32_t g = 0x6000; g < 0x6098; g += 2) {
        const uint16_t group = uint16_t(g);
        if (!header.FindTag(group, 0x0040))
            break;
        for (const uint16_t element : {uint16_t(0x0010), uint16_t(0x0011), uint16_t(0x3000)})
            if (const CDicomTag* t = header.FindTag(group, element))
                record->InsertTag(t);
    }
    return record;
}

// The height a stored row count decodes to for a pixel aspect ratio (the frame decoder's
// resize: the height times the ratio, rounded half up).
uint64_t DecodedHeight(uint64_t rows, double ratio) { return uint64_t(std::trunc(double(rows) * ratio + 0.5)); }

// The stored row count whose decoded height is the frame height: the file's own count when it
// still fits (so a change that keeps the height writes back what was read), else the fitting
// count nearest to height / ratio.
uint32_t StoredRows(uint32_t height, double ratio, uint32_t currentRows)
{
    if (ratio == 0.0 || ratio == 1.0 || !(ratio > 0.0) || !std::isfinite(ratio) || height == 0)
        return height;
    if (currentRows > 0 && DecodedHeight(currentRows, ratio) == height)
        return currentRows;
    const double exact = double(height) / ratio;
    if (!(exact < 65536.0))
        return 0xFFFF;
    const int64_t guess = std::llround(exact);
    int64_t best = std::max<int64_t>(guess, 1);
    double bestDistance = -1.0;
    for (int64_t rows = std::max<int64_t>(guess - 2, 1); rows <= guess + 2; ++rows) {
        if (DecodedHeight(uint64_t(rows), ratio) != height)
            continue;
        const double distance = std::fabs(double(rows) - exact);
        if (bestDistance < 0.0 || distance < bestDistance) {
            best = rows;
            bestDistance = distance;
        }
    }
    return uint32_t(std::min<int64_t>(best, 0xFFFF));
}

}  // namespace

void CVarloDICOMDoc::ApplyGeometry(const MCGeometryEdit& edit)
{
    const uint32_t count = m_ImageSet.m_nFrameCount;
    if (IsLargeDataset() || count == 0 || !edit.changeImage)
        return;
    MCWaitCursor wait;
    if (count == 1) {
        const uint32_t p = VisibleCurrent();
        MCEditableFrame* frame = m_ImageSet.GetFrameAt(p);
        MCImage* current = frame ? frame->GetImage() : nullptr;
        if (!current)
            return;
        if (edit.deselect)
            DeselectThroughView();
        // A change that gives no image leaves frame, history and header as they were.
        MCImage* result = edit.changeImage(*current);
        if (!result)
            return;
        CDicomFile* header = GetHeaderOfFrame(p);
        if (header && edit.changeHeader)
            edit.changeHeader(*header);
        frame->SetImage(result);
        frame->PushHistory(result, header ? OverlayRecord(*header) : nullptr);
        UpdateHeadersImageSize();
    } else {
        m_bProcessingToAll = true;
        if (edit.deselect)
            DeselectThroughView();
        if (edit.changeHeader)
            for (CDicomFile* header : m_ImageSet.m_FileHeaders)
                if (header)
                    edit.changeHeader(*header);
        MCScopeProgress progress(true, count);
        for (uint32_t i = 0; i < count; ++i) {
            MCEditableFrame* frame = m_ImageSet.GetFrameAt(i);
            MCImage* current = frame ? frame->GetImage() : nullptr;
            MCImage* result = current ? edit.changeImage(*current) : nullptr;
            progress.Step(i);
            // Only a new image enters the history: the one shown belongs to it already.
            if (!result)
                continue;
            if (edit.resetHistory)
                frame->ResetHistory();
            frame->SetImage(result);
            CDicomFile* header = GetHeaderOfFrame(i);
            frame->PushHistory(result, header ? OverlayRecord(*header) : nullptr);
        }
        UpdateHeadersImageSize();
    }
    RefitViews();
}

void CVarloDICOMDoc::CropFrames(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    if (IsLargeDataset())
        return;
    // The far edges are cut to the image; a corner outside it would leave no pixels.
    const MCImage* image = GetImageAt(VisibleCurrent());
    if (!image || !image->GetBlock() || left < 0 || top < 0 || right < left || bottom < top ||
        uint32_t(left) >= image->GetWidth() || uint32_t(top) >= image->GetHeight())
        return;
    MCGeometryEdit edit;
    edit.changeHeader = [=](CDicomHeader& header) { header.ApplyCrop(left, top, right, bottom); };
    edit.changeImage = [=](const MCImage& source) -> MCImage* {
        auto* cut = new (std::nothrow) MCImage(source);
        if (cut && cut->Crop(left, top, right, bottom))
            return cut;
        delete cut;
        return nullptr;
    };
    edit.resetHistory = true;
    edit.deselect = true;
    ApplyGeometry(edit);
}

void CVarloDICOMDoc::UpdateHeadersImageSize()
{
    if (IsLargeDataset() || !m_ImageSet.m_bDicom)
        return;
    CDicomFile* current = GetCurrentHeader();
    const MCImage* image = GetImageAt(VisibleCurrent());
    if (!current || !image || !image->GetBlock())
        return;
    const uint32_t columns = image->GetWidth();
    const uint32_t rows = StoredRows(image->GetHeight(), current->m_dPixelAspectRatio, current->m_nRows);
    current->SetImageSize(columns, rows);
    for (CDicomFile* header : m_ImageSet.m_FileHeaders)
        if (header)
            header->SetImageSize(columns, rows);
    if (CMainFrame* main = VLMainFrame())
        main->SetActiveDocument(this);
}
