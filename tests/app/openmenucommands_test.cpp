// File > Open beyond Open File...: the DICOMDIR commands over a dcmmkdir DICOMDIR, the CD
// search over a faked volume list, the Open Series window and the folder commands with fake
// dialogs in place of those of the media subsystem.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

#include "app/base/cddrives.h"
#include "app/base/commandregistry.h"
#include "app/openmenucommands.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "support/openfixture.h"

using namespace apptest;
using namespace vlshell;
using vltest::ModalDriver;
using vltest::ScratchDir;

namespace {

// Each test is bracketed by two checks on process-wide state: the current folder is noted at the
// start and compared at the end, since a command that changed it would alter how later relative
// paths resolve, and the volume source set by a test is taken out again.
class OpenMenuTest : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        m_startFolder = QDir::currentPath();
    }
    void TearDown() override
    {
        // An empty source drops the lambda a test has installed. The one in the CD search test
        // refers to a local vector, which no longer exists once the test body has returned.
        VLSetVolumeSource({});
        EXPECT_EQ(QDir::currentPath(), m_startFolder) << "no command changes the current folder";
        OpenFixture::TearDown();
    }
    // Runs a command whose only modal dialog is the file dialog, answered by action.
    void RunWithFileDialog(int id, std::function<void(QWidget*)> action)
    {
        // The driver has to exist before the command runs, because a modal dialog keeps Run from
        // returning until it is answered.
        ModalDriver driver({std::move(action)});
        EXPECT_TRUE(Run(id));
        EXPECT_TRUE(driver.Done());
    }
    // Reads the stored setting itself, so the tests see what a command has written; a missing
    // entry gives the empty default.
    QString WorkingFolder() { return theApp.GetProfile().GetProfileString("Settings", "Current Working Directory", ""); }

    QString m_startFolder;
};

// The defaults describe a loaded disc: iso9660, 1 << 20 = 1048576 bytes, ready. A test overrides
// single arguments to get a volume that must be left out, such as size 0 or ready false.
MCVolumeInfo Disc(const QString& root, const char* type = "iso9660", qint64 size = 1 << 20, bool ready = true)
{
    return {root, type, size, ready, QStringLiteral("DISC")};
}

}  // namespace

TEST_F(OpenMenuTest, CommandsWithoutTheirDialogAreDisabled)
{
    // The same six ids are checked twice, with no dialog function set and again after all six are
    // filled in, so each must change from disabled to enabled. The three ids of the second loop
    // need no such function.
    const int needDialogs[] = {kCmdOpenDicomCd,  kCmdOpenLargeDataset, kCmdOpenSeries,      kCmdSearchFolderForSeries,
                               kCmdOpenByHeader, kCmdOpenFromInternet};
    for (int id : needDialogs)
        EXPECT_FALSE(Enabled(id)) << id;
    for (int id : {kCmdOpenDicomDir, kCmdQuickOpenDicomDir, kCmdOpenManySeries})
        EXPECT_TRUE(Enabled(id)) << id;
    // Assigning through the reference changes the shared table that the commands consult. The
    // stubs only have to be set; no command is run in this test.
    MCShellDialogs& d = VLShellDialogs();
    d.chooseCDDrive = [](const MCCDDrives&, QWidget*) { return -1; };
    d.openLargeDataset = [](const QString&, CDicomFile&, QWidget*) {};
    d.createOpenStudy = [](QWidget* owner) { return new QDialog(owner); };
    d.openSeries = [](const QString&, QWidget*) {};
    d.openByHeader = [](QWidget*) {};
    d.openFromInternet = [](QWidget*, QString&) { return false; };
    for (int id : needDialogs)
        EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(OpenMenuTest, QuickOpenOpensEverySeriesAndRefusesWhatIsNoDicomDir)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir media, other;
    const QString dicomdir = WriteMedia(media.path());
    ASSERT_FALSE(dicomdir.isEmpty());
    // The working folder is kept apart from the media folder, so that the start folder seen in the
    // dialog can come from this setting only.
    theApp.SetWorkingFolder(other.path() + '/');

    RunWithFileDialog(kCmdQuickOpenDicomDir, Choose(media.path(), "DICOMDIR", [&](QFileDialog* fd) {
        EXPECT_EQ(fd->directory().absolutePath(), other.path()) << "starts in the working folder";
        EXPECT_EQ(fd->nameFilters().size(), 1);
        EXPECT_TRUE(fd->nameFilters().value(0).contains("(DICOMDIR)"));
    }));
    const QList<CVarloDICOMDoc*> docs = Documents();
    // Eight documents hold twelve frames in total, so some of them must have more than one frame.
    ASSERT_EQ(docs.size(), 8);
    int frames = 0;
    for (CVarloDICOMDoc* doc : docs)
        frames += doc->GetFrameCount();
    EXPECT_EQ(frames, 12);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    EXPECT_EQ(WorkingFolder(), media.path() + '/');

    // The same DICOMDIR under another name: nothing, silently; the folder is remembered.
    ASSERT_TRUE(QFile::copy(dicomdir, other.file("DIRFILE")));
    RunWithFileDialog(kCmdQuickOpenDicomDir, Choose(other.path(), "DIRFILE"));
    // Still the eight documents of the first open: the refused file adds none and closes none.
    EXPECT_EQ(Documents().size(), 8);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    EXPECT_EQ(WorkingFolder(), other.path() + '/');

    // Cut short inside its records, and in any letter case: invalid.
    const QByteArray whole = vltest::ReadFileBytes(dicomdir);
    // The first 400 bytes keep the 128-byte preamble and the DICM mark, so the file still begins
    // like DICOM. Unlike DIRFILE above, which is dropped without a word because of its name, the
    // lower-case name is accepted and the content is read, hence the message this time.
    ASSERT_TRUE(vltest::WriteFileBytes(other.file("dicomdir"), whole.left(400)));
    RunWithFileDialog(kCmdQuickOpenDicomDir, Choose(other.path(), "dicomdir"));
    // The trailing spaces belong to the message; the comparison is exact.
    EXPECT_EQ(m_messages, QStringList{"Invalid DICOMDIR file      "});
    EXPECT_EQ(m_icons.value(0), MCMessageIcon::Error);
    EXPECT_EQ(Documents().size(), 8);

    // Cancel: no change of the working folder.
    RunWithFileDialog(kCmdQuickOpenDicomDir, Choose(media.path(), QString()));
    // The cancelled dialog was given the media folder, so a command that stored the dialog's
    // folder without an accepted file would show here.
    EXPECT_EQ(WorkingFolder(), other.path() + '/');
}

TEST_F(OpenMenuTest, OpenLargeDatasetHandsTheDicomDirToItsDialog)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir media, other;
    ASSERT_FALSE(WriteMedia(media.path(), "CD").isEmpty());
    // The hook adds two strings per call, the folder and the content kind, so one comparison of
    // the list covers both values and also that the hook ran once: a second call would leave four
    // entries.
    QStringList seen;
    VLShellDialogs().openLargeDataset = [&](const QString& folder, CDicomFile& file, QWidget* owner) {
        seen << folder << QString::number(file.m_nContentKind);
        EXPECT_EQ(owner, m_frame->GetWindow());
    };
    RunWithFileDialog(kCmdOpenLargeDataset, Choose(media.path() + "/CD", "DICOMDIR"));
    EXPECT_EQ(seen, (QStringList{media.path() + "/CD/", QString::number(kContentDicomDir)}));
    EXPECT_EQ(WorkingFolder(), media.path() + "/CD/");
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();

    // An image named DICOMDIR is no DICOMDIR.
    ASSERT_TRUE(QFile::copy(media.file("CD/PD/ST1/SE1/I1"), other.file("DICOMDIR")));
    // Emptied so that a hook call for the refused file would show.
    seen.clear();
    RunWithFileDialog(kCmdOpenLargeDataset, Choose(other.path(), "DICOMDIR"));
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(m_messages, QStringList{"Invalid DICOMDIR file      "});
}

TEST_F(OpenMenuTest, CDSearchFindsTheDicomDirOfTheDriveWithADisc)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir discA, discB, hidden, fixed;
    // Disc A: its DICOMDIR only in a sub-folder, after a folder loop and a link to a folder.
    ASSERT_FALSE(WriteMedia(discA.path(), "DATA/SET").isEmpty());
    // The name sorts before DATA, so a search in name order meets the link first. Following it
    // would lead back to the disc's own root, over and over, before DATA/SET is reached.
    ASSERT_TRUE(QFile::link(discA.path(), discA.file("AAA_loop")));
    // Disc B: only a link to a folder holding a DICOMDIR, which is not followed.
    ASSERT_FALSE(WriteMedia(hidden.path()).isEmpty());
    ASSERT_TRUE(QFile::link(hidden.path(), discB.file("linked")));
    // Empty nested folders give the search several levels to walk before it reports that nothing
    // was found.
    ASSERT_TRUE(QDir(discB.path()).mkpath("deep/er/still"));

    // Two of the five count. ext4 is no optical file system, the third volume has size 0 and the
    // fourth is not ready. Disc B has its type in capitals and must still count, so the type is
    // matched in any letter case.
    std::vector<MCVolumeInfo> volumes = {Disc(fixed.path(), "ext4"), Disc(discA.path()),
                                         Disc(hidden.path(), "iso9660", 0), Disc(hidden.path(), "udf", 1, false),
                                         Disc(discB.path(), "UDF")};
    // The lambda refers to the local vector and returns a copy at each call, so the erase and
    // resize further down change what the next command finds.
    VLSetVolumeSource([&] { return volumes; });
    MCCDDrives drives;
    drives.FindCDDrives();
    ASSERT_EQ(drives.GetCount(), 2) << "optical file systems with a disc only";
    EXPECT_EQ(drives.GetDrive(0), discA.path() + '/');
    EXPECT_EQ(drives.GetDrive(1), discB.path() + '/');
    EXPECT_EQ(drives.GetLabel(0), "DISC");
    // An index past the end gives an empty path.
    EXPECT_TRUE(drives.GetDrive(2).isEmpty());

    int asked = 0;
    // Read by the stub at each call: -1 is Cancel, other values are an index into the drive list.
    int answer = -1;
    VLShellDialogs().chooseCDDrive = [&](const MCCDDrives& d, QWidget*) {
        ++asked;
        EXPECT_EQ(d.GetCount(), 2);
        return answer;
    };
    // Two drives: the dialog; Cancel opens nothing and says nothing.
    ASSERT_TRUE(Run(kCmdOpenDicomCd));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Documents().isEmpty());
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    // The second drive holds no DICOMDIR but behind a link.
    answer = 1;
    ASSERT_TRUE(Run(kCmdOpenDicomCd));
    EXPECT_EQ(m_messages, QStringList{"The CD-Rom does not contain a DICOMDIR file.    "});
    EXPECT_EQ(m_icons.value(0), MCMessageIcon::Information);
    EXPECT_TRUE(Documents().isEmpty());

    // One drive: no dialog, every series of the DICOMDIR found below the loop.
    volumes.erase(volumes.end() - 1);
    m_messages.clear();
    ASSERT_TRUE(Run(kCmdOpenDicomCd));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Documents().size(), 8);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();

    // No drive with a disc.
    volumes.resize(1);
    ASSERT_TRUE(Run(kCmdOpenDicomCd));
    EXPECT_EQ(m_messages, QStringList{"CD-Rom drive was not found, or the drive is empty.    "});
    EXPECT_FALSE(FindAndOpenDicomDir(".", true));
    EXPECT_FALSE(FindAndOpenDicomDir(discA.file("missing"), true));
}

TEST_F(OpenMenuTest, OpenSeriesShowsTheOneWindowOfTheMainFrame)
{
    int made = 0;
    // A QPointer becomes null when its dialog is destroyed, so the test can tell a hidden window
    // from a deleted one.
    QPointer<QDialog> first;
    VLShellDialogs().createOpenStudy = [&](QWidget* owner) {
        ++made;
        EXPECT_EQ(owner, m_frame->GetWindow());
        auto* dialog = new QDialog(owner);
        dialog->resize(300, 200);
        return dialog;
    };
    ASSERT_TRUE(Run(kCmdOpenSeries));
    ASSERT_TRUE(Run(kCmdOpenSeries));
    EXPECT_EQ(made, 1);
    // The stub gives its dialog no object name, so finding it under this name shows that the
    // command sets it.
    const QList<QDialog*> windows = m_frame->GetWindow()->findChildren<QDialog*>(kOpenStudyDialogName);
    ASSERT_EQ(windows.size(), 1);
    first = windows.front();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    // Close hides it; the next use shows the same window again.
    first->reject();
    // The dialog has to outlive its closing, because the count of 1 below depends on the same
    // object being shown again.
    ASSERT_FALSE(first.isNull());
    EXPECT_FALSE(first->isVisible());
    ASSERT_TRUE(Run(kCmdOpenSeries));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(first->isVisible());
    // It goes with the frame, still open.
    m_frame.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(OpenMenuTest, SeriesFolderCommandsPassTheFolderWithATrailingSlash)
{
    ScratchDir folder, working;
    QStringList passed;
    VLShellDialogs().openSeries = [&](const QString& f, QWidget*) { passed << f; };
    theApp.SetWorkingFolder(working.path() + '/');
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            // A failed assertion returns from the lambda only, not from the test.
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->windowTitle(), "Select folder");
            EXPECT_EQ(fd->fileMode(), QFileDialog::Directory);
            fd->setDirectory(folder.path());
            vltest::TypeIntoFileDialog(fd, folder.path());
            // accept() is protected in QFileDialog but public in QDialog. Being virtual, it still
            // runs the file dialog's own version when called through the base class.
            static_cast<QDialog*>(fd)->accept();
        }});
        ASSERT_TRUE(Run(kCmdSearchFolderForSeries));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(passed, QStringList{folder.path() + '/'});
    EXPECT_EQ(WorkingFolder(), working.path() + '/') << "the working folder stays";

    // The command line's folder: the working folder, unless it is empty.
    passed.clear();
    // Set without the trailing slash this time; the hook must receive one all the same.
    theApp.SetWorkingFolder(working.path());
    ASSERT_TRUE(m_frame->SendCommand(kCmdOpenSeriesInWorkingFolder));
    EXPECT_EQ(passed, QStringList{working.path() + '/'});
    theApp.GetProfile().WriteProfileString("Settings", "Current Working Directory", "");
    ASSERT_TRUE(m_frame->SendCommand(kCmdOpenSeriesInWorkingFolder));
    // The command counts as handled with an empty working folder, but the hook is not called a
    // second time.
    EXPECT_EQ(passed.size(), 1);
    VLShellDialogs().openSeries = nullptr;
    ASSERT_TRUE(m_frame->SendCommand(kCmdOpenSeriesInWorkingFolder));
    EXPECT_TRUE(Documents().isEmpty());
}

// A second start hands its folder over: the Open Series dialog opens on it, as at a first start.
TEST_F(OpenMenuTest, AHandedOverFolderOpensTheOpenSeriesDialogOnIt)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir folder;
    ASSERT_TRUE(WriteImages(folder.path(), {"a.dcm Doe^Jane 1 1 1"}));
    QStringList passed;
    VLShellDialogs().openSeries = [&](const QString& f, QWidget*) { passed << f; };
    m_frame->OpenHandedOverFile(folder.path());
    // Runs the event loop for up to 5000 ms and stops once the hook has been called, so an opening
    // posted for later is seen too.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !passed.isEmpty(); }, 5000));
    EXPECT_EQ(passed, QStringList{folder.path() + '/'});
    // The setting keeps the folder without the slash that the dialog is given.
    EXPECT_EQ(WorkingFolder(), folder.path());
    EXPECT_TRUE(Documents().isEmpty()) << "the folder's series wait for the dialog";
}

TEST_F(OpenMenuTest, OpenFromInternetOpensTheDownloadedFile)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    ASSERT_TRUE(WriteImages(dir.path(), {"got.dcm Doe^Jane 1 1 1"}));
    // The stub reads this variable at each call, so the first run yields a path with no file
    // behind it and the second an existing file.
    QString download = dir.file("missing.dcm");
    VLShellDialogs().openFromInternet = [&](QWidget*, QString& local) {
        local = download;
        return true;
    };
    ASSERT_TRUE(Run(kCmdOpenFromInternet));
    // A dialog that reports success is not enough: a path without a file ends in this message and
    // opens no document.
    EXPECT_EQ(m_messages, QStringList{"File could not be found.    "});
    EXPECT_TRUE(Documents().isEmpty());
    download = dir.file("got.dcm");
    ASSERT_TRUE(Run(kCmdOpenFromInternet));
    ASSERT_EQ(Documents().size(), 1);
    EXPECT_EQ(Documents().front()->GetPathName(), download);
}
