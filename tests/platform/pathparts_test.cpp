// Path parts of '/' paths and the byte swaps.
#include "platform/byteswap.h"
#include "platform/pathparts.h"
#include "support/testsupport.h"
#include <QDir>
#include <cstring>

TEST(PathParts, FolderAndFileName)
{
    struct Row { const char* path; const char* folder; const char* name; const char* title; };
    const Row rows[] = {
        {"/data/a.dcm", "/data/", "a.dcm", "a"},
        {"a.dcm", "", "a.dcm", "a"},
        {"/data/", "/data/", "/data/", "/data/"},      // ends in '/': the whole path
        {"/", "/", "/", "/"},
        {"", "", "", ""},
        {"rel/sub/x", "rel/sub/", "x", "x"},
        {"C:\\data\\a.dcm", "", "C:\\data\\a.dcm", "C:\\data\\a"},   // a backslash is a file-name character here
        {"/d/image.001", "/d/", "image.001", "image"},
        {"/d/a.b.jp2", "/d/", "a.b.jp2", "a.b"},        // only the last extension goes
        {"/d.x/.hidden", "/d.x/", ".hidden", ".hidden"},  // nothing before the dot: the whole name
        {"/d/trailing.", "/d/", "trailing.", "trailing"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(GetFolderPart(QString::fromUtf8(r.path)), QString::fromUtf8(r.folder)) << r.path;
        EXPECT_EQ(GetFileNamePart(QString::fromUtf8(r.path)), QString::fromUtf8(r.name)) << r.path;
        EXPECT_EQ(GetFileTitlePart(QString::fromUtf8(r.path)), QString::fromUtf8(r.title)) << r.path;
    }
}

TEST(PathParts, CurrentFolderStartsAtHome)
{
    // Each test runs in a process of its own under ctest: nothing has moved it yet.
    EXPECT_EQ(GetCurrentFolderPath(), QDir::cleanPath(QDir::homePath()) + QLatin1Char('/'));
}

TEST(PathParts, CurrentFolderIsOneValueOfItsOwn)
{
    vltest::ScratchDir scratch;
    ASSERT_TRUE(QDir().mkpath(scratch.file("sub")));
    const QString saved = GetCurrentFolderPath();
    const QString processFolder = QDir::currentPath();
    const QString base = QDir::cleanPath(scratch.path()) + QLatin1Char('/');
    ASSERT_TRUE(SetCurrentFolderPath(scratch.path() + QStringLiteral("//")));
    EXPECT_EQ(GetCurrentFolderPath(), base);
    // Relative to the current folder, like a change of directory.
    ASSERT_TRUE(SetCurrentFolderPath(QStringLiteral("sub")));
    EXPECT_EQ(GetCurrentFolderPath(), base + QStringLiteral("sub/"));
    ASSERT_TRUE(SetCurrentFolderPath(QStringLiteral("..")));
    EXPECT_EQ(GetCurrentFolderPath(), base);
    // What is not a folder leaves it where it was.
    vltest::WriteFileBytes(scratch.file("plain"), "x");
    for (const QString& bad : {QString(), QStringLiteral("plain"), scratch.file("missing")})
        EXPECT_FALSE(SetCurrentFolderPath(bad)) << bad.toStdString();
    EXPECT_EQ(GetCurrentFolderPath(), base);
    ASSERT_TRUE(SetCurrentFolderPath(QStringLiteral("/")));
    EXPECT_EQ(GetCurrentFolderPath(), QStringLiteral("/"));
    EXPECT_EQ(QDir::currentPath(), processFolder) << "the process's working directory never moves";
    SetCurrentFolderPath(saved);
}

TEST(ByteSwap, ReversesInPlaceAtAnyAlignment)
{
    uint8_t b[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes4(b + 1);   // unaligned
    const uint8_t want4[] = {0, 4, 3, 2, 1, 5, 6, 7, 8};
    EXPECT_EQ(std::memcmp(b, want4, 9), 0);
    SwapBytes2(b + 1);
    EXPECT_EQ(b[1], 3);
    EXPECT_EQ(b[2], 4);
    uint8_t c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapBytes8(c);
    const uint8_t want8[] = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(std::memcmp(c, want8, 8), 0);
    uint16_t v = 0x1234;
    SwapBytes2(&v);
    EXPECT_EQ(v, 0x3412);
}
