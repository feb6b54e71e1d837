// The document's selection commands over its frames: shapes, similarity areas, the
// Selection menu's modifiers, the selection history and the kept selections. Every one works
// on the current frame, or on every display position's frame when the selection switch is
// on and there is more than one position.
#include "document/varlodicomdoc.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/dlgselectionparams.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "platform/memory.h"
#include "ui/dialogids.h"
#include "ui/scopeprogress.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"
#include "view/varlodicomview.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>

namespace {

// How a new area is combined with the present selection. ApplySimilarity receives it as a plain
// int, and its switches treat anything other than the first three values as kSubtract.
enum Mode : int { kNew = 0, kAdd = 1, kIntersect = 2, kSubtract = -1 };

// Lets MaskPtr free a mask with VLFree. Only buffers from the matching allocator may be put into a
// MaskPtr, never memory from new.
struct MaskDeleter {
    void operator()(uint8_t* p) const { VLFree(p); }
};
using MaskPtr = std::unique_ptr<uint8_t, MaskDeleter>;

// The image block of a frame, decoded on first use; null without one.
const MCImageBlock* FrameBlock(MCEditableFrame* frame)
{
    MCImage* image = frame ? frame->GetImage() : nullptr;
    return image ? image->GetBlock() : nullptr;
}

// A selection whose box spans the image counts as the whole image: inverting it is a no-op.
// The box is inclusive, so its far corner is (width - 1, height - 1).
bool BoxSpansImage(const MCRegion& r)
{
    // Only the box is compared, not the mask: in a 512 x 512 image a box of 0, 0, 511, 511 spans
    // the image even if the mask has gaps inside it.
    return r.box.left <= 0 && r.box.top <= 0 && r.box.right >= r.width - 1 && r.box.bottom >= r.height - 1;
}

// Used both for the enabled state of the command and for each frame while inverting, so the two
// cannot disagree about a frame.
bool CanInvert(const MCRegion& r) { return r.pointCount > 0 && r.mask && !BoxSpansImage(r); }

}  // namespace

void CVarloDICOMDoc::BuildSelectionCommands()
{
    using namespace vlshell;
    MCCommandMap& map = Commands();
    map.On(kCmdKeepSelection, [this] { OnKeepSelection(); });
    map.On(kCmdSeparateAndKeepSelections, [this] { OnSeparateAndKeepSelections(); });
    // The three commands share one updater. For the text file command only the enabled state is
    // set here, no handler.
    for (int id : {kCmdKeepSelection, kCmdSeparateAndKeepSelections, kCmdSelectionToTextFile})
        map.OnUpdate(id, [this](MCCmdUI& ui) { OnUpdateSelectionCommand(ui); });
}

// With a single frame the switch makes no difference, and the commands take the current-frame
// path.
bool CVarloDICOMDoc::SelectionToAllFrames() const { return m_bSelectionToAll && m_ImageSet.m_nFrameCount > 1u; }

template <typename F>
void CVarloDICOMDoc::ForSelectionScope(bool visibleRule, F&& f)
{
    // Calls f with each frame and its position. In the all-frames case the positions run from 0
    // up, missing frames are skipped and visibleRule plays no part. Otherwise f runs at most once,
    // on the frame the rule picks.
    if (SelectionToAllFrames()) {
        for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
            if (MCEditableFrame* frame = m_ImageSet.GetFrameAt(p)) f(*frame, p);
        return;
    }
    // With visibleRule the position comes from VisibleCurrent(), which can move a hidden current
    // position. Without it the stored position is used as it is, and a negative one becomes 0;
    // cast directly, -1 would turn into 4294967295.
    const uint32_t p = visibleRule ? VisibleCurrent() : uint32_t(std::max(0, m_ImageSet.m_nCurrentPosition));
    if (MCEditableFrame* frame = m_ImageSet.GetFrameAt(p)) f(*frame, p);
}

// ---- shapes -----------------------------------------------------------------------------------

#define VL_SHAPE_OP(Name, Call)                                                 \
    ForSelectionScope(false, [&](MCEditableFrame& f, uint32_t) {               \
        f.DropZoomedSelection();                                                \
        f.m_Selection.Call;                                                     \
    })

// The macro's first argument is a label that does not reach the expansion; the second is pasted
// after "f.m_Selection.". The zoomed selection is dropped before the change, as it would no longer
// match the new shape. The same points go to each frame in scope.
void CVarloDICOMDoc::SelectPolygon(int32_t n, QPoint* pts) { VL_SHAPE_OP(Select, SetPolygon(n, pts)); }
void CVarloDICOMDoc::AddPolygonToSelection(int32_t n, QPoint* pts) { VL_SHAPE_OP(Add, AddPolygon(n, pts)); }
void CVarloDICOMDoc::IntersectSelectionWithPolygon(int32_t n, QPoint* pts) { VL_SHAPE_OP(I, IntersectPolygon(n, pts)); }
void CVarloDICOMDoc::SubtractPolygonFromSelection(int32_t n, QPoint* pts) { VL_SHAPE_OP(S, SubtractPolygon(n, pts)); }

// The region operations may normalise the rectangle: each frame gets its own copy.
#define VL_RECT_OP(Call)                                                        \
    ForSelectionScope(false, [&](MCEditableFrame& f, uint32_t) {               \
        MCRegionRect rc{l, t, r, b};                                            \
        f.DropZoomedSelection();                                                \
        f.m_Selection.Call(rc);                                                 \
    })

// The macro reads l, t, r and b by name, so the parameters of these four rectangle methods have to
// keep those names.
void CVarloDICOMDoc::SelectRectangle(int32_t l, int32_t t, int32_t r, int32_t b) { VL_RECT_OP(SetRectangle); }
void CVarloDICOMDoc::AddRectangleToSelection(int32_t l, int32_t t, int32_t r, int32_t b) { VL_RECT_OP(AddRectangle); }
void CVarloDICOMDoc::IntersectSelectionWithRectangle(int32_t l, int32_t t, int32_t r, int32_t b)
{
    VL_RECT_OP(IntersectRectangle);
}
void CVarloDICOMDoc::SubtractRectangleFromSelection(int32_t l, int32_t t, int32_t r, int32_t b)
{
    VL_RECT_OP(SubtractRectangle);
}
#undef VL_RECT_OP

void CVarloDICOMDoc::SelectCircle(int32_t cx, int32_t cy, int32_t r) { VL_SHAPE_OP(S, SetCircle(cx, cy, r)); }
void CVarloDICOMDoc::AddCircleToSelection(int32_t cx, int32_t cy, int32_t r) { VL_SHAPE_OP(A, AddCircle(cx, cy, r)); }
void CVarloDICOMDoc::IntersectSelectionWithCircle(int32_t cx, int32_t cy, int32_t r)
{
    VL_SHAPE_OP(I, IntersectCircle(cx, cy, r));
}
void CVarloDICOMDoc::SubtractCircleFromSelection(int32_t cx, int32_t cy, int32_t r)
{
    VL_SHAPE_OP(S, SubtractCircle(cx, cy, r));
}
// Like the other shape methods, this one changes the selections without calling RefreshViews;
// showing the result is left to the caller.
void CVarloDICOMDoc::SelectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    VL_SHAPE_OP(S, SetEllipse(cx, cy, rx, ry));
}
void CVarloDICOMDoc::AddEllipseToSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    VL_SHAPE_OP(A, AddEllipse(cx, cy, rx, ry));
}
void CVarloDICOMDoc::IntersectSelectionWithEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    VL_SHAPE_OP(I, IntersectEllipse(cx, cy, rx, ry));
}
void CVarloDICOMDoc::SubtractEllipseFromSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    VL_SHAPE_OP(S, SubtractEllipse(cx, cy, rx, ry));
}
#undef VL_SHAPE_OP

// ---- similarity areas ---------------------------------------------------------------------------

void CVarloDICOMDoc::ApplySimilarity(SimilarityKind kind, int mode, int32_t x, int32_t y)
{
    MCWaitCursor wait;
    MCScopeProgress progress(SelectionToAllFrames(), m_ImageSet.m_nFrameCount);
    // The seed is one point in image coordinates, tried in each frame in scope. The mask is built
    // from that frame's own pixels, so the same click can select a different area in each.
    ForSelectionScope(true, [&](MCEditableFrame& f, uint32_t p) {
        progress.Step(p);
        // One mask at a time, freed before the next frame; none for a seed off this frame.
        MaskPtr mask(BuildToleranceMask(FrameBlock(&f), x, y, m_nWandTolerance));
        if (!mask) return;
        // Reached only when there is a mask, so a frame without one keeps both its selection and
        // its zoomed copy.
        f.DropZoomedSelection();
        const uint8_t* m = mask.get();
        // Both kinds start from the same tolerance mask. Wand also passes the seed to the frame's
        // wand methods, while Color hands the mask alone to the region, with no seed to tie the
        // area to.
        if (kind == SimilarityKind::Wand) {
            switch (mode) {
            case kNew: f.SelectWandArea(m, x, y); break;
            case kAdd: f.AddWandArea(m, x, y); break;
            case kIntersect: f.IntersectWandArea(m, x, y); break;
            // kSubtract ends up here, in this switch and in the one for Color.
            default: f.SubtractWandArea(m, x, y); break;
            }
        } else {
            switch (mode) {
            case kNew: f.m_Selection.SetMaskArea(m); break;
            case kAdd: f.m_Selection.AddMaskArea(m); break;
            case kIntersect: f.m_Selection.IntersectMaskArea(m); break;
            default: f.m_Selection.SubtractMaskArea(m); break;
            }
        }
    });
}

void CVarloDICOMDoc::SelectWandArea(int32_t x, int32_t y) { ApplySimilarity(SimilarityKind::Wand, kNew, x, y); }
void CVarloDICOMDoc::AddWandAreaToSelection(int32_t x, int32_t y) { ApplySimilarity(SimilarityKind::Wand, kAdd, x, y); }
void CVarloDICOMDoc::IntersectSelectionWithWandArea(int32_t x, int32_t y)
{
    ApplySimilarity(SimilarityKind::Wand, kIntersect, x, y);
}
void CVarloDICOMDoc::SubtractWandAreaFromSelection(int32_t x, int32_t y)
{
    ApplySimilarity(SimilarityKind::Wand, kSubtract, x, y);
}
void CVarloDICOMDoc::SelectColorArea(int32_t x, int32_t y) { ApplySimilarity(SimilarityKind::Color, kNew, x, y); }
void CVarloDICOMDoc::AddColorAreaToSelection(int32_t x, int32_t y)
{
    ApplySimilarity(SimilarityKind::Color, kAdd, x, y);
}
void CVarloDICOMDoc::IntersectSelectionWithColorArea(int32_t x, int32_t y)
{
    ApplySimilarity(SimilarityKind::Color, kIntersect, x, y);
}
void CVarloDICOMDoc::SubtractColorAreaFromSelection(int32_t x, int32_t y)
{
    ApplySimilarity(SimilarityKind::Color, kSubtract, x, y);
}

void CVarloDICOMDoc::SetWandSeed(const QPoint& point, bool valid)
{
    // Remembers the last click of tool 8 or 9 so that SetWandTolerance can repeat it with another
    // tolerance. If any condition fails, the old seed is forgotten, not kept.
    const MCImage* image = GetCurrentImage();
    const int tool = AppShell().m_nCurrentTool;
    // Valid coordinates run from 0 to size - 1: with a width of 512, x = 511 is accepted and x =
    // 512 is refused. The signs are tested before the casts to unsigned.
    const bool onImage = image && point.x() >= 0 && point.y() >= 0 && uint32_t(point.x()) < image->GetWidth() &&
                         uint32_t(point.y()) < image->GetHeight();
    if (valid && onImage && GetCurrentFrame() && (tool == 8 || tool == 9)) {
        m_bSeedValid = true;
        m_ptSeed = point;
        m_nSeedTool = tool;
    } else {
        m_bSeedValid = false;
        m_nSeedTool = 0;
        m_ptSeed = QPoint(0, 0);
    }
}

void CVarloDICOMDoc::SetWandTolerance(int32_t tolerance)
{
    // Stored before the early return, so that later wand and colour selections use the new
    // tolerance even when there is no seed to repeat.
    m_nWandTolerance = tolerance;
    MCEditableFrame* frame = GetCurrentFrame();
    // The seed holds a point and a tool but no frame, so the repeat runs at that point in
    // whichever frame is current now.
    if (!m_bSeedValid || !frame || !GetCurrentImage()) return;
    // The redo replaces the current frame's selection only, whatever the switch says.
    MaskPtr mask(BuildToleranceMask(FrameBlock(frame), m_ptSeed.x(), m_ptSeed.y(), tolerance));
    // No mask means the point gives nothing in this frame, and the existing selection stays.
    if (!mask) return;
    // Tool 8 repeats as a wand selection with its seed, tool 9 as a plain mask selection, in line
    // with the Wand and Color kinds of ApplySimilarity.
    if (m_nSeedTool == 8)
        frame->SelectWandArea(mask.get(), m_ptSeed.x(), m_ptSeed.y());
    else if (m_nSeedTool == 9)
        frame->SelectMaskArea(mask.get());
    // The mask is freed before the repaint, so its memory is not held while the views redraw.
    mask.reset();
    RefreshViews();
}

// ---- Selection menu -------------------------------------------------------------------------------

void CVarloDICOMDoc::Deselect()
{
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) {
        MCRegionRect empty{0, 0, 0, 0};
        f.DropZoomedSelection();
        f.m_Selection.SetRectangle(empty);
    });
    // The seed goes together with the selection; otherwise the next change of tolerance would
    // bring the selection back.
    m_bSeedValid = false;
    m_nSeedTool = 0;
    m_ptSeed = QPoint(0, 0);
}

void CVarloDICOMDoc::InvertSelection()
{
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) {
        // Tested frame by frame: with the selection switch on, frames that have no selection, or
        // one spanning the image, are left as they are while the others are inverted.
        if (CanInvert(f.m_Selection)) f.InvertSelection();
    });
}

namespace {

// Runs the pixel dialog of a modifier; the count after OK, 0 otherwise.
int AskPixels(int command, int preset)
{
    MCDlgPixels dlg(0x10000 + command, UiShell().MainWindow());
    dlg.m_nPixels = preset;
    // A cancelled dialog gives 0, which the "By" methods refuse with their n <= 0 test, so the
    // callers need no check of their own.
    return dlg.DoModal() == IDOK ? dlg.m_nPixels : 0;
}

}  // namespace

void CVarloDICOMDoc::FeatherSelection()
{
    MCDlgFeather dlg(UiShell().MainWindow());
    // This dialog does not go through AskPixels, so the OK test is made here.
    if (dlg.DoModal() == IDOK) FeatherSelectionBy(dlg.m_nPixels);
}
// The second argument is the count the dialog starts with: 1 for Expand and Contract, 5 for the
// contour and surround commands.
void CVarloDICOMDoc::ExpandSelection() { ExpandSelectionBy(AskPixels(32946, 1)); }
void CVarloDICOMDoc::ContractSelection() { ContractSelectionBy(AskPixels(32947, 1)); }
void CVarloDICOMDoc::TraceSelectionContour() { TraceSelectionContourBy(AskPixels(33426, 5)); }
void CVarloDICOMDoc::SurroundSelection() { SurroundSelectionBy(AskPixels(33600, 5)); }

#define VL_MODIFIER(Call)                                                       \
    if (n <= 0) return;                                                         \
    ForSelectionScope(true, [n](MCEditableFrame& f, uint32_t) {                \
        f.DropZoomedSelection();                                                \
        Call;                                                                   \
    })

// VL_MODIFIER uses the parameter by the name n and may return from the method it stands in, so it
// has to be the whole body. A count of zero or less changes nothing. Unlike the shapes, the
// modifiers pick a single frame by the visible rule.
void CVarloDICOMDoc::FeatherSelectionBy(int32_t n) { VL_MODIFIER(f.m_Selection.Feather(n)); }
void CVarloDICOMDoc::ExpandSelectionBy(int32_t n) { VL_MODIFIER(f.m_Selection.Expand(n)); }
void CVarloDICOMDoc::ContractSelectionBy(int32_t n) { VL_MODIFIER(f.m_Selection.Contract(n)); }
void CVarloDICOMDoc::TraceSelectionContourBy(int32_t n) { VL_MODIFIER(f.m_Selection.TraceContour(n)); }
// Surround is carried out by the frame and not by its region, but still after the zoomed selection
// has been dropped.
void CVarloDICOMDoc::SurroundSelectionBy(int32_t n) { VL_MODIFIER(f.SurroundSelection(n)); }
#undef VL_MODIFIER

void CVarloDICOMDoc::ApplySimilar(SimilarKind kind)
{
    MCWaitCursor wait;
    MCScopeProgress progress(SelectionToAllFrames(), m_ImageSet.m_nFrameCount);
    // Each frame is extended from its own selection and pixels, so the results can differ from
    // frame to frame.
    ForSelectionScope(true, [&](MCEditableFrame& f, uint32_t p) {
        progress.Step(p);
        MCImage* image = f.GetImage();
        const MCImageBlock* block = image ? image->GetBlock() : nullptr;
        if (!block) return;
        uint32_t sx = 0, sy = 0;
        const bool smart = kind == SimilarKind::SmartSimilar || kind == SimilarKind::SmartGrow;
        // The mask is derived from the frame's present selection, so it has to be built before any
        // call below replaces that selection. sx and sy return the seed that belongs to it.
        MaskPtr mask(smart ? image->BuildSmartSimilarMask(block, &f.m_Selection, sx, sy)
                           : image->BuildSimilarMask(block, &f.m_Selection, sx, sy));
        // 0xFFFFFFFF in either coordinate marks a missing seed. It is tested while still unsigned,
        // since after the cast below it would be -1.
        if (!mask || sx == 0xFFFFFFFFu || sy == 0xFFFFFFFFu) return;
        const int32_t x = int32_t(sx), y = int32_t(sy);
        switch (kind) {
        case SimilarKind::Similar: f.SelectMaskArea(mask.get()); break;
        // Similar takes the whole mask, while Grow passes the seed too and selects through the
        // wand method.
        case SimilarKind::Grow: f.SelectWandArea(mask.get(), x, y); break;
        // Each smart command leaves one history entry: the expanded result.
        case SimilarKind::SmartSimilar:
            f.SelectMaskArea(mask.get());
            // The order counts: the entry of the unexpanded mask is dropped before the expansion
            // adds its own. Dropped afterwards, the expanded result would be the one to go, and
            // undo would work from the wrong entry.
            f.m_Selection.DropLastSnapshot();
            f.ExpandSelection(2);
            break;
        case SimilarKind::SmartGrow:
            f.SelectWandArea(mask.get(), x, y);
            f.m_Selection.DropLastSnapshot();
            // Same sequence as SmartSimilar, but expanded by 4 instead of 2.
            f.ExpandSelection(4);
            break;
        }
    });
}

void CVarloDICOMDoc::SelectSimilar() { ApplySimilar(SimilarKind::Similar); }
void CVarloDICOMDoc::GrowSelection() { ApplySimilar(SimilarKind::Grow); }
void CVarloDICOMDoc::SelectSmartSimilar() { ApplySimilar(SimilarKind::SmartSimilar); }
void CVarloDICOMDoc::SmartGrowSelection() { ApplySimilar(SimilarKind::SmartGrow); }

void CVarloDICOMDoc::AddSelectionInterior()
{
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) {
        f.DropZoomedSelection();
        f.m_Selection.AddInterior();
    });
}

bool CVarloDICOMDoc::UndoSelection()
{
    // The current frame alone decides whether anything happens. If its history is empty nothing is
    // undone, even with the switch on and entries left in other frames. The result tells the
    // caller whether the command ran.
    if (!CanUndoSelection()) return false;
    // Frames whose own history is empty keep their selection.
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) { f.UndoSelection(); });
    return true;
}

bool CVarloDICOMDoc::RedoSelection()
{
    // As for undo, the current frame decides for the whole scope.
    if (!CanRedoSelection()) return false;
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) { f.RedoSelection(); });
    return true;
}

// ---- queries --------------------------------------------------------------------------------------

bool CVarloDICOMDoc::HasSelection()
{
    const MCEditableFrame* f = GetCurrentFrame();
    return f && f->m_Selection.pointCount > 0;
}

bool CVarloDICOMDoc::AnyFrameHasSelection()
{
    // Looks at all positions whatever the selection switch says, and stops at the first frame with
    // selected points.
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
        if (const MCEditableFrame* f = m_ImageSet.GetFrameAt(p); f && f->m_Selection.pointCount > 0) return true;
    return false;
}

bool CVarloDICOMDoc::CanInvertSelection()
{
    const MCEditableFrame* f = GetCurrentFrame();
    return f && CanInvert(f->m_Selection);
}

bool CVarloDICOMDoc::CanUndoSelection()
{
    const MCEditableFrame* f = GetCurrentFrame();
    // currentSnapshot is an index into the history and is below 0 when there is nothing to step
    // back from. At 0 one more undo is still possible.
    return f && f->m_Selection.currentSnapshot >= 0;
}

bool CVarloDICOMDoc::CanRedoSelection()
{
    const MCEditableFrame* f = GetCurrentFrame();
    // Redo needs a later entry. With three snapshots, currentSnapshot 1 can go on to 2, while 2 is
    // the last and cannot. After undoing everything, -1 can still go forward to 0.
    return f && f->m_Selection.snapshotCount > 0 && f->m_Selection.currentSnapshot < f->m_Selection.snapshotCount - 1;
}

// ---- kept selections -------------------------------------------------------------------------------

void CVarloDICOMDoc::DeselectThroughView()
{
    CVarloDICOMView* view = GetDicomView();
    // When the view handles the command, nothing more is done here, so the selection is not
    // cleared twice.
    if (view && view->Commands().OnCommand(vlshell::kCmdDeselect)) return;
    // Until the view handles Deselect itself, the same scope is emptied here.
    Deselect();
    // Needed on this path because Deselect itself does not repaint.
    RefreshViews();
}

void CVarloDICOMDoc::KeepSelection()
{
    // The copies are taken before the selections are emptied; the other way round there would be
    // nothing left to keep. Each frame in scope stores its own selection in its own kept list.
    ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) { f.AddKeptSelection(f.m_Selection.Snapshot()); });
    DeselectThroughView();
}

void CVarloDICOMDoc::OnSeparateAndKeepSelections()
{
    {
        // The inner block ends the wait cursor before the deselect and its repaint begin.
        MCWaitCursor wait;
        ForSelectionScope(false, [](MCEditableFrame& f, uint32_t) { f.SeparateSelection(); });
    }
    DeselectThroughView();
}

// Follows the current frame only, even when the command will run over all frames.
void CVarloDICOMDoc::OnUpdateSelectionCommand(MCCmdUI& ui) { ui.Enable(HasSelection()); }

int32_t CVarloDICOMDoc::GetKeptSelectionCount()
{
    const MCEditableFrame* f = GetCurrentFrame();
    return f ? f->GetKeptSelectionCount() : 0;
}

int32_t CVarloDICOMDoc::GetKeptSelectionCountAt(uint32_t position)
{
    const MCEditableFrame* f = m_ImageSet.GetFrameAt(position);
    return f ? f->GetKeptSelectionCount() : 0;
}

void CVarloDICOMDoc::SetKeptSelectionColor(int32_t index, uint32_t color)
{
    MCEditableFrame* f = GetCurrentFrame();
    // An index without a kept selection is ignored. Only the outline colour is written; repainting
    // is up to the caller.
    if (MCRegion* r = f ? f->GetKeptSelection(index) : nullptr) r->outlineColor = color;
}

void CVarloDICOMDoc::RemoveKeptSelection(int32_t index)
{
    // Keeping can store a selection in every frame, but removing, like recolouring and clearing,
    // works on the current frame alone, whatever the selection switch says.
    if (MCEditableFrame* f = GetCurrentFrame()) f->RemoveKeptSelection(index);
}

void CVarloDICOMDoc::ClearKeptSelections()
{
    if (MCEditableFrame* f = GetCurrentFrame()) f->ClearKeptSelections();
}
