/*
 * Turns a custom mask list into its byte form and back, and carries those bytes to and from a
 * file. Writing encodes the whole list in memory before the file is touched. Reading loads the
 * whole file, checks the header, and fills a separate list that is moved into the caller's once
 * every record is in. Encoder and decoder rely on the same field order, so a change to one must be
 * made in the other.
 */
#include "imgcmd/masklistfile.h"

#include "imgcmd/maskgrid.h"
#include "platform/replacefile.h"

#include <QDir>
#include <QFile>

#include <cstdint>

namespace vlimgcmd {

namespace {

void PutInt(QByteArray& out, int32_t v)
{
    const uint32_t u = uint32_t(v);
    for (int i = 0; i < 4; ++i)
        out.append(char((u >> (8 * i)) & 0xFF));
}

// Needs four bytes from at onwards and does not check that itself; the size tests in
// DecodeMaskList keep its reads inside the array. The cast to uint8_t stops a byte such as 0xFF
// from spreading its sign over the higher bytes.
int32_t GetInt(const QByteArray& in, qsizetype at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= uint32_t(uint8_t(in[at + i])) << (8 * i);
    return int32_t(u);
}

bool InRange(int32_t v, int32_t low, int32_t high)
{
    return v >= low && v <= high;
}

}  // namespace

QByteArray EncodeMaskList(const MCMaskList& list)
{
    QByteArray out;
    out.reserve(kMaskListHeaderBytes + qsizetype(kMaskListRecordBytes) * list.Count());
    out.append("VV", 2);
    PutInt(out, 1);
    PutInt(out, list.sizeIndex);
    PutInt(out, list.mode);
    PutInt(out, list.Count());
    PutInt(out, list.thresholdCode);
    PutInt(out, list.percent);
    for (int n = 0; n < list.Count(); ++n) {
        for (int i = 0; i < kMaskGridCells; ++i)
            PutInt(out, list.weights[size_t(n) * kMaskGridCells + size_t(i)]);
        PutInt(out, list.divisors[size_t(n)]);
        PutInt(out, list.offsets[size_t(n)]);
    }
    return out;
}

MCMaskListRead DecodeMaskList(const QByteArray& bytes, MCMaskList& list)
{
    if (bytes.size() < kMaskListHeaderBytes)
        return MCMaskListRead::Ignored;
    // Lower case "vv" passes as well.
    if (QByteArray(bytes.constData(), 2).toUpper() != "VV" || GetInt(bytes, 2) != 1)
        return MCMaskListRead::Ignored;
    const int32_t size = GetInt(bytes, 6), mode = GetInt(bytes, 10), count = GetInt(bytes, 14);
    const int32_t threshold = GetInt(bytes, 18), percent = GetInt(bytes, 22);
    // The count must have its records begin inside the file; a file cut inside them still
    // empties the list below.
    const qint64 recordBytes = bytes.size() - kMaskListHeaderBytes;
    // With count 3 the last record begins 408 bytes into the records: 408 bytes there are ignored,
    // 500 give Truncated, and 612 or more load, with the bytes past 612 left unread. The product
    // is 64-bit, so a huge count cannot overflow it.
    if (!InRange(size, 0, kMaskSizeCount - 1) || !InRange(mode, 0, kMaskModeCount - 1) ||
        !InRange(threshold, 0, 2) || !InRange(percent, 0, 100) || count < 1 ||
        qint64(count - 1) * kMaskListRecordBytes >= recordBytes)
        return MCMaskListRead::Ignored;

    list.Clear();
    if (qint64(count) * kMaskListRecordBytes > recordBytes)
        return MCMaskListRead::Truncated;
    MCMaskList read;
    read.sizeIndex = size;
    read.mode = mode;
    read.thresholdCode = threshold;
    read.percent = percent;
    read.weights.resize(size_t(count) * kMaskGridCells);
    read.divisors.resize(size_t(count));
    read.offsets.resize(size_t(count));
    qsizetype at = kMaskListHeaderBytes;
    for (int32_t n = 0; n < count; ++n) {
        for (int i = 0; i < kMaskGridCells; ++i, at += 4)
            read.weights[size_t(n) * kMaskGridCells + size_t(i)] = GetInt(bytes, at);
        read.divisors[size_t(n)] = GetInt(bytes, at);
        read.offsets[size_t(n)] = GetInt(bytes, at + 4);
        at += 8;
    }
    list = std::move(read);
    return MCMaskListRead::Loaded;
}

MCMaskListRead ReadMaskListFile(const QString& path, MCMaskList& list)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return MCMaskListRead::CannotOpen;
    return DecodeMaskList(file.readAll(), list);
}

bool WriteMaskListFile(const QString& path, const MCMaskList& list)
{
    return WriteFileReplacing(path, EncodeMaskList(list));
}

QString MaskListFolderPart(const QString& path)
{
    // The slash stays in the result: "/a/b.cml" gives "/a/".
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString MaskListFolder(const QString& dataFolder)
{
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("CustomMasks"));
    QDir().mkpath(folder);
    return folder;
}

}  // namespace vlimgcmd
