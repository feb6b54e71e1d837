// Send To Folder, Save Series In New Folder, Merge To Single DICOM File and Attach To e-mail
// over a series written by pydicom: what dcmdump, pydicom (FileSet, pixels) and dciodvfy read
// of the copies, the local-store refusal through links, writes stopped by a file-size limit,
// and the attachment handed to a stub xdg-email.
#include "export/dicomcopies.h"

#include "app/base/appmessages.h"
#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "media/dicomdir.h"
#include "support/dicomdircheck.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

namespace {

// argv: folder, count. 16 x 12 frames whose pixels tell the file apart, with the attributes a
// DICOMDIR record needs.
const char* kSeries = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7.3'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.77.%d' % (i + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'A1'; ds.StudyID = '7'
    ds.Modality = 'OT'; ds.ConversionType = 'WSD'
    ds.NumberOfFrames = 1; ds.FrameIncrementPointer = 0x00181063; ds.FrameTime = '40'
    ds.PatientName = 'Copy^Test'; ds.PatientID = 'P7'; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'F'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.77.100'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.77.200'; ds.SeriesNumber = 1; ds.InstanceNumber = i + 1
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 12; ds.Columns = 16; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
    ds.PixelRepresentation = 0
    y, x = np.mgrid[0:12, 0:16]
    ds.PixelData = (x * 10 + y + 1000 * i).astype(np.uint16).tobytes()
    ds.save_as(os.path.join(folder, 'IM%d' % (i + 1)), write_like_original=False)
)PY";

// Plays the user's side of the copy commands. A test sets the answers (folder, mergePath, answer)
// before running a command and afterwards reads what was asked or reported from questions, errors
// and offeredCompression, so no dialog opens. Nothing here resets itself: a test that runs several
// commands clears the lists between them.
class FakeHost : public MCDicomCopyHost {
public:
    QString ChooseFolder() override { return folder; }
    // The suggested path and the int reference are ignored, so the caller keeps whatever value it
    // put in the latter. The withCompression flag is kept because one merge test asserts on it.
    QString ChooseMergePath(const QString&, bool withCompression, int&) override
    {
        offeredCompression = withCompression;
        return mergePath;
    }
    // Gives the same answer to every question and logs each one, so the length of questions tells
    // how often the command really asked.
    Overwrite AskOverwrite(const QString& text) override
    {
        questions << text;
        return answer;
    }
    void ShowError(const QString& text) override { errors << text; }
    // Does nothing, so no events are handled through the host while a command is running.
    void Pump() override {}
    QString folder;
    QString mergePath;
    // Starts as true so that a later false proves ChooseMergePath was called with false; a default
    // of false would pass even if the command never asked for a path.
    bool offeredCompression = true;
    // With Yes as the default, a test that does not care about existing files gets them
    // overwritten; the second Send To Folder run switches it to NoToAll.
    Overwrite answer = Overwrite::Yes;
    QStringList questions;
    QStringList errors;
};

// Shared setup for the command tests. SetUp swaps three pieces of process-wide state (the copy
// host, the message handler and the local store folder) for ones owned by the fixture, and
// TearDown puts them back, because they would otherwise outlive the object they point into.
// OpenSeries and MergeMadeSeries then leave the loaded document in m_doc.
class DicomCopies : public testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        VL_REQUIRE_TOOL("dcmdump");
        VLRegisterExportCommands();
        // The host is handed over by address and lives inside the fixture, which is why TearDown
        // has to take it out again before the fixture is destroyed.
        SetDicomCopyHost(&m_host);
        // The lambda captures this and appends to m_messages, so it must not stay installed after
        // the test. The message icon is dropped; tests compare only the text.
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_messages << text; });
        // Has to be read before the folder is replaced below, or TearDown would restore the
        // scratch path instead of the real one.
        m_savedStore = AppShell().m_strLocalStoreFolder;
        // Both folders must exist on disk, since the refusal test links to the store and chooses
        // its subfolder as a target.
        ASSERT_TRUE(QDir().mkpath(m_dir.file("store/sub")));
        // The setting ends in a slash while the tests choose "store" without one, so the
        // comparison in the command has to cope with both spellings.
        AppShell().m_strLocalStoreFolder = m_dir.file("store/");
    }
    void TearDown() override
    {
        // Host and handler are removed while m_host and m_messages are still alive; the document
        // is deleted last, after the store folder is back.
        SetDicomCopyHost(nullptr);
        VLSetMessageHandler({});
        AppShell().m_strLocalStoreFolder = m_savedStore;
        // m_doc is a QPointer, so it is null if a command has already destroyed the document, and
        // deleting null does nothing.
        delete m_doc.data();
    }
    // A series of count files loaded into a document; PatientName edited in every header.
    CVarloDICOMDoc* OpenSeries(int count = 3)
    {
        // The folder name is fixed and the script calls its files IM1, IM2 and so on, which is
        // what lets tests refer to paths such as in/IM1 directly.
        const QString in = m_dir.file("in");
        EXPECT_TRUE(QDir().mkpath(in));
        // The script gives frame i the pixel values x * 10 + y + 1000 * i. For three files the
        // largest is 150 + 11 + 2000 = 2161, which still fits the 12 stored bits, and no two files
        // share a value.
        const vltest::ToolResult r = vltest::RunPython(kSeries, {in, QString::number(count)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        CDicomDir model;
        EXPECT_TRUE(model.ScanFolder(in, false, QString(), false));
        m_doc = new CVarloDICOMDoc;
        EXPECT_EQ(m_doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
        // The edit exists only in memory; the files on disk still say Copy^Test. Finding
        // Edit^Named in a copy therefore proves that it was written from the document's headers
        // and not copied byte for byte from the source.
        const CDicomTag edit(0x0010, 0x0010, "Edit^Named");
        MCImageSet& set = m_doc->m_ImageSet;
        for (CDicomFile* h : set.m_FileHeaders) EXPECT_TRUE(h->InsertTag(&edit));
        // The set's common header and its copy get the same edit, so none of the headers changed
        // here disagrees about the name, whichever one a command writes from. Either pointer may
        // be null.
        for (CDicomFile* h : {set.m_pCommonHeader, set.m_pCommonHeaderCopy}) {
            if (h) {
                EXPECT_TRUE(h->InsertTag(&edit));
            }
        }
        // Callers keep this raw pointer across commands, so they test m_doc first wherever a
        // command might have closed the document: the QPointer turns null, the raw pointer does
        // not.
        return m_doc;
    }
    // Asks dcmdump for one tag only. It prints a string value in square brackets, so callers look
    // for text such as "[3]" or cut the value out from between the brackets.
    QString Dump(const QString& path, const QString& tag)
    {
        const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+P", tag, path});
        EXPECT_EQ(r.exitCode, 0) << path.toStdString() << r.err.toStdString();
        return QString::fromLatin1(r.out);
    }
    // The series the script makes in the folder in (argv: in, kind), played at the cine frame
    // time when one is given, merged through the command:
    // written without a message, reopened with its three frames, and no dciodvfy error that
    // its first file lacks. The merged file's path.
    // With a compressor (a command line that takes the input and output files), each file is
    // compressed by it in place and kept as made in the folder in + "-raw".
    QString MergeMadeSeries(const char* script, const QString& in, const QString& kind, double cineFrameTime = 0,
                            const char* compressor = nullptr)
    {
        // The script saves into this folder without creating it, so it has to exist before Python
        // runs.
        EXPECT_TRUE(QDir().mkpath(in));
        const vltest::ToolResult made = vltest::RunPython(QString::fromUtf8(script), {in, kind});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        if (compressor) {
            // The uncompressed originals go to a sibling folder, not a subfolder, so the scan of
            // in further down cannot pick them up as part of the series.
            const QString raw = in + QStringLiteral("-raw");
            EXPECT_TRUE(QDir().mkpath(raw));
            // Splits at every single space with no quoting: "dcmcjpeg +e1" becomes the program
            // dcmcjpeg and the argument +e1. A program path or argument that itself contains a
            // space cannot be given this way.
            QStringList command = QString::fromLatin1(compressor).split(QLatin1Char(' '));
            const QString program = command.takeFirst();
            // The list of names is taken once, before anything moves, so files written back into
            // the folder during the loop are not visited again.
            for (const QString& name : QDir(in).entryList(QDir::Files)) {
                // Moving the original away first frees its name for the compressed file. Both
                // folders then hold IM1 to IM3, and the later pixel comparison can use either one
                // with the same file names.
                EXPECT_TRUE(QFile::rename(in + QLatin1Char('/') + name, raw + QLatin1Char('/') + name));
                const vltest::ToolResult r =
                    vltest::RunTool(program, command + QStringList{raw + QLatin1Char('/') + name, in + QLatin1Char('/') + name});
                EXPECT_EQ(r.exitCode, 0) << compressor << r.err.toStdString();
            }
        }
        CDicomDir model;
        EXPECT_TRUE(model.ScanFolder(in, false, QString(), false));
        // One test calls this helper many times, so the document of the previous round is deleted
        // before the pointer is replaced. On the first call m_doc is null and the delete has no
        // effect.
        delete m_doc.data();
        m_doc = new CVarloDICOMDoc;
        EXPECT_EQ(m_doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
        // A value of zero leaves the cine settings as loading set them, so the merged file's
        // timing has to come from the images themselves.
        if (cineFrameTime > 0)
            m_doc->ApplyCineOptions(cineFrameTime, false);   // Cine Options' OK, the files left alone
        // The path is the folder name with .dcm added, for example kind-CR-0-.dcm beside
        // kind-CR-0-. It lies outside the scanned folder and differs whenever the folder does.
        const QString merged = in + QStringLiteral(".dcm");
        m_host.mergePath = merged;
        // The host lives as long as the fixture, so an error from an earlier round would otherwise
        // fail this one.
        m_host.errors.clear();
        EXPECT_TRUE(m_doc->Commands().OnCommand(vlshell::kCmdMergeToSingleDicomFile));
        EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('\n').toStdString();
        // Checks the QPointer before using it, because the merge reopens its result and a failure
        // there could leave no document. Every series made for this helper has three single-frame
        // images, hence the fixed 3.
        EXPECT_TRUE(m_doc && m_doc->m_ImageSet.GetFrameCount() == 3u);
        // The first input serves as the baseline: the made files may have errors of their own, and
        // only those the merge adds count. Comparing joined text with an empty string makes a
        // failure print the errors themselves.
        EXPECT_EQ(vltest::NewDciodvfyErrors(merged, in + QStringLiteral("/IM1")).join(QLatin1Char('\n')).toStdString(), "");
        return merged;
    }
    // Each test gets a fresh fixture and with it its own scratch folder, so fixed names such as
    // in, out or merged.dcm do not clash between tests.
    vltest::ScratchDir m_dir;
    FakeHost m_host;
    QStringList m_messages;
    // The application's own store folder, held from SetUp to TearDown.
    QString m_savedStore;
    // A QPointer, not an owning pointer: it turns null when the document is destroyed elsewhere,
    // which is how the tests tell that a command left the document open. Deleting it is the job of
    // TearDown and MergeMadeSeries.
    QPointer<CVarloDICOMDoc> m_doc;
};

// Calls the naming, ordering and folder rules directly, without the fixture, a loaded document or
// outside tools, so a failure here points at the rules and not at the commands that use them.
TEST(DicomCopyRules, DisplayOrderNamesAndFoldersInside)
{
    MCImageSet set;
    set.m_FileHeaders = {new CDicomFile, new CDicomFile, new CDicomFile};
    set.m_FileHeaders[0]->m_strFilePath = QStringLiteral("/a/b/IM1");
    // A path with backslashes has to be split as well, even on a system whose own separator is the
    // slash: the expected name is IM2, not the whole string.
    set.m_FileHeaders[1]->m_strFilePath = QStringLiteral("C:\\data\\IM2");
    // The last number of each entry is the file index. Reading 2, 2, 0, 1, 0 and keeping each file
    // at its first appearance gives 2, 0, 1, so a file with several frames is listed once, at the
    // place of its earliest frame.
    for (const int32_t f : {2, 2, 0, 1, 0}) set.m_FrameOrder.push_back({0, 1, f});
    EXPECT_EQ(FilesInDisplayOrder(set), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(CopyFileName(set, 0), QStringLiteral("IM1"));
    EXPECT_EQ(CopyFileName(set, 1), QStringLiteral("IM2"));
    // The third header has no path, so its name is built from its position: index 2 plus one,
    // padded to four digits, gives FILE0003.
    EXPECT_EQ(CopyFileName(set, 2), QStringLiteral("FILE0003"));
    // Names a Referenced File ID cannot hold are made into ones it can, none used twice in a run.
    const struct {
        const char* path;
        // Names already given out in the same run, which the result must not repeat.
        QSet<QString> used;
        const char* name;
    } names[] = {{"/a/ct1.dcm", {}, "CT1"},
                 {"/a/image-0001.dcm", {}, "IMAGE_00"},
                 {"/a/1.2.840.113619.2.1", {}, "1_2_840_"},
                 {"/a/IM1", {"IM1"}, "IM11"},
                 {"/a/IMAGE001", {"IMAGE001", "IMAGE002"}, "IMAGE003"},
                 {"/a/.dcm", {}, "_DCM"},
                 {"/a/\u00e9t\u00e9", {}, "_T_"}};
    // A file ID component holds at most eight characters from capitals, digits and the underscore.
    // So image-0001.dcm loses its extension, becomes IMAGE_0001 and is cut to IMAGE_00. A taken
    // name gets a number: IM1 has room and becomes IM11, while IMAGE001 is already full, so the
    // number replaces its last character and 3 is the first one free. In .dcm the leading dot does
    // not start an extension, which gives _DCM.
    for (const auto& c : names) {
        // Reuses the first header for each row. The paths are decoded as UTF-8 so that each
        // accented letter is one character and turns into one underscore, as in _T_.
        set.m_FileHeaders[0]->m_strFilePath = QString::fromUtf8(c.path);
        EXPECT_EQ(CopyFileName(set, 0, c.used), QLatin1String(c.name)) << c.path;
    }
    // With no frame order at all, every file is still listed, in the order of the headers; a
    // command run on such a set must not come out empty.
    set.m_FrameOrder.clear();
    EXPECT_EQ(FilesInDisplayOrder(set), (std::vector<uint32_t>{0, 1, 2}));

    vltest::ScratchDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("Store/inner")));
    ASSERT_TRUE(QDir().mkpath(dir.file("Storeroom")));
    // The link lies outside the store but points at it, so comparing the path text alone would
    // miss it.
    ASSERT_TRUE(QFile::link(dir.file("Store"), dir.file("link")));
    const QString store = dir.file("Store/");
    // The store folder itself counts as inside, even though the chosen path lacks the trailing
    // slash that the store path has.
    EXPECT_TRUE(IsInsideFolder(dir.file("Store"), store));
    EXPECT_TRUE(IsInsideFolder(dir.file("Store/inner/"), store));
    EXPECT_TRUE(IsInsideFolder(dir.file("link/inner"), store));
    // Going into inner and back out again ends at the store itself, so the path has to be resolved
    // before it is compared.
    EXPECT_TRUE(IsInsideFolder(dir.file("Store/inner/../"), store));
    // Storeroom begins with the same letters as Store. A plain prefix test would wrongly refuse
    // it; the match has to end at a folder boundary.
    EXPECT_FALSE(IsInsideFolder(dir.file("Storeroom"), store));
    EXPECT_FALSE(IsInsideFolder(dir.file("store"), store));   // another folder on a case-sensitive disk
    // The parent contains the store but is not inside it, so saving there stays allowed.
    EXPECT_FALSE(IsInsideFolder(dir.path(), store));
}

// Every file with the edit, a DICOMDIR listing them that other readers take whole, the pathless
// third file as FILE0003, a name no file ID holds made into one.
TEST_F(DicomCopies, SendToFolderWritesEveryFileAndTheDicomDir)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    CVarloDICOMDoc* doc = OpenSeries();
    // Changes only the header's path; no file is made under this name, so the copy cannot depend
    // on reading one there. Without the extension, in capitals and with the space replaced, the
    // name becomes CT_2.
    doc->m_ImageSet.m_FileHeaders[1]->m_strFilePath = m_dir.file("ct 2.dcm");
    doc->m_ImageSet.m_FileHeaders[2]->m_strFilePath.clear();
    ASSERT_TRUE(QDir().mkpath(m_dir.file("out")));
    m_host.folder = m_dir.file("out");
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdSendToFolder));
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('\n').toStdString();
    const vltest::DicomDirCheck check = vltest::CheckDicomDir(m_dir.file("out/DICOMDIR"));
    EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(check.problems.join('\n'));
    // Three is one for each copied file, so the patient, study and series entries a DICOMDIR also
    // needs are not part of this count.
    EXPECT_EQ(check.records, 3);
    for (const char* name : {"IM1", "CT_2", "FILE0003"}) {
        const QString path = m_dir.file(QStringLiteral("out/") + QLatin1String(name));
        // Opens each copy by the name it is expected to have, so this checks the naming and the
        // in-memory edit together.
        EXPECT_TRUE(Dump(path, "0010,0010").contains("Edit^Named")) << name;
    }
    // pydicom follows the directory's references to the files and prints their base names sorted,
    // which makes the comparison below independent of the order of the records.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, os
from pydicom import dcmread
from pydicom.fileset import FileSet
fs = FileSet(dcmread(sys.argv[1]))
print(' '.join(sorted(os.path.basename(i.path) for i in fs)))
)PY", {m_dir.file("out/DICOMDIR")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QByteArray("CT_2 FILE0003 IM1"));

    // A second run: No to all answered once, nothing is asked again or written.
    m_host.answer = MCDicomCopyHost::Overwrite::NoToAll;
    // The host still names the same folder, so all three copies from the first run are in the way
    // and each could raise a question.
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdSendToFolder));
    // Compares the whole list, so a second question would fail the test, whether about another
    // copy or about the DICOMDIR. IM1 is the one asked about because it comes first in display
    // order.
    EXPECT_EQ(m_host.questions, QStringList{QStringLiteral("Overwrite existing file\nIM1?\n")});
}

// Failed writes are named once at the end and the document is left alone.
TEST_F(DicomCopies, SendToFolderReportsFailuresOnce)
{
    CVarloDICOMDoc* doc = OpenSeries();
    ASSERT_TRUE(QDir().mkpath(m_dir.file("full")));
    m_host.folder = m_dir.file("full");
    // 200 bytes are too few for any copy: the preamble and the DICM mark take 132, and the pixels
    // of one frame another 16 * 12 * 2 = 384. So every write fails part of the way through, and
    // not when the file is opened.
    vltest::UnderFileSizeLimit(200, [&] { return doc->Commands().OnCommand(vlshell::kCmdSendToFolder); });
    ASSERT_EQ(m_host.errors.size(), 1);
    // The failed names appear in one message, one to a line and in display order; the size check
    // above it rules out a message for each file.
    EXPECT_TRUE(m_host.errors[0].contains("IM1\nIM2\nIM3")) << m_host.errors[0].toStdString();
    EXPECT_TRUE(m_host.errors[0].contains("DICOMDIR"));
    // A write that was cut short must not leave a partial file behind that could be taken for a
    // copy.
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("full/IM1")));
}

// Moves the third file's frame to the front, saves, and then checks three things: the new
// DICOMDIR, the order in which the copies were written, and that the open document now rests on
// the copies instead of the source files.
TEST_F(DicomCopies, SaveSeriesWritesInDisplayOrderAndReopensFromTheCopies)
{
    VL_REQUIRE_DICOMDIR_CHECK();
    CVarloDICOMDoc* doc = OpenSeries();
    std::vector<MCFrameOrderEntry>& order = doc->m_ImageSet.m_FrameOrder;
    // With one frame per file the order 0, 1, 2 becomes 2, 0, 1, so the copies should be written
    // as IM3, IM1, IM2.
    std::rotate(order.begin(), order.begin() + 2, order.end());   // the third file's frame first
    ASSERT_EQ(order[0].nFileIndex, 2);
    ASSERT_TRUE(QDir().mkpath(m_dir.file("new")));
    m_host.folder = m_dir.file("new");
    // The writes in order: each file's modification time after the one before.
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdSaveSeriesInNewFolder));
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('\n').toStdString();
    // Checked through the QPointer before doc is used again, since saving reopens the document
    // from the new folder.
    ASSERT_TRUE(m_doc);
    const vltest::DicomDirCheck check = vltest::CheckDicomDir(m_dir.file("new/DICOMDIR"));
    EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(check.problems.join('\n'));
    EXPECT_EQ(check.records, 3);
    // The write order is read from modification times. Less-or-equal is needed because files
    // written in quick succession can carry the same time on a disk with coarse timestamps.
    const QDateTime third = QFileInfo(m_dir.file("new/IM3")).lastModified();
    EXPECT_LE(third, QFileInfo(m_dir.file("new/IM1")).lastModified());
    EXPECT_LE(QFileInfo(m_dir.file("new/IM1")).lastModified(), QFileInfo(m_dir.file("new/IM2")).lastModified());
    ASSERT_EQ(doc->m_ImageSet.m_FileHeaders.size(), 3u);
    for (const CDicomFile* h : doc->m_ImageSet.m_FileHeaders) {
        // The headers must point into the new folder: a document still tied to the old paths would
        // show that the reopening did not happen.
        EXPECT_TRUE(h->GetFilePath().startsWith(m_dir.file("new/"))) << h->GetFilePath().toStdString();
        // The name now comes from the saved copies, so the edit has survived both the writing and
        // the reading back.
        EXPECT_EQ(h->GetPatientName(), QStringLiteral("Edit^Named"));
    }
    EXPECT_TRUE(doc->GetCurrentImage());
}

// Tries each way of naming the store that SetUp configured. A refusal has to show its one message,
// write nothing and leave the document on its source files.
TEST_F(DicomCopies, SaveSeriesRefusesTheStoreItsFoldersAndLinksToIt)
{
    CVarloDICOMDoc* doc = OpenSeries();
    ASSERT_TRUE(QFile::link(m_dir.file("store"), m_dir.file("storelink")));
    // The targets are the store without its trailing slash, a folder below it, a link to it, and a
    // folder reached through that link with a slash at the end.
    for (const char* target : {"store", "store/sub", "storelink", "storelink/sub/"}) {
        // Cleared for each target so that the comparison below sees exactly one message for that
        // target alone.
        m_host.errors.clear();
        m_host.folder = m_dir.file(QLatin1String(target));
        // A refused save still counts as handled: the command returns true and the refusal shows
        // up only in the host's errors.
        EXPECT_TRUE(doc->Commands().OnCommand(vlshell::kCmdSaveSeriesInNewFolder));
        // The text is compared exactly, including the four spaces at its end.
        EXPECT_EQ(m_host.errors, QStringList{QStringLiteral("Saving in Local Store DB folder is not allowed    ")})
            << target;
    }
    // The store and its subfolder are listed separately because entryList does not descend into
    // folders. The two link targets lead to these same folders, so all four attempts are covered.
    EXPECT_EQ(QDir(m_dir.file("store")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(QDir(m_dir.file("store/sub")).entryList(QDir::Files), QStringList());
    // A path still below in shows that the refused command did not go on to reopen the document.
    EXPECT_TRUE(doc->m_ImageSet.m_FileHeaders[0]->GetFilePath().startsWith(m_dir.file("in/")));
}

// Writes that fail (a file-size limit root cannot pass) leave the document open with its edit.
TEST_F(DicomCopies, SaveSeriesThatCannotWriteKeepsTheDocument)
{
    CVarloDICOMDoc* doc = OpenSeries();
    ASSERT_TRUE(QDir().mkpath(m_dir.file("full")));
    m_host.folder = m_dir.file("full");
    // The same 200-byte limit as for Send To Folder: no copy fits, so the command reaches its
    // failure path with nothing complete to reopen from.
    vltest::UnderFileSizeLimit(200, [&] { return doc->Commands().OnCommand(vlshell::kCmdSaveSeriesInNewFolder); });
    // Comes before any use of doc, which would be dangling if the command had closed the document.
    ASSERT_TRUE(m_doc);
    ASSERT_EQ(m_host.errors.size(), 1);
    EXPECT_TRUE(m_host.errors[0].contains("IM1")) << m_host.errors[0].toStdString();
    // The message has to tell the user that the document was not changed, and the checks below
    // hold it to that.
    EXPECT_TRUE(m_host.errors[0].contains("left as it was"));
    ASSERT_EQ(doc->m_ImageSet.m_FileHeaders.size(), 3u);
    for (const CDicomFile* h : doc->m_ImageSet.m_FileHeaders) {
        // Paths below in and the edited name together show that the headers are the ones from
        // before the command: reloading the source files would have brought back Copy^Test.
        EXPECT_TRUE(h->GetFilePath().startsWith(m_dir.file("in/")));
        EXPECT_EQ(h->GetPatientName(), QStringLiteral("Edit^Named"));
    }
    // Frames and current image are checked as well as headers, so that a document which keeps its
    // headers but has lost its pictures does not pass.
    EXPECT_EQ(doc->m_ImageSet.GetFrameCount(), 3u);
    EXPECT_TRUE(doc->GetCurrentImage());
}

// Follows one merge from the command to the result: the document moves to the new file, the file
// has an identity of its own, and its frames equal the source images in order.
TEST_F(DicomCopies, MergeWritesOneFileOfEveryFrameAndReopensIt)
{
    VL_REQUIRE_TOOL("dciodvfy");
    CVarloDICOMDoc* doc = OpenSeries();
    // Gives the document a known path first, so that the later comparison shows the merge replaced
    // it.
    doc->SetPathName(m_dir.file("in/IM1"));
    const QString merged = m_dir.file("merged.dcm");
    m_host.mergePath = merged;
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdMergeToSingleDicomFile));
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('\n').toStdString();
    EXPECT_FALSE(m_host.offeredCompression);
    ASSERT_TRUE(m_doc);
    EXPECT_EQ(doc->GetPathName(), merged);
    EXPECT_EQ(doc->m_ImageSet.GetFrameCount(), 3u);
    EXPECT_TRUE(Dump(merged, "0028,0008").contains("[3]"));
    // The instance UID is stored twice, in the data set (0008,0018) and in the file's meta header
    // (0002,0003), and the two have to agree or readers may reject the file.
    const QString sop = Dump(merged, "0008,0018"), meta = Dump(merged, "0002,0003");
    // Takes what follows the first opening bracket and stops at the next closing one: a line such
    // as "(0008,0018) UI [1.2.3] #" yields 1.2.3. Without brackets the result is empty.
    const auto uid = [](const QString& line) { return line.section('[', 1).section(']', 0, 0); };
    EXPECT_EQ(uid(sop), uid(meta));
    // The UIDs the script writes for its instances, study and series all start with this prefix.
    // The merged image is a new object, so reusing one of them would make two different images
    // share an identity.
    EXPECT_FALSE(uid(sop).startsWith("1.2.826.0.1.3680043.8.498.77.")) << sop.toStdString();
    // Compares frame k with file IM(k + 1) exactly. Frames differ by 1000 in every pixel, so a
    // swapped, repeated or dropped frame is caught as well as a changed value; a failed assert
    // prints k and makes Python exit with an error.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np
from pydicom import dcmread
m = dcmread(sys.argv[1]).pixel_array
for k in range(3):
    f = dcmread(sys.argv[2] + '/IM%d' % (k + 1)).pixel_array
    assert np.array_equal(m[k], f), k
print('ok')
)PY", {merged, m_dir.file("in")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(vltest::NewDciodvfyErrors(merged, m_dir.file("in/IM1")).join(QLatin1Char('\n')).toStdString(), "");
}

// The counterpart to the successful merge: when the file cannot be written, the document must keep
// its path, its three headers and its current image, and no part of the merged file may remain.
TEST_F(DicomCopies, MergeThatCannotWriteKeepsTheDocument)
{
    CVarloDICOMDoc* doc = OpenSeries();
    doc->SetPathName(m_dir.file("in/IM1"));
    m_host.mergePath = m_dir.file("merged.dcm");
    vltest::UnderFileSizeLimit(200, [&] { return doc->Commands().OnCommand(vlshell::kCmdMergeToSingleDicomFile); });
    ASSERT_TRUE(m_doc);
    EXPECT_EQ(m_host.errors.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_dir.file("merged.dcm")));
    // The path has to change only after a successful write; otherwise the title and later saves
    // would refer to a file that does not exist.
    EXPECT_EQ(doc->GetPathName(), m_dir.file("in/IM1"));
    EXPECT_EQ(doc->m_ImageSet.m_FileHeaders.size(), 3u);
    EXPECT_TRUE(doc->GetCurrentImage());
}

// A stub xdg-email on PATH records its arguments.
TEST_F(DicomCopies, AttachmentGoesToXdgEmailInAPrivateFolder)
{
    // Two files here, so that the frame count of 2 checked at the end can come only from this
    // series being merged.
    CVarloDICOMDoc* doc = OpenSeries(2);
    // A title that would leave the folder if used as a file name. Each dot, the slash and the
    // colon become an underscore, so "../a:b" turns into ___a_b.
    doc->SetTitle(QStringLiteral("../a:b"));
    ASSERT_TRUE(QDir().mkpath(m_dir.file("bin")));
    const QString record = m_dir.file("args.txt");
    const QString stub = m_dir.file("bin/xdg-email");
    // The stub prints one argument per line into a .tmp file and renames it when it is complete.
    // The rename makes the record appear all at once, so the polling loop below cannot read a
    // half-written one.
    ASSERT_TRUE(vltest::WriteFileBytes(stub, QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1.tmp'\n"
                                                            "mv '%1.tmp' '%1'\n").arg(record).toUtf8()));
    // Without the execute permission the stub would not be found as a program on PATH.
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    // The stub's folder goes in front so that it wins over an installed xdg-email, and the rest of
    // PATH stays because the stub itself needs mv.
    qputenv("PATH", m_dir.file("bin").toLocal8Bit() + ':' + savedPath);
    const bool handled = doc->Commands().OnCommand(vlshell::kCmdSendMail);
    // Restored before the assertion, which returns from the test on failure and would leave the
    // changed PATH to the tests that follow.
    qputenv("PATH", savedPath);
    ASSERT_TRUE(handled);
    // The mail program runs as a separate process and may finish after the command has returned,
    // so the test polls for its record for up to ten seconds and handles events meanwhile.
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(record) && wait.elapsed() < 10000) QTest::qWait(20);
    QFile file(record);
    // If no record turned up, the messages the application showed are printed, as they are the
    // likeliest explanation.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << m_messages.join('\n').toStdString();
    // Skipping empty parts drops the piece after the last newline, which would otherwise count as
    // a third argument.
    const QStringList args = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(args[0], QStringLiteral("--attach"));
    const QFileInfo attachment(args[1]);
    EXPECT_EQ(attachment.fileName(), QStringLiteral("___a_b"));
    // Going up two levels from the file must give the temporary folder, so the attachment sits in
    // a folder of its own directly below it. The canonical path is used because the temporary
    // folder may itself be a link.
    EXPECT_EQ(QFileInfo(attachment.path()).path(), QFileInfo(QDir::tempPath()).canonicalFilePath());
    // The file has to outlive the command, since a mail program reads the attachment in its own
    // time.
    ASSERT_TRUE(attachment.exists());
    // The mask 0x7777 keeps the owner, user, group and other bits, so equality also proves that
    // group and others have no access: mode 0600. Qt reports the current user's rights next to the
    // owner's, hence both sets of flags.
    EXPECT_EQ(attachment.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                     | QFileDevice::WriteUser);
    // The folder needs the execute bit to be entered, so its mode is 0700, again with nothing for
    // group or others; patient data lies inside.
    EXPECT_EQ(QFileInfo(attachment.path()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
    // The attachment is one file with both frames and carries the edit that exists only in the
    // open document.
    EXPECT_TRUE(Dump(args[1], "0028,0008").contains("[2]"));
    EXPECT_TRUE(Dump(args[1], "0010,0010").contains("Edit^Named"));
    EXPECT_FALSE(doc->m_bMailStore);
}


// Without xdg-email, or with one that cannot reach a mail program, the user is told so.
TEST_F(DicomCopies, AttachmentWithoutAMailProgramSaysSo)
{
    // Each row pairs an xdg-email with the message it must lead to. The exit status chooses the
    // text: 3 means no mail program is set up, 4 that the mail program failed, and a program that
    // cannot be found at all gives the first message.
    const struct {
        const char* label;
        const char* script;   // the xdg-email on PATH; null: none
        QString message;
    } cases[] = {
        {"no xdg-email", nullptr, QStringLiteral("Unable to load mail system support.")},
        {"no mail program set up", "#!/bin/sh\nexit 3\n",
         QStringLiteral("The file could not be attached to an e-mail: no mail program is set up on this "
                        "computer.    ")},
        {"the mail program fails", "#!/bin/sh\nexit 4\n",
         QStringLiteral("The file could not be attached to an e-mail: the mail program did not take it.    ")},
    };
    CVarloDICOMDoc* doc = OpenSeries(1);
    for (const auto& c : cases) {
        // The handler adds to one list for the whole test, so it is emptied to keep each row's
        // message apart.
        m_messages.clear();
        // A new folder for each row, so that a stub from one row cannot be found in another, above
        // all in the row that must have none.
        vltest::ScratchDir bin;
        if (c.script) {
            ASSERT_TRUE(vltest::WriteFileBytes(bin.file("xdg-email"), c.script));
            QFile::setPermissions(bin.file("xdg-email"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        const QByteArray savedPath = qgetenv("PATH");
        // PATH is replaced, not extended, so an xdg-email installed on the machine stays out of
        // reach. The stubs still run because they name /bin/sh in full and use nothing but the
        // shell's own exit.
        qputenv("PATH", bin.path().toLocal8Bit());
        const bool handled = doc->Commands().OnCommand(vlshell::kCmdSendMail);
        qputenv("PATH", savedPath);
        ASSERT_TRUE(handled) << c.label;
        // The exit status is known only once the program has ended, possibly after the command
        // returned, so the test keeps handling events until a message arrives or ten seconds pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_messages.isEmpty(); }, 10000)) << c.label;
        // The whole list is compared, so a second message for the same failure would be noticed if
        // it had arrived by then.
        EXPECT_EQ(m_messages, QStringList{c.message}) << c.label;
        EXPECT_FALSE(doc->m_bMailStore) << c.label;
    }
}

}  // namespace

// Single-frame CT and MR images hold one position each, which their classes cannot hold for
// several frames: the merged file is a Legacy Converted Enhanced CT or MR Image with each frame's
// position in its functional groups, dciodvfy finds no error the inputs lack, and the document
// reopens it.
TEST_F(DicomCopies, MergedCTAndMRImagesKeepEveryFramePositionAndPassDciodvfy)
{
    VL_REQUIRE_TOOL("dciodvfy");
    // Both runs use one script: it builds a CT image first and, when its second argument is MR,
    // changes the class, drops the tube voltage and rescale attributes and adds the MR ones.
    for (const char* modality : {"CT", "MR"}) {
        // Adds the modality to any failure below, including those inside MergeMadeSeries.
        SCOPED_TRACE(modality);
        // A folder per modality, because both rounds share one fixture and the script reuses the
        // names IM1 to IM3.
        const QString in = m_dir.file(QString::fromLatin1(modality));
        // The slices are tilted. The image axes (1, 0, 0) and (0, 0.98, -0.196) have the normal
        // (0, 0.196, 0.98), and each slice moves by (0, 0.5, 2.5), which points the same way since
        // 0.5 / 2.5 = 0.196 / 0.98 = 0.2. So this is a proper stack in which both y and z change
        // from frame to frame. Pixels rise by 100 per slice to tell the frames apart.
        const QString merged = MergeMadeSeries(R"PY(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
study, series = generate_uid(), generate_uid()
for k in range(3):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = generate_uid(); ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.StudyDate = '20240101'; ds.StudyTime = '101010'; ds.AccessionNumber = ''; ds.ReferringPhysicianName = ''
    ds.Modality = 'CT'; ds.Manufacturer = 'M'; ds.PatientName = 'Ct^Merge'; ds.PatientID = 'P'
    ds.PatientBirthDate = ''; ds.PatientSex = ''; ds.StudyID = '1'; ds.SeriesNumber = 1; ds.InstanceNumber = k + 1
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series
    ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.8.498.73.2'; ds.PositionReferenceIndicator = ''
    ds.PatientPosition = 'HFS'; ds.Laterality = ''; ds.KVP = '120'; ds.AcquisitionNumber = 1
    ds.ImagePositionPatient = [-100.0, -50.0 + 0.5 * k, 20.0 + 2.5 * k]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 0.98058068, -0.19611614]
    ds.PixelSpacing = [0.5, 0.5]; ds.SliceThickness = 2.5; ds.SliceLocation = 2.5 * k
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows, ds.Columns = 8, 10
    ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 1
    ds.RescaleIntercept = -1024; ds.RescaleSlope = 1
    y, x = np.mgrid[0:8, 0:10]
    ds.PixelData = (x * 10 + y - 500 + 100 * k).astype(np.int16).tobytes()
    if sys.argv[2] == 'MR':
        ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.4'
        ds.Modality = 'MR'; ds.ImageType = ['ORIGINAL', 'PRIMARY', 'M']
        del ds.KVP, ds.RescaleIntercept, ds.RescaleSlope
        ds.ScanningSequence = 'SE'; ds.SequenceVariant = 'NONE'; ds.ScanOptions = ''; ds.MRAcquisitionType = '2D'
        ds.EchoTime = 10; ds.RepetitionTime = 500; ds.EchoTrainLength = 1
    ds.save_as(os.path.join(sys.argv[1], 'IM%d' % (k + 1)), write_like_original=False)
)PY", in, QString::fromLatin1(modality));
        // Position differs by frame, so it is looked up in the per-frame groups, with a small
        // tolerance for decimal text. Orientation and spacing are the same in all three files and
        // are expected once, in the shared groups; f there is the last file of the loop. The
        // rescale check is limited to CT because the MR inputs have no rescale attributes.
        const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np
from pydicom import dcmread
m = dcmread(sys.argv[1])
assert m.SOPClassUID == {'CT': '1.2.840.10008.5.1.4.1.1.2.2', 'MR': '1.2.840.10008.5.1.4.1.1.4.4'}[sys.argv[3]], m.SOPClassUID
assert m.NumberOfFrames == 3
for k, frame in enumerate(m.PerFrameFunctionalGroupsSequence):
    f = dcmread(sys.argv[2] + '/IM%d' % (k + 1))
    got = [float(v) for v in frame.PlanePositionSequence[0].ImagePositionPatient]
    assert np.allclose(got, [float(v) for v in f.ImagePositionPatient], atol=1e-4), (k, got)
    assert np.array_equal(m.pixel_array[k], f.pixel_array), k
shared = m.SharedFunctionalGroupsSequence[0]
assert [float(v) for v in shared.PlaneOrientationSequence[0].ImageOrientationPatient] == [float(v) for v in f.ImageOrientationPatient]
assert [float(v) for v in shared.PixelMeasuresSequence[0].PixelSpacing] == [0.5, 0.5]
if sys.argv[3] == 'CT':
    assert float(shared.PixelValueTransformationSequence[0].RescaleIntercept) == -1024
print('ok')
)PY", {merged, in, QString::fromLatin1(modality)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
}

namespace {

// argv: folder, kind. Three single-frame images of one series of the kind's class, with the
// attributes the class asks for, and pixels that tell the frames apart.
const char* kKindSeries = R"PY(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder, kind = sys.argv[1], sys.argv[2]
CLASS = {'CR': '1.2.840.10008.5.1.4.1.1.1', 'DX': '1.2.840.10008.5.1.4.1.1.1.1', 'MG': '1.2.840.10008.5.1.4.1.1.1.2',
         'CR1': '1.2.840.10008.5.1.4.1.1.1', 'DX1': '1.2.840.10008.5.1.4.1.1.1.1', 'CRS': '1.2.840.10008.5.1.4.1.1.1',
         'SCR': '1.2.840.10008.5.1.4.1.1.7', 'CR8R': '1.2.840.10008.5.1.4.1.1.1', 'SC8S': '1.2.840.10008.5.1.4.1.1.7',
         'CR1S': '1.2.840.10008.5.1.4.1.1.1', 'SCPAL': '1.2.840.10008.5.1.4.1.1.7', 'SCPAL16': '1.2.840.10008.5.1.4.1.1.7',
         'US': '1.2.840.10008.5.1.4.1.1.6.1', 'USRGB': '1.2.840.10008.5.1.4.1.1.6.1', 'PT': '1.2.840.10008.5.1.4.1.1.128',
         'SC8': '1.2.840.10008.5.1.4.1.1.7', 'SCRGB': '1.2.840.10008.5.1.4.1.1.7', 'XA': '1.2.840.10008.5.1.4.1.1.12.1',
         'XA0': '1.2.840.10008.5.1.4.1.1.12.1', 'RF': '1.2.840.10008.5.1.4.1.1.12.2', 'NM': '1.2.840.10008.5.1.4.1.1.20'}
study, series = generate_uid(), generate_uid()
y, x = np.mgrid[0:8, 0:10]
for k in range(3):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = CLASS[kind]
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SpecificCharacterSet = 'ISO_IR 100'; ds.ImageType = ['ORIGINAL', 'PRIMARY']
    ds.StudyDate = '20240101'; ds.StudyTime = '101010'; ds.AccessionNumber = ''; ds.ReferringPhysicianName = ''
    ds.Modality = {'USRGB': 'US', 'SC8': 'OT', 'SCRGB': 'OT', 'SCR': 'OT', 'SCPAL': 'OT', 'SCPAL16': 'OT', 'XA0': 'XA',
                   'CR1': 'CR', 'CRS': 'CR', 'DX1': 'DX', 'CR8R': 'CR', 'SC8S': 'OT', 'CR1S': 'CR'}.get(kind, kind)
    ds.Manufacturer = 'M'; ds.PatientName = 'Merge^Kind'; ds.PatientID = 'P'; ds.PatientBirthDate = ''
    ds.PatientSex = ''; ds.StudyID = '1'; ds.SeriesNumber = 1; ds.InstanceNumber = k + 1
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series; ds.PatientOrientation = ''; ds.Laterality = 'R'
    ds.ContentDate = '20240101'; ds.ContentTime = '1010%02d' % (10 + 2 * k)
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows, ds.Columns = 8, 10
    ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
    px = (x * 10 + y + 100 * k).astype(np.uint16)
    if kind in ('US', 'USRGB', 'SC8', 'SCRGB', 'XA', 'XA0', 'RF', 'CR1', 'CR8R', 'SC8S'):
        ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; px = (x * 10 + y + 30 * k).astype(np.uint8)
    if kind in ('USRGB', 'SCRGB'):
        ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = 'RGB'; ds.PlanarConfiguration = 0
        px = np.stack([px, 255 - px, px // 2], axis=-1).astype(np.uint8)
    if kind in ('CR', 'CR1', 'CRS', 'CR8R', 'CR1S'):
        del ds.Laterality; ds.BodyPartExamined = 'CHEST'; ds.ViewPosition = 'PA'; ds.ImagerPixelSpacing = [0.2, 0.2]
    if kind == 'CR1':   # 8 bits shown inverted through a narrow window
        ds.PhotometricInterpretation = 'MONOCHROME1'; ds.WindowCenter = 60; ds.WindowWidth = 41
        ds.SmallestImagePixelValue = 0; ds.LargestImagePixelValue = 200; ds.PixelPaddingValue = 250
    if kind == 'CRS':   # signed 12 bits, rescaled and windowed
        ds.PixelRepresentation = 1; px = (x * 100 + y - 500 + 100 * k).astype(np.int16)
        ds.RescaleIntercept = -100; ds.RescaleSlope = 1; ds.RescaleType = 'US'; ds.WindowCenter = 100; ds.WindowWidth = 401
        ds.SmallestImagePixelValue = -500; ds.LargestImagePixelValue = 1000; ds.PixelPaddingValue = -2000
    if kind == 'CR8R':   # 8 bits of two units each
        ds.RescaleIntercept = -10; ds.RescaleSlope = 2; ds.RescaleType = 'US'; ds.WindowCenter = 150; ds.WindowWidth = 201
        ds.SmallestImagePixelValue = 0; ds.LargestImagePixelValue = 200; ds.PixelPaddingValue = 250
    if kind == 'SC8S':   # signed 8 bits, windowed
        ds.PixelRepresentation = 1; px = (x * 10 + y - 80 + 30 * k).astype(np.int8)
        ds.WindowCenter = [0, -40.5]; ds.WindowWidth = [101, 60]
        ds.SmallestImagePixelValue = -80; ds.LargestImagePixelValue = 100; ds.PixelPaddingValue = -128
    if kind == 'CR1S':   # signed 12 bits shown inverted through two windows
        ds.PhotometricInterpretation = 'MONOCHROME1'; ds.PixelRepresentation = 1
        px = (x * 100 + y - 500 + 100 * k).astype(np.int16); ds.WindowCenter = [100, -200.5]; ds.WindowWidth = [401, 100]
        ds.SmallestImagePixelValue = -500; ds.LargestImagePixelValue = 1200; ds.PixelPaddingValue = -2000
    if kind in ('DX', 'MG', 'DX1'):
        del ds.Laterality; ds.ImageType = ['ORIGINAL', 'PRIMARY', '']; ds.BodyPartExamined = 'CHEST'
        ds.PresentationIntentType = 'FOR PRESENTATION'; ds.BurnedInAnnotation = 'NO'; ds.LossyImageCompression = '00'
        ds.PixelIntensityRelationship = 'LOG'; ds.PixelIntensityRelationshipSign = 1; ds.PositionerType = 'NONE'
        ds.RescaleIntercept = 0; ds.RescaleSlope = 1; ds.RescaleType = 'US'; ds.PresentationLUTShape = 'IDENTITY'
        ds.AnatomicRegionSequence = []; ds.AcquisitionContextSequence = []; ds.ImageLaterality = 'R'
        ds.ImagerPixelSpacing = [0.1, 0.1]; ds.DetectorType = 'DIRECT'; ds.ViewPosition = 'PA'
        ds.PatientOrientation = ['L', 'F']; ds.WindowCenter = 2048; ds.WindowWidth = 4096
        if kind == 'DX' and k == 1: ds.BurnedInAnnotation = 'YES'
        if kind == 'DX1':   # 12 bits in 16, inverted, two windows and a VOI LUT
            ds.PhotometricInterpretation = 'MONOCHROME1'; ds.PresentationLUTShape = 'INVERSE'
            ds.WindowCenter = [2048, 150.5]; ds.WindowWidth = [4096, 200]; ds.VOILUTFunction = 'LINEAR_EXACT'
            lut = Dataset(); lut.LUTDescriptor = [256, 0, 12]; lut.add_new(0x00283006, 'US', [16 * i for i in range(256)])
            ds.VOILUTSequence = [lut]
        if kind == 'MG':
            ds.BodyPartExamined = 'BREAST'; ds.PositionerType = 'MAMMOGRAPHIC'; ds.OrganExposed = 'BREAST'
            ds.BreastImplantPresent = 'NO'; ds.PartialView = 'NO'; ds.PositionerPrimaryAngle = 0
            ds.ViewPosition = 'CC'; ds.PatientOrientation = ['A', 'R']; ds.ViewCodeSequence = []
    if kind in ('US', 'USRGB'):
        ds.ImageType = ['ORIGINAL', 'PRIMARY', 'ABDOMINAL', '0001']
        if kind == 'USRGB': ds.FrameTime = 33.3
    if kind == 'PT':
        del ds.Laterality
        ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 1; px = (x * 10 + y - 50 + 100 * k).astype(np.int16)
        ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.8.498.73.7'; ds.PositionReferenceIndicator = ''
        ds.ImagePositionPatient = [-100.0, -50.0, 20.0 + 3 * k]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        ds.PixelSpacing = [2.0, 2.0]; ds.SliceThickness = 3; ds.SliceLocation = 20.0 + 3 * k
        ds.RescaleIntercept = 0; ds.RescaleSlope = 0.5 + k; ds.Units = 'BQML'; ds.DecayCorrection = 'START'
        ds.SeriesDate = '20240101'; ds.SeriesTime = '101010'; ds.CountsSource = 'EMISSION'
        ds.SeriesType = ['STATIC', 'IMAGE']; ds.CorrectedImage = ['DECY', 'ATTN']; ds.NumberOfSlices = 3
        ds.ImageIndex = k + 1; ds.AcquisitionDate = '20240101'; ds.AcquisitionTime = '101010'
        ds.FrameReferenceTime = 0; ds.ActualFrameDuration = 1000; ds.RandomsCorrectionMethod = 'NONE'
        ds.AttenuationCorrectionMethod = ''; ds.DecayFactor = 1; ds.DoseCalibrationFactor = 1
        ds.ScatterCorrectionMethod = ''; ds.CollimatorType = 'NONE'; ds.ReconstructionMethod = ''
        ds.PatientGantryRelationshipCodeSequence = []; ds.RadiopharmaceuticalInformationSequence = []
        ds.PatientOrientationCodeSequence = []
    if kind in ('SC8', 'SCRGB', 'SCR', 'SCPAL', 'SCPAL16'):
        ds.ConversionType = 'WSD'
        if kind == 'SC8': del ds.ContentTime
        if kind == 'SCR':   # 16 bits of a quarter unit each
            ds.BitsStored = 16; ds.HighBit = 15; px = (x * 6000 + y + 100 * k).astype(np.uint16)
            ds.RescaleIntercept = -7.5; ds.RescaleSlope = 0.25; ds.RescaleType = 'OD'
            ds.WindowCenter = 5000; ds.WindowWidth = 9000
        if kind in ('SCPAL', 'SCPAL16'):   # 8-bit indices into tables of 8-bit colours, or of 16 bits
            ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; px = (x * 25 + y + 30 * k).astype(np.uint8)
            ds.PhotometricInterpretation = 'PALETTE COLOR'
            i = np.arange(256)
            for c, table in enumerate([(i * 7) % 256, 255 - i, (i * i) % 256]):
                bits = 8 if kind == 'SCPAL' else 16
                ds.add_new(0x00281101 + c, 'US', [256, 0, bits])
                data = table.astype(np.uint8) if bits == 8 else (table * 257).astype('<u2')
                ds.add_new(0x00281201 + c, 'OW', data.tobytes())
    if kind in ('XA', 'RF', 'XA0'):
        ds.ImageType = ['ORIGINAL', 'PRIMARY', 'SINGLE PLANE']; ds.FrameTime = 66.7
        ds.KVP = ''; ds.RadiationSetting = 'GR'; ds.XRayTubeCurrent = 10; ds.ExposureTime = 10; ds.Exposure = 10
        ds.PixelIntensityRelationship = 'LIN'; ds.FieldOfViewShape = ''; ds.FieldOfViewDimensions = ''
        ds.IntensifierSize = ''; ds.DistanceSourceToDetector = ''; ds.DistanceSourceToPatient = ''
        ds.LossyImageCompression = '00'
        if kind != 'RF': ds.PositionerPrimaryAngle = ''; ds.PositionerSecondaryAngle = ''
        if kind == 'XA0': del ds.FrameTime, ds.ContentTime   # no time between the frames
    if kind == 'NM':
        ds.BitsStored = 16; ds.HighBit = 15
        ds.NumberOfFrames = 1; ds.FrameIncrementPointer = [0x00540010, 0x00540020]
        ds.ImageType = ['ORIGINAL', 'PRIMARY', 'STATIC', 'EMISSION']
        ds.EnergyWindowVector = [1]; ds.NumberOfEnergyWindows = 1; ds.DetectorVector = [1]; ds.NumberOfDetectors = 1
        ds.PixelSpacing = [2, 2]; ds.PatientGantryRelationshipCodeSequence = []; ds.PatientOrientationCodeSequence = []
        ds.EnergyWindowInformationSequence = [Dataset()]; ds.RadiopharmaceuticalInformationSequence = []
        d = Dataset(); d.CollimatorType = 'PARA'; d.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
        d.ImagePositionPatient = [0, 0, 0]; ds.DetectorInformationSequence = [d]
        ds.CountsAccumulated = 1; ds.ActualFrameDuration = 1000
    ds.PixelData = px.tobytes()
    ds.save_as(os.path.join(folder, 'IM%d' % (k + 1)), write_like_original=False)
)PY";

}  // namespace

// Single-frame images of the other classes merged: each becomes a class that holds several
// frames (the ultrasound one with its frame times or the cine's, PET a Legacy Converted Enhanced PET Image,
// X-ray cine images their own with Frame Time, nuclear medicine with its vectors joined, the
// rest, and X-ray images with no time between them, the multi-frame secondary capture class of
// their pixels), which dciodvfy finds no error in that the inputs lack, with every frame's
// pixels as they were. MONOCHROME1 values, which no such class holds, are written reversed as
// MONOCHROME2 with their windows moved to show the same picture; rescaled or signed 8-bit grey
// in the word class's 16 bits, every rescaled value and window as it was; signed MONOCHROME1
// offset and reversed.
TEST_F(DicomCopies, MergedImagesOfEveryClassBecomeAMultiFrameClassDciodvfyPasses)
{
    // The compression tools are needed as well as the validator, because the later rows of the
    // table feed compressed inputs and decode the result.
    for (const char* tool : {"dciodvfy", "dcmcjpeg", "dcmdjpeg", "dcmcrle", "dcmdrle", "gdcmconv"})
        VL_REQUIRE_TOOL(tool);
    // The expected timing follows from the inputs. Content times lie two seconds apart (101010,
    // 101012, 101014), giving the vector 0, 2000, 2000. A frame time in the file (33.3) or from
    // the cine (50) gives a single Frame Time instead. SC8 and XA0 have neither time, so their
    // frames are merely labelled 1, 2, 3. DX has one image of three marked as having burned-in
    // annotation, and that is enough for YES; MG has none and stays NO.
    const struct {
        // Chooses the branch of the script that makes the inputs. It is not the modality: CR1,
        // CRS, CR8R and CR1S are all CR images with different pixel encodings.
        const char* kind;
        // The class the merged file must have, compared with both the data set and the meta
        // header.
        const char* sopClass;
        // Offsets and reversals give these numbers. CR1 reverses 8 bits: 0, 200 and 250 become
        // 255, 55 and 5. CRS adds 2048 to signed 12 bits: -500, 1000 and -2000 become 1548, 3048
        // and 48, and the intercept drops from -100 to -2148. SC8S adds 128: -80, 100 and -128
        // become 48, 228 and 0. CR1S does both, storing 2047 - v: -500, 1200 and -2000 become
        // 2547, 847 and 4047. Smallest and largest swap places whenever values are reversed.
        const char* check;   // Python over the merged data set m
        // Milliseconds per frame applied to the document before merging; zero leaves the loaded
        // timing alone. Rows that set a compressor have to write the 0 out, because the fields are
        // filled in order.
        double cineFrameTime = 0;
        // Files compressed by the first command, the merged one (in that syntax) read through the second.
        const char* compressor = nullptr;
        // Has to be set whenever compressor is, since the checking loop uses it without a test of
        // its own.
        const char* decompressor = nullptr;
        // The transfer syntax UID expected in the merged file, showing that it was written
        // compressed like its inputs and not merely decoded.
        const char* syntax = nullptr;
    } cases[] = {
        {"CR", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert [float(v) for v in m.FrameTimeVector] == [0, 2000, 2000] and m.BurnedInAnnotation == 'YES'"},
        {"DX", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.PresentationLUTShape == 'IDENTITY' and m.BurnedInAnnotation == 'YES'"},
        {"MG", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.BurnedInAnnotation == 'NO'"},
        {"CR1", "1.2.840.10008.5.1.4.1.1.7.2",
         "assert m.PresentationLUTShape == 'IDENTITY' and (m.SmallestImagePixelValue, m.LargestImagePixelValue,"
         " m.PixelPaddingValue) == (55, 255, 5)"},
        {"DX1", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert m.PresentationLUTShape == 'IDENTITY' and 'VOILUTSequence' not in m and m.PixelIntensityRelationshipSign == -1"},
        {"US", "1.2.840.10008.5.1.4.1.1.3.1",
         "assert m.FrameIncrementPointer == 0x00181065 and [float(v) for v in m.FrameTimeVector] == [0, 2000, 2000]"},
        {"US", "1.2.840.10008.5.1.4.1.1.3.1", "assert m.FrameIncrementPointer == 0x00181063 and float(m.FrameTime) == 50", 50},
        {"USRGB", "1.2.840.10008.5.1.4.1.1.3.1", "assert m.FrameIncrementPointer == 0x00181063 and float(m.FrameTime) == 33.3"},
        {"PT", "1.2.840.10008.5.1.4.1.1.128.1",
         "assert [float(f.PixelValueTransformationSequence[0].RescaleSlope) for f in m.PerFrameFunctionalGroupsSequence]"
         " == [0.5, 1.5, 2.5]"},
        {"SC8", "1.2.840.10008.5.1.4.1.1.7.2",
         "assert m.FrameIncrementPointer == 0x00182002 and m.FrameLabelVector == ['1', '2', '3']"},
        {"SCRGB", "1.2.840.10008.5.1.4.1.1.7.4", "assert m.SamplesPerPixel == 3"},
        {"XA", "1.2.840.10008.5.1.4.1.1.12.1", "assert m.FrameIncrementPointer == 0x00181063 and float(m.FrameTime) == 66.7"},
        {"RF", "1.2.840.10008.5.1.4.1.1.12.2", "assert m.FrameIncrementPointer == 0x00181063"},
        {"XA0", "1.2.840.10008.5.1.4.1.1.7.2", "assert m.FrameLabelVector == ['1', '2', '3']"},
        {"NM", "1.2.840.10008.5.1.4.1.1.20", "assert list(m.EnergyWindowVector) == [1, 1, 1] and list(m.DetectorVector) == [1, 1, 1]"},
        {"SCR", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert (m.RescaleIntercept, m.RescaleSlope, m.RescaleType) == (-7.5, 0.25, 'OD')"},
        {"CRS", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert (m.RescaleIntercept, m.RescaleSlope) == (-2148, 1) and (m.SmallestImagePixelValue,"
         " m.LargestImagePixelValue, m.PixelPaddingValue) == (1548, 3048, 48) and m['PixelPaddingValue'].VR == 'US'"},
        {"SCPAL", "1.2.840.10008.5.1.4.1.1.7.4", "assert m.SamplesPerPixel == 3 and m.PlanarConfiguration == 0"},
        {"CR8R", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert (m.BitsAllocated, m.BitsStored, m.HighBit) == (16, 9, 8) and (m.RescaleIntercept, m.RescaleSlope) == (-10, 2)"
         " and (m.SmallestImagePixelValue, m.LargestImagePixelValue, m.PixelPaddingValue) == (0, 200, 250)"},
        {"SC8S", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert (m.BitsStored, m.PixelRepresentation, m.RescaleIntercept, m.RescaleSlope) == (9, 0, -128, 1) and"
         " (m.SmallestImagePixelValue, m.LargestImagePixelValue, m.PixelPaddingValue) == (48, 228, 0)"},
        {"CR1S", "1.2.840.10008.5.1.4.1.1.7.3",
         "assert (m.RescaleIntercept, m.RescaleSlope, m.BitsStored) == (2048, 1, 12) and (m.SmallestImagePixelValue,"
         " m.LargestImagePixelValue, m.PixelPaddingValue) == (847, 2547, 4047) and m['PixelPaddingValue'].VR == 'US'"},
        {"SCPAL16", "1.2.840.10008.5.1.4.1.1.7.4", "assert 'RedPaletteColorLookupTableDescriptor' not in m"},
        {"SCPAL", "1.2.840.10008.5.1.4.1.1.7.4", "assert m.BitsStored == 8", 0, "gdcmconv --rle", "dcmdrle",
         "1.2.840.10008.1.2.5"},
        {"CRS", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.BitsStored == 12", 0, "dcmcjpeg +e1", "dcmdjpeg",
         "1.2.840.10008.1.2.4.70"},
        {"CR1", "1.2.840.10008.5.1.4.1.1.7.2", "assert m.PixelPaddingValue == 5", 0, "dcmcjpeg +e1", "dcmdjpeg",
         "1.2.840.10008.1.2.4.70"},
        {"DX1", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.PixelIntensityRelationshipSign == -1", 0, "dcmcjpeg +e1",
         "dcmdjpeg", "1.2.840.10008.1.2.4.70"},
        {"DX1", "1.2.840.10008.5.1.4.1.1.7.3", "assert 'VOILUTSequence' not in m", 0, "dcmcrle", "dcmdrle",
         "1.2.840.10008.1.2.5"},
        {"CR1", "1.2.840.10008.5.1.4.1.1.7.2", "assert m.SmallestImagePixelValue == 55", 0, "gdcmconv --j2k",
         "gdcmconv --raw", "1.2.840.10008.1.2.4.90"},
        {"CR8R", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.BitsAllocated == 16 and m.PixelPaddingValue == 250", 0,
         "dcmcjpeg +e1", "dcmdjpeg", "1.2.840.10008.1.2.4.70"},
        {"SC8S", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.BitsAllocated == 16 and m.PixelPaddingValue == 0", 0,
         "dcmcrle", "dcmdrle", "1.2.840.10008.1.2.5"},
        {"CR1S", "1.2.840.10008.5.1.4.1.1.7.3", "assert m.PixelPaddingValue == 4047", 0, "dcmcrle", "dcmdrle",
         "1.2.840.10008.1.2.5"},
    };
    for (const auto& c : cases) {
        // Several rows share a kind and differ only in compression, so the compressor is part of
        // the label; a null pointer must not reach the string.
        SCOPED_TRACE(std::string(c.kind) + " " + (c.compressor ? c.compressor : ""));
        // Kind, frame time and compressor together make each folder unique: US appears as
        // kind-US-0- and kind-US-50-, and a compressed row as kind-CRS-0-dcmcjpeg+e1. Sharing a
        // folder would mix one row's files and raw originals with another's.
        const QString in = m_dir.file(QStringLiteral("kind-%1-%2-%3")
                                          .arg(QLatin1String(c.kind))
                                          .arg(c.cineFrameTime)
                                          .arg(QString::fromLatin1(c.compressor).remove(QLatin1Char(' '))));
        // Not const, because a compressed result is replaced below by its decoded form before the
        // pixels are read.
        QString merged = MergeMadeSeries(kKindSeries, in, QLatin1String(c.kind), c.cineFrameTime, c.compressor);
        QString inputs = in;
        if (c.compressor) {
            // The -Un option makes dcmdump print the UID as numbers instead of its name, so that
            // it can be compared with the table.
            const vltest::ToolResult syntax = vltest::RunTool("dcmdump", {"-q", "-Un", "+P", "0002,0010", merged});
            EXPECT_TRUE(syntax.out.contains(c.syntax)) << syntax.out.toStdString();
            QStringList command = QString::fromLatin1(c.decompressor).split(QLatin1Char(' '));
            const QString program = command.takeFirst();
            // The merged file is decoded by an outside tool, so the pixel check does not rely on
            // the application's own decoder to confirm what the application wrote.
            const QString decoded = merged + QStringLiteral(".decoded");
            const vltest::ToolResult r = vltest::RunTool(program, command + QStringList{merged, decoded});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            merged = decoded;
            // Compressed rows are compared with the originals kept from before compression. Exact
            // equality can be asked for because each compressor in the table is run in a lossless
            // mode.
            inputs = in + QStringLiteral("-raw");
        }
        // Signed and MONOCHROME1 files change their stored numbers, so these are compared after
        // rescaling and windowing, or against the reversal top - v. The helper shown turns a
        // window's output into a fraction of its own range, which lets 8-bit input be compared
        // with a 9-bit result. Palette files are compared as colours: 16-bit entries were made as
        // 257 times an 8-bit value, hence the scale. The row's own check is added at the end,
        // where m is the merged data set.
        const vltest::ToolResult r = vltest::RunPython(QStringLiteral(R"PY(
import sys, numpy as np
from pydicom import dcmread
m = dcmread(sys.argv[1])
assert m.SOPClassUID == sys.argv[3] == m.file_meta.MediaStorageSOPClassUID, m.SOPClassUID
assert m.NumberOfFrames == 3
from pydicom.pixel_data_handlers.util import apply_color_lut, apply_modality_lut, apply_windowing
def shown(values, ds, w):
    # The window's output as a fraction of its own range, whatever depth it is written at.
    y = apply_windowing(np.asarray(values, dtype=np.float64), ds, w)
    lo, hi = (apply_windowing(np.array([v]), ds, w)[0] for v in (-1e12, 1e12))
    return (y - lo) / (hi - lo)
for k in range(3):
    f = dcmread(sys.argv[2] + '/IM%d' % (k + 1))
    if f.PhotometricInterpretation == 'PALETTE COLOR':
        # Each index as the colour of its entry, 16-bit entries as the 8-bit colours they are.
        colours = apply_color_lut(f.pixel_array, f).astype(np.int64)
        scale = 257 if f.RedPaletteColorLookupTableDescriptor[2] == 16 else 1
        assert m.PhotometricInterpretation == 'RGB' and 'RedPaletteColorLookupTableData' not in m
        assert np.array_equal(m.pixel_array[k].astype(np.int64) * scale, colours), k
        continue
    if f.PhotometricInterpretation != 'MONOCHROME1':
        if f.PixelRepresentation == 0 or m.PixelRepresentation == 1:
            assert np.array_equal(m.pixel_array[k], f.pixel_array), k
        else:   # signed values offset into unsigned ones
            assert m.PixelRepresentation == 0 and m.pixel_array[k].min() >= 0, k
        if m.SOPClassUID.startswith('1.2.840.10008.5.1.4.1.1.7.') and f.SamplesPerPixel == 1:
            # Every rescaled value, and every window over them, as in the file.
            before, after = apply_modality_lut(f.pixel_array, f), apply_modality_lut(m.pixel_array[k], m)
            assert np.array_equal(before, after), (k, np.abs(before - after).max())
            for w in range(f['WindowCenter'].VM if 'WindowCenter' in f else 0):
                if m.BitsStored == f.BitsStored:
                    assert np.array_equal(apply_windowing(before, f, w), apply_windowing(after, m, w)), (k, w)
                else:   # written deeper: the same picture over the wider range
                    assert np.abs(shown(before, f, w) - shown(after, m, w)).max() < 1e-9, (k, w)
        continue
    if f.PixelRepresentation == 1:
        # Offset into unsigned values and reversed: every rescaled value r as top - r, the same
        # picture through each window.
        top = 2 ** f.BitsStored - 1
        before, after = apply_modality_lut(f.pixel_array, f), apply_modality_lut(m.pixel_array[k], m)
        assert m.PhotometricInterpretation == 'MONOCHROME2' and m.PixelRepresentation == 0
        assert np.array_equal(after, top - before), k
        assert list(np.ravel(m.WindowWidth)) == list(np.ravel(f.WindowWidth))
        for w in range(f['WindowCenter'].VM):
            assert np.abs((1 - shown(before, f, w)) - shown(after, m, w)).max() < 1e-9, (k, w)
        continue
    # Values reversed into MONOCHROME2 and windows moved with them: the same picture through each window.
    top = 2 ** f.BitsStored - 1
    assert m.PhotometricInterpretation == 'MONOCHROME2' and m.BitsStored == f.BitsStored
    assert np.array_equal(m.pixel_array[k], top - f.pixel_array.astype(np.int64)), k
    assert m['WindowCenter'].VM == f['WindowCenter'].VM and list(np.ravel(m.WindowWidth)) == list(np.ravel(f.WindowWidth))
    for w in range(f['WindowCenter'].VM):
        before = top - apply_windowing(f.pixel_array, f, w)
        after = apply_windowing(m.pixel_array[k], m, w)
        assert np.abs(after - before).max() * 255 / top <= 1, (k, w, np.abs(after - before).max())
)PY") + QLatin1String(c.check) + QLatin1Char('\n'), {merged, inputs, QLatin1String(c.sopClass)});
        // A failed assert in the script, common part or row check, ends Python with a non-zero
        // status, and its traceback names the frame and window.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
}
