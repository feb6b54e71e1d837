// The DICOMDIR Editor's write-back over a dcmmkdir DICOMDIR (checked with dcmdump), with
// injected failures of the backup and of the writing, and the dictionary file commands.
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>

#include "app/base/commandregistry.h"
#include "app/filewritecommands.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "dicom/dictionary.h"
#include "support/openfixture.h"

using namespace apptest;
using namespace vlshell;
using vltest::ModalDriver;
using vltest::ReadFileBytes;
using vltest::ScratchDir;

namespace {

// Runs the DICOMDIR editor and the dictionary commands through the application's command table,
// with the editor windows replaced by functions that record what they are given and answer at
// once. A scripted driver works the remaining file dialogs and questions while a command runs. The
// write-back hooks and the dictionary are global, so TearDown puts both back before the base
// fixture is taken down. The write-back tests then compare the files on disk with the bytes read
// beforehand, and the folder listing, which includes hidden files, shows leftovers.
class FileWriteTest : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        VLRegisterFileWriteCommands(VLAppCommands());
        VLShellDialogs().editDicomDir = [this](CDicomHeader& data, QWidget*) {
            ++m_edits;
            m_editedElements = int(data.size());
            return m_editAnswer;
        };
    }
    void TearDown() override
    {
        VLWriteBackHooks() = MCWriteBackHooks();
        theDicomDictionary.Load();
        OpenFixture::TearDown();
    }
    void RunWithDialogs(int id, std::deque<std::function<void(QWidget*)>> actions)
    {
        // The driver has to exist before the command starts, because a modal dialog blocks Run
        // until something answers it. Done() then fails the test if an expected dialog did not
        // appear.
        ModalDriver driver(std::move(actions));
        EXPECT_TRUE(Run(id));
        EXPECT_TRUE(driver.Done());
    }
    // dcmdump's listing of a file; fails the test when dcmdump does.
    static QByteArray Dump(const QString& path)
    {
        // With +L long values are printed in full, so a comparison of two listings also covers a
        // change deep inside a value.
        const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+L", path});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return r.out;
    }
    // Leftovers of the write beside the file.
    static QStringList FolderEntries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    int m_edits = 0;
    int m_editedElements = 0;
    // What the replaced editor returns: true stands for OK and starts the write-back, false for
    // Cancel.
    bool m_editAnswer = true;
};

}  // namespace

TEST_F(FileWriteTest, EditorWritesTheDicomDirBackBehindABackup)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_TOOL("dcmdump");
    ScratchDir media;
    const QString dicomdir = WriteMedia(media.path());
    ASSERT_FALSE(dicomdir.isEmpty());
    // A preamble that is not zero: the write-back puts zeros there.
    QByteArray original = ReadFileBytes(dicomdir);
    // Four bytes replace four, so nothing behind the preamble moves and the file remains a valid
    // DICOMDIR.
    original.replace(0, 4, "JUNK");
    ASSERT_TRUE(vltest::WriteFileBytes(dicomdir, original));
    const QByteArray before = Dump(dicomdir);
    // The file dialog is expected to open in the working folder, which the check inside the first
    // run confirms.
    theApp.SetWorkingFolder(media.path() + '/');

    // Cancel in the editor: nothing written.
    m_editAnswer = false;
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR", [&](QFileDialog* fd) {
        EXPECT_EQ(fd->directory().absolutePath(), media.path());
        EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFile);
    })});
    EXPECT_EQ(m_edits, 1);
    // The editor was handed the parsed content and not an empty header.
    EXPECT_GT(m_editedElements, 5);
    EXPECT_EQ(ReadFileBytes(dicomdir), original);
    // The backup belongs to the write-back and not to opening the editor, so Cancel leaves no copy
    // either.
    EXPECT_FALSE(QFile::exists(dicomdir + ".old"));

    // OK without a change: the same elements behind a zero preamble; the old file kept.
    m_editAnswer = true;
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR")});
    const QByteArray written = ReadFileBytes(dicomdir);
    // 132 bytes are the 128 of the preamble and the four letters DICM, which the next checks read.
    ASSERT_GE(written.size(), 132);
    EXPECT_EQ(written.left(128), QByteArray(128, '\0'));
    EXPECT_EQ(written.mid(128, 4), "DICM");
    // The listings are compared instead of the bytes, because the preamble is meant to differ.
    EXPECT_EQ(Dump(dicomdir), before);
    // The backup is a copy of the bytes, so it still has the JUNK that the new file lost.
    EXPECT_EQ(ReadFileBytes(dicomdir + ".old"), original);
    EXPECT_TRUE(QFileInfo(dicomdir).isWritable());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    // The written DICOMDIR opens as before.
    CDicomFile reread;
    ASSERT_TRUE(reread.ReadWholeFile(dicomdir));
    EXPECT_EQ(reread.m_nContentKind, uint32_t(kContentDicomDir));

    // A second write-back keeps the first backup.
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR")});
    // Taking a new backup here would replace the original by the file already rewritten, and the
    // first state would be lost.
    EXPECT_EQ(ReadFileBytes(dicomdir + ".old"), original);
    // Writing back unchanged elements a second time gives the same bytes again.
    EXPECT_EQ(ReadFileBytes(dicomdir), written);
    EXPECT_EQ(FolderEntries(media.path()), (QStringList{"DICOMDIR", "DICOMDIR.old"}));
}

TEST_F(FileWriteTest, FailedWritesKeepTheOriginal)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir media;
    const QString dicomdir = WriteMedia(media.path());
    ASSERT_FALSE(dicomdir.isEmpty());
    const QByteArray original = ReadFileBytes(dicomdir);

    // An element that cannot be written, half-way through the records.
    int calls = 0;
    VLWriteBackHooks().writeElement = [&](CDicomHeader& data, std::FILE* stream, CDicomTag* element) {
        // Calls 1 to 3 write as usual. At call 4 the comparison is false, so the element is not
        // written and the failure is reported.
        return ++calls < 4 && data.WriteElement(stream, element);
    };
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR")});
    // Exactly four calls mean that writing stops at the first element that fails.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(m_messages, QStringList{"I cannot write DICOMDIR    "});
    EXPECT_EQ(ReadFileBytes(dicomdir), original);
    // The backup is made before the first element is written, so it remains after the failure.
    EXPECT_EQ(FolderEntries(media.path()), (QStringList{"DICOMDIR", "DICOMDIR.old"})) << "no temporary file left";

    // The first backup cannot be made: a message, and nothing is written.
    ASSERT_TRUE(QFile::remove(dicomdir + ".old"));
    // Puts the normal element writing back, which leaves the copy as the only step that fails.
    VLWriteBackHooks() = MCWriteBackHooks();
    VLWriteBackHooks().copyFile = [](const QString&, const QString&) { return false; };
    m_messages.clear();
    CDicomFile data;
    ASSERT_TRUE(data.ReadWholeFile(dicomdir));
    data.DeleteTag(0x0004, 0x1130);   // a change that would show
    // Called directly to see the result code; the command run next shows the message the user gets
    // for it.
    EXPECT_EQ(WriteBackDicomDir(data, dicomdir, VLWriteBackHooks()), MCWriteBackResult::BackupFailed);
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR")});
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(m_messages[0].startsWith("I cannot copy the DICOMDIR to " + dicomdir + ".old")) << m_messages[0].toStdString();
    EXPECT_EQ(ReadFileBytes(dicomdir), original);
    EXPECT_EQ(FolderEntries(media.path()), QStringList{"DICOMDIR"});

    // A file that does not read: nothing to edit.
    ASSERT_TRUE(vltest::WriteFileBytes(media.file("DICOMDIR"), ""));
    m_messages.clear();
    const int edits = m_edits;
    RunWithDialogs(kCmdDicomDirEditor, {Choose(media.path(), "DICOMDIR")});
    EXPECT_EQ(m_messages, QStringList{"Invalid DICOMDIR file    "});
    // The count of editor calls has not moved, so the unreadable file was turned away before the
    // editor opened.
    EXPECT_EQ(m_edits, edits);
}

TEST_F(FileWriteTest, ExternalDictionaryLastsUntilTheDefaultIsLoaded)
{
    ASSERT_TRUE(QDir().mkpath(m_dir.file("Dictionaries")));
    const QString file = m_dir.file("Dictionaries/site.dic");
    // One line adds an element that the built-in dictionary lacks, and the other gives a known
    // element a new name, so both adding and overriding are covered.
    ASSERT_TRUE(vltest::WriteFileBytes(file, "0011 0010 LO Site Private Creator\n0010 0010 PN Name Of The Patient\n"));
    // Read from the dictionary instead of written out here, so the check after the reset does not
    // depend on its wording.
    const QString builtinName = theDicomDictionary.GetName(0x0010, 0x0010);
    ASSERT_FALSE(builtinName.isEmpty());
    ASSERT_TRUE(theDicomDictionary.GetName(0x0011, 0x0010).isEmpty());

    RunWithDialogs(kCmdLoadExternalDictionary, {Choose(m_dir.file("Dictionaries"), "site.dic", [&](QFileDialog* fd) {
        EXPECT_EQ(fd->directory().absolutePath(), m_dir.file("Dictionaries"));
    })});
    EXPECT_EQ(theDicomDictionary.GetName(0x0011, 0x0010), "Site Private Creator");
    EXPECT_EQ(theDicomDictionary.GetVR(0x0011, 0x0010), "LO");
    EXPECT_EQ(theDicomDictionary.GetName(0x0010, 0x0010), "Name Of The Patient");

    ASSERT_TRUE(Run(kCmdLoadDefaultDictionary));
    // Loading the default drops the added entries and does not just restore the changed ones.
    EXPECT_TRUE(theDicomDictionary.GetName(0x0011, 0x0010).isEmpty());
    EXPECT_EQ(theDicomDictionary.GetName(0x0010, 0x0010), builtinName);
}

TEST_F(FileWriteTest, CreateDictionaryKeepsAnExistingFileAndOpensTheEditor)
{
    const QString folder = m_dir.file("Dictionaries");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray lines = "0011 0010 LO Site Private Creator\n";
    ASSERT_TRUE(vltest::WriteFileBytes(folder + "/site.txt", lines));
    // Both commands are disabled as long as no dictionary editor is set, which happens a few lines
    // below.
    EXPECT_FALSE(Enabled(kCmdCreateDictionary));
    EXPECT_FALSE(Enabled(kCmdEditDictionary));
    QStringList edited;
    QList<QByteArray> contents;
    VLShellDialogs().editDictionary = [&](const QString& path, QWidget*) {
        edited << path;
        // The file is read at the moment the editor opens, which shows what the user would find in
        // it.
        contents << ReadFileBytes(path);
    };

    // An existing file: the overwrite question, then the editor over its lines.
    RunWithDialogs(kCmdCreateDictionary,
                   {Choose(folder, "site.txt",
                           [&](QFileDialog* fd) {
                               EXPECT_EQ(fd->windowTitle(), "Create Dicom Dictionary");
                               EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
                               EXPECT_EQ(fd->directory().absolutePath(), folder);
                               EXPECT_EQ(fd->defaultSuffix(), "txt");
                           }),
                    [](QWidget* w) {
                        // The second dialog is the question about replacing the file, and the test
                        // answers Yes.
                        auto* box = qobject_cast<QMessageBox*>(w);
                        ASSERT_NE(box, nullptr);
                        box->button(QMessageBox::Yes)->click();
                    }});
    EXPECT_EQ(edited, QStringList{folder + "/site.txt"});
    // value() gives an empty array when the editor was not called, so the check fails without
    // reading past the end of the list.
    EXPECT_EQ(contents.value(0), lines);
    // Despite the Yes to overwriting, the file is not emptied: its lines are still there after the
    // command.
    EXPECT_EQ(ReadFileBytes(folder + "/site.txt"), lines);

    // A new name gets the default extension and an empty file.
    RunWithDialogs(kCmdCreateDictionary, {Choose(folder, "fresh")});
    EXPECT_EQ(edited.value(1), folder + "/fresh.txt");
    EXPECT_TRUE(QFileInfo(folder + "/fresh.txt").isFile());
    EXPECT_EQ(contents.value(1), QByteArray());

    // The edit command asks for a file only; no overwrite question is expected, so the driver has
    // a single step.
    RunWithDialogs(kCmdEditDictionary, {Choose(folder, "site.txt")});
    EXPECT_EQ(edited.value(2), folder + "/site.txt");
    EXPECT_EQ(ReadFileBytes(folder + "/site.txt"), lines);
}
