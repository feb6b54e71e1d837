#pragma once
// The one allocator pair for plain heap blocks (raw values, fragments, image
// blocks, bitmaps, tables) that change hands between modules: whoever receives
// such a block frees it with VLFree. A thin wrapper of malloc/realloc/free, so
// blocks can grow in place.
#include <cstddef>

void* VLAlloc(std::size_t size);                 // null on failure; size 0 gives a valid 1-byte block
void* VLRealloc(void* block, std::size_t size);  // null on failure, the old block then stays valid
void VLFree(void* block);                        // null is allowed
// Allocates and zero-fills.
void* VLAllocZero(std::size_t size);
// The bytes a block of these functions can hold (at least the size asked); 0 where the
// C library cannot tell.
std::size_t VLBlockSize(const void* block);

// Bytes of memory a new allocation can still have without swapping (MemAvailable); a block
// above it is refused before it is asked for, since with overcommit the request itself may
// succeed and the process die when the pages are touched.
unsigned long long VLAvailableMemoryBytes();

// The largest single size asked of the three allocating calls since the start
// or the last reset, failed requests included: tests check with it that bad
// input never asks for a huge block.
std::size_t VLLargestRequest();
void VLResetLargestRequest();

// Series loads allocate and free one frame-sized block per file. The C library would give
// every such block back to the system and fault it in anew for the next file, which doubles
// the load time of a large series: from the first call on (once per process), blocks of up to
// 32 MB stay in the heap and the heap is trimmed only past 64 MB free.
void VLKeepFrameBlocksInHeap();
