/*
 * Checks how a CD staging folder gets its number and how an ISO image is written from it. The
 * image test runs in order on one image path: a failed write, a refused target, then a real write
 * that must replace the older file.
 */
#include "localdb/cdrburn.h"
#include "localdb/cdrstaging.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace {

void WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(CdrStaging, TheNextNumberPassesOverFilesFoldersAndDanglingLinks)
{
    vltest::ScratchDir dir;
    const QString desktop = dir.path() + '/';
    QDir().mkpath(desktop + "CDR0001");
    WriteText(desktop + "CDR0002", "a file");
    // A link to nowhere counts as absent for checks that follow links, yet its name is taken.
    ASSERT_EQ(::symlink("/nonexistent", QFile::encodeName(desktop + "CDR0003").constData()), 0);
    EXPECT_EQ(NextCdrStagingFolder(desktop), desktop + "CDR0004");
}

TEST(CdrImage, AFailedWriteKeepsTheOldImageAndAnImageInsideTheStagingIsRefused)
{
    VL_REQUIRE_TOOL("xorriso");
    VL_REQUIRE_TOOL("isoinfo");
    vltest::ScratchDir dir;
    const QString staging = dir.file("CDR0001");
    WriteText(staging + "/Data/Series0001/File0001.dcm", "x");
    const QString image = dir.file("disc.iso");
    WriteText(image, "the older image");

    // The false program just exits with an error, standing in for a failed burn. The setting
    // outlives the call, so it is reset before the real write.
    SetCdrBurnProgram("false");
    QString error;
    EXPECT_FALSE(WriteCdrImage(staging, image, &error));
    EXPECT_EQ(ReadAll(image), "the older image");
    SetCdrBurnProgram({});

    // An image inside the staging would become part of its own contents.
    EXPECT_FALSE(WriteCdrImage(staging, staging + "/Data/inside.iso", &error));
    EXPECT_FALSE(QFileInfo::exists(staging + "/Data/inside.iso"));

    // A new image replaces the old one whole, not as an appended session.
    ASSERT_TRUE(WriteCdrImage(staging, image, &error)) << qPrintable(error);
    const vltest::ToolResult r = vltest::RunTool("isoinfo", {"-R", "-f", "-i", image});
    EXPECT_EQ(r.out, "/Data\n/Data/Series0001\n/Data/Series0001/File0001.dcm\n");
    // Also shows that no temporary file remains, hidden ones included.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"CDR0001", "disc.iso"}));
}

}  // namespace
