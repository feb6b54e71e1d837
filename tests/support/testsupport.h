#pragma once
// Shared helpers of the test suites: scratch folders and the independent tools
// (dcmtk, gdcm, dicom3tools, pydicom) that make fixtures and check our output.
#include <QByteArray>
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <cctype>
#include <functional>
#include <initializer_list>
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

// Sets an environment variable for the object's life (unsets it when value is null) and then
// puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const QString& value) : ScopedEnv(name, value.toLocal8Bit().constData()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

struct ToolResult {
    int exitCode = -1;      // -1: could not start or timed out
    QByteArray out;         // standard output
    QByteArray err;         // standard error
};

bool HaveTool(const QString& program);
// True when the environment variable CI is set to anything but "", "0" or "false": there
// every peer tool is installed, so a missing one fails the test instead of skipping it.
bool InCI();
// The Debian package that installs a program or a Python module (scripts/deps.sh installs them).
std::string PackageOf(const QString& toolOrModule);
// "tool not installed: dcmdump (Debian package dcmtk)"; empty when the program is there.
std::string MissingTool(const QString& program);
// The modules /usr/bin/python3 cannot import, named with their packages; empty when all import.
std::string MissingPythonModules(std::initializer_list<const char*> modules);
// Runs a program with arguments, no shell; bounded by timeoutMs. A program that cannot start
// gives exitCode -1 and an err naming it and its package.
ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs = 60000,
                   const QByteArray& stdinData = {});
// Runs a Python snippet under /usr/bin/python3 (where Debian's pydicom and numpy live).
ToolResult RunPython(const QString& script, const QStringList& args = {}, int timeoutMs = 60000);
// Benchmark fixtures: runs the Python script (argv[1] = root) unless root/done exists; the
// script writes that marker last. False, with the script's errors on stderr, when it fails.
bool MakeFixturesOnce(const QString& root, const char* script);
// Fixtures that a script of the source tree (a path below the repository root) writes into a
// scratch folder (its argv[1]) the first time a test program asks; a failed script fails the
// asking test with its errors, and made() stays false.
class ScriptFixtures {
public:
    explicit ScriptFixtures(const char* script);
    bool made() const { return m_made; }
    QString file(const char* name) const { return m_dir.file(QString::fromLatin1(name)); }
    QString path() const { return m_dir.path(); }
private:
    ScratchDir m_dir;
    bool m_made = false;
};

// The "Error" lines dciodvfy reports of a file that the source file did not have.
QStringList NewDciodvfyErrors(const QString& saved, const QString& source);
// The elements of a file as dcmdump lists them, one per line, without the file meta group and
// group lengths: what two files must share to hold the same data set.
QStringList DumpedDataSetLines(const QString& path);

QByteArray ReadFileBytes(const QString& path);
// Every file below folder, relative, as GNU find lists them.
QSet<QString> FilesBelow(const QString& folder);
// Runs action with writes of this process past limit bytes of a file failing (RLIMIT_FSIZE,
// SIGXFSZ ignored so that write() reports it): a disk that fills half-way. Its result.
bool UnderFileSizeLimit(unsigned long long limit, const std::function<bool()>& action);
bool WriteFileBytes(const QString& path, const QByteArray& bytes);
QString SourceDir();   // repository root
QString BuildDir();    // the build tree the tests belong to

// Switches the C library and Qt to German (decimal comma) for the object's life. Without an
// installed de_DE.UTF-8 it compiles one into a scratch folder with localedef.
class GermanLocale {
public:
    GermanLocale();
    ~GermanLocale();
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;
    // The C library really writes a decimal comma now.
    bool active() const;
    // Why it is not active, for the skip or failure.
    static constexpr const char* kMissing =
        "no German locale: localedef (Debian package libc-bin) needs de_DE and UTF-8 (Debian package locales)";

private:
    ScratchDir m_scratch;
    std::string m_saved;
    QByteArray m_oldLocPath;
    QLocale m_savedQt;
    bool m_active = false;
};

}  // namespace vltest

// What every test does when something it needs is missing: fails under CI (where ./test.sh
// has installed everything), skips elsewhere. msg may be a << chain.
#define VL_SKIP_OR_FAIL(msg)                                                          \
    do {                                                                              \
        if (vltest::InCI())                                                           \
            GTEST_FAIL() << msg << " (CI is set, so this fails instead of skipping)"; \
        else                                                                          \
            GTEST_SKIP() << msg;                                                      \
    } while (0)
#define VL_REQUIRE_TOOL(prog)                                                         \
    do {                                                                              \
        const std::string vlMissing_ = vltest::MissingTool(prog);                     \
        if (!vlMissing_.empty()) VL_SKIP_OR_FAIL(vlMissing_);                         \
    } while (0)
// Python modules under /usr/bin/python3, by import name: VL_REQUIRE_PYTHON("pydicom", "PIL").
#define VL_REQUIRE_PYTHON(...)                                                        \
    do {                                                                              \
        const std::string vlMissing_ = vltest::MissingPythonModules({__VA_ARGS__});   \
        if (!vlMissing_.empty()) VL_SKIP_OR_FAIL(vlMissing_);                         \
    } while (0)
#define VL_REQUIRE_PYDICOM() VL_REQUIRE_PYTHON("pydicom", "numpy")
