// Commits handed to a replace batch: each complete temporary renamed over its target, the ones
// that cannot be renamed reported and cleaned away, their targets untouched.
#include "platform/replacebatch.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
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
    EXPECT_EQ(batch.Flush(), (QStringList{dir.file("folder"), dir.file("other/none")}));
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("old")), "new old");
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("new")), "new new");
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("folder/inner")), "inner");
    EXPECT_EQ(vltest::FilesBelow(dir.path()), (QSet<QString>{"old", "new", "folder/inner"}));   // no temporary left
    EXPECT_TRUE(batch.Flush().isEmpty());
}
