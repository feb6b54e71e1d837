#include "platform/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

TEST(Memory, GrowKeepsContentAndZeroSizeIsValid)
{
    char* p = static_cast<char*>(VLAlloc(0));
    ASSERT_NE(p, nullptr);
    VLFree(p);
    p = static_cast<char*>(VLAlloc(4));
    std::memcpy(p, "abcd", 4);
    p = static_cast<char*>(VLRealloc(p, 1 << 20));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
    VLFree(p);
    char* z = static_cast<char*>(VLAllocZero(16));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], 0);
    VLFree(z);
    VLFree(nullptr);
}

TEST(Memory, LargestRequestIsRecordedUntilReset)
{
    VLResetLargestRequest();
    EXPECT_EQ(VLLargestRequest(), 0u);
    VLFree(VLAlloc(100));
    VLFree(VLAllocZero(300));
    VLFree(VLAlloc(200));
    EXPECT_EQ(VLLargestRequest(), 300u);
    void* p = VLRealloc(nullptr, 500);
    VLFree(VLRealloc(p, 50));
    EXPECT_EQ(VLLargestRequest(), 500u);
    VLResetLargestRequest();
    EXPECT_EQ(VLLargestRequest(), 0u);
}

// Freed small blocks are handed out again: they must come back zeroed where asked, hold
// every byte asked for, grow, and pass between threads like any other block.
TEST(Memory, ReusedSmallBlocksBehaveAsFreshOnes)
{
    for (size_t size : {size_t(1), size_t(24), size_t(25), size_t(100), size_t(136), size_t(137)}) {
        SCOPED_TRACE(size);
        std::vector<unsigned char*> dirty;
        for (int i = 0; i < 8; ++i) {
            auto* p = static_cast<unsigned char*>(VLAlloc(size));
            ASSERT_NE(p, nullptr);
            std::memset(p, 0xAB, size);
            dirty.push_back(p);
        }
        for (unsigned char* p : dirty)
            VLFree(p);
        for (int i = 0; i < 8; ++i) {
            auto* z = static_cast<unsigned char*>(VLAllocZero(size));
            ASSERT_NE(z, nullptr);
            for (size_t b = 0; b < size; ++b)
                ASSERT_EQ(z[b], 0) << b;
            auto* p = static_cast<unsigned char*>(VLAlloc(size));
            std::memset(p, 0xCD, size);   // every byte asked for is there
            p = static_cast<unsigned char*>(VLRealloc(p, size + 4096));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p[size - 1], 0xCD);
            VLFree(p);
            VLFree(z);
        }
    }
    // Made on one thread, freed on another that then ends, and the other way round.
    std::vector<void*> made;
    for (int i = 0; i < 64; ++i)
        made.push_back(VLAlloc(40));
    std::thread([&] {
        for (void* p : made)
            VLFree(p);
        made.clear();
        for (int i = 0; i < 64; ++i)
            made.push_back(VLAlloc(40));
    }).join();
    for (void* p : made)
        VLFree(p);
}

namespace {

// The flags line of the mapping that holds p in /proc/self/smaps, or empty.
std::string MappingFlags(const void* p)
{
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return {};
    char line[512];
    bool inside = false;
    std::string flags;
    const auto at = reinterpret_cast<uintptr_t>(p);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long long from = 0, to = 0;
        if (std::sscanf(line, "%llx-%llx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = at >= from && at < to;
        } else if (inside && std::strncmp(line, "VmFlags:", 8) == 0) {
            flags = line;
            break;
        }
    }
    std::fclose(f);
    return flags;
}

// Under AddressSanitizer frames are malloc's blocks, so that a freed one stays poisoned.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_TEST_ASAN 1
#endif
#endif
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(VL_TEST_ASAN)
constexpr bool kFramesPooled = true;
#else
constexpr bool kFramesPooled = false;
#endif

}  // namespace

// Frame-sized blocks (a series' frames) lie one after another in memory advised for huge pages;
// they behave as malloc's blocks otherwise: zeroed where asked, their size told, grown and
// shrunk with the content kept, freed on another thread.
TEST(Memory, FrameSizedBlocksLieTogetherOnHugePages)
{
    const size_t frame = size_t(512) * 512 * 2 + 64;
    std::vector<unsigned char*> frames;
    for (int i = 0; i < 8; ++i) {
        auto* p = static_cast<unsigned char*>(i % 2 ? VLAlloc(frame) : VLAllocZero(frame));
        ASSERT_NE(p, nullptr);
        if (i % 2 == 0) {
            for (size_t b = 0; b < frame; b += 4093)
                ASSERT_EQ(p[b], 0) << b;
        }
        std::memset(p, 0x5A + i, frame);
        EXPECT_GE(VLBlockSize(p), frame);
        frames.push_back(p);
    }
    if (kFramesPooled) {
        EXPECT_NE(MappingFlags(frames[3]).find(" hg"), std::string::npos) << MappingFlags(frames[3]);
        // Consecutive frames are neighbours: a plane across them crosses few pages' worth of gaps.
        for (int i = 1; i < 8; ++i)
            EXPECT_LT(frames[i] - frames[i - 1], ptrdiff_t(frame + 4096)) << i;
    }
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(frames[i][frame - 1], 0x5A + i);
    // Freed, then asked for zeroed again: no byte of the old frames shows.
    for (int i = 0; i < 8; i += 2)
        VLFree(frames[i]);
    for (int i = 0; i < 8; i += 2) {
        frames[i] = static_cast<unsigned char*>(VLAllocZero(frame));
        ASSERT_NE(frames[i], nullptr);
        for (size_t b = 0; b < frame; b += 511)
            ASSERT_EQ(frames[i][b], 0) << b;
    }
    size_t held = frame;
    for (size_t grown : {frame * 3, size_t(1000), frame / 2}) {
        SCOPED_TRACE(grown);
        auto* p = static_cast<unsigned char*>(VLRealloc(frames[1], grown));
        ASSERT_NE(p, nullptr);
        const size_t kept = std::min(grown, held);
        EXPECT_EQ(p[0], 0x5B);
        EXPECT_EQ(p[kept - 1], 0x5B);
        std::memset(p, 0x5B, grown);
        frames[1] = p;
        held = grown;
    }
    std::thread([&] {
        for (unsigned char* p : frames)
            VLFree(p);
    }).join();
}
