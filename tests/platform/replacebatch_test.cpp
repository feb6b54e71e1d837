// Commits handed to a replace batch: each complete temporary renamed over its target, the ones
// that cannot be renamed reported and cleaned away, their targets untouched.
#include "platform/replacebatch.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A complete temporary beside target holding bytes, open for the batch.
int Temporary(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TEST(ReplaceBatch, FlushReportsTheTargetsThatCouldNotBeReplacedAndLeavesThem)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("old"), "old bytes"));
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));   // a file cannot be renamed over a folder
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("folder/inner"), "inner"));
    const QByteArray folder = QFile::encodeName(dir.path());
    MCReplaceBatch batch;
    for (const char* name : {"old", "folder", "new", "other/none"}) {
        const QString temporary = dir.file(QStringLiteral(".%1.tmp").arg(QString::fromLatin1(name).section('/', 0, 0)));
        const int fd = Temporary(temporary, QByteArray("new ") + name);
        ASSERT_GE(fd, 0);
        batch.Commit(fd, QFile::encodeName(temporary), folder + '/' + name, folder);
    }
    // A file without a name (where the file system has them) is named beside its target.
    QSet<QString> expected{"old", "new", "folder/inner"};
    const int unnamed =
        MCReplaceBatch::CanNameLater() ? ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644) : -1;
    if (unnamed >= 0) {
        ASSERT_EQ(::write(unnamed, "unnamed", 7), 7);
        batch.Commit(unnamed, QByteArray(), folder + "/unnamed", folder);
        expected << "unnamed";
    }
    EXPECT_EQ(batch.Flush(), (QStringList{dir.file("folder"), dir.file("other/none")}));
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("old")), "new old");
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("new")), "new new");
    if (unnamed >= 0) {
        EXPECT_EQ(vltest::ReadFileBytes(dir.file("unnamed")), "unnamed");
    }
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("folder/inner")), "inner");
    EXPECT_EQ(vltest::FilesBelow(dir.path()), expected);   // no temporary left
    EXPECT_TRUE(batch.Flush().isEmpty());
}

// A replace writes through a link to the file it names, and over a dangling link itself.
TEST(ReplaceBatch, TargetPathFollowsLinksToFiles)
{
    vltest::ScratchDir dir;
    const QString real = QFileInfo(dir.path()).canonicalFilePath();
    ASSERT_TRUE(vltest::WriteFileBytes(real + "/file", "x"));
    ASSERT_EQ(::symlink("file", QFile::encodeName(real + "/link").constData()), 0);
    ASSERT_EQ(::symlink("none", QFile::encodeName(real + "/dangling").constData()), 0);
    struct Row { QString path; QString target; };
    const Row rows[] = {
        {real + "/file", real + "/file"},
        {real + "/new", real + "/new"},
        {real + "/link", real + "/file"},
        {real + "/dangling", real + "/dangling"},
        {real + "//./link", real + "/file"},
        {real + "/sub/../new", real + "/new"},
        {QString(), QString()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QFile::decodeName(ReplaceTargetPath(r.path)), r.target) << r.path.toStdString();
    EXPECT_EQ(QFile::decodeName(ReplaceTargetPath(QStringLiteral("rel"))), QDir::currentPath() + "/rel");
}
