// Copy to folder over dcmmkdir file sets and hostile trees: layout kept, nothing written
// outside the chosen folder, runs that stop or fail write no DICOMDIR.
#include "media/copytofolder.h"
#include "media/dicomdir.h"
#include "media/dicomdirtree.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <unistd.h>

using namespace mediatest;
using vltest::FilesBelow;

namespace {

struct FakeHost : MCCopyToFolderHost {
    QStringList messages;
    QStringList questions;
    QStringList copied;                    // relative to the chosen folder
    QStringList dicomdirs;
    std::vector<MCReplaceAnswer> answers;  // in order; Yes when they run out
    int failAt = 0;                        // the n-th copy (from 1) fails
    int copies = 0;
    QString folder;

    void ShowError(const QString& text) override { messages << "E:" + text; }
    void ShowInformation(const QString& text) override { messages << "I:" + text; }
    MCReplaceAnswer AskReplace(const QString& text, bool) override
    {
        questions << text;
        if (answers.empty()) return MCReplaceAnswer::Yes;
        const MCReplaceAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    bool CopyFile(const QString& from, const QString& to) override
    {
        if (++copies == failAt) return false;
        copied << to.mid(folder.size());
        return CopyFilesWithShell(from, to);
    }
    void WriteDicomDir(const QString& f) override { dicomdirs << f; }
};

// A hand-made tree of one patient, study and series below folder: the series, for names the
// model would not read from a DICOMDIR.
CDicomDirSeries* OneSeriesTree(CDicomDir& dir, const QString& folder)
{
    dir.m_strFolder = folder;
    auto* patient = new CDicomDirPatient(&dir, nullptr);
    dir.m_patients.push_back(patient);
    auto* study = new CDicomDirStudy(patient, nullptr);
    patient->m_studies.push_back(study);
    auto* series = new CDicomDirSeries(study, nullptr);
    study->m_series.push_back(series);
    return series;
}


// Two patients; P1 has two studies (ST1 with two series), P2 one study of three images.
QList<FileSpec> Media()
{
    QList<FileSpec> files;
    auto add = [&](const char* path, const char* pid, const char* name, const char* study, const char* series,
                   const char* number, int instance) {
        FileSpec f;
        f.path = path;
        f.patientID = pid;
        f.patientName = name;
        f.studyUID = study;
        f.seriesUID = series;
        f.seriesNumber = number;
        f.instance = instance;
        files << f;
    };
    add("P1/ST1/SE1/IM1", "P1", "DOE^JOHN", "1.2.10", "1.2.10.1", "1", 1);
    add("P1/ST1/SE1/IM2", "P1", "DOE^JOHN", "1.2.10", "1.2.10.1", "1", 2);
    add("P1/ST1/SE2/IM1", "P1", "DOE^JOHN", "1.2.10", "1.2.10.2", "2", 1);
    add("P1/ST2/SE1/IM1", "P1", "DOE^JOHN", "1.2.20", "1.2.20.1", "5", 1);
    add("P2/ST1/SE1/IM1", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 1);
    add("P2/ST1/SE1/IM2", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 2);
    add("P2/ST1/SE1/IM3", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 3);
    return files;
}

class CopyToFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        VL_REQUIRE_TOOL("dcmmkdir");
        VL_REQUIRE_PYDICOM();
        m_src = m_dir.path() + "/src";
        m_dst = m_dir.path() + "/dst";
        ASSERT_TRUE(QDir().mkpath(m_dst));
        QString error;
        ASSERT_TRUE(WriteFiles(m_src, Media(), &error)) << error.toStdString();
        const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", m_src, "+D", m_src + "/DICOMDIR"});
        ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
        m_model.LoadFile(m_src + '/', "DICOMDIR");
        ASSERT_EQ(m_model.CountImages(), 7u);
        m_host.folder = m_dst + '/';
    }
    MCCopyResult Copy(MCTreeDicomDirItem item, const QString& to = QString())
    {
        return CopyDicomDirItemToFolder(m_model, &item, m_model.GetFolder(), to.isEmpty() ? m_dst : to, m_host);
    }
    // The patient whose name is given (the model orders patients its own way).
    int32_t PatientIndex(const char* name)
    {
        for (size_t i = 0; i < m_model.m_patients.size(); ++i)
            if (m_model.m_patients[i]->GetPatientName() == name) return int32_t(i);
        return -1;
    }

    vltest::ScratchDir m_dir;
    QString m_src, m_dst;
    CDicomDir m_model;
    FakeHost m_host;
};

}  // namespace

TEST_F(CopyToFolder, EachLevelKeepsTheLayoutAndAsksTheWriterForADicomDir)
{
    const int32_t p1 = PatientIndex("DOE^JOHN");
    EXPECT_EQ(Copy({1, p1, 0, 0, 0, m_model.m_patients[size_t(p1)]}), MCCopyResult::Copied);
    EXPECT_EQ(FilesBelow(m_dst), QSet<QString>({"P1/ST1/SE1/IM1", "P1/ST1/SE1/IM2", "P1/ST1/SE2/IM1", "P1/ST2/SE1/IM1"}));
    for (const QString& f : FilesBelow(m_dst))
        EXPECT_EQ(vltest::RunTool("cmp", {m_src + '/' + f, m_dst + '/' + f}).exitCode, 0) << f.toStdString();
    EXPECT_EQ(m_host.messages, QStringList({"I:The patient was copied successfully   "}));
    EXPECT_EQ(m_host.dicomdirs, QStringList({m_dst + '/'}));

    // Study and series of the other patient, then one image: only the image writes no DICOMDIR.
    m_host.messages.clear();
    const int32_t p2 = PatientIndex("ROE^JANE");
    EXPECT_EQ(Copy({2, p2, 0, 0, 0, nullptr}), MCCopyResult::Copied);
    EXPECT_EQ(Copy({3, p2, 0, 0, 0, nullptr}), MCCopyResult::Copied);   // all three exist now: Yes each
    EXPECT_EQ(m_host.questions.size(), 3);
    EXPECT_EQ(m_host.questions.front(), "The file P2/ST1/SE1/IM1 already exists.   \nReplace the existing file?");
    EXPECT_EQ(Copy({4, p2, 0, 0, 1, nullptr}), MCCopyResult::Copied);
    EXPECT_EQ(m_host.messages, QStringList({"I:The study was copied successfully   ", "I:The series was copied successfully   ",
                                            "I:The file was copied successfully   "}));
    EXPECT_EQ(m_host.dicomdirs.size(), 3);
    EXPECT_EQ(FilesBelow(m_dst).size(), 7);   // no temporary file left beside the replaced ones
    // The root copies nothing.
    EXPECT_EQ(Copy({0, 0, 0, 0, 0, nullptr}), MCCopyResult::Nothing);
}

TEST_F(CopyToFolder, TheOwnFolderIsRefusedHoweverItIsSpelled)
{
    ASSERT_EQ(symlink(m_src.toLocal8Bit().constData(), (m_dir.path() + "/link").toLocal8Bit().constData()), 0);
    for (const QString& to : {m_src, m_src + '/', m_dir.path() + "/link", m_dir.path() + "/./src/"}) {
        m_host.messages.clear();
        EXPECT_EQ(Copy({3, 0, 0, 0, 0, nullptr}, to), MCCopyResult::Refused) << to.toStdString();
        EXPECT_EQ(m_host.messages, QStringList({"E:The source and the destination are the same    "}));
    }
    EXPECT_TRUE(m_host.copied.isEmpty());
}

TEST_F(CopyToFolder, AFailedThirdCopyEndsTheRunWithoutDicomDir)
{
    const int32_t p1 = PatientIndex("DOE^JOHN");
    // Files after the failure are neither copied nor offered for replacement: the fourth in
    // the model's order exists already.
    QStringList order;
    for (const CDicomDirStudy* st : m_model.m_patients[size_t(p1)]->m_studies)
        for (const CDicomDirSeries* se : st->m_series)
            for (const CDicomDirImage* im : se->m_images) order << im->GetFileName();
    ASSERT_EQ(order.size(), 4);
    const QString fourth = m_dst + '/' + order[3];
    ASSERT_TRUE(QDir().mkpath(QFileInfo(fourth).path()));
    ASSERT_TRUE(vltest::WriteFileBytes(fourth, "old"));
    m_host.failAt = 3;
    EXPECT_EQ(Copy({1, p1, 0, 0, 0, nullptr}), MCCopyResult::Failed);
    EXPECT_EQ(m_host.copied.size(), 2);
    EXPECT_TRUE(m_host.questions.isEmpty());
    EXPECT_EQ(m_host.messages, QStringList({"E:Some files were not copied   "}));
    EXPECT_TRUE(m_host.dicomdirs.isEmpty());
    EXPECT_EQ(vltest::ReadFileBytes(fourth), "old");
}

TEST_F(CopyToFolder, ReplaceAnswersKeepSkipOrStop)
{
    const int32_t p2 = PatientIndex("ROE^JANE");
    ASSERT_TRUE(QDir().mkpath(m_dst + "/P2/ST1/SE1"));
    for (const char* f : {"IM1", "IM2", "IM3"})
        ASSERT_TRUE(vltest::WriteFileBytes(m_dst + "/P2/ST1/SE1/" + f, "old"));
    // A read-only old file is replaced too, by a rename: the old inode is not written through.
    QFile::setPermissions(m_dst + "/P2/ST1/SE1/IM1", QFile::ReadOwner);
    ASSERT_EQ(link((m_dst + "/P2/ST1/SE1/IM1").toLocal8Bit().constData(), (m_dir.path() + "/hard").toLocal8Bit().constData()), 0);
    m_host.answers = {MCReplaceAnswer::Yes, MCReplaceAnswer::No, MCReplaceAnswer::Cancel};
    EXPECT_EQ(Copy({3, p2, 0, 0, 0, nullptr}), MCCopyResult::Cancelled);
    EXPECT_EQ(m_host.questions.size(), 3);
    EXPECT_EQ(vltest::ReadFileBytes(m_dst + "/P2/ST1/SE1/IM1"), vltest::ReadFileBytes(m_src + "/P2/ST1/SE1/IM1"));
    EXPECT_EQ(vltest::ReadFileBytes(m_dir.path() + "/hard"), "old");
    EXPECT_EQ(vltest::ReadFileBytes(m_dst + "/P2/ST1/SE1/IM2"), "old");
    EXPECT_EQ(vltest::ReadFileBytes(m_dst + "/P2/ST1/SE1/IM3"), "old");
    EXPECT_TRUE(m_host.messages.isEmpty());   // Cancel: no summary
    EXPECT_TRUE(m_host.dicomdirs.isEmpty());

    // A single image asks Yes/No only; No ends the command.
    m_host.answers = {MCReplaceAnswer::No};
    EXPECT_EQ(Copy({4, p2, 0, 0, 2, nullptr}), MCCopyResult::Cancelled);
    EXPECT_EQ(vltest::ReadFileBytes(m_dst + "/P2/ST1/SE1/IM3"), "old");
}

TEST_F(CopyToFolder, HostileDicomDirsWriteNothingOutsideTheChosenFolder)
{
    // IDs with "..", an absolute ID and one through a symlinked folder leading out of the file set.
    const QString outside = m_dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(outside + "/in"));
    ASSERT_TRUE(QFile::copy(m_src + "/P2/ST1/SE1/IM1", outside + "/in/IM9"));
    ASSERT_EQ(symlink((outside + "/in").toLocal8Bit().constData(), (m_src + "/LINK").toLocal8Bit().constData()), 0);
    const char* const kHostile = R"PY(
import sys, pydicom
path, outside = sys.argv[1], sys.argv[2]
ds = pydicom.dcmread(path)
images = [r for r in ds.DirectoryRecordSequence if r.DirectoryRecordType == 'IMAGE']
images[0].ReferencedFileID = ['..', '..', 'outside', 'in', 'IM9']
images[1].ReferencedFileID = outside.replace('/', '\\') + '\\in\\IM9'
images[2].ReferencedFileID = ['LINK', 'IM9']
ds.save_as(path, write_like_original=True)
)PY";
    const vltest::ToolResult r = vltest::RunPython(kHostile, {m_src + "/DICOMDIR", outside});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    CDicomDir hostile;
    hostile.LoadFile(m_src + '/', "DICOMDIR");

    // The target has a symlinked folder leading out as well.
    const QString elsewhere = m_dir.path() + "/elsewhere";
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_EQ(symlink(elsewhere.toLocal8Bit().constData(), (m_dst + "/P1").toLocal8Bit().constData()), 0);
    // And a hand-made tree with the names the model would refuse to read.
    CDicomDir made;
    CDicomDirSeries* se = OneSeriesTree(made, m_src + '/');
    for (const QString& n : {QString("../outside/in/IM9"), outside + "/in/IM9", QString("LINK/IM9"),
                             QString("P2//ST1/SE1/IM1"), QString("P2/./ST1/SE1/IM1"), QString("P2/ST1/SE1/IM1") + QChar(0)})
        se->AddImageRecord(n, 0, nullptr);

    for (CDicomDir* dd : {&hostile, &made}) {
        for (size_t i = 0; i < dd->m_patients.size(); ++i) {
            MCTreeDicomDirItem item{1, int32_t(i), 0, 0, 0, nullptr};
            CopyDicomDirItemToFolder(*dd, &item, dd->GetFolder(), m_dst, m_host);
        }
    }
    EXPECT_EQ(FilesBelow(elsewhere), QSet<QString>());
    EXPECT_EQ(FilesBelow(outside), QSet<QString>({"in/IM9"}));
    EXPECT_EQ(FilesBelow(m_dir.path() + "/outside/in").size(), 1);
    for (const QString& f : FilesBelow(m_dst)) EXPECT_TRUE(f.startsWith("P2/")) << f.toStdString();
    EXPECT_TRUE(m_host.messages.contains("E:Some files were not copied   "));

    // A tree of absolute names (no root folder) is not copied at all.
    made.m_strFolder.clear();
    m_host.messages.clear();
    MCTreeDicomDirItem item{3, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(CopyDicomDirItemToFolder(made, &item, QString(), m_dst, m_host), MCCopyResult::Refused);
}

TEST(CopyFilesWithShell, RefusesEmptyPathsAndTheSourceItselfAndMakesFolders)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("a"), "bytes"));
    ASSERT_EQ(link(dir.file("a").toLocal8Bit().constData(), dir.file("same").toLocal8Bit().constData()), 0);
    EXPECT_FALSE(CopyFilesWithShell(QString(), dir.file("b")));
    EXPECT_FALSE(CopyFilesWithShell(dir.file("a"), QString()));
    EXPECT_FALSE(CopyFilesWithShell(dir.file("a"), dir.file("a")));
    EXPECT_FALSE(CopyFilesWithShell(dir.file("a"), dir.file("same")));   // a hard link is the file itself
    EXPECT_FALSE(CopyFilesWithShell(dir.file("missing"), dir.file("b")));
    EXPECT_FALSE(CopyFilesWithShell(dir.path(), dir.file("b")));
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("a")), "bytes");
    EXPECT_TRUE(CopyFilesWithShell(dir.file("a"), dir.file("x/y/b")));
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("x/y/b")), "bytes");
    EXPECT_EQ(QDir(dir.file("x/y")).entryList(QDir::Files | QDir::Hidden), QStringList({"b"}));
    // A full disk half-way leaves the old target and no temporary file.
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("big"), QByteArray(200000, 'x')));
    EXPECT_FALSE(vltest::UnderFileSizeLimit(100000, [&] { return CopyFilesWithShell(dir.file("big"), dir.file("x/y/b")); }));
    EXPECT_EQ(vltest::ReadFileBytes(dir.file("x/y/b")), "bytes");
    EXPECT_EQ(QDir(dir.file("x/y")).entryList(QDir::Files | QDir::Hidden), QStringList({"b"}));
}

TEST(CopyToFolderNames, ComponentsThatLeaveTheFolderAreRefused)
{
    for (const QString& bad : {QString(), QString("/etc/passwd"), QString("a/../../b"), QString(".."), QString("a//b"),
                               QString("a/./b"), QString("a/"), QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(IsConfinedRelativeName(bad)) << bad.toStdString();
    for (const QString& good : {QString("IM1"), QString("A/B/IM1"), QString("..a/b.."), QString(".hidden")})
        EXPECT_TRUE(IsConfinedRelativeName(good)) << good.toStdString();
}

namespace {

// Records the one-bar progress of a series-list copy; Cancel after the given number of files.
struct SeriesListHost : FakeHost {
    QStringList progress;
    int cancelAfter = -1;
    int tests = 0;
    void SetSeriesProgress(int number, int count) override { progress << QString("%1/%2").arg(number).arg(count); }
    bool Cancelled() override { return cancelAfter >= 0 && tests++ >= cancelAfter; }
};

}  // namespace

TEST_F(CopyToFolder, SelectedSeriesCopyInListOrderUnderOneBar)
{
    auto byUID = [this](const QString& uid) -> const CDicomDirSeries* {
        for (const CDicomDirPatient* p : m_model.m_patients)
            for (const CDicomDirStudy* st : p->m_studies)
                for (const CDicomDirSeries* se : st->m_series)
                    if (se->GetSeriesInstanceUID() == uid) return se;
        return nullptr;
    };
    // Rows in list order, here across patients: the second patient's series first.
    const std::vector<const CDicomDirSeries*> rows = {byUID("1.2.30.1"), byUID("1.2.10.2")};
    ASSERT_TRUE(rows[0] && rows[1]);
    SeriesListHost host;
    host.folder = m_dst + '/';
    EXPECT_EQ(CopyDicomDirSeriesToFolder(rows, m_model.GetFolder(), m_dst, host), MCCopyResult::Copied);
    EXPECT_EQ(host.copied, QStringList({"P2/ST1/SE1/IM1", "P2/ST1/SE1/IM2", "P2/ST1/SE1/IM3", "P1/ST1/SE2/IM1"}));
    EXPECT_EQ(FilesBelow(m_dst), QSet<QString>(host.copied.begin(), host.copied.end()));
    EXPECT_EQ(host.progress, QStringList({"1/2", "2/2"}));
    EXPECT_EQ(host.messages, QStringList({"I:Series was copied successfully   "}));
    EXPECT_EQ(host.dicomdirs, QStringList({m_dst + '/'}));

    // The own folder is refused before anything is asked or copied.
    SeriesListHost same;
    EXPECT_EQ(CopyDicomDirSeriesToFolder(rows, m_model.GetFolder(), m_src, same), MCCopyResult::Refused);
    EXPECT_EQ(same.messages, QStringList({"E:The source and the destination are the same    "}));
    EXPECT_TRUE(same.copied.isEmpty() && same.progress.isEmpty());

    // Each further run into a fresh folder of its own.
    auto runInto = [&](const char* name, SeriesListHost& host) {
        host.folder = m_dir.path() + '/' + name + '/';
        EXPECT_TRUE(QDir().mkpath(host.folder));
        return CopyDicomDirSeriesToFolder(rows, m_model.GetFolder(), host.folder, host);
    };
    // A failed second file: the rest of the run is skipped unasked, no DICOMDIR.
    SeriesListHost failing;
    failing.failAt = 2;
    EXPECT_EQ(runInto("fresh", failing), MCCopyResult::Failed);
    EXPECT_EQ(FilesBelow(failing.folder), QSet<QString>({"P2/ST1/SE1/IM1"}));
    EXPECT_EQ(failing.messages, QStringList({"E:Some series/files were not copied   "}));
    EXPECT_TRUE(failing.dicomdirs.isEmpty());

    // Cancel before the third file: no summary, no DICOMDIR.
    SeriesListHost cancelling;
    cancelling.cancelAfter = 2;
    EXPECT_EQ(runInto("other", cancelling), MCCopyResult::Cancelled);
    EXPECT_EQ(cancelling.copied.size(), 2);
    EXPECT_TRUE(cancelling.messages.isEmpty());
    EXPECT_TRUE(cancelling.dicomdirs.isEmpty());
}

TEST(CopySeriesToFolder, ABackslashInAFileNameIsPartOfThatName)
{
    // Legal on Linux: a file named "A\B" in the root is copied as that one name, no folder A made.
    vltest::ScratchDir dir;
    const QString src = dir.path() + "/src", dst = dir.path() + "/dst";
    ASSERT_TRUE(QDir().mkpath(src) && QDir().mkpath(dst + "/A"));
    ASSERT_TRUE(vltest::WriteFileBytes(src + "/A\\B", "bytes"));
    CDicomDir model;
    CDicomDirSeries* series = OneSeriesTree(model, src + '/');
    series->AddImageRecord("A\\B", 0, nullptr);
    FakeHost host;
    host.folder = dst + '/';
    EXPECT_EQ(CopyDicomDirSeriesToFolder({series}, model.GetFolder(), dst, host), MCCopyResult::Copied);
    EXPECT_EQ(FilesBelow(dst), QSet<QString>({"A\\B"}));
    EXPECT_EQ(vltest::ReadFileBytes(dst + "/A\\B"), "bytes");
}

// The folders a copy may make: none (Open Series), one level (Open Study), or any.
TEST(CopyToFolderNames, MissingFolderLevelsBeyondTheLimitFail)
{
    vltest::ScratchDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("src/IMG")) && QDir().mkpath(dir.file("src/A/B")) && QDir().mkpath(dir.file("dst")));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("src/IMG/0001"), "1"));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("src/A/B/0001"), "2"));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("src/X\\0001"), "3"));
    const struct {
        const char* name;
        int levels;
        bool ok;
    } cases[] = {{"IMG/0001", 0, false}, {"IMG/0001", 1, true}, {"A/B/0001", 1, false},
                 {"A/B/0001", -1, true}, {"X\\0001", 0, true}};
    for (const auto& c : cases) {
        QDir(dir.file("dst")).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.file("dst")));
        QString from, to;
        EXPECT_EQ(ConfinedCopyPaths(dir.file("src"), dir.file("dst"), c.name, &from, &to, c.levels), c.ok)
            << c.name << " " << c.levels;
        // A refused name leaves the target folder as it was.
        if (c.ok) {
            EXPECT_EQ(to, dir.file("dst/") + c.name);
        } else {
            EXPECT_TRUE(QDir(dir.file("dst")).isEmpty()) << c.name;
        }
    }
    // A backslash is part of the one name: no folder "X" below the target.
    QString from, to;
    ASSERT_TRUE(ConfinedCopyPaths(dir.file("src"), dir.file("dst"), "X\\0001", &from, &to, 0));
    ASSERT_TRUE(CopyFilesWithShell(from, to));
    EXPECT_EQ(FilesBelow(dir.file("dst")), QSet<QString>({"X\\0001"}));
}

TEST_F(CopyToFolder, ASeriesListStopsAtTheFirstFailureAndWritesNoDicomDir)
{
    std::vector<const CDicomDirSeries*> series;
    for (size_t n = 0; CDicomDirSeries* s = m_model.GetSeriesAt(n); ++n) series.push_back(s);
    ASSERT_EQ(series.size(), 4u);
    series.insert(series.begin() + 1, nullptr);   // a missing series is skipped
    // Make the targets of the last series exist: the failed run must not ask about them.
    const CDicomDirSeries* last = series.back();
    for (size_t i = 0; i < last->GetImageCount(); ++i)
        ASSERT_TRUE(QDir().mkpath(QFileInfo(m_dst + '/' + last->GetImageFileName(i)).path())
                    && vltest::WriteFileBytes(m_dst + '/' + last->GetImageFileName(i), "keep"));
    m_host.failAt = 2;
    EXPECT_EQ(CopySeriesListToFolder(series, m_model.GetFolder(), m_dst, -1, m_host), MCCopyResult::Failed);
    EXPECT_EQ(m_host.copies, 2);
    EXPECT_TRUE(m_host.questions.isEmpty());
    EXPECT_TRUE(m_host.dicomdirs.isEmpty());
    for (size_t i = 0; i < last->GetImageCount(); ++i)
        EXPECT_EQ(vltest::ReadFileBytes(m_dst + '/' + last->GetImageFileName(i)), "keep");

    // A complete run writes the DICOMDIR of the target; the summary is the caller's.
    FakeHost fresh;
    fresh.folder = m_dir.path() + "/dst2/";
    ASSERT_TRUE(QDir().mkpath(fresh.folder));
    EXPECT_EQ(CopySeriesListToFolder(series, m_model.GetFolder(), fresh.folder, 0, fresh), MCCopyResult::Failed)
        << "no folder level may be made: the DICOMDIR's sub-folders are missing";
    EXPECT_EQ(CopySeriesListToFolder(series, m_model.GetFolder(), fresh.folder, -1, fresh), MCCopyResult::Copied);
    EXPECT_EQ(fresh.dicomdirs, QStringList({fresh.folder}));
    EXPECT_TRUE(fresh.messages.isEmpty());
    EXPECT_EQ(FilesBelow(fresh.folder).size(), 7);
    EXPECT_EQ(CopySeriesListToFolder(series, m_src, m_src + '/', -1, fresh), MCCopyResult::Refused);
    EXPECT_EQ(fresh.messages.last(), "E:The source and the destination are the same    ");
}
