#pragma once
// Shared setup of the tests of the batch jobs that write beside each file: the fixture folders
// of make_batch_jobs.py, fresh copies of them and a host that cancels on request.
#include <QDir>
#include <QSet>
#include <QString>
#include <QStringList>

#include "batch/batchjob.h"
#include "support/testsupport.h"

namespace jobtest {

inline const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_batch_jobs.py");
    return f;
}

#define REQUIRE_JOB_FIXTURES()          \
    do {                                \
        VL_REQUIRE_PYDICOM();           \
        VL_REQUIRE_TOOL("dcmcjpeg");    \
        VL_REQUIRE_TOOL("dcmdjpeg");    \
        VL_REQUIRE_TOOL("dcmdump");     \
        ASSERT_TRUE(jobtest::Fixtures().made()); \
    } while (0)

// A fresh copy of the fixture folder name in dir; returns it with a trailing '/'.
inline QString CopyFolder(const vltest::ScratchDir& dir, const QString& name)
{
    const QString target = dir.file(name);
    vltest::RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), jobtest::Fixtures().path() + '/' + name, target});
    return target + QLatin1Char('/');
}

// Sets Cancel once `after` files went into the list, as the progress dialog's button would.
class CancellingHost : public MCBatchJobHost {
public:
    explicit CancellingHost(int after = -1) : m_after(after) {}
    bool AddListLine(const QString& line) override
    {
        listed << line;
        return true;
    }
    bool Cancelled() override { return m_after >= 0 && listed.size() >= m_after; }
    QStringList listed;

private:
    int m_after;
};

// A run's options over folder with sub-folders; without an asker every question fails the test.
inline MCBatchJobOptions Options(const QString& folder, MCBatchWalkFilter take, bool prompt,
                                 MCOverwritePrompt::Asker asker = {}, bool sub = true)
{
    MCBatchJobOptions o;
    o.folder = folder;
    o.includeSubFolders = sub;
    o.overwritePrompt = prompt;
    o.take = std::move(take);
    o.asker = asker ? std::move(asker) : [](const QString& text, MCOverwritePrompt&) {
        ADD_FAILURE() << "unexpected question " << text.toStdString();
    };
    return o;
}

// The files below folder are those of before and the outputs (absolute paths) and no other:
// no temporary file of an unfinished write is left.
inline void ExpectFilesBelow(const QString& folder, const QSet<QString>& before, const QStringList& outputs)
{
    QSet<QString> expected = before;
    for (const QString& out : outputs)
        expected << out.mid(folder.size());
    EXPECT_EQ(vltest::FilesBelow(folder), expected);
}

}  // namespace jobtest
