#pragma once
// Frames built behind the first one shown: those of one multi-frame file, and
// the facts of many files' single frames.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "imaging/mcimage.h"
#include "pixeldata/framebuild.h"
#include "pixeldata/parallelframes.h"

class CDicomFile;
class MCImage;

// The loop both builders below share: one thread runs RunFramesInParallel over
// items [first, end), each worker claiming an item under the lock, building it
// outside it and publishing it under the lock; waiters on m_Changed are woken
// as items are published and when the workers have ended. A derived class gives
// the build step (and what claiming and publishing an item mean to it); its
// destructor stops and joins the workers before its own members go.
template <class Result>
class MCBackgroundWorkers {
public:
    MCBackgroundWorkers(const MCBackgroundWorkers&) = delete;
    MCBackgroundWorkers& operator=(const MCBackgroundWorkers&) = delete;

    // Items built (or failed) so far, from any thread.
    uint32_t Done() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_nDone;
    }
    bool IsCancelled() const
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_bStop;
    }

protected:
    MCBackgroundWorkers() = default;
    ~MCBackgroundWorkers() = default;

    // Under m_Mutex: whether a worker builds item n now (marking it so).
    virtual bool Claim(uint32_t n) = 0;
    virtual Result Build(uint32_t n) const = 0;
    // Under m_Mutex: item n's result in its place (m_nDone is counted here).
    virtual void Publish(uint32_t n, Result&& result) = 0;
    // On the workers' thread before any item (a test's hold).
    virtual void BeforeWork() {}

    // Starts the workers (no more than once); with no thread to be had the
    // workers count as ended, every item then built by its taker.
    void StartWorkers(uint32_t first, uint32_t end, uint64_t bytesPerItem)
    {
        try {
            m_Thread = std::thread([this, first, end, bytesPerItem] { Run(first, end, bytesPerItem); });
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_bWorkersEnded = true;
        }
    }
    void StopWorkers()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bStop = true;
    }
    void JoinWorkers()
    {
        if (m_Thread.joinable())
            m_Thread.join();
    }
    // Item n built on this thread (lock held on entry and return) and published.
    void BuildHere(uint32_t n, std::unique_lock<std::mutex>& lock)
    {
        lock.unlock();
        Result result = Build(n);
        lock.lock();
        Publish(n, std::move(result));
        ++m_nDone;
        m_Changed.notify_all();
    }

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint32_t m_nDone = 0;            // guarded
    bool m_bStop = false;            // guarded
    bool m_bWorkersEnded = false;    // guarded

private:
    void Run(uint32_t first, uint32_t end, uint64_t bytesPerItem)
    {
        BeforeWork();
        RunFramesInParallel(
            end - first, bytesPerItem,
            [this, first](uint32_t i) {
                const uint32_t n = first + i;
                {
                    std::lock_guard<std::mutex> lock(m_Mutex);
                    if (m_bStop || !Claim(n))
                        return;
                }
                Result result = Build(n);
                std::lock_guard<std::mutex> lock(m_Mutex);
                Publish(n, std::move(result));
                ++m_nDone;
                m_Changed.notify_all();
            },
            [this](uint32_t) {
                std::lock_guard<std::mutex> lock(m_Mutex);
                return !m_bStop;
            });
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bWorkersEnded = true;
        m_Changed.notify_all();
    }

    std::thread m_Thread;
};

struct MCBuiltFrame {
    MCImage* image = nullptr;
    MCFrameFacts facts;
};

// A multi-frame file opened with its first frame decoded and the others
// decoded behind it: workers (RunFramesInParallel) build the later frames while
// the caller goes on showing the first, and the caller's thread, which owns the
// file, takes each frame when it needs it. The workers read a copy of the
// header and the file's bytes, never the caller's CDicomFile, so it stays the
// caller's to use meanwhile. A native file's frames are read from disk one by
// one, so memory holds the decoded frames and little more.
class MCBackgroundFrames final : private MCBackgroundWorkers<MCBuiltFrame> {
public:
    // Opens path into file (cleared first) with frame 0 decoded into its slot
    // and starts the other frames. Null, the file cleared, when this road does
    // not take the file (fewer than two frames, a frame count the pixel data
    // does not hold exactly, a layout or coding no decoder takes, a first
    // frame that does not decode): the caller opens it as before.
    static std::unique_ptr<MCBackgroundFrames> Open(CDicomFile& file, const QString& path);
    // Stops the workers and waits for them; frames not taken are deleted.
    ~MCBackgroundFrames();
    MCBackgroundFrames(const MCBackgroundFrames&) = delete;
    MCBackgroundFrames& operator=(const MCBackgroundFrames&) = delete;

    uint32_t FrameCount() const { return m_nCount; }
    // Frames built (decoded or failed) so far, from any thread.
    uint32_t FramesDone() const { return Done(); }
    bool IsFrameDone(uint32_t n) const;
    // Frame n for the file's owner: waits while a worker may still build it,
    // builds it here when none will (after Cancel), and puts it in the file's
    // slot. The image (owned by the file's slot as a whole decoding leaves
    // it), or null when the frame does not decode. Taking a frame twice gives
    // the slot's image.
    MCImage* TakeFrame(uint32_t n);
    // No more frames handed to the workers; those under way are finished.
    // Frames not built are built by TakeFrame or Finish when asked for.
    void Cancel();
    using MCBackgroundWorkers::IsCancelled;
    // Takes every frame, building on this thread those the workers left;
    // keepGoing(done) is called on this thread as frames complete and while
    // waiting (about every 50 ms); false from it returns false at once, the
    // workers going on. True when every frame was taken: the file is then as a
    // whole decoding leaves it (facts of every frame applied in frame order,
    // the pixel data dropped), or, when a frame did not decode, keeps its
    // pixel data element (codecs) so that nothing of it is lost.
    bool Finish(const std::function<bool(uint32_t done)>& keepGoing = {});
    bool IsFinished() const { return m_bFinished; }

private:
    MCBackgroundFrames(CDicomFile& file, bool native);
    MCImage* BuildFrame(uint32_t n, MCFrameFacts& facts) const;
    bool Claim(uint32_t) override { return true; }
    MCBuiltFrame Build(uint32_t n) const override;
    void Publish(uint32_t n, MCBuiltFrame&& built) override;

    CDicomFile& m_File;                     // the caller's, touched on its thread only
    std::unique_ptr<CDicomFile> m_pSource;  // header copy (and codec pixel data) the workers read
    const bool m_bNative;
    int m_nFd = -1;                         // native: the file, read a frame at a time
    uint64_t m_nValueOffset = 0;
    uint64_t m_nFrameBytes = 0;
    uint32_t m_nCount = 0;

    std::vector<MCImage*> m_Images;          // guarded: built, not yet taken
    std::vector<MCFrameFacts> m_Facts;       // guarded with the states
    std::vector<uint8_t> m_State;            // guarded: 0 waiting, 1 built, 2 taken
    bool m_bFinished = false;                // owner's
};

// The single native frames of many files (a series opened for decoding on
// demand), each decoded behind the first shown only for what its frame and
// file learn from it: the image's size, its block header (window and value
// range) and the file's frame facts; the image goes at once, so memory holds
// one frame per worker. Workers read each file's header and pixels again from
// disk, never the owner's objects; the owner's thread takes each file's facts
// when it needs them.
struct MCFileFacts {
    bool built = false;   // false: the frame did not decode
    uint32_t width = 0;
    uint32_t height = 0;
    MCImageHeader block;
    MCFrameFacts file;
};

class MCBackgroundFileFacts final : private MCBackgroundWorkers<MCFileFacts> {
public:
    struct Source {
        QString path;                          // its header read again by the worker
        uint64_t valueOffset = 0;              // the pixel data's value in the file
        uint64_t valueLength = 0;
    };
    using Facts = MCFileFacts;
    // Takes the sources, in their order; null when there is nothing to do or no memory for
    // it. No worker runs before Begin: until then each file's facts are built when taken.
    static std::unique_ptr<MCBackgroundFileFacts> Create(std::vector<Source> sources);
    // Starts the workers (once), so that the first image shown does not share the cores.
    void Begin();
    // Stops the workers and waits for them.
    ~MCBackgroundFileFacts();
    MCBackgroundFileFacts(const MCBackgroundFileFacts&) = delete;
    MCBackgroundFileFacts& operator=(const MCBackgroundFileFacts&) = delete;

    uint32_t Count() const { return uint32_t(m_Sources.size()); }
    // Sources done (built or failed) so far, from any thread.
    using MCBackgroundWorkers::Done;
    bool IsDone(uint32_t n) const;
    // Source n's facts: waits while a worker may still build them, builds them on this
    // thread when none will (after Cancel).
    Facts Take(uint32_t n);
    // No more sources handed to the workers; those under way are finished.
    void Cancel();
    using MCBackgroundWorkers::IsCancelled;
    // While held, workers begin no file (a test's look at the state before them).
    static void HoldWorkers(bool held);

private:
    MCBackgroundFileFacts() = default;
    bool Claim(uint32_t n) override;
    Facts Build(uint32_t n) const override;
    void Publish(uint32_t n, Facts&& facts) override;
    void BeforeWork() override;

    std::vector<Source> m_Sources;   // read by the workers, never changed while they run
    std::vector<Facts> m_Facts;       // guarded
    std::vector<uint8_t> m_Done;      // guarded
    bool m_bBegun = false;            // owner's
    std::atomic<bool> m_bStopSeen{false};
};
