#pragma once
// The view of the multi-series (4D) window: the frame's series at one common display position
// (the position of the view's own document), either the current series alone in one tile or,
// in tiles mode, every series in its own tile. It offers pan, level-window and the zoom tools,
// optionally on all tiles together, plays the series on a timer (play4d.h) and writes them to
// an AVI movie.
#include <QPoint>
#include <memory>

#include "mpr/play4d.h"
#include "view/varlodicomview.h"

class MCBitmap;
class MCFrame4D;

// Its commands' ids are vl4d's (mpr/frame4d.h).

class MCView4D : public CVarloDICOMView, private MCPlay4DTarget {
    Q_OBJECT
public:
    static inline const QColor kTileBorder{192, 0, 0};
    static constexpr int kSingleLayout = 1;   // layouts of layout set 1
    static constexpr int kGridLayout = 2;

    explicit MCView4D(MCFrame4D* frame, QWidget* parent = nullptr);
    ~MCView4D() override;

    // The document whose position every tile shows (series 0 after an import or a sort), or
    // null: the view is reset (output size 0, dynamic zoom 1, pointed tile 0).
    void SetDocument(MCDocument* document);
    // Rows and columns of the tiles grid for a number of series (none counts as 4).
    static void GridFor(int series, int& rows, int& columns);

    // CVarloDICOMView
    void ResetView(bool fit) override;
    void DrawTiles(QPainter& p, int layout) override;
    void UpdateRulers() override {}
    // The tile under a client point among the tiles that show a series (index + 1; 0 none).
    int HitTestTile(const QPoint& client) override;
    int GetCurrentTileOf(int l) override;

    void DrawSeriesImage(QPainter& p, int series, int position, double zoom, const MCRect& dest, const MCTile& tile);

    // Tools.
    void PanTool(const QPoint& point);
    void LevelWindowTool(int phase, const QPoint& point);
    void ZoomClickTool(Qt::KeyboardModifiers keys, const QPoint& point);
    void ZoomWindowTool(int phase, const QPoint& point);
    void ApplyZoomWindow();
    void DynamicZoomTool(int phase, const QPoint& point);
    void CenterTileOn(int layout, int tile, const QPoint& imagePos);
    // The zoom a zoom window of w x h client pixels gives a tile (two decimals, rounded down,
    // within 0.2 to 8).
    static double ZoomWindowZoom(const MCRect& tileRect, double tileZoom, int w, int h);

    // Commands.
    void OnTilesMode();
    void OnCineOptions();
    void OnPlay();
    void OnPlayReverse();
    void OnPlayLoop();
    void OnPlaySweep();
    void OnPlayFastForward();
    void OnExportAvi();
    // The current series' frame at the common position as shown, with the corner texts when
    // View > Annotations is on, as a new 32-bit packed DIB (the caller's); null when any piece
    // is missing.
    MCBitmap* MakeMovieFrame();

    // A playback or a movie export runs: the frame keeps the commands that rebuild the series
    // list disabled meanwhile.
    bool IsPlayingOrExporting() const { return m_play.IsRunning() || m_bExporting; }
    // Ends a playback at once (positions and index restored) and makes a running export stop
    // at its next frame, leaving no movie file behind.
    void StopPlayback();
    // Tests replace the playback clock (before starting a playback).
    void SetPlayClock(MCPlayClock* clock);
    MCPlay4D& Player() { return m_play; }

    // Frame time in ms, resample method (0 nearest, 1 bilinear, 2 bicubic), movie output size
    // (0 x 0: the image's own), tiles mode, dynamic zoom factor and the tile a drag started in.
    int m_nFrameTime = 100;
    int m_nResample = 1;
    int m_nOutputWidth = 0;
    int m_nOutputHeight = 0;
    bool m_bTilesMode = false;
    double m_dDynamicZoom = 1.0;
    int m_nPointedTile = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BuildCommands();
    int SeriesTotal() const;
    CVarloDICOMDoc* SeriesDoc(int i) const;
    CVarloDICOMDoc* CurrentSeriesDoc() const;
    // The layout the tools act on: the current one of layout set 1, else 0.
    int ToolLayout4D() const;
    bool AllTiles() const { return m_bTilesMode && ToolLayout4D() == kGridLayout; }
    void StartPlay(int mode);
    void LevelWindowValues(CVarloDICOMDoc& doc, const QPoint& point, int32_t& centre, int32_t& width);
    bool CanLevelWindow(CVarloDICOMDoc* doc);
    // The movie frame of the current series made ready for the writer: 24 bits, resized to
    // the output size.
    MCBitmap* MakeWriterFrame();

    // MCPlay4DTarget
    bool StillPlaying() override;
    int SeriesCount() override { return SeriesTotal(); }
    int SeriesIndex() override;
    void SetSeriesIndex(int index) override;
    int FrameCountOf(int series) override;
    int PositionOf(int series) override;
    void StepTo(int series, int position) override;
    void GoTo(int series, int position) override;
    void PrepareFrame(int series, int position) override;
    int ViewFrameCount() override;
    int ViewPosition() override;
    void PaintNow() override;
    void Redraw() override { CVarloDICOMView::Redraw(false); }
    void ReachedEnd() override;
    void Finished() override;

    MCFrame4D* m_pFrame;
    MCQtPlayClock m_qtClock;
    MCPlay4D m_play{*this, &m_qtClock};
    bool m_bExporting = false;
    bool m_bStopExport = false;
    bool m_bMeasuring = false;
};
