#include "mpr/core/reslice.h"
#include "mpr/core/planeorientation.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imaging/samplerange.h"
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <memory>
#include <new>
#include <system_error>
#include <thread>

// ---- slice ratio ----------------------------------------------------------------------------

double UsableSliceRatio(double ratio)
{
    return std::isfinite(ratio) && ratio >= 0.01 && ratio <= 100.0 ? ratio : 1.0;
}

double MPRSliceRatio(const CDicomHeader* header, const double* sliceSpacing)
{
    if (!header)
        return 1.0;
    double row = 0.0, column = 0.0;
    if (!header->GetPixelSpacing(row, column))
        return 1.0;
    if (row == 0.0)
        row = 1.0;
    if (sliceSpacing)
        return *sliceSpacing / row;
    const CDicomTag* tag = header->FindTag(0x0018, 0x0050);
    if (!tag)
        return 1.0;
    bool ok = false;
    const double thickness = tag->GetValueText().section('\\', 0, 0).trimmed().toDouble(&ok);
    return ok ? thickness / row : 1.0;
}

int32_t PlaneRowsOf(uint32_t positions, double ratio)
{
    const double rows = std::trunc(double(positions) * ratio + 0.5);
    return rows < 1.0 ? 1 : rows > double(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(rows);
}

// ---- resampling -----------------------------------------------------------------------------

namespace {

// The plane length of a segment as the planes are sized: the diagonal of its
// bounding pixels, rounded.
int32_t SegmentLength(QPoint a, QPoint b)
{
    const double dx = double(b.x()) - a.x() + 1, dy = double(b.y()) - a.y() + 1;
    return static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) + 0.5);
}

// A column of a frame touches one cache line per sample: fetching samples well ahead keeps
// many misses in flight, where the stride alone would wait for each. They are fetched into
// the core's second-level cache only: the first level has too few slots for outstanding
// misses to hold this many.
constexpr uint32_t kPrefetchAhead = 96;

inline void PrefetchToSecondLevel(const unsigned char* p) { __builtin_prefetch(p, 0, 1); }

template <size_t B>
void Gather(unsigned char* dst, const unsigned char* src, const int64_t* offsets, uint32_t n)
{
    for (uint32_t j = 0; j < n; ++j) {
        if (j + kPrefetchAhead < n && offsets[j + kPrefetchAhead] >= 0)
            PrefetchToSecondLevel(src + offsets[j + kPrefetchAhead]);
        if (offsets[j] >= 0)
            std::memcpy(dst + size_t(j) * B, src + offsets[j], B);
        else
            std::memset(dst + size_t(j) * B, 0, B);
    }
}

// A path of evenly spaced points wholly inside the frame (a column): no table, no checks.
// The prefetch runs on into the next row's frame (next, or null), so that the misses in
// flight do not drain at the end of every row.
template <size_t B>
void GatherStrided(unsigned char* dst, const unsigned char* src, int64_t stride, uint32_t n, const unsigned char* next)
{
    const uint32_t ahead = std::min(kPrefetchAhead, n);
    const int64_t distance = stride * int64_t(ahead);
    uint32_t j = 0;
    for (; j + ahead < n; ++j, src += stride) {
        PrefetchToSecondLevel(src + distance);
        std::memcpy(dst + size_t(j) * B, src, B);
    }
    if (next) {
        for (; j < n; ++j, src += stride, next += stride) {
            PrefetchToSecondLevel(next);
            std::memcpy(dst + size_t(j) * B, src, B);
        }
    }
    for (; j < n; ++j, src += stride)
        std::memcpy(dst + size_t(j) * B, src, B);
}

void GatherRow(unsigned char* dst, const unsigned char* src, const std::vector<int64_t>& offsets, size_t bytes,
               bool contiguous, int64_t stride, const unsigned char* next)
{
    const uint32_t n = static_cast<uint32_t>(offsets.size());
    if (contiguous) {
        std::memcpy(dst, src + offsets[0], size_t(n) * bytes);
        return;
    }
    if (stride != 0) {
        const unsigned char* on = next ? next + offsets[0] : nullptr;
        switch (bytes) {
        case 1: GatherStrided<1>(dst, src + offsets[0], stride, n, on); return;
        case 2: GatherStrided<2>(dst, src + offsets[0], stride, n, on); return;
        case 3: GatherStrided<3>(dst, src + offsets[0], stride, n, on); return;
        default: GatherStrided<4>(dst, src + offsets[0], stride, n, on); return;
        }
    }
    switch (bytes) {
    case 1: Gather<1>(dst, src, offsets.data(), n); break;
    case 2: Gather<2>(dst, src, offsets.data(), n); break;
    case 3: Gather<3>(dst, src, offsets.data(), n); break;
    default: Gather<4>(dst, src, offsets.data(), n); break;
    }
}

bool SameShape(const MCImage* a, const MCImage* b)
{
    return a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight()
           && a->GetBitsPerPixel() == b->GetBitsPerPixel() && a->GetPixels() && b->GetPixels();
}

// Rows of a plane are sampled in chunks that either worker may claim, so that the cheap
// row plane's worker helps with the column plane, which fetches a cache line per sample.
constexpr uint32_t kRowsPerChunk = 16;
// A strided row's chunk: about two columns of a 512-pixel frame, so that neither worker is
// left alone with a long last chunk.
constexpr uint32_t kStridedSamplesPerChunk = 1024;

}  // namespace

// One plane's sampling: set up by the calling thread, its rows sampled by whichever worker
// claims them, finished by the worker that completes its last chunk.
struct MCResliceJob {
    const MCResliceStack* stack = nullptr;
    MCCutLine* line = nullptr;
    bool raw = false;
    MCEditableFrame** slot = nullptr;   // when given, the finished image goes into a frame here
    MCImage* model = nullptr;           // the image at position 0
    MCImage* image = nullptr;           // being sampled; not read once finished
    std::vector<int64_t> offsets;       // of the path points in a frame of the model's shape; -1 off it
    bool contiguous = false;
    int64_t stride = 0;                 // of evenly spaced path points all inside the frame; else 0
    size_t bytes = 0;
    uint32_t rowsPerChunk = 0;
    uint32_t chunks = 0;
    std::atomic<uint32_t> nextChunk{0};
    std::atomic<uint32_t> chunksDone{0};
    std::atomic<bool> sampleFailed{false};
    // Of a 16-bit plane, found by each worker in the rows it has just written.
    bool rangeSigned = false;
    std::atomic<int32_t> lowest{65535};
    std::atomic<int32_t> highest{0};
    bool outOfMemory = false;
    MCImage* result = nullptr;          // the finished image when there is no slot
};

namespace {

// Allocates the plane's image and the offsets of its path. False when there is
// nothing to sample or no memory (outOfMemory set).
bool PrepareJob(MCResliceJob& job)
{
    const MCResliceStack& stack = *job.stack;
    const uint32_t count = static_cast<uint32_t>(stack.positions.size());
    MCEditableFrame* first = count ? stack.positions[0] : nullptr;
    job.model = first ? first->GetImage() : nullptr;
    const uint32_t n = job.line ? job.line->GetPathCount() : 0;
    if (!job.model || !job.model->GetPixels() || n == 0)
        return false;
    const uint32_t w0 = job.model->GetWidth(), h0 = job.model->GetHeight();
    job.bytes = size_t(job.model->GetBitsPerPixel()) / 8;
    // Sampling writes every byte, the rows it cannot read as zero.
    job.image = NewMCImageUncleared(n, count, job.model->GetBitsPerPixel());
    try {
        job.offsets.resize(n);
    } catch (const std::bad_alloc&) {
        delete job.image;
        job.image = nullptr;
    }
    if (!job.image || !job.image->GetPixels()) {
        delete job.image;
        job.image = nullptr;
        job.outOfMemory = true;
        return false;
    }
    job.rangeSigned = job.model->IsSigned();
    job.highest.store(job.rangeSigned ? -65535 : 0, std::memory_order_relaxed);
    job.contiguous = true;
    const std::vector<QPoint>& path = job.line->GetPath();
    for (uint32_t j = 0; j < n; ++j) {
        const QPoint p = path[j];
        const bool inside = p.x() >= 0 && p.y() >= 0 && uint32_t(p.x()) < w0 && uint32_t(p.y()) < h0;
        job.offsets[j] = inside ? (int64_t(p.y()) * w0 + p.x()) * int64_t(job.bytes) : -1;
        job.contiguous = job.contiguous && inside && job.offsets[j] == job.offsets[0] + int64_t(j) * int64_t(job.bytes);
    }
    job.stride = n > 1 && job.offsets[0] >= 0 ? job.offsets[1] - job.offsets[0] : 0;
    for (uint32_t j = 1; j < n && job.stride != 0; ++j) {
        if (job.offsets[j] < 0 || job.offsets[j] != job.offsets[0] + int64_t(j) * job.stride)
            job.stride = 0;
    }
    // A strided row waits on a miss per sample: small chunks, so that the workers end together.
    job.rowsPerChunk = job.stride != 0 ? std::max<uint32_t>(1, kStridedSamplesPerChunk / n) : kRowsPerChunk;
    job.chunks = (count + job.rowsPerChunk - 1) / job.rowsPerChunk;
    return true;
}

// The pixels row i of the plane reads, or null where its frame is missing or of another
// size or depth (it would be read past its end or misread: the row stays 0).
const unsigned char* RowSource(const MCResliceJob& job, uint32_t i)
{
    const uint32_t count = static_cast<uint32_t>(job.stack->positions.size());
    const uint32_t position = job.stack->reversed ? count - 1 - i : i;
    MCEditableFrame* frame = job.stack->positions[position];
    const MCImage* source = position == 0 ? job.model : frame ? frame->GetImage() : nullptr;
    return source && SameShape(source, job.model) ? source->GetPixels() : nullptr;
}

// Rows [first, end); a strided walk prefetches on into row after (the worker's next rows, or
// count when it has none).
void SampleRows(MCResliceJob& job, uint32_t first, uint32_t end, uint32_t after)
{
    unsigned char* out = job.image->GetPixels();
    const size_t rowBytes = job.offsets.size() * job.bytes;
    const uint32_t count = static_cast<uint32_t>(job.stack->positions.size());
    const unsigned char* source = first < end ? RowSource(job, first) : nullptr;
    for (uint32_t i = first; i < end; ++i) {
        const unsigned char* next = nullptr;
        if (job.stride != 0) {
            const uint32_t following = i + 1 < end ? i + 1 : after;
            next = following < count ? RowSource(job, following) : nullptr;
        }
        if (source)
            GatherRow(out + size_t(i) * rowBytes, source, job.offsets, job.bytes, job.contiguous, job.stride, next);
        else
            std::memset(out + size_t(i) * rowBytes, 0, rowBytes);
        source = job.stride != 0 ? next : i + 1 < end ? RowSource(job, i + 1) : nullptr;
    }
}

// Widens the job's range to the samples of rows [first, end), read while they are still in
// this worker's cache rather than by one more pass over the plane.
void NarrowRange(MCResliceJob& job, uint32_t first, uint32_t end)
{
    const size_t n = job.offsets.size();
    int32_t lo = 65535, hi = job.rangeSigned ? -65535 : 0;
    NarrowToSampleRange16(job.image->GetPixels() + size_t(first) * n * 2, uint64_t(end - first) * n, job.rangeSigned,
                          lo, hi);
    for (int32_t seen = job.lowest.load(std::memory_order_relaxed);
         lo < seen && !job.lowest.compare_exchange_weak(seen, lo, std::memory_order_relaxed);) {
    }
    for (int32_t seen = job.highest.load(std::memory_order_relaxed);
         hi > seen && !job.highest.compare_exchange_weak(seen, hi, std::memory_order_relaxed);) {
    }
}

// Palette, sign, window and range of the sampled image, the line's display size, the resize
// unless raw, and the frame with its display bitmap when the job has a slot.
void FinishJob(MCResliceJob& job)
{
    const MCResliceStack& stack = *job.stack;
    const uint32_t count = static_cast<uint32_t>(stack.positions.size());
    MCImage* image = job.image;   // from here the result's or the frame's
    MCImageBlock* block = image->GetBlock();
    const MCImageBlock* modelBlock = job.model->GetBlock();
    if (job.bytes == 1) {
        const unsigned char* from = GetImageBlockPalette(modelBlock);
        unsigned char* to = GetImageBlockPalette(block);
        if (from && to)
            for (int e = 0; e < 256; ++e)
                std::memcpy(to + 4 * e, from + 4 * e, 3);
    } else if (job.bytes == 2) {
        SetBlockField<uint8_t>(block, MCBlockOffset::Signed, job.model->IsSigned() ? 1 : 0);
    }
    const MCEditableFrame* current =
        stack.current >= 0 && uint32_t(stack.current) < count ? stack.positions[size_t(stack.current)] : nullptr;
    if (current) {
        SetBlockField<int32_t>(block, MCBlockOffset::WindowCenter, current->m_WindowLevel.nCenter);
        SetBlockField<int32_t>(block, MCBlockOffset::WindowWidth, current->m_WindowLevel.nWidth);
    }
    if (job.bytes == 2)
        SetImageBlockRange16(block, job.lowest.load(std::memory_order_relaxed),
                             job.highest.load(std::memory_order_relaxed));
    else
        UpdateImageBlockRange(block);

    MCCutLine& line = *job.line;
    const int64_t n = line.GetPathCount();
    line.m_nDisplayWidth = SegmentLength(line.GetStart(), line.GetEnd());
    line.m_nDisplayHeight = PlaneRowsOf(count, stack.ratio);
    if (!job.raw && (int64_t(count) != line.m_nDisplayHeight || n != line.m_nDisplayWidth)) {
        MCImageBlock* resized = MCImage::ResizeBlockBilinear(block, line.m_nDisplayWidth, line.m_nDisplayHeight);
        if (!resized) {
            delete image;
            job.outOfMemory = true;
            return;
        }
        image->AdoptBlock(resized);
    }
    if (!job.slot) {
        job.result = image;
        return;
    }
    auto* frame = new (std::nothrow) MCEditableFrame(image);
    if (!frame) {
        delete image;
        job.outOfMemory = true;
        return;
    }
    *job.slot = frame;
    // Built here so that the view paints the plane at once.
    frame->GetDisplayBitmap();
}

// Claims and samples chunks of the job until none is left; the worker that completes the
// last one finishes the plane and counts it in *finished. A worker that comes late claims
// nothing and touches nothing but the job's counter.
void WorkOn(MCResliceJob& job, std::atomic<int>* finished)
{
    const auto claim = [&job] { return job.nextChunk.fetch_add(1, std::memory_order_relaxed); };
    uint32_t chunk = claim();
    while (chunk < job.chunks) {
        // The stack is the caller's: read only while a claimed chunk keeps the caller waiting.
        const uint32_t count = static_cast<uint32_t>(job.stack->positions.size());
        // The next chunk is claimed before this one is sampled, so that the walk's prefetch
        // runs on into rows this worker will read.
        const uint32_t next = job.stride != 0 ? claim() : job.chunks;
        const uint32_t first = chunk * job.rowsPerChunk, end = std::min(count, first + job.rowsPerChunk);
        try {
            SampleRows(job, first, end, next < job.chunks ? next * job.rowsPerChunk : count);
            if (job.bytes == 2)
                NarrowRange(job, first, end);
        } catch (const std::bad_alloc&) {
            // A frame that could not be decoded for want of memory: the plane is dropped.
            job.sampleFailed.store(true, std::memory_order_relaxed);
        }
        // The last chunk done is never one with a claimed successor still to sample.
        if (job.chunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == job.chunks) {
            if (job.sampleFailed.load(std::memory_order_relaxed)) {
                delete job.image;
                job.outOfMemory = true;
            } else {
                try {
                    FinishJob(job);
                } catch (const std::bad_alloc&) {
                    job.outOfMemory = true;
                }
            }
            if (finished) {
                finished->fetch_add(1, std::memory_order_release);
                finished->notify_all();
            }
            return;
        }
        chunk = job.stride != 0 ? next : claim();
    }
}

}  // namespace

// A worker's own plane first, then the rest of the other's.
struct MCResliceWorker {
    MCResliceJob* own = nullptr;
    MCResliceJob* other = nullptr;
    std::atomic<int>* finished = nullptr;   // counts the jobs finished, for the caller's wait
};

namespace {

// The jobs of one reslicing and the workers' roles, shared with the helper thread, which may
// start only after the caller has done all the work (under load a new thread can wait a
// scheduler tick for a core): it then finds no chunk left and only lets go of the batch.
struct MCResliceBatch {
    MCResliceJob jobs[2];
    std::atomic<int> finished{0};
    MCResliceWorker roles[2];
};

// One helper thread for every reslicing, started on first use, kept between them and
// sleeping once none has come for a while: the scheduler wakes a sleeper sooner than a new
// thread gets its turn behind the machine's load. Batches it reaches late hold no work; it
// only lets go of them.
struct HelperQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<MCResliceBatch>> batches;
    std::atomic<uint32_t> posted{0};   // batches pushed, read by the helper while it spins
};

constexpr std::chrono::microseconds kHelperSpin{2000};
constexpr std::chrono::microseconds kFinishSpin{200};

// A short wait that leaves the core's other work to go on, between looks at a flag.
inline void Pause()
{
    for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

HelperQueue* StartHelper()
{
    auto* queue = new (std::nothrow) HelperQueue;   // lives as long as the process, as its thread
    if (!queue)
        return nullptr;
    try {
        std::thread([queue] {
            uint32_t taken = 0;
            for (;;) {
                // A drag reslices again within a few milliseconds: the helper watches for the
                // next batch a while before it sleeps, since waking a sleeper can take longer
                // than the sampling itself on a loaded machine.
                const auto until = std::chrono::steady_clock::now() + kHelperSpin;
                while (queue->posted.load(std::memory_order_acquire) == taken
                       && std::chrono::steady_clock::now() < until)
                    Pause();
                std::shared_ptr<MCResliceBatch> batch;
                {
                    std::unique_lock<std::mutex> lock(queue->mutex);
                    queue->wake.wait(lock, [queue] { return !queue->batches.empty(); });
                    batch = std::move(queue->batches.front());
                    queue->batches.pop_front();
                }
                ++taken;
                ResliceThreadProc(&batch->roles[1]);
            }
        }).detach();
    } catch (const std::system_error&) {
        delete queue;
        return nullptr;
    }
    return queue;
}

// False when there is no helper thread to be had.
bool PostToHelper(const std::shared_ptr<MCResliceBatch>& batch)
{
    static HelperQueue* const queue = StartHelper();
    if (!queue)
        return false;
    try {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->batches.push_back(batch);
        queue->posted.fetch_add(1, std::memory_order_release);
    } catch (const std::bad_alloc&) {
        return false;
    }
    queue->wake.notify_one();
    return true;
}

// Runs the prepared jobs: the calling thread works on the first, and with two workers the
// helper thread (or a new one where it cannot be had) starts on the second; each goes on to the other's rows. Returns when
// every job is finished, without waiting for the helper to have run.
void RunJobs(const std::shared_ptr<MCResliceBatch>& batch, int count, int workers)
{
    MCResliceJob* jobs = batch->jobs;
    int unprepared = 0;
    for (int i = 0; i < count; ++i)
        unprepared += jobs[i].chunks == 0 ? 1 : 0;
    batch->finished.store(unprepared, std::memory_order_relaxed);
    batch->roles[0] = {&jobs[0], count > 1 ? &jobs[1] : nullptr, &batch->finished};
    batch->roles[1] = {count > 1 ? &jobs[1] : nullptr, &jobs[0], &batch->finished};
    if (workers > 1 && count > 1 && unprepared < count && !PostToHelper(batch)) {
        try {
            std::thread([batch] { ResliceThreadProc(&batch->roles[1]); }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the calling thread does it all.
        }
    }
    ResliceThreadProc(&batch->roles[0]);
    // The helper may still be sampling the last chunk it claimed, a few microseconds of work:
    // watched for before sleeping, as a sleeper's wake can take longer under load.
    for (const auto until = std::chrono::steady_clock::now() + kFinishSpin;
         batch->finished.load(std::memory_order_acquire) < count && std::chrono::steady_clock::now() < until;)
        Pause();
    for (int seen = batch->finished.load(std::memory_order_acquire); seen < count;
         seen = batch->finished.load(std::memory_order_acquire))
        batch->finished.wait(seen, std::memory_order_acquire);
}

}  // namespace

unsigned ResliceThreadProc(MCResliceWorker* worker)
{
    if (!worker)
        return 0;
    if (worker->own)
        WorkOn(*worker->own, worker->finished);
    if (worker->other)
        WorkOn(*worker->other, worker->finished);
    return 0;
}

MCImage* ResampleStackAlong(const MCResliceStack& stack, MCCutLine& line, bool raw, bool* outOfMemory)
{
    auto batch = std::make_shared<MCResliceBatch>();
    MCResliceJob& job = batch->jobs[0];
    job.stack = &stack;
    job.line = &line;
    job.raw = raw;
    if (PrepareJob(job))
        RunJobs(batch, 1, 1);
    if (outOfMemory)
        *outOfMemory = job.outOfMemory;
    return job.result;
}

bool ResampleStackAlongPair(const MCResliceStack& stack, MCCutLine* lines[2], bool raw, int workers,
                            MCImage* images[2], MCEditableFrame* planes[2])
{
    auto batch = std::make_shared<MCResliceBatch>();
    MCResliceJob* jobs = batch->jobs;
    for (int k = 0; k < 2; ++k) {
        jobs[k].stack = &stack;
        jobs[k].line = lines[k];
        jobs[k].raw = raw;
        jobs[k].slot = planes ? &planes[k] : nullptr;
        PrepareJob(jobs[k]);
    }
    RunJobs(batch, 2, workers);
    for (int k = 0; k < 2; ++k)
        if (images)
            images[k] = jobs[k].result;
        else
            delete jobs[k].result;
    return !jobs[0].outOfMemory && !jobs[1].outOfMemory;
}

bool BuildPlaneAlong(const MCResliceStack& stack, MCCutLine* line, bool raw, MCEditableFrame** plane)
{
    auto batch = std::make_shared<MCResliceBatch>();
    MCResliceJob& job = batch->jobs[0];
    job.stack = &stack;
    job.line = line;
    job.raw = raw;
    job.slot = plane;
    if (PrepareJob(job))
        RunJobs(batch, 1, 1);
    return !job.outOfMemory;
}

MCResliceResult ResliceStack(const MCResliceStack& stack, int32_t x, int32_t y, bool raw, MCCutLineList& lines,
                             MCReslicePoints& points, MCEditableFrame* planes[2], int workers)
{
    for (int k = 0; k < 2; ++k) {
        delete planes[k];
        planes[k] = nullptr;
    }
    const uint32_t count = static_cast<uint32_t>(stack.positions.size());
    if (count == 0 || stack.current < 0 || uint32_t(stack.current) >= count)
        return MCResliceResult::NotResliced;
    MCEditableFrame* currentFrame = stack.positions[size_t(stack.current)];
    MCImage* current = currentFrame ? currentFrame->GetImage() : nullptr;
    if (!current || current->GetWidth() == 0 || current->GetHeight() == 0)
        return MCResliceResult::NotResliced;

    const int32_t w = static_cast<int32_t>(current->GetWidth()), h = static_cast<int32_t>(current->GetHeight());
    const int32_t rows = PlaneRowsOf(count, stack.ratio);
    const int32_t o = PlaneRowOfPosition(count, stack.ratio, stack.reversed, stack.current);

    lines.Clear();
    const MCCutSegments cut = ComputeCutLine(w, h, x, y);
    lines.AddLine(cut.a1, cut.a2, 1.0, 1.0);
    lines.AddLine(cut.b1, cut.b2, 1.0, 1.0);
    points.point = QPoint(x, y);
    points.reversed = stack.reversed;

    const int32_t j = SegmentLength(cut.a1, cut.a2);
    const int32_t k = static_cast<int32_t>(int64_t(j) * x / w);
    const MCCutSegments first = ComputeCutLine(j, rows, k, o);
    lines.AddLine(first.a1, first.a2, 1.0, 1.0);
    lines.AddLine(first.b1, first.b2, 1.0, 1.0);
    points.firstCentre = QPoint(k, o);

    const int32_t length = SegmentLength(cut.b1, cut.b2);
    const int32_t p = static_cast<int32_t>(int64_t(length) * y / h);
    const MCCutSegments second = ComputeCutLine(length, rows, p, o);
    lines.AddLine(second.a1, second.a2, 1.0, 1.0);
    lines.AddLine(second.b1, second.b2, 1.0, 1.0);
    points.secondCentre = QPoint(p, o);

    MCCutLine* planeLines[2] = {lines.GetAt(0), lines.GetAt(1)};
    return ResampleStackAlongPair(stack, planeLines, raw, workers, nullptr, planes) ? MCResliceResult::Resliced
                                                                                   : MCResliceResult::OutOfMemory;
}
