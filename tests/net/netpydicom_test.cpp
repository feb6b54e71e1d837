// Identifiers against pydicom in the three modes: what we encode pydicom reads
// with the same values, and what pydicom encodes we decode to the same list.
#include "net/netdimse.h"
#include "support/pythonsuite.h"

#include <QFile>

namespace {

// Indexed by the encoding constants themselves (kModes[mode]), so the order must follow the values
// of kNetImplicitLE, kNetExplicitLE and kNetExplicitBE. The words are also file names, and the
// Python scripts compare against 'implicit' and 'big', so a spelling changed here must change
// there too.
const char* const kModes[] = {"implicit", "explicit", "big"};

// Reads every file named on the command line as a bare data set in its mode
// (the name's first word) and prints "gggg,eeee VR value" per element.
const char kReadScript[] = R"(
import sys
from pydicom.filebase import DicomFileLike
from pydicom.filereader import read_dataset
for path in sys.argv[1:]:
    mode = path.rsplit('/', 1)[-1].split('.')[0]
    with open(path, 'rb') as f:
        ds = read_dataset(DicomFileLike(f), mode == 'implicit', mode != 'big')
    print('#', mode)
    for el in ds:
        print('%04x,%04x %s %r' % (el.tag.group, el.tag.element, getattr(el.VR, "value", el.VR), el.value))
)";

// The length comes from the array, not from a terminator, so binary values with zero bytes in them
// pass whole.
MCNetField Field(uint16_t g, uint16_t e, const QByteArray& value)
{
    MCNetField f;
    f.Set(g, e, uint32_t(value.size()), value.constData(), ' ');
    return f;
}

// The same five elements that Script() sets in pydicom; a change to one needs the same change to
// the other. They are appended out of tag order, while pydicom writes a data set in ascending tag
// order, so the index by index comparison also needs the list to keep its fields sorted by tag.
MCNetFieldArray Numbers()
{
    MCNetFieldArray list;
    // Numbers are held little endian whatever encoding is set on the list later: 00 02 is 0x0200 =
    // 512. For the big endian mode Encode has to turn them round to match pydicom's bytes.
    list.Append(Field(0x0028, 0x0010, QByteArray("\x00\x02", 2)));                 // US 512
    list.Append(Field(0x0028, 0x0106, QByteArray("\xff\xff", 2)));                 // US or SS: 65535
    list.Append(Field(0x0018, 0x9087, QByteArray("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8)));  // FD 1.5
    list.Append(Field(0x0008, 0x1000, QByteArray()));  // AE, empty
    list.Append(Field(0x0020, 0x000D, "1.2.840.99.1"));
    return list;
}

// Search keys for BuildCFindIdentifier, whose values are looked for again in pydicom's output. The
// date range has 17 characters, so it also covers a value that is padded to even length and must
// read back without the pad.
MCNetFieldArray Values()
{
    MCNetFieldArray values;
    values.Append(Field(0x0010, 0x0010, "Doe^Jane"));
    values.Append(Field(0x0008, 0x0020, "20240101-20241231"));
    values.Append(Field(0x0020, 0x000D, "1.2.840.99.1"));
    return values;
}

}  // namespace

// Hands itself to the base as template argument and supplies the static Script(). The tests expect
// the script's implicit.dcm, explicit.dcm and big.dcm under s_dir.
class NetPydicom : public vltest::PythonFixtureSuite<NetPydicom> {
public:
    // pydicom's encodings of the Numbers() list, one file per mode.
    static const char* Script()
    {
        return R"(
import sys
from pydicom.dataset import Dataset
from pydicom.filebase import DicomBytesIO
from pydicom.filewriter import write_dataset
ds = Dataset()
ds.Rows = 512
ds.add_new(0x00280106, 'US', 65535)
ds.add_new(0x00189087, 'FD', 1.5)
ds.add_new(0x00081000, 'AE', '')
ds.StudyInstanceUID = '1.2.840.99.1'
for mode in ('implicit', 'explicit', 'big'):
    fp = DicomBytesIO()
    fp.is_implicit_VR = mode == 'implicit'
    fp.is_little_endian = mode != 'big'
    write_dataset(fp, ds)
    open(sys.argv[1] + '/' + mode + '.dcm', 'wb').write(fp.getvalue())
)";
    }
};

TEST_F(NetPydicom, PydicomEncodingsDecodeToOurList)
{
    if (FixturesMissing())
        return;
    for (uint8_t mode : {kNetImplicitLE, kNetExplicitLE, kNetExplicitBE}) {
        QFile f(s_dir->path() + '/' + kModes[mode] + ".dcm");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        MCNetFieldArray theirs(mode);
        ASSERT_TRUE(theirs.Decode(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size())));
        MCNetFieldArray ours = Numbers();
        ours.m_nEncoding = mode;
        // Fatal, because the loop below uses one index for both lists.
        ASSERT_EQ(theirs.m_fields.size(), ours.m_fields.size()) << kModes[mode];
        for (size_t i = 0; i < ours.m_fields.size(); ++i) {
            const MCNetField& a = *theirs.m_fields[i];
            const MCNetField& b = *ours.m_fields[i];
            EXPECT_EQ(a.m_nGroup, b.m_nGroup);
            EXPECT_EQ(a.m_nElement, b.m_nElement);
            // Zero characters are taken out of both texts, so that null padding does not count as
            // a difference.
            EXPECT_EQ(a.GetValueText().remove(QChar(0)), b.GetValueText().remove(QChar(0))) << kModes[mode] << i;
        }
        std::vector<uint8_t> encoded;
        ASSERT_TRUE(ours.Encode(encoded));
        // Byte equality also covers what the texts above cannot show: the VRs, the length fields,
        // the padding and the byte order.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size())), bytes)
            << kModes[mode];
    }
}

TEST_F(NetPydicom, OurIdentifiersReadBackInPydicom)
{
    if (FixturesMissing())
        return;
    QStringList files;
    for (uint8_t mode : {kNetImplicitLE, kNetExplicitLE, kNetExplicitBE}) {
        for (const char* kind : {"find", "numbers"}) {
            std::vector<uint8_t> bytes;
            if (kind[0] == 'f') {
                const auto d = MCNetCFindSCU::BuildCFindIdentifier(mode, "STUDY", Values());
                bytes.assign(d->m_pBuffer.get(), d->m_pBuffer.get() + d->m_nLength);
            } else {
                MCNetFieldArray list = Numbers();
                list.m_nEncoding = mode;
                ASSERT_TRUE(list.Encode(bytes));
            }
            // The reading script takes the mode from the text before the first dot, so
            // "big.numbers.ours" is read as big endian.
            const QString path = s_dir->path() + '/' + kModes[mode] + '.' + kind + ".ours";
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
            files << path;
        }
    }
    const vltest::ToolResult r = vltest::RunPython(kReadScript, files);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QString out = QString::fromLatin1(r.out);
    // The script prints "# " and the mode ahead of each data set, so every block starts with its
    // mode word and the blocks keep the order of files.
    const QStringList blocks = out.split("# ", Qt::SkipEmptyParts);
    ASSERT_EQ(blocks.size(), 6);
    for (int i = 0; i < 6; ++i) {
        const QString& block = blocks[i];
        // The inner loop above writes "find" before "numbers" for each mode, so blocks 0, 2 and 4
        // are identifiers and 1, 3 and 5 are number lists.
        if (i % 2 == 0) {
            EXPECT_TRUE(block.contains("0010,0010 PN 'Doe^Jane'")) << block.toStdString();
            EXPECT_TRUE(block.contains("0008,0020 DA '20240101-20241231'")) << block.toStdString();
            EXPECT_TRUE(block.contains("0008,0052 CS 'STUDY'")) << block.toStdString();
            EXPECT_TRUE(block.contains("0020,000d UI '1.2.840.99.1'")) << block.toStdString();
            // Values() has no Patient ID: the builder adds it as an empty key.
            EXPECT_TRUE(block.contains("0010,0020 LO ''")) << block.toStdString();
            // The twelve keys and the character set, which the STUDY level keeps too.
            EXPECT_TRUE(block.contains("0008,0005 CS ")) << block.toStdString();
            // Fourteen line ends: one for the mode line and thirteen for the elements, so an extra
            // or a lost key fails here.
            EXPECT_EQ(block.count('\n'), 14) << block.toStdString();
        } else {
            EXPECT_TRUE(block.contains("0028,0010 US 512")) << block.toStdString();
            EXPECT_TRUE(block.contains("0028,0106 US 65535")) << block.toStdString();
            EXPECT_TRUE(block.contains("0018,9087 FD 1.5")) << block.toStdString();
        }
    }
}
