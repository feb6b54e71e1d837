/*
 * Runs a 4D playback as a chain of one-shot clock callbacks. Start saves the place to return to,
 * moves the target to the first frame or series and arms the clock; OnClock then acts on the
 * phase, and each step arms the clock again. The series axis pauses before its first step and
 * after its last, while tiles mode does neither. Stop and a finished run go through Restore, which
 * puts the place back and reports Finished; Abandon only cancels.
 */
#include "mpr/play4d.h"

#include <algorithm>

MCQtPlayClock::MCQtPlayClock()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // The callback may schedule the next one: it runs from a moved-out copy.
        auto fn = std::move(m_fn);
        // Cleared before the call, since fn may store its successor in m_fn.
        m_fn = nullptr;
        if (fn) fn();
    });
}

void MCQtPlayClock::CallAfter(int ms, std::function<void()> fn)
{
    m_fn = std::move(fn);
    m_timer.start(std::max(0, ms));
}

void MCQtPlayClock::Cancel()
{
    m_timer.stop();
    m_fn = nullptr;
}

MCPlay4D::MCPlay4D(MCPlay4DTarget& target, MCPlayClock* clock) : m_target(target), m_pClock(clock) {}

MCPlay4D::~MCPlay4D() { Abandon(); }

int MCPlay4D::StepTime(int frameTimeMs, int mode)
{
    const int t = frameTimeMs > 0 ? frameTimeMs : 100;
    // Integer halves: 40 ms gives 20 and 3 ms gives 1, while 1 ms would give 0 and so takes 100.
    if (mode == kFastForward) return frameTimeMs >= 2 ? t / 2 : 100;
    return t;
}

bool MCPlay4D::Start(int mode, bool tiles, int frameTimeMs)
{
    if (mode < kPlay || mode > kFastForward) return false;
    // Must come before the fields below change: Restore still needs the old axis and saved place.
    if (IsRunning()) Stop();
    const int n = m_target.SeriesCount();
    if (tiles ? m_target.ViewFrameCount() <= 0 : n <= 0) return false;
    m_nMode = mode;
    m_bTiles = tiles;
    m_bForward = true;
    m_nStep = StepTime(frameTimeMs, mode);
    if (tiles) {
        m_nSavedPosition = m_target.ViewPosition();
        for (int i = 0; i < n; ++i) {
            const int frames = m_target.FrameCountOf(i);
            if (frames > 0) m_target.GoTo(i, mode == kReverse ? frames - 1 : 0);
        }
        m_phase = Phase::Running;
        PrepareTiles();
        Schedule(m_nStep);
        return true;
    }
    m_nSavedIndex = m_target.SeriesIndex();
    m_target.SetSeriesIndex(mode == kReverse ? n - 1 : 0);
    m_target.Redraw();
    m_phase = Phase::StartPause;
    Schedule(kSeriesPauseMs);
    return true;
}

void MCPlay4D::Schedule(int ms)
{
    // The callback holds a bare this, so the destructor cancels it through Abandon; the clock must
    // outlive this object.
    m_pClock->CallAfter(ms, [this] { OnClock(); });
}

void MCPlay4D::OnClock()
{
    switch (m_phase) {
    case Phase::Idle: return;
    case Phase::StartPause:
        m_phase = Phase::Running;
        // The first move waits one step more: with 40 ms steps it comes 240 ms after Start.
        Schedule(m_nStep);
        return;
    case Phase::EndPause: Restore(); return;
    case Phase::Running: break;
    }
    if (!m_target.StillPlaying()) {
        if (m_bTiles)
            Restore();
        else
            EndSeries();
        return;
    }
    if (m_bTiles)
        StepTiles();
    else
        StepSeries();
}

void MCPlay4D::PrepareTiles()
{
    const int n = m_target.SeriesCount();
    const bool back = m_nMode == kReverse || (m_nMode == kSweep && !m_bForward);
    for (int i = 0; i < n; ++i) {
        const int frames = m_target.FrameCountOf(i);
        if (frames <= 0) continue;
        const int p = m_target.PositionOf(i);
        // Forward wraps as kLoop does: at position 9 of 10 it prepares 0. Backward stops at 0.
        m_target.PrepareFrame(i, back ? std::max(p - 1, 0) : (p + 1 >= frames ? 0 : p + 1));
    }
}

void MCPlay4D::StepTiles()
{
    const int n = m_target.SeriesCount();
    const int viewFrames = m_target.ViewFrameCount();
    const int viewPos = m_target.ViewPosition();
    // Read before any StepTo, so all tiles turn or wrap on the same view position.
    const bool viewAtLast = viewPos == viewFrames - 1;
    const bool viewAtFirst = viewPos == 0;
    bool turn = false;
    for (int i = 0; i < n; ++i) {
        const int frames = m_target.FrameCountOf(i);
        if (frames <= 0) continue;
        const int p = m_target.PositionOf(i);
        int next = p;
        switch (m_nMode) {
        case kPlay:
        case kFastForward: next = std::min(p + 1, frames - 1); break;
        case kReverse: next = p - 1; break;
        // A shorter series waits for the view: with 6 frames against 10 it holds at 5 until the
        // view leaves 9, then both go to 0.
        case kLoop: next = viewAtLast ? 0 : std::min(p + 1, frames - 1); break;
        case kSweep:
            if (m_bForward) {
                // Five frames run 0 1 2 3 4 3 2 1 0 1, so an end frame shows for one step only.
                next = viewAtLast ? p - 1 : p + 1;
                turn = viewAtLast;
            } else {
                next = viewAtFirst ? (frames == 1 ? 0 : 1) : p - 1;
                turn = viewAtFirst;
            }
            break;
        default: break;
        }
        next = std::clamp(next, 0, frames - 1);
        if (next != p) m_target.StepTo(i, next);
    }
    // Flipped after the loop, so that every tile of this step moves in the same direction.
    if (turn) m_bForward = !m_bForward;
    m_target.PaintNow();
    // Read again after the steps: arriving at the last frame ends the run, without a further tick.
    const int now = m_target.ViewPosition();
    const bool ends = ((m_nMode == kPlay || m_nMode == kFastForward) && now == m_target.ViewFrameCount() - 1) ||
                      (m_nMode == kReverse && now == 0);
    if (ends) {
        m_target.ReachedEnd();
        Restore();
        return;
    }
    PrepareTiles();
    Schedule(m_nStep);
}

void MCPlay4D::StepSeries()
{
    const int n = m_target.SeriesCount();
    const int i = m_target.SeriesIndex();
    int next = i;
    bool ends = false;
    switch (m_nMode) {
    case kPlay:
    case kFastForward:
        next = i + 1;
        // With 4 series, the move from 2 to 3 ends the run.
        ends = i == n - 2 && next == n - 1;
        break;
    case kReverse:
        next = i - 1;
        ends = i == 1 && next == 0;
        break;
    case kLoop: next = i + 1 >= n ? 0 : i + 1; break;
    case kSweep:
        if (m_bForward) {
            if (i + 1 <= n - 1) next = i + 1;
            // Turns on arrival: three series run 0 1 2 1 0 1.
            if (next >= n - 1) m_bForward = false;
        } else {
            if (i - 1 >= 0) next = i - 1;
            if (next <= 0) m_bForward = true;
        }
        break;
    default: break;
    }
    // An index outside the list is not applied: one series plays on the same tile until stopped.
    if (next >= 0 && next < n) m_target.SetSeriesIndex(next);
    m_target.PaintNow();
    if (ends) {
        m_target.ReachedEnd();
        EndSeries();
        return;
    }
    Schedule(m_nStep);
}

void MCPlay4D::EndSeries()
{
    // Still counts as running, so Stop during this pause restores at once.
    m_phase = Phase::EndPause;
    Schedule(kSeriesPauseMs);
}

void MCPlay4D::Restore()
{
    m_pClock->Cancel();
    const bool tiles = m_bTiles;
    // Idle before the target is called, so a Stop from one of its callbacks does nothing.
    m_phase = Phase::Idle;
    m_nMode = 0;
    if (tiles) {
        const int n = m_target.SeriesCount();
        for (int i = 0; i < n; ++i) {
            const int frames = m_target.FrameCountOf(i);
            // One saved view position serves all series: 7 puts a series of 5 frames at 4.
            if (frames > 0) m_target.GoTo(i, std::min(std::max(m_nSavedPosition, 0), frames - 1));
        }
    } else if (m_nSavedIndex >= 0 && m_nSavedIndex < m_target.SeriesCount()) {
        m_target.SetSeriesIndex(m_nSavedIndex);
    }
    m_target.Redraw();
    m_target.Finished();
}

void MCPlay4D::Stop()
{
    if (IsRunning()) Restore();
}

void MCPlay4D::Abandon()
{
    m_pClock->Cancel();
    m_phase = Phase::Idle;
    m_nMode = 0;
}
