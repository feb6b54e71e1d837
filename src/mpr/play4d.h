#pragma once
// Playback of the 4D window on a timer: along the series axis (one tile shows series 0, 1, 2 ...
// at the common position) or, in tiles mode, along the frame axis (every series steps through
// its frames in its own tile). Each step is one timer callback, so nothing waits on the call
// stack and the window can end a playback at once (Stop) before it goes.
#include <QTimer>
#include <functional>
#include <vector>

#include "document/cineplayer.h"

// What a 4D playback moves and shows. The 4D view implements it over its frame's series.
class MCPlay4DTarget {
public:
    virtual ~MCPlay4DTarget() = default;
    // The stop signal: false once the application's tool is no longer the cine tool.
    virtual bool StillPlaying() = 0;
    // The series axis.
    virtual int SeriesCount() = 0;
    virtual int SeriesIndex() = 0;
    virtual void SetSeriesIndex(int index) = 0;
    // The frame axis: a series' number of display positions (0 without a document) and its
    // current position (a visible one made current first).
    virtual int FrameCountOf(int series) = 0;
    virtual int PositionOf(int series) = 0;
    // A step: the series' current position and file index, without change notification.
    virtual void StepTo(int series, int position) = 0;
    // A move with the document's frame-change fan-out (the start and the restore).
    virtual void GoTo(int series, int position) = 0;
    // Builds the display bitmap of the frame shown next.
    virtual void PrepareFrame(int series, int position) { (void)series, (void)position; }
    // The view's document, whose position all tiles show.
    virtual int ViewFrameCount() = 0;
    virtual int ViewPosition() = 0;
    // Paints the view at once; asks for a later repaint.
    virtual void PaintNow() = 0;
    virtual void Redraw() = 0;
    // A mode came to its end by itself: the pan tool becomes current.
    virtual void ReachedEnd() = 0;
    // Playback is over and everything is back as it was.
    virtual void Finished() = 0;
};

// Calls back once after a delay; a new call replaces the pending one. Tests drive a fake.
class MCPlayClock {
public:
    virtual ~MCPlayClock() = default;
    virtual void CallAfter(int ms, std::function<void()> fn) = 0;
    virtual void Cancel() = 0;
};

class MCQtPlayClock : public MCPlayClock {
public:
    MCQtPlayClock();
    void CallAfter(int ms, std::function<void()> fn) override;
    void Cancel() override;

private:
    QTimer m_timer;
    std::function<void()> m_fn;
};

class MCPlay4D {
public:
    // The document cine's mode numbers.
    enum Mode : int {
        kPlay = MCCinePlayer::kPlay,
        kReverse = MCCinePlayer::kReverse,
        kLoop = MCCinePlayer::kLoop,
        kSweep = MCCinePlayer::kSweep,
        kFastForward = MCCinePlayer::kFastForward
    };
    // The pause before the first and after the last step along the series axis.
    static constexpr int kSeriesPauseMs = 200;

    MCPlay4D(MCPlay4DTarget& target, MCPlayClock* clock);
    // Another clock (not while running).
    void SetClock(MCPlayClock* clock) { if (!IsRunning() && clock) m_pClock = clock; }
    ~MCPlay4D();

    // Milliseconds between steps for the view's frame time: 100 for none; fast forward half
    // of it, or 100 below 2 ms.
    static int StepTime(int frameTimeMs, int mode);

    // Starts a mode along the frame axis (tiles) or the series axis; a running one ends first.
    // False when there is nothing to play (no view document, no series).
    bool Start(int mode, bool tiles, int frameTimeMs);
    // Ends a running playback at once and puts positions or the index back.
    void Stop();
    // Drops a running playback without touching the target (its owner is going).
    void Abandon();
    bool IsRunning() const { return m_phase != Phase::Idle; }
    int GetMode() const { return m_nMode; }
    bool IsTiles() const { return m_bTiles; }
    int GetStepTime() const { return m_nStep; }

private:
    enum class Phase { Idle, StartPause, Running, EndPause };
    void Schedule(int ms);
    void OnClock();
    void StepTiles();
    void StepSeries();
    void PrepareTiles();
    void EndSeries();
    void Restore();

    MCPlay4DTarget& m_target;
    MCPlayClock* m_pClock;
    Phase m_phase = Phase::Idle;
    int m_nMode = 0;
    bool m_bTiles = false;
    bool m_bForward = true;
    int m_nStep = 100;
    int m_nSavedIndex = 0;      // series axis: the index before the start
    int m_nSavedPosition = 0;   // frame axis: the view document's position before the start
};
