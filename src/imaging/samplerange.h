#pragma once
// The smallest and largest of a run of 16-bit samples, the scan behind value
// ranges and default windows of every frame a series load builds.
#include <cstdint>

// Narrows lowest and highest to the samples' range (host byte order, any
// alignment): they keep their values when count is 0.
void NarrowToSampleRange16(const void* samples, uint64_t count, bool isSigned, int32_t& lowest, int32_t& highest);
