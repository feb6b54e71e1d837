#include "platform/memory.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

void* VLAlloc(std::size_t size)
{
    NoteRequest(size);
    if (void* block = TakeKept(size))
        return block;
    return std::malloc(size ? size : 1);
}

void* VLRealloc(void* block, std::size_t size)
{
    NoteRequest(size);
    return std::realloc(block, size ? size : 1);
}

void VLFree(void* block)
{
    if (block && !Keep(block))
        std::free(block);
}

void* VLAllocZero(std::size_t size)
{
    NoteRequest(size);
    if (void* block = TakeKept(size)) {
        std::memset(block, 0, size);
        return block;
    }
    return std::calloc(size ? size : 1, 1);
}

std::size_t VLBlockSize(const void* block)
{
#if defined(__GLIBC__)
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
