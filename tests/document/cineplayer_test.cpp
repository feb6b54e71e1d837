// Cine under a fake clock (ticks driven by the test): Play stops on the last
// frame, Reverse on the first, Loop wraps, Sweep turns, Stop (a click) ends
// any mode; frame times; hidden positions; a document closed while playing.
#include "document/cineplayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <memory>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Serves as both constructor arguments of the player: the target it steps, and the QObject whose
// deletion takes the player along. On the stack the player is declared after it, so the player is
// destroyed first and the document finds no child left to delete.
struct FakeDoc : QObject, MCCineTarget {
    int32_t count = 5;
    int32_t position = 0;
    // Needs an entry for each position below count, so a test that changes count replaces this
    // too.
    std::vector<uint8_t> visible = std::vector<uint8_t>(5, 1);
    // Holds only positions set through CineSetPosition; a test's own assignment or the move off a
    // hidden position leaves no entry.
    std::vector<int32_t> shown;
    int stopped = 0;
    bool reachedEnd = false;
    int32_t CineFrameCount() override { return count; }
    int32_t CineCurrentPosition() override
    {
        // Asking has a side effect: a hidden position is replaced by the first visible one. With
        // all hidden it stays as it is.
        if (!visible[size_t(position)])
            for (int32_t p = 0; p < count; ++p)
                if (visible[size_t(p)]) {
                    position = p;
                    break;
                }
        return position;
    }
    void CineSetPosition(int32_t p) override
    {
        position = p;
        shown.push_back(p);
    }
    void CineStopped(bool end) override
    {
        ++stopped;
        reachedEnd = end;
    }
};

void Ticks(MCCinePlayer& player, int ticks)
{
    // The bound ends the run for Loop and Sweep, which do not stop by themselves.
    for (int i = 0; i < ticks && player.IsPlaying(); ++i)
        player.Tick();
}

}  // namespace

TEST(Cine, StepIntervals)
{
    EXPECT_EQ(MCCinePlayer::StepInterval(40.0, MCCinePlayer::kPlay), 40);
    EXPECT_EQ(MCCinePlayer::StepInterval(40.0, MCCinePlayer::kFastForward), 20);
    // Zero, negative and 0.4 ms frame times all give the default of 67 ms; fast forward gives 33,
    // half of it without the fraction.
    EXPECT_EQ(MCCinePlayer::StepInterval(0.0, MCCinePlayer::kPlay), 67);
    EXPECT_EQ(MCCinePlayer::StepInterval(0.4, MCCinePlayer::kLoop), 67);
    EXPECT_EQ(MCCinePlayer::StepInterval(0.0, MCCinePlayer::kFastForward), 33);
    EXPECT_EQ(MCCinePlayer::StepInterval(-50.0, MCCinePlayer::kPlay), 67);
    EXPECT_EQ(MCCinePlayer::StepInterval(33.3, MCCinePlayer::kSweep), 33);
}

TEST(Cine, PlayFromTheLastFrameStartsOverAndStopsOnTheLast)
{
    FakeDoc doc;
    MCCinePlayer player(&doc, &doc);
    doc.position = 4;
    ASSERT_TRUE(player.Start(MCCinePlayer::kPlay, 40.0, false));
    // Start itself moves to 0 before any tick, which is why shown begins with 0 below.
    EXPECT_EQ(doc.position, 0);
    Ticks(player, 20);
    EXPECT_EQ(doc.shown, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(doc.stopped, 1);
    EXPECT_TRUE(doc.reachedEnd);
}

TEST(Cine, ReverseFromZeroStartsAtTheLastAndStopsAtZero)
{
    FakeDoc doc;
    MCCinePlayer player(&doc, &doc);
    ASSERT_TRUE(player.Start(MCCinePlayer::kReverse, 0.0, false));
    Ticks(player, 20);
    EXPECT_EQ(doc.shown, (std::vector<int32_t>{4, 3, 2, 1, 0}));
    EXPECT_EQ(doc.stopped, 1);
}

TEST(Cine, LoopWrapsAndSweepTurnsUntilStopped)
{
    FakeDoc loopDoc;
    MCCinePlayer loop(&loopDoc, &loopDoc);
    loopDoc.position = 3;
    ASSERT_TRUE(loop.Start(MCCinePlayer::kLoop, 0.0, false));
    Ticks(loop, 4);
    // Loop starts from 3 without showing it again: the first tick gives 4, the second wraps to 0.
    EXPECT_EQ(loopDoc.shown, (std::vector<int32_t>{4, 0, 1, 2}));
    EXPECT_TRUE(loop.IsPlaying());
    loop.Stop();   // a click in the view
    EXPECT_FALSE(loop.IsPlaying());
    EXPECT_EQ(loopDoc.stopped, 1);
    EXPECT_FALSE(loopDoc.reachedEnd);
    // A tick after the stop must move nothing, so the four entries remain.
    loop.Tick();
    EXPECT_EQ(loopDoc.shown.size(), 4u);

    FakeDoc sweepDoc;
    MCCinePlayer sweep(&sweepDoc, &sweepDoc);
    sweepDoc.position = 4;   // at the last position it starts backward
    ASSERT_TRUE(sweep.Start(MCCinePlayer::kSweep, 0.0, false));
    EXPECT_FALSE(sweep.IsSweepForward());
    Ticks(sweep, 10);
    // Each end is shown once per turn: 0 is followed by 1, and 4 by 3.
    EXPECT_EQ(sweepDoc.shown, (std::vector<int32_t>{3, 2, 1, 0, 1, 2, 3, 4, 3, 2}));
    EXPECT_TRUE(sweep.IsPlaying());
}

TEST(Cine, HiddenPositionGivesWayToTheFirstVisible)
{
    FakeDoc doc;
    doc.visible = {1, 1, 0, 1, 1};
    MCCinePlayer player(&doc, &doc);
    doc.position = 1;
    ASSERT_TRUE(player.Start(MCCinePlayer::kLoop, 0.0, false));
    player.Tick();   // onto hidden 2
    player.Tick();   // 2 is hidden: the first visible (0) is current, then 1
    // 0 is missing because the document moved there itself when asked for its position.
    EXPECT_EQ(doc.shown, (std::vector<int32_t>{2, 1}));
}

TEST(Cine, NeedsTwoPositions)
{
    FakeDoc doc;
    doc.count = 1;
    doc.visible = {1};
    MCCinePlayer player(&doc, &doc);
    EXPECT_FALSE(player.Start(MCCinePlayer::kPlay, 40.0, false));
    EXPECT_FALSE(player.IsPlaying());
}

TEST(Cine, TimerDrivesPlaybackAndDiesWithItsDocument)
{
    // QCoreApplication keeps a reference to argc, so it is declared before the application and
    // outlives it.
    int argc = 0;
    QCoreApplication* app = QCoreApplication::instance();
    std::unique_ptr<QCoreApplication> own;
    if (!app)
        own = std::make_unique<QCoreApplication>(argc, nullptr);
    auto* doc = new FakeDoc;
    QPointer<MCCinePlayer> player = new MCCinePlayer(doc, doc);
    // The last argument true lets a timer drive the steps; the other tests pass false and tick by
    // hand.
    ASSERT_TRUE(player->Start(MCCinePlayer::kPlay, 1.0, true));
    QElapsedTimer t;
    t.start();
    // The time limit makes a stalled timer fail the test instead of hanging it.
    while (player->IsPlaying() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(doc->position, 4);

    // Closing the document during Loop takes the player and its timer along.
    ASSERT_TRUE(player->Start(MCCinePlayer::kLoop, 1.0, true));
    delete doc;
    EXPECT_TRUE(player.isNull());
    // Events keep running for a while so that a timer left behind would fire on the deleted
    // document here.
    t.restart();
    while (t.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}
