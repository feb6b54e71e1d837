#include "platform/memory.h"

#include <cstring>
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
