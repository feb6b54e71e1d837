// Files read through the read-ahead window: elements straddling its edges,
// values longer than it, files ending at it, deflated data sets and values
// running past the end of the file. Each file is read in every file mode and
// compared with the same bytes parsed in memory (a path without a window),
// and its element list with dcmdump's.
#include "bytebuilder.h"
#include "dicom/parsesource.h"
#include "dicomfixtures.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

using vlbytes::Bytes;
using vlbytes::ImageStart;
using vlbytes::Part10;
using vlfix::DcmdumpRows;
using vlfix::OurRows;
using vlfix::ToString;

namespace {

enum class Mode { Read, HeaderOnly, FirstFrame, WholeFile };
constexpr Mode kFileModes[] = {Mode::Read, Mode::HeaderOnly, Mode::FirstFrame, Mode::WholeFile};
const char* const kModeNames[] = {"Read", "ReadHeaderOnly", "ReadFirstFrame", "ReadWholeFile"};

bool ReadFile(CDicomHeader& h, Mode mode, const QString& path)
{
    switch (mode) {
    case Mode::Read: return h.Read(path);
    case Mode::HeaderOnly: return h.ReadHeaderOnly(path);
    case Mode::FirstFrame: return h.ReadFirstFrame(path);
    case Mode::WholeFile: return h.ReadWholeFile(path);
    }
    return false;
}

// Short values as they are, long ones by their hash.
std::string Digest(const QByteArray& bytes)
{
    if (bytes.size() <= 32)
        return bytes.toHex().toStdString();
    return "md5:" + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

void DumpElement(std::string& out, const CDicomTag* t, int depth)
{
    out += QString::asprintf("%*s(%04x,%04x) %s s%u l%u f%u @%llu ", depth * 2, "", t->m_nGroup, t->m_nElement,
                             qPrintable(t->GetVR()), t->m_Value.m_nShortLength, t->m_Value.m_nLongLength,
                             t->GetFileValueLength(), static_cast<unsigned long long>(t->GetValueOffset()))
               .toStdString();
    out += Digest(t->GetValueByteArray()) + "\n";
    if (const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(t))
        for (size_t i = 0; i < pixels->GetFragmentCount(); ++i)
            out += Digest(QByteArray(reinterpret_cast<const char*>(pixels->GetFragment(i)),
                                     qsizetype(pixels->GetFragmentLength(i))))
                 + "\n";
    for (const CDicomTag* child : t->m_Items)
        DumpElement(out, child, depth + 1);
}

// Everything a read leaves: encoding, elements with values and file
// positions, trailing bytes; the pixel data element and what follows it only
// when asked for.
std::string Dump(const CDicomHeader& h, bool withPixelData = true)
{
    std::string out = QString::asprintf("explicit %d little %d meta %d\n", h.m_bExplicitVR, h.m_bLittleEndian,
                                        h.m_bHasMeta)
                          .toStdString();
    for (const CDicomTag* t : h)
        if (withPixelData || !(t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010 && !t->m_pParent))
            DumpElement(out, t, 0);
    if (withPixelData)
            out += Digest(QByteArray(reinterpret_cast<const char*>(h.m_pTrailingBytes), qsizetype(h.m_nTrailingLength)));
    return out;
}

bool ReadMemory(CDicomHeader& h, const QByteArray& bytes)
{
    return h.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
}

QByteArray Syntax(bool explicitVR, bool little)
{
    return !explicitVR ? "1.2.840.10008.1.2" : little ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2.2";
}

struct Layout {
    bool explicitVR = true;
    bool little = true;
    int shift = 0;   // bytes before each window edge at which an element starts
};

// A file whose elements meet the first read's edge and a later window's edge
// at the given shift: a filler ends shift bytes before the first read's end;
// a value that fits the window (so the window moves to it) is followed by
// 16-byte elements across its far edge; a defined-length sequence, a value
// longer than the window and pixel data with trailing bytes follow.
QByteArray BoundaryFile(const Layout& l)
{
    Bytes d;
    d.explicitVR = l.explicitVR;
    d.little = l.little;
    ImageStart(d).el(0x0029, 0x0010, "LO", "FILLER");
    const int header = l.explicitVR ? 12 : 8;
    const QByteArray meta = Part10(QByteArray(), Syntax(l.explicitVR, l.little));
    const qsizetype before = meta.size() + d.b.size() + header;
    d.el(0x0029, 0x1000, "OB", QByteArray(qsizetype(vlparse::kFirstReadBytes) - l.shift - before, '\x5A'));
    d.el(0x0029, 0x1001, "LT", "straddles the first read");
    // Read through the window: the window then starts at this value.
    const qsizetype inWindow = qsizetype(vlparse::kReadAheadBytes) - 16 * 8 - l.shift;
    d.el(0x0029, 0x1003, "OB", QByteArray(inWindow, '\x3C'));
    for (uint16_t e = 0x1010; e < 0x1030; ++e)
        d.el(0x0029, e, "LO", "ABCDEFGH");
    Bytes item;
    item.explicitVR = l.explicitVR;
    item.little = l.little;
    item.el(0x0008, 0x0100, "SH", "CODE01").el(0x0008, 0x0104, "LO", "meaning ");
    d.head(0x0029, 0x1040, "SQ", uint32_t(2 * (8 + item.b.size())));
    d.item(uint32_t(item.b.size())).raw(item.b).item(uint32_t(item.b.size())).raw(item.b);
    QByteArray longValue(qsizetype(vlparse::kReadAheadBytes) + 4000, '\0');
    for (qsizetype i = 0; i < longValue.size(); ++i)
        longValue[i] = char(i * 7);
    d.el(0x0029, 0x1100, "OB", longValue).el(0x0029, 0x1101, "LO", "after the long value");
    d.el(0x7FE0, 0x0010, "OB", QByteArray(16, '\x11'));
    return Part10(d.b, Syntax(l.explicitVR, l.little));
}

// Every file mode gives what the same bytes parsed in memory give, read or
// refused alike. The reads that stop at the pixel data (header-only, and
// the whole-file block) are held against the bytes before the pixel data of
// an uncompressed file, or the full read without it.
void ExpectSameAsInMemory(const QString& path, const QByteArray& bytes, bool compressed = false)
{
    CDicomHeader memory;
    const bool memoryOk = ReadMemory(memory, bytes);
    CDicomHeader header;
    bool headerOk = memoryOk;
    const qsizetype pixelTag = compressed ? -1 : std::max(bytes.lastIndexOf(QByteArray("\xE0\x7F\x10\x00", 4)),
                                                          bytes.lastIndexOf(QByteArray("\x7F\xE0\x00\x10", 4)));
    const CDicomHeader* headerReference = &memory;
    if (pixelTag > 0) {
        headerOk = ReadMemory(header, bytes.left(pixelTag));
        headerReference = &header;
    }
    for (Mode mode : kFileModes) {
        SCOPED_TRACE(kModeNames[int(mode)]);
        CDicomHeader h;
        const bool ok = ReadFile(h, mode, path);
        if (mode == Mode::HeaderOnly || mode == Mode::WholeFile) {
            ASSERT_EQ(ok, headerOk);
            if (ok) {
                ASSERT_EQ(Dump(h, false), Dump(*headerReference, false));
            }
        } else {
            ASSERT_EQ(ok, memoryOk);
            if (ok) {
                ASSERT_EQ(Dump(h), Dump(memory));
            }
        }
    }
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override { VL_REQUIRE_TOOL("dcmdump"); }
    vltest::ScratchDir m_dir;
};

}  // namespace

TEST_F(ReadAhead, ElementsAcrossWindowEdgesReadAsInMemoryAndAsDcmdump)
{
    const Layout layouts[] = {
        {true, true, 0},  {true, true, 2},  {true, true, 4},  {true, true, 6},   {true, true, 8},
        {true, true, 10}, {true, true, 12}, {true, true, 14}, {false, true, 2},  {false, true, 6},
        {false, true, 10}, {true, false, 4}, {true, false, 12},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(QString::asprintf("explicit %d little %d shift %d", l.explicitVR, l.little, l.shift)
                         .toStdString());
        const QByteArray bytes = BoundaryFile(l);
        const QString path = m_dir.file("boundary.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
        ExpectSameAsInMemory(path, bytes);
        CDicomHeader h;
        ASSERT_TRUE(h.ReadHeaderOnly(path));
        EXPECT_EQ(ToString(OurRows(h, l.explicitVR)), ToString(vlfix::BeforePixelData(DcmdumpRows(path, l.explicitVR))));
    }
}

TEST_F(ReadAhead, FilesEndingAtOrBeforeTheFirstReadsEnd)
{
    for (const int size : {100, int(vlparse::kFirstReadBytes) - 2, int(vlparse::kFirstReadBytes),
                           int(vlparse::kFirstReadBytes) + 2}) {
        SCOPED_TRACE(size);
        Bytes d;
        ImageStart(d);
        const qsizetype fixed = Part10(d.b, Syntax(true, true)).size() + 12 + 12 + 16;
        if (size > fixed)
            d.el(0x0029, 0x1000, "OB", QByteArray(size - fixed, '\x42'));
        d.el(0x7FE0, 0x0010, "OB", QByteArray(16, '\x22'));
        const QByteArray bytes = Part10(d.b, Syntax(true, true));
        if (size > fixed) {
            ASSERT_EQ(bytes.size(), size);
        }
        const QString path = m_dir.file("short.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
        ExpectSameAsInMemory(path, bytes);
        CDicomHeader h;
        ASSERT_TRUE(h.Read(path));
        EXPECT_EQ(ToString(OurRows(h, true)), ToString(DcmdumpRows(path, true)));
    }
}

TEST_F(ReadAhead, DeflatedDataSetsLargerThanTheFirstReadAndTheWindow)
{
    VL_REQUIRE_TOOL("dcmconv");
    // Random bytes do not deflate: the compressed data set is about as long as they are.
    for (const int random : {30000, 100000}) {
        SCOPED_TRACE(random);
        QByteArray noise(random, '\0');
        QRandomGenerator rng{quint32(random)};
        for (char& c : noise)
            c = char(rng.generate());
        Bytes d;
        ImageStart(d).el(0x0029, 0x0010, "LO", "NOISE").el(0x0029, 0x1000, "OB", noise);
        d.el(0x0029, 0x1001, "LO", "after the noise").el(0x7FE0, 0x0010, "OB", QByteArray(16, '\x33'));
        const QString plain = m_dir.file("plain.dcm");
        const QString deflated = m_dir.file("deflated.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(plain, Part10(d.b, Syntax(true, true))));
        ASSERT_TRUE(vlfix::RunOk("dcmconv", {"+td", plain, deflated}));
        const QByteArray bytes = vltest::ReadFileBytes(deflated);
        ASSERT_GT(bytes.size(), random);
        ExpectSameAsInMemory(deflated, bytes, true);
        CDicomHeader h;
        ASSERT_TRUE(h.Read(deflated));
        EXPECT_EQ(h.FindTag(0x0029, 0x1000)->GetValueByteArray(), noise);
        EXPECT_EQ(ToString(OurRows(h, true)), ToString(DcmdumpRows(deflated, true)));
    }
}

TEST_F(ReadAhead, ValuesRunningPastTheEndOfTheFile)
{
    const QByteArray whole = BoundaryFile({true, true, 4});
    const qsizetype sequence = whole.indexOf(QByteArray("CODE01"));
    const qsizetype longValue = whole.indexOf(QByteArray("after the long value")) - 40000;
    const qsizetype cuts[] = {
        qsizetype(vlparse::kFirstReadBytes) - 100,   // inside the filler
        qsizetype(vlparse::kFirstReadBytes) + 2,     // inside the element at the first read's edge
        qsizetype(vlparse::kFirstReadBytes) + 30000, // inside the value the window moved to
        sequence,                                    // inside a defined-length sequence: kept so far
        longValue,                                   // inside the value longer than the window
        whole.size() - 6,                            // inside the pixel data
    };
    for (const qsizetype cut : cuts) {
        SCOPED_TRACE(cut);
        const QByteArray bytes = whole.left(cut);
        const QString path = m_dir.file("cut.dcm");
        ASSERT_TRUE(vltest::WriteFileBytes(path, bytes));
        ExpectSameAsInMemory(path, bytes);
    }
}
