// The document's geometry road: a change of the frame images' size or orientation applied to
// the current frame of a one-position document or to every frame of a longer one, the file
// headers kept in step (overlay planes, Rows and Columns) and each change recorded in the
// frame's image history. The crop is its first user.
#include "document/varlodicomdoc.h"

#include "app/base/frameshell.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/planegeometry.h"
#include "ui/scopeprogress.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "pixeldata/aspectsize.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Copies of a header's elements that a geometry change rewrites, for the history: the
// patient position, orientation and spacings, the Patient Orientation letters when asked, and
// every overlay plane's size and bits. The overlay walk stops at the first group without
// Overlay Type, as every overlay scan does.
CDicomHeader* GeometryRecord(const CDicomHeader& header, bool orientation)
{
    auto* record = new (std::nothrow) CDicomHeader;
    if (!record)
        return nullptr;
    RecordPlaneGeometry(header, *record);
    if (orientation)
        for (const uint16_t element : {uint16_t(0x0020), uint16_t(0x0037)})
            if (const CDicomTag* t = header.FindTag(0x0020, element))
                record->InsertTagRaw(t);
    for (uint32_t g = 0x6000; g < 0x6098; g += 2) {
        const uint16_t group = uint16_t(g);
        if (!header.FindTag(group, 0x0040))
            break;
        for (const uint16_t element : {uint16_t(0x0010), uint16_t(0x0011), uint16_t(0x3000)})
            if (const CDicomTag* t = header.FindTag(group, element))
                record->InsertTagRaw(t);
    }
    return record;
}

// The header's patient geometry after the frame change map, from its elements before the change
// (the header's own edits, such as the turned orientation, give way to it). A data set whose
// frames were resized for their pixel aspect ratio is mapped in its stored grid.
void FollowMap(CDicomHeader& header, const CDicomHeader* before, MCPixelMap map, bool exact)
{
    const double ratio = header.m_dPixelAspectRatio;
    if (AspectResizes(ratio) && header.m_nColumns > 0 && header.m_nRows > 0) {
        const MCAspectSize after = AspectStoredSize(uint32_t(map.width), uint32_t(map.height), ratio, header.m_nRows);
        map = MCPixelMap::Scale(int32_t(header.m_nColumns), int32_t(header.m_nRows), map.fromWidth, map.fromHeight)
                  .Then(map)
                  .Then(MCPixelMap::Scale(map.width, map.height, int32_t(after.columns), int32_t(after.rows)));
    }
    const MCPixelMap back = map.Inverse();
    FollowPixelGrid(header, before ? *before : header, MCGridOrigin{back.xx, back.xy, back.x0, back.yx, back.yy, back.y0}, exact);
}

}  // namespace

void CVarloDICOMDoc::ApplyGeometry(const MCGeometryEdit& edit)
{
    const uint32_t count = m_ImageSet.m_nFrameCount;
    if (IsLargeDataset() || count == 0 || !edit.changeImage)
        return;
    MCWaitCursor wait;
    // The elements as they stand before the change, per header: undo puts these back (the
    // frame's own copy from load time is stale after an earlier edit).
    std::vector<std::pair<const CDicomFile*, std::unique_ptr<CDicomHeader>>> before;
    auto beforeOf = [&before](const CDicomFile* header) -> const CDicomHeader* {
        for (const auto& [h, r] : before)
            if (h == header)
                return r.get();
        return nullptr;
    };
    int32_t dropped = 0;
    // The frame's image is the one the result was made of until the result takes its place.
    auto GiveFrameImage = [&edit](MCEditableFrame& frame, const MCImage& image, MCImage* result,
                                  CDicomHeader* record, const CDicomHeader* old) -> int32_t {
        if (edit.pixelMap)
            return frame.SetGeometryImage(result, edit.pixelMap(image, *result), record, old);
        frame.SetImage(result);
        frame.PushHistory(result, record, old);
        return 0;
    };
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
        CDicomFile* header = edit.record ? GetHeaderOfFrame(p) : nullptr;
        std::unique_ptr<CDicomHeader> old(header ? GeometryRecord(*header, edit.recordOrientation) : nullptr);
        if (header && edit.changeHeader)
            edit.changeHeader(*header);
        if (header && edit.pixelMap)
            FollowMap(*header, old.get(), edit.pixelMap(*current, *result), edit.exactGeometry);
        dropped += GiveFrameImage(*frame, *current, result,
                                  header ? GeometryRecord(*header, edit.recordOrientation) : nullptr, old.get());
        UpdateHeadersImageSize();
    } else {
        m_bProcessingToAll = true;
        DeselectThroughView();
        for (CDicomFile* header : m_ImageSet.m_FileHeaders) {
            if (!header)
                continue;
            if (edit.record)
                before.emplace_back(header, GeometryRecord(*header, edit.recordOrientation));
            if (edit.changeHeader)
                edit.changeHeader(*header);
        }
        MCScopeProgress progress(true, count);
        // Each header's geometry follows the first of its frames that changed.
        std::vector<const CDicomFile*> followed;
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
            CDicomFile* header = edit.record ? GetHeaderOfFrame(i) : nullptr;
            if (header && edit.pixelMap && std::find(followed.begin(), followed.end(), header) == followed.end()) {
                followed.push_back(header);
                FollowMap(*header, beforeOf(header), edit.pixelMap(*current, *result), edit.exactGeometry);
            }
            dropped += GiveFrameImage(*frame, *current, result,
                                      header ? GeometryRecord(*header, edit.recordOrientation) : nullptr,
                                      header ? beforeOf(header) : nullptr);
        }
        UpdateHeadersImageSize();
    }
    m_ImageSet.FollowFileGeometry();
    RefitViews();
    if (dropped == 1)
        UiShell().ShowInformation(UiShell().MainWindow(),
                                  QStringLiteral("An annotation or measurement that lay outside the new image was removed."));
    else if (dropped > 1)
        UiShell().ShowInformation(
            UiShell().MainWindow(),
            QStringLiteral("%1 annotations and measurements that lay outside the new image were removed.").arg(dropped));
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
    edit.pixelMap = [=](const MCImage& from, const MCImage& to) {
        return MCPixelMap::Shift(int32_t(from.GetWidth()), int32_t(from.GetHeight()), -left, -top,
                                 int32_t(to.GetWidth()), int32_t(to.GetHeight()));
    };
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
    // One stored size for all, from the current header's ratio and rows.
    const MCAspectSize stored =
        AspectStoredSize(image->GetWidth(), image->GetHeight(), current->m_dPixelAspectRatio, current->m_nRows);
    current->SetImageSize(stored.columns, stored.rows);
    for (CDicomFile* header : m_ImageSet.m_FileHeaders)
        if (header && header != current)
            header->SetImageSize(stored.columns, stored.rows);
    if (IVLFrameShell* main = VLFrameShell())
        main->SetActiveDocument(this);
}
