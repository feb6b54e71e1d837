/*
 * Applies image operations to the current frame or to the whole series and keeps each frame's undo
 * history in step. RunProcessingRoad takes the frames it covers through ProcessFrame, which builds
 * an engine, installs the new image and records it. A dialog command goes through
 * RunPreviewedCommand instead, where the previewed frame already shows its result and is recorded
 * without a second run. The conversions also reset colours and rewrite the file headers, and undo
 * and redo write a restored size back to them.
 */
#include "imgcmd/processingroad.h"

#include "app/base/frameshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "imgproc/maskset.h"
#include "pixeldata/aspectsize.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "ui/scopeprogress.h"
#include "ui/waitcursor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vlimgcmd {

namespace {

// One frame through one engine object; true when it took a new image (and its entry).
bool ProcessFrame(MCEditableFrame* frame, const MCFrameOperation& operation,
                  const std::function<bool(MCEditableFrame&)>& process, bool useSelection = true)
{
    // process is a filter: an empty one lets the frame through, and one that returns false leaves
    // it untouched.
    if (!frame || (process && !process(*frame)))
        return false;
    MCImage* source = frame->GetImage();
    if (!source || !source->GetBlock())
        return false;
    MCImage* result = nullptr;
    {
        // A null region makes the engine work on the whole image. The inner block ends the engine
        // before the frame gives up the image it reads.
        MCImageProcessor engine(source, useSelection ? &frame->m_Selection : nullptr);
        result = operation(engine);
    }
    // No new image, no entry: the one shown already belongs to the history.
    if (!result || result == source || !frame->SetImage(result))
        return false;
    frame->PushHistory(result, nullptr);
    return true;
}

// Builds a 7 x 7 grid with zero in the cells not listed. The index is row * 7 + column, so 24 is
// the centre (row 3, column 3), and it must lie in 0..48.
std::array<int32_t, 49> CentredGrid(std::initializer_list<std::pair<int, int32_t>> cells)
{
    std::array<int32_t, 49> grid{};
    for (const auto& [index, weight] : cells)
        grid[size_t(index)] = weight;
    return grid;
}

// One 3 x 3 mask over weights and a divisor that live as long as the program.
MCMaskSet SingleMaskSet(const int32_t* weights, const int32_t* divisor)
{
    // The set keeps pointers, not values, so the offset has to be static as well.
    static const int32_t offset = 0;
    MCMaskSet s;
    s.halfSize = 1;
    s.maskCount = 1;
    s.mode = 0;
    s.weights = weights;
    s.divisors = divisor;
    s.offsets = &offset;
    return s;
}

// The 8-bit RGB pixel description in the series header and every file header; the frames
// are encoded to it when the file is built.
void WritePixelDescription(CVarloDICOMDoc& doc)
{
    MCImageSet& set = doc.m_ImageSet;
    if (!set.m_bDicom)
        return;
    set.SetHeadersToRgb();
    // Three samples need their Planar Configuration, or readers refuse the pixel data.
    if (set.m_pCommonHeader)
        set.m_pCommonHeader->SetPlanarConfiguration(0);
    for (CDicomFile* f : set.m_FileHeaders)
        if (f)
            f->SetPlanarConfiguration(0);
}

// After a conversion: a palette source cannot be undone, the colours follow the new image.
void FinishConversion(CVarloDICOMDoc& doc, bool paletteSource)
{
    if (paletteSource)
        for (uint32_t p = 0; p < doc.m_ImageSet.m_nFrameCount; ++p)
            if (MCEditableFrame* f = doc.m_ImageSet.GetFrameAt(p))
                f->ResetHistory();
    doc.ResetColors();
}

void SetWindowFromBlock(MCEditableFrame& frame)
{
    if (const MCImage* image = frame.GetImage(); image && image->GetBlock()) {
        const MCImageHeader h = MCImageHeader::Read(image->GetBlock());
        frame.SetWindowLevel(h.windowCenter, h.windowWidth);
    }
}

// Rows and Columns of the series header and every file header from a restored display
// size, each header with its own aspect ratio.
void WriteRestoredSize(CVarloDICOMDoc& doc, uint32_t width, uint32_t height)
{
    MCImageSet& set = doc.m_ImageSet;
    if (!set.m_bDicom)
        return;
    auto apply = [=](CDicomFile* f) {
        if (!f)
            return;
        const MCAspectSize stored = AspectStoredSize(width, height, f->m_dPixelAspectRatio, f->m_nRows);
        f->SetImageSize(stored.columns, stored.rows);
    };
    apply(set.m_pCommonHeader);
    // The common header may also be in the file list. It is skipped here because the calculation
    // reads m_nRows, which the first pass may have changed.
    for (CDicomFile* f : set.m_FileHeaders)
        if (f != set.m_pCommonHeader)
            apply(f);
}

bool CanStepBack(const MCEditableFrame* f) { return f && !f->m_bOnDemand && f->GetHistoryIndex() > 0; }
// With three entries, index 1 can go forward (1 < 2) and index 2 cannot. The test for zero comes
// first so that count - 1 is not formed for an empty history.
bool CanStepForward(const MCEditableFrame* f)
{
    return f && !f->m_bOnDemand && f->GetHistoryCount() != 0 && f->GetHistoryIndex() < f->GetHistoryCount() - 1;
}

// Moves the current frame, or each frame of the series when processing to all is on, one entry
// back or forward. Each frame is asked for itself, so one with a shorter history can stay where it
// is while the others move.
void StepHistory(CVarloDICOMDoc& doc, bool back)
{
    MCImageSet& set = doc.m_ImageSet;
    const MCImage* before = doc.GetCurrentImage();
    const uint32_t w0 = before ? before->GetWidth() : 0, h0 = before ? before->GetHeight() : 0;
    auto step = [back](MCEditableFrame* f) {
        if (back && CanStepBack(f))
            f->Undo();
        else if (!back && CanStepForward(f))
            f->Redo();
    };
    if (!doc.m_bProcessingToAll || set.m_nFrameCount < 2)
        step(doc.GetCurrentFrame());
    else
        for (uint32_t p = 0; p < set.m_nFrameCount; ++p)
            step(set.GetFrameAt(p));
    const MCImage* after = doc.GetCurrentImage();
    const uint32_t w1 = after ? after->GetWidth() : 0, h1 = after ? after->GetHeight() : 0;
    // A changed size, as after undoing a crop, needs new Rows and Columns in the headers and a
    // refit of the views; otherwise a refresh is enough.
    if (w1 == w0 && h1 == h0) {
        doc.RefreshViews();
    } else {
        WriteRestoredSize(doc, w1, h1);
        doc.RefitViews();
    }
    set.FollowFileGeometry();   // the history put the files' own back
    if (IVLFrameShell* main = VLFrameShell())
        main->SetActiveDocument(&doc);
}

}  // namespace

bool RoadCoversAllFrames(const CVarloDICOMDoc& doc)
{
    return doc.m_bProcessingToAll && doc.m_ImageSet.m_nFrameCount > 1;
}

// Returns how many frames took a new image: with ten frames, of which three are refused by process
// or give no new image, the result is 7.
uint32_t RunProcessingRoad(CVarloDICOMDoc& doc, const MCFrameOperation& operation,
                           const std::function<bool(MCEditableFrame&)>& process)
{
    if (doc.IsLargeDataset() || !operation)
        return 0;
    MCWaitCursor wait;
    uint32_t changed = 0;
    if (RoadCoversAllFrames(doc)) {
        const uint32_t count = doc.m_ImageSet.m_nFrameCount;
        MCScopeProgress progress(true, count);
        for (uint32_t i = 0; i < count; ++i) {
            changed += ProcessFrame(doc.m_ImageSet.GetFrameAt(i), operation, process) ? 1 : 0;
            progress.Step(i);
        }
        doc.RefreshViews();
    } else if (ProcessFrame(doc.GetCurrentFrame(), operation, process)) {
        changed = 1;
        doc.RefreshViews();
    }
    return changed;
}

// The frames that were not previewed are computed from their own images. The previewed one already
// holds the result, so running the operation on it again would apply it twice. startingImage is
// compared by address and not read.
void FinishPreviewedCommand(CVarloDICOMDoc& doc, uint32_t previewed, const MCImage* startingImage,
                            const MCFrameOperation& operation, bool useSelection)
{
    if (doc.IsLargeDataset())
        return;
    // The previewed frame's entry: only when the preview put a new image there.
    auto recordPreviewed = [&doc, previewed, startingImage] {
        MCEditableFrame* frame = doc.GetFrameAt(previewed);
        if (frame && frame->GetImage() && frame->GetImage() != startingImage)
            frame->PushHistory(frame->GetImage(), nullptr);
    };
    // An empty operation limits the command to the previewed frame even when processing to all is
    // on.
    if (!RoadCoversAllFrames(doc) || !operation) {
        recordPreviewed();
        doc.RefreshViews();
        return;
    }
    const uint32_t count = doc.m_ImageSet.m_nFrameCount;
    MCScopeProgress progress(true, count);
    doc.m_ImageSet.MakeCurrentVisible();
    for (uint32_t i = 0; i < count; ++i) {
        if (i == previewed)
            recordPreviewed();
        else
            ProcessFrame(doc.m_ImageSet.GetFrameAt(i), operation, {}, useSelection);
        progress.Step(i);
    }
    doc.RefreshViews();
}

// Returns true after OK even if no frame changed, and false for cancel, a large dataset, or a
// missing image or dialog.
bool RunPreviewedCommand(CVarloDICOMDoc& doc, const std::function<int(MCImage* startingImage)>& runDialog,
                         const std::function<MCFrameOperation()>& operationAfterOk, bool useSelection)
{
    if (doc.IsLargeDataset() || !runDialog)
        return false;
    MCImage* start = doc.GetCurrentImage();
    if (!start || !start->GetBlock())
        return false;
    // Noted before the dialog runs, so the entry goes to the frame that was current then even if
    // the position moves; a position of -1 becomes 0.
    const uint32_t previewed = uint32_t(std::max(0, doc.m_ImageSet.m_nCurrentPosition));
    if (runDialog(start) != IDOK)
        return false;
    PumpMessages();
    // operationAfterOk is called once the dialog has closed, so it can use the values chosen
    // there.
    FinishPreviewedCommand(doc, previewed, start, operationAfterOk ? operationAfterOk() : MCFrameOperation{},
                           useSelection);
    return true;
}

// A selection that covers its whole region does not count: 100 x 100 with 10000 pixels is not
// partial, with 2500 it is. The product is taken in 64 bits because large regions can pass the
// 32-bit range.
bool HasPartialSelection(const MCEditableFrame& frame)
{
    const MCRegion& r = frame.m_Selection;
    return r.mask && int64_t(r.pixelCount) != int64_t(r.width) * r.height;
}

bool ProcessingRuleAllows(MCProcessingRule rule, CVarloDICOMDoc& doc)
{
    if (doc.IsLargeDataset())
        return false;
    const MCImage* image = doc.GetCurrentImage();
    if (!image || !image->GetBlock())
        return false;
    const bool colour = MCImage::IsColor(image->GetBlock());
    const bool palette = image->HasColorPalette();
    switch (rule) {
    case MCProcessingRule::Standard:
        return !palette;
    case MCProcessingRule::ColourChannels:
        return image->GetBitsPerPixel() > 16;
    case MCProcessingRule::HueSaturationValue:
        return image->GetBitsPerPixel() != 16 && !palette;
    case MCProcessingRule::Selection: {
        const MCEditableFrame* frame = doc.GetCurrentFrame();
        return frame && HasPartialSelection(*frame);
    }
    case MCProcessingRule::ColourImage:
        return colour;
    case MCProcessingRule::GreyOrPalette:
        // The palette test is separate so that a palette image passes even when it counts as
        // colour.
        return !colour || palette;
    case MCProcessingRule::GreyImage:
        return !colour;
    }
    return false;
}

const MCMaskSet& SharpenMaskSet()
{
    // Indices 17, 23, 25 and 31 are the cells above, left, right and below the centre. 5 - 4 = 1
    // equals the divisor, so an even area keeps its value.
    static const std::array<int32_t, 49> weights = CentredGrid({{24, 5}, {17, -1}, {23, -1}, {25, -1}, {31, -1}});
    static const int32_t divisor = 1;
    static const MCMaskSet set = SingleMaskSet(weights.data(), &divisor);
    return set;
}

const MCMaskSet& EnhanceFocusMaskSet()
{
    // The four diagonal neighbours take the -1 here: 7 - 4 = 3, again equal to the divisor.
    static const std::array<int32_t, 49> weights = CentredGrid({{24, 7}, {16, -1}, {18, -1}, {30, -1}, {32, -1}});
    static const int32_t divisor = 3;
    static const MCMaskSet set = SingleMaskSet(weights.data(), &divisor);
    return set;
}

void ClearSelection(CVarloDICOMDoc& doc)
{
    if (doc.IsLargeDataset())
        return;
    const int32_t b = doc.GetBackgroundValue();
    int32_t fill = 0;
    doc.GetFillValue(&fill);
    // Red is the lowest byte: 0x0A141E gives red 30, green 20, blue 10.
    const int32_t red = b & 0xFF, green = (b >> 8) & 0xFF, blue = (b >> 16) & 0xFF;
    RunProcessingRoad(
        doc,
        [=](MCImageProcessor& engine) -> MCImage* {
            const MCImage* image = engine.GetSource();
            const int bits = image->GetBitsPerPixel();
            // Grey 8-bit images take the red byte as their grey level. 16-bit images take the
            // document's fill value cut to 16 bits, so -1 becomes 65535.
            if (bits == 8 && !MCImage::IsColor(image->GetBlock()))
                return engine.FillSelectionRGB(red, red, red);
            if (bits == 16)
                return engine.FillSelectionValue(fill & 0xFFFF);
            return engine.FillSelectionRGB(red, green, blue);
        },
        [](MCEditableFrame& frame) { return HasPartialSelection(frame); });
}

void ConvertToGrayscale(CVarloDICOMDoc& doc)
{
    ConvertToGrayscale(doc, [](MCImageProcessor& engine) { return engine.ConvertToGrayscale(); });
}

void ConvertToGrayscale(CVarloDICOMDoc& doc, const MCFrameOperation& conversion)
{
    const MCImage* current = doc.GetCurrentImage();
    if (doc.IsLargeDataset() || !current)
        return;
    MCWaitCursor wait;
    // Read before the run, because afterwards the frame shows the converted image.
    const bool palette = current->HasColorPalette();
    // A palette series is converted whole: its frames share one pixel description.
    const bool saved = doc.m_bProcessingToAll;
    if (palette)
        doc.m_bProcessingToAll = true;
    RunProcessingRoad(doc, conversion);
    doc.m_bProcessingToAll = saved;
    FinishConversion(doc, palette);
    WritePixelDescription(doc);
    // The frames are grey now: the colour-scheme pane shows the grey palette.
    if (IVLFrameShell* main = VLFrameShell())
        main->SelectPaletteInPane(0);
    doc.UpdateFrameStatus();
}

void ConvertToRGBColor(CVarloDICOMDoc& doc)
{
    const MCImage* current = doc.GetCurrentImage();
    if (doc.IsLargeDataset() || !current)
        return;
    MCWaitCursor wait;
    const bool palette = current->HasColorPalette();
    // Every frame of the set must share the new pixel description: the switch goes on, and stays.
    if (doc.m_ImageSet.m_nFrameCount >= 2)
        doc.m_bProcessingToAll = true;
    RunProcessingRoad(doc, [](MCImageProcessor& engine) { return engine.ConvertToRGB(); });
    for (uint32_t p = 0; p < doc.m_ImageSet.m_nFrameCount; ++p)
        if (MCEditableFrame* f = doc.m_ImageSet.GetFrameAt(p))
            if (f->GetImage() && f->GetImage()->GetBitsPerPixel() == 24)
                SetWindowFromBlock(*f);
    // Comes after the run, so that the reset also covers the entries the run has just added.
    FinishConversion(doc, palette);
    WritePixelDescription(doc);
    doc.UpdateFrameStatus();
}

// The current frame's history alone decides whether undo is offered, even when the step then
// covers all frames.
bool CanUndoImage(CVarloDICOMDoc& doc) { return CanStepBack(doc.GetCurrentFrame()); }
bool CanRedoImage(CVarloDICOMDoc& doc) { return CanStepForward(doc.GetCurrentFrame()); }
void UndoImage(CVarloDICOMDoc& doc) { StepHistory(doc, true); }
void RedoImage(CVarloDICOMDoc& doc) { StepHistory(doc, false); }

}  // namespace vlimgcmd
