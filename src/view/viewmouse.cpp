// Mouse input and tool dispatch of the image view: the button, move and key handlers, the
// cancel of a running tool, the cursor of every tool and the table through which the
// selection, annotation, measurement, crop and colour-picker tools join the dispatch.
#include "view/varlodicomview.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>

#include "app/base/toolstate.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "view/toolcursors.h"

namespace {

// X11 key symbol of the right Ctrl key, as Qt reports it in nativeVirtualKey.
constexpr quint32 kKeySymControlR = 0xffe4;

// An empty handler counts as "not handled" and gives false, so a chain of handlers falls through
// to the next one. The phase is 0 for a press, 1 for a move and 2 for a release.
bool RunHandler(const CVarloDICOMView::ToolPhaseHandler& h, CVarloDICOMView& view, int phase,
                Qt::KeyboardModifiers keys, const QPoint& point)
{
    return h ? h(view, phase, keys, point) : false;
}

// The button options of the running program; their defaults before the options are loaded.
struct ButtonOptions {
    int32_t right1 = 4, middle1 = 1, right2 = 4, middle2 = 0, right3 = 0, middle3 = 1;
};
// Read afresh on every call, so a changed option counts from the next button event on. Without
// g_pUserOptions the defaults of ButtonOptions stand.
ButtonOptions Options()
{
    ButtonOptions b;
    if (const MCUserOptions* o = g_pUserOptions) {
        b.right1 = o->m_nRightTool1;
        b.middle1 = o->m_nMiddleTool1;
        b.right2 = o->m_nRightTool2;
        b.middle2 = o->m_nMiddleTool2;
        b.right3 = o->m_nRightTool3;
        b.middle3 = o->m_nMiddleTool3;
    }
    return b;
}

// Only tool 21 has sub-modes. Every other tool gets 0, which its branch in the dispatch ignores.
int ZoomSubMode(int tool) { return tool == 21 ? AppShell().m_nZoomMode : 0; }

// Shift and Ctrl pick the cursor of the selection tools: both, Shift, Ctrl, neither.
int ByMode(bool shift, bool ctrl, int both, int add, int subtract, int plain)
{
    // The test for both keys must come first; after either single test, Shift with Ctrl would
    // never reach it.
    if (shift && ctrl) return both;
    if (shift) return add;
    if (ctrl) return subtract;
    return plain;
}

}  // namespace

CVarloDICOMView::MouseInputSetup::MouseInputSetup(CVarloDICOMView* view)
{
    // Moves without a button drive the probe, the multi-click tools and the cursor.
    view->setMouseTracking(true);
    // Space, Escape, Shift and Ctrl reach the key handlers only while the view has the focus. This
    // policy lets it take the focus by click as well as by Tab.
    view->setFocusPolicy(Qt::StrongFocus);
    // The zoom cursor shows when a limit is reached, whatever changed the zoom.
    QObject::connect(view, &CVarloDICOMView::zoomShown, view, [view] {
        // Tool 21 is the one tool whose cursor depends on the zoom factor, so the others need no
        // refresh here.
        if (AppShell().m_nCurrentTool == 21) view->RefreshCursor();
    });
}

// Translates the right (1) or middle (2) button into a tool to run while tool 1, 2 or 21 is
// current. With the defaults, tool 1 and the right button read 4, which gives tool 21 with
// sub-mode 2. On false the two output values are left untouched, so callers must not use them.
bool CVarloDICOMView::MapButtonTool(int tool, int button, int& mappedTool, int& mappedSubMode)
{
    const ButtonOptions o = Options();
    int value = -1;
    switch (tool) {
    case 1: value = button == 1 ? o.right1 : o.middle1; break;
    case 2: value = button == 1 ? o.right2 : o.middle2; break;
    case 21: value = button == 1 ? o.right3 : o.middle3; break;
    default: return false;
    }
    switch (value) {
    case 0: mappedTool = 1; mappedSubMode = 0; return true;
    case 1: mappedTool = 2; mappedSubMode = 0; return true;
    // Three option values share one tool: 2 becomes sub-mode 0 (click zoom), 3 becomes 1 (zoom
    // window) and 4 becomes 2 (dynamic zoom).
    case 2: case 3: case 4: mappedTool = 21; mappedSubMode = value - 2; return true;
    default: return false;   // negative (or unknown): the button keeps its own actions
    }
}

// Until a mouse event has been seen m_ptMouse means nothing, so the position is then taken from
// the system pointer and mapped into the view.
QPoint CVarloDICOMView::CursorClientPos() const
{
    return m_bMouseSeen ? m_ptMouse : mapFromGlobal(QCursor::pos());
}

bool CVarloDICOMView::IsUltrasoundDistance() { return CurrentUSRegion() != nullptr; }

bool CVarloDICOMView::ClientToTileImage(const QPoint& client, QPoint& imagePos)
{
    // HitTestTile counts tiles from 1 and gives 0 outside them, so after the subtraction -1 means
    // "no tile". In that case imagePos is not written.
    const int tile = HitTestTile(client) - 1;
    if (tile < 0) return false;
    // The conversion works in place: the client point goes in and the image point comes out of the
    // same variable.
    imagePos = client;
    return ClientToImageClamped(tile, imagePos);
}

bool CVarloDICOMView::AnnotationUnderPoint(const QPoint& client)
{
    QPoint p;
    // The annotation hit tests take image coordinates, so the client point has to be converted
    // first. A point outside the tiles has no annotation.
    if (!ClientToTileImage(client, p)) return false;
    return HitTestText(p) || HitTestDistance(p) || HitTestAngle(p) || HitTestArrow(p);
}

// ---- Buttons -------------------------------------------------------------------------------

void CVarloDICOMView::OnLButtonDown(Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->GetCurrentImage()) return;
    // In localizer views the press goes to the tool; elsewhere a press in another tile
    // only makes that tile's frame current.
    if (m_nViewMode != kModeLocalizer1 && m_nViewMode != kModeLocalizer3) {
        const int tile = TileFromPoint(point);
        if (tile >= 0 && tile != GetCurrentTile()) {
            // Tiles show consecutive frames: with first frame 4, a press in tile 2 goes to frame
            // 6. The press is used up by this, and the tool is not started.
            doc->GoToFrame(GetFirstFrame() + tile);
            // With the probe on, the button must count as down even after a tile change, because
            // the next move would otherwise end the probe. Without the probe it stays up.
            m_bLButtonDown = m_bProbe;
            return;
        }
    }
    // The old seed is dropped before the tool is called, so a seed stored during this press is not
    // wiped by the reset.
    doc->m_bSeedValid = false;
    doc->m_nSeedTool = 0;
    doc->m_ptSeed = QPoint(0, 0);
    m_bLButtonDown = true;
    // While the probe is on, the press only marks the button as down. No tool starts, and the
    // matching release ends the probe instead of reaching ToolButtonUp.
    if (!m_bProbe) {
        const int tool = AppShell().m_nCurrentTool;
        ToolButtonDown(tool, ZoomSubMode(tool), keys, point);
        RefreshCursor();
    }
}

void CVarloDICOMView::OnRButtonDown(Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->GetCurrentImage()) return;
    const int tile = TileFromPoint(point);
    // Unlike the left button, the right one changes the current tile in every view mode, localizer
    // views included.
    if (tile >= 0 && tile != GetCurrentTile()) {
        doc->GoToFrame(GetFirstFrame() + tile);
        m_bRButtonDown = m_bProbe;
        return;
    }
    doc->m_bSeedValid = false;
    doc->m_nSeedTool = 0;
    doc->m_ptSeed = QPoint(0, 0);
    m_bRButtonDown = true;
    const int tool = AppShell().m_nCurrentTool;
    int mapped = 0, subMode = 0;
    // A mapped button behaves as the left button would with the mapped tool. The switch further
    // down is reached only when there is no mapping, either because the tool has none or because
    // its option is negative or unknown.
    if (MapButtonTool(tool, 1, mapped, subMode)) {
        ToolButtonDown(mapped, subMode, keys, point);
        RefreshCursor();
        return;
    }
    ToolHandlers& h = RegisteredTools();
    switch (tool) {
    case 4:
        // The polygon is built over several clicks of the left button; the right button closes it,
        // and does so only while one is open.
        if (m_bPolygonSelecting && h.closePolygonSelection) h.closePolygonSelection(*this);
        break;
    case 12: ColorPickerRightTool(0, point); break;
    case 10:
        // Hit value 1 is the inside of the crop rectangle; 2 to 9 are its resize handles. Only a
        // press inside starts a move.
        if (m_bCropShown && HitTestCropRect(point) == 1) RunHandler(h.cropMove, *this, 0, keys, point);
        break;
    case 14: case 15: case 17: case 18: case 19: case 20:
        ShowContextMenu(point);
        // A popup takes the release with it: the button is up once the menu is gone.
        m_bRButtonDown = false;
        break;
    default: break;
    }
}

void CVarloDICOMView::OnMButtonDown(Qt::KeyboardModifiers keys, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->GetCurrentImage()) return;
    const int tile = TileFromPoint(point);
    if (tile >= 0 && tile != GetCurrentTile()) {
        doc->GoToFrame(GetFirstFrame() + tile);
        m_bMButtonDown = m_bProbe;
        return;
    }
    doc->m_bSeedValid = false;
    doc->m_nSeedTool = 0;
    doc->m_ptSeed = QPoint(0, 0);
    m_bMButtonDown = true;
    int mapped = 0, subMode = 0;
    // The middle button has no actions of its own: without a mapping the press only sets the
    // button flag and clears the seed.
    if (MapButtonTool(AppShell().m_nCurrentTool, 2, mapped, subMode)) {
        ToolButtonDown(mapped, subMode, keys, point);
        RefreshCursor();
    }
}

void CVarloDICOMView::OnLButtonUp(Qt::KeyboardModifiers keys, const QPoint& point)
{
    m_bLButtonDown = false;
    // A release that ends the probe returns here, since its press was never handed to a tool.
    if (m_bProbe) {
        m_bProbe = false;
        RefreshCursor();
        Redraw(false);
        return;
    }
    const int tool = AppShell().m_nCurrentTool;
    ToolButtonUp(tool, ZoomSubMode(tool), keys, point);
    RefreshCursor();
}

void CVarloDICOMView::OnRButtonUp(Qt::KeyboardModifiers keys, const QPoint& point)
{
    m_bRButtonDown = false;
    const int tool = AppShell().m_nCurrentTool;
    int mapped = 0, subMode = 0;
    // The mapping is worked out again from the current tool and options, not remembered from the
    // press. ToolButtonUp therefore looks at the drag flags before it looks at the tool it is
    // given.
    if (MapButtonTool(tool, 1, mapped, subMode)) {
        ToolButtonUp(mapped, subMode, keys, point);
        RefreshCursor();
        return;
    }
    if (tool == 12) {
        ColorPickerRightTool(2, point);
    } else if (tool == 10 && m_bCropMoving) {
        // The crop move ends here without a phase 2 call to its handler. m_nCursorId is set
        // together with the cursor because UpdateCursor compares against it to decide whether a
        // change is needed.
        m_bCropMoving = false;
        m_nCursorId = kCursorCrop;
        setCursor(VLToolCursor(kCursorCrop));
        DeleteDragBuffers();
    }
}

void CVarloDICOMView::OnMButtonUp(Qt::KeyboardModifiers keys, const QPoint& point)
{
    m_bMButtonDown = false;
    int mapped = 0, subMode = 0;
    if (MapButtonTool(AppShell().m_nCurrentTool, 2, mapped, subMode)) {
        ToolButtonUp(mapped, subMode, keys, point);
        RefreshCursor();
    }
}

// ---- Dispatch ------------------------------------------------------------------------------

void CVarloDICOMView::ToolButtonDown(int tool, int subMode, Qt::KeyboardModifiers keys, const QPoint& point)
{
    // This is phase 0 for all three buttons: the left one passes the current tool, the others the
    // tool that MapButtonTool gave. What a press starts is recorded in view flags, and OnMouseMove
    // and ToolButtonUp go by those.
    ToolHandlers& h = RegisteredTools();
    switch (tool) {
    case 1:
        if (GetDocument()) {
            // Moves go to PanMove as long as this flag is set. The remainders start at 0 so that
            // nothing left from an earlier drag enters this one.
            m_bPanning = true;
            m_ptDragStart = point;
            m_dPanRestX = m_dPanRestY = 0.0;
        }
        break;
    case 2: LevelWindowTool(0, point); break;
    case 3: RunHandler(h.rectangleSelect, *this, 0, keys, point); break;
    case 4: RunHandler(h.polygonSelect, *this, 0, keys, point); break;
    case 5: RunHandler(h.circleSelect, *this, 0, keys, point); break;
    case 6: RunHandler(h.ellipseSelect, *this, 0, keys, point); break;
    case 7: RunHandler(h.freeHandSelect, *this, 0, keys, point); break;
    case 8: RunHandler(h.magicWand, *this, 0, keys, point); break;
    case 9: RunHandler(h.eyedropper, *this, 0, keys, point); break;
    case 10: RunHandler(h.crop, *this, 0, keys, point); break;
    case 12: ColorPickerTool(0, point); break;
    case 14:
        // The handler depends on whether there is a current ultrasound region. OnMouseMove makes
        // the same choice again, so both must use the same test.
        RunHandler(IsUltrasoundDistance() ? h.measureDistanceUs : h.measureDistance, *this, 0, keys, point);
        break;
    case 15: RunHandler(h.measureAngle, *this, 0, keys, point); break;
    case 16:
        // A press with tool 16 stops the playback, and the grab must go with it, or the view would
        // go on taking every mouse event of the program.
        SetCinePlaying(0);
        ReleaseCineGrab();
        break;
    case 17: RunHandler(h.textAnnotation, *this, 0, keys, point); break;
    case 18: RunHandler(h.arrowAnnotation, *this, 0, keys, point); break;
    case 19:
        // The order is a priority: an arrow, distance or angle point under the cursor is taken
        // first, and the whole annotation moves only when all three return false. Putting
        // moveAnnotation earlier could keep points from being dragged.
        if (!RunHandler(h.moveArrowPoint, *this, 0, keys, point) &&
            !RunHandler(h.moveDistancePoint, *this, 0, keys, point) &&
            !RunHandler(h.moveAnglePoint, *this, 0, keys, point))
            RunHandler(h.moveAnnotation, *this, 0, keys, point);
        break;
    case 20: RunHandler(h.eraseAnnotation, *this, 0, keys, point); break;
    case 21:
        if (subMode == 0) ZoomClickTool(0, keys, point);
        else if (subMode == 1) ZoomWindowTool(0, point);
        else if (subMode == 2) DynamicZoomTool(0, point);
        break;
    default: break;   // 11, 13, 22: nothing in this view
    }
}

void CVarloDICOMView::ToolButtonUp(int tool, int subMode, Qt::KeyboardModifiers keys, const QPoint& point)
{
    ToolHandlers& h = RegisteredTools();
    // Running drags are ended by their flag, before the tool is considered. A pan started through
    // a mapped button thus ends properly although the current tool is another one, and its release
    // goes no further.
    if (m_bPanning && GetDocument()) {
        m_bPanning = false;
        Redraw(false);
        return;
    }
    if (m_bLevelWindowDrag) {
        LevelWindowTool(2, point);
        return;
    }
    switch (tool) {
    case 21:
        // The drag flag must agree with the sub-mode. A release without a drag, such as one after
        // a click zoom, falls through to the point handlers at the end.
        if (subMode == 1 && m_bZoomWindowDrag) {
            ZoomWindowTool(2, point);
            return;
        }
        if (subMode == 2 && m_bDynamicZoomDrag) {
            DynamicZoomTool(2, point);
            return;
        }
        break;
    case 3:
        // A selection is finished only if its press really started one; the flag guards against a
        // release that has no press behind it. The polygon tool has no case here because it goes
        // on from click to click.
        if (m_bRectSelecting) { RunHandler(h.rectangleSelect, *this, 2, keys, point); return; }
        break;
    case 5:
        if (m_bCircleSelecting) { RunHandler(h.circleSelect, *this, 2, keys, point); return; }
        break;
    case 6:
        if (m_bEllipseSelecting) { RunHandler(h.ellipseSelect, *this, 2, keys, point); return; }
        break;
    case 7:
        if (m_bFreeHandSelecting) { RunHandler(h.freeHandSelect, *this, 2, keys, point); return; }
        break;
    case 12: ColorPickerTool(2, point); return;
    case 10: RunHandler(h.crop, *this, 2, keys, point); return;
    case 19:
        if (m_bMovingAnnotation) {
            // The handler hands the new offset to the document and gives the dragged object
            // its old offset back (it stays the undo state); the drag ends here.
            RunHandler(h.moveAnnotation, *this, 2, keys, point);
            // The pointer is only cleared, not deleted: a moved annotation belongs to the list of
            // its frame.
            m_pEditAnnotation = nullptr;
            m_bMovingAnnotation = false;
            DeleteDragBuffers();
            Redraw(false);
            return;
        }
        break;
    case 18:
        // An arrow is drawn click by click, so the release after the first click must leave it
        // open. Without an arrow in progress the release may still end the drag of a point.
        if (m_bDrawingArrow) return;
        break;
    case 20: m_bErasing = false; return;
    case 15: RunHandler(h.measureAngle, *this, 2, keys, point); return;
    case 14: return;
    default: break;
    }
    // Reached by the tools that left the switch with break. The first handler that returns true
    // has dealt with the release, and the rest are not asked.
    if (!RunHandler(h.moveArrowPoint, *this, 2, keys, point) &&
        !RunHandler(h.moveDistancePoint, *this, 2, keys, point))
        RunHandler(h.moveAnglePoint, *this, 2, keys, point);
}

void CVarloDICOMView::OnMouseMove(Qt::KeyboardModifiers keys, const QPoint& point)
{
    ToolHandlers& h = RegisteredTools();
    // The probe outlives a mouse move only while the left button is held. Moving with Space alone
    // switches it off.
    if (m_bProbe && !m_bLButtonDown) {
        m_bProbe = false;
        RefreshCursor();
        Redraw(false);
    }
    // The probe texts follow the cursor.
    if (AppShell().m_nCurrentTool == 12) repaint();
    // While the probe is held no tool sees the move, even if one of the drag flags below is set.
    if (m_bProbe && m_bLButtonDown) {
        repaint();
        return;
    }
    // From here on the first flag that is set takes the move, and the later ones are not looked
    // at. A new drag mode needs its own place in this chain, and its flag has to be cleared in
    // ClearToolFlags too.
    if (m_bPanning) {
        PanMove(point);
    } else if (m_bLevelWindowDrag) {
        LevelWindowTool(1, point);
    } else if (m_bZoomWindowDrag) {
        ZoomWindowTool(1, point);
    } else if (m_bDynamicZoomDrag) {
        DynamicZoomTool(1, point);
    } else if (m_bRectSelecting) {
        RunHandler(h.rectangleSelect, *this, 1, keys, point);
    } else if (m_bCircleSelecting) {
        RunHandler(h.circleSelect, *this, 1, keys, point);
    } else if (m_bEllipseSelecting) {
        RunHandler(h.ellipseSelect, *this, 1, keys, point);
    } else if (m_bFreeHandSelecting) {
        RunHandler(h.freeHandSelect, *this, 1, keys, point);
    } else if (m_bPolygonSelecting) {
        RunHandler(h.polygonSelect, *this, 1, keys, point);
    } else if (m_bPickingBackground) {
        ColorPickerTool(1, point);
    } else if (m_bPickingForeground) {
        ColorPickerRightTool(1, point);
    } else if (m_bCropDrawing || m_bCropShown || m_bCropResizing) {
        // Both crop handlers get every move, so each has to tell for itself whether its drag is
        // running. A crop move starts only while the rectangle is shown, so m_bCropShown covers it
        // and m_bCropMoving needs no test.
        RunHandler(h.crop, *this, 1, keys, point);
        RunHandler(h.cropMove, *this, 1, keys, point);
    } else if (m_bMovingAnnotation) {
        RunHandler(h.moveAnnotation, *this, 1, keys, point);
    } else if (m_bDrawingArrow) {
        RunHandler(h.arrowAnnotation, *this, 1, keys, point);
    } else if (m_bErasing) {
        // nothing while the eraser is held
    } else if (m_bMeasuringDistance) {
        RunHandler(IsUltrasoundDistance() ? h.measureDistanceUs : h.measureDistance, *this, 1, keys, point);
    } else if (m_bMeasuringAngle) {
        RunHandler(h.measureAngle, *this, 1, keys, point);
    } else if (!RunHandler(h.moveArrowPoint, *this, 1, keys, point) &&
               !RunHandler(h.moveDistancePoint, *this, 1, keys, point)) {
        // With no drag flag set, the point handlers are asked in turn: arrow, distance, then
        // angle. They run on plain moves too, so they must return false when they have nothing to
        // do.
        RunHandler(h.moveAnglePoint, *this, 1, keys, point);
    }
    // Which cursor fits can change with every position, for example at a tile border or over a
    // crop handle.
    RefreshCursor();
}

namespace {

// One row of a popup: menu is the value ContextMenuAt returns, and id is the command sent to the
// parent when the row is chosen.
struct MenuItem {
    int menu;
    int id;
    const char* text;
};
// Rows appear in a popup in the order they have here, which is not always the order of their ids:
// 33239 stands before 33238.
constexpr MenuItem kContextMenuItems[] = {
    {199, 33232, "&Edit..."},
    {199, 33233, "&Delete"},
    {199, 33234, "&Add to all frames"},
    {206, 33235, "&Color..."},
    {206, 33236, "&Delete"},
    {206, 33237, "&Add to all frames"},
    {146, 33239, "&Font..."},
    {146, 33238, "&Color..."},
    {146, 33240, "&Delete"},
    {146, 33241, "&Add to all frames"},
    {544, 33449, "Enable &First Region"},
    {544, 33452, "Enable &Previous Region"},
    {544, 33451, "Enable &Next Region"},
    {544, 33450, "Enable &Last Region"},
    {544, 33454, "&View US Region Details..."},
};

}  // namespace

// Gives the popup for a point, or 0 for none. The measuring tools look for distances and angles
// first, tools 17 to 20 for texts and arrows first, so where two annotations overlap the kind that
// suits the tool decides which branch is taken.
int CVarloDICOMView::ContextMenuAt(int tool, const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->GetCurrentImage()) return 0;
    QPoint p;
    const bool onImage = ClientToTileImage(point, p);
    const auto typeAt = [&] {
        // Off the image p was never filled, so AnnotationAt must not be called; type 0 then
        // matches no menu.
        const MCAnnotationObject* o = onImage ? AnnotationAt(p) : nullptr;
        return o ? o->m_nType : 0;
    };
    const auto textOrArrowMenu = [&] {
        const int type = typeAt();
        // Type 1 is a text with menu 199 and type 2 an arrow with menu 206. Type 0 or a
        // measurement gives no menu, which can happen when the object found by AnnotationAt is of
        // another kind than the hit tests reported.
        return type == 1 ? 199 : type == 2 ? 206 : 0;
    };
    const auto measurementMenu = [&] {
        const int type = typeAt();
        return type == 3 || type == 4 ? 146 : 0;
    };
    const bool measurement = onImage && (HitTestDistance(p) || HitTestAngle(p));
    const bool textOrArrow = onImage && (HitTestText(p) || HitTestArrow(p));
    switch (tool) {
    case 14:
    case 15:
        if (measurement) return measurementMenu();
        // The region menu wins over texts and arrows: with the distance tool on an ultrasound
        // image, a point on a text gives 544, while a point on a distance gives 146.
        if (tool == 14 && doc->IsUltrasound()) return 544;
        return textOrArrow ? textOrArrowMenu() : 0;
    case 17:
    case 18:
    case 19:
    case 20:
        if (textOrArrow) return textOrArrowMenu();
        return measurement ? measurementMenu() : 0;
    default: return 0;
    }
}

void CVarloDICOMView::ShowContextMenu(const QPoint& point)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->GetCurrentImage()) return;
    QPoint p;
    if (ClientToTileImage(point, p)) {
        // The annotation under the cursor is selected before the popup opens, so that the
        // selection already matches when the commands' states are queried. A point that hits
        // nothing leaves the selection as it is.
        if (MCAnnotationObject* hit = AnnotationAt(p)) {
            MCEditableFrame* frame = GetCurrentFrame();
            if (ToolHandlers& h = RegisteredTools(); h.selectAnnotation) {
                h.selectAnnotation(*this, frame, hit);
            } else if (frame) {
                const MCAnnotationList& list = frame->m_Annotations;
                // The loop writes the flag of every object, so the others are deselected in the
                // same pass.
                for (int32_t i = 0; i < list.GetCount(); ++i)
                    if (MCAnnotationObject* o = list.GetAt(i)) o->m_bSelected = o == hit;
            }
            Redraw(false);
        }
    }
    const int menuId = ContextMenuAt(AppShell().m_nCurrentTool, point);
    if (menuId == 0) return;
    // exec runs the popup's own event loop and gives null when it is closed without a choice; no
    // command is sent then. Other events are handled meanwhile, so the view's state may differ
    // once it returns.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("Menu%1").arg(menuId));
    for (const MenuItem& item : kContextMenuItems) {
        if (item.menu != menuId) continue;
        QAction* action = menu.addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        // A popup follows its commands' update rules as the menus do.
        const MCCmdUI state = QueryParentCommandState(item.id);
        action->setEnabled(state.m_bEnabled);
        // Only commands whose update rule set a check state become checkable; the others stay
        // plain entries.
        if (state.m_bCheckSet) {
            action->setCheckable(true);
            action->setChecked(state.m_bChecked);
        }
    }
    // The commands go where the frame's menu commands go.
    if (QAction* chosen = menu.exec(mapToGlobal(point))) SendCommandToParent(chosen->data().toInt());
}

// Looks only at the current frame and expects image coordinates. It gives null without a document
// or a frame, which callers have to expect. The object found stays in the frame's list, so it must
// not be deleted through this pointer.
MCAnnotationObject* CVarloDICOMView::AnnotationAt(const QPoint& imagePos)
{
    MCEditableFrame* frame = GetDocument() ? GetCurrentFrame() : nullptr;
    return frame ? frame->m_Annotations.HitTest(imagePos) : nullptr;
}

MCAnnotationObject* CVarloDICOMView::AnnotationAtCursor()
{
    // p is the client position first and holds the image position after ClientToImageClamped.
    QPoint p = CursorClientPos();
    const int tile = HitTestTile(p) - 1;
    if (tile < 0 || !ClientToImageClamped(tile, p)) return nullptr;
    return AnnotationAt(p);
}

MCAnnotationObject* CVarloDICOMView::GetSelectedAnnotation()
{
    MCEditableFrame* frame = GetDocument() ? GetCurrentFrame() : nullptr;
    if (!frame) return nullptr;
    const MCAnnotationList& list = frame->m_Annotations;
    // If several annotations are selected, the first one in list order is returned.
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (MCAnnotationObject* o = list.GetAt(i); o && o->m_bSelected) return o;
    return nullptr;
}

// ---- Keys ----------------------------------------------------------------------------------

void CVarloDICOMView::OnKeyDown(int key, bool rightCtrl)
{
    // The conditional picks one of the two flags to assign to. It runs before the document test,
    // so the flags follow the keys even while no document is there.
    if (key == Qt::Key_Control) (rightCtrl ? m_bRightCtrlDown : m_bLeftCtrlDown) = true;
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift: RefreshCursor(); break;
    case Qt::Key_Space:
        // The probe does not start while a button is down, so it cannot cut into a running drag,
        // nor with tool 16, whose clicks belong to the playback.
        if (AppShell().m_nCurrentTool != 16 && !m_bLButtonDown && !m_bMButtonDown && !m_bRButtonDown) {
            m_bProbe = true;
            RefreshCursor();
        }
        break;
    case Qt::Key_Escape: {
        // These tests do not exclude each other: one Escape can drop an open polygon, the crop
        // rectangle and an unfinished annotation together.
        if (m_bPolygonSelecting) {
            m_bPolygonSelecting = false;
            m_rgnOutline.ClearOutline();
            Redraw(false);
        }
        if (m_bCropShown) {
            m_bCropShown = false;
            Redraw(false);
        }
        // An arrow or distance is unfinished after its first click, an angle after its first or
        // second. At any other count Escape deletes nothing. The test comes before the reset
        // below, which clears the very flags and the count it reads.
        const bool unfinished = ((m_bDrawingArrow || m_bMeasuringDistance) && m_nClickCount == 1) ||
                                (m_bMeasuringAngle && (m_nClickCount == 1 || m_nClickCount == 2));
        if (unfinished) {
            // An object still being drawn belongs to the view, so it is deleted here, and the
            // pointer is cleared at once so that a later cancel cannot delete it again.
            delete m_pEditAnnotation;
            m_pEditAnnotation = nullptr;
            m_bDrawingArrow = m_bMeasuringDistance = m_bMeasuringAngle = false;
            m_nClickCount = 0;
            DeleteDragBuffers();
            Redraw(false);
        }
        break;
    }
    default: break;
    }
}

void CVarloDICOMView::OnKeyUp(int key, bool rightCtrl)
{
    if (key == Qt::Key_Control) (rightCtrl ? m_bRightCtrlDown : m_bLeftCtrlDown) = false;
    RefreshCursor();
    // The release of any key ends the probe, not just that of Space; repeated releases are held
    // back in keyReleaseEvent.
    if (m_bProbe) {
        m_bProbe = false;
        Redraw(false);
    }
}

// ---- Cancel --------------------------------------------------------------------------------

void CVarloDICOMView::ClearToolFlags()
{
    // An arrow, distance or angle being drawn is the view's own; one being moved is its list's.
    const bool drawing = m_bDrawingArrow || m_bMeasuringDistance || m_bMeasuringAngle;
    const bool moving = m_bMovingAnnotation || m_bMovingArrowPoint || m_bMovingDistancePoint || m_bMovingAnglePoint;
    // Ownership can only be read from the flags, so this must come before they are cleared. If a
    // moving flag is set the object is still in its list, and deleting it would leave the list
    // with a dangling pointer.
    if (drawing && !moving) delete m_pEditAnnotation;
    m_pEditAnnotation = nullptr;

    m_bLButtonDown = m_bMButtonDown = m_bRButtonDown = false;
    m_bCropDrawing = m_bCropMoving = m_bCropResizing = m_bCropShown = false;
    m_bPanning = m_bZoomWindowDrag = m_bDynamicZoomDrag = false;
    m_bRectSelecting = m_bPolygonSelecting = m_bCircleSelecting = false;
    m_bEllipseSelecting = m_bFreeHandSelecting = false;
    m_bLevelWindowDrag = m_bMovingAnnotation = m_bDrawingArrow = false;
    m_bMeasuringDistance = m_bMeasuringAngle = false;
    m_bPickingBackground = m_bPickingForeground = m_bErasing = false;
    m_bMovingArrowPoint = m_bMovingDistancePoint = m_bMovingAnglePoint = false;
    m_bProbe = false;
    // Points count from 0, so -1 stands for "none"; the crop tile below uses -1 in the same way.
    m_nMovingPoint = -1;
    m_nSelectionMode = 0;
    m_nDashPhase = 0;
    m_rcXor.Set(-1, -1, -1, -1);
    m_nClickCount = 0;
    m_nCropHandle = 0;
    m_nCropTile = -1;
    m_dPanRestX = m_dPanRestY = 0.0;
    KillRubberBandTimer();

    // A grab from an earlier playback goes first, whatever the tool is now; with tool 16 a new one
    // is requested below.
    ReleaseCineGrab();
    const int tool = AppShell().m_nCurrentTool;
    if (tool == 16) {
        // While cine plays a click anywhere stops it: the view takes every click. The grab
        // waits for the rest of the cancel, which lets go of any grab the view holds.
        m_nCursorId = kCursorStop;
        setCursor(VLToolCursor(kCursorStop));
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The call is queued, so the tool, the visibility or a button may have changed by
                // the time it runs, and everything is tested again. With this as its context, the
                // call is dropped if the view is destroyed first.
                if (AppShell().m_nCurrentTool != 16 || !isVisible() || m_bLButtonDown || m_bRButtonDown || m_bMButtonDown)
                    return;
                grabMouse(VLToolCursor(kCursorStop));
                // Records that the grab is the playback's own; ReleaseCineGrab does nothing
                // without this flag.
                m_bCineGrab = true;
            },
            Qt::QueuedConnection);
    }
    if (GetDocument()) {
        // The types are those ContextMenuAt uses: 1 text, 2 arrow, 3 distance, 4 angle. Switching
        // to tool 15, for instance, asks for the first angle to be selected. For other tools type
        // stays 0 and no handler is called.
        int type = 0;
        switch (tool) {
        case 14: type = 3; break;
        case 15: type = 4; break;
        case 17: type = 1; break;
        case 18: type = 2; break;
        default: break;
        }
        ToolHandlers& h = RegisteredTools();
        if (type && h.selectFirstAnnotationOfType) h.selectFirstAnnotationOfType(*this, type);
    }
    // With tool 16 the stop cursor has been set above already.
    if (tool != 16) RefreshCursor();
}

void CVarloDICOMView::ReleaseCineGrab()
{
    if (!m_bCineGrab) return;
    // Another widget may have taken the mouse since, so it is released only if this view still
    // holds it. The flag is cleared either way.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    m_bCineGrab = false;
}

// ---- Cursor --------------------------------------------------------------------------------

int CVarloDICOMView::ChooseCursor()
{
    // Picks a cursor id without setting it. The order matters: probe, position and running drags
    // come before the tool. kCursorWindowDefault means the view has no cursor of its own, and
    // RefreshCursor then unsets it.
    if (!GetDocument()) return kCursorWindowDefault;
    if (m_bProbe) return kCursorSystemCross;
    const int tool = AppShell().m_nCurrentTool;
    const QPoint pos = CursorClientPos();
    // Tool 16 is left out because the grab makes the view responsible for the pointer outside its
    // area too.
    if (tool != 16 && !rect().contains(pos)) return kCursorSystemArrow;
    // The drag flags come before the tool because a mapped button can run another one: with tool 2
    // and a middle button option of 0, the drag pans and shows the open hand.
    if (m_bPanning) return kCursorOpenHand;
    if (m_bLevelWindowDrag) return kCursorLevelWindow;
    if (m_bZoomWindowDrag) return kCursorSystemCross;
    if (m_bDynamicZoomDrag) return kCursorDynamicZoom;

    const bool shift = m_keyMods.testFlag(Qt::ShiftModifier);
    const bool ctrl = m_keyMods.testFlag(Qt::ControlModifier);
    const auto overTile = [&] { return HitTestTile(pos) != 0; };
    switch (tool) {
    case 1:
        if (!overTile()) return kCursorSystemArrow;
        return m_bLButtonDown ? kCursorOpenHand : kCursorSystemCross;
    case 2: return overTile() ? kCursorLevelWindow : kCursorSystemArrow;
    case 3:
    case 5:
    case 6:
        // The tile is not tested here, so the cross also shows between tiles, unlike for tools 8
        // and 9.
        return ByMode(shift, ctrl, kCursorCrossIntersect, kCursorCrossAdd, kCursorCrossSubtract, kCursorSystemCross);
    case 4:
        return ByMode(shift, ctrl, kCursorPolygonIntersect, kCursorPolygonAdd, kCursorPolygonSubtract, kCursorPolygon);
    case 7:
        return ByMode(shift, ctrl, kCursorFreeHandIntersect, kCursorFreeHandAdd, kCursorFreeHandSubtract,
                      kCursorFreeHand);
    case 8:
        if (!overTile()) return kCursorSystemArrow;
        return ByMode(shift, ctrl, kCursorWandIntersect, kCursorWandAdd, kCursorWandSubtract, kCursorWand);
    case 9:
        if (!overTile()) return kCursorSystemArrow;
        return ByMode(shift, ctrl, kCursorEyedropperIntersect, kCursorEyedropperAdd, kCursorEyedropperSubtract,
                      kCursorEyedropper);
    case 10: {
        if (m_bCropMoving) return kCursorOpenHand;
        if (!m_bCropShown) return kCursorCrop;
        // The rectangle belongs to one tile; over any other tile, or beside them, there is nothing
        // to grip. The -1 brings the hit result to the same count from 0 as m_nCropTile.
        if (HitTestTile(pos) - 1 != m_nCropTile) return kCursorSystemArrow;
        // 1 is the inside, 2 to 9 are the corners and edges. Two handles that share a direction
        // add up to 11, such as 2 and 9 or 3 and 8.
        const int handle = HitTestCropRect(pos);
        switch (handle) {
        case 1: return kCursorCrop;
        case 2: case 9: return kCursorSizeNWSE;
        case 3: case 8: return kCursorSizeNS;
        case 4: case 7: return kCursorSizeNESW;
        case 5: case 6: return kCursorSizeWE;
        default: return kCursorSystemArrow;
        }
    }
    case 12: return overTile() ? kCursorColorPicker : kCursorSystemArrow;
    case 14:
    case 15:
        // With a current ultrasound region a measurement has to lie inside a region, so the arrow
        // shows elsewhere even over the image.
        if (IsUltrasoundDistance()) {
            QPoint p;
            if (!ClientToTileImage(pos, p) || !IsInUSRegion(p)) return kCursorSystemArrow;
        }
        return overTile() ? kCursorSystemCross : kCursorSystemArrow;
    case 16: return kCursorStop;
    case 17: return overTile() ? kCursorText : kCursorSystemArrow;
    case 18: return overTile() ? kCursorSystemCross : kCursorSystemArrow;
    case 19:
        if (!overTile()) return kCursorSystemArrow;
        return AnnotationUnderPoint(pos) ? kCursorPointingHand : kCursorSystemCross;
    case 20:
        if (!overTile()) return kCursorSystemArrow;
        return AnnotationUnderPoint(pos) ? kCursorEraser : kCursorEraserFilled;
    case 21: {
        if (!overTile()) return kCursorSystemArrow;
        const int subMode = AppShell().m_nZoomMode;
        if (subMode == 1) return kCursorSystemCross;
        if (subMode == 2) return kCursorDynamicZoom;
        if (subMode != 0) return kCursorSystemArrow;
        // The minus sign shows only for the left Ctrl key; either Ctrl zooms out on click.
        const bool leftCtrl = ctrl && (m_bLeftCtrlDown || !m_bRightCtrlDown);
        // The zoom is a floating-point value that may miss a limit by a rounding error, so the
        // limits are compared with a small tolerance.
        constexpr double eps = 1e-9;
        const double zoom = GetZoom();
        if (leftCtrl) return zoom <= kMinCommandZoom + eps ? kCursorZoomLimit : kCursorZoomOut;
        return zoom >= kMaxCommandZoom - eps ? kCursorZoomLimit : kCursorZoomIn;
    }
    default: return kCursorWindowDefault;   // 11, 13, 22 and unknown tools
    }
}

// Returns false if the view has no cursor of its own for this state. Nothing is set then, and the
// caller decides what to do with the old cursor. The id is stored in both cases, so that the next
// call compares with the right one.
bool CVarloDICOMView::UpdateCursor()
{
    const int id = ChooseCursor();
    if (id == kCursorWindowDefault) {
        m_nCursorId = id;
        return false;
    }
    // Every mouse move lands here: set the cursor only when it changes.
    if (id != m_nCursorId || !testAttribute(Qt::WA_SetCursor)) setCursor(VLToolCursor(id));
    m_nCursorId = id;
    return true;
}

void CVarloDICOMView::RefreshCursor()
{
    CVarloDICOMDoc* doc = GetDocument();
    // A document without frames gets the plain arrow whatever the tool is. No document at all
    // takes the other path, where ChooseCursor gives the default and the cursor is unset.
    if (doc && doc->GetFrameCount() == 0) {
        m_nCursorId = kCursorSystemArrow;
        setCursor(VLToolCursor(kCursorSystemArrow));
        return;
    }
    if (!UpdateCursor()) unsetCursor();
}

// ---- Qt events -----------------------------------------------------------------------------

void CVarloDICOMView::NoteMouseEvent(const QMouseEvent& event)
{
    // CursorClientPos and ChooseCursor read these members and not the event, so they must be up to
    // date before a handler refreshes the cursor.
    m_ptMouse = event.position().toPoint();
    m_bMouseSeen = true;
    m_keyMods = event.modifiers();
}

void CVarloDICOMView::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    NoteMouseEvent(*event);
    // A grab left from cine playback that ended without reaching this view goes now.
    if (m_bCineGrab && AppShell().m_nCurrentTool != 16) ReleaseCineGrab();
    // The keys that act on a tool, such as Escape and Space, should reach the view the user has
    // just clicked.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonDown(event->modifiers(), p); break;
    case Qt::RightButton: OnRButtonDown(event->modifiers(), p); break;
    case Qt::MiddleButton: OnMButtonDown(event->modifiers(), p); break;
    // Other buttons return before the accept below, which leaves the event to the base class.
    default: MCView::mousePressEvent(event); return;
    }
    event->accept();
}

void CVarloDICOMView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // Stored before the handlers run, because they end in RefreshCursor, which works from these
    // members.
    m_ptMouse = p;
    m_bMouseSeen = true;
    m_keyMods = event->modifiers();
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonUp(event->modifiers(), p); break;
    case Qt::RightButton: OnRButtonUp(event->modifiers(), p); break;
    case Qt::MiddleButton: OnMButtonUp(event->modifiers(), p); break;
    default: MCView::mouseReleaseEvent(event); return;
    }
    event->accept();
}

void CVarloDICOMView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    m_ptMouse = p;
    m_bMouseSeen = true;
    m_keyMods = event->modifiers();
    // Playback may have ended by a tool change elsewhere; the first move after it frees the mouse
    // for the other widgets.
    if (m_bCineGrab && AppShell().m_nCurrentTool != 16) ReleaseCineGrab();
    OnMouseMove(event->modifiers(), p);
    event->accept();
}

// Qt sends this event in place of the second press, but the release after it still arrives.
// ToolButtonUp can therefore run without a ToolButtonDown before it, and has to go by its drag
// flags.
void CVarloDICOMView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second press of a double click is not a tool press.
    event->accept();
}

void CVarloDICOMView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    Qt::KeyboardModifiers mods = event->modifiers();
    // The modifiers of the event need not contain the key that is just going down, so it is added
    // by hand. Otherwise the cursor for Shift or Ctrl could lag behind until the next event.
    if (key == Qt::Key_Shift) mods |= Qt::ShiftModifier;
    if (key == Qt::Key_Control) mods |= Qt::ControlModifier;
    m_keyMods = mods;
    const bool rightCtrl = key == Qt::Key_Control && event->nativeVirtualKey() == kKeySymControlR;
    OnKeyDown(key, rightCtrl);
    switch (key) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Space:
    case Qt::Key_Escape: event->accept(); break;
    // The four keys above stop here; everything else goes on to the base class.
    default: MCView::keyPressEvent(event); break;
    }
}

void CVarloDICOMView::keyReleaseEvent(QKeyEvent* event)
{
    const int key = event->key();
    Qt::KeyboardModifiers mods = event->modifiers();
    // The reverse of the press: the key being let go may still be among the event's modifiers and
    // is taken out, so that the cursor drops its Shift or Ctrl form at once.
    if (key == Qt::Key_Shift) mods &= ~Qt::KeyboardModifiers(Qt::ShiftModifier);
    if (key == Qt::Key_Control) mods &= ~Qt::KeyboardModifiers(Qt::ControlModifier);
    m_keyMods = mods;
    // Held Space repeats as release/press pairs: the probe stays on.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const bool rightCtrl = key == Qt::Key_Control && event->nativeVirtualKey() == kKeySymControlR;
    OnKeyUp(key, rightCtrl);
    // Releases go on to the base class for every key, including those whose press was kept here.
    MCView::keyReleaseEvent(event);
}

void CVarloDICOMView::enterEvent(QEnterEvent* event)
{
    m_ptMouse = event->position().toPoint();
    m_bMouseSeen = true;
    // Keys may have been pressed or let go while another window had the focus, so the present
    // state is asked for instead of relying on the last event seen.
    m_keyMods = QGuiApplication::queryKeyboardModifiers();
    RefreshCursor();
    MCView::enterEvent(event);
}
