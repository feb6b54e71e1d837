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
    // A worker's own frames (the frames of a file opened on a worker) stay on it.
    if (count <= 1 || t_inWorker)
        return std::min(count, 1u);
    const uint32_t cores = std::max(1u, std::thread::hardware_concurrency());
    uint64_t workers = std::min<uint64_t>(cores, count);
    // The budget bounds one decoding; frames decoded at once share it.
    if (bytesPerFrame > 0)
        workers = std::min<uint64_t>(workers, DecodeBudgetBytes() / bytesPerFrame);
    return static_cast<uint32_t>(std::max<uint64_t>(workers, 1));
}

namespace {

bool RunOnThisThread(uint32_t count, const std::function<void(uint32_t)>& work,
                     const std::function<bool(uint32_t done)>& keepGoing)
{
    for (uint32_t n = 0; n < count; ++n) {
        if (keepGoing && !keepGoing(n))
            return false;
        RunOne(work, n);
    }
    if (keepGoing)
        keepGoing(count);
    return true;
}

}  // namespace

bool RunFramesInParallel(uint32_t count, uint64_t bytesPerFrame, const std::function<void(uint32_t)>& work,
                         const std::function<bool(uint32_t done)>& keepGoing)
{
    const uint32_t workers = ParallelFrameWorkers(count, bytesPerFrame);
    if (workers <= 1)
        return RunOnThisThread(count, work, keepGoing);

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

    // Counted before any worker starts: the start orders it before the
    // workers' own counting.
    running = workers;
    std::vector<std::thread> threads;
    try {
        threads.reserve(workers);
    } catch (...) {
        return RunOnThisThread(count, work, keepGoing);
    }
    for (uint32_t i = 0; i < workers; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (...) {
            // No more threads to be had: those started do the frames.
            std::lock_guard<std::mutex> lock(mutex);
            running -= workers - i;
            break;
        }
    }
    if (threads.empty())
        return RunOnThisThread(count, work, keepGoing);

    // Every count of frames done is reported once, in order, and the last one
    // again while no frame completes, so the caller's window stays alive.
    {
        std::unique_lock<std::mutex> lock(mutex);
        uint32_t reported = 0;
        bool cancelled = false;
        auto report = [&](uint32_t value) {
            lock.unlock();
            const bool go = keepGoing(value);
            lock.lock();
            if (!go) {
                cancelled = true;
                stop.store(true, std::memory_order_relaxed);
            }
        };
        if (keepGoing)
            report(0);
        while (running > 0) {
            if (keepGoing && !cancelled && reported < done) {
                report(++reported);
                continue;
            }
            // By the system clock: its wait is one ThreadSanitizer follows (the
            // steady clock's pthread_cond_clockwait is not, and gives false reports).
            // A clock change only moves a report.
            const auto until = std::chrono::system_clock::now() + kReportInterval;
            if (changed.wait_until(lock, until) == std::cv_status::timeout && keepGoing && !cancelled)
                report(reported);
        }
        while (keepGoing && !cancelled && reported < done)
            report(++reported);
    }
    for (std::thread& t : threads)
        t.join();
    return next.load() >= count;
}

bool InParallelFrameWorker() { return t_inWorker; }
