#include "ui/dirtreectrl.h"
#include "uitest.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exposes the protected steps the tests drive one by one.
class TestTree : public MCDirTreeCtrl {
public:
    using MCDirTreeCtrl::InsertPathItem;
};

void MakeFolder(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString(); }
void MakeFile(const QString& path) { ASSERT_TRUE(vltest::WriteFileBytes(path, "x")) << path.toStdString(); }

// Root reads every folder; switching the file-system user to nobody drops the
// capabilities that let it, so the tree meets a real EACCES. Without root the
// folder's mode alone does it.
class AsNobody {
public:
    AsNobody() : m_old(setfsuid(65534)) {}
    ~AsNobody() { setfsuid(m_old); }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    int m_old;
};

// A scratch tree with what the tree must get right: dot names, names differing only in
// case, folders that are empty, hold only dot files or cannot be read, and links that loop.
class DirTree : public testing::Test {
protected:
    void SetUp() override
    {
        root = scratch.path();
        ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        for (const char* f : {"Beta/inner", "alpha", "ALPHA/.x", "Alpha2", ".hidden_dir", "onlyhidden", "empty",
                              "locked/secret"})
            MakeFolder(Sub(f));
        for (const char* f : {"alpha/f.txt", "onlyhidden/.dotfile", "zeta.txt", "Apple.txt", "apple.TXT",
                              ".dotfile", "_under.txt", "b.txt", "Alpha2/x.txt"})
            MakeFile(Sub(f));
        ASSERT_EQ(::symlink(".", QFile::encodeName(Sub("loop")).constData()), 0);
        ASSERT_EQ(::symlink("selfloop", QFile::encodeName(Sub("selfloop")).constData()), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(Sub("locked")).constData(), 0), 0);
        {
            AsNobody nobody;
            DIR* d = ::opendir(QFile::encodeName(Sub("locked")).constData());
            const bool readable = d != nullptr;
            if (d) ::closedir(d);
            ASSERT_FALSE(readable) << "the locked folder must be unreadable to the tree";
        }
        ASSERT_TRUE(tree.DisplayTree()) << tree.GetLastError().toStdString();
    }
    void TearDown() override { ::chmod(QFile::encodeName(Sub("locked")).constData(), 0755); }

    QString Sub(const char* rel) const { return root + '/' + QString::fromUtf8(rel); }

    // Opens the tree down to path (as nobody, so the locked folder stays shut) and returns its item.
    QTreeWidgetItem* Open(const QString& path)
    {
        AsNobody nobody;
        if (!tree.SetSelectedPath(path)) return nullptr;
        return tree.currentItem();
    }

    // The item of path among the items the tree holds now, opening nothing.
    QTreeWidgetItem* Find(const QString& path) const
    {
        QTreeWidgetItem* item = tree.topLevelItem(0);
        for (const QString& name : path.split('/', Qt::SkipEmptyParts)) {
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; item && i < item->childCount() && !next; ++i)
                if (item->child(i)->text(0) == name) next = item->child(i);
            item = next;
        }
        return item;
    }

    static QStringList Texts(const QTreeWidgetItem* item)
    {
        QStringList t;
        for (int i = 0; i < item->childCount(); ++i)
            t << item->child(i)->text(0);
        return t;
    }

    // The names find lists in dir, folders (links to folders too, as the tree takes them) first, each
    // group in case-insensitive order with ties kept in find's order, as Python's stable sort gives.
    static QStringList FindOrder(const QString& dir)
    {
        // -H follows dir itself when it is a link; -xtype tests what a link points to.
        const auto find = [&](QStringList extra) {
            QStringList args{QStringLiteral("-H"), dir, QStringLiteral("-mindepth"), QStringLiteral("1"),
                             QStringLiteral("-maxdepth"), QStringLiteral("1")};
            args += extra;
            args += QStringList{QStringLiteral("-printf"), QStringLiteral("%f\\n")};
            const vltest::ToolResult r = vltest::RunTool(QStringLiteral("find"), args);
            // The link to itself is reported (and counts as no folder); nothing else may be.
            bool onlyTheLoop = true;
            for (const QByteArray& line : r.err.split('\n'))
                onlyTheLoop = onlyTheLoop && (line.isEmpty() || line.contains("Too many levels of symbolic links"));
            EXPECT_TRUE(r.exitCode == 0 || (r.exitCode == 1 && onlyTheLoop)) << r.err.toStdString();
            return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        };
        const QStringList all = find({});
        const QStringList folders = find({QStringLiteral("-xtype"), QStringLiteral("d")});
        QStringList files;
        for (const QString& n : all)
            if (!folders.contains(n)) files << n;
        const vltest::ToolResult sorted = vltest::RunPython(
            QStringLiteral("import sys\n"
                           "split = lambda s: [n for n in s.split('\\n') if n]\n"
                           "for group in sys.argv[1:3]:\n"
                           "    for n in sorted(split(group), key=str.lower): print(n)\n"),
            {folders.join('\n'), files.join('\n')});
        EXPECT_EQ(sorted.exitCode, 0) << sorted.err.toStdString();
        return QString::fromUtf8(sorted.out).split('\n', Qt::SkipEmptyParts);
    }

    vltest::ScratchDir scratch;
    QString root;
    TestTree tree;
};

}  // namespace

TEST_F(DirTree, EachExpandedLevelHoldsWhatFindListsFoldersFirstIgnoringCase)
{
    VL_REQUIRE_TOOL(QStringLiteral("find"));
    VL_REQUIRE_PYTHON("sys");
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("/"));

    QTreeWidgetItem* top = Open(root);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(Texts(top), FindOrder(root));
    // Folders, hidden ones and links to folders included, come before every file; the
    // underscore sorts before letters, as lower-case folding puts it.
    QStringList folders = Texts(top).mid(0, 9);
    folders.sort();
    EXPECT_EQ(folders, (QStringList{".hidden_dir", "ALPHA", "Alpha2", "Beta", "alpha", "empty", "locked", "loop",
                                    "onlyhidden"}))
        << Texts(top).join(' ').toStdString();
    EXPECT_EQ(Texts(top).indexOf("_under.txt"), 10);
    tree.resize(300, 420);
    tree.scrollToItem(top, QAbstractItemView::PositionAtTop);
    vluitest::SaveScreenshot(&tree, QStringLiteral("dirtreectrl"));

    // Below the root, through the looping link and in the real root folder.
    for (const QString& dir : {Sub("Beta"), Sub("loop"), Sub("loop/loop/Alpha2"), QStringLiteral("/")}) {
        QTreeWidgetItem* item = Open(dir);
        ASSERT_NE(item, nullptr) << dir.toStdString();
        EXPECT_EQ(Texts(item), FindOrder(dir)) << dir.toStdString();
    }
}

TEST_F(DirTree, ExpandButtonsShowWhereAFolderHoldsSomethingToList)
{
    QTreeWidgetItem* top = Open(root);
    ASSERT_NE(top, nullptr);
    const struct {
        const char* name;
        bool button;
    } cases[] = {
        {"Beta", true},         {"alpha", true},        {"ALPHA", true},   // a hidden folder counts
        {"Alpha2", true},       {".hidden_dir", false}, {"empty", false},
        {"onlyhidden", false},  // hidden files alone do not
        {"locked", false},      {"loop", true},         {"zeta.txt", false},
        {"selfloop", false},    // a link to itself is a file
    };
    for (const auto& c : cases) {
        const QTreeWidgetItem* item = nullptr;
        for (int i = 0; i < top->childCount(); ++i)
            if (top->child(i)->text(0) == QLatin1String(c.name)) item = top->child(i);
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->childCount() == 1 && MCDirTreeCtrl::IsPlaceholder(item->child(0)), c.button) << c.name;
        EXPECT_EQ(item->childCount(), c.button ? 1 : 0) << c.name;
    }
    // Opened anyway, the folder of dot files lists them; the unreadable one lists nothing.
    QTreeWidgetItem* hidden = Open(Sub("onlyhidden"));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(Texts(hidden), QStringList{".dotfile"});
    QTreeWidgetItem* locked = Open(Sub("locked"));
    ASSERT_NE(locked, nullptr);
    EXPECT_EQ(locked->childCount(), 0);
    EXPECT_EQ(tree.GetItemPath(locked), Sub("locked"));
}

TEST_F(DirTree, CollapsingDropsTheLevelAndExpandingReadsItAgain)
{
    QTreeWidgetItem* beta = Open(Sub("Beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_EQ(Texts(beta), QStringList{"inner"});
    beta->setExpanded(false);
    ASSERT_EQ(beta->childCount(), 1);
    EXPECT_TRUE(MCDirTreeCtrl::IsPlaceholder(beta->child(0)));

    ASSERT_TRUE(QDir(Sub("Beta/inner")).removeRecursively());
    MakeFile(Sub("Beta/new.txt"));
    MakeFolder(Sub("Beta/Later"));
    beta->setExpanded(true);
    EXPECT_EQ(Texts(beta), (QStringList{"Later", "new.txt"}));

    // Selecting an open folder again reads it afresh too (each level on the way is read
    // again, so the items are new).
    MakeFile(Sub("Beta/a.txt"));
    beta = Open(Sub("Beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_TRUE(beta->isExpanded());
    EXPECT_EQ(Texts(beta), (QStringList{"Later", "a.txt", "new.txt"}));
}

TEST_F(DirTree, SetSelectedPathMatchesEveryComponentExactly)
{
    const struct {
        const char* name;
        QString path;
        QString selected;   // empty: false and nothing selected
    } cases[] = {
        {"lower", Sub("alpha"), Sub("alpha")},
        {"upper sibling", Sub("ALPHA"), Sub("ALPHA")},
        {"trailing slash", Sub("Beta/inner/"), Sub("Beta/inner")},
        {"doubled slash", root + "//Beta", Sub("Beta")},
        {"through the loop", Sub("loop/loop/Beta"), Sub("loop/loop/Beta")},
        {"root", QStringLiteral("/"), QStringLiteral("/")},
        {"case not on disk", Sub("BETA"), {}},
        {"missing", Sub("nothere"), {}},
        {"a file", Sub("zeta.txt"), {}},
        {"relative", QStringLiteral("tmp"), {}},
        {"empty", QString(), {}},
    };
    for (const auto& c : cases) {
        tree.setCurrentItem(nullptr);
        QTreeWidgetItem* item = Open(c.path);
        if (c.selected.isEmpty()) {
            EXPECT_EQ(item, nullptr) << c.name;
            EXPECT_EQ(tree.currentItem(), nullptr) << c.name;
        } else {
            ASSERT_NE(item, nullptr) << c.name;
            EXPECT_EQ(tree.GetItemPath(item), c.selected) << c.name;
            EXPECT_TRUE(item->isSelected()) << c.name;
        }
    }
    // A name that exists but is no child's text ends the walk: the folders on the way stay open.
    QTreeWidgetItem* beta = Open(Sub("Beta"));
    ASSERT_NE(beta, nullptr);
    beta->setExpanded(false);
    tree.setCurrentItem(nullptr);
    EXPECT_EQ(Open(Sub("Beta/../alpha")), nullptr);
    beta = Find(Sub("Beta"));
    ASSERT_NE(beta, nullptr);
    EXPECT_TRUE(beta->isExpanded());
    EXPECT_EQ(tree.currentItem(), nullptr);
}

TEST_F(DirTree, ItemPathsJoinTheTextsFromTheRoot)
{
    QTreeWidgetItem* top = Open(root);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(tree.GetItemPath(tree.topLevelItem(0)), QStringLiteral("/"));
    EXPECT_EQ(tree.GetItemPath(top), root);
    for (int i = 0; i < top->childCount(); ++i)
        EXPECT_EQ(tree.GetItemPath(top->child(i)), root + '/' + top->child(i)->text(0));

    // A path whose entry cannot be read is left out with the error text.
    EXPECT_EQ(tree.InsertPathItem(top, Sub("gone")), nullptr);
    EXPECT_EQ(tree.GetLastError(), QStringLiteral("Error Getting SystemFileInfo!"));
}

TEST(SortStringArray, SortsIgnoringCaseAndKeepsEqualNamesInOrder)
{
    const struct {
        const char* name;
        CSortStringArray in;
        QStringList out;
    } cases[] = {
        {"empty", {}, {}},
        {"one", {"b"}, {"b"}},
        {"case ties keep order", {"b", "A", "a", "B", "c"}, {"A", "a", "b", "B", "c"}},
        {"prefix first", {"abc", "AB", "a"}, {"a", "AB", "abc"}},
        {"underscore before letters", {"B", "_x", "a"}, {"_x", "a", "B"}},
    };
    for (const auto& c : cases) {
        CSortStringArray a = c.in;
        a.Sort();
        EXPECT_EQ(QStringList(a), c.out) << c.name;
    }
}
