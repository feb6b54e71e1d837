#include "dicom/charset.h"
#include "dicom/dicomtag.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

QString Decode(const QByteArray& bytes, const QString& set) { return DecodeText(bytes.constData(), set); }

QByteArray Encode(const QString& text, const QString& set)
{
    char* encoded = EncodeText(0x0010, 0x0010, text, set);
    if (!encoded) return QByteArray();
    QByteArray bytes(encoded);
    VLFree(encoded);
    return bytes;
}

}  // namespace

TEST(CharacterSet, TermTable)
{
    const struct {
        const char* set;
        int codePage;
    } cases[] = {
        {"ISO_IR 126", 28597}, {"ISO 2022 IR 126", 28597}, {"ISO_IR 100", 28591}, {"ISO 2022 IR 100", 28591},
        {"ISO_IR 101", 28592}, {"ISO 2022 IR 101", 28592}, {"ISO_IR 109", 28593}, {"ISO 2022 IR 109", 28593},
        {"ISO_IR 110", 28594}, {"ISO 2022 IR 110", 28594}, {"ISO_IR 148", 28599}, {"ISO 2022 IR 148", 28599},
        {"ISO_IR 127", 28596}, {"ISO 2022 IR 127", 28596}, {"ISO_IR 138", 28598}, {"ISO 2022 IR 138", 28598},
        {"ISO_IR 144", 28595}, {"ISO 2022 IR 144", 28595}, {"ISO_IR 149", 949},   {"ISO 2022 IR 149", 949},
        {"ISO_IR 192", 65001}, {"ISO 2022 IR 192", 65001}, {"GB18030", 54936},    {"ISO_IR 166", 874},
        {"ISO 2022 IR 166", 874}, {"ISO_IR 13", 932},      {"ISO 2022 IR 13", 932}, {"ISO_IR 14", 932},
        {"ISO 2022 IR 14", 932}, {"ISO_IR 87", 50222},     {"ISO 2022 IR 87", 50222}, {"ISO_IR 159", 50222},
        {"ISO 2022 IR 159", 50222},
        // what the order and the substring search settle
        {"", 0}, {"ISO_IR 6", 0}, {"ISO 2022 IR 6", 0}, {"ISO_IR 999", 0}, {"iso_ir 100", 0},
        {"ISO_IR 100 ", 28591}, {"ISO 2022 IR 13\\ISO 2022 IR 87", 932}, {"ISO 2022 IR 87\\ISO 2022 IR 13", 932},
        {"\\ISO 2022 IR 149", 949}, {"ISO 2022 IR 6\\ISO 2022 IR 87", 50222}, {"ISO_IR 13", 932},
    };
    for (const auto& c : cases) EXPECT_EQ(CharacterSetToCodePage(QString::fromLatin1(c.set)), c.codePage) << c.set;
}

TEST(CharacterSet, EmptySetIsTheAnsiCodePageNotLatin1)
{
    const QByteArray bytes("Caf\xE9 \x80");
    EXPECT_EQ(Decode(bytes, ""), QStringLiteral("Café €"));
    EXPECT_EQ(Decode(bytes, "ISO_IR 100"), QStringLiteral("Café \u0080"));
    EXPECT_EQ(DecodeText(nullptr, "ISO_IR 100"), QString());
    EXPECT_EQ(DecodeTextSingleSet(nullptr, ""), QString());
    EXPECT_EQ(Decode("ab\0cd", ""), QStringLiteral("ab"));
}

// The examples of the standard's annexes on character sets: our encoding gives
// the annex bytes; pydicom's encoding and the annex bytes decode to the text;
// pydicom decodes our bytes to the text.
TEST(CharacterSet, AnnexExamplesAgainstPydicom)
{
    VL_REQUIRE_PYDICOM();
    const struct {
        const char* set;
        const char* text;
        const char* annexHex;   // the example's bytes
        const char* oursHex;    // where our bytes differ from the annex (null: the same)
    } cases[] = {
        {"\\ISO 2022 IR 87", "Yamada^Tarou=山田^太郎=やまだ^たろう",
         "59616d6164615e5461726f753d 1b2442 3b334544 1b2842 5e 1b2442 42404f3a 1b2842 3d"
         "1b2442 2464245e2440 1b2842 5e 1b2442 243f246d2426 1b2842",
         nullptr},
        // G0 returns to ASCII (ESC ( B) where the annex returns to JIS-Roman (ESC ( J)
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "ﾔﾏﾀﾞ^ﾀﾛｳ=山田^太郎=やまだ^たろう",
         "d4cfc0de5ec0dbb3 3d 1b2442 3b334544 1b284a 5e 1b2442 42404f3a 1b284a 3d"
         "1b2442 2464245e2440 1b284a 5e 1b2442 243f246d2426 1b284a",
         "d4cfc0de5ec0dbb3 3d 1b2442 3b334544 1b2842 5e 1b2442 42404f3a 1b2842 3d"
         "1b2442 2464245e2440 1b2842 5e 1b2442 243f246d2426 1b2842"},
        {"\\ISO 2022 IR 149", "Hong^Gildong=洪^吉洞=홍^길동",
         "486f6e675e47696c646f6e673d 1b242943 fbf3 5e 1b242943 d1ced4d7 3d 1b242943 c8ab 5e 1b242943 b1e6b5bf",
         nullptr},
        {"GB18030", "Wang^XiaoDong=王^小東=", "57616e675e5869616f446f6e673d cdf5 5e d0a1967c 3d", nullptr},
        {"ISO_IR 192", "Wang^XiaoDong=王^小东=", "57616e675e5869616f446f6e673d e78e8b 5e e5b08fe4b89c 3d", nullptr},
        {"ISO_IR 144", "Люкceмбypг", "bbeeda6365dcd17970d3", nullptr},
    };
    const QString script = QStringLiteral(
        "import sys\n"
        "from pydicom.charset import encode_string, decode_bytes, convert_encodings\n"
        "args = sys.argv[1:]\n"
        "for s, t, ours in zip(args[0::3], args[1::3], args[2::3]):\n"
        "    enc = convert_encodings(s.split('\\\\'))\n"
        "    print(encode_string(t, enc).hex(), decode_bytes(bytes.fromhex(ours), enc, []).encode('utf-8').hex())\n");
    QStringList args;
    QList<QByteArray> ours;
    for (const auto& c : cases) {
        const QString set = QString::fromLatin1(c.set);
        const QString text = QString::fromUtf8(c.text);
        ours << Encode(text, set);
        args << set << text << QString::fromLatin1(ours.last().toHex());
    }
    const auto r = vltest::RunPython(script, args);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const QString set = QString::fromLatin1(c.set);
        const QString text = QString::fromUtf8(c.text);
        const QList<QByteArray> fields = lines[qsizetype(i)].trimmed().split(' ');
        ASSERT_EQ(fields.size(), 2);
        const QByteArray pydicomBytes = QByteArray::fromHex(fields[0]);
        const QByteArray annexBytes = QByteArray::fromHex(c.annexHex);
        EXPECT_EQ(ours[qsizetype(i)].toHex(' '), QByteArray::fromHex(c.oursHex ? c.oursHex : c.annexHex).toHex(' '))
            << c.set;
        EXPECT_EQ(QString::fromUtf8(QByteArray::fromHex(fields[1])), text) << "pydicom decoding ours, " << c.set;
        EXPECT_EQ(Decode(pydicomBytes, set), text) << "ours decoding pydicom's, " << c.set;
        EXPECT_EQ(Decode(annexBytes, set), text) << "ours decoding the annex, " << c.set;
    }
}

TEST(CharacterSet, PersonNameComponentGroups)
{
    const QString japanese = "ISO 2022 IR 13\\ISO 2022 IR 87";
    const QByteArray kanjiGroup = QByteArray::fromHex("1b24423b3345441b2842");   // 山田
    const struct {
        const char* set;
        QByteArray bytes;
        const char* text;
    } cases[] = {
        // one group and one "=", an empty middle group, three groups
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "Yamada=", "Yamada="},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "A==" + kanjiGroup, "A==山田"},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "==", "=="},
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "\xB1=" + kanjiGroup + "=" + kanjiGroup, "ｱ=山田=山田"},
        // further "=" stay inside the third group
        {"ISO 2022 IR 13\\ISO 2022 IR 87", "a=b=c=" + kanjiGroup, "a=b=c=山田"},
        // a single-valued set codes the whole value with one code page
        {"ISO 2022 IR 87", "Yamada=" + kanjiGroup, "Yamada=山田"},
        {"ISO_IR 100", "M\xFCller=M\xFCller", "Müller=Müller"},
        // an empty second value takes the first, an empty third the second
        {"ISO_IR 100\\\\ISO_IR 144", "\xFC=\xFC=\xBB", "ü=ü=Л"},
        {"ISO_IR 144\\ISO_IR 100", "\xBB=\xFC=\xFC", "Л=ü=ü"},
    };
    for (const auto& c : cases) {
        const QString set = QString::fromLatin1(c.set);
        EXPECT_EQ(Decode(c.bytes, set), QString::fromUtf8(c.text)) << c.set << " " << c.bytes.toHex().constData();
        EXPECT_EQ(Encode(QString::fromUtf8(c.text), set).toHex(' '), c.bytes.toHex(' ')) << c.set << " " << c.text;
    }
    // without "=" the value is Shift_JIS as a whole: the kanji escape is not
    // read (only the designations Shift_JIS already holds are dropped)
    EXPECT_EQ(Decode("\xD4\xCF" + kanjiGroup, japanese), QStringLiteral("ﾔﾏ\u001B$B;3ED"));
    // the first group is decoded with 932, the others with 50222
    EXPECT_EQ(Decode(kanjiGroup + "=" + kanjiGroup, japanese), QStringLiteral("\u001B$B;3ED=山田"));
    // designations of JIS X 0201 in a Shift_JIS group (as pydicom writes them)
    EXPECT_EQ(Decode("\x1B)I\xD4\xCF\x1B(J^\x1B(B=" + kanjiGroup, japanese), QStringLiteral("ﾔﾏ^=山田"));
}

TEST(CharacterSet, KoreanDesignations)
{
    const QString korean = "\\ISO 2022 IR 149";
    const QByteArray esc = QByteArray::fromHex("1b242943");
    const QByteArray hong = QByteArray::fromHex("c8ab"), gil = QByteArray::fromHex("b1e6b5bf");
    // removed wherever they stand, except an escape among the last four bytes
    EXPECT_EQ(Decode(esc + hong + "^" + esc + gil, korean), QStringLiteral("홍^길동"));
    EXPECT_EQ(Decode(esc + esc + hong, korean), QStringLiteral("홍"));
    EXPECT_EQ(Decode("AB\x1B$)", korean), QStringLiteral("AB\u001B$)"));
    EXPECT_EQ(Decode("A\x1B$)C", korean), QStringLiteral("A\u001B$)C"));
    // encoding: after the first "=", after each later caret and after the second "="
    EXPECT_EQ(Encode(QStringLiteral("Hong^Gil=홍^길동=홍^길동"), korean).toHex(' '),
              (QByteArray("Hong^Gil=") + esc + hong + "^" + esc + gil + "=" + esc + hong + "^" + esc + gil).toHex(' '));
    // without "=": every component after the first; a final delimiter gets none
    EXPECT_EQ(Encode(QStringLiteral("홍^길동^"), korean).toHex(' '), (hong + "^" + esc + gil + "^").toHex(' '));
    // the multi-valued path inserts none and removes none
    const QString twoValues = "ISO 2022 IR 149\\ISO 2022 IR 149";
    EXPECT_EQ(Encode(QStringLiteral("홍^길동=홍"), twoValues).toHex(' '), (hong + "^" + gil + "=" + hong).toHex(' '));
    EXPECT_EQ(Decode(esc + hong + "=" + hong, twoValues), QStringLiteral("\u001B$)C홍=홍"));
}

TEST(CharacterSet, UnmappableCharactersBecomeTheDefaultCharacter)
{
    EXPECT_EQ(Encode(QStringLiteral("Łódź"), "ISO_IR 100"), QByteArray("?\xF3" "d?"));
    EXPECT_EQ(Encode(QStringLiteral("山"), ""), QByteArray("?"));
    EXPECT_EQ(Encode(QString(), "ISO_IR 192"), QByteArray());
}

TEST(CharacterSet, TextConstructorTrimsAndEncodes)
{
    const struct {
        QString text;
        const char* set;
        QByteArray stored;
    } cases[] = {
        {"   ", "", "    "},                                  // only blanks: kept, padded
        {"  Doe^John \t", "", "Doe^John"},
        {"Müller", "ISO_IR 192", "M\xC3\xBCller "},
        {"Zoë", "", "Zo\xEB "},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        CDicomTag tag(0x0010, 0x0010, c.text, QString::fromLatin1(c.set));
        EXPECT_EQ(tag.GetGroup(), 0x0010);
        EXPECT_EQ(tag.GetElement(), 0x0010);
        EXPECT_EQ(tag.GetValueByteArray().toHex(' '), c.stored.toHex(' ')) << c.text.toStdString();
    }
}

TEST(CharacterSet, TrimWhiteSpace)
{
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral(" \t\n\v\f\r a b \u3000\u2028")), QStringLiteral("a b"));
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));  // no-break stays
    EXPECT_EQ(TrimWhiteSpace(QStringLiteral("   ")), QString());
}
