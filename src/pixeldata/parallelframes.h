#pragma once
// Frames decoded on a pool of worker threads while the calling thread waits:
// every caller that decodes many frames at once goes through here. Each frame
// is worked on by one thread into its own result; the work function must
// touch nothing shared but what it only reads.
#include <cstdint>
#include <functional>

// Workers for count frames of which each may hold bytesPerFrame while it is
// being decoded: the cores, no more than the frames, and no more than the
// decode budget holds frames at once (never fewer than one). One on a worker
// itself: pools do not nest.
uint32_t ParallelFrameWorkers(uint32_t count, uint64_t bytesPerFrame);

// Runs work(n) once for every n below count, in no fixed order, on
// ParallelFrameWorkers threads; with one worker on the calling thread itself.
// keepGoing, when given, is called on the calling thread with the number of
// frames done: with each count from 0 up once, in order, and with the last
// again while a frame takes long; false stops handing out frames, and the call
// returns once the frames under way are done. A work function that throws
// leaves its frame undone. False when stopped before every frame was run.
bool RunFramesInParallel(uint32_t count, uint64_t bytesPerFrame, const std::function<void(uint32_t)>& work,
                         const std::function<bool(uint32_t done)>& keepGoing = {});

// Whether this thread is one of the pool's workers: a codec with a thread pool
// of its own then decodes on this thread alone, the cores being taken.
bool InParallelFrameWorker();
