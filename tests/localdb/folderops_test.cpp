/*
 * Runs the folder copy, empty and delete operations on real trees in a scratch folder and compares
 * the results with what find and cmp report, not with Qt's own view. Most tests build the same
 * tree, whose links lead back into itself and out to a second folder. After the operation they
 * list that outside folder again, since following a link would show there as a lost or changed
 * file.
 */
#include "localdb/folderops.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes the parent folders first, so a test can write a deep path in one call. A failed ASSERT
// leaves only this helper; the calling test goes on, with the failure recorded.
void WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void Link(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
}

// What find(1) lists below a folder: relative path, type letter, size for files.
QString FindListing(const QString& folder)
{
    // The -mindepth 1 leaves out the folder itself, so two trees at different places give equal
    // listings. The links are listed as links, type l, and not entered.
    const vltest::ToolResult r = vltest::RunTool("find", {folder, "-mindepth", "1", "-printf", "%P %y %s\n"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // A folder's size depends on the file system and its history, so it is cut off before
    // comparing.
    for (QString& l : lines)
        if (l.section(' ', 1, 1) == "d")
            l = l.section(' ', 0, 1);
    // The order in which find meets entries isn't fixed.
    lines.sort();
    return lines.join('\n');
}

// The listing of the source without its links: what a copy must give.
QString FindListingWithoutLinks(const QString& folder)
{
    QStringList lines = FindListing(folder).split('\n', Qt::SkipEmptyParts);
    // Taking the links out of the source's listing turns "links are skipped" into a plain
    // comparison of two texts.
    lines.removeIf([](const QString& l) { return l.section(' ', 1, 1) == "l"; });
    return lines.join('\n');
}

bool SameBytes(const QString& a, const QString& b)
{
    return vltest::RunTool("cmp", {a, b}).exitCode == 0;
}

// source: two files (one read-only), a sub-folder with files, a link loop, links leading out
// to a folder and a file that hold a secret.
struct Tree {
    // Must stay the first member: the two paths below are initialised from it in declaration
    // order. The scratch folder goes with the Tree.
    vltest::ScratchDir dir;
    QString source = dir.file("source");
    QString outside = dir.file("outside");
    void Make()
    {
        WriteText(source + "/a.dcm", "first file");
        WriteText(source + "/b.dcm", QByteArray(700000, 'b'));
        WriteText(source + "/sub/c.dcm", "third");
        WriteText(source + "/sub/deeper/d.dcm", "fourth");
        ::chmod(QFile::encodeName(source + "/a.dcm").constData(), 0444);
        WriteText(outside + "/secret.dcm", "secret");
        // Leads from sub back up to source, so code that follows links would walk in circles.
        Link("..", source + "/sub/loop");
        Link(outside, source + "/out");
        Link(outside + "/secret.dcm", source + "/sub/secret.dcm");
    }
    QString OutsideListing() { return FindListing(outside); }
};

TEST(FolderOps, CopyGivesTheTreeWithoutFollowingLinks)
{
    VL_REQUIRE_TOOL("find");
    VL_REQUIRE_TOOL("cmp");
    Tree t;
    t.Make();
    const QString target = t.dir.file("target/new");
    // A file of the same name is already there, with other contents and size; the byte comparison
    // below fails if it is kept.
    WriteText(target + "/b.dcm", "an older file replaced");
    qint64 lastTotal = -1;
    FolderCopyOutcome outcome;
    // The progress callback returns true to go on; false cancels, as a later test uses.
    ASSERT_TRUE(CopyFolderContents(t.source, target, [&](qint64, qint64 total) { lastTotal = total; return true; },
                                   &outcome));
    EXPECT_EQ(outcome.filesCopied, 4);
    // The total counts the four files and not the links to the folder and the secret file, so
    // progress can reach it.
    EXPECT_EQ(lastTotal, 4);
    EXPECT_EQ(FindListing(target), FindListingWithoutLinks(t.source));
    for (const char* name : {"a.dcm", "b.dcm", "sub/c.dcm", "sub/deeper/d.dcm"})
        EXPECT_TRUE(SameBytes(t.source + '/' + name, target + '/' + name)) << name;
    // The source file was made read-only with mode 0444; its copy must not inherit that.
    EXPECT_TRUE(QFileInfo(target + "/a.dcm").isWritable());
    // The six bytes of "secret" are still there and nothing was added.
    EXPECT_EQ(t.OutsideListing(), "secret.dcm f 6");
}

TEST(FolderOps, CopyIntoItsOwnSubFolderDoesNotRecurse)
{
    VL_REQUIRE_TOOL("find");
    Tree t;
    WriteText(t.source + "/a.dcm", "x");
    WriteText(t.source + "/sub/b.dcm", "y");
    // The target lies inside the source. If the copy listed files as it went, it would meet its
    // own output and go deeper without end; the listing below has no copy folder within the copy.
    ASSERT_TRUE(CopyFolderContents(t.source, t.source + "/sub/copy"));
    EXPECT_EQ(FindListing(t.source + "/sub/copy"), "a.dcm f 1\nsub d\nsub/b.dcm f 1");
}

TEST(FolderOps, CopyRefusesEmptyAndMissingSources)
{
    vltest::ScratchDir dir;
    QDir().mkpath(dir.file("empty"));
    FolderCopyOutcome outcome;
    EXPECT_FALSE(CopyFolderContents(dir.file("empty"), dir.file("t"), {}, &outcome));
    // The trailing spaces are part of the text that is compared.
    EXPECT_EQ(outcome.message, "Nothing to do    ");
    EXPECT_FALSE(QFileInfo::exists(dir.file("t")));
    // The same outcome object is passed again, so this also shows that the earlier message is
    // cleared.
    EXPECT_FALSE(CopyFolderContents(dir.file("missing"), dir.file("t"), {}, &outcome));
    EXPECT_TRUE(outcome.message.isEmpty());
    EXPECT_FALSE(CopyFolderContents("", dir.file("t")));
    EXPECT_FALSE(CopyFolderContents(dir.file("empty"), ""));
    // A source that is a link to a folder is not followed.
    WriteText(dir.file("real/a.dcm"), "x");
    Link(dir.file("real"), dir.file("linked"));
    EXPECT_FALSE(CopyFolderContents(dir.file("linked"), dir.file("t")));
    EXPECT_FALSE(QFileInfo::exists(dir.file("t/a.dcm")));
}

TEST(FolderOps, CancelMidCopyLeavesOnlyWholeFiles)
{
    VL_REQUIRE_TOOL("find");
    VL_REQUIRE_TOOL("cmp");
    Tree t;
    t.Make();
    const QString target = t.dir.file("target");
    FolderCopyOutcome outcome;
    // Returns false once two files are done, so the copy must stop with exactly two of the four in
    // place.
    EXPECT_FALSE(CopyFolderContents(t.source, target, [](qint64 done, qint64) { return done < 2; }, &outcome));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.filesCopied, 2);
    const vltest::ToolResult files = vltest::RunTool("find", {target, "-type", "f", "-printf", "%P\n"});
    const QStringList copied = QString::fromUtf8(files.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(copied.size(), 2) << files.out.constData();
    // Which two were copied depends on the walk order, so the names are read back and each is
    // compared whole with its source.
    for (const QString& name : copied)
        EXPECT_TRUE(SameBytes(t.source + '/' + name, target + '/' + name)) << qPrintable(name);
}

TEST(FolderOps, FailedFileLeavesNoTemporaryAndReportsFalse)
{
    VL_REQUIRE_TOOL("find");
    Tree t;
    WriteText(t.source + "/a.dcm", "x");
    WriteText(t.source + "/b.dcm", "y");
    // A folder where the file should go: the rename fails.
    QDir().mkpath(t.dir.file("target/a.dcm"));
    // One failure makes the whole call return false, but the copy goes on: b.dcm arrives even
    // though a.dcm can't. The listing would also show a temporary left over from the failed
    // rename.
    EXPECT_FALSE(CopyFolderContents(t.source, t.dir.file("target")));
    EXPECT_EQ(FindListing(t.dir.file("target")), "a.dcm d\nb.dcm f 1");
}

TEST(FolderOps, DeleteRemovesTheTreeAndNothingOutside)
{
    VL_REQUIRE_TOOL("find");
    Tree t;
    t.Make();
    ::chmod(QFile::encodeName(t.source + "/sub/deeper").constData(), 0555);
    // The folder set to 0555 just before forbids an ordinary user to remove its entries, so the
    // deletion has to restore write permission first. The trailing slash must not matter.
    DeleteFolderTree(t.source + '/');
    EXPECT_FALSE(QFileInfo::exists(t.source));
    EXPECT_EQ(t.OutsideListing(), "secret.dcm f 6");
    // A link given as the path is removed itself, not what it points to.
    Link(t.outside, t.dir.file("link"));
    DeleteFolderTree(t.dir.file("link"));
    // isSymLink looks at the link itself, while exists would look at the folder behind it.
    EXPECT_FALSE(QFileInfo(t.dir.file("link")).isSymLink());
    EXPECT_EQ(t.OutsideListing(), "secret.dcm f 6");
    // A path to a plain file is accepted too and removes just that file.
    DeleteFolderTree(t.outside + "/secret.dcm");
    EXPECT_EQ(t.OutsideListing(), "");
    DeleteFolderTree("");
    EXPECT_TRUE(QFileInfo(t.outside).isDir());
}

TEST(FolderOps, EmptyKeepsTheFolderAndNothingOutsideChanges)
{
    VL_REQUIRE_TOOL("find");
    Tree t;
    t.Make();
    // The link loop and the outward links are entries of the tree too: they must go, while their
    // targets stay.
    EmptyFolder(t.source);
    EXPECT_TRUE(QFileInfo(t.source).isDir());
    EXPECT_EQ(FindListing(t.source), "");
    EXPECT_EQ(t.OutsideListing(), "secret.dcm f 6");
    // A link to a folder is not emptied through.
    Link(t.outside, t.dir.file("link"));
    // Emptying through the link would remove the secret file, which the listing at the end still
    // has to show.
    EmptyFolder(t.dir.file("link"));
    EmptyFolder("");
    EXPECT_EQ(t.OutsideListing(), "secret.dcm f 6");
}

}  // namespace
