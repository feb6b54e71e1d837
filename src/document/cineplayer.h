#pragma once
// Cine playback driven by a timer on the event loop: each tick steps the
// current display position by the mode's rule. No loop waits on the stack, so
// a document closed during playback simply takes its player (a child object)
// and the timer with it.
#include <QObject>
#include <QTimer>
#include <cstdint>

// What the player moves. The document implements it.
class MCCineTarget {
public:
    virtual ~MCCineTarget() = default;
    virtual int32_t CineFrameCount() = 0;
    // The current position, made visible first (a hidden one gives way to the first visible).
    virtual int32_t CineCurrentPosition() = 0;
    // Makes a position current through the document's frame-change fan-out.
    virtual void CineSetPosition(int32_t position) = 0;
    // Builds the display bitmap of the frame about to be shown.
    virtual void CinePrepareFrame(int32_t position) { (void)position; }
    // Playback ended (by itself or by Stop): the tool goes back and the layout is restored.
    virtual void CineStopped(bool reachedEnd) { (void)reachedEnd; }
};

class MCCinePlayer : public QObject {
    Q_OBJECT
public:
    enum Mode : int { kNone = 0, kPlay = 1, kReverse = 2, kLoop = 3, kSweep = 4, kFastForward = 5 };

    // target is not owned; parent it to the object that owns the target.
    MCCinePlayer(MCCineTarget* target, QObject* parent);

    // The step time in ms for a frame time (0018,1063) in ms.
    static int StepInterval(double frameTimeMs, int mode);

    // Starts a mode; false (nothing changes) with fewer than two positions.
    // With startTimer false the caller drives Tick itself (tests, a fake clock).
    bool Start(int mode, double frameTimeMs, bool startTimer = true);
    void Stop();
    int GetMode() const { return m_nMode; }
    bool IsPlaying() const { return m_nMode != kNone; }
    bool IsSweepForward() const { return m_bForward; }
    int GetInterval() const { return m_nInterval; }
    // One step of the running mode.
    void Tick();

private:
    void Finish(bool reachedEnd);
    int32_t NextPosition(int32_t position, int32_t count) const;

    MCCineTarget* m_pTarget;
    QTimer m_Timer;
    int m_nMode = kNone;
    int m_nInterval = 67;
    bool m_bForward = true;
};
