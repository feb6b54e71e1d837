/*
 * Packs each geometry command into one Edit record and hands it to CVarloDICOMDoc::ApplyGeometry:
 * a header change, a pixel change and a map of where pixels went, plus flags for history and
 * orientation. The callbacks are built here but called with the header, image and sizes as
 * arguments, so they carry their own copies of the command's values. Cropping takes another road,
 * through CropFrames. The Build functions bind all this to command ids; a handler with a dialog
 * checks the document, shows the dialog, pumps messages and only then starts the work.
 */
#include "imgcmd/geometrycommands.h"

#include "imgcmd/dlgcanvassize.h"
#include "imgcmd/dlgrotate.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomheader.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/pixelmap.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "ui/dlgimagesize.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"
#include "view/varlodicomview.h"

using namespace vlshell;

namespace vlimgcmd {

namespace {

using Edit = CVarloDICOMDoc::MCGeometryEdit;

// An engine object over a frame's image, without a selection (the geometry is whole-image).
template <typename F>
auto WholeImage(F op)
{
    // The closure holds op by value, so it stays usable after the function that built the edit has
    // returned. The cast is there because the engine's constructor takes a non-const image.
    return [op](const MCImage& image) -> MCImage* {
        MCImageProcessor engine(const_cast<MCImage*>(&image));
        return op(engine);
    };
}

// The map of a change, from the frame's image size before and the result's size after.
template <typename F>
auto Following(F make)
{
    // The map is made only once the result exists, so its real size is known. Turns by 90 and 180
    // degrees and flips ignore the last two numbers, since the old size settles the new one; free
    // rotation, scaling and canvas changes need all four.
    return [make](const MCImage& from, const MCImage& to) {
        return make(int32_t(from.GetWidth()), int32_t(from.GetHeight()), int32_t(to.GetWidth()),
                     int32_t(to.GetHeight()));
    };
}

int32_t FillValue(CVarloDICOMDoc& doc)
{
    // Preset to 0 so that the fill is defined whatever the call below does with it.
    int32_t fill = 0;
    doc.GetFillValue(&fill);
    return fill;
}

// Shared by the handlers that open a dialog and by the enabling of the eight rotate, flip and size
// commands.
bool CanRun(CVarloDICOMDoc& doc) { return !doc.IsLargeDataset() && doc.GetCurrentImage() != nullptr; }

}  // namespace

void RotateFrames90(CVarloDICOMDoc& doc, bool right)
{
    // A negative index is raised to 0 before the unsigned conversion, which would turn -1 into
    // 4294967295.
    const MCImage* current = doc.GetImageAt(uint32_t(std::max(0, doc.GetCurrentFrameIndex())));
    if (!current || doc.IsLargeDataset())
        return;
    Edit edit;
    // Overlays, orientation, pixels and map must all turn the same way, so every callback below
    // reads the one captured flag.
    edit.changeHeader = [right](CDicomHeader& h) {
        CDicomTag* orientation = nullptr;
        CDicomTag* patient = nullptr;
        if (right) {
            h.RotateOverlaysRight();
            h.RotateGeometryRight(orientation, patient);
        } else {
            h.RotateOverlaysLeft();
            h.RotateGeometryLeft(orientation, patient);
        }
    };
    // The engine counts right as 1 here, while the direction of RotateFramesByAngle counts right
    // as 0.
    edit.changeImage = WholeImage([right](MCImageProcessor& e) { return e.Rotate90(right ? 1 : 0); });
    edit.pixelMap = Following([right](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::Rotate90(w, h, right); });
    // Square frames keep their earlier steps: the turn leaves their size alone.
    edit.resetHistory = current->GetWidth() != current->GetHeight();
    edit.recordOrientation = true;
    doc.ApplyGeometry(edit);
}

void RotateFrames180(CVarloDICOMDoc& doc)
{
    Edit edit;
    edit.changeHeader = [](CDicomHeader& h) {
        CDicomTag* orientation = nullptr;
        CDicomTag* patient = nullptr;
        h.RotateOverlays180();
        h.RotateGeometry180(orientation, patient);
    };
    edit.changeImage = WholeImage([](MCImageProcessor& e) { return e.Rotate180(); });
    edit.pixelMap = Following([](int32_t w, int32_t h, int32_t, int32_t) { return MCPixelMap::Rotate180(w, h); });
    edit.recordOrientation = true;
    doc.ApplyGeometry(edit);
}

void FlipFrames(CVarloDICOMDoc& doc, bool horizontal)
{
    Edit edit;
    edit.changeHeader = [horizontal](CDicomHeader& h) {
        CDicomTag* orientation = nullptr;
        CDicomTag* patient = nullptr;
        if (horizontal) {
            h.FlipOverlaysHorizontal();
            h.FlipGeometryHorizontal(orientation, patient);
        } else {
            h.FlipOverlaysVertical();
            h.FlipGeometryVertical(orientation, patient);
        }
    };
    // The axis chosen here has to match the one in the header change and in the map; a mix would
    // leave overlays and pixels mirrored differently.
    edit.changeImage =
        WholeImage([horizontal](MCImageProcessor& e) { return horizontal ? e.FlipHorizontal() : e.FlipVertical(); });
    edit.pixelMap = Following([horizontal](int32_t w, int32_t h, int32_t, int32_t) {
        return horizontal ? MCPixelMap::FlipHorizontal(w, h) : MCPixelMap::FlipVertical(w, h);
    });
    // A flip keeps width and height, so the earlier steps still fit the frame, as with square
    // frames in RotateFrames90.
    edit.resetHistory = false;
    edit.recordOrientation = true;
    doc.ApplyGeometry(edit);
}

// Two remainder tests steer the edit: 90 drops the edge letters and counts as exact, 45 drops them
// and is not exact, and 360 keeps them and is exact. Negative angles pass through the same tests,
// as -90 % 90 is 0.
void RotateFramesByAngle(CVarloDICOMDoc& doc, int32_t angle, int32_t direction, int32_t method)
{
    // Fetched once and copied into the callback, so each image the edit changes is filled with the
    // same value.
    const int32_t fill = FillValue(doc);
    Edit edit;
    // The edge letters no longer name the edges of a turned image: the value goes (the element
    // stays, where a class asks for it).
    if (angle % 360 != 0)
        edit.changeHeader = [](CDicomHeader& h) {
            // The test keeps a header without the element from gaining one; where it exists, an
            // element made from the tag numbers alone, with no value, is put in.
            if (h.FindTag(0x0020, 0x0020)) {
                const CDicomTag none(0x0020, 0x0020);
                h.InsertTag(&none);
            }
        };
    edit.recordOrientation = true;
    edit.changeImage = WholeImage(
        [=](MCImageProcessor& e) { return e.RotateByAngle(double(angle), direction, method, fill); });
    // The new size is taken from the turned image instead of being worked out again, so the map
    // cannot disagree with the pixels by a rounded row or column.
    edit.pixelMap = Following([=](int32_t w, int32_t h, int32_t newW, int32_t newH) {
        return MCPixelMap::RotateByAngle(w, h, double(angle), direction, newW, newH);
    });
    // Only whole quarter turns move the pixels exactly; the history keeps the geometry either way.
    edit.exactGeometry = angle % 90 == 0;
    doc.ApplyGeometry(edit);
}

void ResizeFrames(CVarloDICOMDoc& doc, int32_t width, int32_t height, int32_t method)
{
    // DICOM stores Rows and Columns as unsigned 16-bit numbers, so 65535 is the longest side a
    // header can hold. A size outside 1 to 65535 leaves the document untouched.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return;
    Edit edit;
    edit.changeHeader = [=](CDicomHeader& h) { h.ApplyImageSize(width, height); };
    edit.changeImage = WholeImage([=](MCImageProcessor& e) { return e.ResizeImage(width, height, method); });
    edit.pixelMap = Following(&MCPixelMap::Scale);
    doc.ApplyGeometry(edit);
}

void ResizeFrameCanvas(CVarloDICOMDoc& doc, int32_t width, int32_t height, int32_t anchor)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return;
    // The same anchor goes to the header, the engine and the map, which keeps overlays, pixels and
    // mapped positions together. Anchor 4, the middle of the nine places, leaves the old image in
    // the centre.
    const int32_t fill = FillValue(doc);
    Edit edit;
    edit.changeHeader = [=](CDicomHeader& h) { h.ApplyCanvasSize(width, height, anchor); };
    edit.changeImage = WholeImage([=](MCImageProcessor& e) { return e.ResizeCanvas(width, height, anchor, fill); });
    edit.pixelMap = Following([anchor](int32_t w, int32_t h, int32_t newW, int32_t newH) {
        return MCPixelMap::Canvas(w, h, newW, newH, anchor);
    });
    doc.ApplyGeometry(edit);
}

void CropToSelection(CVarloDICOMDoc& doc)
{
    const MCEditableFrame* frame = doc.GetCurrentFrame();
    // The box is read only after this guard, because without a frame or a selection there is no
    // rectangle to crop to.
    if (doc.IsLargeDataset() || !frame || !doc.HasSelection())
        return;
    const MCRegionRect& box = frame->m_Selection.box;
    doc.CropFrames(box.left, box.top, box.right, box.bottom);
}

void CropInView(CVarloDICOMView& view)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    const MCImage* image = doc ? doc->GetCurrentImage() : nullptr;
    if (!image)
        return;
    // The tool's rectangle has priority; the selection is used only when no rectangle is shown.
    if (!view.m_bCropShown) {
        CropToSelection(*doc);
        return;
    }
    // The rectangle is dismissed before it is known whether a crop follows, so a whole-image
    // rectangle or a large dataset still ends the tool's display.
    view.m_bCropShown = false;
    // The tool keeps an inclusive rectangle: it is passed as it stands.
    const MCRect r = view.m_rcCrop;
    // Both edges are inclusive, hence the - 1: on an image 512 wide, a rectangle from 0 to 511
    // covers the full width.
    const bool whole = r.left == 0 && r.top == 0 && r.right == int32_t(image->GetWidth()) - 1 &&
                       r.bottom == int32_t(image->GetHeight()) - 1;
    if (!whole && !doc->IsLargeDataset())
        doc->CropFrames(r.left, r.top, r.right, r.bottom);
    // Needed on the path without a crop too, since the rectangle has just been switched off.
    view.Redraw(false);
}

void BuildGeometryCommands(CVarloDICOMDoc& doc)
{
    // The handlers run long after this function returns, so they capture a plain pointer, which
    // holds for as long as the document lives.
    CVarloDICOMDoc* d = &doc;
    MCCommandMap& map = doc.Commands();
    map.On(kCmdRotateLeft, [d] { RotateFrames90(*d, false); });
    map.On(kCmdRotateRight, [d] { RotateFrames90(*d, true); });
    map.On(kCmdRotate180, [d] { RotateFrames180(*d); });
    map.On(kCmdFlipHorizontal, [d] { FlipFrames(*d, true); });
    map.On(kCmdFlipVertical, [d] { FlipFrames(*d, false); });
    map.On(kCmdRotateCustom, [d] {
        // Tested again at the moment of running, so that no dialog opens for a document that
        // cannot be changed, however the command was sent.
        if (!CanRun(*d))
            return;
        MCDlgRotate dialog(UiShell().MainWindow());
        if (dialog.DoModal() != IDOK)
            return;
        PumpMessages();
        RotateFramesByAngle(*d, int32_t(dialog.m_nAngle), dialog.m_nDirection, dialog.m_nMethod);
    });
    map.On(kCmdImageSize, [d] {
        const MCImage* image = CanRun(*d) ? d->GetCurrentImage() : nullptr;
        if (!image)
            return;
        MCDlgImageSizeSmall dialog(UiShell().MainWindow());
        // These fields carry the current size into the dialog and the chosen size back out.
        dialog.m_nWidth = image->GetWidth();
        dialog.m_nHeight = image->GetHeight();
        // Dividing by 8.0 keeps fractions: 16 bits give 2.0 and 12 bits would give 1.5.
        dialog.m_dBytesPerPixel = image->GetBitsPerPixel() / 8.0;
        if (dialog.DoModal() != IDOK)
            return;
        PumpMessages();
        ResizeFrames(*d, int32_t(dialog.m_nWidth), int32_t(dialog.m_nHeight), dialog.m_nResample);
    });
    map.On(kCmdCanvasSize, [d] {
        const MCImage* image = CanRun(*d) ? d->GetCurrentImage() : nullptr;
        if (!image)
            return;
        MCDlgCanvasSize dialog(d->GetFrameCount(), UiShell().MainWindow());
        // Unlike the image size dialog, this one keeps the current size and the new size in
        // separate fields.
        dialog.m_nCurrentWidth = image->GetWidth();
        dialog.m_nCurrentHeight = image->GetHeight();
        if (dialog.DoModal() != IDOK)
            return;
        PumpMessages();
        ResizeFrameCanvas(*d, int32_t(dialog.m_nNewWidth), int32_t(dialog.m_nNewHeight), dialog.m_nAnchor);
    });
    for (int id : {kCmdRotateLeft, kCmdRotateRight, kCmdRotate180, kCmdRotateCustom, kCmdFlipHorizontal,
                   kCmdFlipVertical, kCmdImageSize, kCmdCanvasSize})
        map.OnUpdate(id, [d](MCCmdUI& ui) { ui.Enable(CanRun(*d)); });
    map.On(kCmdCropToSelection, [d] { CropToSelection(*d); });
    map.OnUpdate(kCmdCropToSelection, [d](MCCmdUI& ui) { ui.Enable(!d->IsLargeDataset() && d->HasSelection()); });
}

void BuildViewCropCommand(CVarloDICOMView& view)
{
    CVarloDICOMView* v = &view;
    view.Commands().On(kCmdImageCrop, [v] { CropInView(*v); });
    view.Commands().OnUpdate(kCmdImageCrop, [v](MCCmdUI& ui) {
        CVarloDICOMDoc* doc = v->GetDocument();
        // The two conditions mirror the two sources CropInView can crop from. The document is
        // tested first because HasSelection is called through it.
        ui.Enable(doc && (v->m_bCropShown || doc->HasSelection()));
    });
}

}  // namespace vlimgcmd
