#include "platform/memory.h"

#include <cstring>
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
