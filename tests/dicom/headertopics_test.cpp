// The topic tabs and hide switches of the header lists, and the cells of one row.
#include "dicom/dicomtag.h"
#include "dicom/headertopics.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <cstring>
#include <vector>

namespace {

CDicomTag Element(uint32_t key, const QByteArray& value = "X ")
{
    CDicomTag t(uint16_t(key >> 16), uint16_t(key & 0xFFFF));
    if (!value.isEmpty())
        t.SetValue(uint32_t(value.size()), value.constData());
    return t;
}

}  // namespace

// One row per element: on which tabs (All, Patient, Study, Physician, Image) it is listed.
TEST(HeaderTopics, EachTabListsItsElements)
{
    struct Row { uint32_t key; const char* tabs; };
    const Row rows[] = {
        {0x00080050, "YY..."},   // Accession Number joins the patient
        {0x00100010, "YY..."},
        {0x00100002, "YY..."},   // every element of group 0010 ...
        {0x00104000, "YY..."},
        {0x00100000, "Y...."},   // ... but its length and element 0001
        {0x00100001, "Y...."},
        {0x00080020, "Y.Y.."},
        {0x00080021, "Y.Y.."},
        {0x0008103E, "Y.Y.."},
        {0x0020000D, "Y.Y.."},
        {0x00201070, "Y.Y.."},
        {0x00320031, "Y...."},   // just before the verified/read range
        {0x00320032, "Y.Y.."},
        {0x00320035, "Y.Y.."},
        {0x00320036, "Y...."},
        {0x00321055, "Y.Y.."},
        {0x00324000, "Y.Y.."},
        {0x00321032, "Y..Y."},   // Requesting Physician is no study attribute
        {0x00080090, "Y..Y."},
        {0x00081070, "Y..Y."},
        {0x00080008, "Y...Y"},
        {0x00080023, "Y...Y"},
        {0x00080033, "Y...Y"},
        {0x00200013, "Y...Y"},
        {0x00280010, "Y...Y"},
        {0x00283010, "Y...Y"},
        {0x00280000, "Y...."},
        {0x00280001, "Y...."},
        {0x00080060, "Y...."},
        {0x00090010, "Y...."},
        {0x7FE00010, "Y...."},
    };
    for (const Row& r : rows) {
        const CDicomTag t = Element(r.key);
        for (int tab = 0; tab < kHeaderTopicCount; ++tab)
            EXPECT_EQ(HeaderTopicShows(t, tab), r.tabs[tab] == 'Y')
                << QString::asprintf("(%04X,%04X) on tab %s", r.key >> 16, r.key & 0xFFFF, kHeaderTopicNames[tab])
                       .toStdString();
        // A tab index outside the five lists everything.
        EXPECT_TRUE(HeaderTopicShows(t, 7));
        EXPECT_TRUE(HeaderTopicShows(t, -1));
    }
    EXPECT_TRUE(Element(0x00320032).IsStudyTag());
    EXPECT_FALSE(Element(0x00320000).IsStudyTag());
}

TEST(HeaderTopics, HideSwitchesApplyOnEveryTab)
{
    struct Row { const char* name; uint32_t key; QByteArray value; uint32_t length; bool zero; bool priv; };
    std::vector<Row> rows = {
        {"empty patient id", 0x00100020, {}, 0, true, false},
        {"patient name", 0x00100010, "A^B ", 4, false, false},
        {"private in 0009", 0x00091001, "AB", 2, false, true},
        {"empty private in 0029", 0x00291010, {}, 0, true, true},
        {"undefined length", 0x00081140, {}, CTagData::kUndefinedLength, false, false},
    };
    for (const Row& r : rows) {
        CDicomTag t = Element(r.key, r.value);
        if (r.length == CTagData::kUndefinedLength)
            t.m_Value.m_nLongLength = CTagData::kUndefinedLength;
        ASSERT_EQ(t.GetLength(), r.length) << r.name;
        for (int tab = 0; tab < kHeaderTopicCount; ++tab) {
            const bool onTab = HeaderTopicShows(t, tab);
            for (int mask = 0; mask < 4; ++mask) {
                const MCHeaderListFilter filter{tab, bool(mask & 1), bool(mask & 2)};
                const bool expected = onTab && !(filter.hideZeroLength && r.zero) && !(filter.hidePrivate && r.priv);
                EXPECT_EQ(filter.Shows(t), expected) << r.name << " tab " << tab << " mask " << mask;
            }
        }
    }
}

TEST(HeaderTopics, RowCellsAndTheValueCut)
{
    CDicomTag name = Element(0x00100010, QByteArray("M\xFCller^Hans "));
    // The value as stored, its pad blank included, decoded under the set handed in.
    EXPECT_EQ(HeaderListRowTexts(name, QStringLiteral("ISO_IR 100")).join('|').toStdString(),
              "0010|0010|Patient's Name|PN|12|M\u00FCller^Hans ");
    CDicomTag sequence(0x0008, 0x1140);
    sequence.SetVR(QStringLiteral("SQ"));
    sequence.m_Value.m_nLongLength = CTagData::kUndefinedLength;
    EXPECT_EQ(HeaderListRowTexts(sequence, QString()).value(4), QStringLiteral("FFFFFFFF"));
    CDicomTag hex = Element(0x7FE00010, QByteArray());
    EXPECT_EQ(HeaderListRowTexts(hex, QString()).mid(0, 2), (QStringList{"7FE0", "0010"}));

    struct Cut { qsizetype length; qsizetype shown; bool dots; };
    for (const Cut& c : {Cut{8190, 8190, false}, Cut{8191, 8191, false}, Cut{8192, 8191, true}, Cut{10000, 8191, true}}) {
        const QString text(c.length, QLatin1Char('7'));
        const QString shown = CutListValueText(text);
        EXPECT_EQ(shown.size(), c.shown) << c.length;
        EXPECT_EQ(shown.endsWith(QStringLiteral("...")), c.dots) << c.length;
        EXPECT_TRUE(text.startsWith(c.dots ? shown.left(8188) : shown)) << c.length;
    }

    // A list of 1,200 reals prints far beyond the cell: the row shows its first 8188 characters.
    std::vector<double> reals(1200, 0.5);
    CDicomTag lut(0x0040, 0x9212);
    lut.SetVR(QStringLiteral("FD"));
    lut.SetValue(uint32_t(reals.size() * sizeof(double)), reals.data());
    const QString whole = lut.GetValueText();
    ASSERT_GE(whole.size(), 10000);
    const QString cell = HeaderListRowTexts(lut, QString()).value(5);
    EXPECT_EQ(cell, whole.left(8188) + QStringLiteral("..."));
}

// OB and UN values are listed as their bytes in hex (as text they showed boxes, OB printed 0); a
// long value is cut as any long cell, native pixels show their frames' bytes, and SV and UV
// values print as numbers.
TEST(HeaderTopics, OBAndUNValuesAreListedAsHexBytes)
{
    auto cell = [](const CDicomTag& t) { return HeaderListRowTexts(t, QString()).value(5); };
    auto with = [](uint32_t key, const char* vr, const QByteArray& value) {
        CDicomTag t = Element(key, value);
        t.SetVR(QString::fromLatin1(vr));
        return t;
    };
    EXPECT_EQ(cell(with(0x00091001, "UN", QByteArray("\x01\x02\xFF\x80", 4))), QStringLiteral("01 02 FF 80"));
    EXPECT_EQ(cell(with(0x00420011, "OB", "%PDF")), QStringLiteral("25 50 44 46"));
    EXPECT_EQ(cell(with(0x00720082, "SV", QByteArray::fromHex("feffffffffffffff"))), QStringLiteral("-2 "));
    EXPECT_EQ(cell(with(0x00720083, "UV", QByteArray::fromHex("ffffffffffffffff"))),
              QStringLiteral("18446744073709551615 "));

    QByteArray big(3000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i);
    const QString cut = cell(with(0x00420011, "OB", big));
    EXPECT_EQ(cut.size(), 8191);
    EXPECT_TRUE(cut.startsWith(QStringLiteral("00 01 02 03")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_EQ(cut.left(8188), QString::fromLatin1(big.toHex(' ').toUpper()).left(8188));

    CDicomTag7FE0 pixels;
    pixels.SetVR(QStringLiteral("OB"));
    for (const char* frame : {"\x0A\x0B", "\x0C\x0D"}) {
        void* block = VLAlloc(2);
        std::memcpy(block, frame, 2);
        pixels.AddFragment(block, 2);
    }
    pixels.m_Value.m_nLongLength = 4;
    EXPECT_EQ(cell(pixels), QStringLiteral("0A 0B 0C 0D"));
}
