#include "platform/memory.h"

#include <atomic>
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

void* VLAlloc(std::size_t size)
{
    NoteRequest(size);
    return std::malloc(size ? size : 1);
}

void* VLRealloc(void* block, std::size_t size)
{
    NoteRequest(size);
    return std::realloc(block, size ? size : 1);
}

void VLFree(void* block) { std::free(block); }

void* VLAllocZero(std::size_t size)
{
    NoteRequest(size);
    return std::calloc(size ? size : 1, 1);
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
