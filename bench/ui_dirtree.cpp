// Expanding a folder of 1,000 sub-folders (one file each) and 10,000 files in the shown
// folder tree: listing, sorting, the child test of every sub-folder, the items and the
// repaint; beside `find DIR -maxdepth 2` over the same folder, which reads the same
// entries (goal: within 5 times find's time).
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

#include "besidepeer.h"
#include "support/testsupport.h"
#include "ui/dirtreectrl.h"

namespace {

// Measures how long the folder tree takes to expand one large folder, against a find process
// listing the same folder. main creates the folder, runs both benchmarks and prints their ratio
// against the limit of 5. Our side selects the parent folder first, so that the item to expand
// exists, then opens and closes that item in each round with only the opening on the clock.
const QString kRoot = QStringLiteral("/tmp/vl_bench_ui_dirtree");
// These counts must match the two loops of the script, as the item check after the timed loop adds
// them up.
constexpr int kFolders = 1000;
constexpr int kFiles = 10000;

// The multipliers share no factor with 1000 or 10000, so each number comes up exactly once but out
// of order: i = 1 makes Folder0919 and file07907.dat, i = 2 makes Folder0838 and File05814.DAT.
// Creation order therefore gives no help to sorting. Odd numbers get lower-case names and even
// ones mixed case, so no two names differ in case alone.
const char* const kMake = R"(
import os, sys
root = sys.argv[1]
big = os.path.join(root, 'big')
os.makedirs(big, exist_ok=True)
for i in range(1000):
    d = os.path.join(big, 'Folder%04d' % (i * 7919 % 1000))
    os.makedirs(d, exist_ok=True)
    open(os.path.join(d, 'inside.txt'), 'w').close()
for i in range(10000):
    open(os.path.join(big, ('file%05d.dat' if i % 2 else 'File%05d.DAT') % (i * 7907 % 10000)), 'w').close()
open(os.path.join(root, 'done'), 'w').close()
)";

QString BigFolder() { return kRoot + QStringLiteral("/big"); }

void BM_ExpandFolder_Ours(benchmark::State& state)
{
    MCDirTreeCtrl tree;
    tree.resize(400, 800);
    tree.show();
    if (!tree.DisplayTree() || !tree.SetSelectedPath(kRoot)) {
        state.SkipWithError("the fixture folder cannot be selected");
        return;
    }
    QTreeWidgetItem* parent = tree.currentItem();
    QTreeWidgetItem* big = nullptr;
    // The search covers direct children only, and a null parent falls through to the error below.
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == QLatin1String("big")) big = parent->child(i);
    if (!big) {
        state.SkipWithError("no item for the folder");
        return;
    }
    // Handles what is still pending from showing and selecting, so it does not fall into the first
    // round.
    QApplication::processEvents();
    int64_t items = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        big->setExpanded(true);
        tree.scrollToItem(big, QAbstractItemView::PositionAtTop);
        // repaint() paints at once, where update() would leave the painting until after the clock
        // has stopped.
        tree.viewport()->repaint();
        const auto end = std::chrono::steady_clock::now();
        // Read while the folder is still open; closing it and the painting that follows are not
        // timed.
        items = big->childCount();
        big->setExpanded(false);
        QApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Expects 1000 + 10000 = 11000 items, so a listing that is cut short cannot pass as a fast
    // one.
    if (items != kFolders + kFiles) state.SkipWithError("the expanded folder holds the wrong number of items");
    state.counters["items"] = double(items);
}

void BM_ExpandFolder_FindMaxdepth2(benchmark::State& state)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The time includes starting the process, not just the walk through the folder.
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        find.start(QStringLiteral("find"), {BigFolder(), QStringLiteral("-maxdepth"), QStringLiteral("2")});
        const bool ok = find.waitForFinished(60000) && find.exitCode() == 0;
        const auto end = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("find failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}


}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!vltest::MakeFixturesOnce(kRoot, kMake) || !vltest::HaveTool(QStringLiteral("find"))) return 1;
    BENCHMARK(BM_ExpandFolder_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    BENCHMARK(BM_ExpandFolder_FindMaxdepth2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
    BesidePeerReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const QByteArray what = QStringLiteral("expanding %1 folders and %2 files").arg(kFolders).arg(kFiles).toUtf8();
    PrintRatioLine(what.constData(), reporter.oursMs, "find -maxdepth 2", reporter.peerMs, 5.0);
    return 0;
}
