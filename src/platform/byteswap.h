#pragma once
// Byte-order reversal in place, for big-endian data sets (tags, lengths and
// binary values) and for the 32- and 64-bit fields of the network layer. The
// pointer may be unaligned: values are moved through memcpy.
#include <cstdint>
#include <cstring>

inline void SwapBytes2(void* value)
{
    uint16_t v;
    std::memcpy(&v, value, 2);
    v = __builtin_bswap16(v);
    std::memcpy(value, &v, 2);
}

inline void SwapBytes4(void* value)
{
    uint32_t v;
    std::memcpy(&v, value, 4);
    v = __builtin_bswap32(v);
    std::memcpy(value, &v, 4);
}

inline void SwapBytes8(void* value)
{
    uint64_t v;
    std::memcpy(&v, value, 8);
    v = __builtin_bswap64(v);
    std::memcpy(value, &v, 8);
}
