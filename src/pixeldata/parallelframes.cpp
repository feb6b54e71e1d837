#include "pixeldata/parallelframes.h"
#include "pixeldata/framelimits.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

thread_local bool t_inWorker = false;

// How often the calling thread reports while no frame completes.
constexpr auto kReportInterval = std::chrono::milliseconds(50);

void RunOne(const std::function<void(uint32_t)>& work, uint32_t n)
{
    try {
        work(n);
    } catch (...) {
        // The frame stays undone, as a decoder's failure leaves it.
    }
}

}  // namespace

uint32_t ParallelFrameWorkers(uint32_t count, uint64_t bytesPerFrame)
{
    if (count <= 1)
        return count;
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    uint64_t workers = std::min<uint64_t>(cores, count);
    // The budget bounds one decoding; frames decoded at once share it.
    if (bytesPerFrame > 0)
        workers = std::min<uint64_t>(workers, DecodeBudgetBytes() / bytesPerFrame);
    return static_cast<uint32_t>(std::max<uint64_t>(workers, 1));
}

bool RunFramesInParallel(uint32_t count, uint64_t bytesPerFrame, const std::function<void(uint32_t)>& work,
                         const std::function<bool(uint32_t done)>& keepGoing)
{
    const uint32_t workers = ParallelFrameWorkers(count, bytesPerFrame);
    if (workers <= 1) {
        for (uint32_t n = 0; n < count; ++n) {
            if (keepGoing && !keepGoing(n))
                return false;
            RunOne(work, n);
        }
        return true;
    }

    std::atomic<uint32_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t done = 0;       // guarded by mutex
    uint32_t running = 0;    // workers not yet finished, guarded by mutex
    auto worker = [&] {
        t_inWorker = true;
        for (;;) {
            if (stop.load(std::memory_order_relaxed))
                break;
            const uint32_t n = next.fetch_add(1, std::memory_order_relaxed);
            if (n >= count)
                break;
            RunOne(work, n);
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_one();
    };

    std::vector<std::thread> threads;
    threads.reserve(workers);
    for (uint32_t i = 0; i < workers; ++i) {
        try {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++running;
            }
            threads.emplace_back(worker);
        } catch (...) {
            // No thread to be had: those started do the frames.
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            break;
        }
    }
    if (threads.empty()) {
        for (uint32_t n = next.load(); n < count; ++n) {
            if (keepGoing && !keepGoing(n))
                return false;
            RunOne(work, n);
        }
        return true;
    }

    bool cancelled = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        uint32_t reported = UINT32_MAX;
        while (running > 0) {
            if (keepGoing && !cancelled && done != reported) {
                reported = done;
                const uint32_t now = done;
                lock.unlock();
                const bool go = keepGoing(now);
                lock.lock();
                if (!go) {
                    cancelled = true;
                    stop.store(true, std::memory_order_relaxed);
                }
                continue;
            }
            changed.wait_for(lock, kReportInterval);
            // A report also when nothing completed, so the caller's window stays alive.
            if (keepGoing && !cancelled)
                reported = UINT32_MAX;
        }
    }
    for (std::thread& t : threads)
        t.join();
    return next.load() >= count;
}

bool InParallelFrameWorker() { return t_inWorker; }
