#include "platform/recentlist.h"

#include <gtest/gtest.h>

// Without an application object the list works in memory only.
TEST(RecentList, CaseRuleAndFirstUseOrder)
{
    MCRecentList any(QStringLiteral("Any"));
    EXPECT_TRUE(any.Add(QStringLiteral("/data/CT1.dcm")));
    EXPECT_FALSE(any.Add(QStringLiteral("/data/ct1.dcm")));

    MCRecentList paths(QStringLiteral("Paths"), Qt::CaseSensitive);
    EXPECT_TRUE(paths.Add(QStringLiteral("/data/CT1.dcm")));
    EXPECT_TRUE(paths.Add(QStringLiteral("/data/ct1.dcm")));
    EXPECT_FALSE(paths.Add(QStringLiteral("/data/ct1.dcm")));
    for (int i = 2; i < MCRecentList::kCount + 1; ++i)
        EXPECT_TRUE(paths.Add(QStringLiteral("/data/f%1").arg(i)));
    // Nine entries into eight slots: the first used moved out, the newest in "URL8".
    EXPECT_EQ(paths.m_strRecent[0], QStringLiteral("/data/ct1.dcm"));
    EXPECT_EQ(paths.m_strRecent[MCRecentList::kCount - 1], QStringLiteral("/data/f8"));
    paths.Remove(QStringLiteral("/data/CT1.dcm"));
    EXPECT_EQ(paths.m_strRecent[0], QStringLiteral("/data/ct1.dcm"));
    paths.Remove(QStringLiteral("/data/ct1.dcm"));
    EXPECT_EQ(paths.m_strRecent[0], QStringLiteral("/data/f2"));
    EXPECT_TRUE(paths.m_strRecent[MCRecentList::kCount - 1].isEmpty());
}
