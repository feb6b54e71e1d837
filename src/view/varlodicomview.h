#pragma once
// The image view of a DICOM document: lays the frames out in tiles, paints them with their
// corner texts and overlays, maps between client and image coordinates, zooms and scrolls.
// The views of the secondary windows derive from it; m_nViewMode tells the shared code which
// kind of view it serves. Mouse tools (viewmouse.cpp, viewnavtools.cpp) and ruler, grid and
// scout drawing (viewgrid.cpp, viewscout.cpp) are members too, in files of their own.
#include <QBasicTimer>
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/base/mdidocument.h"
#include "frame/region.h"
#include "mpr/core/cutline.h"
#include "view/tilelayout.h"

class CVarloDICOMDoc;
class MCAnnotationObject;
class MCEditableFrame;
class MCImage;
struct MCUSRegion;
class QPainter;
class QScrollBar;

// What the ruler frame needs to show for the current tile (computed by UpdateRulers).
struct MCRulerState {
    int32_t nHorzRange = 0;   // 0: the horizontal scroll bar is disabled
    int32_t nVertRange = 0;
    int32_t nPageWidth = 0;   // visible image columns
    int32_t nPageHeight = 0;  // visible image rows
    int32_t nHorzPos = 0;
    int32_t nVertPos = 0;
    int32_t nOriginX = 0;     // ruler origin in client pixels
    int32_t nOriginY = 0;
    double dZoom = 1.0;
};

class CVarloDICOMView : public MCView {
    Q_OBJECT
public:
    // View modes (m_nViewMode).
    enum : int32_t {
        kModeDocument = 1,
        kModeExtraContents = 2,
        kModeExtraExtended = 3,
        kModeExtraClone = 4,
        kModeLocalizer1 = 5,
        kModeLocalizer3 = 6,
        kModeCompare = 7,
        kModeMPR = 8,
        kMode4D = 11,
    };
    static constexpr int kTimerRubberBand = 31100;
    static constexpr double kMinCommandZoom = 0.2;
    static constexpr double kMaxCommandZoom = 8.0;

    explicit CVarloDICOMView(QWidget* parent = nullptr);
    ~CVarloDICOMView() override;
    // The document template's factory.
    static MCView* CreateObject() { return new CVarloDICOMView; }

    // The view's DICOM document, or null.
    CVarloDICOMDoc* GetDocument() const;

    // ---- What other parts paint and do through the view ----
    // A tool handler: phase 0 press, 1 move, 2 release; returns whether it took the event
    // (handlers that cannot decline return true). The selection, annotation, measurement and
    // crop tools register here, with the document services the view's own tools borrow; an
    // empty slot makes its tool do nothing.
    using ToolPhaseHandler =
        std::function<bool(CVarloDICOMView& view, int phase, Qt::KeyboardModifiers keys, const QPoint& point)>;
    struct ToolHandlers {
        ToolPhaseHandler rectangleSelect;     // tool 3
        ToolPhaseHandler polygonSelect;       // 4
        ToolPhaseHandler circleSelect;        // 5
        ToolPhaseHandler ellipseSelect;       // 6
        ToolPhaseHandler freeHandSelect;      // 7
        ToolPhaseHandler magicWand;           // 8 (press only)
        ToolPhaseHandler eyedropper;          // 9 (press only)
        ToolPhaseHandler crop;                // 10
        ToolPhaseHandler cropMove;            // 10, right button inside the crop rectangle
        ToolPhaseHandler measureDistance;     // 14
        ToolPhaseHandler measureDistanceUs;   // 14 on an ultrasound region
        ToolPhaseHandler measureAngle;        // 15
        ToolPhaseHandler textAnnotation;      // 17 (press only)
        ToolPhaseHandler arrowAnnotation;     // 18
        ToolPhaseHandler moveArrowPoint;      // 19, in this order until one takes the press
        ToolPhaseHandler moveDistancePoint;
        ToolPhaseHandler moveAnglePoint;
        ToolPhaseHandler moveAnnotation;      // 19 otherwise; phase 2 hands the offset to the document
        ToolPhaseHandler eraseAnnotation;     // 20
        // The document's pixel probe of the colour picker: the frame at a display position
        // sampled at an image point over a neighbourhood (0 the pixel alone) with a statistic;
        // the value in modality units and the colour. False without frame or image.
        std::function<bool(CVarloDICOMDoc& doc, int position, int x, int y, int size, int statistic,
                           int32_t& value, uint8_t& red, uint8_t& green, uint8_t& blue)>
            probePixelRGB;
        // Right button with tool 4 while a polygon is drawn.
        std::function<void(CVarloDICOMView& view)> closePolygonSelection;
        // Makes an annotation of the frame the only selected one and takes over its style
        // (without it the selected flags are set directly).
        std::function<void(CVarloDICOMView& view, MCEditableFrame* frame, MCAnnotationObject* annotation)>
            selectAnnotation;
        // The cancel command: the annotation type the new tool works on (1 text, 2 arrow,
        // 3 distance, 4 angle) becomes the selected one.
        std::function<void(CVarloDICOMView& view, int type)> selectFirstAnnotationOfType;
    };
    // Slots filled by the parts that draw selections, annotations and measurements and that
    // print; an empty slot draws or does nothing.
    using TilePainter = std::function<void(CVarloDICOMView& view, QPainter& p, int position, int tile)>;
    struct Hooks {
        TilePainter keptSelections;       // kept selections and ultrasound regions, inside the tile's clip
        TilePainter annotations;          // texts, arrows, distances, angles (not while one is moved)
        // The animated outline of the current selections over the painted view, with the dash phase;
        // returns the widget rectangle it covers (empty when nothing was drawn).
        std::function<QRect(CVarloDICOMView& view, QPainter& p, int phase)> selectionOutlines;
        std::function<void(CVarloDICOMView& view)> print;          // File > Print (57607, 57608)
        std::function<void(CVarloDICOMView& view)> printPreview;   // File > Print Preview (57609)
        ToolHandlers tools;
    };
    // The one registry shared by every view.
    static Hooks& RegisteredHooks();
    // Parts the view cannot link add their commands to every new view's command map here.
    static std::vector<std::function<void(CVarloDICOMView&)>>& CommandBuilders();

    // ---- Painting ----
    // The whole paint (background, every tile of the current layout) into any painter over a
    // client rectangle; paintEvent, drag buffers, exports and tests all go through it.
    void PaintInto(QPainter& p, const QRect& client);
    // The current view painted into a new client-sized image.
    QImage RenderToImage();
    virtual void DrawTiles(QPainter& p, int layout);
    void DrawTileImage(QPainter& p, int position, double textScale, const MCRect& dest, const MCTile& tile);
    void Redraw(bool bErase) override;

    // ---- Reset, layouts ----
    void ResetView(bool fit) override;
    void RecalcLayout(int redraw) override;
    virtual void RecalcLayoutFit(bool redraw);
    void SetTilesLayout(int rows, int columns, int firstTileSize) override;
    virtual void SetTilesMode(int mode);
    void SetupOverviewLayout();
    void SelectLayout(int n) override;
    int GetCurrentLayoutIndex() const;
    MCTileLayout* GetLayout(int n) const;
    MCTileLayout* GetCurrentLayout() const { return GetLayout(GetCurrentLayoutIndex()); }
    MCTile* GetTile(int l, int n) const;
    int GetTileCount(int l) const;
    int GetCurrentTileCount() const;
    // First display position of the current layout (the document pages through these).
    int GetFirstFrame() const;
    void SetFirstFrame(int n);
    virtual int GetCurrentTileOf(int l);
    virtual int GetCurrentTile();
    // Tile index + 1 of the tile whose destination contains the point; 0 for none.
    virtual int HitTestTile(const QPoint& client);
    virtual int HitTestTileAtCursor();
    // Tile whose tile rectangle holds the point strictly inside; -1 for none.
    int TileFromPoint(const QPoint& client);
    void SyncLayoutsToCurrentFrame();
    virtual void UpdateRulers();
    // The ruler state of the current tile; false without document or tile.
    bool ComputeRulerState(MCRulerState& state);
    MCTileLayoutSet& LayoutSet(int n) { return m_layoutSets[static_cast<size_t>(n)]; }

    // ---- Coordinates ----
    void ClientToImage(int n, QPoint& point);
    bool ClientToImageClamped(int n, QPoint& point);
    void ImageToClient(int n, int& x, int& y);
    void ImageRectToClient(int n, MCRect& rect);
    bool ClientRectToImage(int n, MCRect& rect);
    bool GetCursorImagePos(QPoint& imagePos);
    bool ClipLineToImage(QPoint& start, QPoint& end);
    void CenterOnImagePoint(const QPoint& imagePos);

    // ---- Sizes and zoom ----
    void GetTileSize(int n, MCRect& rect);
    void GetTileImageSize(int n, MCRect& rect);
    double GetTileZoom(int l, int n) const;
    double GetZoom() const override;
    void SetTileZoom(int l, int n, double zoom, bool redraw);
    void SetZoom(double zoom, bool redraw) override;
    double GetFitZoom(int l, int n) const;
    double GetFitWidthZoom(int l, int n) const;
    double GetFitHeightZoom(int l, int n) const;
    void EnlargeToFit();
    void ShrinkToFit();
    // The application's zoom policy over the current layout (fit, enlarge or shrink to fit,
    // kept zoom or 1.0).
    void ApplyZoomPolicy();
    void ZoomToRubberBand();
    // View > Zoom commands.
    void OnZoomActualSize();
    void OnZoomIn();
    void OnZoomOut();
    void OnFitOnScreen() override;
    void OnFitWidth();
    void OnFitHeight();

    // ---- Scrolling ----
    void GetTileScrollPos(int l, int n, QPoint& pos);
    void ScrollTile(int l, int n, int dx, int dy);
    void ScrollCurrentTile(int dx, int dy);

    // ---- Drag buffers (client-sized images) ----
    void CreateBackBuffer();
    void DeleteBackBuffer();
    void CreateDragBuffers();
    // For the move-annotation drag (m_bMovingAnnotation set, the moved annotation already made
    // the only selected one): both buffers hold the view without annotations, the work buffer
    // then gets every tile's annotations and is shown.
    void CreateAnnotationDragBuffers();
    void DeleteDragBuffers();
    // Shows the work buffer on the screen at once (it stays shown until the next Redraw).
    void PresentWorkBuffer();
    void StartRubberBandTimer();
    void KillRubberBandTimer();

    // ---- Timer, frame scroll bar, current frame ----
    void OnTimer(int id) override;
    void UpdateScrollBar();
    // The frame scroll bar's codes: 0 line up, 1 line down, 2 page up, 3 page down,
    // 4 thumb position, 5 thumb track, 6 top, 7 bottom, 8 end scroll.
    void OnVScroll(int code, int thumbPos);
    QScrollBar* FrameScrollBar() const { return m_pFrameScrollBar; }
    MCEditableFrame* GetCurrentFrame();
    MCEditableFrame* GetFrameAt(int n);
    MCImage* GetCurrentImage();

    // ---- Annotation, ultrasound region and crop hit tests ----
    // Image-point tests over the annotations of the current frame.
    bool HitTestText(const QPoint& imagePos);
    bool HitTestArrow(const QPoint& imagePos);
    bool HitTestDistance(const QPoint& imagePos);
    bool HitTestAngle(const QPoint& imagePos);
    // Client-point tests: within 3 pixels of a point of an arrow, distance or angle.
    bool HitTestArrowPoint(const QPoint& client);
    bool HitTestDistancePoint(const QPoint& client);
    bool HitTestAnglePoint(const QPoint& client);
    bool HitTestTextAtCursor();
    bool HitTestArrowAtCursor();
    bool HitTestDistanceAtCursor();
    bool HitTestAngleAtCursor();
    bool HitTestArrowPointAtCursor();
    bool HitTestDistancePointAtCursor();
    bool HitTestAnglePointAtCursor();
    // Inside the current ultrasound region of the current file (bounds included).
    bool IsInUSRegion(const QPoint& imagePos);
    bool IsCursorInUSRegion();
    // The client point in image pixels of tile n, clamped into the current ultrasound region;
    // true only when it lay inside.
    bool ClientToUSRegion(int n, QPoint& point);
    // 0 outside the shown crop rectangle, 1 inside, 2 to 9 the corners and edge middles.
    int HitTestCropRect(const QPoint& client);

    // ---- Tools ----
    void OnCancelTool() override;
    void UpdateSelectionAnimation() override;
    // After a selection tool changed a selection: every view's animation follows.
    void UpdateToolPanes();
    // Sends a command to the view's frame the way a child window tells its parent.
    bool SendCommandToParent(int id);
    // The state the command's update rule gives it along the same route, as a menu shows it.
    MCCmdUI QueryParentCommandState(int id);

    // ---- Fields ----
    QColor m_clrBackground;
    QImage m_bmpWork;    // first drag buffer
    QImage m_bmpSaved;   // second drag buffer: the painted client area when a drag started
    bool m_bPresentWork = false;
    // The zoom is still the fitting one the policy gave at the last reset: a resize fits again,
    // since a new child frame takes its final size (a maximised main window, its bars and
    // rulers) only after its document loaded. Any other zoom change clears it.
    bool m_bPolicyZoom = false;
    bool m_bApplyingPolicy = false;
    // The last full paint without the outline: a tick redraws the outline over it, and only
    // inside m_rcOutline, the rectangle the outline covered at that paint.
    QImage m_imgPaintCache;
    bool m_bPaintCacheValid = false;
    bool m_bOutlineTick = false;   // the pending paint was asked for by the tick alone
    QRect m_rcOutline;
    std::array<MCTileLayoutSet, 3> m_layoutSets;
    // The layout set (0 single image, 1 tiles) and the layout of the tiles set are the shell's
    // mode and layout fields of MCView, under the names the view code uses.
    int& m_nLayoutSet = MCView::m_nMode;
    int& m_nLayoutIndex = MCView::m_nCurrentLayout;
    int32_t m_nViewMode = kModeDocument;

    // Mouse tool state: declared here, set by the tools, cleared by ClearToolFlags.
    bool m_bLButtonDown = false;
    bool m_bMButtonDown = false;
    bool m_bRButtonDown = false;
    bool m_bCropDrawing = false;
    bool m_bCropMoving = false;
    bool m_bCropResizing = false;
    bool m_bCropShown = false;
    bool m_bPanning = false;
    bool m_bZoomWindowDrag = false;
    bool m_bDynamicZoomDrag = false;
    bool m_bSelectionAnimated = false;
    bool m_bRectSelecting = false;
    bool m_bPolygonSelecting = false;
    bool m_bCircleSelecting = false;
    bool m_bEllipseSelecting = false;
    bool m_bFreeHandSelecting = false;
    bool m_bLevelWindowDrag = false;
    bool m_bMovingAnnotation = false;
    bool m_bDrawingArrow = false;
    bool m_bMeasuringDistance = false;
    bool m_bMeasuringAngle = false;
    bool m_bPickingBackground = false;
    bool m_bPickingForeground = false;
    bool m_bErasing = false;
    bool m_bProbe = false;
    bool m_bScrollTracking = false;
    bool m_bMovingArrowPoint = false;
    bool m_bMovingDistancePoint = false;
    bool m_bMovingAnglePoint = false;
    int32_t m_nMovingPoint = -1;
    int32_t m_nDashPhase = 0;
    MCRect m_rcRubberBand;
    QPoint m_ptDragStart;
    QPoint m_ptLast;
    QPoint m_ptSaved[3];
    int32_t m_nClickCount = 0;
    MCRegion m_rgnOutline;
    MCRect m_rcCrop;
    MCRect m_rcCropPrev;
    int32_t m_nCropHandle = 0;
    int32_t m_nCropTile = -1;
    MCRect m_rcShape;
    MCRect m_rcXor{-1, -1, -1, -1};
    int32_t m_nSelectionMode = 0;
    int32_t m_nShapeRadiusX = 0;
    int32_t m_nShapeRadiusY = 0;
    int32_t m_nDragCenter = 0;
    // The cut-line group and line the view keeps for drawing; emptied when a tool is cancelled.
    MCCutLineGroup m_CutLineGroup;
    MCCutLine m_CutLine;
    int32_t m_nDragWidth = 0;
    MCAnnotationObject* m_pEditAnnotation = nullptr;
    QPoint m_ptEditOffset;
    int32_t m_nMeasurementUnits = 0;   // 0 mm, 1 cm, 2 pixels, 3 ultrasound region units
    // Sets the units; the ruler frame around the view and the view are redrawn in them.
    void SetMeasurementUnits(int32_t units);
    // Whether the header of the current display position (a visible one made current first)
    // has ultrasound regions.
    bool CurrentHeaderHasUSRegions();

    // Mouse input, tool dispatch, cursors and navigation tools.
    // Clears every mouse tool flag and drag state (the cancel command runs it first).
    void ClearToolFlags();

    // The tool table (part of the view's one registry).
    static ToolHandlers& RegisteredTools() { return RegisteredHooks().tools; }

    // ---- Dispatch ----
    void ToolButtonDown(int tool, int subMode, Qt::KeyboardModifiers keys, const QPoint& point);
    void ToolButtonUp(int tool, int subMode, Qt::KeyboardModifiers keys, const QPoint& point);
    // The tool a right (button 1) or middle (button 2) press runs while tool is current, from
    // the user options; false when the button has no tool there.
    static bool MapButtonTool(int tool, int button, int& mappedTool, int& mappedSubMode);
    // Sets the cursor for the current state; false when it leaves it to the window.
    virtual bool UpdateCursor();
    // The cursor id UpdateCursor sets (kCursorWindowDefault when it declines).
    int ChooseCursor();
    // The cursor rule of the whole view: the arrow for a document without frames, else
    // UpdateCursor, else the window's cursor.
    void RefreshCursor();
    // The right-button popup of tools 14, 15 and 17 to 20 at a client point.
    void ShowContextMenu(const QPoint& point);
    // The popup that point would open for tool: 146 measurement, 199 text, 206 arrow,
    // 544 ultrasound regions, 0 none.
    int ContextMenuAt(int tool, const QPoint& point);
    // The annotation of the current frame hit at an image position, or null.
    virtual MCAnnotationObject* AnnotationAt(const QPoint& imagePos);
    // The same at the mouse cursor (converted in the tile under it), or null.
    virtual MCAnnotationObject* AnnotationAtCursor();
    // The first selected annotation of the current frame, or null.
    MCAnnotationObject* GetSelectedAnnotation();
    // The client position of the mouse as last seen by the view.
    QPoint CursorClientPos() const;

    // ---- Message handlers ----
    void OnLButtonDown(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnLButtonUp(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnRButtonDown(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnRButtonUp(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnMButtonDown(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnMButtonUp(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnMouseMove(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnKeyDown(int key, bool rightCtrl);
    void OnKeyUp(int key, bool rightCtrl);

    // ---- Navigation tools ----
    void PanMove(const QPoint& point);
    void LevelWindowTool(int phase, const QPoint& point);
    void ZoomClickTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void ZoomWindowTool(int phase, const QPoint& point);
    // The zoom window's band: started at a point, dragged to a point (kept inside clampTo's
    // destination when given), ended before the zoom is applied.
    void BeginZoomBand(const QPoint& point);
    void DragZoomBand(const QPoint& point, const MCTile* clampTo);
    void EndZoomBand();
    void DrawRubberBand(QPainter& p, const MCRect& rect, int phase);
    void DynamicZoomTool(int phase, const QPoint& point);
    // Tool 12: the left button picks the document's background value, the right its foreground.
    void ColorPickerTool(int phase, const QPoint& point);
    void ColorPickerRightTool(int phase, const QPoint& point);

    // ---- Selection tools (viewselecttools.cpp) ----
    // The mode of Shift and Ctrl at a press: 0 new, 1 add (Shift), 2 intersect (both), -1 subtract (Ctrl).
    static int SelectionModeOf(Qt::KeyboardModifiers keys);
    void RectangleSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void CircleSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void EllipseSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void FreeHandSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void PolygonSelectTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    void ClosePolygonSelection();
    // Both act at the press point.
    void MagicWandTool(Qt::KeyboardModifiers keys, const QPoint& point);
    void EyedropperTool(Qt::KeyboardModifiers keys, const QPoint& point);
    // Fills the selection tools' slots of the registry.
    static void RegisterSelectionTools(ToolHandlers& tools);

    // ---- Crop tool (viewcroptool.cpp) ----
    // Left button: drags out the crop rectangle, resizes it by a handle, applies it with a
    // click inside and drops it with a click outside.
    void CropTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    // Right button inside the shown rectangle: moves it, stopping at the image border.
    void CropMoveTool(int phase, const QPoint& point);
    // The yellow outline and its eight handles over tile m_nCropTile.
    void DrawCropRectangle(QPainter& p);
    // Fills the crop tool's slots of the registry.
    static void RegisterCropTools(ToolHandlers& tools);
    // ---- Annotation and measurement tools (viewannotationtools.cpp) ----
    // Tool 17 at the press: the Add Annotation dialog, then its text at the press point
    // (with the dialog, in overlays/viewtexttool.cpp, which registers it).
    void TextAnnotationTool(const QPoint& point);
    // Tools 18 and 14: two clicks; each returns whether the line is still being drawn.
    bool ArrowAnnotationTool(int phase, const QPoint& point);
    bool MeasureDistanceTool(int phase, const QPoint& point);
    // Tool 14 on an ultrasound image with a current region; Ctrl keeps the line upright or level
    // where the region's two units differ.
    bool MeasureDistanceUsTool(int phase, Qt::KeyboardModifiers keys, const QPoint& point);
    // Tool 15: three clicks (vertex, end of the first arm, end of the second).
    void MeasureAngleTool(int phase, const QPoint& point);
    // Tool 19: the three point movers are offered a press first (each returns whether it took
    // it or is moving a point), then the whole-annotation move.
    void MoveAnnotationTool(int phase, const QPoint& point);
    bool MoveArrowPointTool(int phase, const QPoint& point);
    bool MoveDistancePointTool(int phase, const QPoint& point);
    bool MoveAnglePointTool(int phase, const QPoint& point);
    // Tool 20.
    void EraseAnnotationTool(int phase, const QPoint& point);
    // New objects on the current frame's image (owned by the caller); null without frame,
    // image or memory. The region is the 1-based ultrasound region, 0 for none.
    MCAnnotationObject* NewArrowAnnotation(const QPoint& first, const QPoint& second);
    MCAnnotationObject* NewDistanceMeasurement(const QPoint& first, const QPoint& second, int64_t region);
    MCAnnotationObject* NewAngleMeasurement(const QPoint& vertex, const QPoint& second, const QPoint& third);
    // Draws every tile's annotations (the object being drawn included) over a painter.
    void DrawAnnotationsInto(QPainter& p);
    // Fills the annotation and measurement tools' slots of the registry (all but the text tool's).
    static void RegisterAnnotationTools(ToolHandlers& tools);

    // Window change per client pixel of a level-window drag.
    static double LevelWindowStep(int32_t maxWidth, int32_t sensitivity);
    // A zoom kept within the tools' limits 0.2 to 8 (not finite: the nearer limit).
    static double ClampToolZoom(double zoom);
    // Image pixels a pan moves for delta client pixels; rest carries the client pixels not
    // yet consumed (less than one image pixel's worth) to the next move.
    static int32_t PanStep(int32_t delta, double zoom, double& rest);

    // Cursor last set by UpdateCursor (a resource number, a system id or kCursorWindowDefault).
    int32_t m_nCursorId = 0;
    double m_dPanRestX = 0.0;
    double m_dPanRestY = 0.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    // Keeps the position and keys of a mouse event, as every mouse handler of the view does.
    void NoteMouseEvent(const QMouseEvent& event);

private:
    // The route of SendCommandToParent: the child frame's route and the main frame, or this view
    // and its document outside a child frame.
    std::vector<IVLCommandTarget*> ParentCommandTargets();
    // Switches on mouse tracking and key focus as the view is built and follows zoom changes
    // with the cursor (a member, so the view's constructor needs no call of its own).
    struct MouseInputSetup {
        explicit MouseInputSetup(CVarloDICOMView* view);
    };
    int LevelWindowTarget(const QPoint& point, int& scout);
    // Layout index the zoom operations take.
    int ToolLayout() const;
    // The tile the zoom tools act on: the one under the point in localizer views, else the
    // current tile.
    int ZoomTargetTile(const QPoint& point);
    bool IsUltrasoundDistance();
    void PickColor(int phase, const QPoint& point, bool foreground);
    // A client point in image pixels of the tile under it; false over no tile.
    bool ClientToTileImage(const QPoint& client, QPoint& imagePos);
    // A text, distance, angle or arrow lies under the client point.
    bool AnnotationUnderPoint(const QPoint& client);
    void ReleaseCineGrab();
    // The start of a selection shape: the mode from the keys, no outline, the ants stopped.
    void BeginSelectionShape(Qt::KeyboardModifiers keys, bool redrawWhenNew);
    // The saved picture with a shape drawn over it in inverted colours, shown at once.
    void ShowShapeFeedback(const std::function<void(QPainter&)>& draw);
    // The end of a shape that changed the selection: panes, animation, repaint.
    void FinishSelectionShape();
    void SimilarityTool(bool wand, Qt::KeyboardModifiers keys, const QPoint& point);
    // The end of a crop rectangle: no tile, no drag buffers, no capture, the press over.
    void DropCropRectangle();
    // The saved picture with the crop rectangle drawn over it, shown at once.
    void ShowCropFeedback();
    // The annotation of a type (2 to 4) with a point under a press of the move tool, and the
    // press in image pixels; null for none.
    MCAnnotationObject* PointUnderPress(int type, const QPoint& client, QPoint& imagePos);
    // Point index of the annotation starts moving with the flag; it becomes the only selected one.
    void StartPointMove(MCAnnotationObject* annotation, int index, const QPoint& client, bool& moving);
    // After the release handed the points to the document: nothing is moved any more.
    void EndPointMove(bool& moving);
    // The arrow and distance point movers (type 2 or 3, with their flag).
    bool MoveLinePointTool(int type, bool& moving, int phase, const QPoint& point);
    // Frees the arrow, distance or angle being drawn and ends its clicks.
    void EndDrawnAnnotation();
    // The second click of a distance: a measurement when it has a length, else a deselection.
    void FinishDistanceMeasurement();

    MouseInputSetup m_mouseInputSetup{this};
    QPoint m_ptMouse{-1, -1};
    bool m_bMouseSeen = false;
    // Shift and Ctrl as the last mouse or key event gave them.
    Qt::KeyboardModifiers m_keyMods;
    bool m_bLeftCtrlDown = false;
    bool m_bRightCtrlDown = false;
    bool m_bCineGrab = false;

public:
    // Ruler frame hand-over, grid and scout lines.
    // Hands the current tile's ruler and scroll state to the ruler frame around the view.
    void ApplyRulerState(const MCRulerState& state);
    // The grid over tile `tile` (when the child frame's grid flag is set).
    void DrawGrid(QPainter& p, int tile);
    // The scout outlines over tile `tile` of a localizer view.
    void DrawScoutLines(QPainter& p, int tile);

signals:
    // The view's zoom after a tile's zoom changed (the secondary windows show it in their combos).
    void zoomShown(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The client rectangle the layouts divide: the widget less the frame scroll bar.
    QRect ClientRect() const;
    // Image size the layouts are sized for (the scout's in localizer views).
    void GetLayoutImageSize(uint32_t& width, uint32_t& height);
    void ShowZoomValue(double zoom);
    void OnMouseWheelDelta(int delta, const QPoint& client);

private:
    void BuildCommandMap();
    // The annotation type (1 text .. 4 angle) under an image point of the current frame.
    int AnnotationTypeAt(const QPoint& imagePos);
    // The cursor in image pixels of the tile under it; false over no tile.
    bool CursorInTile(QPoint& imagePos);
    // An annotation point of the given type within 3 pixels of the client point.
    bool HitTestPointOfType(int type, const QPoint& client, bool withOffset);
    const MCUSRegion* CurrentUSRegion();
    // Position and value under the cursor, drawn in the tile under it.
    void DrawProbeText(QPainter& p, int tile, int position);
    void SizeLayouts(bool fit, bool redraw);
    void PlaceFrameScrollBar();
    // Every tile of the current layout (zoom apply-to-all) or the current tile only.
    template <typename F>
    void ForZoomTiles(F&& f);

    QScrollBar* m_pFrameScrollBar = nullptr;
    QBasicTimer m_rubberBandTimer;
    bool m_bInScrollBarUpdate = false;
};
