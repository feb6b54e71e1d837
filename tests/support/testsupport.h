#pragma once
// Shared helpers of the test suites: scratch folders and the independent tools
// (dcmtk, gdcm, dicom3tools, pydicom) that make fixtures and check our output.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace vltest {

// Test names of a parameter table: the case's `name` with everything but letters and digits
// made '_' (gtest accepts no other characters).
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        std::string n;
        for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return n;
    }
};

// A fresh folder removed again when the object dies.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    QString path() const { return m_path; }           // no trailing '/'
    QString file(const QString& name) const { return m_path + '/' + name; }
private:
    QString m_path;
};

struct ToolResult {
    int exitCode = -1;      // -1: could not start or timed out
    QByteArray out;         // standard output
    QByteArray err;         // standard error
};

bool HaveTool(const QString& program);
// Runs a program with arguments, no shell; bounded by timeoutMs.
ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000,
                   const QByteArray& stdinData = {});
// Runs a Python snippet under /usr/bin/python3 (where Debian's pydicom and numpy live).
ToolResult RunPython(const QString& script, const QStringList& args = {}, int timeoutMs = 60000);
// Benchmark fixtures: runs the Python script (argv[1] = root) unless root/done exists; the
// script writes that marker last. False, with the script's errors on stderr, when it fails.
bool MakeFixturesOnce(const QString& root, const char* script);

QByteArray ReadFileBytes(const QString& path);
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
QString SourceDir();   // repository root

}  // namespace vltest

// Skips the running test when a peer tool is not installed (./test.sh installs them all).
#define VL_REQUIRE_TOOL(prog)                                                        \
    do {                                                                              \
        if (!vltest::HaveTool(prog)) GTEST_SKIP() << "tool not installed: " << prog;  \
    } while (0)
#define VL_REQUIRE_PYDICOM()                                                          \
    do {                                                                              \
        if (vltest::RunPython("import pydicom, numpy").exitCode != 0)                 \
            GTEST_SKIP() << "pydicom/numpy not importable by /usr/bin/python3";       \
    } while (0)
