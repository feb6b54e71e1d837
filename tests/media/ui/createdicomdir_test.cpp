// Create DICOMDIR: the dialog's defaults and its refusal of an empty folder, and
// File > New > DICOMDIR... over folders with and without an old DICOMDIR, its backup,
// nothing to write and a write failing half-way, checked with dcdirdmp and pydicom.
#include "app/base/appshell.h"
#include "platform/pathparts.h"
#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "media/ui/createdicomdir.h"
#include "media/ui/dlgcreatedicomdir.h"
#include "media/ui/mediadialogs.h"
#include "support/qtapptest.h"
#include "support/dicomdircheck.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The tests cover making a DICOMDIR on three levels: the dialog by itself, the File > New command
// with a driver accepting its dialog, and CreateDicomDirInFolder() called directly. Messages, help
// requests and the request to open the result are caught in lists instead of reaching the user,
// through this shell, a message handler and a replaced part of the application shell. These hooks
// are global and are taken away again before the objects they refer to are gone. What lands on
// disk is then compared byte by byte or read back with other DICOM tools.
class RecordingShell : public MCUiShell {
public:
    void ShowInformation(QWidget*, const QString& text) override { m_info << text; }
    void ShowHelp(int contextId) override { m_help << contextId; }
    QStringList m_info;
    QList<int> m_help;
};

// Files of the file set script under root/CT1 (so that one level up is root).
bool MakeFileSet(const QString& folder)
{
    const vltest::ToolResult r =
        vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_fileset.py", folder});
    // A function returning a value cannot use ASSERT, so the failure is recorded here and the
    // result lets the caller stop with ASSERT_TRUE.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// The file IDs dcdirdmp finds, in its order.
QStringList DcdirdmpFileIDs(const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunTool("dcdirdmp", {dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList ids;
    // Output and error output are searched together for the marked lines. A line "   -> CT1\X" is
    // trimmed to "-> CT1\X", and dropping three characters leaves "CT1\X".
    for (const QByteArray& line : (r.out + r.err).split('\n'))
        if (const QByteArray t = line.trimmed(); t.startsWith("-> "))
            ids << QString::fromLatin1(t.mid(3));
    return ids;
}

// Catches what the command would show or open, so that a test can compare the texts, icons and
// paths afterwards. The lists grow with each run; a test that runs the command repeatedly clears
// them where it needs a fresh start.
class CreateDicomDirCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This handler and the one below capture the fixture, so TearDown() must remove both
        // before the fixture is destroyed.
        VLSetMessageHandler([this](const QString& text, MCMessageIcon icon) {
            m_messages << text;
            m_icons << icon;
        });
        AppShell().Parts().showOpenDicomDirDialog = [this](const QString& path, bool newStyle) {
            m_opened << path;
            EXPECT_FALSE(newStyle);
        };
        VLRegisterMediaDialogs();
    }
    void TearDown() override
    {
        AppShell().Parts().showOpenDicomDirDialog = nullptr;
        VLSetMessageHandler({});
    }
    // Runs the command with the dialog filled in and accepted.
    void RunCommand(const QString& folder, int destination, bool open, bool subDirs = true)
    {
        // The driver must be in place before the command, which does not return while its dialog
        // is open. The values are captured by copy.
        vltest::ModalDriver driver({[=](QWidget* w) {
            auto* dialog = qobject_cast<MCDlgCreateDICOMDIR*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->m_strFolder = folder;
            dialog->m_nDestination = destination;
            dialog->m_bOpenDicomdir = open;
            dialog->m_bIncludeSubDirs = subDirs;
            // Moves the members into the controls. Without it the click on the button would read
            // the old control contents back over the values just set.
            dialog->UpdateData(false);
            dialog->findChild<QPushButton*>("1")->click();
        }});
        ASSERT_TRUE(VLAppCommands().OnCommand(vlshell::kCmdNewDicomDir));
        // Fails when no dialog came up at all, in which case the checks inside the step would
        // never have run.
        EXPECT_TRUE(driver.Done());
    }

    QStringList m_messages;
    QList<MCMessageIcon> m_icons;
    QStringList m_opened;
};

}  // namespace

TEST(DlgCreateDICOMDIR, DefaultsAndAnEmptyFolderRefused)
{
    RecordingShell shell;
    // The shell is declared before the dialog's block and is taken out after it, so the dialog
    // finds a valid shell for its whole life.
    SetUiShell(&shell);
    {
        MCDlgCreateDICOMDIR dialog;
        EXPECT_EQ(dialog.windowTitle(), "Create DICOMDIR");
        EXPECT_EQ(dialog.m_strFolder, GetCurrentFolderPath());
        EXPECT_EQ(dialog.findChild<QLineEdit*>("1100")->text(), dialog.m_strFolder);
        // The initially checked button is the other one of the pair: clicking 1300 below gives
        // destination 0, which the command tests use to write into the folder itself.
        EXPECT_TRUE(dialog.findChild<QRadioButton*>("1301")->isChecked());
        EXPECT_TRUE(dialog.findChild<QCheckBox*>("1674")->isChecked());
        EXPECT_FALSE(dialog.findChild<QCheckBox*>("1604")->isChecked());

        // The controls are read back on each click.
        dialog.findChild<QRadioButton*>("1300")->click();
        dialog.findChild<QCheckBox*>("1604")->click();
        dialog.findChild<QCheckBox*>("1674")->click();
        EXPECT_EQ(dialog.m_nDestination, 0);
        EXPECT_EQ(dialog.m_bOpenDicomdir, 1);
        EXPECT_EQ(dialog.m_bIncludeSubDirs, 0);

        dialog.findChild<QLineEdit*>("1100")->clear();
        dialog.show();
        dialog.findChild<QPushButton*>("1")->click();
        // The refusal keeps the dialog open: it is still visible, and its result is still the
        // initial 0 because it was not accepted. The show() before the click is what makes the
        // visibility check meaningful.
        EXPECT_EQ(shell.m_info, QStringList{"Please, select a folder    "});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);

        dialog.findChild<QPushButton*>("1367")->click();
        EXPECT_EQ(shell.m_help, QList<int>{0x20000 + 612});
    }
    SetUiShell(nullptr);
}

TEST(DlgCreateDICOMDIR, BrowseTakesTheChosenFolder)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("Studies/CT1"));
    MCDlgCreateDICOMDIR dialog;
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Select folder");
        files->setDirectory(dir.file("Studies"));
        vltest::TypeIntoFileDialog(files, dir.file("Studies/CT1"));
        // The call goes through QDialog because accept() is protected in QFileDialog.
        static_cast<QDialog*>(files)->accept();
    }});
    dialog.findChild<QPushButton*>("1330")->click();
    EXPECT_TRUE(driver.Done());
    // The chosen folder is stored with a closing slash: "Studies/CT1" becomes "Studies/CT1/", in
    // the member and in the edit field alike.
    EXPECT_EQ(dialog.m_strFolder, dir.file("Studies/CT1/"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("1100")->text(), dir.file("Studies/CT1/"));
}

TEST_F(CreateDicomDirCommand, DefaultDestinationWritesInTheParentAndOpensIt)
{
    VL_REQUIRE_TOOL("dcdirdmp");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeFileSet(dir.file("Studies/CT1")));
    // Destination 1 is the folder above the chosen one, so files in Studies/CT1 give
    // Studies/DICOMDIR and nothing is written in CT1.
    RunCommand(dir.file("Studies/CT1"), 1, true);
    // No old DICOMDIR and opening on: no message, the tree browser on the parent's DICOMDIR.
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    EXPECT_EQ(m_opened, QStringList{dir.file("Studies/DICOMDIR")});
    EXPECT_FALSE(QFile::exists(dir.file("Studies/CT1/DICOMDIR")));
    const QStringList ids = DcdirdmpFileIDs(dir.file("Studies/DICOMDIR"));
    ASSERT_EQ(ids.size(), 7);
    // File IDs are relative to the folder of the DICOMDIR and separated by backslashes. With the
    // DICOMDIR one level up, each must therefore begin with the sub-folder's name.
    for (const QString& id : ids)
        EXPECT_TRUE(id.startsWith("CT1\\")) << id.toStdString();
}

TEST_F(CreateDicomDirCommand, MessagesBackupsAndTheOldDicomDirByCase)
{
    VL_REQUIRE_TOOL("dcdirdmp");
    VL_REQUIRE_PYDICOM();
    const QString created = "DICOMDIR created successfully.    ";
    const QString renamed = "DICOMDIR created successfully.\nOld DICOMDIR has been renamed to DICOMDIR.old    ";
    // One starting state of the folder and what is expected of it. The four flags up to failWrite
    // set up the folder and the run; the message, the icon and the last two flags describe the
    // outcome.
    struct Case {
        const char* name;
        bool oldDicomDir, oldBackup, dicomFiles, failWrite;
        QString message;
        MCMessageIcon icon;
        bool replaced;       // a new DICOMDIR in place of the old one
        bool backupMade;     // DICOMDIR.old now holds the old DICOMDIR
    };
    // The backup is made only where no .old exists, and only then does the message mention it. In
    // the row without DICOM files, the old DICOMDIR is expected both in its place and in .old,
    // although nothing new was written.
    const Case cases[] = {
        {"no DICOMDIR", false, false, true, false, created, MCMessageIcon::Information, true, false},
        {"a DICOMDIR without .old", true, false, true, false, renamed, MCMessageIcon::Information, true, true},
        {"a DICOMDIR with .old", true, true, true, false, created, MCMessageIcon::Information, true, false},
        {"no DICOM files", true, false, false, false, "Nothing to do.    ", MCMessageIcon::Information, false, true},
        {"a write failing half-way", true, true, true, true, "I cannot create the DICOMDIR    ", MCMessageIcon::Error,
         false, false},
    };
    // The two texts differ, so a check can tell which of the old files ended up under which name.
    const QByteArray oldBytes = "the old DICOMDIR", olderBytes = "an older DICOMDIR.old";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the lists must be emptied or a case would see the
        // messages of those before it.
        m_messages.clear();
        m_icons.clear();
        vltest::ScratchDir dir;
        const QString folder = dir.file("SET");
        if (c.dicomFiles) {
            ASSERT_TRUE(MakeFileSet(folder));
        } else {
            ASSERT_TRUE(QDir().mkpath(folder));
            // The folder is not empty but holds a file that is not DICOM, which must be passed
            // over and end in "Nothing to do".
            ASSERT_TRUE(vltest::WriteFileBytes(dir.file("SET/readme.txt"), "no DICOM here"));
        }
        const QString dicomdir = folder + "/DICOMDIR", backup = folder + "/DICOMDIR.old";
        if (c.oldDicomDir) {
            ASSERT_TRUE(vltest::WriteFileBytes(dicomdir, oldBytes));
        }
        if (c.oldBackup) {
            ASSERT_TRUE(vltest::WriteFileBytes(backup, olderBytes));
        }
        // Taken after the setup and before the command, as the state a failed write has to leave
        // behind.
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        if (c.failWrite) {
            // The row counts on the DICOMDIR outgrowing this limit, so that writing starts but
            // cannot finish. The files themselves were made before, outside the limit. The lambda
            // returns true only because RunCommand() has no result to pass on.
            vltest::UnderFileSizeLimit(600, [&] {
                RunCommand(folder, 0, false);
                return true;
            });
        } else {
            RunCommand(folder, 0, false);
        }
        EXPECT_EQ(m_messages, QStringList{c.message});
        EXPECT_EQ(m_icons, QList<MCMessageIcon>{c.icon});
        EXPECT_TRUE(m_opened.isEmpty());
        if (c.replaced) {
            EXPECT_EQ(DcdirdmpFileIDs(dicomdir).size(), 7);
        } else if (c.oldDicomDir) {
            // Where no new DICOMDIR is expected, the old one must be unchanged to the byte, also
            // after a write that broke off.
            EXPECT_EQ(vltest::ReadFileBytes(dicomdir), oldBytes);
        }
        // Three outcomes: a fresh backup holds the old DICOMDIR, an earlier backup keeps its older
        // text, and with neither there must be no .old file. The failing row takes the second way,
        // as it starts with a backup.
        if (c.backupMade) {
            EXPECT_EQ(vltest::ReadFileBytes(backup), oldBytes);
        } else if (c.oldBackup) {
            EXPECT_EQ(vltest::ReadFileBytes(backup), olderBytes);   // never overwritten
        } else {
            EXPECT_FALSE(QFile::exists(backup));
        }
        if (c.failWrite) {   // nothing left behind
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
        }
    }
}

TEST_F(CreateDicomDirCommand, RepeatedCreationKeepsTheFirstBackup)
{
    VL_REQUIRE_TOOL("dcdirdmp");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString folder = dir.file("SET");
    ASSERT_TRUE(MakeFileSet(folder));
    const QString created = "DICOMDIR created successfully.    ";
    RunCommand(folder, 0, false);
    // Kept for comparison: the second run moves exactly these bytes into DICOMDIR.old.
    const QByteArray first = vltest::ReadFileBytes(folder + "/DICOMDIR");
    ASSERT_EQ(DcdirdmpFileIDs(folder + "/DICOMDIR").size(), 7);
    RunCommand(folder, 0, false);
    EXPECT_EQ(vltest::ReadFileBytes(folder + "/DICOMDIR.old"), first);
    RunCommand(folder, 0, false);
    // The third run finds a .old already there and leaves it, so the backup is still that of the
    // first DICOMDIR and not of the second.
    EXPECT_EQ(vltest::ReadFileBytes(folder + "/DICOMDIR.old"), first);
    // Only the second of the three runs makes a backup, so only its message mentions the renaming.
    EXPECT_EQ(m_messages,
              (QStringList{created, "DICOMDIR created successfully.\nOld DICOMDIR has been renamed to DICOMDIR.old    ",
                           created}));
    EXPECT_EQ(DcdirdmpFileIDs(folder + "/DICOMDIR").size(), 7);
    // Opening on: with a backup made, the message first, then the browser.
    ASSERT_TRUE(QFile::remove(folder + "/DICOMDIR.old"));
    m_messages.clear();
    RunCommand(folder, 0, true);
    // The single message is due to the backup: without one, a run with opening on shows none.
    EXPECT_EQ(m_messages.size(), 1);
    EXPECT_EQ(m_opened, QStringList{folder + "/DICOMDIR"});
}

TEST(CreateDicomDirInFolder, ResultsAndTheRootOneLevelUp)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("EMPTY"));
    // The first flag moves the DICOMDIR one level up and the second takes in sub-folders. A folder
    // with nothing to list gives -2 and no DICOMDIR is created.
    EXPECT_EQ(CreateDicomDirInFolder(dir.file("EMPTY"), false, true, false), -2);
    EXPECT_FALSE(QFile::exists(dir.file("EMPTY/DICOMDIR")));
    ASSERT_TRUE(MakeFileSet(dir.file("A/CT1")));
    // Sub-folders off: the files lie deeper, so nothing is found.
    EXPECT_EQ(CreateDicomDirInFolder(dir.file("A/CT1"), true, false, true), -2);
    // The same call with sub-folders on finds the files and returns 1, so the flag alone made the
    // difference.
    EXPECT_EQ(CreateDicomDirInFolder(dir.file("A/CT1"), true, true, true), 1);
    EXPECT_TRUE(QFile::exists(dir.file("A/DICOMDIR")));
    EXPECT_FALSE(QFile::exists(dir.file("A/CT1/DICOMDIR")));
}

// Over names a file ID holds every reader takes the DICOMDIR whole; over lower-case names the
// files keep their names (the DICOMDIR names them as they are, as before) and only the DICOMDIR is new.
TEST(CreateDicomDirInFolder, ValidNamesPassEveryReaderAndNoFileIsRenamed)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    vltest::ScratchDir dir;
    ASSERT_TRUE(MakeFileSet(dir.file("VALID")));
    ASSERT_EQ(CreateDicomDirInFolder(dir.file("VALID"), false, true, false), 1);
    const vltest::DicomDirCheck check = vltest::CheckDicomDir(dir.file("VALID/DICOMDIR"));
    EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(check.problems.join('\n'));
    // One record for each of the four levels would not add up to the file count; the number
    // checked here is the one the checking tool reports for the set.
    EXPECT_EQ(check.records, 7);

    const vltest::ToolResult lower = vltest::RunTool(
        "/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_fileset.py", dir.file("lower"), "--lower"});
    ASSERT_EQ(lower.exitCode, 0) << lower.err.constData();
    // The names are taken before the DICOMDIR is made. With "DICOMDIR" added, comparing the whole
    // set shows a renamed or lost file as well as a leftover one.
    QSet<QString> before = vltest::FilesBelow(dir.file("lower"));
    ASSERT_EQ(CreateDicomDirInFolder(dir.file("lower"), false, true, false), 1);
    before.insert("DICOMDIR");
    EXPECT_EQ(vltest::FilesBelow(dir.file("lower")), before);
    const vltest::DicomDirCheck kept = vltest::CheckDicomDir(dir.file("lower/DICOMDIR"));
    EXPECT_EQ(kept.records, 7);
    // DICOM file IDs allow no lower-case letters, so the check reports each of the seven names. It
    // must not report a missing file as well, because the names still match those on disk.
    EXPECT_TRUE(kept.problems.filter("invalid file ID").size() == 7) << qPrintable(kept.problems.join('\n'));
    EXPECT_TRUE(kept.problems.filter("no file").isEmpty()) << qPrintable(kept.problems.join('\n'));
}

TEST(DlgCreateDICOMDIR, Screenshot)
{
    MCDlgCreateDICOMDIR dialog;
    dialog.m_strFolder = "/home/user/Studies/CT1/";
    // The folder was set in the member only; this brings it into the edit field before the dialog
    // is drawn.
    dialog.UpdateData(false);
    dialog.show();
    // Lets the layout settle, as the picture and the sizes checked below depend on it.
    QApplication::processEvents();
    // A fixed name in the temporary folder: the picture stays there after the test, and the next
    // run replaces it.
    const QString path = QDir::tempPath() + "/dlgcreatedicomdir.png";
    EXPECT_TRUE(dialog.grab().save(path));
    // Every control fits inside the dialog.
    for (QWidget* child : dialog.findChildren<QWidget*>())
        if (child->isVisible() && !child->objectName().isEmpty() && !child->objectName().startsWith("qt_")) {
            // A control may sit inside another widget, so its corner is mapped to the dialog's
            // coordinates before the comparison. Hidden and unnamed widgets and Qt's own "qt_"
            // ones are passed over.
            const QRect r(child->mapTo(&dialog, QPoint(0, 0)), child->size());
            EXPECT_TRUE(dialog.rect().contains(r)) << child->objectName().toStdString();
            // A control narrower than its size hint could cut off its text even though it lies
            // within the dialog.
            EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
        }
}
