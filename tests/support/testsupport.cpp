/*
 * Runs outside programs under a time limit and lends tests folders, environment variables, a
 * locale and a file size limit that are put back afterwards. The Python, DICOM and file listing
 * helpers go through RunTool, whose exitCode stays at -1 unless the program ended by itself.
 * MissingTool and MissingPythonModules turn an absent program into a message naming its package,
 * and an empty message means it is there. Environment, locale and limits belong to the whole
 * process, so objects that change the same one must end in reverse order.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <vector>
#ifdef __linux__
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vltest {

// The name pointer is kept, not its text, so it must outlive the object. m_had is stored beside
// the value because a variable set to nothing must come back as empty, not unset.
ScopedEnv::ScopedEnv(const char* name, const char* value)
    : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
{
    if (value)
        qputenv(name, value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_saved);
    else
        qunsetenv(m_name);
}

ScratchDir::ScratchDir()
{
    QDir base(QDir::tempPath());
    // Id128 writes the UUID as 32 hex digits without braces or hyphens, so test programs running
    // at once get folders of their own.
    const QString name = "vltest-" + QUuid::createUuid().toString(QUuid::Id128);
    base.mkpath(name);
    m_path = base.filePath(name);
}

ScratchDir::~ScratchDir()
{
    // Setting the variable to an empty value is enough to keep the folders.
    if (!qEnvironmentVariableIsSet("VL_KEEP_SCRATCH")) QDir(m_path).removeRecursively();
}

bool HaveTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty() || QFile::exists(program);
}

bool InCI()
{
    // Blanks and case are dropped before the comparison, so " False " counts as not being in CI.
    const QByteArray ci = qgetenv("CI").trimmed().toLower();
    return !ci.isEmpty() && ci != "0" && ci != "false";
}

std::string PackageOf(const QString& toolOrModule)
{
    static const struct { const char* name; const char* package; } known[] = {
        {"dciodvfy", "dicom3tools"}, {"dcdirdmp", "dicom3tools"}, {"sqlite3", "sqlite3"},
        {"localedef", "libc-bin"},   {"/usr/bin/python3", "python3"}, {"python3", "python3"},
        {"pydicom", "python3-pydicom"}, {"numpy", "python3-numpy"}, {"PIL", "python3-pil"}, {"scipy", "python3-scipy"},
        {"ip", "iproute2"},          {"Orthanc", "orthanc"},        {"lxml", "python3-lxml"},
        {"pdfinfo", "poppler-utils"}, {"pdftoppm", "poppler-utils"}, {"pdftotext", "poppler-utils"},
        {"tiffinfo", "libtiff-tools"}, {"vtk", "python3-vtk9"}, {"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"},
    };
    // Takes what follows the last slash, so "/opt/bin/sqlite3" finds the "sqlite3" entry; a name
    // without a slash stays whole.
    const QString name = toolOrModule.section('/', -1);
    for (const auto& k : known)
        if (toolOrModule == QLatin1String(k.name) || name == QLatin1String(k.name)) return k.package;
    // dcmtk's programs all start with "dcm" (storescu and friends aside), gdcm's with "gdcm".
    if (name.startsWith("gdcm")) return "libgdcm-tools";
    if (name.startsWith("dcm") || name.endsWith("scu") || name.endsWith("scp") || name == "img2dcm") return "dcmtk";
    // This text ends up inside the parentheses of MissingTool's message, where it tells whoever
    // reads the test log that the table lacks the program.
    return "unknown: add it to scripts/deps.sh";
}

std::string MissingTool(const QString& program)
{
    if (HaveTool(program)) return {};
    return "tool not installed: " + program.toStdString() + " (Debian package " + PackageOf(program) + ")";
}

std::string MissingPythonModules(std::initializer_list<const char*> modules)
{
    QStringList names;
    for (const char* m : modules) names << QString::fromLatin1(m);
    // The script imports the modules one by one and prints the names that fail, including an
    // installed module that raises while loading. It still exits with 0 then, so another exit code
    // means the interpreter itself failed.
    const ToolResult r = RunPython(QStringLiteral("import importlib, sys\n"
                                                  "for m in sys.argv[1:]:\n"
                                                  "    try: importlib.import_module(m)\n"
                                                  "    except Exception: print(m)\n"),
                                   names);
    // The blank keeps the result non-empty even when python3 exists and printed no error; an empty
    // result would read as "everything imports".
    if (r.exitCode != 0) return MissingTool(QStringLiteral("/usr/bin/python3")) + " " + r.err.toStdString();
    std::string missing;
    for (const QByteArray& m : r.out.split('\n')) {
        const QString name = QString::fromLatin1(m.trimmed());
        if (name.isEmpty()) continue;
        if (!missing.empty()) missing += ", ";
        missing += name.toStdString() + " (Debian package " + PackageOf(name) + ")";
    }
    return missing.empty() ? missing : "python module not importable by /usr/bin/python3: " + missing;
}

#if defined(__SANITIZE_THREAD__) || (defined(__has_feature) && __has_feature(thread_sanitizer))
#define VL_TSAN_BUILD 1
#endif

#ifdef VL_TSAN_BUILD
// ThreadSanitizer follows fork(), not the clone QProcess starts children with
// (the child would run on the parent's memory, the sanitizer's state included):
// here children are forked, with their streams in files.
ToolResult RunToolForked(const QString& program, const QStringList& args, int timeoutMs,
                         const QByteArray& stdinData)
{
    ToolResult r;
    // execv does not search PATH, so a bare name is resolved here, before the fork.
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    QTemporaryDir dir;
    if (path.isEmpty() || !dir.isValid()) {
        const std::string missing = MissingTool(program);
        r.err = QByteArray::fromStdString(missing.empty() ? "could not start " + program.toStdString() : missing);
        return r;
    }
    // File names and arguments are prepared before fork(), because the child of a threaded process
    // should not allocate memory or take locks before execv.
    const QByteArray in = QFile::encodeName(dir.filePath("in")), out = QFile::encodeName(dir.filePath("out")),
                     err = QFile::encodeName(dir.filePath("err"));
    WriteFileBytes(dir.filePath("in"), stdinData);
    std::vector<QByteArray> words{QFile::encodeName(path)};
    for (const QString& a : args)
        words.push_back(a.toLocal8Bit());
    // argv points into the byte arrays of words, so words must stay unchanged until execv has run.
    std::vector<char*> argv;
    for (QByteArray& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fi = open(in.constData(), O_RDONLY);
        const int fo = open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int fe = open(err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves through _exit, which skips the exit handlers and the stream buffers
        // inherited from the test program; exit would flush buffered test output twice.
        if (fi < 0 || fo < 0 || fe < 0 || dup2(fi, 0) < 0 || dup2(fo, 1) < 0 || dup2(fe, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        r.err = "could not fork";
        return r;
    }
    int status = 0;
    QElapsedTimer timer;
    timer.start();
    // waitpid with WNOHANG gives 0 while the child runs. As the output goes to files, a child that
    // prints a lot cannot block on a full pipe during this polling.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (timer.elapsed() > timeoutMs) {
            kill(pid, SIGKILL);
            // Collects the killed child so that no zombie stays. exitCode is left at -1 and out
            // stays empty, but what reached standard error is returned.
            waitpid(pid, &status, 0);
            r.err = ReadFileBytes(dir.filePath("err"));
            return r;
        }
        usleep(2000);
    }
    r.out = ReadFileBytes(dir.filePath("out"));
    r.err = ReadFileBytes(dir.filePath("err"));
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}
#endif

ToolResult RunTool(const QString& program, const QStringList& args, int timeoutMs,
                   const QByteArray& stdinData)
{
#ifdef VL_TSAN_BUILD
    return RunToolForked(program, args, timeoutMs, stdinData);
#else
    ToolResult r;
    QProcess p;
    p.start(program, args);
    // Starting has its own limit of 10 seconds; timeoutMs counts from here on, not from the call.
    if (!p.waitForStarted(10000)) {
        // MissingTool is empty when the program exists but would not start, hence the second
        // wording.
        const std::string missing = MissingTool(program);
        r.err = QByteArray::fromStdString(missing.empty() ? "could not start " + program.toStdString() : missing);
        return r;
    }
    if (!stdinData.isEmpty()) p.write(stdinData);
    // Without this a program that reads standard input to its end would wait until the timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // Gives the kill up to 5 seconds to take effect before the QProcess is destroyed.
        p.waitForFinished(5000);
        r.err = p.readAllStandardError();
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    // After a crash exitCode() has no meaning, so a program ended by a signal is reported as -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
#endif
}

ToolResult RunPython(const QString& script, const QStringList& args, int timeoutMs)
{
    // With -c Python sets sys.argv[0] to "-c", so the first entry of args is sys.argv[1] in the
    // script.
    QStringList a{"-c", script};
    a += args;
    return RunTool("/usr/bin/python3", a, timeoutMs);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QSet<QString> FilesBelow(const QString& folder)
{
    // %P prints the path without the starting folder. The doubled backslash hands find the two
    // characters \n, which find itself turns into a line break.
    const ToolResult r = RunTool("find", {folder, "-type", "f", "-printf", "%P\\n"});
    QSet<QString> files;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.isEmpty()) files << QString::fromUtf8(line);
    return files;
}

bool WriteFileBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(bytes) == bytes.size();
}

QString SourceDir() { return QStringLiteral(VL_SOURCE_DIR); }
QString BuildDir() { return QStringLiteral(VL_BUILD_DIR); }

bool MakeFixturesOnce(const QString& root, const char* script)
{
    if (QFile::exists(root + QStringLiteral("/done"))) return true;
    // Allows ten minutes instead of the usual one.
    const ToolResult r = RunPython(QString::fromLatin1(script), {root}, 600000);
    if (r.exitCode != 0) std::fprintf(stderr, "could not make the fixtures in %s: %s\n", qPrintable(root), r.err.constData());
    return r.exitCode == 0;
}

namespace {
QStringList DciodvfyErrors(const QString& path)
{
    // Gives an empty list when dciodvfy cannot run, so a test has to require the tool before it
    // relies on the result.
    const ToolResult r = RunTool(QStringLiteral("dciodvfy"), {path});
    QStringList lines;
    for (const QByteArray& line : (r.out + r.err).split('\n'))
        if (line.startsWith("Error")) lines << QString::fromLatin1(line);
    return lines;
}
}  // namespace

QStringList DumpedDataSetLines(const QString& path)
{
    const ToolResult r = RunTool(QStringLiteral("dcmdump"), {QStringLiteral("-q"), path});
    QStringList lines;
    for (const QString& line : QString::fromUtf8(r.out).split('\n')) {
        // Trimming removes the indent of nested elements, so they are compared too. In
        // "(0008,0000) UL 100" the six characters from index 5 are ",0000)", which marks a group
        // length in whatever group.
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#') || t.startsWith(QLatin1String("(0002,")) ||
            t.mid(5, 6) == QLatin1String(",0000)"))
            continue;
        lines << t;
    }
    return lines;
}

QStringList NewDciodvfyErrors(const QString& saved, const QString& source)
{
    const QStringList before = DciodvfyErrors(source);
    QStringList added;
    // Compares by text, not by count: an error the source has once and the saved file twice is not
    // reported as new.
    for (const QString& e : DciodvfyErrors(saved))
        if (!before.contains(e)) added << e;
    return added;
}

ScriptFixtures::ScriptFixtures(const char* script)
{
    const ToolResult r = RunTool(QStringLiteral("/usr/bin/python3"),
                                 {SourceDir() + '/' + QString::fromLatin1(script), m_dir.path()}, 120000);
    m_made = r.exitCode == 0;
    // ADD_FAILURE lets the constructor carry on; the ASSERT macros return from the function, which
    // a constructor does not allow.
    if (!m_made) ADD_FAILURE() << "fixture script " << script << " failed: " << r.err.constData();
}

GermanLocale::GermanLocale()
{
    // The returned text may be overwritten by the next setlocale call, so it is copied into
    // m_saved before the locale changes.
    const char* old = std::setlocale(LC_ALL, nullptr);
    m_saved = old ? old : "C";
    m_oldLocPath = qgetenv("LOCPATH");
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        RunTool(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                              QStringLiteral("UTF-8"), m_scratch.file(QStringLiteral("de_DE.UTF-8"))});
        // glibc looks for a folder named after the locale below LOCPATH, so the compiled one is
        // found by the second setlocale.
        qputenv("LOCPATH", m_scratch.path().toLocal8Bit());
    }
    m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Qt carries its own locale data, so this works even when the C library has no German.
    // m_savedQt took the old default when it was constructed, before this line.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

GermanLocale::~GermanLocale()
{
    std::setlocale(LC_ALL, m_saved.c_str());
    QLocale::setDefault(m_savedQt);
    // A null array means LOCPATH was unset, while an empty one means it was set to nothing.
    if (m_oldLocPath.isNull())
        qunsetenv("LOCPATH");
    else
        qputenv("LOCPATH", m_oldLocPath);
}

bool GermanLocale::active() const
{
    // Checks what printf really writes, since a successful setlocale alone does not prove the
    // decimal comma.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    return m_active && std::strcmp(buffer, "0,5") == 0;
}

bool UnderFileSizeLimit(unsigned long long limit, const std::function<bool()>& action)
{
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return action();
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    // The signal is ignored before the limit drops and restored after it is raised again, as its
    // default action would end the test program.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit tight = saved;
    // Lowers the soft limit alone; an ordinary process could not raise a lowered hard limit again.
    tight.rlim_cur = static_cast<rlim_t>(limit);
    setrlimit(RLIMIT_FSIZE, &tight);
    const bool result = action();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    return result;
}

}  // namespace vltest
