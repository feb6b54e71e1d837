#pragma once
// The view of the MPR window: the document's current slice across the top half and the two
// planes of the reslicing side by side below it, with the plane lines over them. Dragging a
// plane centre moves the reslice point or the current slice and reslices live; the level-window
// tool reslices so that the planes take the new window; the annotation tools work on the frame
// of the tile (the plane frames included). The save, export and copy commands take a plane out.
#include <QPoint>
#include <optional>

#include "view/varlodicomview.h"

class MCCutLine;
class MCFrameMPR;
class MCImageSet;

class MCViewMPR : public CVarloDICOMView {
    Q_OBJECT
public:
    static inline const QColor kFirstPlaneColor{0, 208, 0};     // lines 0 and 5
    static inline const QColor kSecondPlaneColor{0, 208, 208};  // lines 1 and 3
    static inline const QColor kCurrentTileColor{192, 0, 0};
    static inline const QColor kCurrentSliceColor{208, 0, 0};   // lines 2 and 4: the slice of tile 0
    static constexpr int kCentreHitPixels = 10;   // image pixels around a centre that grab it
    static constexpr int kLineGap = 10;           // client pixels left open around a centre
    static constexpr int kCursorCentre = 380;

    explicit MCViewMPR(MCFrameMPR* frame, QWidget* parent = nullptr);
    ~MCViewMPR() override;

    // Attaches or detaches the document (only through the frame).
    void SetDocument(MCDocument* document);
    void SetCurrentTile(int layout, int tile);
    void DrawPlaneLines(QPainter& p, int tile);
    // The orientation letters of a plane tile (1 or 2) at the edges of its image.
    void DrawPlaneLetters(QPainter& p, int tile, double zoom);

    // CVarloDICOMView
    void ResetView(bool fit) override;
    void DrawTiles(QPainter& p, int layout) override;
    bool UpdateCursor() override;
    int GetCurrentTileOf(int l) override;
    void UpdateRulers() override {}

    bool HitTestPlaneCentre();
    // The same for a client point rather than the cursor.
    bool HitTestPlaneCentreAt(const QPoint& client);
    void DragPlaneCentre(int phase, const QPoint& point);
    void LevelWindowTool(int phase, const QPoint& point);
    // Image-point tests over the annotations of the current tile's frame.
    bool HitTestText(const QPoint& imagePos);
    bool HitTestTextAtCursor();
    MCAnnotationObject* AnnotationAt(const QPoint& imagePos) override;

    void OnToggleLines();
    void OnResetMPR();
    // The commands that take a plane out (mprsave.cpp).
    void OnSaveMPR();
    void OnExportMPR();
    void OnCopyMPR();
    void OnCopyAnnotatedMPR();

    // The frame each tile shows: the current position for tile 0, plane frame 0 and 1 for 1 and 2.
    MCEditableFrame* TileFrame(int tile);
    // Any centre drag runs.
    bool IsCentreDragging() const { return m_bDragCentre[0] || m_bDragCentre[1] || m_bDragCentre[2]; }
    // Reslicings run since the view was made (each one both planes).
    int ResliceCount() const { return m_nReslices; }

    bool m_bShowLines = true;
    bool m_bDragCentre[3] = {false, false, false};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void BuildCommands();
    void OnLButtonDownMPR(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnMouseMoveMPR(Qt::KeyboardModifiers keys, const QPoint& point);
    void OnLButtonUpMPR(Qt::KeyboardModifiers keys, const QPoint& point);
    // The centre of a tile in its image pixels (reslice point, first- or second-plane centre).
    bool TileCentre(int tile, QPoint& centre);
    // The point a drag at a client point reslices through, and for tiles 1 and 2 the slice under it.
    std::optional<QPoint> DragTarget(int tile, const QPoint& client, int& slice);
    // Reslices through a point (counted).
    void ResliceAt(const QPoint& point, bool raw);
    // Moves and level changes that arrive between two paints are merged: the last one is
    // resliced once, just before the next paint.
    void QueueRawReslice(const QPoint& point);
    void RunQueuedReslice();
    // Tiles 1 and 2 take the raw planes, stretched to their display size.
    void ShowRawPlanes();
    // Tiles 1 and 2 take their plane image's size with square zoom.
    void ShowFinalPlanes();
    void DrawLine(QPainter& p, int tile, const MCCutLine& line, const QPoint& centre, const QColor& color,
                  bool centreMark);
    void LevelWindowValues(const QPoint& point, int32_t& centre, int32_t& width);
    bool IsDragging() const { return IsCentreDragging() || m_bLevelWindowDrag; }

    MCFrameMPR* m_pFrame;
    std::optional<QPoint> m_queuedReslice;
    int m_nCurrentTile = 0;
    int m_nSlice = -1;   // slice under the pointer of a drag in tile 1 or 2
    int m_nReslices = 0;
};
