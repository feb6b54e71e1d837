// The run-time menus of the main frame: Custom Palettes from the palette files, External Tools
// from the tools list (and their commands), and Remove Custom Masks.
#include <gtest/gtest.h>

#include <functional>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include "app/exttools.h"
#include "app/exttoolsdlg.h"
#include "app/base/shellcommands.h"
#include "imaging/palettes.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"

using namespace apptest;
using namespace vlshell;

namespace {

// Custom palettes are kept outside the fixture object, so they are cleared on both sides of each
// test; otherwise one test's palettes would show up in the next one's menus.
class RuntimeMenus : public OpenFixture {
protected:
    void SetUp() override
    {
        ClearCustomPalettes();
        OpenFixture::SetUp();
    }
    void TearDown() override
    {
        OpenFixture::TearDown();
        ClearCustomPalettes();
    }
    // A menu tree as the resource has it: &Image > &Mode > &Palettes > Custom &Palettes.
    QMenu* PalettesMenu(QMenu& root)
    {
        QMenu* m = root.addMenu("&Image")->addMenu("&Mode")->addMenu("&Palettes")->addMenu("Custom &Palettes");
        // The menu starts with the placeholder, which a build must keep while there are no
        // palettes and drop once there are some.
        m->addAction(m_frame->Commands().Action(kCmdCustomPaletteNotFound));
        return m;
    }
    // The ampersands stay in the texts, so comparing them checks the mnemonics too.
    static QStringList Texts(const QMenu* menu)
    {
        QStringList t;
        for (const QAction* a : menu->actions()) t << a->text();
        return t;
    }
    void AddPalette(const char* name)
    {
        MCCustomPalette p{};
        // p is zeroed first, so a short name ends in a zero whatever strncpy does at its limit.
        std::strncpy(p.name, name, 254);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(AddCustomPalette(p));
    }
    // The menu is looked up on each call, so no test holds a pointer to it across ReloadMenu.
    QMenu* ToolsMenu() const { return m_frame->FindMenu({"&Utilities", "E&xternal Tools"}); }
};

}  // namespace

TEST_F(RuntimeMenus, MnemonicsAndPlaceholdersFollowTheLists)
{
    QMenu root;
    QMenu* palettes = PalettesMenu(root);
    m_frame->BuildCustomPalettesMenu(&root);
    EXPECT_EQ(Texts(palettes), QStringList{"Could not be found"});
    EXPECT_FALSE(m_frame->Commands().QueryState(kCmdCustomPaletteNotFound).m_bEnabled);
    EXPECT_EQ(Texts(ToolsMenu()), QStringList{"(not configured)"});

    // Each name takes its first letter or digit still free, ignoring case: Bone takes B, Brain
    // finds B used and takes r, "--" has nothing to offer, and bb is left without a mnemonic.
    for (const char* name : {"Bone", "Brain", "--", "bb"}) AddPalette(name);
    m_frame->BuildCustomPalettesMenu(&root);
    EXPECT_EQ(Texts(palettes), (QStringList{"&Bone", "B&rain", "--", "bb"}));
    // The command number follows the position in the list: the second palette carries the first
    // number plus one.
    EXPECT_EQ(palettes->actions()[1]->data().toInt(), kCmdCustomPaletteFirst + 1);

    // The same rule with digits: 1x takes 1, 2x takes 2, and 123 finds both used and takes 3.
    ASSERT_TRUE(SaveExtTools(ExtToolsFilePath(theApp.GetDataFolder()),
                             {{"1x", "/bin/true", "", ""}, {"2x", "/bin/true", "", ""},
                              {"123", "/bin/true", "", ""}, {"--", "/bin/true", "", ""}}));
    m_frame->ReloadMenu(true);
    EXPECT_EQ(Texts(ToolsMenu()), (QStringList{"&1x", "&2x", "12&3", "--"}));
}

TEST_F(RuntimeMenus, PalettesPast400AreListedDisabledAndRunNoTool)
{
    vltest::ScratchDir work;
    const QString marker = work.file("ran");
    // The only tool creates the marker file. If a palette item beyond the range carried that
    // tool's number, triggering it would leave the file behind.
    ASSERT_TRUE(SaveExtTools(ExtToolsFilePath(theApp.GetDataFolder()),
                             MCExtToolList{{"touch", "/usr/bin/touch", marker, work.path()}}));
    for (int k = 0; k < 500; ++k) AddPalette(QByteArray::number(k).constData());
    QMenu root;
    QMenu* palettes = PalettesMenu(root);
    m_frame->BuildCustomPalettesMenu(&root);
    const QList<QAction*> items = palettes->actions();
    ASSERT_EQ(items.size(), 500);
    // Indexes 0 to 399 use up the 400 numbers, so item 399 holds the last one.
    EXPECT_EQ(items[399]->data().toInt(), kCmdCustomPaletteLast);
    // Index 400 is the first without a number and 499 the last item in the menu.
    for (int k : {400, 499}) {
        EXPECT_FALSE(items[k]->isEnabled()) << k;
        EXPECT_FALSE(items[k]->data().isValid()) << k;
        items[k]->trigger();
    }
    // A tool runs as a process of its own, so the marker could appear late; checking at once would
    // prove little.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(RuntimeMenus, ToolAddedInTheDialogShowsAtOnceAndRunsWithItsArguments)
{
    vltest::ScratchDir work;
    const QString script = work.file("record.sh");
    // The script writes one argument per line into its working directory, so the output shows both
    // how the arguments were split and where the tool was started.
    ASSERT_TRUE(vltest::WriteFileBytes(script, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"$PWD/args.txt\"\n"));
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        // The driver must exist before Run, which does not return until the modal dialog has
        // closed.
        vltest::ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgExtTools*>(w);
            ASSERT_NE(dlg, nullptr);
            // This takes the place of the nested edit dialog: it fills in the tool and answers OK
            // without opening a second window.
            dlg->m_runEditDialog = [&](MCDlgEditExtTools& edit) {
                edit.m_tool = {"Recorder", script, "\"a b\" c", work.path()};
                return IDOK;
            };
            dlg->OnAdd();
            // The dialog is left by reject, yet the tool must be on the menu afterwards: adding
            // takes effect without OK.
            dlg->reject();
        }});
        ASSERT_TRUE(Run(kCmdExternalTools));
        EXPECT_TRUE(driver.Done());
    }
    ASSERT_EQ(Texts(ToolsMenu()), QStringList{"&Recorder"});
    ASSERT_TRUE(Run(kCmdExternalToolFirst));
    const QString out = work.file("args.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile(out).size() > 0; }, 10000));
    // The quotes hold "a b" together as one argument and are then dropped, so there are two lines
    // and not three.
    EXPECT_EQ(vltest::ReadFileBytes(out), "a b\nc\n");
}

TEST_F(RuntimeMenus, RemoveCustomMasksDeletesOnlyTheChosenMaskFiles)
{
    const QString folder = theApp.GetDataFolder() + "CustomMasks";
    ASSERT_TRUE(QDir().mkpath(folder));
    vltest::ScratchDir outside;
    // Two of these will be chosen; c.cml is a mask left unchosen and keep.txt is not a mask at
    // all.
    for (const char* name : {"a.cml", "b.cml", "c.cml", "keep.txt"})
        ASSERT_TRUE(vltest::WriteFileBytes(folder + "/" + name, "mask"));
    ASSERT_TRUE(vltest::WriteFileBytes(outside.file("far.cml"), "mask"));
    // The link is chosen as well, but neither it nor the file it points to outside the folder may
    // go.
    ASSERT_TRUE(QFile::link(outside.file("far.cml"), folder + "/link.cml"));
    // A read-only mask must still be deleted. On Unix, removing a file needs write permission on
    // its folder, not on the file.
    QFile::setPermissions(folder + "/b.cml", QFile::ReadOwner);
    {
        vltest::ModalDriver driver({Choose(folder, "\"a.cml\" \"b.cml\" \"link.cml\"")});
        ASSERT_TRUE(Run(kCmdRemoveCustomMasks));
        EXPECT_TRUE(driver.Done());
    }
    // QDir::System also lists links whose target is missing, so link.cml would show here even if
    // far.cml had been deleted.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::System, QDir::Name),
              (QStringList{"c.cml", "keep.txt", "link.cml"}));
    EXPECT_TRUE(QFile::exists(outside.file("far.cml")));
}

// Every menu text shown with a DICOM document open is a text: a table row whose text had been
// mangled showed "Change {33726, , UIDs..." on the Edit menu.
TEST_F(RuntimeMenus, EveryMenuTextWithADocumentIsATextOfItsOwn)
{
    vltest::ScratchDir scratch;
    ASSERT_TRUE(WriteImages(scratch.file("s"), {"a1 Doe^Jane 1 1 1"}));
    ASSERT_NE(theApp.OpenDocumentFile(scratch.file("s")), nullptr);
    QApplication::processEvents();
    QStringList shown;
    // A std::function gives the lambda a name it can call itself by to enter sub-menus.
    std::function<void(const QMenu*)> walk = [&](const QMenu* menu) {
        for (const QAction* a : menu->actions()) {
            if (a->isSeparator())
                continue;
            shown << a->text();
            EXPECT_FALSE(a->text().contains('{') || a->text().contains('}')) << qPrintable(a->text());
            if (a->menu())
                walk(a->menu());
        }
    };
    for (const QAction* a : m_frame->menuBar()->actions())
        if (a->menu())
            walk(a->menu());
    EXPECT_TRUE(shown.contains("Change &UIDs...")) << qPrintable(shown.join('|'));
    // Burn-in stands beside the Selection menu's other commands that take annotations out.
    QAction* burnIn = nullptr;
    // The item is matched by its command number, so the check does not depend on its wording.
    for (QAction* a : m_frame->FindMenu({"&Selection"})->actions())
        if (a->data().toInt() == 33736) burnIn = a;
    EXPECT_NE(burnIn, nullptr);
}
