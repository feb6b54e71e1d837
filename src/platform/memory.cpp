#include "platform/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void* VLAlloc(std::size_t size) { return std::malloc(size ? size : 1); }

void* VLRealloc(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }

void VLFree(void* block) { std::free(block); }

void* VLAllocZero(std::size_t size) { return std::calloc(size ? size : 1, 1); }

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
