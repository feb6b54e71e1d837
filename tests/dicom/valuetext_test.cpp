/*
 * Tests for the text that GetValueText gives for an element, decided by its VR, its length and its
 * bytes. MakeTag wraps given bytes in an element and LE lays numbers out as such bytes; a table
 * then covers the rules VR by VR. Separate tests cover undefined lengths, the character set, which
 * changes text but not numbers, and a German locale, which must change nothing.
 */
#include "dicom/dicomtag.h"
#include "platform/memory.h"
#include "support/testsupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// A private element with exactly these value bytes (no padding) and VR.
CDicomTag MakeTag(const char* vr, const QByteArray& bytes)
{
    CDicomTag tag;
    tag.m_nGroup = 0x0009;
    tag.m_nElement = 0x1010;
    tag.SetVR(QString::fromLatin1(vr));
    uint8_t* block = nullptr;
    // An empty value is passed as a null block of length 0. Otherwise the block comes from VLAlloc
    // and is not freed here once the tag has been given it.
    if (!bytes.isEmpty()) {
        block = static_cast<uint8_t*>(VLAlloc(size_t(bytes.size())));
        std::memcpy(block, bytes.constData(), size_t(bytes.size()));
    }
    tag.SetRawValue(0, uint32_t(bytes.size()), block);
    return tag;
}

// T sets the width of each number: with uint16_t, 512 and 256 become the bytes 00 02 00 01.
template <typename T>
QByteArray LE(std::initializer_list<T> values)
{
    QByteArray bytes;
    for (T v : values) {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));  // the test machine is little-endian, like the value buffers
        bytes.append(raw, sizeof(T));
    }
    return bytes;
}

struct ValueCase {
    const char* vr;
    QByteArray bytes;
    QString text;
};

}  // namespace

TEST(ValueText, ByValueRepresentation)
{
    const QByteArray text127(127, 'a'), text128(128, 'a');
    // An incomplete number at the end is dropped: 3 bytes of US give one number, 1 byte gives
    // none. AT shows just the first tag, as two 16-bit halves, so 28 00 10 00 reads 0028, 0010.
    // Without a VR, 3 bytes are not taken as a number and stay text, cut at the zero byte.
    const ValueCase cases[] = {
        {"LO", "", ""},
        // text VRs: decoded, padding kept, long values marked
        {"PN", "Doe^John ", "Doe^John "},
        {"LO", text127, QString(text127)},
        {"LO", text128, "(Long Size Data)"},
        {"LT", text128, "(Long Size Data)"},
        {"UT", text128, "(Long Size Data)"},
        {"UN", text128, "(Long Size Data)"},
        {"UN", "abc ", "abc "},
        {"CS", QByteArray("AB\0CD", 5), "AB"},
        {"XY", "text", "text"},   // an unknown code counts as text
        // no VR: short values with unprintable bytes are numbers
        {"", QByteArray("\x01\x00", 2), "1"},
        {"", "AB", "AB"},
        {"", QByteArray("\x01\x00\x00", 3), QString::fromLatin1("\x01")},
        {"", LE<int32_t>({-2}), "-2"},
        {"", LE<uint8_t>({0xFF}), "-1"},
        {"", LE<double>({1.0}), "0"},
        // binary numbers, each with one blank, joined by backslashes
        {"US", LE<uint16_t>({512, 256}), "512 \\256 "},
        {"US", LE<uint16_t>({65535}), "65535 "},
        {"US", QByteArray("\x03\x00\x07", 3), "3 "},
        {"US", QByteArray("\x03", 1), ""},
        {"SS", LE<uint16_t>({0xFFFF}), "-1 "},
        {"UL", LE<uint32_t>({0xFFFFFFFFu}), "4294967295 "},
        {"SL", LE<int32_t>({-5, 7}), "-5 \\7 "},
        {"FL", LE<float>({1.5f, -0.25f}), "1.500000 \\-0.250000 "},
        {"FD", LE<double>({-2.25, 1e20}), "-2.250000 \\100000000000000000000.000000 "},
        // tags, sequences, other binary values
        {"AT", QByteArray("\x28\x00\x10\x00", 4), "0028, 0010"},
        {"AT", QByteArray("\xE0\x7F\x10\x00\x08\x00\x05\x00", 8), "7FE0, 0010"},
        {"AT", QByteArray("\x28\x00", 2), ""},
        {"SQ", "", ""},
        {"OB", QByteArray("\x01\x02\x03\x04", 4), "0"},
        {"OW", LE<uint16_t>({7}), "0"},
    };
    for (const auto& c : cases) {
        const CDicomTag tag = MakeTag(c.vr, c.bytes);
        EXPECT_EQ(tag.GetValueText(), c.text) << c.vr << " " << c.bytes.toHex().constData();
    }
}

TEST(ValueText, SequenceOfUndefinedLength)
{
    CDicomTag tag = MakeTag("SQ", "");
    // Length and block become the undefined-length marker and null, so the text has to come from
    // the VR and the length alone.
    tag.SetRawValue(0, CTagData::kUndefinedLength, nullptr);
    EXPECT_EQ(tag.GetValueText(), QStringLiteral("(Sequence Data)"));
    CDicomTag items = MakeTag("SQ", QByteArray(8, '\0'));
    EXPECT_EQ(items.GetValueText(), QStringLiteral("(Sequence Data)"));
    CDicomTag unknown = MakeTag("UN", "");
    unknown.SetRawValue(0, CTagData::kUndefinedLength, nullptr);
    EXPECT_EQ(unknown.GetValueText(), QStringLiteral("(Long Size Data)"));
}

TEST(ValueText, TextIsDecodedUnderTheCharacterSet)
{
    // Byte 0x80 tells the two decodings apart: the default reads it as the euro sign, as
    // Windows-1252 does, and ISO_IR 100 as the control character U+0080.
    const CDicomTag tag = MakeTag("PN", "M\xFCller\x80");
    EXPECT_EQ(tag.GetValueText(), QStringLiteral("Müller€"));
    EXPECT_EQ(tag.GetValueText(QStringLiteral("ISO_IR 100")), QStringLiteral("Müller\u0080"));
    EXPECT_EQ(MakeTag("PN", "\xC3\xBC").GetValueText("ISO_IR 192"), QStringLiteral("ü"));
    // numbers do not depend on it
    EXPECT_EQ(MakeTag("US", LE<uint16_t>({1})).GetValueText("ISO_IR 192"), QStringLiteral("1 "));
}

TEST(ValueText, NumbersIgnoreTheLocale)
{
    vltest::GermanLocale german;
    // Without the German locale in force the checks below could pass and prove nothing.
    if (!german.active()) VL_SKIP_OR_FAIL(vltest::GermanLocale::kMissing);
    EXPECT_EQ(MakeTag("FL", LE<float>({1234.5f})).GetValueText(), QStringLiteral("1234.500000 "));
    EXPECT_EQ(MakeTag("FD", LE<double>({-0.5})).GetValueText(), QStringLiteral("-0.500000 "));
    // Seven digits would show grouping dots if the locale were applied.
    EXPECT_EQ(MakeTag("UL", LE<uint32_t>({1234567})).GetValueText(), QStringLiteral("1234567 "));
    EXPECT_EQ(MakeTag("", LE<int32_t>({-1234567})).GetValueText(), QStringLiteral("-1234567"));
}
