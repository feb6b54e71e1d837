// The batch anonymizer's walk, per-file anonymizer, run and log over a tree that pydicom,
// dcmconv and dcmmkdir make, checked by pydicom (values, DICOMDIR records, FileSet) and dcmdump.
#include "batch/batchanon.h"

#include "batch/anonymize.h"

#include "anontest.h"
#include "app/base/launcherfactories.h"
#include "batch/batchrun.h"
#include "batch/batchwalk.h"
#include "batch/dlgbatchanon.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "batch/anoncommands.h"
#include "batch/cdranonymize.h"
#include "platform/replacebatch.h"
#include "support/dicomdircheck.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The tree is built at most once per process, on the first call, and shared by the tests that need
// it. Tests that write work on copies, since a change to the shared tree would show up in later
// tests.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_batch_tree.py");
    return f;
}

// A macro rather than a function, because ASSERT_TRUE returns from the function it stands in and
// must leave the test body itself. The do/while wrapper makes the whole list one statement that
// takes a semicolon.
#define REQUIRE_TREE()                     \
    do {                                   \
        VL_REQUIRE_PYDICOM();              \
        VL_REQUIRE_TOOL("dcmconv");        \
        VL_REQUIRE_TOOL("dcmmkdir");       \
        VL_REQUIRE_TOOL("dcmdump");        \
        ASSERT_TRUE(Fixtures().made());    \
    } while (0)

// In walk order, by path. The tests compare outputs and log entries with this list position by
// position, so a new image must go in at its sorted place.
const QStringList kImages = {"CT/CT1", "CT/CT2", "CT/CT3", "MR/MR1", "MR/MR2", "MR/MR3"};

QByteArray Sha(const QString& path)
{
    return QCryptographicHash::hash(vltest::ReadFileBytes(path), QCryptographicHash::Sha256);
}

// A fresh copy of the tree with a FIFO and a link to the top folder in it; returns the top
// folder with a trailing '/'.
QString CopyTree(const vltest::ScratchDir& dir)
{
    // The target must not exist yet: cp -a then makes it the copy itself, while an existing folder
    // would receive the source one level deeper, as tree/tree.
    const QString top = dir.file(QStringLiteral("tree"));
    vltest::RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), Fixtures().file("tree"), top});
    // Opening a FIFO for reading blocks until a writer comes, so a walk that tried to read this
    // one would hang the test.
    mkfifo(QFile::encodeName(top + QStringLiteral("/fifo")).constData(), 0644);
    // CT/loop leads back to the top folder. A walk that followed it would find the same files
    // again below CT/loop/CT/loop and so on.
    symlink(QFile::encodeName(top).constData(), QFile::encodeName(top + QStringLiteral("/CT/loop")).constData());
    return top + QLatin1Char('/');
}

// Keeps the order of the names, so the result can be compared directly with a run's outputs. With
// anon set the full path goes through MakeAnonFileName, the same function the plain mode's
// expected names come from throughout.
QStringList Prefixed(const QString& top, const QStringList& names, bool anon)
{
    QStringList out;
    for (const QString& n : names)
        out << (anon ? MakeAnonFileName(top + n) : top + n);
    return out;
}

// pydicom finds every selected element blank in each file.
void ExpectBlank(const QStringList& files)
{
    // The script takes all files in one call. The exit code and the leading "OK " are both
    // checked, so a script that ends early without a verdict doesn't pass.
    const vltest::ToolResult r = vltest::RunTool(
        QStringLiteral("/usr/bin/python3"), QStringList{vltest::SourceDir() + "/tests/data/check_batch_blank.py"} + files);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("OK ")) << r.out.constData() << r.err.constData();
}

// A run without DICOMDIRs. With suffix off, input and output are the same path. An empty asker is
// fit only for runs where no question is due, such as those with prompt off or with no outputs
// there yet.
MCBatchRunResult RunPlain(const QString& top, bool suffix, bool prompt, MCOverwritePrompt::Asker asker = {},
                          MCBatchAnonParams params = {})
{
    MCBatchRunOptions o;
    o.folder = top;
    o.dicomDir = false;
    o.anonSuffix = suffix;
    o.overwritePrompt = prompt;
    o.asker = std::move(asker);
    MCBatchRunHost host;
    // The lambda holds params by reference, which is enough because RunBatchAnonymization calls it
    // before it returns and params lives until then.
    return RunBatchAnonymization(
        o, [&](int, const QString& in, const QString& out) { return AnonymizeBatchFile(in, out, params); }, host);
}

TEST(BatchWalk, ListsByNameSkipsLinksFifosAndEnds)
{
    REQUIRE_TREE();
    vltest::ScratchDir dir;
    const QString top = CopyTree(dir);
    // A folder comes before its sub-folders and each path ends in '/'. CT/loop is missing although
    // it points to a folder, because it is a link.
    EXPECT_EQ(CollectFolders(top, true), (QStringList{top, top + "CT/", top + "MR/"}));
    EXPECT_EQ(CollectFolders(top, false), QStringList{top});
    // The DICOMDIR and the waveform read as DICOM; the anonymizer turns them away later.
    QStringList expected = Prefixed(top, {"CT/CT1", "CT/CT2", "CT/CT3", "DICOMDIR", "MR/MR1", "MR/MR2", "MR/MR3", "WAVE"}, false);
    // The callback runs for files looked at, not just for those taken: 6 images, DICOMDIR, WAVE
    // and notes.txt make 9, while 8 paths are returned.
    int pumped = 0;
    EXPECT_EQ(CollectBatchFiles(top, true, [&] { ++pumped; }), expected);
    EXPECT_EQ(pumped, 9);   // every regular file, notes.txt too; never the FIFO
    // Without sub-folders only the two DICOM files directly in the top folder are left.
    EXPECT_EQ(CollectBatchFiles(top, false), Prefixed(top, {"DICOMDIR", "WAVE"}, false));
    // A folder that doesn't exist gives an empty list, not an error.
    EXPECT_TRUE(CollectBatchFiles(top + "nothing", true).isEmpty());
    // The ".." is resolved and a '/' added, so file names can be appended to the result directly.
    EXPECT_EQ(BatchFolderPath(top + "CT/../MR"), top + "MR/");
}

TEST(BatchRun, PlainWithSuffixWritesExactlySixBlankCopies)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    // Paths relative to top, taken before the run together with their hashes. They serve twice
    // below: to show that the run added just the expected files, and that the ones already there
    // kept their bytes.
    const QSet<QString> before = vltest::FilesBelow(top);
    QMap<QString, QByteArray> sums;
    for (const QString& f : before)
        sums[f] = Sha(top + f);

    // No copy exists yet, so no overwrite question is due even with the prompt on; the asker fails
    // the test if it is called.
    const MCBatchRunResult r = RunPlain(top, true, true, [](const QString&, MCOverwritePrompt&) { FAIL(); });
    const QStringList outputs = Prefixed(top, kImages, true);
    EXPECT_EQ(r.outputs, outputs);
    EXPECT_EQ(r.failed, 0);
    // Removing the earlier files leaves only what the run made. Comparing that remainder with the
    // six expected names catches both a missing copy and a stray one, such as a temporary file or
    // a copy of the DICOMDIR.
    QSet<QString> after = vltest::FilesBelow(top);
    for (const QString& f : before)
        EXPECT_TRUE(after.remove(f)) << f.toStdString();
    QSet<QString> made;
    for (const QString& o : outputs)
        made.insert(o.mid(top.size()));
    EXPECT_EQ(after, made);
    for (const QString& f : before)
        EXPECT_EQ(Sha(top + f), sums[f]) << f.toStdString();
    ExpectBlank(outputs);
    ASSERT_EQ(r.log.size(), 6);
    // Log entries stand in the order of the outputs, one for each file written. The sizes are
    // compared with the files on disk, which works for the input too because this run doesn't
    // change it.
    for (qsizetype i = 0; i < r.log.size(); ++i) {
        EXPECT_EQ(r.log[i].inputPath, top + kImages[i]);
        EXPECT_EQ(r.log[i].inputSize, QFileInfo(top + kImages[i]).size());
        EXPECT_EQ(r.log[i].outputSize, QFileInfo(outputs[i]).size());
    }
    EXPECT_TRUE(scope.prompt.shown.isEmpty()) << scope.prompt.shown.join('|').toStdString();

    // Second run: the "_anon" copies change no byte and are left alone; "No to all" on the
    // first question keeps the others' copies, asked once.
    int asked = 0;
    // The walk now also meets the six copies. The first question is about CT1, whose copy is
    // outputs[0].
    const MCBatchRunResult again = RunPlain(top, true, true, [&](const QString& message, MCOverwritePrompt& a) {
        ++asked;
        EXPECT_EQ(message, "Overwrite existing file\n" + outputs[0] + "?\n");
        a.m_bNo = 1;
        a.m_bNoToAll = 1;
    });
    EXPECT_TRUE(again.outputs.isEmpty());
    EXPECT_EQ(asked, 1);
    // Still six files more than at the start: no copy of a copy was made.
    EXPECT_EQ(vltest::FilesBelow(top).size(), before.size() + 6);
}

// One row of the overwrite table: the answers to give, and how many questions and written files
// they must lead to in a run that writes in place.
struct AnswerCase {
    const char* name;
    std::vector<MCOverwriteAnswer> answers;   // given in turn
    int asked;   // every collected file, the DICOMDIR and the waveform too (they fail later)
    int written;
};

class OverwriteAnswers : public testing::TestWithParam<AnswerCase> {};

// Writing in place means that the output exists for each collected file, so the number of
// questions shows directly when an answer ends the asking.
TEST_P(OverwriteAnswers, InPlaceAsksForEveryFileUntilAnAllAnswer)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    size_t asked = 0;
    const MCBatchRunResult r = RunPlain(top, false, true, [&](const QString&, MCOverwritePrompt& a) {
        // The last answer repeats once the list is used up. With {Yes, NoToAll} the first question
        // gets index 0, the second min(1, 1) = 1; with the single {No} all eight get index 0. The
        // counter goes up on each call, so it also gives the number asked.
        const MCOverwriteAnswer answer = GetParam().answers[std::min(asked++, GetParam().answers.size() - 1)];
        a.m_bYes = answer == MCOverwriteAnswer::Yes;
        a.m_bYesToAll = answer == MCOverwriteAnswer::YesToAll;
        a.m_bNoToAll = answer == MCOverwriteAnswer::NoToAll;
        // "No to all" sets the plain "no" as well, so that it also refuses the file being asked
        // about, not only those after it.
        a.m_bNo = answer == MCOverwriteAnswer::No || a.m_bNoToAll;
    });
    EXPECT_EQ(int(asked), GetParam().asked);
    EXPECT_EQ(r.outputs.size(), GetParam().written);
}

// Eight questions are the 6 images plus DICOMDIR and WAVE; "yes each" still writes only 6, since
// those two are not opened as images. In "yes then no to all" the one file written is CT/CT1, the
// first in the walk.
INSTANTIATE_TEST_SUITE_P(
    Table, OverwriteAnswers,
    testing::Values(AnswerCase{"yes to all", {MCOverwriteAnswer::YesToAll}, 1, 6},
                    AnswerCase{"no to all", {MCOverwriteAnswer::NoToAll}, 1, 0},
                    AnswerCase{"no each", {MCOverwriteAnswer::No}, 8, 0},
                    AnswerCase{"yes each", {MCOverwriteAnswer::Yes}, 8, 6},
                    AnswerCase{"yes then no to all", {MCOverwriteAnswer::Yes, MCOverwriteAnswer::NoToAll}, 2, 1}),
    vltest::CaseName());

// Input and output are one path here, so each file is replaced while its own content is the
// source. The set of names must stay the same and the new files must be readable to both pydicom
// and dcmdump.
TEST(BatchRun, InPlaceReplacesEveryFile)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    const QSet<QString> before = vltest::FilesBelow(top);
    const MCBatchRunResult r = RunPlain(top, false, false);
    EXPECT_EQ(r.outputs, Prefixed(top, kImages, false));
    EXPECT_EQ(vltest::FilesBelow(top), before);   // no temporary left
    ExpectBlank(r.outputs);
    for (const QString& f : r.outputs)
        EXPECT_EQ(vltest::RunTool(QStringLiteral("dcmdump"), {f}).exitCode, 0) << f.toStdString();
}

TEST(BatchRun, FailedWritesUnderAFileSizeLimitLeaveFilesAndAreCounted)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    const QSet<QString> before = vltest::FilesBelow(top);
    QMap<QString, QByteArray> sums;
    for (const QString& f : before)
        sums[f] = Sha(top + f);
    // The limit is set in a child process because it holds for a whole process, and a lowered hard
    // limit can't be raised again without privileges. The parent keeps its own limits and can
    // check the tree afterwards.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is
        // ignored, the write fails with an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes: a write can't take a file past 1000 bytes, so none of the
        // six anonymized images can be completed.
        const rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const MCBatchRunResult r = RunPlain(top, false, false);
        // The failures are told together in one message at the end, not one message per file. The
        // prompt record is the child's own copy after the fork, so it has to be checked here.
        const bool reported = scope.prompt.shown.size() == 1 && scope.prompt.shown[0].startsWith("Error:6 file(s)");
        // _exit skips destructors and exit handlers, which would otherwise remove the scratch
        // folder the parent still reads. The exit status carries the result: the failure count, or
        // 99 when something was written or the message was wrong.
        _exit(r.outputs.isEmpty() && reported ? r.failed : 99);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Six and not eight: DICOMDIR and WAVE are turned away before any write and don't count as
    // failed.
    EXPECT_EQ(WEXITSTATUS(status), 6);   // every file tried and counted
    EXPECT_EQ(vltest::FilesBelow(top), before);
    for (const QString& f : before)
        EXPECT_EQ(Sha(top + f), sums[f]) << f.toStdString();
}

// SIGKILL can't be caught, so no cleanup runs in the child. What is on disk at that moment must
// already be right for each file: either the old bytes or a complete new file, never a part of
// one.
TEST(BatchRun, KilledRunLeavesEachFileOldOrComplete)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = scope.dir.file(QStringLiteral("many/"));
    QDir().mkpath(top);
    const QByteArray original = vltest::ReadFileBytes(Fixtures().file("tree/CT/CT1"));
    // The number is padded to four digits, F0000 to F0299. That many files keep the run going long
    // enough for the kill to land in the middle.
    for (int i = 0; i < 300; ++i)
        vltest::WriteFileBytes(top + QStringLiteral("F%1").arg(i, 4, 10, QLatin1Char('0')), original);
    // Two kills at different points over the same folder. The second run starts on what the first
    // one left, so it also meets files that are already anonymized.
    for (int delayMs : {5, 40}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            RunPlain(top, false, false);
            _exit(0);
        }
        usleep(useconds_t(delayMs) * 1000);
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    int changed = 0;
    // Only the files made above are looked at, by their F prefix. This test makes no claim about
    // other files a killed run may leave behind.
    for (const QString& name : QDir(top).entryList({"F*"}, QDir::Files)) {
        const QByteArray bytes = vltest::ReadFileBytes(top + name);
        if (bytes == original)
            continue;
        ++changed;
        EXPECT_EQ(vltest::RunTool(QStringLiteral("dcmdump"), {top + name}).exitCode, 0) << name.toStdString();
    }
    // If all 300 had changed, the runs would have finished before the kill and the test would have
    // shown nothing about an interruption.
    EXPECT_LT(changed, 300);
}

// Masking needs the pixels decoded, and this file's can't be. Failing there must come before any
// write, since the output path is the source itself and the original would be lost.
TEST(BatchAnon, FileWhoseMaskingFailsIsNotWritten)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString bad = scope.dir.file(QStringLiteral("JPEGBAD"));
    QFile::copy(Fixtures().file("bad/JPEGBAD"), bad);
    const QByteArray sum = Sha(bad);
    MCBatchAnonParams params;
    // One rectangle that isn't empty is enough to make the anonymizer decode the pixel data.
    params.rectangles.rect[0] = {0, 0, 3, 3};
    EXPECT_EQ(AnonymizeBatchFile(bad, bad, params).result, MCBatchFileResult::Failed);
    EXPECT_EQ(Sha(bad), sum);
    // Without rectangles nothing is decoded and the header is blanked.
    EXPECT_TRUE(AnonymizeBatchFile(bad, bad, MCBatchAnonParams{}).Written());
    ExpectBlank({bad});
}

// The run's writes finish beside it: the bytes are those of a write on its own, and a file
// just written reads back at once.
TEST(BatchAnon, WritesInABatchGiveTheBytesOfSingleWritesAndReadBackAtOnce)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString folder = scope.dir.file(QStringLiteral("files/"));
    QDir().mkpath(folder);
    QFile::copy(Fixtures().file("tree/CT/CT1"), folder + "source");
    // The reference file, written before any batch exists. All batched results are compared with
    // its bytes.
    ASSERT_TRUE(AnonymizeBatchFile(folder + "source", folder + "single", {}).Written());
    {
        // The batch is declared before its scope and so outlives it. The inner scope hides the
        // test's own one of the same name until the block ends.
        MCReplaceBatch batch;
        MCReplaceBatch::Scope scope(batch);
        for (int i = 0; i < 20; ++i) {
            const QString name = QStringLiteral("batched%1").arg(i);
            ASSERT_TRUE(AnonymizeBatchFile(folder + "source", folder + name, {}).Written());
            // The file written one line earlier is the input here, with no flush between them, so
            // the read must see its finished content. It is already blank, so a second pass must
            // give the same bytes again.
            ASSERT_TRUE(AnonymizeBatchFile(folder + name, folder + name + "again", {}).Written()) << i;
        }
        // Finishes the outstanding writes and must have nothing to report. It comes before the
        // results are compared below.
        EXPECT_TRUE(batch.Flush().isEmpty());
    }
    // Two files plus two for each of the 20 rounds, 42 names in all.
    QSet<QString> expected{"source", "single"};
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("batched%1").arg(i);
        EXPECT_EQ(vltest::ReadFileBytes(folder + name), vltest::ReadFileBytes(folder + "single"));
        EXPECT_EQ(vltest::ReadFileBytes(folder + name + "again"), vltest::ReadFileBytes(folder + "single"));
        expected << name << name + "again";
    }
    EXPECT_EQ(vltest::FilesBelow(folder), expected);   // no temporary left
}

// Under a path with "_anon" in it, a file is written only if anonymizing changes it. The order
// matters: the first call blanks CT1 in place, so the second finds nothing left to change and
// reports Unchanged without making OUT.
TEST(BatchAnon, AnonPathNeedsAChangedByte)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString folder = scope.dir.file(QStringLiteral("study_anonymous/"));
    QDir().mkpath(folder);
    QFile::copy(Fixtures().file("tree/CT/CT1"), folder + "CT1");
    EXPECT_TRUE(AnonymizeBatchFile(folder + "CT1", folder + "CT1", {}).Written());   // values to blank
    EXPECT_EQ(AnonymizeBatchFile(folder + "CT1", folder + "OUT", {}).result, MCBatchFileResult::Unchanged);
    EXPECT_FALSE(QFile::exists(folder + "OUT"));
    // A DICOM file without an image to anonymize gets its own result, apart from Failed. That is
    // why runs over the tree end with a failure count of 0 although these two are not written.
    EXPECT_EQ(AnonymizeBatchFile(Fixtures().file("tree/WAVE"), folder + "W", {}).result, MCBatchFileResult::NotOpened);
    EXPECT_EQ(AnonymizeBatchFile(Fixtures().file("tree/DICOMDIR"), folder + "D", {}).result,
              MCBatchFileResult::NotOpened);
}

// Referenced File IDs of a DICOMDIR through pydicom's FileSet, sorted, '/'-joined.
QString FileSetIds(const QString& dicomdir)
{
    // pydicom gives a file ID of one component as a string and a longer one as a list. Both occur
    // here: CT1_A in CT/DICOMDIR, and CT plus CT1_A in the top folder's.
    const vltest::ToolResult r = vltest::RunPython(QStringLiteral(
        "import sys\nfrom pydicom.fileset import FileSet\nfs = FileSet(sys.argv[1])\n"
        "ids = [i.ReferencedFileID for i in fs]\n"
        "print(' '.join(sorted(v if isinstance(v, str) else '/'.join(v) for v in ids)))\n"), {dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromUtf8(r.out.trimmed());
}

TEST(BatchRun, DicomDirModeListsExactlyTheOutputs)
{
    REQUIRE_TREE();
    VL_REQUIRE_DICOMDIR_CHECK();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    // Only the folder is set: the defaults create DICOMDIRs, take sub-folders, add a suffix and
    // ask before overwriting.
    MCBatchRunOptions o;
    o.folder = top;
    MCBatchRunHost host;
    std::vector<int> numbers;
    const MCBatchRunResult r = RunBatchAnonymization(o, [&](int number, const QString& in, const QString& out) {
        numbers.push_back(number);
        return AnonymizeBatchFile(in, out, {});
    }, host);
    EXPECT_EQ(r.outputs.size(), 6);
    EXPECT_EQ(r.failed, 0);
    // The suffix is "_A" in this mode. A file ID component may have at most eight characters, out
    // of capital letters, digits and underscore, so CT1_anon couldn't be listed. IDs are relative
    // to the DICOMDIR's own folder, hence CT1_A here and CT/CT1_A at the top.
    EXPECT_EQ(FileSetIds(top + "CT/DICOMDIR"), "CT1_A CT2_A CT3_A");
    EXPECT_EQ(FileSetIds(top + "MR/DICOMDIR"), "MR1_A MR2_A MR3_A");
    EXPECT_EQ(FileSetIds(top + "DICOMDIR"), "CT/CT1_A CT/CT2_A CT/CT3_A MR/MR1_A MR/MR2_A MR/MR3_A");
    // Directory records repeat values from the files, so a DICOMDIR could give away a name that is
    // blank in the images.
    ExpectBlank(r.outputs + QStringList{top + "DICOMDIR", top + "CT/DICOMDIR"});
    EXPECT_EQ(vltest::RunTool(QStringLiteral("dcmdump"), {top + "DICOMDIR"}).exitCode, 0);
    // Other readers take each DICOMDIR whole: valid file IDs of files that are there.
    for (const auto& [dir, records] : {std::pair{top, 6}, std::pair{top + "CT/", 3}, std::pair{top + "MR/", 3}}) {
        vltest::DicomDirCheck check = vltest::CheckDicomDir(dir + "DICOMDIR");
        // The input's own: the anonymized files' Patient ID and Study ID are blank, and the records copy them.
        for (const char* blanked : {"<PatientID> Module=<PatientDirectoryRecord>", "<StudyID> Module=<StudyDirectoryRecord>"})
            check.problems.removeAll(QStringLiteral("dciodvfy: Error - Empty attribute (no value) Type 1 Required Element=") +
                                     QLatin1String(blanked));
        EXPECT_TRUE(check.problems.isEmpty()) << qPrintable(dir + ": " + check.problems.join('\n'));
        EXPECT_EQ(check.records, records) << qPrintable(dir);
    }
    // The number passed to the anonymizer starts at 0 and ends at one less than the count of
    // calls.
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), 0);
    EXPECT_EQ(numbers.back(), int(numbers.size()) - 1);

    // Again: "No to all" at the first question, which names the output without its folder; the
    // "_anon" copies change no byte, so nothing is written and the DICOMDIRs stay.
    const QByteArray topDir = Sha(top + "DICOMDIR");
    QStringList questions;
    o.asker = [&](const QString& message, MCOverwritePrompt& a) {
        questions << message;
        a.m_bNo = a.m_bNoToAll = 1;
    };
    const MCBatchRunResult again = RunBatchAnonymization(
        o, [](int, const QString& in, const QString& out) { return AnonymizeBatchFile(in, out, {}); }, host);
    EXPECT_TRUE(again.outputs.isEmpty());
    ASSERT_EQ(questions.size(), 1);
    // The wording differs from the plain mode's question, which gives the full path. The pattern
    // accepts any of the six names, so the test doesn't depend on which file is asked about first.
    EXPECT_TRUE(QRegularExpression("^File (CT|MR)[1-3]_A exists! \nOverwrite existing file\\?$").match(questions[0]).hasMatch())
        << questions[0].toStdString();
    EXPECT_EQ(Sha(top + "DICOMDIR"), topDir);
    o.asker = {};

    // Sub-folders off: the one folder's DICOMDIR only.
    anontest::Scope other;
    const QString top2 = CopyTree(other.dir);
    // The run starts inside CT, so neither the top folder nor MR belongs to it and MR must get no
    // DICOMDIR.
    o.folder = top2 + "CT/";
    o.includeSubFolders = false;
    const MCBatchRunResult one = RunBatchAnonymization(
        o, [](int, const QString& in, const QString& out) { return AnonymizeBatchFile(in, out, {}); }, host);
    EXPECT_EQ(one.outputs.size(), 3);
    EXPECT_EQ(FileSetIds(top2 + "CT/DICOMDIR"), "CT1_A CT2_A CT3_A");
    EXPECT_FALSE(QFile::exists(top2 + "MR/DICOMDIR"));
}

// The set's first DICOMDIR is the one file that can't be made again from the images, so it is kept
// as DICOMDIR.old and later runs must not replace that copy with a DICOMDIR of their own.
TEST(BatchRun, DicomDirModeKeepsTheSetsDicomDirAsOld)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    const QByteArray original = vltest::ReadFileBytes(top + "DICOMDIR");
    MCBatchRunOptions o;
    o.folder = top;
    MCBatchRunHost host;
    const MCBatchRunResult r = RunBatchAnonymization(
        o, [](int, const QString& in, const QString& out) { return AnonymizeBatchFile(in, out, {}); }, host);
    EXPECT_EQ(r.outputs.size(), 6);
    EXPECT_EQ(vltest::ReadFileBytes(top + "DICOMDIR.old"), original);
    EXPECT_NE(vltest::ReadFileBytes(top + "DICOMDIR"), original);
    EXPECT_FALSE(QFile::exists(top + "CT/DICOMDIR.old"));   // there was none before
    EXPECT_TRUE(scope.prompt.shown.isEmpty()) << scope.prompt.shown.join('|').toStdString();

    // A second run (in place) writes new DICOMDIRs again: the set's original stays the top
    // folder's copy, and the sub-folder's first DICOMDIR, there before this run, becomes its copy.
    const QByteArray firstCt = vltest::ReadFileBytes(top + "CT/DICOMDIR");
    o.anonSuffix = false;
    o.overwritePrompt = false;
    const MCBatchRunResult again = RunBatchAnonymization(
        o, [](int, const QString& in, const QString& out) { return AnonymizeBatchFile(in, out, {}); }, host);
    // A run that writes no file leaves the DICOMDIRs alone, so the checks below mean something
    // only if this one wrote.
    EXPECT_FALSE(again.outputs.isEmpty());
    EXPECT_EQ(vltest::ReadFileBytes(top + "DICOMDIR.old"), original);
    EXPECT_EQ(vltest::ReadFileBytes(top + "CT/DICOMDIR.old"), firstCt);
}

// An empty folder ends with one message and no run. The text is compared exactly, its trailing
// spaces included.
TEST(BatchRun, NothingToDo)
{
    anontest::Scope scope;
    const MCBatchRunResult r = RunPlain(scope.dir.path() + "/", true, true);
    EXPECT_TRUE(r.nothingToDo);
    EXPECT_EQ(scope.prompt.shown, QStringList{"Information:Nothing to do      "});
}

TEST(AnonLog, Utf16WithBomAndFourLinesPerFile)
{
    anontest::Scope scope;
    const QDateTime when(QDate(2024, 3, 4), QTime(5, 6, 7));
    // The entries pick the hard cases: a letter outside ASCII, a size above 4294967295 that would
    // be cut off in 32 bits, an empty file, and an output equal to its input.
    const QVector<MCAnonLogEntry> entries = {{"/a/\u00e9.dcm", 5000000000LL, "/a/\u00e9_anon.dcm", 12, when},
                                             {"/b", 0, "/b", 0, when}};
    const QString folder = scope.dir.path() + "/";
    vltest::WriteFileBytes(folder + "logfile.txt", "older");
    // An older log that is read-only must not stop the new one. The last check of the test also
    // wants the new file writable, so the old permissions must not be carried over.
    QFile::setPermissions(folder + "logfile.txt", QFile::ReadOwner);
    ASSERT_TRUE(WriteAnonLog(folder, entries));
    const QByteArray bytes = vltest::ReadFileBytes(folder + "logfile.txt");
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Python's utf-16 codec takes the byte order from the mark and drops it. Escaping then turns
    // line ends and the accented letter into plain ASCII, so the output is one line and trimming
    // removes only the newline that print adds, not the log's own line ends.
    const vltest::ToolResult r = vltest::RunPython(
        QStringLiteral("import sys\nprint(open(sys.argv[1], 'rb').read().decode('utf-16').encode('unicode_escape').decode())"),
        {folder + "logfile.txt"});
    EXPECT_EQ(r.out.trimmed(),
              QByteArray("Input file: /a/\\xe9.dcm (5000000000 Bytes)\\r\\nOutput file: /a/\\xe9_anon.dcm (12 Bytes)\\r\\n"
                         "Date of anonymizing: 2024-03-04 05:06:07\\r\\n\\r\\n"
                         "Input file: /b (0 Bytes)\\r\\nOutput file: /b (0 Bytes)\\r\\n"
                         "Date of anonymizing: 2024-03-04 05:06:07\\r\\n\\r\\n"))
        << r.err.constData();
    EXPECT_TRUE(QFileInfo(folder + "logfile.txt").permissions() & QFile::WriteOwner);
}

// ---------------------------------------------------------------- the dialog

template <typename W>
W* Find(QWidget& dialog, int id)
{
    // The cast is unchecked, so only an MCDlgBatchAnon may be passed. A missing control or one of
    // another type records a failure but doesn't end the test; the caller then gets null.
    auto* w = qobject_cast<W*>(static_cast<MCDlgBatchAnon&>(dialog).Control(id));
    EXPECT_TRUE(w) << id;
    return w;
}

void Click(MCDlgBatchAnon& dialog, int id)
{
    // The click goes near the left edge at half height. A check box reacts only on its mark and
    // label, so a click in the middle of a wide one could miss.
    if (auto* b = Find<QAbstractButton>(dialog, id))
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
}

// The default of -1 tells a key that was never written from one that holds 0.
int Setting(const char* key, int missing = -1)
{
    return AppShell().GetProfile().GetProfileInt(QStringLiteral("Settings"), QLatin1String(key), missing);
}

// ---- every transfer syntax, the elements after the pixel data -------------------------------

struct SyntaxCase {
    const char* name;
    const char* file;
    // Elements of unknown VR the run reports as left: implicit VR's private names, and the
    // Digital Signatures Sequence of defined length, whose items it cannot see (opaque).
    int unknownVR = 0;
    bool opaqueTail = false;
};

// The counts for implicit VR follow from the file alone: both have 2 private names of unknown VR,
// and ile_def.dcm adds the signatures sequence, which makes 3. With undefined length that sequence
// can be recognised and its items blanked, so ile_undef.dcm stays at 2. The other syntaxes leave
// none, as they write the VR or need no guess.
const SyntaxCase kSyntaxes[] = {
    {"ExplicitLEDefined", "ele_def.dcm"},        {"ExplicitLEUndefined", "ele_undef.dcm"},
    {"ImplicitLEDefined", "ile_def.dcm", 3, true}, {"ImplicitLEUndefined", "ile_undef.dcm", 2},
    {"ExplicitBEDefined", "ebe_def.dcm"},        {"ExplicitBEUndefined", "ebe_undef.dcm"},
    {"DeflatedDefined", "edf_def.dcm"},          {"DeflatedUndefined", "edf_undef.dcm"},
    {"RleEncapsulated", "rle.dcm"},
};

// pydicom finds every selected element and every name of the private rule blank, those after
// the pixel data included; dcmdump reads the file.
void ExpectAllBlank(const QString& file, bool opaqueTail)
{
    QStringList args{vltest::SourceDir() + "/tests/data/check_batch_blank.py", "--private"};
    // Tells the script which sequence it must not expect to find blank inside, the Digital
    // Signatures Sequence named in the table's rule.
    if (opaqueTail)
        args << "--opaque" << "FFFAFFFA";
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("/usr/bin/python3"), args << file);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("OK ")) << r.out.constData();
    EXPECT_EQ(vltest::RunTool(QStringLiteral("dcmdump"), {file}).exitCode, 0) << file.toStdString();
}

class BatchSyntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(BatchSyntax, EveryTopLevelElementIsBlankedAfterThePixelDataToo)
{
    REQUIRE_ANON_ENCODINGS();
    anontest::Scope scope;
    const QString source = anontest::EncodingFixtures().file(GetParam().file);
    const QString output = scope.dir.file(QStringLiteral("out.dcm"));
    const MCBatchFileOutcome outcome = AnonymizeBatchFile(source, output, {});
    ASSERT_TRUE(outcome.Written()) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.unknownVR, GetParam().unknownVR);
    // The blank check alone wouldn't show that the source had anything to blank; the changed bytes
    // do.
    EXPECT_NE(vltest::ReadFileBytes(output), vltest::ReadFileBytes(source));
    ExpectAllBlank(output, GetParam().opaqueTail);
}

INSTANTIATE_TEST_SUITE_P(Syntaxes, BatchSyntax, testing::ValuesIn(kSyntaxes), vltest::CaseName());

// The CD-R copies and a plain run over the same files: each blanked, and the files that kept
// elements of unknown VR named with their counts once at the end.
TEST(BatchSyntaxRuns, CdrCopiesAndPlainRunBlankEverySyntaxAndTellTheUnknownElements)
{
    REQUIRE_ANON_ENCODINGS();
    for (const bool cdr : {true, false}) {
        anontest::Scope scope;
        const QString folder = scope.dir.file(QStringLiteral("staged/"));
        QDir().mkpath(folder);
        for (const SyntaxCase& c : kSyntaxes)
            ASSERT_TRUE(QFile::copy(anontest::EncodingFixtures().file(c.file), folder + QLatin1String(c.file)));
        QStringList unknown;
        if (cdr) {
            MCCdrRunHost host;
            const MCCdrRunResult r = AnonymizeStagedCopies(folder, {}, host);
            EXPECT_EQ(r.written, int(std::size(kSyntaxes)));
            unknown = r.unknownVR;
        } else {
            const MCBatchRunResult r = RunPlain(folder, false, false);
            EXPECT_EQ(r.outputs.size(), qsizetype(std::size(kSyntaxes)));
            unknown = r.unknownVR;
        }
        // Sorted because only the content of the report counts here, not the order in which a run
        // handles the files.
        unknown.sort();
        const QStringList expected{folder + "ile_def.dcm: 3 element(s)", folder + "ile_undef.dcm: 2 element(s)"};
        EXPECT_EQ(unknown, expected);
        ASSERT_FALSE(scope.prompt.shown.isEmpty());
        // The report on unknown elements is the last message of the run and names each file on a
        // line of its own.
        const QString& told = scope.prompt.shown.last();
        EXPECT_TRUE(told.startsWith(QStringLiteral("Information:2 file(s) were written with elements whose VR"))) << told.toStdString();
        for (const QString& line : expected)
            EXPECT_TRUE(told.contains(QLatin1Char('\n') + line)) << told.toStdString();
        for (const SyntaxCase& c : kSyntaxes) {
            SCOPED_TRACE(c.name);
            EXPECT_NE(vltest::ReadFileBytes(folder + QLatin1String(c.file)), vltest::ReadFileBytes(anontest::EncodingFixtures().file(c.file)));
            ExpectAllBlank(folder + QLatin1String(c.file), c.opaqueTail);
        }
    }
}

TEST(BatchAnonDialog, StartsWithTheFourSwitchesOnAndTheHomeFolder)
{
    anontest::Scope scope;
    // Both settings must be in the profile before the dialog is made, as it reads them when it
    // starts. The stored folder doesn't exist, so the home folder must appear instead; the stored
    // 0 shows that the log switch follows the profile while the other four start on.
    AppShell().GetProfile().WriteProfileString("Settings", "Batch Folder", scope.dir.file("gone"));
    AppShell().GetProfile().WriteProfileInt("Settings", "Create Anonymizing Log", 0);
    MCDlgBatchAnon dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Batch anonymize"));
    EXPECT_EQ(Find<QLineEdit>(dialog, 1100)->text(), QDir::homePath());
    for (const auto& [id, text, on] : {std::tuple<int, const char*, bool>{1103, "Include Subdirectories", true},
                                       {1331, "Overwrite prompt", true}, {1477, "Create DICOMDIR", true},
                                       {1600, "Add \"_anon\" suffix", true}, {1739, "Create log file", false}}) {
        auto* box = Find<QCheckBox>(dialog, id);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QLatin1String(text));
        EXPECT_EQ(box->isChecked(), on) << id;
    }
    for (const auto& [id, text] : {std::pair<int, const char*>{1, "Anonymize"}, {1330, "Browse..."},
                                   {1000, "Options..."}, {1001, "Rectangles..."}, {2, "Close"}, {1367, "Help..."}})
        EXPECT_EQ(Find<QPushButton>(dialog, id)->text(), QLatin1String(text));
    EXPECT_TRUE(dialog.m_rectangles == MCMaskRectangles{});
}

TEST(BatchAnonDialog, RunListsTheFilesAndWritesTheLog)
{
    REQUIRE_TREE();
    anontest::Scope scope;
    const QString top = CopyTree(scope.dir);
    MCDlgBatchAnon dialog;
    // Stands in for the folder chooser. It returns the path without the final '/', and the field
    // is then expected to show it with one.
    dialog.m_browser = [&](const QString&) { return top.chopped(1); };
    dialog.show();
    Click(dialog, 1330);
    EXPECT_EQ(Find<QLineEdit>(dialog, 1100)->text(), top);
    // Create DICOMDIR starts on, so one click turns it off and the copies get "_anon" names.
    Click(dialog, 1477);   // plain mode
    Click(dialog, 1);
    const QStringList lines = Find<QPlainTextEdit>(dialog, 1167)->toPlainText().split('\n');
    // The list shows the inputs of the files written, not their outputs.
    EXPECT_EQ(lines, Prefixed(top, kImages, false));
    const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/batch");
    QDir().mkpath(folder);
    // The picture is only for looking at; no check depends on it.
    dialog.grab().save(folder + QStringLiteral("/batchanon.png"));

    const QByteArray bytes = vltest::ReadFileBytes(top + "logfile.txt");
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    // Skips the two bytes of the byte order mark and counts 16-bit units, not bytes. The cast
    // reads them in the machine's own order, which fits this little-endian mark on a little-endian
    // machine.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList log = text.split("\r\n");
    // Each of the 6 entries has four lines, the last one empty, and each line ends in CR LF.
    // Splitting therefore gives 24 parts and one empty part after the final line end, 25 in all.
    ASSERT_EQ(log.size(), 6 * 4 + 1);
    for (int i = 0; i < 6; ++i) {
        const QString in = top + kImages[i];
        const QString out = MakeAnonFileName(in);
        EXPECT_EQ(log[4 * i], QStringLiteral("Input file: %1 (%2 Bytes)").arg(in).arg(QFileInfo(in).size()));
        EXPECT_EQ(log[4 * i + 1], QStringLiteral("Output file: %1 (%2 Bytes)").arg(out).arg(QFileInfo(out).size()));
        // The prefix "Date of anonymizing: " is 21 characters long, so the rest of the line is the
        // date and time.
        EXPECT_TRUE(QDateTime::fromString(log[4 * i + 2].mid(21), "yyyy-MM-dd hh:mm:ss").isValid()) << log[4 * i + 2].toStdString();
        EXPECT_TRUE(log[4 * i + 2].startsWith("Date of anonymizing: "));
        EXPECT_EQ(log[4 * i + 3], QString());
    }

    // Log off: written to the profile at once, and an older log stays.
    Click(dialog, 1739);
    EXPECT_EQ(Setting("Create Anonymizing Log"), 0);
    vltest::WriteFileBytes(top + "logfile.txt", "older");
    // The copies from the first run are there now, so this run does ask. The answer must allow
    // overwriting or nothing would be listed.
    dialog.m_asker = [](const QString&, MCOverwritePrompt& a) { a.m_bYesToAll = 1; a.m_bNo = 0; };
    Click(dialog, 1);
    // Six lines and not twelve: the list starts anew with each run, and the "_anon" copies now in
    // the folder are left out because nothing in them changes.
    EXPECT_EQ(Find<QPlainTextEdit>(dialog, 1167)->toPlainText().split('\n').size(), 6);
    EXPECT_EQ(vltest::ReadFileBytes(top + "logfile.txt"), QByteArray("older"));

    // Closing is expected to hide the dialog and leave the folder in the profile for the next
    // start.
    Click(dialog, 2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "Batch Folder"), top);
}

// A missing folder and an empty one get different messages. After the first, the wrong path stays
// in the field and is selected, so typing replaces it.
TEST(BatchAnonDialog, InvalidDirectoryStartsNoRun)
{
    anontest::Scope scope;
    MCDlgBatchAnon dialog;
    dialog.show();
    Find<QLineEdit>(dialog, 1100)->setText(scope.dir.file("missing"));
    Click(dialog, 1);
    EXPECT_EQ(scope.prompt.shown, QStringList{"Information:Invalid Directory      "});
    EXPECT_EQ(Find<QLineEdit>(dialog, 1100)->selectedText(), scope.dir.file("missing"));
    Find<QLineEdit>(dialog, 1100)->setText(scope.dir.path());
    Click(dialog, 1);
    EXPECT_EQ(scope.prompt.shown.last(), "Information:Nothing to do      ");
}

TEST(BatchAnonDialog, CommandOpensTheDialog)
{
    anontest::Scope scope;
    VLRegisterAnonymizeCommands();
    const MCDialogFactory& factory = VLLauncherFactories()[vlshell::kCmdBatchAnonymize];
    ASSERT_TRUE(factory);
    // What the factory returns owns the dialog and lives until the end of this expression, so the
    // cast pointer is only tested here and must not be kept.
    EXPECT_TRUE(dynamic_cast<MCDlgBatchAnon*>(factory(nullptr).get()));
}

}  // namespace
