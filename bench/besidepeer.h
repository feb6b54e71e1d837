#pragma once
// What the benchmarks that time ours beside a peer share: the peer's flush, the wall clock, a
// quiet peer run, and reporters whose ratio lines read the median of each side's repetitions.
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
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

// Collects the milliseconds per iteration of every repetition of each benchmark, by its name
// without an aggregate's suffix, so that a ratio line reads the median of the repetitions of
// each side whatever --benchmark_repetitions says (the mean, deviation and cv rows are never
// read; the median row stands in only when --benchmark_report_aggregates_only hides the runs).
class MedianCollector : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            const double ms = r.real_accumulated_time / static_cast<double>(r.iterations) * 1000.0;
            const std::string name = r.run_name.str();
            if (r.run_type == Run::RT_Iteration)
                m_reps[name].push_back(ms);
            else if (r.aggregate_name == "median" && r.aggregate_unit == benchmark::kTime)
                m_medianRows[name] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The median of the named benchmark's repetitions (its full name, as the console prints
    // its runs); -1 when it did not run.
    double Median(const std::string& name) const
    {
        const auto reps = m_reps.find(name);
        if (reps != m_reps.end()) return MedianOf(reps->second);
        const auto row = m_medianRows.find(name);
        return row != m_medianRows.end() ? row->second : -1.0;
    }
    // The same of the first benchmark (by name) whose name holds part.
    double MedianOfNameWith(const std::string& part) const
    {
        for (const std::string& name : Names())
            if (name.find(part) != std::string::npos) return Median(name);
        return -1.0;
    }
    // Every benchmark that gave a figure, by name.
    std::vector<std::string> Names() const
    {
        std::map<std::string, bool> all;
        for (const auto& [name, reps] : m_reps) all[name] = true;
        for (const auto& [name, ms] : m_medianRows) all[name] = true;
        std::vector<std::string> names;
        for (const auto& [name, unused] : all) names.push_back(name);
        return names;
    }

    static double MedianOf(std::vector<double> values)
    {
        if (values.empty()) return -1.0;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }

private:
    std::map<std::string, std::vector<double>> m_reps;
    std::map<std::string, double> m_medianRows;
};

// The console reporter of a benchmark that times ours beside one peer: the median milliseconds
// of the run whose name holds "_Ours" and of the other one, for the ratio line.
class BesidePeerReporter : public MedianCollector {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        MedianCollector::ReportRuns(runs);
        for (const std::string& name : Names()) {
            if (name.find("_Ours") != std::string::npos)
                oursMs = Median(name);
            else
                peerMs = Median(name);
        }
    }
    // Ours over the peer's; -1 without both figures.
    double Ratio() const { return oursMs > 0 && peerMs > 0 ? oursMs / peerMs : -1.0; }

    double oursMs = -1;
    double peerMs = -1;
};

// Prints the ratio line "<what>: ours X ms, <peer> Y ms (ratio R, goal <= G: met)" of two
// medians (-1 for a side that did not run).
inline void PrintRatioLine(const char* what, double oursMs, const char* peer, double peerMs, double goal)
{
    const double ratio = oursMs > 0 && peerMs > 0 ? oursMs / peerMs : -1.0;
    std::printf("%s: ours %.1f ms, %s %.1f ms (ratio %.2f, goal <= %g: %s)\n", what, oursMs, peer, peerMs, ratio, goal,
                ratio < 0 ? "not run" : ratio <= goal ? "met" : "NOT MET");
}

// Runs the registered benchmarks beside the peer and prints the ratio line (goal <= 1).
inline void RunBesidePeer(const char* what, const char* peer)
{
    BesidePeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatioLine(what, reporter.oursMs, peer, reporter.peerMs, 1.0);
}

// The console reporter of a benchmark that times several pairs: the median milliseconds of
// every run by its name, for the ratio table printed after the run.
class PairReporter : public MedianCollector {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        MedianCollector::ReportRuns(runs);
        for (const std::string& name : Names()) ms[name] = Median(name);
    }
    std::map<std::string, double> ms;
};
