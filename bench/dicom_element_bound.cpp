// Refusing a data set of one element more than a read makes (a million and one empty
// elements, 8 MB), from its file and from memory, beside the physical bound of reading the
// same bytes with read(2) and of one pass over them in memory, and beside the read of a data
// set at the bound, which makes its million elements as the refusal once did before it could
// refuse. The refusal now walks the element headers before it makes any element.
#include "besidepeer.h"
#include "dicom/dicomheader.h"
#include "dicom/parsesource.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kRoot = QStringLiteral("/tmp/vl_bench_dicom_element_bound");
QString g_path;
QByteArray g_bytes;
QByteArray g_atTheBound;

void Put16(QByteArray& b, uint16_t v)
{
    char c[2];
    qToLittleEndian(v, c);
    b.append(c, 2);
}

// An explicit VR little endian element with a 16-bit length field.
void Element(QByteArray& b, uint16_t group, uint16_t element, const char* vr, const QByteArray& value)
{
    Put16(b, group);
    Put16(b, element);
    b.append(vr, 2);
    Put16(b, uint16_t(value.size()));
    b += value;
}

// Preamble, meta group (its length and four elements), two elements, then empty (0019,1000) LO
// elements up to elements in all.
QByteArray MakeBytes(uint64_t elements)
{
    QByteArray meta;
    Put16(meta, 0x0002);
    Put16(meta, 0x0001);
    meta.append("OB\0\0", 4);
    char length[4];
    qToLittleEndian<quint32>(2, length);
    meta.append(length, 4);
    meta.append("\0\1", 2);
    Element(meta, 0x0002, 0x0002, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26));
    Element(meta, 0x0002, 0x0003, "UI", "1.2.3.4 ");
    Element(meta, 0x0002, 0x0010, "UI", QByteArray("1.2.840.10008.1.2.1\0", 20));
    QByteArray b(128, '\0');
    b += "DICM";
    qToLittleEndian<quint32>(quint32(meta.size()), length);
    Element(b, 0x0002, 0x0000, "UL", QByteArray(length, 4));
    b += meta;
    Element(b, 0x0008, 0x0016, "UI", QByteArray("1.2.840.10008.5.1.4.1.1.7\0", 26));
    Element(b, 0x0008, 0x0060, "CS", "OT");
    QByteArray empty;
    Element(empty, 0x0019, 0x1000, "LO", QByteArray());
    const uint64_t count = elements - 5 - 2;
    b.reserve(b.size() + qsizetype(count) * empty.size());
    for (uint64_t i = 0; i < count; ++i)
        b += empty;
    return b;
}

bool Prepare()
{
    QDir().mkpath(kRoot);
    g_path = kRoot + "/million-and-one.dcm";
    g_bytes = MakeBytes(vlparse::kMaxElementsRead + 1);
    g_atTheBound = MakeBytes(vlparse::kMaxElementsRead);
    QFile f(g_path);
    return f.open(QIODevice::WriteOnly) && f.write(g_bytes) == g_bytes.size();
}

void BM_RefuseFromFile_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomHeader h;
        if (h.Read(g_path)) {
            state.SkipWithError("the data set was read, not refused");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

// The same bytes from the page cache into a buffer: what any reader of the file pays.
void BM_ReadTheBytes_Bound(benchmark::State& state)
{
    QByteArray buffer(g_bytes.size(), Qt::Uninitialized);
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(g_path).constData(), O_RDONLY);
        qsizetype done = 0;
        while (fd >= 0 && done < buffer.size()) {
            const ssize_t got = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
            if (got <= 0)
                break;
            done += got;
        }
        if (fd >= 0)
            ::close(fd);
        if (done != buffer.size()) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

void BM_RefuseFromMemory_Ours(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomHeader h;
        if (h.ReadFromMemory(reinterpret_cast<const uint8_t*>(g_bytes.constData()), uint64_t(g_bytes.size()))) {
            state.SkipWithError("the data set was read, not refused");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

// One pass that looks at every 8-byte header of the block, as the refusal must.
void BM_SumTheHeaders_Bound(benchmark::State& state)
{
    for (auto _ : state) {
        uint64_t sum = 0;
        const auto* p = reinterpret_cast<const uint8_t*>(g_bytes.constData());
        for (qsizetype at = 0; at + 8 <= g_bytes.size(); at += 8)
            sum += qFromLittleEndian<quint32>(p + at);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * g_bytes.size());
}

// What refusing cost before: the million elements made (and deleted) first.
void BM_ReadAtTheBound_Made(benchmark::State& state)
{
    for (auto _ : state) {
        CDicomHeader h;
        if (!h.ReadFromMemory(reinterpret_cast<const uint8_t*>(g_atTheBound.constData()),
                              uint64_t(g_atTheBound.size()))) {
            state.SkipWithError("the data set at the bound was refused");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * g_atTheBound.size());
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (!Prepare())
        return 1;
    BENCHMARK(BM_RefuseFromFile_Ours)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_ReadTheBytes_Bound)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_RefuseFromMemory_Ours)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_SumTheHeaders_Bound)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_ReadAtTheBound_Made)->Unit(benchmark::kMillisecond);
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto ms = [&](const char* name) {
        const auto found = reporter.ms.find(name);
        return found == reporter.ms.end() ? -1.0 : found->second;
    };
    const double file = ms("BM_RefuseFromFile_Ours"), read = ms("BM_ReadTheBytes_Bound");
    const double memory = ms("BM_RefuseFromMemory_Ours"), pass = ms("BM_SumTheHeaders_Bound");
    const double made = ms("BM_ReadAtTheBound_Made");
    std::printf("Refusing a million and one elements from the file: ours %.2f ms, read(2) of its bytes %.2f ms "
                "(ratio %.1f)\n", file, read, file / read);
    std::printf("Refusing them from memory: ours %.2f ms, one pass over the headers %.2f ms (ratio %.1f)\n", memory,
                pass, memory / pass);
    // The goal: a refusal costs a small part of making the elements, which it cost before.
    constexpr double kGoal = 0.25;
    const double ratio = memory / made;
    std::printf("Refusing from memory beside making the million elements of a read at the bound: %.2f ms, %.2f ms "
                "(ratio %.2f, goal <= %.2f: %s)\n", memory, made, ratio, kGoal,
                memory < 0 || made < 0 ? "not run" : ratio <= kGoal ? "met" : "NOT MET");
    return 0;
}
