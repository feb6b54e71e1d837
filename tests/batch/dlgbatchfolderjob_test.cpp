// The dialogs of the batch jobs that write beside each file (735 movies, 445 header texts, 529
// frame files) under QTest offscreen: their controls, a run through the buttons, Cancel of the
// progress window, Close ignored while busy and the folder kept in the profile.
#include "batch/dlgbatchconverttoavi.h"
#include "batch/dlgbatchexportheaders.h"
#include "batch/dlgbatchsaveframes.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/base/appshell.h"
#include "app/base/launcherfactories.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "batch/batchfiles.h"
#include "batch/batchjobcommands.h"
#include "batchjobtest.h"
#include "ui/dlgwait.h"
#include "ui/uishell.h"

namespace {

// Puts each message and help id in a list instead of on the screen, so a click returns without
// anyone to answer a box. The prefix lets a test tell an error from an information message with
// the same text.
class RecordingShell : public MCUiShell {
public:
    void ShowError(QWidget*, const QString& text) override { messages << "error: " + text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << "information: " + text; }
    void ShowHelp(int id) override { help << id; }
    QStringList messages;
    QList<int> help;
};

// Each test starts on a profile of its own in a scratch folder, so a folder stored by one test is
// not the start folder of the next.
class BatchJobDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(dir.file("profile.ini")));
        SetUiShell(&shell);
        // The hooks are global, so they go back to their defaults before the single override. The
        // compressor question is answered with false and opens no dialog; the movie test still
        // expects an .avi after that answer.
        AviWriterHooks() = MCAviWriterHooks();
        AviWriterHooks().askCompressor = [](MCAviCompressOptions&) { return false; };
    }
    void TearDown() override
    {
        // The global pointer aims at a member of this fixture and has to be cleared before the
        // fixture is destroyed.
        SetUiShell(nullptr);
        AviWriterHooks() = MCAviWriterHooks();
    }
    // The default "(none)" tells a folder that was not stored from one that was.
    QString StoredFolder() const
    {
        return AppShell().GetProfile().GetProfileString("Settings", "Batch Folder", "(none)");
    }
    vltest::ScratchDir dir;
    RecordingShell shell;
};

// Controls carry their decimal id as object name. The result is null when no child has both that
// name and type T, which the burn-in check relies on; elsewhere it is used unchecked.
template <typename T>
T* Find(const QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QString::number(id));
}

// The picture goes to the temp folder rather than the scratch one, and a failed save does not fail
// the test.
void Screenshot(QWidget& dialog, const QString& name)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/batch");
    QDir().mkpath(folder);
    dialog.grab().save(folder + '/' + name + ".png");
}

// What one dialog must show when opened. The number in name is used too: name + 6 skips "Dialog",
// so "Dialog735" gives "735" for the object name and the help id.
struct LookCase {
    const char* name;
    int command;
    const char* caption;
    const char* run;
    const char* label;
    bool subdirs;
    bool prompt;
    bool promptShown;
    bool burnIn;
};

void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class BatchJobDialogLook : public BatchJobDialogs, public testing::WithParamInterface<LookCase> {};

TEST_P(BatchJobDialogLook, TheCommandOpensItsDialogWithItsControlsAndDefaults)
{
    const LookCase& c = GetParam();
    // Registration has to come before the lookup, which finds the factory by command id.
    VLRegisterBatchJobCommands();
    const MCDialogFactory factory = VLLauncherFactories().value(c.command);
    ASSERT_TRUE(factory);
    std::unique_ptr<QDialog> dialog = factory(nullptr);
    dialog->show();
    EXPECT_EQ(dialog->objectName(), QStringLiteral("Dialog%1").arg(c.name + 6));
    EXPECT_EQ(dialog->windowTitle(), c.caption);
    EXPECT_EQ(Find<QPushButton>(*dialog, 1)->text(), c.run);
    EXPECT_EQ(Find<QPushButton>(*dialog, 1330)->text(), "Browse...");
    EXPECT_EQ(Find<QPushButton>(*dialog, 2)->text(), "Close");
    EXPECT_EQ(Find<QPushButton>(*dialog, 1367)->text(), "Help...");
    EXPECT_EQ(Find<QCheckBox>(*dialog, 1103)->isChecked(), c.subdirs);
    EXPECT_EQ(Find<QCheckBox>(*dialog, 1331)->isChecked(), c.prompt);
    // isVisible() is true just for children of a shown dialog, hence the show() above.
    EXPECT_EQ(Find<QCheckBox>(*dialog, 1331)->isVisible(), c.promptShown);
    EXPECT_EQ(Find<QCheckBox>(*dialog, 1586) != nullptr, c.burnIn);
    // The label is searched by its text among all labels, as the table holds no id for it.
    bool labelled = false;
    for (const QLabel* l : dialog->findChildren<QLabel*>())
        labelled = labelled || l->text() == c.label;
    EXPECT_TRUE(labelled);
    // The folder starts from the profile's, here none: the home folder.
    EXPECT_EQ(Find<QLineEdit>(*dialog, 1100)->text(), QDir::homePath());
    QTest::mouseClick(Find<QPushButton>(*dialog, 1367), Qt::LeftButton);
    // For Dialog735 this is 0x20000 + 735 = 131807.
    EXPECT_EQ(shell.help, QList<int>{0x20000 + QString(c.name + 6).toInt()});
}

// In the last row the prompt box is checked but hidden, which is why prompt and promptShown are
// separate fields.
const LookCase kLooks[] = {
    {"Dialog735", vlshell::kCmdBatchConvertToAvi, "Batch Convert DICOM To Movie (AVI)", "Convert", "Converted files:",
     false, false, true, true},
    {"Dialog445", vlshell::kCmdBatchExportHeaders, "Export Headers to Text Files", "Export", "Exported files:", true,
     true, true, false},
    {"Dialog529", vlshell::kCmdBatchSaveFrames, "Save frames to individual DICOM files", "Process",
     "Processed files:", true, true, false, false},
};
INSTANTIATE_TEST_SUITE_P(Dialogs, BatchJobDialogLook, testing::ValuesIn(kLooks), vltest::CaseName());

// Splitting an empty text would give one empty line, so an empty list is returned for it.
QStringList ListLines(const QWidget& dialog)
{
    const QString text = Find<QPlainTextEdit>(dialog, 1167)->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// The job runs inside the click on Export, so the asker is the place to act as the user while the
// dialog is busy.
TEST_F(BatchJobDialogs, ExportHeadersCancelledFromTheProgressWindowWhileCloseIsIgnored)
{
    REQUIRE_JOB_FIXTURES();
    const QString top = jobtest::CopyFolder(dir, "five");
    // This file makes the job ask at the second of five sources, with f1 done and f3 to f5 still
    // to come.
    vltest::WriteFileBytes(top + "f2-Header.txt", "old text");
    MCDlgBatchExportHeaders dialog;
    dialog.show();
    bool stillShown = false;
    dialog.m_asker = [&](const QString&, MCOverwritePrompt& a) {
        // While busy, Close and the close box do nothing.
        QTest::mouseClick(Find<QPushButton>(dialog, 2), Qt::LeftButton);
        dialog.close();
        stillShown = dialog.isVisible();
        ASSERT_NE(dialog.Progress(), nullptr);
        QTest::mouseClick(dialog.Progress()->GetCancelButton(), Qt::LeftButton);
        // Yes is answered after Cancel was pressed: the file in hand is still written, and the job
        // stops before f3.
        a.m_bNo = 0;
        a.m_bYes = 1;
    };
    Find<QLineEdit>(dialog, 1100)->setText(top.chopped(1));   // without the trailing '/'
    QTest::mouseClick(Find<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_TRUE(stillShown);
    // The Close clicked during the run stored nothing; the one at the end of the test does.
    EXPECT_EQ(StoredFolder(), "(none)");
    EXPECT_EQ(ListLines(dialog), (QStringList{top + "f1.dcm", top + "f2.dcm"}));
    EXPECT_EQ(Find<QLineEdit>(dialog, 1100)->text(), top);
    EXPECT_EQ(vltest::FilesBelow(top), (QSet<QString>{"f1.dcm", "f2.dcm", "f3.dcm", "f4.dcm", "f5.dcm",
                                                      "f1-Header.txt", "f2-Header.txt"}));
    // FF FE is the byte order mark of little-endian UTF-16, so the old text was replaced.
    EXPECT_TRUE(vltest::ReadFileBytes(top + "f2-Header.txt").startsWith("\xFF\xFE"));
    Screenshot(dialog, "dialog445");
    QTest::mouseClick(Find<QPushButton>(dialog, 2), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(StoredFolder(), top);
}

TEST_F(BatchJobDialogs, SaveFramesAlwaysAsksAndListsEverySource)
{
    REQUIRE_JOB_FIXTURES();
    const QString top = jobtest::CopyFolder(dir, "five");
    // The one target that already exists, so exactly one question is expected.
    vltest::WriteFileBytes(top + "f4-frame002.dcm", "old frame");
    MCDlgBatchSaveFrames dialog;
    dialog.show();
    QStringList asked;
    // The prompt is left as it came, which counts as No: the old frame keeps its bytes, f4 is
    // still listed and the job goes on to f5.
    dialog.m_asker = [&](const QString& text, MCOverwritePrompt&) { asked << text; };   // No
    Find<QLineEdit>(dialog, 1100)->setText(top);
    QTest::mouseClick(Find<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(vltest::ReadFileBytes(top + "f4-frame002.dcm"), "old frame");
    EXPECT_EQ(ListLines(dialog).size(), 5);
    EXPECT_TRUE(QFile::exists(top + "f5-frame002.dcm"));
    Screenshot(dialog, "dialog529");
}

TEST_F(BatchJobDialogs, MoviesOfTheTypedFolderAndInvalidOrEmptyFolders)
{
    REQUIRE_JOB_FIXTURES();
    const QString top = jobtest::CopyFolder(dir, "movies");
    MCDlgBatchConvertToAVI dialog;
    dialog.show();
    QLineEdit* folder = Find<QLineEdit>(dialog, 1100);
    folder->setText(top + "missing");
    QTest::mouseClick(Find<QPushButton>(dialog, 1), Qt::LeftButton);
    // The trailing spaces belong to the message and are compared too.
    EXPECT_EQ(shell.messages, QStringList{"information: Invalid Directory      "});
    EXPECT_EQ(folder->selectedText(), top + "missing");

    // Only a single-frame file below: nothing to do.
    QDir().mkpath(top + "only");
    // The move also takes the file out of the top folder, so the last run, with subfolders off by
    // default, lists just IM.0001.dcm.
    QFile::rename(top + "single.dcm", top + "only/single.dcm");
    folder->setText(top + "only");
    QTest::mouseClick(Find<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(shell.messages.last(), "information: Nothing to do      ");

    folder->setText(top);
    Find<QCheckBox>(dialog, 1586)->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(dialog, 1), Qt::LeftButton);
    EXPECT_EQ(dialog.m_bBurnIn, 1);
    EXPECT_EQ(ListLines(dialog), QStringList{top + "IM.0001.dcm"});
    // The dots of the source name become underscores before the extension is added: IM.0001.dcm
    // gives IM_0001_dcm.avi.
    EXPECT_TRUE(QFile::exists(top + "IM_0001_dcm.avi"));
    ASSERT_TRUE(dialog.m_pMovies);
    EXPECT_TRUE(dialog.m_pMovies->Asked());
    Screenshot(dialog, "dialog735");
    // Text typed but never run is not what Close keeps.
    folder->setText(top + "typed");
    dialog.close();
    EXPECT_EQ(StoredFolder(), top);
}

TEST_F(BatchJobDialogs, BrowseShowsTheChosenFolderWithATrailingSeparator)
{
    MCDlgBatchExportHeaders dialog;
    QString started;
    // Stands in for the folder chooser and records the folder it is asked to start from.
    dialog.m_browser = [&](const QString& start) {
        started = start;
        return dir.path() + '/';
    };
    QTest::mouseClick(Find<QPushButton>(dialog, 1330), Qt::LeftButton);
    EXPECT_EQ(started, QDir::homePath());
    EXPECT_EQ(Find<QLineEdit>(dialog, 1100)->text(), dir.path() + '/');
    // No job was run here, yet the folder is stored: one chosen with Browse is kept, unlike one
    // merely typed.
    dialog.OnCancel();
    EXPECT_EQ(StoredFolder(), dir.path() + '/');
}

}  // namespace
