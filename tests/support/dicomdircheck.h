#pragma once
// A DICOMDIR as the field's other readers take it (tests/support/check_dicomdir.py): dcmdump +M,
// dciodvfy, pydicom's FileSet and the files its valid Referenced File IDs name.
#include "support/testsupport.h"

#include <QString>
#include <QStringList>

namespace vltest {

struct DicomDirCheck {
    QStringList problems;   // one line each; empty when every reader is content
    int records = -1;       // records with a Referenced File ID; -1 when the check did not run
};

// baseline: a DICOMDIR whose dciodvfy errors are the input's, allowed in dicomdir too.
inline DicomDirCheck CheckDicomDir(const QString& dicomdir, const QString& baseline = {})
{
    QStringList args{SourceDir() + QStringLiteral("/tests/support/check_dicomdir.py"), dicomdir};
    if (!baseline.isEmpty()) args << baseline;
    const ToolResult r = RunTool(QStringLiteral("/usr/bin/python3"), args, 120000);
    DicomDirCheck check;
    for (const QString& line : QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("records ")))
            check.records = line.mid(8).toInt();
        else
            check.problems << line;
    }
    if (r.exitCode != 0 && check.problems.isEmpty())
        check.problems << QStringLiteral("check_dicomdir.py failed: ") + QString::fromUtf8(r.err);
    return check;
}

}  // namespace vltest

// The tools the check runs: fails under CI when one lacks, skips elsewhere.
#define VL_REQUIRE_DICOMDIR_CHECK()   \
    do {                              \
        VL_REQUIRE_TOOL("dcmdump");   \
        VL_REQUIRE_TOOL("dciodvfy");  \
        VL_REQUIRE_PYDICOM();         \
    } while (0)
