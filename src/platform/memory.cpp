#include "platform/memory.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <sys/mman.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

std::atomic<std::size_t> g_largestRequest{0};

// A relaxed maximum: one load on the common path, a store only for a new record.
void NoteRequest(std::size_t size)
{
    std::size_t seen = g_largestRequest.load(std::memory_order_relaxed);
    while (size > seen && !g_largestRequest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}

}  // namespace

// ---- small blocks kept per thread ------------------------------------------------
//
// A header read allocates a hundred values of a few dozen bytes and its end frees them; the
// C library's own per-thread cache holds seven blocks of a size, so most of them went
// through its locked free lists. Freed small blocks are kept here per thread, by the size
// the C library gave them, and handed to the next requests of that thread: they stay plain
// malloc blocks (any thread frees or grows them, wherever they were made). Under
// AddressSanitizer none are kept, so that a freed block stays poisoned.

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_BLOCKS_POISONED 1
#endif
#endif
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(VL_BLOCKS_POISONED)
constexpr bool kKeepSmallBlocks = true;
#else
constexpr bool kKeepSmallBlocks = false;
#endif

// glibc's usable sizes of small chunks: 24, 40, 56, ... bytes, one class each.
constexpr std::size_t kSmallestUsable = 24;
constexpr std::size_t kClassStep = 16;
constexpr std::size_t kSmallClasses = 8;   // up to 136 bytes
constexpr std::size_t kLargestSmall = kSmallestUsable + kClassStep * (kSmallClasses - 1);
// Enough for the values of several large headers; more go back to the C library.
constexpr uint32_t kMaxKeptPerClass = 512;

// Linked through their first bytes. Trivially destructible, so that it stays usable after
// the closer below has run at thread exit.
struct KeptBlocks {
    void* head[kSmallClasses] = {};
    uint32_t count[kSmallClasses] = {};
    bool closed = false;
};
thread_local KeptBlocks t_kept;

struct KeptBlocksCloser {
    bool armed = false;
    ~KeptBlocksCloser()
    {
        KeptBlocks& k = t_kept;
        k.closed = true;
        for (std::size_t c = 0; c < kSmallClasses; ++c) {
            while (void* block = k.head[c]) {
                k.head[c] = *static_cast<void**>(block);
                std::free(block);
            }
            k.count[c] = 0;
        }
    }
};
thread_local KeptBlocksCloser t_keptCloser;

// The class whose blocks hold size bytes.
std::size_t ClassFor(std::size_t size)
{
    return size <= kSmallestUsable ? 0 : (size - kSmallestUsable + kClassStep - 1) / kClassStep;
}

void* TakeKept(std::size_t size)
{
    if (!kKeepSmallBlocks || size > kLargestSmall)
        return nullptr;
    KeptBlocks& k = t_kept;
    const std::size_t c = ClassFor(size);
    void* block = k.head[c];
    if (block) {
        k.head[c] = *static_cast<void**>(block);
        --k.count[c];
    }
    return block;
}

bool Keep(void* block)
{
    if constexpr (!kKeepSmallBlocks) {
        (void)block;
        return false;
    } else {
        const std::size_t usable = malloc_usable_size(block);
        if (usable > kLargestSmall || usable < kSmallestUsable || (usable - kSmallestUsable) % kClassStep != 0)
            return false;
        KeptBlocks& k = t_kept;
        const std::size_t c = (usable - kSmallestUsable) / kClassStep;
        if (k.closed || k.count[c] >= kMaxKeptPerClass)
            return false;
        if (!t_keptCloser.armed)
            t_keptCloser.armed = true;   // first use registers the thread's closer
        *static_cast<void**>(block) = k.head[c];
        k.head[c] = block;
        ++k.count[c];
        return true;
    }
}

}  // namespace


// ---- frame-sized blocks on huge pages ----------------------------------------------
//
// A decoded series is hundreds of frame blocks, and a plane resliced across them reads one
// sample per row of every frame: on 4 KB pages nearly every sample of a column walks the page
// tables anew. Blocks of frame size are carved from 2 MB-aligned regions advised for huge
// pages instead, one after another, so that a series' frames share few TLB entries. A freed
// block's pages go back to the system once more than 64 MB lie freed (as the heap is trimmed:
// a series load frees and asks for a frame per file); a region wholly free then keeps only
// its addresses. Nothing is copied or held twice. Under AddressSanitizer every block stays a malloc block.

namespace {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(VL_BLOCKS_POISONED)
constexpr bool kFramePool = true;
#else
constexpr bool kFramePool = false;
#endif

constexpr std::size_t kPoolSmallest = std::size_t(128) << 10;   // below it blocks stay malloc's
constexpr std::size_t kPoolLargest = std::size_t(32) << 20;
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kRegionBytes = std::size_t(256) << 20;    // addresses only until touched
constexpr std::size_t kPageBytes = 4096;
// Each block starts with its size, and its bytes a cache line in, as malloc's would be aligned.
constexpr std::size_t kPoolHeader = 64;
constexpr int kMaxRegions = 256;

struct Region {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
};
Region g_regions[kMaxRegions];
std::atomic<int> g_regionCount{0};
std::mutex g_poolMutex;
std::map<uintptr_t, std::size_t>* g_free = nullptr;   // start -> length of free ranges, by address
std::size_t g_freedResident = 0;                      // bytes freed since the last release
constexpr std::size_t kReleasePast = std::size_t(64) << 20;

bool InPool(const void* block)
{
    if constexpr (!kFramePool)
        return false;
    const auto p = reinterpret_cast<uintptr_t>(block);
    const int n = g_regionCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (p >= g_regions[i].begin.load(std::memory_order_relaxed) && p < g_regions[i].end.load(std::memory_order_relaxed))
            return true;
    return false;
}

// Whole pages inside [from, to) go back to the system; a page shared with a block in use stays.
void Release(uintptr_t from, uintptr_t to)
{
    const uintptr_t a = (from + kPageBytes - 1) & ~uintptr_t(kPageBytes - 1), b = to & ~uintptr_t(kPageBytes - 1);
    if (b > a)
        madvise(reinterpret_cast<void*>(a), b - a, MADV_DONTNEED);
}

bool AddRegion()
{
    const int n = g_regionCount.load(std::memory_order_relaxed);
    if (n >= kMaxRegions)
        return false;
    void* raw = mmap(nullptr, kRegionBytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1, 0);
    if (raw == MAP_FAILED)
        return false;
    const auto r = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t begin = (r + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (begin > r)
        munmap(raw, begin - r);
    const uintptr_t tail = r + kRegionBytes + kHugePage - (begin + kRegionBytes);
    if (tail)
        munmap(reinterpret_cast<void*>(begin + kRegionBytes), tail);
    madvise(reinterpret_cast<void*>(begin), kRegionBytes, MADV_HUGEPAGE);
    g_regions[n].begin.store(begin, std::memory_order_relaxed);
    g_regions[n].end.store(begin + kRegionBytes, std::memory_order_relaxed);
    g_regionCount.store(n + 1, std::memory_order_release);
    (*g_free)[begin] = kRegionBytes;
    return true;
}

// A block of the pool's sizes, or null (then malloc's is taken).
void* PoolAlloc(std::size_t size, bool zero)
{
    if constexpr (!kFramePool)
        return nullptr;
    if (size < kPoolSmallest || size > kPoolLargest)
        return nullptr;
    const std::size_t need = (size + kPoolHeader + 63) & ~std::size_t(63);
    uintptr_t at = 0;
    {
        std::lock_guard<std::mutex> lock(g_poolMutex);
        if (!g_free)
            g_free = new (std::nothrow) std::map<uintptr_t, std::size_t>;
        if (!g_free)
            return nullptr;
        for (int attempt = 0; attempt < 2 && !at; ++attempt) {
            for (auto it = g_free->begin(); it != g_free->end(); ++it) {   // first fit keeps a series together
                if (it->second < need)
                    continue;
                at = it->first;
                const std::size_t rest = it->second - need;
                g_free->erase(it);
                if (rest)
                    (*g_free)[at + need] = rest;
                break;
            }
            if (!at && (attempt > 0 || !AddRegion()))
                break;
        }
        if (!at)
            return nullptr;
    }
    auto* header = reinterpret_cast<std::size_t*>(at);
    header[0] = need;
    header[1] = size;
    void* block = reinterpret_cast<void*>(at + kPoolHeader);
    if (zero)
        std::memset(block, 0, size);
    return block;
}

void PoolFree(void* block)
{
    uintptr_t at = reinterpret_cast<uintptr_t>(block) - kPoolHeader;
    std::size_t length = reinterpret_cast<std::size_t*>(at)[0];
    std::lock_guard<std::mutex> lock(g_poolMutex);
    // Join the free neighbours.
    auto next = g_free->lower_bound(at);
    if (next != g_free->begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == at) {
            at = prev->first;
            length += prev->second;
            g_free->erase(prev);
        }
    }
    if (next != g_free->end() && next->first == at + length) {
        length += next->second;
        g_free->erase(next);
    }
    (*g_free)[at] = length;
    g_freedResident += reinterpret_cast<std::size_t*>(reinterpret_cast<uintptr_t>(block) - kPoolHeader)[0];
    if (g_freedResident > kReleasePast) {
        for (const auto& [start, bytes] : *g_free)
            Release(start, start + bytes);
        g_freedResident = 0;
    }
}

std::size_t PoolBlockSize(const void* block)
{
    return reinterpret_cast<const std::size_t*>(reinterpret_cast<uintptr_t>(block) - kPoolHeader)[1];
}

}  // namespace

void* VLAlloc(std::size_t size)
{
    NoteRequest(size);
    if (void* block = TakeKept(size))
        return block;
    if (void* block = PoolAlloc(size, false))
        return block;
    return std::malloc(size ? size : 1);
}

void* VLRealloc(void* block, std::size_t size)
{
    NoteRequest(size);
    if (block && InPool(block)) {
        // Moved, as a pool block cannot grow in place; the old one stays valid on failure.
        const std::size_t old = PoolBlockSize(block);
        void* moved = PoolAlloc(size, false);
        if (!moved)
            moved = std::malloc(size ? size : 1);
        if (!moved)
            return nullptr;
        std::memcpy(moved, block, old < size ? old : size);
        PoolFree(block);
        return moved;
    }
    return std::realloc(block, size ? size : 1);
}

void VLFree(void* block)
{
    if (!block)
        return;
    if (InPool(block))
        PoolFree(block);
    else if (!Keep(block))
        std::free(block);
}

void* VLAllocZero(std::size_t size)
{
    NoteRequest(size);
    if (void* block = TakeKept(size)) {
        std::memset(block, 0, size);
        return block;
    }
    if (void* block = PoolAlloc(size, true))
        return block;
    return std::calloc(size ? size : 1, 1);
}

std::size_t VLBlockSize(const void* block)
{
#if defined(__GLIBC__)
    if (block && InPool(block))
        return PoolBlockSize(block);
    return block ? malloc_usable_size(const_cast<void*>(block)) : 0;
#else
    (void)block;
    return 0;
#endif
}

unsigned long long VLAvailableMemoryBytes()
{
    if (std::FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kB = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "MemAvailable: %llu kB", &kB) == 1;
        std::fclose(f);
        if (found) return kB * 1024ull;
    }
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    return pages > 0 && page > 0 ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(page) : 0;
}

std::size_t VLLargestRequest() { return g_largestRequest.load(std::memory_order_relaxed); }

void VLResetLargestRequest() { g_largestRequest.store(0, std::memory_order_relaxed); }

void VLKeepFrameBlocksInHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
    });
#endif
}
