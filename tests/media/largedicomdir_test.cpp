// DICOMDIRs of 2,000 series under one study, written byte by byte at test
// time: they load at once (the series order is kept by placing each new
// series, not by sorting the whole list again), and the order is exactly the
// one of the original rule, which the test computes itself over the same keys.
#include "media/dicomdir.h"
#include "support/testsupport.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace {

// argv: path, mode ("offsets": records linked by offsets, "stored": all offsets
// 0, so the tree follows the stored order), numbering, seed. Writes one
// PATIENT, one STUDY and per series a SERIES and an IMAGE record, the series
// in a shuffled order; the image files exist on disk in lower case while the
// Referenced File IDs are upper case. Prints the series number text of each
// series in record order, then checks the file with pydicom.
const char* const kWriteDicomdir = R"PY(
import os, random, struct, sys
path, mode, numbering, seed = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
n = 2000
rnd = random.Random(seed)
if numbering == 'distinct':
    values = list(range(1, n + 1))
    rnd.shuffle(values)
    forms = ['%d', ' %d', '+%d', '%04d', '%d ', '%dA']
    numbers = [rnd.choice(forms) % v for v in values]
elif numbering == 'descending':
    numbers = ['%d' % v for v in range(n, 0, -1)]
else:  # few values, many repeats, texts that count as 0 or stop early
    pool = ['%d' % v for v in range(30)] + ['', 'x', '-3', ' 7', '7b', '+2', '007']
    numbers = [rnd.choice(pool) for _ in range(n)]

def el(group, element, vr, value):
    if isinstance(value, str):
        value = value.encode('ascii')
        if len(value) % 2:
            value += b'\0' if vr == 'UI' else b' '
    head = struct.pack('<HH2s', group, element, vr.encode())
    if vr in ('OB', 'SQ', 'UN', 'UT', 'OW'):
        return head + struct.pack('<HI', 0, len(value)) + value
    return head + struct.pack('<H', len(value)) + value

ul = lambda v: struct.pack('<I', v)

def record(kind, fields, nxt=0, lower=0):
    body = el(0x0004, 0x1400, 'UL', ul(nxt)) + el(0x0004, 0x1410, 'US', struct.pack('<H', 0xFFFF))
    body += el(0x0004, 0x1420, 'UL', ul(lower)) + el(0x0004, 0x1430, 'CS', kind)
    for f in fields:
        body += el(*f)
    return body

meta_body = (el(0x0002, 0x0001, 'OB', b'\0\1') + el(0x0002, 0x0002, 'UI', '1.2.840.10008.1.3.10')
             + el(0x0002, 0x0003, 'UI', '1.2.826.0.1.3680043.8.498.99') + el(0x0002, 0x0010, 'UI', '1.2.840.10008.1.2.1')
             + el(0x0002, 0x0012, 'UI', '1.2.826.0.1.3680043.8.498.1'))
meta = el(0x0002, 0x0000, 'UL', ul(len(meta_body))) + meta_body

folder = os.path.dirname(path)
os.makedirs(os.path.join(folder, 'images'), exist_ok=True)
def records(offsets):
    # offsets: the file position of each record, by index; 0 links nothing.
    o = lambda i: offsets[i] if mode == 'offsets' and i is not None else 0
    out = [record('PATIENT', [(0x0010, 0x0010, 'PN', 'MANY^SERIES'), (0x0010, 0x0020, 'LO', 'P1')], lower=o(1))]
    out.append(record('STUDY', [(0x0008, 0x0020, 'DA', '20240101'), (0x0020, 0x000D, 'UI', '1.2.3'),
                                (0x0020, 0x0010, 'SH', '1')], lower=o(2)))
    for k, number in enumerate(numbers):
        s = 2 + 2 * k
        nxt = s + 2 if k + 1 < n else None
        out.append(record('SERIES', [(0x0008, 0x0060, 'CS', 'CT'), (0x0020, 0x000E, 'UI', '1.2.3.%d' % k),
                                     (0x0020, 0x0011, 'IS', number)], nxt=o(nxt), lower=o(s + 1)))
        out.append(record('IMAGE', [(0x0004, 0x1500, 'CS', 'IMAGES\\IM%04d' % k),
                                    (0x0004, 0x1510, 'UI', '1.2.840.10008.5.1.4.1.1.2'),
                                    (0x0004, 0x1511, 'UI', '1.2.3.%d.1' % k), (0x0004, 0x1512, 'UI', '1.2.840.10008.1.2.1'),
                                    (0x0020, 0x0013, 'IS', '1')]))
    return out

def layout(offsets):
    start = 128 + 4 + len(meta)
    head = el(0x0004, 0x1130, 'CS', 'MANY') + el(0x0004, 0x1200, 'UL', ul(offsets[0] if mode == 'offsets' else 0))
    head += el(0x0004, 0x1202, 'UL', ul(offsets[0] if mode == 'offsets' else 0)) + el(0x0004, 0x1212, 'US', struct.pack('<H', 0))
    pos = start + len(head) + 12   # the sequence header
    items, where = [], []
    for body in records(offsets):
        where.append(pos)
        items.append(struct.pack('<HHI', 0xFFFE, 0xE000, len(body)) + body)
        pos += len(items[-1])
    data = head + el(0x0004, 0x1220, 'SQ', b''.join(items))
    return data, where

offsets = [0] * (2 + 2 * n)
data, offsets = layout(offsets)
data, again = layout(offsets)
assert again == offsets
open(path, 'wb').write(b'\0' * 128 + b'DICM' + meta + data)
for k in range(n):
    open(os.path.join(folder, 'images', 'im%04d' % k), 'wb').close()
for number in numbers:
    print('[%s]' % number)

import pydicom
ds = pydicom.dcmread(path)
assert len(ds.DirectoryRecordSequence) == 2 + 2 * n
if mode == 'offsets':
    # pydicom's own item positions: the links reach every series and image.
    at = {r.seq_item_tell: r for r in ds.DirectoryRecordSequence}
    patient = at[ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity]
    study = at[patient.OffsetOfReferencedLowerLevelDirectoryEntity]
    series, seen = at[study.OffsetOfReferencedLowerLevelDirectoryEntity], 0
    while True:
        assert series.DirectoryRecordType == 'SERIES'
        assert at[series.OffsetOfReferencedLowerLevelDirectoryEntity].DirectoryRecordType == 'IMAGE'
        seen += 1
        if not series.OffsetOfTheNextDirectoryRecord:
            break
        series = at[series.OffsetOfTheNextDirectoryRecord]
    assert (patient.DirectoryRecordType, study.DirectoryRecordType, seen) == ('PATIENT', 'STUDY', n)
)PY";

// One fixture to write and load. mode, numbering and seed go to kWriteDicomdir as its arguments
// after the path, so their spelling must match the strings the script compares with.
struct Case {
    const char* name;
    // Only "offsets" makes the script fill in record positions. Any other text leaves every link
    // 0, and the loader has to build the tree from the stored sequence of records.
    const char* mode;
    // "distinct" and "descending" are matched by name. Any other text, such as "repeats", falls to
    // the script's last branch, which draws from a small pool with duplicates, an empty text and
    // texts without a leading number.
    const char* numbering;
    // Fixes the shuffle and the random choices, so a failing case can be repeated exactly.
    // "descending" draws nothing at random, so its seed has no effect.
    int seed;
};

// Carries no state of its own; each Case gets a fresh folder inside the test body.
class LargeDicomDir : public ::testing::TestWithParam<Case> {};

// The original rule: append, then one exchange pass over the whole list.
std::vector<int> OldRuleOrder(const std::vector<int64_t>& keys)
{
    // Each entry pairs a key with its record index, because keys repeat and the index is what
    // names the series afterwards.
    std::vector<std::pair<int64_t, int>> list;
    // The pass runs after every append, as the result for equal keys depends on it. Each pass is
    // quadratic, so 2000 keys cost about 1.3 billion comparisons; more series make the test slow
    // quickly.
    for (size_t k = 0; k < keys.size(); ++k) {
        list.emplace_back(keys[k], int(k));
        // Equal keys do not keep their record order, so a stable sort is no replacement. Keys 5,
        // 5, 3 with indices 0, 1, 2: appending 3 swaps it with index 0, which lands at the end,
        // and since 5 < 5 is false it stays behind index 1. The result is 2, 1, 0, where a stable
        // sort gives 2, 0, 1.
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j)
                if (list[j].first < list[i].first)
                    std::swap(list[i], list[j]);
    }
    // Position i of the result holds the record index of the series expected there.
    std::vector<int> order;
    for (const auto& entry : list)
        order.push_back(entry.second);
    return order;
}

// Writes the fixture with Python, loads it, and compares each position with OldRuleOrder. Series k
// has UID 1.2.3.k and image IM followed by k in four digits, so one expected index settles the
// UID, number and file name at that position. With descending numbers position 0 must hold the
// last record, 1.2.3.1999.
TEST_P(LargeDicomDir, LoadsInTheOrderOfTheOriginalRule)
{
    VL_REQUIRE_PYDICOM();
    const Case& c = GetParam();
    vltest::ScratchDir dir;
    // The script also reads its own file back and asserts the record count and, in offsets mode,
    // the links. A badly formed fixture therefore gives a nonzero exit code here and is not
    // mistaken for a loader error.
    const vltest::ToolResult made = vltest::RunPython(
        kWriteDicomdir, {dir.file("DICOMDIR"), c.mode, c.numbering, QString::number(c.seed)}, 300000);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    std::vector<QString> numbers;
    // The brackets keep leading and trailing blanks and make an empty number visible as []. Lines
    // without both brackets, such as the empty piece after the last newline, are dropped.
    for (const QByteArray& line : made.out.split('\n'))
        if (line.startsWith('[') && line.endsWith(']'))
            numbers.push_back(QString::fromLatin1(line.mid(1, line.size() - 2)));
    // Every index in expected is used to read numbers below, so the count has to be right before
    // going on.
    ASSERT_EQ(numbers.size(), 2000u);

    CDicomDir dd;
    dd.LoadFile(dir.path(), "DICOMDIR");
    // The size checks are ASSERTs because the lines after them index into these lists.
    ASSERT_EQ(dd.m_patients.size(), 1u);
    ASSERT_EQ(dd.m_patients[0]->m_studies.size(), 1u);
    const CDicomDirStudy* study = dd.m_patients[0]->m_studies[0];
    ASSERT_EQ(study->m_series.size(), 2000u);
    EXPECT_EQ(dd.CountImages(), 2000u);

    // The keys are computed from the text as written, blanks included, with SeriesNumberValue. The
    // test thus pins the placing of series for given keys, not how a text becomes a number.
    std::vector<int64_t> keys;
    for (const QString& number : numbers)
        keys.push_back(SeriesNumberValue(number));
    const std::vector<int> expected = OldRuleOrder(keys);
    for (size_t i = 0; i < expected.size(); ++i) {
        const CDicomDirSeries* series = study->m_series[i];
        // Stops at the first wrong position, since one misplaced series would usually shift many
        // others and flood the output.
        ASSERT_EQ(series->GetSeriesInstanceUID(), QString("1.2.3.%1").arg(expected[i])) << "position " << i;
        // The fixture pads odd-length numbers with a blank and some forms carry blanks already, so
        // the comparison is with the trimmed text: " 7" is expected as "7".
        EXPECT_EQ(series->GetSeriesNumber(), numbers[size_t(expected[i])].trimmed());
        ASSERT_EQ(series->GetImageCount(), 1u);
        // Upper-case IDs name the lower-case files on disk.
        EXPECT_EQ(series->GetImageFileName(0), QString("images/im%1").arg(expected[i], 4, 10, QChar('0')));
        // On a case-sensitive file system this holds only if the path has the lower-case spelling
        // of the file on disk.
        EXPECT_TRUE(QFile::exists(series->GetImage(0)->GetFullPath()));
    }
    // A copy places the series again, in the same order.
    CDicomDir copy;
    copy.CopyFrom(dd);
    const CDicomDirStudy* copied = copy.m_patients[0]->m_studies[0];
    ASSERT_EQ(copied->m_series.size(), 2000u);
    // Placing an already ordered list moves nothing under the old rule, ties included, because no
    // new key is smaller than one before it. The copy can therefore be compared directly with the
    // source.
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(copied->m_series[i]->GetSeriesInstanceUID(), study->m_series[i]->GetSeriesInstanceUID()) << i;
}

// Distinct numbers have a single possible order, repeated ones exercise the handling of ties, and
// descending ones make every new series go to the front.
INSTANTIATE_TEST_SUITE_P(Cases, LargeDicomDir,
                         ::testing::Values(Case{"shuffled distinct numbers by offsets", "offsets", "distinct", 3},
                                           Case{"shuffled repeated numbers in stored order", "stored", "repeats", 5},
                                           Case{"descending numbers by offsets", "offsets", "descending", 0}),
                         vltest::CaseName());

}  // namespace
