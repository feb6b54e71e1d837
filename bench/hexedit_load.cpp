// The HEX Editor loading a 1 GiB file (the read and the copy kept for Reload) beside a plain
// read(2) of the same file plus a memcpy of it, from the page cache in the same run (goal:
// within 3 times); and the hex window painting its last screen beside its first (goal: no
// dearer, within 10% for noise). Then the peak resident memory (VmHWM, reset before the open)
// of opening the file, painting its first and last screens, typing one byte and Reload,
// beside the file's size (goal: within 1.1 times it). The file lives in /tmp and is deleted
// at the end.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/memory.h"
#include "support/peakmemory.h"
#include "ui/smallcontrols.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/wndhexeditor.h"

namespace {

const char* const kPath = "/tmp/vl_bench_hexedit_load.bin";
constexpr uint64_t kSize = 1ull << 30;

double g_loadMs = -1, g_readCopyMs = -1, g_firstMs = -1, g_lastMs = -1;
long g_peakKb = -1;

bool MakeFile()
{
    const int fd = ::open(kPath, O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0) return false;
    std::vector<uint8_t> chunk(64 << 20);
    uint32_t x = 12345;
    for (uint8_t& b : chunk) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    bool ok = true;
    for (uint64_t done = 0; ok && done < kSize; done += chunk.size())
        ok = ::write(fd, chunk.data(), chunk.size()) == ssize_t(chunk.size());
    return ::close(fd) == 0 && ok;
}

void BM_HexEditorOpensFile(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        MCDlgHexEditor dialog(nullptr, false, true);
        dialog.m_comboFile->setEditText(QString::fromLatin1(kPath));
        const auto start = std::chrono::steady_clock::now();
        dialog.OpenFile();
        const auto end = std::chrono::steady_clock::now();
        if (dialog.m_nBufferLength != kSize || dialog.m_wndHex->m_model.m_nSavedLength != kSize) {
            state.SkipWithError("the file was not loaded whole");
            return;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_loadMs = total * 1000.0 / double(state.iterations());
}

void BM_ReadPlusMemcpy(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto* data = static_cast<char*>(std::malloc(kSize));
        auto* copy = static_cast<char*>(std::malloc(kSize));
        const int fd = ::open(kPath, O_RDONLY);
        uint64_t done = 0;
        while (fd >= 0 && done < kSize) {
            const ssize_t n = ::read(fd, data + done, kSize - done);
            if (n <= 0) break;
            done += uint64_t(n);
        }
        if (fd >= 0) ::close(fd);
        std::memcpy(copy, data, kSize);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(copy[kSize - 1]);
        std::free(data);
        std::free(copy);
        if (done != kSize) {
            state.SkipWithError("short read");
            return;
        }
        const double seconds = std::chrono::duration<double>(end - start).count();
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_readCopyMs = total * 1000.0 / double(state.iterations());
}

// The window over the 1 GiB of bytes, painted at its first or its last scroll position.
void Paint(benchmark::State& state, bool last)
{
    auto* bytes = static_cast<uint8_t*>(VLAlloc(kSize));
    if (!bytes) {
        state.SkipWithError("no memory for the bytes");
        return;
    }
    // The same bytes on both screens, so that both draw the same glyphs.
    for (uint64_t i = 0; i < (1u << 20); ++i) bytes[i] = bytes[kSize - (1u << 20) + i] = uint8_t(i * 7);
    MCWndHexEditor window;
    window.resize(700, 800);
    window.show();
    QApplication::processEvents();
    window.SetData(bytes, kSize, false);
    window.ScrollToRow(last ? kSize / 16 : 0);
    QImage image(window.viewport()->size(), QImage::Format_RGB32);
    double fastest = 1e9;   // the goal compares the fastest paints: the least disturbed by other load
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QPainter painter(&image);
        window.PaintRows(painter, image.width(), image.height());
        painter.end();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        fastest = std::min(fastest, seconds * 1000.0);
        state.SetIterationTime(seconds);
    }
    (last ? g_lastMs : g_firstMs) = fastest;
    state.counters["first_row"] = double(window.m_model.FirstVisibleRow());
    window.SetData(nullptr, 0, false);
    VLFree(bytes);
}

// What a user does to a large file without editing much of it: open, look at both ends, type
// one byte, Reload. The peak growth of resident memory over the resident size before the open.
void BM_HexEditorPeakMemory(benchmark::State& state)
{
    for (auto _ : state) {
        MCDlgHexEditor dialog(nullptr, false, true);
        dialog.resize(900, 700);
        dialog.show();
        QApplication::processEvents();
        MCWndHexEditor& window = *dialog.m_wndHex;
        QImage image(window.viewport()->size(), QImage::Format_RGB32);
        auto paint = [&] {
            QPainter painter(&image);
            window.PaintRows(painter, image.width(), image.height());
        };
        const long before = long(StatusKiB(0, "VmRSS"));
        if (!ResetPeak() || before < 0) {
            state.SkipWithError("cannot reset the peak in /proc/self/clear_refs");
            return;
        }
        dialog.m_comboFile->setEditText(QString::fromLatin1(kPath));
        dialog.OpenFile();
        if (dialog.m_nBufferLength != kSize) {
            state.SkipWithError("the file was not loaded whole");
            return;
        }
        paint();
        window.ScrollToRow(kSize / 16);
        paint();
        window.m_model.m_nCaret = 0;
        window.m_model.OnChar('7');
        window.m_model.OnChar('f');
        dialog.OnReload();
        paint();
        g_peakKb = std::max(g_peakKb, long(StatusKiB(0, "VmHWM")) - before);
    }
    state.counters["peak_growth_MB"] = double(g_peakKb) / 1024.0;
}

void BM_PaintFirstScreen(benchmark::State& state) { Paint(state, false); }
void BM_PaintLastScreen(benchmark::State& state) { Paint(state, true); }

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!MakeFile()) {
        std::fprintf(stderr, "cannot write %s\n", kPath);
        QFile::remove(QString::fromLatin1(kPath));
        return 1;
    }
    // Both readers take the file from the page cache.
    {
        std::vector<char> buffer(64 << 20);
        const int fd = ::open(kPath, O_RDONLY);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
    BENCHMARK(BM_HexEditorOpensFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_ReadPlusMemcpy)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
    BENCHMARK(BM_HexEditorPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
    BENCHMARK(BM_PaintFirstScreen)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
    BENCHMARK(BM_PaintLastScreen)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    QFile::remove(QString::fromLatin1(kPath));
    if (g_loadMs > 0 && g_readCopyMs > 0)
        std::printf("1 GiB file: HEX Editor %.1f ms, read(2) + memcpy %.1f ms, ratio %.2f (goal <= 3): %s\n", g_loadMs,
                    g_readCopyMs, g_loadMs / g_readCopyMs, Verdict(g_loadMs <= 3 * g_readCopyMs));
    if (g_firstMs > 0 && g_lastMs > 0)
        std::printf("painting (fastest of 200): first screen %.3f ms, last screen %.3f ms, ratio %.2f (goal <= 1.10): %s\n", g_firstMs,
                    g_lastMs, g_lastMs / g_firstMs, Verdict(g_lastMs <= 1.10 * g_firstMs));
    if (g_peakKb >= 0) {
        const double fileMb = double(kSize) / (1 << 20), peakMb = double(g_peakKb) / 1024.0;
        std::printf("1 GiB file opened, both ends shown, one byte typed, Reload: peak resident growth (VmHWM) %.1f MB "
                    "for a %.0f MB file, ratio %.3f (goal <= 1.1): %s\n",
                    peakMb, fileMb, peakMb / fileMb, Verdict(peakMb <= 1.1 * fileMb));
    }
    return 0;
}
