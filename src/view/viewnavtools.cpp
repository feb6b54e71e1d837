// The navigation tools of the image view: pan, level-window, zoom click, zoom window with its
// marching band, and dynamic zoom. They change how the image is seen, never its pixels.
#include "view/varlodicomview.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/base/frameshell.h"
#include "app/base/useroptions.h"
#include "document/varlodicomdoc.h"
#include "document/windowlevel.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"

namespace {

// Added to the zoom rather than multiplied, so a click takes 1.0 to 1.2 and 3.0 to 3.2.
constexpr double kZoomClickStep = 0.2;
// Zoom added for one pixel of upward mouse movement: 50 pixels up raise the zoom by 1.0.
constexpr double kDynamicZoomPerPixel = 0.02;

int32_t MouseSensitivity()
{
    // Without loaded options the middle value 50 applies, and a stored value outside 1 to 100 is
    // pulled to the nearer end.
    const int32_t s = g_pUserOptions ? g_pUserOptions->m_nMouseSensitivity : 50;
    return std::clamp<int32_t>(s, 1, 100);
}

}  // namespace

// Window units for one pixel of mouse movement. At sensitivity 100 a drag of 256 pixels covers
// maxWidth, at 50 it takes 512: a maxWidth of 4096 at 50 gives 4096 / (2 * 256) = 8.
double CVarloDICOMView::LevelWindowStep(int32_t maxWidth, int32_t sensitivity)
{
    // The lower bound of 1 also keeps the division below from meeting zero.
    sensitivity = std::clamp<int32_t>(sensitivity, 1, 100);
    return maxWidth / ((100.0 / sensitivity) * 256.0);
}

double CVarloDICOMView::ClampToolZoom(double zoom)
{
    // std::clamp would hand a NaN straight back. NaN > 0 is false, so NaN ends at the minimum like
    // minus infinity, and only plus infinity goes to the maximum.
    if (!std::isfinite(zoom)) return zoom > 0 ? kMaxCommandZoom : kMinCommandZoom;
    return std::clamp(zoom, kMinCommandZoom, kMaxCommandZoom);
}

// Turns mouse movement into whole image pixels and leaves the remainder in rest, counted in screen
// pixels. With z at 4, a delta of 3 gives 0 steps and rest 3; another 3 makes 6, which gives 1
// step and rest 2.
int32_t CVarloDICOMView::PanStep(int32_t delta, double zoom, double& rest)
{
    const double z = SanitizeTileZoom(zoom);
    const double total = rest + delta;
    // A hair of slack so that steps like 1.2 / 1.2 do not truncate to 0 by rounding.
    const double q = total / z;
    // trunc cuts toward zero, so drags to the left and to the right behave alike; the slack takes
    // the sign of q for the same reason.
    const double steps = std::trunc(q + (q >= 0 ? 1e-9 : -1e-9));
    rest = total - steps * z;
    return static_cast<int32_t>(steps);
}

int CVarloDICOMView::ToolLayout() const { return GetCurrentLayoutIndex(); }

int CVarloDICOMView::ZoomTargetTile(const QPoint& point)
{
    // In the localizer modes zooming acts on the tile under the mouse, which can be none, so
    // callers test for a negative result. In the other modes it stays with the current tile
    // wherever the mouse is.
    if (m_nViewMode == kModeLocalizer1 || m_nViewMode == kModeLocalizer3) return TileFromPoint(point);
    return GetCurrentTile();
}

// ---- Pan -----------------------------------------------------------------------------------

void CVarloDICOMView::PanMove(const QPoint& point)
{
    if (!GetDocument()) return;
    const double z = GetTileZoom(ToolLayout(), GetCurrentTile());
    // Movement below one image pixel is carried to the next move, so slow drags at high
    // zoom still move the image.
    const int32_t dx = PanStep(point.x() - m_ptDragStart.x(), z, m_dPanRestX);
    const int32_t dy = PanStep(point.y() - m_ptDragStart.y(), z, m_dPanRestY);
    // The start moves along with the mouse even when nothing was scrolled. The movement not yet
    // used is held in the two rests, so counting from the old start would add it twice.
    m_ptDragStart = point;
    if (dx != 0 || dy != 0) ScrollCurrentTile(dx, dy);
}

// ---- Level-window --------------------------------------------------------------------------

// 0 the current frame, 1 the single scout, 2 the scout of tile `scout`; -1 nothing to change.
int CVarloDICOMView::LevelWindowTarget(const QPoint& point, int& scout)
{
    CVarloDICOMDoc* doc = GetDocument();
    // Set before the first return, so the caller has a valid index on each path.
    scout = 0;
    if (!doc) return -1;
    MCImageSet& set = doc->m_ImageSet;
    if (m_nViewMode == kModeLocalizer1) {
        MCEditableFrame* f = set.m_pScoutFrame;
        return f && f->GetImage() ? 1 : -1;
    }
    if (m_nViewMode == kModeLocalizer3) {
        const int tile = TileFromPoint(point);
        // There are three scout slots, so this test also guards the array index below.
        if (tile < 0 || tile > 2) return -1;
        MCEditableFrame* f = set.m_pScoutFrames[tile];
        if (!f || !f->GetImage()) return -1;
        scout = tile;
        return 2;
    }
    return doc->GetCurrentImage() ? 0 : -1;
}

// Phase 0 is the press, 1 a move and 2 the release. Center and width are computed from the values
// saved at the press, not from the previous move, so rounding does not add up and going back to
// the start point restores the old window.
void CVarloDICOMView::LevelWindowTool(int phase, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    int scout = 0;
    const int target = LevelWindowTarget(point, scout);
    if (target < 0) {
        // Off the scouts the drag pauses; a release there still ends it.
        if (phase == 2) m_bLevelWindowDrag = false;
        return;
    }
    MCImageSet& set = doc->m_ImageSet;

    if (phase == 0) {
        m_bLevelWindowDrag = true;
        m_ptDragStart = point;
        if (target == 0) {
            m_nDragCenter = doc->GetWindowCenter();
            m_nDragWidth = doc->GetWindowWidth();
        } else {
            // Scouts convert with their own data set, in a DICOM set only.
            const CDicomFile* header = !set.m_bDicom ? nullptr : target == 1 ? set.m_pScout : set.m_pScouts[scout];
            // The frame needs no null test here, because LevelWindowTarget returns 1 or 2 only for
            // a scout frame that has an image.
            const MCEditableFrame* f = target == 1 ? set.m_pScoutFrame : set.m_pScoutFrames[scout];
            m_nDragCenter = StoredToModalityCenter(header, f->m_WindowLevel.nCenter);
            m_nDragWidth = StoredToModalityWidth(header, f->m_WindowLevel.nWidth);
        }
        return;
    }

    // The limits come from the same target that will receive the result, since scouts and the
    // current frame have their own ranges.
    int32_t maxWidth = 0, centerMin = 0, centerMax = 0;
    switch (target) {
    case 0:
        maxWidth = doc->GetWindowWidthMax();
        centerMin = doc->GetWindowCenterMin();
        centerMax = doc->GetWindowCenterMax();
        break;
    case 1:
        maxWidth = doc->GetScoutWidthMax();
        centerMin = doc->GetScoutCenterMin();
        centerMax = doc->GetScoutCenterMax();
        break;
    default:
        maxWidth = doc->GetScoutWidthMaxAt(static_cast<uint32_t>(scout));
        centerMin = doc->GetScoutCenterMinAt(static_cast<uint32_t>(scout));
        centerMax = doc->GetScoutCenterMaxAt(static_cast<uint32_t>(scout));
        break;
    }
    const double step = LevelWindowStep(maxWidth, MouseSensitivity());
    // Horizontal movement changes the width and vertical movement the center. With a step of 8,
    // going 10 pixels right adds 80 to the width and 5 pixels down adds 40 to the center.
    int32_t width = static_cast<int32_t>((point.x() - m_ptDragStart.x()) * step) + m_nDragWidth;
    int32_t center = static_cast<int32_t>((point.y() - m_ptDragStart.y()) * step) + m_nDragCenter;
    // Two separate steps instead of std::clamp, which is undefined when the minimum exceeds the
    // maximum; here the maximum would win.
    center = std::max(center, centerMin);
    center = std::min(center, centerMax);
    width = std::min(width, maxWidth);
    // Comes last, so the width is at least 1 even when maxWidth is 0.
    if (width <= 0) width = 1;

    if (phase == 1) {
        switch (target) {
        case 0:
            doc->SetCurrentFrameWindowLevel(center, width);
            // Painted at once so the image follows the mouse.
            repaint();
            break;
        case 1: doc->SetScoutWindowLevel(center, width); break;
        default: doc->SetScoutWindowLevelAt(static_cast<uint32_t>(scout), center, width); break;
        }
        return;
    }

    m_bLevelWindowDrag = false;
    switch (target) {
    case 0:
        // Moves go through SetCurrentFrameWindowLevel; only the release calls SetWindowLevelEx,
        // passing on whether Ctrl is set in m_keyMods at that time.
        if (doc->GetCurrentFrame()) doc->SetWindowLevelEx(center, width, m_keyMods.testFlag(Qt::ControlModifier));
        break;
    case 1: doc->SetScoutWindowLevel(center, width); break;
    default: doc->SetScoutWindowLevelAt(static_cast<uint32_t>(scout), center, width); break;
    }
}

// ---- Zoom ----------------------------------------------------------------------------------

void CVarloDICOMView::ZoomClickTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point)
{
    if (phase != 0 || !GetDocument()) return;
    const int under = TileFromPoint(point);
    if (under < 0) return;
    QPoint imagePos = point;
    // The image point is taken before the zoom changes, because the conversion depends on the
    // zoom. Centering on it after SetTileZoom keeps the clicked spot in view.
    ClientToImageClamped(under, imagePos);
    const int tile = ZoomTargetTile(point);
    if (tile < 0) return;
    const int l = ToolLayout();
    const double step = keys.testFlag(Qt::ControlModifier) ? -kZoomClickStep : kZoomClickStep;
    SetTileZoom(l, tile, ClampToolZoom(GetTileZoom(l, tile) + step), true);
    CenterOnImagePoint(imagePos);
}

void CVarloDICOMView::BeginZoomBand(const QPoint& point)
{
    CreateDragBuffers();
    // The band starts with zero size, so a click without a move leaves it empty.
    m_rcRubberBand.Set(point.x(), point.y(), point.x(), point.y());
    m_nDashPhase = 0;
    m_bZoomWindowDrag = true;
    m_ptDragStart = point;
    StartRubberBandTimer();
}

void CVarloDICOMView::DragZoomBand(const QPoint& point, const MCTile* clampTo)
{
    MCRect band;
    // The corners are sorted so the drag may go in any direction: from (100, 80) to (60, 120) the
    // band is 60, 80, 100, 120.
    band.Set(std::min(m_ptDragStart.x(), point.x()), std::min(m_ptDragStart.y(), point.y()),
             std::max(m_ptDragStart.x(), point.x()), std::max(m_ptDragStart.y(), point.y()));
    if (clampTo)
        band.ClampInto(clampTo->m_rcDest);
    m_rcRubberBand = band;
    m_ptLast = point;
}

// Leaves m_rcRubberBand as it is, because ZoomWindowTool calls ZoomToRubberBand right after this.
void CVarloDICOMView::EndZoomBand()
{
    m_bZoomWindowDrag = false;
    DeleteDragBuffers();
    KillRubberBandTimer();
    m_nDashPhase = 0;
}

void CVarloDICOMView::ZoomWindowTool(int phase, const QPoint& point)
{
    if (!GetDocument()) return;
    switch (phase) {
    case 0:
        // HitTestTile counts from 1 and gives 0 off the tiles, so a press there starts no band.
        if (HitTestTile(point) == 0) return;
        BeginZoomBand(point);
        return;
    case 1:
        DragZoomBand(point, GetTile(ToolLayout(), ZoomTargetTile(point)));
        return;
    default:
        // The release point is not read; the band of the last move counts.
        EndZoomBand();
        ZoomToRubberBand();
        // The band on screen goes even when it was too small to zoom.
        Redraw(false);
        return;
    }
}

void CVarloDICOMView::DrawRubberBand(QPainter& p, const MCRect& rect, int phase)
{
    const int a = rect.left, b = rect.top, c = rect.right, d = rect.bottom;
    if (c <= a || d <= b) return;
    // The remainder of a negative number is negative in C++, so 12 is added and the remainder
    // taken again: -1 becomes 11.
    phase = ((phase % 12) + 12) % 12;
    // Along a run, position s has colour by q = (s - phase) mod 12: 0 and 6 gaps, 1 to 5
    // white, 7 to 11 black.
    const auto colourAt = [phase](int s) {
        // With phase 3, position 0 gives 9 and is black, position 3 gives 0 and is a gap, position
        // 4 gives 1 and is white. Raising the phase moves the pattern forward along the run.
        const int q = ((s - phase) % 12 + 12) % 12;
        return q == 0 || q == 6 ? 0 : (q <= 5 ? 1 : 2);
    };
    struct Edge {
        int x, y, dx, dy, len;
    };
    const QPen pens[3] = {QPen(), QPen(Qt::white, 0), QPen(Qt::black, 0)};
    // Draws the edges as one run, with s counting on across the corner so the dashes do not
    // restart. Both runs below begin at the top-left pixel and end at the bottom-right one at the
    // same position, so their colours agree there: for 10 by 6 pixels, 10 + 5 - 1 and 6 + 9 - 1
    // are both 14.
    const auto drawRun = [&](std::initializer_list<Edge> edges) {
        int s = 0;
        for (const Edge& e : edges) {
            int i = 0;
            while (i < e.len) {
                const int colour = colourAt(s + i);
                int j = i + 1;
                while (j < e.len && colourAt(s + j) == colour) ++j;
                if (colour != 0) {
                    p.setPen(pens[colour]);
                    // Both ends of the line are drawn, hence j - 1 for the last pixel of this
                    // colour.
                    p.drawLine(e.x + e.dx * i, e.y + e.dy * i, e.x + e.dx * (j - 1), e.y + e.dy * (j - 1));
                }
                i = j;
            }
            s += e.len;
        }
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    // Top edge left to right, then down the right edge (column c - 1).
    drawRun({{a, b, 1, 0, c - a}, {c - 1, b + 1, 0, 1, d - 1 - b}});
    // Down the left edge, then along the bottom edge (row d - 1) left to right.
    drawRun({{a, b, 0, 1, d - b}, {a + 1, d - 1, 1, 0, c - 1 - a}});
    p.restore();
}

void CVarloDICOMView::DynamicZoomTool(int phase, const QPoint& point)
{
    if (!GetDocument()) return;
    switch (phase) {
    case 0: {
        const int under = TileFromPoint(point);
        if (under < 0) return;
        QPoint anchor = point;
        ClientToImageClamped(under, anchor);
        // The image point under the press stays the center for the whole drag; taking it anew at
        // each move would let the picture drift.
        m_ptSaved[0] = anchor;
        m_bDynamicZoomDrag = true;
        m_ptDragStart = point;
        return;
    }
    case 1: {
        const int tile = ZoomTargetTile(point);
        if (tile < 0) return;
        const int l = ToolLayout();
        // Client y grows downward, so start minus point is positive when the mouse goes up: 10
        // pixels up add 0.2.
        const double zoom = GetTileZoom(l, tile) + (m_ptDragStart.y() - point.y()) * kDynamicZoomPerPixel;
        SetTileZoom(l, tile, ClampToolZoom(zoom), true);
        CenterOnImagePoint(m_ptSaved[0]);
        // Each move adds to the zoom already set, so the start must follow. Movement past a zoom
        // limit is thereby dropped, and turning back takes effect at once.
        m_ptDragStart.setY(point.y());
        return;
    }
    default:
        m_bDynamicZoomDrag = false;
        Redraw(false);
        return;
    }
}

// ---- Color Picker - Probe ------------------------------------------------------------------

void CVarloDICOMView::ColorPickerTool(int phase, const QPoint& point) { PickColor(phase, point, false); }

void CVarloDICOMView::ColorPickerRightTool(int phase, const QPoint& point) { PickColor(phase, point, true); }

void CVarloDICOMView::PickColor(int phase, const QPoint& point, bool foreground)
{
    // A reference, so the code below sets and clears the flag of the button in use.
    bool& picking = foreground ? m_bPickingForeground : m_bPickingBackground;
    // The press only raises the flag; the pixel is read on moves and at the release.
    if (phase == 0) {
        picking = true;
        return;
    }
    CVarloDICOMDoc* doc = GetDocument();
    const int tile = HitTestTile(point) - 1;
    const ToolHandlers& h = RegisteredTools();
    if (doc && tile >= 0 && h.probePixelRGB) {
        QPoint p = point;
        ClientToImageClamped(tile, p);
        if (MCImage* image = doc->GetCurrentImage()) {
            const int position = doc->GetCurrentFrameIndex();   // made visible first
            IVLFrameShell* main = VLFrameShell();
            int32_t value = 0;
            uint8_t r = 0, g = 0, b = 0;
            if (h.probePixelRGB(*doc, position, p.x(), p.y(), main ? main->EyedropperRadius() : 0,
                                main ? main->EyedropperMode() : 0, value, r, g, b)) {
                // For a colour image the packed value of red 255, green 128, blue 0 is 16711680 +
                // 32768 = 16744448.
                const int bits = image->GetBitsPerPixel();
                // Grey and palette images keep the value, colour images the packed colour.
                if (bits != 8 && bits != 16 && !image->HasColorPalette()) value = r * 65536 + g * 256 + b;
                (foreground ? doc->m_nForegroundValue : doc->m_nBackgroundValue) = value;
                if (main) main->RefreshColorsPanes();
            }
        }
    }
    // Outside the test above, so the picking ends even when no pixel could be read.
    if (phase == 2) picking = false;
}
