// "NetTransfer.dat": what we write an independent struct reader decodes, what is damaged ends the
// loading without harm, and loading keeps only series whose folders still hold a DICOMDIR.
#include "net/nettransferlist.h"
#include "support/testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Prints the records as JSON lists of nine texts; fails on anything but whole records.
const char kReader[] = R"(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
(version,) = struct.unpack_from('<I', data, 0)
assert version == 1, version
pos, records = 4, []
while pos < len(data):
    fields = []
    for _ in range(9):
        (length,) = struct.unpack_from('<I', data, pos)
        assert length % 2 == 0 and length <= 8188, length
        fields.append(data[pos + 4:pos + 4 + length].decode('utf-16-le', 'surrogatepass'))
        pos += 4 + length
    records.append(fields)
assert pos == len(data)
print(json.dumps(records))
)";

// Field f of entry n reads "n-f", so Entry(2) has "2-3" in field 3 and a swapped field or record
// shows. The name brings in a surrogate pair and the study description a text of length zero.
MCNetTransfer Entry(int n, const QString& folder = QString())
{
    MCNetTransfer t;
    for (int f = 0; f < MCNetTransfer::kFieldCount; ++f)
        t.m_fields[std::size_t(f)] = QStringLiteral("%1-%2").arg(n).arg(f);
    t.Set(MCNetTransfer::PatientName, QStringLiteral("M\u00fcller \U0001F600 %1").arg(n));
    t.Set(MCNetTransfer::StudyDescription, QString());
    // Tests for null, not for empty: QString("") sets an empty folder, while the default argument
    // keeps the generated text.
    if (!folder.isNull())
        t.Set(MCNetTransfer::Folder, folder);
    return t;
}

// Compares the fields directly because the records' own == passes over the transfer date.
bool SameTexts(const std::vector<MCNetTransfer>& a, const std::vector<MCNetTransfer>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].m_fields != b[i].m_fields)
            return false;
    return true;
}

}  // namespace

TEST(NetTransferList, SavesTheNewestHundredOldestFirstAsAStructReaderReadsThem)
{
    vltest::ScratchDir dir;
    std::vector<MCNetTransfer> list;
    for (int n = 0; n < 130; ++n)
        list.push_back(Entry(n));
    // Texts are cut at 4094 UTF-16 units, the 8188 bytes that the reader script accepts at most.
    list[129].Set(MCNetTransfer::SeriesDescription, QString(5000, 'x'));
    // 4093 units and a surrogate pair make 4095. A cut at 4094 would keep half of the pair, so the
    // whole pair has to go and 4093 units remain.
    list[128].Set(MCNetTransfer::SeriesDescription, QString(4093, 'y') + QStringLiteral("\U0001F600"));
    const QString path = dir.file("NetTransfer.dat");
    ASSERT_TRUE(SaveNetTransferList(path, list));

    VL_REQUIRE_PYTHON();
    const vltest::ToolResult r = vltest::RunPython(kReader, {path});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray records = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(records.size(), 100);
    for (int i = 0; i < 100; ++i) {
        // Of 130 entries the last 100 are saved, so record i is entry 30 + i, and the two long
        // texts, in entries 128 and 129, are records 98 and 99.
        MCNetTransfer expected = list[std::size_t(30 + i)];
        if (i == 99) expected.Set(MCNetTransfer::SeriesDescription, QString(4094, 'x'));
        if (i == 98) expected.Set(MCNetTransfer::SeriesDescription, QString(4093, 'y'));  // the pair is not split
        const QJsonArray fields = records[i].toArray();
        ASSERT_EQ(fields.size(), MCNetTransfer::kFieldCount);
        for (int f = 0; f < MCNetTransfer::kFieldCount; ++f)
            EXPECT_EQ(fields[f].toString(), expected.m_fields[std::size_t(f)]) << "record " << i << " field " << f;
    }

    // The same expectation for our own decoder, so that writer and reader are each held against
    // it.
    std::vector<MCNetTransfer> expected(list.begin() + 30, list.end());
    expected[99].Set(MCNetTransfer::SeriesDescription, QString(4094, 'x'));
    expected[98].Set(MCNetTransfer::SeriesDescription, QString(4093, 'y'));
    EXPECT_TRUE(SameTexts(DecodeNetTransferList(vltest::ReadFileBytes(path)), expected));
}

TEST(NetTransferList, DamagedBytesEndTheListAfterItsWholeRecords)
{
    const std::vector<MCNetTransfer> three = {Entry(1), Entry(2), Entry(3)};
    const QByteArray bytes = EncodeNetTransferList(three);
    // Version and first record alone. Its size is therefore the offset in bytes at which the
    // second record begins.
    const QByteArray one = EncodeNetTransferList({Entry(1)});
    const auto withLength = [&](uint32_t length) {
        QByteArray b = bytes;
        // Lengths are stored little endian: 8190 is 0x1FFE and becomes FE 1F 00 00.
        const char le[4] = {char(length), char(length >> 8), char(length >> 16), char(length >> 24)};
        b.replace(one.size(), 4, QByteArray(le, 4));  // the first length of the second record
        return b;
    };
    // records says how many of the three entries survive: damage drops its own record and all
    // after it, and a wrong version drops everything. The 8190 case gets 9000 more bytes so that
    // the text does not run past the end and only the length limit can stop it.
    const struct {
        const char* name;
        QByteArray bytes;
        std::size_t records;
    } cases[] = {
        {"whole", bytes, 3},
        {"empty", QByteArray(), 0},
        {"short version", bytes.left(3), 0},
        {"version 2", QByteArray("\x02\x00\x00\x00", 4) + bytes.mid(4), 0},
        {"cut in a length", bytes.left(one.size() + 2), 1},
        {"cut in a text", bytes.left(bytes.size() - 1), 2},
        {"length past the end", withLength(0xFFFFFFF0u), 1},
        {"length of 8190", withLength(8190) + QByteArray(9000, 'a'), 1},
    };
    for (const auto& c : cases) {
        const std::vector<MCNetTransfer> got = DecodeNetTransferList(c.bytes);
        EXPECT_TRUE(SameTexts(got, std::vector<MCNetTransfer>(three.begin(), three.begin() + long(c.records)))) << c.name;
    }
}

TEST(NetTransferList, LoadKeepsSeriesWithADicomdirAndReplacesEqualEntries)
{
    vltest::ScratchDir dir;
    const QString kept = dir.file("kept/");
    ASSERT_TRUE(QDir().mkpath(kept));
    ASSERT_TRUE(vltest::WriteFileBytes(kept + "DICOMDIR", "x"));
    // This folder exists but holds no DICOMDIR, so entry 2 must be dropped although its path is
    // valid.
    ASSERT_TRUE(QDir().mkpath(dir.file("gone")));
    const QString path = dir.file("NetTransfer.dat");
    ASSERT_TRUE(SaveNetTransferList(path, {Entry(1, kept), Entry(2, dir.file("gone/")), Entry(3, QString("")), Entry(4, kept)}));

    // Equal to the saved entry 1 in all but the date, which the comparison ignores, so loading
    // treats the two as the same series.
    MCNetTransfer older = Entry(1, kept);
    older.Set(MCNetTransfer::TransferDate, "2001/01/01 00:00:00");
    std::vector<MCNetTransfer> list = {older, Entry(9, kept)};
    LoadNetTransferList(path, list);
    // The older entry 1 is gone, entry 9 stays in front, and the loaded entries follow in file
    // order. SameTexts also compares the date, so it proves that the saved entry replaced the
    // older one.
    EXPECT_TRUE(SameTexts(list, {Entry(9, kept), Entry(1, kept), Entry(4, kept)}));

    // A file that is not there leaves the list as it was.
    LoadNetTransferList(dir.file("missing.dat"), list);
    EXPECT_EQ(list.size(), 3u);
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(SaveNetTransferList(dir.file("no/such/folder/NetTransfer.dat"), list));
}
