#pragma once
// The console reporter of a benchmark that times ours beside one peer: it keeps the mean
// milliseconds of the run whose name holds "_Ours" and of the other one, for the ratio line.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

// Forces a file a peer wrote to disk, as our atomic replaces force theirs: the durable work
// then matches. False when the file cannot be opened or flushed.
inline bool FsyncPath(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

// Wall milliseconds of one call of f.
template <typename F>
double TimeMs(F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a peer tool to its end with its output discarded; true when it exited with 0 in time.
inline bool RunPeerQuietly(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, args);
    return p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class BesidePeerReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const double ms = r.real_accumulated_time / static_cast<double>(r.iterations) * 1000.0;
            if (r.benchmark_name().find("_Ours") != std::string::npos)
                oursMs = ms;
            else
                peerMs = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // Ours over the peer's; -1 without both figures.
    double Ratio() const { return oursMs > 0 && peerMs > 0 ? oursMs / peerMs : -1.0; }

    double oursMs = -1;
    double peerMs = -1;
};

// Runs the registered benchmarks beside the peer and prints the ratio line:
// "<what>: ours X ms, <peer> Y ms (ratio R, goal <= 1: met)".
inline void RunBesidePeer(const char* what, const char* peer)
{
    BesidePeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ratio = reporter.Ratio();
    std::printf("%s: ours %.1f ms, %s %.1f ms (ratio %.2f, goal <= 1: %s)\n", what, reporter.oursMs, peer,
                reporter.peerMs, ratio, ratio < 0 ? "not run" : ratio <= 1.0 ? "met" : "NOT MET");
}

// The console reporter of a benchmark that times several pairs: the mean milliseconds of every
// run by its name, for the ratio table printed after the run.
class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.iterations > 0)
                ms[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations) * 1000.0;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};
