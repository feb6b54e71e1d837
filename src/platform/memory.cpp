#include "platform/memory.h"

#include <cstdlib>
#include <cstring>

void* VLAlloc(std::size_t size) { return std::malloc(size ? size : 1); }

void* VLRealloc(void* block, std::size_t size) { return std::realloc(block, size ? size : 1); }

void VLFree(void* block) { std::free(block); }

void* VLAllocZero(std::size_t size) { return std::calloc(size ? size : 1, 1); }
