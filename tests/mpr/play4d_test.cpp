// The 4D playback under a fake clock: for each of the five modes, along the series axis and in
// tiles mode along the frame axis, what each step shows, the waits between steps, where the
// mode stops by itself and what it puts back; a stop signal between steps and Stop at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mpr/play4d.h"
#include "support/testsupport.h"

namespace {

class FakeClock : public MCPlayClock {
public:
    void CallAfter(int ms, std::function<void()> fn) override
    {
        m_ms = ms;
        m_fn = std::move(fn);
    }
    void Cancel() override { m_fn = nullptr; }
    bool Pending() const { return static_cast<bool>(m_fn); }
    // Runs the pending callback; false when none was pending.
    bool Fire()
    {
        if (!m_fn) return false;
        auto fn = std::move(m_fn);
        m_fn = nullptr;
        waits.push_back(m_ms);
        fn();
        return true;
    }
    std::vector<int> waits;

private:
    int m_ms = 0;
    std::function<void()> m_fn;
};

// Series of `frames` positions each; series 0 is the view's document.
class FakeTarget : public MCPlay4DTarget {
public:
    FakeTarget(int series, int frames) : positions(static_cast<size_t>(series), 0), m_frames(frames) {}
    bool StillPlaying() override { return playing; }
    int SeriesCount() override { return static_cast<int>(positions.size()); }
    int SeriesIndex() override { return index; }
    void SetSeriesIndex(int i) override
    {
        ASSERT_GE(i, 0);
        ASSERT_LT(i, SeriesCount());
        index = i;
    }
    int FrameCountOf(int) override { return m_frames; }
    int PositionOf(int s) override { return positions[static_cast<size_t>(s)]; }
    void StepTo(int s, int p) override
    {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, m_frames);
        positions[static_cast<size_t>(s)] = p;
    }
    void GoTo(int s, int p) override
    {
        StepTo(s, p);
        ++notified;
    }
    void PrepareFrame(int, int p) override
    {
        ASSERT_GE(p, 0);
        ASSERT_LT(p, m_frames);
    }
    int ViewFrameCount() override { return m_frames; }
    int ViewPosition() override { return positions.empty() ? 0 : positions[0]; }
    void PaintNow() override
    {
        // Every series shows the same frame in tiles mode.
        for (int p : positions) EXPECT_EQ(p, ViewPosition());
        shown.push_back(tiles ? ViewPosition() : index);
    }
    void Redraw() override {}
    void ReachedEnd() override
    {
        reachedEnd = true;
        playing = false;   // the pan tool
    }
    void Finished() override { ++finished; }

    std::vector<int> positions;
    int index = 0;
    bool playing = true;
    bool tiles = false;
    bool reachedEnd = false;
    int finished = 0;
    int notified = 0;
    std::vector<int> shown;

private:
    int m_frames;
};

struct Case {
    const char* name;
    int mode;
    bool tiles;
    int count;                // series (single) or frames (tiles)
    int steps;                // callbacks to run at most
    std::vector<int> shown;   // what each step painted
    bool stopsByItself;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        // Along the series axis the index starts at 0 (last for Reverse).
        {"SinglePlay", MCPlay4D::kPlay, false, 4, 20, {1, 2, 3}, true},
        {"SingleReverse", MCPlay4D::kReverse, false, 4, 20, {2, 1, 0}, true},
        {"SingleLoop", MCPlay4D::kLoop, false, 3, 8, {1, 2, 0, 1, 2, 0, 1}, false},
        {"SingleSweep", MCPlay4D::kSweep, false, 3, 9, {1, 2, 1, 0, 1, 2, 1, 0}, false},
        {"SingleFastForward", MCPlay4D::kFastForward, false, 3, 20, {1, 2}, true},
        // One series plays on the same tile until it is stopped.
        {"SinglePlayOneSeries", MCPlay4D::kPlay, false, 1, 5, {0, 0, 0, 0}, false},
        {"SingleReverseOneSeries", MCPlay4D::kReverse, false, 1, 5, {0, 0, 0, 0}, false},
        // Along the frame axis every series steps from frame 0 (last for Reverse).
        {"TilesPlay", MCPlay4D::kPlay, true, 5, 20, {1, 2, 3, 4}, true},
        {"TilesReverse", MCPlay4D::kReverse, true, 5, 20, {3, 2, 1, 0}, true},
        {"TilesLoop", MCPlay4D::kLoop, true, 3, 7, {1, 2, 0, 1, 2, 0, 1}, false},
        {"TilesSweep", MCPlay4D::kSweep, true, 3, 8, {1, 2, 1, 0, 1, 2, 1, 0}, false},
        {"TilesFastForward", MCPlay4D::kFastForward, true, 3, 20, {1, 2}, true},
    };
    return cases;
}

class Play4DModes : public testing::TestWithParam<Case> {};

TEST_P(Play4DModes, ShowsStopsAndRestores)
{
    const Case& c = GetParam();
    const int series = c.tiles ? 3 : c.count;
    const int frames = c.tiles ? c.count : 6;
    FakeTarget target(series, frames);
    target.tiles = c.tiles;
    // Before the start: series index 1 (or 0 for one series), every series on position 2.
    const int savedIndex = series > 1 ? 1 : 0;
    target.index = savedIndex;
    for (int& p : target.positions) p = 2;
    FakeClock clock;
    MCPlay4D play(target, &clock);
    const int frameTime = 40;
    ASSERT_TRUE(play.Start(c.mode, c.tiles, frameTime));
    EXPECT_TRUE(play.IsRunning());
    if (c.tiles) {
        for (int p : target.positions) EXPECT_EQ(p, c.mode == MCPlay4D::kReverse ? frames - 1 : 0);
    } else {
        EXPECT_EQ(target.index, c.mode == MCPlay4D::kReverse ? series - 1 : 0);
    }
    for (int i = 0; i < c.steps && clock.Fire(); ++i) {
    }
    EXPECT_EQ(target.shown, c.shown);
    const int step = c.mode == MCPlay4D::kFastForward ? frameTime / 2 : frameTime;
    std::vector<int> waits;
    if (!c.tiles) waits.push_back(MCPlay4D::kSeriesPauseMs);
    for (size_t i = 0; i < c.shown.size(); ++i) waits.push_back(step);
    if (c.stopsByItself && !c.tiles) waits.push_back(MCPlay4D::kSeriesPauseMs);
    EXPECT_EQ(clock.waits, waits);
    EXPECT_EQ(target.reachedEnd, c.stopsByItself);
    EXPECT_EQ(play.IsRunning(), !c.stopsByItself);
    if (!c.stopsByItself) {
        // The user's click makes the pan tool current: the next step ends the playback.
        target.playing = false;
        const size_t painted = target.shown.size();
        while (clock.Fire()) {
        }
        EXPECT_EQ(target.shown.size(), painted);
    }
    EXPECT_FALSE(play.IsRunning());
    EXPECT_EQ(target.finished, 1);
    EXPECT_FALSE(clock.Pending());
    if (c.tiles) {
        for (int p : target.positions) EXPECT_EQ(p, 2);
    } else {
        EXPECT_EQ(target.index, savedIndex);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Play4DModes, testing::ValuesIn(Cases()), vltest::CaseName());

TEST(Play4D, StepTimes)
{
    const struct {
        int frameTime, mode, step;
    } cases[] = {
        {100, MCPlay4D::kPlay, 100},       {0, MCPlay4D::kPlay, 100},       {33, MCPlay4D::kLoop, 33},
        {100, MCPlay4D::kFastForward, 50}, {1, MCPlay4D::kFastForward, 100}, {0, MCPlay4D::kFastForward, 100},
        {3, MCPlay4D::kFastForward, 1},    {-5, MCPlay4D::kSweep, 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MCPlay4D::StepTime(c.frameTime, c.mode), c.step) << c.frameTime << " ms, mode " << c.mode;
}

TEST(Play4D, StopEndsAtOnceAndRestores)
{
    for (bool tiles : {false, true}) {
        FakeTarget target(3, 5);
        target.tiles = tiles;
        target.index = 2;
        for (int& p : target.positions) p = 3;
        FakeClock clock;
        MCPlay4D play(target, &clock);
        ASSERT_TRUE(play.Start(MCPlay4D::kLoop, tiles, 100));
        clock.Fire();
        clock.Fire();
        play.Stop();
        EXPECT_FALSE(play.IsRunning());
        EXPECT_FALSE(clock.Pending());
        EXPECT_EQ(target.finished, 1);
        EXPECT_EQ(target.index, 2);
        for (int p : target.positions) EXPECT_EQ(p, 3);
        // The end pause of the series axis is cut short too.
        play.Stop();
        EXPECT_EQ(target.finished, 1);
    }
}

TEST(Play4D, NothingToPlay)
{
    FakeTarget none(0, 0);
    FakeClock clock;
    MCPlay4D play(none, &clock);
    EXPECT_FALSE(play.Start(MCPlay4D::kPlay, false, 100));
    EXPECT_FALSE(play.Start(MCPlay4D::kPlay, true, 100));
    EXPECT_FALSE(play.IsRunning());
    EXPECT_FALSE(clock.Pending());
}

TEST(Play4D, ANewModeEndsTheRunningOne)
{
    FakeTarget target(3, 5);
    target.tiles = true;
    for (int& p : target.positions) p = 4;
    FakeClock clock;
    MCPlay4D play(target, &clock);
    ASSERT_TRUE(play.Start(MCPlay4D::kLoop, true, 100));
    clock.Fire();
    ASSERT_TRUE(play.Start(MCPlay4D::kReverse, true, 100));
    EXPECT_EQ(target.finished, 1);
    for (int p : target.positions) EXPECT_EQ(p, 4);
    while (clock.Fire()) {
    }
    EXPECT_EQ(target.finished, 2);
    for (int p : target.positions) EXPECT_EQ(p, 4);
}

}  // namespace
