// Hostile and broken inputs: every read mode returns false (or a true prefix
// of the data set) and never reads past the data or crashes. The sanitizer
// build runs these too.
#include "bytebuilder.h"
#include "dicom/dicomheader.h"
#include "dicom/tagdump.h"
#include "platform/memory.h"
#include <QFileInfo>
#include <functional>
#include "dicomfixtures.h"
#include "support/testsupport.h"
#include <random>
#include <set>
#include <zlib.h>

using vlbytes::Bytes;
using vlbytes::ImageStart;
using vlbytes::Part10;
using namespace vlfix;

namespace {

bool FromMemory(CDicomHeader& h, const QByteArray& bytes)
{
    return h.ReadFromMemory(reinterpret_cast<const uint8_t*>(bytes.constData()), uint64_t(bytes.size()));
}

QByteArray RawDeflate(const QByteArray& in)
{
    z_stream zs{};
    deflateInit2(&zs, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&zs, uLong(in.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    zs.avail_in = uInt(in.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.truncate(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// A data set with nested sequences of both length kinds, then pixel data.
QByteArray Sample(bool explicitVR, bool little, bool encapsulated)
{
    Bytes d;
    d.explicitVR = explicitVR;
    d.little = little;
    ImageStart(d, 8, 8, 8, "2");
    Bytes item;
    item.explicitVR = explicitVR;
    item.little = little;
    item.el(0x0008, 0x1150, "UI", "1.2.3.4 ").el(0x0008, 0x1155, "UI", "1.2.3.4.5.6 ");
    d.head(0x0008, 0x1140, "SQ", 0xFFFFFFFF).item().raw(item.b).itemEnd().item(uint32_t(item.b.size())).raw(item.b).seqEnd();
    Bytes nested;
    nested.explicitVR = explicitVR;
    nested.little = little;
    nested.el(0x0008, 0x0100, "SH", "CODE").head(0x0008, 0x0121, "SQ", 0xFFFFFFFF).item().raw(item.b).itemEnd().seqEnd();
    d.head(0x0008, 0x2218, "SQ", uint32_t(nested.b.size() + 8)).item(uint32_t(nested.b.size())).raw(nested.b);
    d.el(0x0020, 0x000D, "UI", "1.2.3 ").el(0x0020, 0x9165, "AT", Bytes{true, little, {}}.tag(0x0010, 0x0010).b);
    QByteArray pixels(128, 'p');
    if (encapsulated)
        d.head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(0).item(64).raw(pixels.left(64)).item(64).raw(pixels.left(64)).seqEnd();
    else
        d.el(0x7FE0, 0x0010, "OB", pixels);
    const char* ts = encapsulated ? "1.2.840.10008.1.2.5"
                   : !explicitVR ? "1.2.840.10008.1.2"
                   : little      ? "1.2.840.10008.1.2.1"
                                 : "1.2.840.10008.1.2.2";
    return Part10(d.b, ts);
}

uint64_t HeaderSize(const CDicomHeader& h, const CDicomTag* t)
{
    if (!h.m_bExplicitVR && t->m_nGroup != 0x0002)
        return 8;
    return CDicomVR::HasLongLength(t->GetVR()) ? 12 : 8;
}

// The value extents [start, end) of the sequences and items of defined length
// (fragments of encapsulated pixel data are neither).
void DefinedExtents(const CDicomTag* t, std::vector<std::pair<uint64_t, uint64_t>>& extents)
{
    if (t->m_nGroup == 0x7FE0 && t->m_nElement == 0x0010)
        return;
    const bool container = t->GetVR() == QLatin1String("SQ") || (t->m_nGroup == 0xFFFE && t->m_nElement == 0xE000);
    const uint32_t length = t->GetFileValueLength();
    if (container && length != 0 && length != CTagData::kUndefinedLength)
        extents.emplace_back(t->GetValueOffset(), t->GetValueOffset() + length);
    for (const CDicomTag* child : t->m_Items)
        DefinedExtents(child, extents);
}

// Reads every cut every 97th byte in five modes: a cut that is not at a
// top-level element boundary fails, unless the data ends inside a sequence or
// item of defined length, which then ends there; a successful read is a prefix
// of the whole.
void CheckTruncations(const QByteArray& file, bool strictBoundaries)
{
    CDicomHeader whole;
    ASSERT_TRUE(FromMemory(whole, file));
    const std::vector<Row> all = OurRows(whole, true);
    std::set<uint64_t> boundaries;
    std::vector<std::pair<uint64_t, uint64_t>> extents;
    for (const CDicomTag* t : whole) {
        if (t->m_nGroup != 0x0002)
            boundaries.insert(t->GetValueOffset() - HeaderSize(whole, t));
        DefinedExtents(t, extents);
    }
    vltest::ScratchDir dir;
    const QString path = dir.file("cut.dcm");
    for (qsizetype cut = 97; cut < file.size(); cut += 97) {
        SCOPED_TRACE(cut);
        const QByteArray part = file.left(cut);
        ASSERT_TRUE(vltest::WriteFileBytes(path, part));
        CDicomHeader h;
        bool insideDefined = false;
        for (const auto& [start, end] : extents)
            insideDefined = insideDefined || (uint64_t(cut) >= start && uint64_t(cut) < end);
        const bool clean = boundaries.count(uint64_t(cut)) != 0 || insideDefined;
        auto checkPrefix = [&](bool ok, const char* mode) {
            SCOPED_TRACE(mode);
            if (!ok) {
                EXPECT_EQ(h.GetTagCount(), 0u);
                return;
            }
            const std::vector<Row> rows = OurRows(h, true);
            ASSERT_LE(rows.size(), all.size());
            EXPECT_EQ(ToString(rows), ToString(std::vector<Row>(all.begin(), all.begin() + ptrdiff_t(rows.size()))));
        };
        bool ok = FromMemory(h, part);
        if (strictBoundaries && !clean) {
            EXPECT_FALSE(ok);
        }
        if (insideDefined) {
            EXPECT_TRUE(ok);
        }
        checkPrefix(ok, "memory");
        ok = h.Read(path);
        if (strictBoundaries && !clean) {
            EXPECT_FALSE(ok);
        }
        if (insideDefined) {
            EXPECT_TRUE(ok);
        }
        checkPrefix(ok, "read");
        checkPrefix(h.ReadFirstFrame(path), "first frame");
        checkPrefix(h.ReadHeaderOnly(path), "header only");
        checkPrefix(h.ReadWholeFile(path), "whole file");
    }
}

}  // namespace

TEST(Hostile, TruncatedEveryNinetySeventhByte)
{
    for (bool explicitVR : {true, false})
        for (bool little : {true, false}) {
            if (!explicitVR && !little)
                continue;
            SCOPED_TRACE(explicitVR ? (little ? "explicit LE" : "explicit BE") : "implicit LE");
            CheckTruncations(Sample(explicitVR, little, false), true);
        }
    SCOPED_TRACE("encapsulated");
    CheckTruncations(Sample(true, true, true), true);
}

TEST(Hostile, TruncatedDeflatedDataSetFails)
{
    const QByteArray plain = Sample(true, true, false);
    const qsizetype metaEnd = plain.indexOf(QByteArray("\x08\x00\x05\x00", 4), 132);
    ASSERT_GT(metaEnd, 132);
    QByteArray meta = plain.left(metaEnd);
    const QByteArray ts = "1.2.840.10008.1.2.1.99";
    const qsizetype at = meta.indexOf("1.2.840.10008.1.2.1");
    ASSERT_GT(at, 0);
    // Rebuild the meta group around the deflate UID.
    Bytes d;
    d.raw(plain.mid(metaEnd));
    QByteArray file = Part10(QByteArray(), ts);
    file += RawDeflate(plain.mid(metaEnd));
    CDicomHeader h;
    ASSERT_TRUE(FromMemory(h, file));
    EXPECT_TRUE(h.m_bExplicitVR);
    EXPECT_EQ(h.FindTag(0x0008, 0x1140)->GetItemCount(), 2u);
    const qsizetype dataStart = Part10(QByteArray(), ts).size();
    for (qsizetype cut = 97; cut < file.size(); cut += 97) {
        SCOPED_TRACE(cut);
        if (cut > dataStart) {
            EXPECT_FALSE(FromMemory(h, file.left(cut)));
        }
    }
}

TEST(Hostile, HugeAndOverflowingLengthsFail)
{
    const struct { const char* what; QByteArray bytes; } cases[] = {
        {"explicit OB of length FFFFFFFE",
         [] { Bytes d; ImageStart(d).head(0x0009, 0x1001, "OB", 0xFFFFFFFE).raw("abcd"); return Part10(d.b, "1.2.840.10008.1.2.1"); }()},
        {"implicit element of length FFFFFFFE",
         [] { Bytes d; d.explicitVR = false; ImageStart(d).head(0x0010, 0x0020, "LO", 0xFFFFFFFE).raw("abcd"); return Part10(d.b, "1.2.840.10008.1.2"); }()},
        {"short element running past the end",
         [] { Bytes d; ImageStart(d).head(0x0010, 0x0020, "LO", 0xFFF0).raw("abcd"); return Part10(d.b, "1.2.840.10008.1.2.1"); }()},
        {"fragment of length FFFFFFF0",
         [] { Bytes d; ImageStart(d).head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(0).item(0xFFFFFFF0).raw("abcd"); return Part10(d.b, "1.2.840.10008.1.2.5"); }()},
        {"offset table of undefined length",
         [] { Bytes d; ImageStart(d).head(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).item(0xFFFFFFFF).raw("abcd"); return Part10(d.b, "1.2.840.10008.1.2.5"); }()},
        {"item longer than its sequence",
         [] { Bytes d; ImageStart(d).head(0x0008, 0x1140, "SQ", 16).item(24).el(0x0008, 0x1150, "UI", "1.2.3.4 ").el(0x0008, 0x1155, "UI", "1.2.3.4 "); d.el(0x0010, 0x0020, "LO", "AB"); return Part10(d.b, "1.2.840.10008.1.2.1"); }()},
        {"item of undefined length without its delimiter",
         [] { Bytes d; ImageStart(d).head(0x0008, 0x1140, "SQ", 0xFFFFFFFF).item().el(0x0008, 0x1150, "UI", "1.2.3.4 "); return Part10(d.b, "1.2.840.10008.1.2.1"); }()},
        {"group 8000",
         [] { Bytes d; ImageStart(d).el(0x8000, 0x0001, "LO", "AB"); return Part10(d.b, "1.2.840.10008.1.2.1"); }()},
        {"a deflated data set that does not inflate",
         [] { return Part10(QByteArray("not deflate data at all"), "1.2.840.10008.1.2.1.99"); }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CDicomHeader h;
        EXPECT_FALSE(FromMemory(h, c.bytes));
        EXPECT_EQ(h.GetTagCount(), 0u);
        vltest::ScratchDir dir;
        ASSERT_TRUE(vltest::WriteFileBytes(dir.file("h.dcm"), c.bytes));
        EXPECT_FALSE(h.Read(dir.file("h.dcm")));
        EXPECT_FALSE(h.ReadFirstFrame(dir.file("h.dcm")));
    }
}

// Lengths that run past the end of the data where the data simply ends: a
// frame count far beyond the frames present, a sequence longer than the file.
TEST(Hostile, DataEndingEarlyKeepsWhatIsThere)
{
    Bytes frames;
    ImageStart(frames, 256, 256, 16, "4294967295").el(0x7FE0, 0x0010, "OW", QByteArray(256 * 256 * 2, 'x'));
    Bytes sequence;
    ImageStart(sequence).head(0x0008, 0x1140, "SQ", 0x7FFFFFF0).item(0);
    vltest::ScratchDir dir;
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("frames.dcm"), Part10(frames.b, "1.2.840.10008.1.2.1")));
    ASSERT_TRUE(vltest::WriteFileBytes(dir.file("sequence.dcm"), Part10(sequence.b, "1.2.840.10008.1.2.1")));
    for (bool firstFrame : {false, true}) {
        SCOPED_TRACE(firstFrame ? "first frame" : "full");
        CDicomHeader h;
        ASSERT_TRUE(firstFrame ? h.ReadFirstFrame(dir.file("frames.dcm")) : h.Read(dir.file("frames.dcm")));
        const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->GetFragmentCount(), 1u);
        EXPECT_EQ(pixels->GetExcessLength(), 0u);
    }
    CDicomHeader h;
    ASSERT_TRUE(h.Read(dir.file("sequence.dcm")));
    ASSERT_NE(h.FindTag(0x0008, 0x1140), nullptr);
    EXPECT_EQ(h.FindTag(0x0008, 0x1140)->GetItemCount(), 1u);
    EXPECT_EQ(h.GetTagCount(), 5u + 10u + 1u);   // the meta group, the image elements, the sequence
}

// A value too short for the frame its pixel module describes reads, keeps its bytes as the
// excess, and what it writes reads back. Samples per Pixel is unsigned: 0xFF03 is a large
// count, not a negative one that makes the frame size absurd. A frame past 32 bits (65535 x
// 65535 x 3 samples of 16 bits) is simply one more frame the value is too short for: the
// read failed, while the same file read as long as it had no transfer syntax label.
TEST(Hostile, FramesTheValueIsTooShortForAreAbsentAndItsBytesKept)
{
    struct Case {
        const char* what;
        uint16_t samples, rows, columns, bits;
    };
    const Case cases[] = {
        {"samples per pixel above 32767", 0xFF03, 4, 4, 8},
        {"a frame past 32 bits", 3, 0xFFFF, 0xFFFF, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes d;
        d.explicitVR = false;
        Bytes v;
        d.el(0x0008, 0x0060, "CS", "OT");
        d.el(0x0028, 0x0002, "US", v.u16(c.samples).b);
        v.b.clear();
        d.el(0x0028, 0x0010, "US", v.u16(c.rows).b);
        v.b.clear();
        d.el(0x0028, 0x0011, "US", v.u16(c.columns).b);
        v.b.clear();
        d.el(0x0028, 0x0100, "US", v.u16(c.bits).b);
        d.el(0x7FE0, 0x0010, "OB", QByteArray(16, 'x'));
        vltest::ScratchDir dir;
        ASSERT_TRUE(vltest::WriteFileBytes(dir.file("s.dcm"), Part10(d.b, "1.2.840.10008.1.2")));
        CDicomHeader h;
        ASSERT_TRUE(h.Read(dir.file("s.dcm")));
        const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(h.FindTag(0x7FE0, 0x0010));
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pixels->GetFragmentCount(), 0u);
        ASSERT_EQ(pixels->GetExcessLength(), 16u);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(pixels->GetExcess()), 16), QByteArray(16, 'x'));
        ASSERT_TRUE(h.Write(dir.file("out.dcm")));
        CDicomHeader back;
        ASSERT_TRUE(back.Read(dir.file("out.dcm")));
        const auto* again = dynamic_cast<const CDicomTag7FE0*>(back.FindTag(0x7FE0, 0x0010));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetExcessLength(), 16u);
    }
}

TEST(Hostile, NestingIsLimitedTo64Levels)
{
    auto nested = [](int depth) {
        Bytes d;
        ImageStart(d);
        for (int i = 0; i < depth; ++i)
            d.head(0x0040, 0xA730, "SQ", 0xFFFFFFFF).item();
        d.el(0x0040, 0xA040, "CS", "TEXT");
        for (int i = 0; i < depth; ++i)
            d.itemEnd().seqEnd();
        return Part10(d.b, "1.2.840.10008.1.2.1");
    };
    CDicomHeader h;
    EXPECT_TRUE(FromMemory(h, nested(64)));
    EXPECT_FALSE(FromMemory(h, nested(65)));
    EXPECT_FALSE(FromMemory(h, nested(10000)));
    // The same depth in defined-length items.
    Bytes inner;
    inner.el(0x0040, 0xA040, "CS", "TEXT");
    QByteArray body = inner.b;
    for (int i = 0; i < 10000; ++i) {
        Bytes level;
        level.head(0x0040, 0xA730, "SQ", uint32_t(body.size() + 8)).item(uint32_t(body.size())).raw(body);
        body = level.b;
    }
    Bytes d;
    ImageStart(d).raw(body);
    EXPECT_FALSE(FromMemory(h, Part10(d.b, "1.2.840.10008.1.2.1")));
}

TEST(Hostile, RandomByteDamageNeverCrashes)
{
    const QByteArray good = Sample(true, true, false);
    std::mt19937 rng(12345);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int flips = 1 + int(rng() % 4);
        for (int i = 0; i < flips; ++i)
            bad[qsizetype(132 + rng() % uint32_t(bad.size() - 132))] = char(rng());
        CDicomHeader h;
        if (FromMemory(h, bad)) {
            EXPECT_GE(h.GetTagCount(), 6u);
        }
    }
}

// A value or sequence whose length claims more than the file holds is the bytes present on
// every road: read in each mode, its text and bytes asked for, dumped, written and read
// back, no block larger than the file is asked for.
TEST(Hostile, ClaimedLengthsPastTheFileAllocateOnlyWhatIsPresent)
{
    const char* const files[] = {"sequence-claiming-2-gib-in-a-484-byte-file.dcm",
                                 "value-claiming-2-gib-holding-64-bytes.dcm"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const QString path = vltest::SourceDir() + QStringLiteral("/tests/fuzz/regressions/read/") + QLatin1String(name);
        const uint64_t fileSize = uint64_t(QFileInfo(path).size());
        ASSERT_GT(fileSize, 0u);
        vltest::ScratchDir dir;
        VLResetLargestRequest();
        CDicomHeader h;
        ASSERT_TRUE(h.Read(path));
        std::vector<const CDicomTag*> all;
        std::function<void(const CDicomTagList&)> walk = [&](const CDicomTagList& list) {
            for (const CDicomTag* e : list) {
                all.push_back(e);
                walk(e->m_Items);
            }
        };
        walk(h.GetTagList());
        for (const CDicomTag* e : all) {
            SCOPED_TRACE(e->GetTagKey());
            // Lengths stay as claimed (as dcmdump shows them); only held bytes are a value.
            if (e->GetData())
                EXPECT_LE(uint64_t(e->GetLength()), fileSize);
            VLFree(e->GetValueBytes());
            (void)e->GetValueText();
            (void)e->GetValueByteArray();
        }
        EXPECT_TRUE(DumpHeaderToTextFile(h, dir.file("dump.txt")));
        ASSERT_TRUE(h.Write(dir.file("out.dcm")));
        CDicomHeader back;
        EXPECT_TRUE(back.Read(dir.file("out.dcm")));
        EXPECT_LE(VLLargestRequest(), std::max<uint64_t>(fileSize, 64 * 1024));
    }
}
