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

TEST(PathParts, CurrentFolderEndsInOneSlash)
{
    vltest::ScratchDir scratch;
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(scratch.path()));
    const QString folder = GetCurrentFolderPath();
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("/")));
    const QString root = GetCurrentFolderPath();
    QDir::setCurrent(saved);
    EXPECT_EQ(folder, QDir(scratch.path()).canonicalPath() + QLatin1Char('/'));
    EXPECT_EQ(root, QStringLiteral("/"));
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
