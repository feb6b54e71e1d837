/*
 * Runs the two disc commands, Send To DICOM CD-R from open documents and Create CD from local
 * store folders, and compares what reaches the disc with what went in. The fixture points the
 * process-wide export hooks at scratch folders and answers the question for an image name itself.
 * While a command runs, the staged hook lists and checks the staging folder; after it returns, the
 * tests read the image back with xorriso, isoinfo, osirrox and dcmdump. Hooks and burn program
 * must be set before a command starts, and TearDown resets them.
 */
#include "localdb/ui/cdrexport.h"

#include "support/openfixture.h"
#include "localdb/cdrburn.h"
#include "localdb/cdrstaging.h"
#include "localdb/ui/dlgquerylocalstore.h"
#include "app/base/shellcommands.h"
#include "media/ui/dlgseriespickers.h"
#include "support/qtapptest.h"
#include "support/dicomdircheck.h"
#include "support/testsupport.h"
#include "ui/listctrl.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

namespace {

// The staged tree as find(1) lists it below a folder: relative paths of files, sorted.
QStringList FilesBelow(const QString& folder)
{
    // %P prints each path without the start folder, so a staged tree compares directly with names
    // read from an image.
    const vltest::ToolResult r = vltest::RunTool("find", {folder, "-type", "f", "-printf", "%P\n"});
    QStringList files = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    // find lists in directory order, which varies between file systems; comparisons need a fixed
    // order.
    files.sort();
    return files;
}

// Plain code point order, the same as the listing helpers use: "DATA/SER0001/IMG00001" comes
// before "DICOMDIR" because 'A' is less than 'I'. Expected lists go through here so that tests may
// write them in reading order.
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

// DICOMDIR file IDs are upper case whatever the names on disk.
QStringList Upper(QStringList list)
{
    for (QString& s : list)
        s = s.toUpper();
    // Sorted after the case change, since that can alter the order: "B", "a" becomes "A", "B".
    list.sort();
    return list;
}

// An image's files as xorriso lists them: "/Data/..." quoted, one a line.
QStringList ImageFilesByXorriso(const QString& image)
{
    const vltest::ToolResult r = vltest::RunTool("xorriso", {"-indev", image, "-find", "/", "-type", "f"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList files;
    for (QString l : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        l = l.trimmed();
        // Lines without both quotes are not paths and are skipped. The cut drops the opening
        // quote, the slash and the closing quote: '/DATA/x' has 9 characters, and mid(2, 6) leaves
        // DATA/x.
        if (l.startsWith('\'') && l.endsWith('\''))
            files << l.mid(2, l.size() - 3);
    }
    files.sort();
    return files;
}

QStringList ImageFilesByIsoinfo(const QString& image)
{
    // With -R the long Rock Ridge names are printed instead of the short ISO 9660 ones. -f lists
    // folders as well as files, so a caller has to add the folders to its expected list. The
    // leading slash is cut off below.
    const vltest::ToolResult r = vltest::RunTool("isoinfo", {"-R", "-f", "-i", image});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList entries;
    for (const QString& l : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts))
        entries << l.mid(1);
    entries.sort();
    return entries;
}

// The Referenced File IDs of a DICOMDIR as dcmdump prints them, joined with '/'.
QStringList DicomDirFileIds(const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+P", "0004,1500", dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList ids;
    for (const QString& l : QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts)) {
        // The value stands between brackets with a backslash between its components:
        // [DATA\SER0001\IMG00001] becomes DATA/SER0001/IMG00001. A line without a bracketed value
        // adds nothing.
        const qsizetype open = l.indexOf('['), close = l.indexOf(']');
        if (open >= 0 && close > open)
            ids << l.mid(open + 1, close - open - 1).replace('\\', '/').toUpper();
    }
    ids.sort();
    return ids;
}

// Fixture for both commands over the shown main frame. A test sets m_imageName, runs a command and
// then looks at what the hooks recorded in m_suggested, m_staging, m_stagedFiles and m_check.
class CdrExport : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        for (const char* tool : {"find", "xorriso", "osirrox", "isoinfo", "dcmdump"})
            VL_REQUIRE_TOOL(tool);
        VL_REQUIRE_PYDICOM();
        // The closing slash is needed: paths such as m_desktop + "CDR0001" and m_companions + name
        // are plain concatenations.
        m_desktop = m_scratch.file("Desktop/");
        m_companions = m_scratch.file("CDRFiles/");
        QDir().mkpath(m_desktop);
        // The list for true includes VLViewerCDR.chm, which the Send tests expect on the disc and
        // the Create CD test expects to be left out. Each file's content names the file.
        for (const QString& name : CdrCompanionFiles(true))
            WriteFile(m_companions + name, "companion " + name.toUtf8());
        // A reference to the shared hooks, so these assignments reach the export code directly and
        // last until TearDown.
        MCCdrExportHooks& hooks = VLCdrExportHooks();
        hooks.desktopFolder = m_desktop;
        hooks.companionFolder = m_companions;
        // Stands in for the file dialog: keeps the name the command proposes and answers with the
        // test's own. The lambda reads m_imageName when called, so a test can change it between
        // two commands.
        hooks.chooseImageFile = [this](QWidget*, const QString& suggested) {
            m_suggested = suggested;
            return m_imageName;
        };
        // The staging folder is removed before the command returns, so its listing and its
        // DICOMDIR check have to be taken here.
        hooks.staged = [this](const QString& staging) {
            m_staging = staging;
            m_stagedFiles = FilesBelow(staging);
            // Strict readers open the disc: its DICOMDIR is checked where its files are.
            const QString root = QFileInfo::exists(staging + "/DICOMDIR") ? staging : staging + "/DATA";
            // File IDs are relative to the DICOMDIR's own folder. Send puts it at the top of the
            // disc, Create CD inside DATA, hence the choice of root.
            m_check = vltest::CheckDicomDir(root + "/DICOMDIR");
        };
        // No drive on the test machine, whatever it has: a program that lists none.
        SetCdrBurnProgram(WriteScript("nodrives", "#!/bin/sh\n"
                                                  "[ \"$1\" = -devices ] && { echo 'xorriso : SORRY : No drives found' >&2; exit 32; }\n"
                                                  "exec xorriso \"$@\"\n"));
    }
    // The hooks capture this fixture. Left in place, they would be called on a destroyed object by
    // whatever exports next in the process.
    void TearDown() override
    {
        VLCdrExportHooks() = MCCdrExportHooks();
        SetCdrBurnProgram({});
        OpenFixture::TearDown();
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        // Creates the parent folders first, so callers can name files in folders that do not exist
        // yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString WriteScript(const QString& name, const QByteArray& text)
    {
        const QString path = m_scratch.file(name);
        WriteFile(path, text);
        // WriteFile has closed the file by now. That matters on Linux, where a file still open for
        // writing cannot be executed.
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
        return path;
    }
    // Opens the images (fixture entries of apptest::WriteImages) of one series as a document.
    void OpenSeries(const QString& folder, const QStringList& entries)
    {
        ASSERT_TRUE(apptest::WriteImages(m_scratch.file(folder), entries));
        ASSERT_NE(theApp.OpenDocumentFile(m_scratch.file(folder)), nullptr) << qPrintable(folder);
        QApplication::processEvents();
    }
    // Runs Send To DICOM CD-R, picking the rows of the patients named in the series picker
    // (none: Cancel); m_picked gets the picked names in list order.
    void SendPicking(const QStringList& patients)
    {
        m_picked.clear();
        // The driver is set up before the command because the picker is modal: Run comes back
        // after the picker has been answered. patients is captured by value for that later call.
        vltest::ModalDriver driver({[this, patients](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgImportSeries*>(w);
            ASSERT_NE(dlg, nullptr);
            if (patients.isEmpty()) {
                dlg->reject();
                return;
            }
            // Drops whatever the picker selected by itself, so that the rows picked are exactly
            // the named ones.
            dlg->m_list->clearSelection();
            for (int r = 0; r < dlg->m_list->GetItemCount(); ++r)
                if (patients.contains(dlg->m_list->GetItemText(r, 1))) {
                    // Walks the rows from the top, so m_picked follows the list and not the order
                    // of the argument. Column 1 holds the patient name.
                    dlg->m_list->topLevelItem(r)->setSelected(true);
                    m_picked << dlg->m_list->GetItemText(r, 1);
                }
            dlg->findChild<QPushButton*>(QString::number(MCDlgImportSeries::kDone))->click();
        }});
        // Through the menu's route: enabled with or without a writer.
        EXPECT_TRUE(Run(vlshell::kCmdSendToDicomCdr));
        // Fails if the picker never came up, which the checks inside the handler could not report.
        EXPECT_TRUE(driver.Done());
    }
    QStringList DesktopEntries() const { return QDir(m_desktop).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // A file of the image taken out with osirrox.
    QString ExtractFile(const QString& image, const QString& inside)
    {
        // Just the base name is kept, so /DICOMDIR and /DATA/DICOMDIR extract to the same file.
        // Read one before extracting the other.
        const QString out = m_scratch.file("extracted-" + QFileInfo(inside).fileName());
        // An earlier extract must not pass for the new one if osirrox fails.
        QFile::remove(out);
        const vltest::ToolResult r = vltest::RunTool("osirrox", {"-indev", image, "-extract", inside, out});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return out;
    }
    QString ExtractDicomDir(const QString& image, const QString& inside) { return ExtractFile(image, inside); }

    vltest::ScratchDir m_scratch;
    // m_staging stays empty until the staged hook runs; the failure test uses that to show that no
    // staging was ever completed.
    QString m_desktop, m_companions, m_imageName, m_suggested, m_staging;
    QStringList m_stagedFiles, m_picked;
    vltest::DicomDirCheck m_check;
};

// Three documents are open and two are picked, so the disc must hold Doe and Poe with two images
// each and nothing of Roe.
TEST_F(CdrExport, SendStagesThePickedDocumentsAndWritesAnImageOfExactlyThem)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    OpenSeries("a", {"a1 Doe^Jane 1 1 1", "a2 Doe^Jane 1 1 2"});
    OpenSeries("b", {"b1 Roe^Rick 2 1 1"});
    OpenSeries("c", {"c1 Poe^Edgar 3 1 1", "c2 Poe^Edgar 3 1 2"});
    ASSERT_EQ(Documents().size(), 3);
    // CDR0001 is taken: the staging goes beside it.
    QDir().mkpath(m_desktop + "CDR0001");
    m_imageName = m_scratch.file("out/disc.iso");
    QDir().mkpath(m_scratch.file("out"));

    SendPicking({"Doe^Jane", "Poe^Edgar"});
    ASSERT_EQ(m_picked.size(), 2);
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    // CDR0001 exists already, so the next free number is taken and the existing folder is left
    // alone.
    EXPECT_EQ(m_staging, m_desktop + "CDR0002");
    ASSERT_FALSE(m_stagedFiles.isEmpty());
    // One SER folder for each picked document, numbered from 1, and images numbered from 1 within
    // it.
    const QStringList dicomFiles{"DATA/SER0001/IMG00001", "DATA/SER0001/IMG00002",
                                 "DATA/SER0002/IMG00001", "DATA/SER0002/IMG00002"};
    QStringList expected = dicomFiles;
    expected << "Autorun.inf" << "DICOMDIR" << "VLViewerCDR.chm" << "VLViewerCDR.exe" << "VLViewerCDR.ico";
    EXPECT_EQ(m_stagedFiles, Sorted(expected));

    // The staging folder is gone, CDR0001 kept; the image lists exactly what was staged.
    EXPECT_EQ(DesktopEntries(), QStringList{"CDR0001"});
    // The proposed image name is the staging folder's name with .iso added.
    EXPECT_EQ(m_suggested, m_desktop + "CDR0002.iso");
    ASSERT_TRUE(QFileInfo(m_imageName).isFile());
    EXPECT_EQ(ImageFilesByXorriso(m_imageName), m_stagedFiles);
    // isoinfo reads the Rock Ridge names: the files and their folders.
    EXPECT_EQ(ImageFilesByIsoinfo(m_imageName),
              Sorted(m_stagedFiles + QStringList{"DATA", "DATA/SER0001", "DATA/SER0002"}));
    // The DICOMDIR lies at the top here, so its IDs keep the DATA part of the path.
    EXPECT_EQ(DicomDirFileIds(ExtractDicomDir(m_imageName, "/DICOMDIR")), Upper(dicomFiles));
    EXPECT_TRUE(m_check.problems.isEmpty()) << qPrintable(m_check.problems.join('\n'));
    // Two picked series of two images each give 4 records.
    EXPECT_EQ(m_check.records, 4);
    // The series are in list order, written from the documents.
    const QString first = ExtractFile(m_imageName, "/DATA/SER0001/IMG00001");
    // m_picked is in list order, so its first name has to be the patient in SER0001.
    const vltest::ToolResult name = vltest::RunTool("dcmdump", {"-q", "+P", "0010,0010", first});
    EXPECT_TRUE(name.out.contains(m_picked.front().toUtf8())) << name.out.constData();
    // Nothing but the image beside it: no temporary left.
    EXPECT_EQ(QDir(m_scratch.file("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"disc.iso"});
}

TEST_F(CdrExport, CreateCdCopiesTheStoreSeriesWithoutTheirDicomDirs)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    const QString store = m_scratch.file("store");
    const QString s1 = store + "/P (1)/1.2.3/1.2.3.1", s2 = store + "/P (1)/1.2.3/1.2.3.2";
    ASSERT_TRUE(apptest::WriteImages(s1, {"1.2.826.1 Doe^Jane 1 1 1", "1.2.826.2 Doe^Jane 1 1 2"}));
    ASSERT_TRUE(apptest::WriteImages(s2, {"1.2.826.3 Doe^Jane 1 2 1"}));
    // A copy that took this file along would show up as an extra entry in the staged list. The
    // DICOMDIR expected on the disc is a new one under DATA.
    WriteFile(s1 + "/DICOMDIR", "the store's own, with patient values");
    m_imageName = m_scratch.file("store-disc.iso");
    // As the query dialog's Create CD hands the rows' folders on.
    ASSERT_TRUE(MCDlgQueryLocalStore::s_fnCreateCD);
    MCDlgQueryLocalStore::s_fnCreateCD(m_frame.get(), store, {s1, s2});
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(m_staging, m_desktop + "CDR0001");
    const QStringList expected = Sorted({"Autorun.inf", "VLViewerCDR.exe", "VLViewerCDR.ico", "DATA/DICOMDIR",
                                         "DATA/SER0001/IMG00001", "DATA/SER0001/IMG00002",
                                         "DATA/SER0002/IMG00001"});
    EXPECT_EQ(m_stagedFiles, expected);
    EXPECT_TRUE(DesktopEntries().isEmpty());
    EXPECT_EQ(ImageFilesByXorriso(m_imageName), expected);
    // Relative to DATA, where this DICOMDIR lies, so the IDs start at the SER folder.
    EXPECT_EQ(DicomDirFileIds(ExtractDicomDir(m_imageName, "/DATA/DICOMDIR")),
              QStringList({"SER0001/IMG00001", "SER0001/IMG00002", "SER0002/IMG00001"}));
    EXPECT_TRUE(m_check.problems.isEmpty()) << qPrintable(m_check.problems.join('\n'));
    EXPECT_EQ(m_check.records, 3);
}

// Goes through the ways a command can end early: picker cancelled, copy cancelled, bad source
// folders, incomplete companion folder. The checks at the end cover all of them together: empty
// desktop, no image, no staged tree.
TEST_F(CdrExport, FailuresLeaveNothingOnTheDesktop)
{
    OpenSeries("a", {"a1 Doe^Jane 1 1 1"});
    const QString store = m_scratch.file("store");
    const QString s1 = store + "/P (1)/1.2.3/1.2.3.1";
    ASSERT_TRUE(apptest::WriteImages(s1, {"1.2.826.1 Doe^Jane 1 1 1"}));
    m_imageName = m_scratch.file("never.iso");

    SendPicking({});
    EXPECT_TRUE(m_messages.isEmpty());

    // Cancel in the copy progress.
    QTimer canceller;
    QObject::connect(&canceller, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Copy Files")
                if (auto* b = w->findChild<QPushButton*>())
                    b->click();
    });
    // With interval 0 the timer fires whenever the event loop runs, so the progress window is
    // caught as soon as the copy pumps events. It must be stopped before the next case, or it
    // would cancel that copy too.
    canceller.start(0);
    SendPicking({"Doe^Jane"});
    canceller.stop();
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));

    // Store folders that cannot be found, a row without its result, a folder outside the store.
    const struct {
        // The second case pairs a good folder with an empty one: a single empty entry stops the
        // whole disc. The third names a folder that exists but lies outside the store.
        QStringList folders;
        const char* message;
    } cases[] = {{{store + "/missing"}, "I cannot find the source folder    "},
                 {{s1, ""}, "I cannot find the source data    "},
                 {{m_scratch.file("a")}, "I cannot find the source folder    "}};
    for (const auto& c : cases) {
        m_messages.clear();
        m_frame->OnCreateCD(m_frame.get(), store, c.folders);
        EXPECT_EQ(m_messages, QStringList{c.message});
    }

    // A companion folder without one of its files: both commands stop with the same message.
    QFile::remove(m_companions + "VLViewerCDR.ico");
    // The file stays removed for both calls, and the list is cleared just once, so two equal
    // messages mean one from each command.
    m_messages.clear();
    SendPicking({"Doe^Jane"});
    m_frame->OnCreateCD(m_frame.get(), store, {s1});
    EXPECT_EQ(m_messages, QStringList(2, "I cannot write files into temporary folder    "));
    EXPECT_TRUE(DesktopEntries().isEmpty()) << qPrintable(DesktopEntries().join(' '));
    EXPECT_FALSE(QFileInfo::exists(m_imageName));
    // Empty after every case above, the cancelled copy included, so the staged hook was never
    // reached.
    EXPECT_TRUE(m_staging.isEmpty());
}

TEST_F(CdrExport, WithoutACompanionFolderTheDiscHoldsTheDicomFilesAndTheirDicomDir)
{
    OpenSeries("a", {"a1 Doe^Jane 1 1 1", "a2 Doe^Jane 1 1 2"});
    const QString store = m_scratch.file("store");
    const QString s1 = store + "/P (1)/1.2.3/1.2.3.1";
    ASSERT_TRUE(apptest::WriteImages(s1, {"1.2.826.1 Doe^Jane 1 1 1"}));
    // As shipped: no "CDRFiles/" beside the program.
    QDir(m_companions).removeRecursively();
    m_imageName = m_scratch.file("send.iso");
    SendPicking({"Doe^Jane"});
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    // A missing companion folder is no error, unlike one that lacks a file: the disc simply goes
    // without the viewer files.
    const QStringList sent = Sorted({"DICOMDIR", "DATA/SER0001/IMG00001", "DATA/SER0001/IMG00002"});
    EXPECT_EQ(m_stagedFiles, sent);
    EXPECT_EQ(ImageFilesByXorriso(m_imageName), sent);
    const QString dicomDir = ExtractDicomDir(m_imageName, "/DICOMDIR");
    // Dumps the whole DICOMDIR without a tag filter, so an exit code of 0 means that dcmdump could
    // read all of it.
    const vltest::ToolResult dump = vltest::RunTool("dcmdump", {"-q", dicomDir});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
    EXPECT_EQ(DicomDirFileIds(dicomDir).size(), 2);

    m_imageName = m_scratch.file("create.iso");
    m_frame->OnCreateCD(m_frame.get(), store, {s1});
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_EQ(ImageFilesByXorriso(m_imageName), Sorted({"DATA/DICOMDIR", "DATA/SER0001/IMG00001"}));
    EXPECT_TRUE(DesktopEntries().isEmpty()) << qPrintable(DesktopEntries().join(' '));
}

// The copy pumps events, so a user could close a document halfway through. The close must have no
// effect until the export is done, and must work again afterwards.
TEST_F(CdrExport, StagedDocumentsStayOpenWhileTheCopyPumps)
{
    OpenSeries("a", {"a1 Doe^Jane 1 1 1", "a2 Doe^Jane 1 1 2"});
    m_imageName = m_scratch.file("kept.iso");
    bool tried = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "Copy Files" && !tried) {
                // One attempt is enough, and the flag also proves that the progress window was
                // seen. Without it the test could pass by never trying to close anything.
                tried = true;
                for (CChildFrame* f : m_frame->ChildFrames())
                    f->close();
            }
    });
    closer.start(0);
    SendPicking({"Doe^Jane"});
    closer.stop();
    EXPECT_TRUE(tried);
    // The document is still there after the attempt, and the image below holds both of its files.
    EXPECT_EQ(Documents().size(), 1);
    EXPECT_EQ(ImageFilesByXorriso(m_imageName),
              Sorted({"Autorun.inf", "DICOMDIR", "VLViewerCDR.chm", "VLViewerCDR.exe", "VLViewerCDR.ico",
                      "DATA/SER0001/IMG00001", "DATA/SER0001/IMG00002"}));
    // Afterwards the frame closes as before.
    for (CChildFrame* f : m_frame->ChildFrames())
        f->close();
    EXPECT_EQ(Documents().size(), 0);
}

TEST_F(CdrExport, WithAWriterXorrisoBurnsTheStagedFolder)
{
    // The script writes one argument a line and truncates the log on each call, so the log holds
    // the arguments of the last call that was not -devices.
    const QString log = m_scratch.file("xorriso-args");
    // A stand-in drive: lists one writer and records every other call's arguments.
    SetCdrBurnProgram(WriteScript("xorriso", "#!/bin/sh\n"
                                             "if [ \"$1\" = -devices ]; then\n"
                                             "  echo \"0  -dev '/dev/sr7' rwrw-- :  'ACME' 'Burner 9'\"; exit 0; fi\n"
                                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                                 log.toUtf8() + "\n"));
    ASSERT_EQ(CdrWriters().size(), 1u);
    EXPECT_EQ(CdrWriters().front().device, "/dev/sr7");
    const QString store = m_scratch.file("store");
    const QString s1 = store + "/P (1)/1.2.3/1.2.3.1";
    ASSERT_TRUE(apptest::WriteImages(s1, {"1.2.826.1 Doe^Jane 1 1 1"}));
    m_frame->OnCreateCD(m_frame.get(), store, {s1});
    EXPECT_TRUE(m_messages.isEmpty()) << qPrintable(m_messages.join('|'));
    EXPECT_TRUE(m_suggested.isEmpty()) << "no image asked for with a writer";
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    // xorriso carries out its commands in the order given: the output drive is chosen first, the
    // folder is mapped to the root of the disc, and the commit comes last.
    EXPECT_EQ(args, (QStringList{"-abort_on", "FAILURE", "-outdev", "/dev/sr7", "-rockridge", "on", "-joliet", "on",
                                 "-volid", "VLVIEWER_CDR", "-map", QDir(m_desktop + "CDR0001").absolutePath(), "/",
                                 "-commit_eject", "all"}));
    // The staging folder is removed after a burn just as after writing an image.
    EXPECT_TRUE(DesktopEntries().isEmpty());
}

}  // namespace
