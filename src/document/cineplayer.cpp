/*
 * Steps a target through its positions, one per timer tick, until a one-way mode reaches its end
 * or Stop is called. Start sets mode, interval and sweep direction and has the first following
 * frame prepared; Tick then moves, checks for the end and prepares the next one. Both ways of
 * ending go through Finish, which tells the target.
 */
#include "document/cineplayer.h"

#include <cmath>

MCCinePlayer::MCCinePlayer(MCCineTarget* target, QObject* parent) : QObject(parent), m_pTarget(target)
{
    m_Timer.setTimerType(Qt::PreciseTimer);
    connect(&m_Timer, &QTimer::timeout, this, &MCCinePlayer::Tick);
}

int MCCinePlayer::StepInterval(double frameTimeMs, int mode)
{
    // NaN is the one value unequal to itself. Together with huge values it is treated as no frame
    // time, since neither converts properly to int.
    if (!(frameTimeMs == frameTimeMs) || frameTimeMs > 1.0e7)
        frameTimeMs = 0.0;
    if (mode == kFastForward) {
        // Half the frame time, rounded: 40 ms gives 20.
        const int t = static_cast<int>(std::trunc((frameTimeMs + 0.5) * 0.5));
        return t > 0 ? t : 33;
    }
    const int t = static_cast<int>(std::trunc(frameTimeMs + 0.5));
    return t > 0 ? t : 67;   // none, below 0.5 or negative
}

bool MCCinePlayer::Start(int mode, double frameTimeMs, bool startTimer)
{
    if (!m_pTarget || mode < kPlay || mode > kFastForward)
        return false;
    const int32_t count = m_pTarget->CineFrameCount();
    if (count < 2)
        return false;
    m_Timer.stop();
    m_nMode = mode;
    m_nInterval = StepInterval(frameTimeMs, mode);
    const int32_t p = m_pTarget->CineCurrentPosition();
    // A one-way mode started at its own end first jumps to the opposite end, otherwise it would
    // have nothing to play.
    if ((mode == kPlay || mode == kFastForward) && p == count - 1)
        m_pTarget->CineSetPosition(0);
    else if (mode == kReverse && p == 0)
        m_pTarget->CineSetPosition(count - 1);
    // The position is read again because it may just have been moved. A sweep started on the last
    // position runs backwards.
    m_bForward = m_pTarget->CineCurrentPosition() < count - 1;
    m_pTarget->CinePrepareFrame(NextPosition(m_pTarget->CineCurrentPosition(), count));
    if (startTimer)
        m_Timer.start(m_nInterval);
    return true;
}

int32_t MCCinePlayer::NextPosition(int32_t p, int32_t count) const
{
    const bool back = m_nMode == kReverse || (m_nMode == kSweep && !m_bForward);
    if (back)
        return p - 1 < 0 ? count - 1 : p - 1;
    return p + 1 >= count ? 0 : p + 1;
}

void MCCinePlayer::Stop()
{
    if (m_nMode != kNone)
        Finish(false);
}

void MCCinePlayer::Finish(bool reachedEnd)
{
    // Timer and mode are cleared before the target is told, so a Stop call from within CineStopped
    // does nothing.
    m_Timer.stop();
    m_nMode = kNone;
    if (m_pTarget)
        m_pTarget->CineStopped(reachedEnd);
}

void MCCinePlayer::Tick()
{
    if (m_nMode == kNone || !m_pTarget)
        return;
    const int32_t count = m_pTarget->CineFrameCount();
    if (count < 2) {
        Finish(false);
        return;
    }
    const int32_t p = m_pTarget->CineCurrentPosition();
    switch (m_nMode) {
    case kPlay:
    case kFastForward:
        m_pTarget->CineSetPosition(std::min(p + 1, count - 1));
        // The end is tested on arrival, with the position the target really took, so playback ends
        // in the same tick that shows the last frame.
        if (m_pTarget->CineCurrentPosition() == count - 1) {
            Finish(true);
            return;
        }
        break;
    case kReverse:
        if (p - 1 >= 0 && p - 1 < count)
            m_pTarget->CineSetPosition(p - 1);
        if (m_pTarget->CineCurrentPosition() == 0) {
            Finish(true);
            return;
        }
        break;
    case kLoop:
        m_pTarget->CineSetPosition(p == count - 1 ? 0 : std::min(p + 1, count - 1));
        break;
    case kSweep:
        if (m_bForward) {
            m_pTarget->CineSetPosition(std::min(p + 1, count - 1));
            if (m_pTarget->CineCurrentPosition() == count - 1)
                m_bForward = false;
        } else {
            if (p - 1 >= 0)
                m_pTarget->CineSetPosition(p - 1);
            if (m_pTarget->CineCurrentPosition() == 0)
                m_bForward = true;
        }
        break;
    default:
        break;
    }
    // This follows any turn of the sweep: arriving at position 4 of 0 to 4 prepares 3.
    m_pTarget->CinePrepareFrame(NextPosition(m_pTarget->CineCurrentPosition(), count));
}
