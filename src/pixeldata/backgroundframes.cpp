/*
 * Builds image frames on worker threads while the caller goes on working, either the frames of one
 * multi-frame file or the facts of many files' single frames. Both classes keep one state byte per
 * item under the shared mutex; a worker or the taking thread builds an item with the lock
 * released, then publishes it. For a multi-frame file, Open builds frame 0 before any worker
 * exists, TakeFrame moves images into the file's slots, and Finish takes the rest and joins the
 * workers before it releases what they read. For many files, Create only prepares the arrays and
 * Begin starts the workers.
 */
#include "pixeldata/backgroundframes.h"
#include "dicom/dicomfile.h"
#include "imaging/mcimage.h"
#include "pixeldata/framebuild.h"
#include "pixeldata/framelimits.h"
#include "pixeldata/parallelframes.h"
#include "platform/memory.h"
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint8_t kWaiting = 0, kBuilt = 1, kTaken = 2;

bool ReadFully(int fd, uint8_t* to, uint64_t size, uint64_t at)
{
    // pread takes its own position and leaves the descriptor's alone, so several workers can read
    // through one descriptor at once. One call asks for at most 1 GiB, and a short read simply
    // goes round again.
    while (size > 0) {
        const ssize_t got = ::pread(fd, to, size_t(std::min<uint64_t>(size, 1u << 30)), off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        // End of file before size bytes have arrived counts as failure, so a partly filled buffer
        // is not passed off as a frame.
        if (got <= 0)
            return false;
        to += got;
        at += uint64_t(got);
        size -= uint64_t(got);
    }
    return true;
}

CDicomTag7FE0* PixelElement(const CDicomFile& file)
{
    auto* element = dynamic_cast<CDicomTag7FE0*>(const_cast<CDicomTag*>(file.FindTag(0x7FE0, 0x0010)));
    return element && !element->m_pParent ? element : nullptr;
}

// The pixel data element taken out of from and given to to.
bool MovePixelElement(CDicomFile& from, CDicomFile& to)
{
    const auto it = std::find_if(from.begin(), from.end(), [](const CDicomTag* t) {
        return t && t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010 && !t->m_pParent;
    });
    if (it == from.end())
        return false;
    CDicomTag* element = *it;
    // Erased before it is adopted, so the two files do not list the same element at once.
    from.erase(it);
    return to.AdoptTag(element);
}

// By the system clock, as RunFramesInParallel waits: ThreadSanitizer follows that wait.
void WaitAWhile(std::condition_variable& changed, std::unique_lock<std::mutex>& lock)
{
    // Waking early or for nothing does no harm: Finish looks at the states again on its next pass.
    changed.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(50));
}

}  // namespace

MCBackgroundFrames::MCBackgroundFrames(CDicomFile& file, bool native) : m_File(file), m_bNative(native) {}

std::unique_ptr<MCBackgroundFrames> MCBackgroundFrames::Open(CDicomFile& file, const QString& path)
{
    file.Clear();
    // Native frames past the first stay on disk; encapsulated data is read whole.
    if (!file.ReadFirstFrame(path) || file.m_nFrames < 2) {
        file.Clear();
        return nullptr;
    }
    bool native = false;
    CDicomTag7FE0* element = PixelElement(file);
    if (!element || !FramesBuildable(file, native)) {
        file.Clear();
        return nullptr;
    }
    std::unique_ptr<MCBackgroundFrames> self(new (std::nothrow) MCBackgroundFrames(file, native));
    if (!self) {
        file.Clear();
        return nullptr;
    }
    const uint32_t count = file.m_nFrames;
    bool taken = false;
    if (native) {
        // Exactly the frames claimed, none missing and nothing after them (a
        // whole decoding keeps the element then), and the bytes on disk those
        // the reader took for frame 0: other layouts open as before.
        const uint64_t frameBytes = element->GetFragmentLength(0);
        const uint64_t offset = element->GetValueOffset();
        self->m_nFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        // For 10 frames of 1,000 bytes the element must declare exactly 10,000 and the file must
        // reach at least offset + 10,000.
        if (element->GetFragmentCount() == 1 && frameBytes > 0 && self->m_nFd >= 0 && ::fstat(self->m_nFd, &info) == 0
            && uint64_t(element->GetFileValueLength()) == frameBytes * count
            && offset + frameBytes * count <= uint64_t(info.st_size)) {
            auto* first = static_cast<uint8_t*>(VLAlloc(size_t(frameBytes)));
            taken = first && ReadFully(self->m_nFd, first, frameBytes, offset)
                 && std::memcmp(first, element->GetFragment(0), size_t(frameBytes)) == 0;
            VLFree(first);
        }
        self->m_nFrameBytes = frameBytes;
        self->m_nValueOffset = offset;
    } else {
        taken = FramesPresent(file) == count && element->GetExcessLength() <= 1;
    }
    // A null source stands for both a failed check and a failed allocation, so one exit below
    // serves the two; destroying self also closes the descriptor.
    self->m_pSource.reset(taken ? new (std::nothrow) CDicomFile(&file) : nullptr);
    if (self->m_pSource)
        // The palette tables too, which the copy does not read again.
        static_cast<CPixelModule&>(*self->m_pSource) = static_cast<const CPixelModule&>(file);
    if (!self->m_pSource) {
        self.reset();
        file.Clear();
        return nullptr;
    }
    self->m_nCount = count;
    try {
        // Null entries let the destructor delete the whole list whatever has been built by then.
        self->m_Images.assign(count, nullptr);
        self->m_Facts.resize(count);
        self->m_State.assign(count, kWaiting);
    } catch (const std::bad_alloc&) {
        self.reset();
        file.Clear();
        return nullptr;
    }
    // The workers read the codec data from the copy; a native file's frames come from disk.
    if (native)
        file.DeleteTag(0x7FE0, 0x0010);
    else
        MovePixelElement(file, *self->m_pSource);
    auto** frameSlots = static_cast<MCImage**>(VLAllocZero(size_t(count) * sizeof(MCImage*)));
    // No worker runs yet, so frame 0's facts are written without the lock.
    MCImage* image = frameSlots ? self->BuildFrame(0, self->m_Facts[0]) : nullptr;
    if (!image) {
        VLFree(frameSlots);
        self.reset();
        file.Clear();
        return nullptr;
    }
    // As a whole decoding leaves the file, frame by frame.
    file.m_bFirstFrameOnly = false;
    file.m_bDropPixelData = true;
    file.m_bOnDemand = false;
    file.m_bKeepPixelData = false;
    // The file takes over the slot array and, below, image 0; until here the failure branch had to
    // free the array itself.
    file.m_ppFrameImages = frameSlots;
    file.m_nFrameCount = count;
    frameSlots[0] = image;
    ApplyFrameFacts(file, self->m_Facts[0]);
    // State and count are set before the workers start, so they need no lock. With 10 frames the
    // workers get 1 to 9, and the count goes from 1 to 10.
    self->m_State[0] = kTaken;
    self->m_nDone = 1;
    file.DetectContentKind();
    // A native frame is held twice while built (its bytes and its image).
    const uint64_t perFrame = native ? 2 * self->m_nFrameBytes : FrameDecodeBytes(*self->m_pSource);
    self->StartWorkers(1, count, perFrame);
    return self;
}

// Cancelling first keeps the join from waiting for every remaining frame. Images and descriptor go
// only after the join, since workers still use them; a taken image has left a null here and stays
// with the file.
MCBackgroundFrames::~MCBackgroundFrames()
{
    Cancel();
    JoinWorkers();
    for (MCImage* image : m_Images)
        delete image;
    if (m_nFd >= 0)
        ::close(m_nFd);
}

// Reads only the source copy and the descriptor, so workers and the owner's thread may run it
// together. With the value at 1,000 and frames of 512 bytes, frame 3 is read at 2,536. Failed
// memory or a short read gives null, like a frame that does not decode.
MCImage* MCBackgroundFrames::BuildFrame(uint32_t n, MCFrameFacts& facts) const
{
    if (!m_bNative)
        return BuildCodecFrameApart(*m_pSource, n, facts);
    auto* bytes = static_cast<uint8_t*>(VLAlloc(size_t(m_nFrameBytes)));
    MCImage* image = nullptr;
    if (bytes && ReadFully(m_nFd, bytes, m_nFrameBytes, m_nValueOffset + uint64_t(n) * m_nFrameBytes))
        image = BuildNativeFrameFromBytes(*m_pSource, bytes, m_nFrameBytes, facts);
    VLFree(bytes);
    return image;
}

MCBuiltFrame MCBackgroundFrames::Build(uint32_t n) const
{
    MCBuiltFrame built;
    built.image = BuildFrame(n, built.facts);
    return built;
}

// A failed frame is published too, with a null image; otherwise its waiters would sleep until the
// workers ended.
void MCBackgroundFrames::Publish(uint32_t n, MCBuiltFrame&& built)
{
    m_Images[n] = built.image;
    m_Facts[n] = built.facts;
    m_State[n] = kBuilt;
}

bool MCBackgroundFrames::IsFrameDone(uint32_t n) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return n < m_nCount && m_State[n] != kWaiting;
}

void MCBackgroundFrames::Cancel()
{
    // This only sets the flag and wakes nobody; a waiter goes on when its frame is published or
    // the workers' run ends.
    StopWorkers();
}

MCImage* MCBackgroundFrames::TakeFrame(uint32_t n)
{
    if (n >= m_nCount)
        return nullptr;
    // Without a slot the image is deleted further down, yet the frame still counts as taken.
    const bool slot = m_File.m_ppFrameImages && n < m_File.m_nFrameCount;
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_State[n] == kTaken)
        return slot ? m_File.m_ppFrameImages[n] : nullptr;
    // The second condition covers a cancelled run and a thread that could not start, where the
    // frame would stay waiting for good.
    m_Changed.wait(lock, [&] { return m_State[n] != kWaiting || m_bWorkersEnded; });
    if (m_State[n] == kWaiting)
        BuildHere(n, lock);   // no worker will build it, the workers being gone
    // The null left behind keeps the destructor from deleting an image the file now owns.
    MCImage* image = std::exchange(m_Images[n], nullptr);
    m_State[n] = kTaken;
    lock.unlock();
    if (!slot) {
        delete image;
        return nullptr;
    }
    m_File.m_ppFrameImages[n] = image;
    return image;
}

bool MCBackgroundFrames::Finish(const std::function<bool(uint32_t done)>& keepGoing)
{
    if (m_bFinished)
        return true;
    for (;;) {
        uint32_t next = m_nCount;
        bool workersEnded = false;
        uint32_t done = 0;
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Finds the lowest frame not yet taken, passing over those TakeFrame already
            // delivered; next stays at m_nCount when none is left.
            for (uint32_t n = 0; n < m_nCount && next == m_nCount; ++n)
                if (m_State[n] != kTaken)
                    next = n;
            if (next < m_nCount && m_State[next] == kWaiting && !m_bWorkersEnded) {
                // Without a callback the thread can sleep until the frame is ready; with one it
                // wakes regularly so that keepGoing is still asked.
                if (!keepGoing) {
                    m_Changed.wait(lock, [&] { return m_State[next] != kWaiting || m_bWorkersEnded; });
                } else {
                    WaitAWhile(m_Changed, lock);
                }
            }
            // Copied out because the lock must be released before TakeFrame, which locks the same
            // mutex.
            workersEnded = m_bWorkersEnded;
            done = m_nDone;
        }
        if (next == m_nCount)
            break;
        // m_bFinished stays false and the taken frames keep their slots, so a later call resumes
        // where this one stopped.
        if (keepGoing && !keepGoing(done))
            return false;
        // Frames built are taken; one that no worker will build is built here.
        if (IsFrameDone(next) || workersEnded)
            TakeFrame(next);
    }
    if (keepGoing)
        keepGoing(m_nCount);
    // From here the facts are read without the lock, and the source and descriptor are released,
    // so no worker may still be running.
    JoinWorkers();
    for (const MCFrameFacts& facts : m_Facts)
        ApplyFrameFacts(m_File, facts);
    bool all = m_File.m_ppFrameImages != nullptr;
    // An image without a pixel block counts as a failed frame, just as a null slot does.
    for (uint32_t n = 0; all && n < m_nCount; ++n)
        all = n < m_File.m_nFrameCount && m_File.m_ppFrameImages[n] && m_File.m_ppFrameImages[n]->GetBlock();
    if (!all && !m_bNative && MovePixelElement(*m_pSource, m_File)) {
        // A frame that does not decode: the pixel data stays, so a save loses none of it.
        m_File.m_bDropPixelData = false;
        m_File.m_bKeepPixelData = true;
    }
    // Comes after the move above, which takes the pixel element out of this copy.
    m_pSource.reset();
    if (m_nFd >= 0)
        ::close(m_nFd);
    // Keeps the destructor from closing the same descriptor number again.
    m_nFd = -1;
    m_bFinished = true;
    return true;
}

// ---- facts of many files' single frames -----------------------------------------------------

namespace {

// The middle state lets Take tell a file that a worker is busy with from one nobody has begun.
constexpr uint8_t kFactsWaiting = 0, kFactsBuilding = 1, kFactsDone = 2;

// Workers that begin no file while a test holds them.
std::mutex g_HoldMutex;
std::condition_variable g_HoldChanged;
bool g_bHeld = false;

}  // namespace

std::unique_ptr<MCBackgroundFileFacts> MCBackgroundFileFacts::Create(std::vector<Source> sources)
{
    if (sources.empty())
        return nullptr;
    std::unique_ptr<MCBackgroundFileFacts> self(new (std::nothrow) MCBackgroundFileFacts());
    if (!self)
        return nullptr;
    try {
        self->m_Facts.resize(sources.size());
        self->m_Done.assign(sources.size(), kFactsWaiting);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Moved last, as the arrays above are sized from it; from then on Count gives their length
    // too.
    self->m_Sources = std::move(sources);
    return self;
}

void MCBackgroundFileFacts::Begin()
{
    // A second start would assign over a thread that is still joinable, which ends the program.
    if (m_bBegun)
        return;
    m_bBegun = true;
    // The first source's size stands for all of them, doubled for the raw bytes and the image held
    // together: 500,000 bytes are reckoned as 1,000,000.
    StartWorkers(0, Count(), m_Sources.empty() ? 0 : 2 * m_Sources.front().valueLength);
}

MCBackgroundFileFacts::~MCBackgroundFileFacts()
{
    // Cancel also wakes a worker held in BeforeWork; without that the join could wait forever.
    Cancel();
    JoinWorkers();
}

// Works on its own header, descriptor and buffer, sharing only the unchanging sources. Each early
// return gives facts with built false, which are published like others, so a bad file is not tried
// again.
MCBackgroundFileFacts::Facts MCBackgroundFileFacts::Build(uint32_t n) const
{
    Facts out;
    const Source& source = m_Sources[n];
    CDicomFile header;
    if (source.valueLength == 0 || !header.ReadHeaderOnly(source.path))
        return out;
    const int fd = ::open(QFile::encodeName(source.path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    auto* bytes = static_cast<uint8_t*>(VLAlloc(size_t(source.valueLength)));
    MCImage* image = nullptr;
    // As a frame decoded on demand: no aspect correction.
    if (bytes && ReadFully(fd, bytes, source.valueLength, source.valueOffset))
        image = BuildNativeFrameFromBytes(header, bytes, source.valueLength, out.file, false);
    VLFree(bytes);
    ::close(fd);
    if (image && image->GetBlock()) {
        out.built = true;
        out.width = image->GetWidth();
        out.height = image->GetHeight();
        out.block = MCImageHeader::Read(image->GetBlock());
    }
    delete image;
    return out;
}

void MCBackgroundFileFacts::HoldWorkers(bool held)
{
    {
        std::lock_guard<std::mutex> lock(g_HoldMutex);
        g_bHeld = held;
    }
    g_HoldChanged.notify_all();
}

void MCBackgroundFileFacts::BeforeWork()
{
    std::unique_lock<std::mutex> hold(g_HoldMutex);
    // A cancel ends the wait even while the hold is on. The stop flag is atomic because Cancel
    // sets it without this mutex.
    g_HoldChanged.wait(hold, [this] { return !g_bHeld || m_bStopSeen.load(); });
}

// Called with m_Mutex held by workers and by Take: whoever comes first builds the item, so it is
// built and counted once.
bool MCBackgroundFileFacts::Claim(uint32_t n)
{
    if (m_Done[n] != kFactsWaiting)
        return false;
    m_Done[n] = kFactsBuilding;
    return true;
}

void MCBackgroundFileFacts::Publish(uint32_t n, Facts&& facts)
{
    m_Facts[n] = facts;
    m_Done[n] = kFactsDone;
}

bool MCBackgroundFileFacts::IsDone(uint32_t n) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return n < m_Done.size() && m_Done[n] == kFactsDone;
}

void MCBackgroundFileFacts::Cancel()
{
    StopWorkers();
    m_bStopSeen = true;
    {
        // Passing through the mutex closes a gap: a worker that had just found the flag unset is
        // asleep by now and gets the notify, and a later one sees the flag.
        std::lock_guard<std::mutex> hold(g_HoldMutex);
    }
    g_HoldChanged.notify_all();
}

MCBackgroundFileFacts::Facts MCBackgroundFileFacts::Take(uint32_t n)
{
    if (n >= Count())
        return Facts();
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (Claim(n))
        BuildHere(n, lock);   // not begun by a worker: built here rather than waited for
    // Returns at once after BuildHere. Otherwise a worker has claimed the item and will publish it
    // even after a cancel, so the end of the workers need not be tested. The facts are copied out
    // and can be taken again.
    m_Changed.wait(lock, [&] { return m_Done[n] == kFactsDone; });
    return m_Facts[n];
}
