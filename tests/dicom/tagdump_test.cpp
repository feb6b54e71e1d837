// Header text dump, person-name blanking (in memory and in raw file buffers)
// and date texts.
#include "bytebuilder.h"
#include "dicom/dicomheader.h"
#include "dicom/tagdump.h"
#include "support/testsupport.h"
#include <QBuffer>
#include <QFile>
#include <cstring>
#include <memory>
#include <vector>
#include <cstdio>
#include "platform/memory.h"

namespace {

// Runs the dump into a memory buffer and returns it as text. With a level of -1 the element's own
// line has no tab, the elements of its items have one, and those nested one deeper have two.
QString Dump(const CDicomTag* element, const QString& charset = QString())
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    DumpTagToText(&buffer, element, -1, charset);
    buffer.close();
    // UTF-16LE back to text.
    QString text;
    // Joins two bytes with the low one first: 41 00 gives 0x0041, "A". The uint8_t casts keep a
    // byte such as E9 from being sign-extended into FFE9. A single byte left at the end would be
    // ignored.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return text;
}

// Builds the expected line with the name filled up to 48 columns. The tab and space before the
// value are written even when the value is empty, so such a line still ends in tab, space and line
// end.
QString Line(const char* tag, const QString& name, const char* vr, const char* length, const QString& value)
{
    return QString::fromLatin1(tag) + '\t' + name.leftJustified(48) + "\tVR: " + vr + "\tLength: " + length
         + "\t " + value + "\r\n";
}

// Returns a heap element that belongs to the caller. The size is passed along, so values with NUL
// bytes go in whole. An odd value comes out padded: the 5 bytes of "Ren" plus C3 A9 are later
// dumped with length 6 and a trailing space.
CDicomTag* Raw(uint16_t g, uint16_t e, const char* vr, const QByteArray& value)
{
    auto* t = new CDicomTag(g, e);
    t->SetVR(QString::fromLatin1(vr));
    t->SetValue(uint32_t(value.size()), value.constData());
    return t;
}

// Links both ways by hand: each element gets the item as parent and the item lists the element.
// Tests then hold and release just the outermost sequence.
CDicomTag* Item(std::initializer_list<CDicomTag*> elements)
{
    auto* item = new CDicomTag(0xFFFE, 0xE000);
    for (CDicomTag* e : elements) {
        e->m_pParent = item;
        item->m_Items.push_back(e);
    }
    return item;
}

// No length is set on the sequence, which is why the expected dump lines show 0 for it although it
// has items.
CDicomTag* Sequence(uint16_t g, uint16_t e, std::initializer_list<CDicomTag*> items)
{
    auto* s = new CDicomTag(g, e);
    s->SetVR(QStringLiteral("SQ"));
    for (CDicomTag* item : items)
        s->AddItem(item);
    return s;
}

}  // namespace

TEST(TagDump, OneLinePerValueRepresentation)
{
    // The elements in the rows come from Raw and are deleted in the loop. The encapsulated one
    // lives on the stack, so it is kept out of the table and checked on its own.
    struct Row { CDicomTag* element; QString expected; };
    CDicomTag7FE0 encapsulated;
    encapsulated.SetVR(QStringLiteral("OB"));
    // Undefined length together with an item is the encapsulated form. Its line shows FFFFFFFF and
    // no value.
    encapsulated.m_Value.m_nLongLength = CTagData::kUndefinedLength;
    encapsulated.AddItem(Raw(0xFFFE, 0xE000, "", QByteArray()));
    // Expected values worth knowing: OW shows at most four bytes in hex without leading zeros, so
    // 00 FF 10 02 05 06 gives 0,ff,10,2. Each binary number is followed by a space. Two NUL bytes
    // keep their length 2 but print no value, and 130 characters are replaced by a note. The name
    // ending in three dots is 45 characters plus the dots, exactly the 48 of the column.
    const Row rows[] = {
        {Raw(0x0010, 0x0010, "PN", "DOE^JOHN"), Line("(0010,0010)", "Patient's Name", "PN", "8", "Value: DOE^JOHN")},
        {Raw(0x0009, 0x1001, "LO", "AB"), Line("(0009,1001)", "<Unknown Tag>", "LO", "2", "Value: AB")},
        {Raw(0x7FE0, 0x0010, "OW", QByteArray("\x00\xFF\x10\x02\x05\x06", 6)),
         Line("(7FE0,0010)", "Frame Data", "OW", "6", "Value: 0,ff,10,2")},
        {Raw(0x0009, 0x1002, "OW", QByteArray("\x01\x02", 2)), Line("(0009,1002)", "<Unknown Tag>", "OW", "2", "Value: 1,2")},
        {Raw(0x0009, 0x1003, "UL", QByteArray("\xFF\xFF\xFF\xFF\x01\x00\x00\x00", 8)),
         Line("(0009,1003)", "<Unknown Tag>", "UL", "8", "Value: 4294967295 1 ")},
        {Raw(0x0028, 0x0106, "SS", QByteArray("\xFF\xFF", 2)), Line("(0028,0106)", "Smallest Image Pixel Value", "SS", "2", "Value: -1 ")},
        {Raw(0x0028, 0x0010, "US", QByteArray("\xFF\xFF\x02\x00", 4)), Line("(0028,0010)", "Rows", "US", "4", "Value: 65535 2 ")},
        {Raw(0x0018, 0x6020, "SL", QByteArray("\xF9\xFF\xFF\xFF", 4)), Line("(0018,6020)", "Reference Pixel X0", "SL", "4", "Value: -7 ")},
        {Raw(0x0008, 0x9459, "FL", QByteArray("\x00\x00\x20\x40", 4)),
         Line("(0008,9459)", "Recommended Display Frame Rate in Float", "FL", "4", "Value: 2.500000 ")},
        {Raw(0x0040, 0x9212, "FD", QByteArray("\x00\x00\x00\x00\x00\x00\x02\xC0", 8)),
         Line("(0040,9212)", "Real World Value LUT Data", "FD", "8", "Value: -2.250000 ")},
        {Raw(0x0010, 0x0020, "LO", QByteArray()), Line("(0010,0020)", "Patient ID", "LO", "0", QString())},
        {Raw(0x0010, 0x0021, "LO", QByteArray("\0\0", 2)), Line("(0010,0021)", "Issuer of Patient ID", "LO", "2", QString())},
        {Raw(0x0004, 0x1142, "CS", "ISO_IR 100"),
         Line("(0004,1142)", "Specific Character Set of File-set Descriptor...", "CS", "10", "Value: ISO_IR 100")},
        {Raw(0x0020, 0x4000, "LT", QByteArray(130, 'x')), Line("(0020,4000)", "Image Comments", "LT", "130", "Value: (Long Size Data)")},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(Dump(r.element), r.expected);
        delete r.element;
    }
    EXPECT_EQ(Dump(&encapsulated), Line("(7FE0,0010)", "Frame Data", "OB", "FFFFFFFF", QString()));
    EXPECT_EQ(Dump(nullptr), QString());
    DumpTagToText(nullptr, &encapsulated, -1, QString());   // no stream: nothing happens
}

TEST(TagDump, NativePixelDataShowsItsFirstFrame)
{
    CDicomTag7FE0 pixels;
    pixels.SetVR(QStringLiteral("OW"));
    // Here the bytes sit in a fragment and not in the element's own value, and the length is set
    // by hand below. The dump must still find them and print the same text as for a plain OW
    // value. The block passes to AddFragment and is not freed here.
    auto* frame = static_cast<uint8_t*>(VLAlloc(4));
    const uint8_t bytes[4] = {0x00, 0xFF, 0x10, 0x02};
    std::memcpy(frame, bytes, 4);
    pixels.AddFragment(frame, 4);
    pixels.m_Value.m_nLongLength = 4;
    EXPECT_EQ(Dump(&pixels), Line("(7FE0,0010)", "Frame Data", "OW", "4", "Value: 0,ff,10,2"));
}

// Binary numbers fill at most the 8,192-character line buffer: a value of
// large reals prints some 40 characters per 8 bytes and must not turn a
// file of megabytes into a dump of gigabytes.
TEST(TagDump, LongNumberListsAreCutAtTheLineBuffer)
{
    const std::vector<double> reals(1 << 17, 1e308);   // 1 MB
    std::unique_ptr<CDicomTag> fd(Raw(0x0040, 0x9212, "FD",
                                      QByteArray(reinterpret_cast<const char*>(reals.data()), qsizetype(reals.size() * 8))));
    // 32,768 words of "65535 " would print 196,608 characters, far more than the line buffer
    // takes.
    std::vector<uint16_t> words(1 << 15, 65535);
    std::unique_ptr<CDicomTag> us(Raw(0x0028, 0x3006, "US",
                                      QByteArray(reinterpret_cast<const char*>(words.data()), qsizetype(words.size() * 2))));
    // 1e308 prints 309 digits, the point, six decimals and a space: 317 characters, so 400 are
    // enough with the terminator. Printing it with snprintf avoids spelling out the digits.
    char real[400];
    std::snprintf(real, sizeof real, "%f ", 1e308);
    struct Case { const CDicomTag* element; const char* tag; const char* name; const char* vr; QString one; };
    const Case cases[] = {
        {fd.get(), "(0040,9212)", "Real World Value LUT Data", "FD", QString::fromLatin1(real)},
        {us.get(), "(0028,3006)", "LUT Data", "US", QStringLiteral("65535 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vr);
        const QString line = Dump(c.element);
        // The expected line with an empty list after "Value: ". Its last two characters are the
        // line end, which chopped(2) removes before the start is compared.
        const QString head = Line(c.tag, c.name, c.vr, QByteArray::number(c.element->GetLength()).constData(), "Value: ");
        ASSERT_TRUE(line.startsWith(head.chopped(2)));
        ASSERT_TRUE(line.endsWith("\r\n"));
        const QString value = line.mid(head.size() - 2 - 7).chopped(2);   // from "Value: " on
        // The 8,191 characters include the 7 of "Value: ", leaving 8,184 for numbers. That is
        // exactly 1,364 times "65535 ", while the reals stop 259 characters into the 26th number.
        EXPECT_EQ(value.size(), 8191);
        QString expected = QStringLiteral("Value: ");
        while (expected.size() < 8191)
            expected += c.one;
        EXPECT_EQ(value, expected.left(8191));
    }
}

TEST(TagDump, ItemsIndentAndCarryTheirCharacterSet)
{
    // Latin-1 E9 and UTF-8 C3 A9 are both e acute.
    std::unique_ptr<CDicomTag> s(Sequence(0x0008, 0x1140, {
        Item({Raw(0x0008, 0x0100, "SH", "A1"), Raw(0x0008, 0x0104, "LO", "Ren\xE9"),
              Sequence(0x0040, 0xA730, {Item({Raw(0x0008, 0x0104, "LO", "deep")})})}),
        Item({Raw(0x0008, 0x0005, "CS", "ISO_IR 192"), Raw(0x0008, 0x0100, "SH", "A2"),
              Raw(0x0008, 0x0104, "LO", "Ren\xC3\xA9")}),
    }));
    const QString e = QString(QChar(0xE9));
    // The sequence line comes first and its items have no line of their own. The first item is
    // read with the ISO_IR 100 passed in, the second with the ISO_IR 192 it carries itself.
    // Lengths count bytes, so the same name is 4 long in one and 6 in the other.
    const QString expected =
        Line("(0008,1140)", "Referenced Image Sequence", "SQ", "0", QString())
        + '\t' + Line("(0008,0100)", "Code Value", "SH", "2", "Value: A1")
        + '\t' + Line("(0008,0104)", "Code Meaning", "LO", "4", "Value: Ren" + e)
        + '\t' + Line("(0040,A730)", "Content Sequence", "SQ", "0", QString())
        + "\t\t" + Line("(0008,0104)", "Code Meaning", "LO", "4", "Value: deep")
        + '\t' + Line("(0008,0005)", "Specific Character Set", "CS", "10", "Value: ISO_IR 192")
        + '\t' + Line("(0008,0100)", "Code Value", "SH", "2", "Value: A2")
        + '\t' + Line("(0008,0104)", "Code Meaning", "LO", "6", "Value: Ren" + e + ' ');
    EXPECT_EQ(Dump(s.get(), QStringLiteral("ISO_IR 100")), expected);
}

TEST(TagDump, HeaderFileMatchesTheExpectedBytes)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    const QString dcm = dir.file("dump.dcm");
    const vltest::ToolResult made =
        vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/make_dump_fixture.py", dcm});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    CDicomHeader h;
    ASSERT_TRUE(h.Read(dcm));
    const QString text = dir.file("dump.txt");
    ASSERT_TRUE(DumpHeaderToTextFile(h, text));
    const QByteArray ours = vltest::ReadFileBytes(text);
    const QByteArray expected = vltest::ReadFileBytes(vltest::SourceDir() + "/tests/data/dump_expected.txt");
    // A missing or empty reference file would otherwise equal an empty dump.
    ASSERT_FALSE(expected.isEmpty());
    // Runs on a mismatch alone, to report readable text instead of raw UTF-16 bytes. Both texts
    // start behind a two-byte mark, hence the +2 and -2. The byte comparison below still decides.
    if (ours != expected) {
        const QString a = QString::fromUtf16(reinterpret_cast<const char16_t*>(ours.constData() + 2), (ours.size() - 2) / 2);
        const QString b = QString::fromUtf16(reinterpret_cast<const char16_t*>(expected.constData() + 2), (expected.size() - 2) / 2);
        EXPECT_EQ(a.toStdString(), b.toStdString());
    }
    EXPECT_EQ(ours, expected);
    // The folder does not exist, so the output file cannot be created and the function must report
    // it.
    EXPECT_FALSE(DumpHeaderToTextFile(h, dir.file("missing/dump.txt")));
}

TEST(TagDump, BlankingInMemoryKeepsLengths)
{
    std::unique_ptr<CDicomTag> name(Raw(0x0010, 0x0010, "PN", "Doe^Johnny"));
    // Same bytes as the name but another VR: blanking goes by the VR and must leave this value
    // alone.
    std::unique_ptr<CDicomTag> id(Raw(0x0010, 0x0020, "LO", "Doe^Johnny"));
    BlankPersonName(name.get());
    BlankPersonName(id.get());
    BlankPersonName(nullptr);
    EXPECT_EQ(name->GetValueByteArray(), QByteArray(10, ' '));
    EXPECT_EQ(id->GetValueByteArray(), QByteArray("Doe^Johnny"));

    std::unique_ptr<CDicomTag> s(Sequence(0x0008, 0x1120, {
        Item({Raw(0x0010, 0x0010, "PN", "A^B "), Raw(0x0010, 0x0020, "LO", "ID01"),
              Sequence(0x0040, 0xA730, {Item({Raw(0x0040, 0xA123, "PN", "Deep^Name ")})})}),
    }));
    // The list merely borrows the pointer; the unique_ptr keeps owning the sequence.
    CDicomTagList list{s.get()};
    BlankPersonNamesInItems(list);
    const CDicomTag* item = s->GetItem(0);
    EXPECT_EQ(item->FindChild(0x0010, 0x0010)->GetValueByteArray(), QByteArray(4, ' '));
    EXPECT_EQ(item->FindChild(0x0010, 0x0020)->GetValueByteArray(), QByteArray("ID01"));
    // The inner name sits two sequences deep, so it is blanked only if the walk descends into
    // items of items.
    EXPECT_EQ(item->FindChild(0x0040, 0xA730)->GetItem(0)->FindChild(0x0040, 0xA123)->GetValueByteArray(),
              QByteArray(10, ' '));
}

TEST(TagDump, BlankingInAFileBufferTouchesOnlyRecordedBytes)
{
    // Odd on-disk PN lengths directly followed by the next element; a nested
    // name inside an item; checked by pydicom reading the blanked bytes.
    for (bool little : {true, false}) {
        vlbytes::Bytes d;
        d.little = little;
        d.el(0x0008, 0x0005, "CS", "ISO_IR 100")
            .el(0x0008, 0x0060, "CS", "OT")
            .el(0x0008, 0x0090, "PN", "Ref^Doc")             // 7 bytes
            .el(0x0008, 0x0094, "SH", "1234")
            .el(0x0010, 0x0010, "PN", "Doe^John")
            .el(0x0010, 0x0020, "LO", "PID7")
            .head(0x0040, 0xA730, "SQ", 0xFFFFFFFF).item()
            .el(0x0040, 0xA123, "PN", "Deep^Nam")
            .el(0x0040, 0xA160, "UT", "keep")
            .itemEnd().seqEnd();
        const QByteArray file = vlbytes::Part10(d.b, little ? "1.2.840.10008.1.2.1" : "1.2.840.10008.1.2.2");
        CDicomHeader h;
        ASSERT_TRUE(h.ReadFromMemory(reinterpret_cast<const uint8_t*>(file.constData()), uint64_t(file.size())));
        // The recorded length is the one on disk. Blanking an evened 8 bytes would overwrite the
        // first byte of the element (0008,0094) that follows directly.
        ASSERT_EQ(h.FindTag(0x0008, 0x0090)->GetFileValueLength(), 7u);
        // An element made in memory (offset 0) must not blank the preamble.
        CDicomTag made(0x0010, 0x1001, "Other^Name");
        h.InsertTag(&made);

        // The header was read from the original bytes. Its offsets fit this copy because both have
        // the same layout.
        QByteArray buffer = file;
        BlankPersonNamesInFileItems(reinterpret_cast<uint8_t*>(buffer.data()), uint64_t(buffer.size()), h.GetTagList());
        ASSERT_EQ(buffer.size(), file.size());
        // The expected buffer is made without the header: each name is searched in the file and
        // replaced by as many spaces. Any other changed byte, or a shifted one, fails the
        // comparison.
        QByteArray expected = file;
        for (const char* name : {"Ref^Doc", "Doe^John", "Deep^Nam"}) {
            const qsizetype at = expected.indexOf(name);
            ASSERT_GE(at, 0);
            expected.replace(at, qsizetype(std::strlen(name)), QByteArray(qsizetype(std::strlen(name)), ' '));
        }
        EXPECT_EQ(buffer, expected) << (little ? "little" : "big");

        // A buffer cut short: values past its end are left alone, nothing written beyond it.
        QByteArray shortBuffer = file.left(h.FindTag(0x0010, 0x0010)->GetValueOffset() + 4);
        // The buffer ends four bytes into the patient's name, after "Doe^". The earlier name still
        // lies wholly inside and is blanked.
        const QByteArray before = shortBuffer;
        BlankPersonNamesInFileItems(reinterpret_cast<uint8_t*>(shortBuffer.data()), uint64_t(shortBuffer.size()),
                                    h.GetTagList());
        EXPECT_EQ(shortBuffer.indexOf("Ref^Doc"), -1);
        // Twelve bytes are the 8-byte element header and the four value bytes left. A value that
        // does not fit completely is not blanked in part.
        EXPECT_EQ(shortBuffer.right(12), before.right(12));   // the cut name stays

        // Another file's buffer (other layout): untouched.
        QByteArray other = vlbytes::Part10(vlbytes::Bytes().el(0x0008, 0x0060, "CS", "MR").b, "1.2.840.10008.1.2.1");
        // The filler makes the buffer long enough for the recorded offsets to fall inside it, so a
        // check against the buffer's size alone would not stop the writes.
        other += QByteArray(512, 'z');
        const QByteArray otherBefore = other;
        BlankPersonNamesInFileItems(reinterpret_cast<uint8_t*>(other.data()), uint64_t(other.size()), h.GetTagList());
        EXPECT_EQ(other, otherBefore);

        // Stands after the byte comparisons, which need no Python.
        VL_REQUIRE_PYTHON("pydicom");
        vltest::ScratchDir dir;
        ASSERT_TRUE(vltest::WriteFileBytes(dir.file("blank.dcm"), buffer));
        const vltest::ToolResult py = vltest::RunPython(
            QStringLiteral("import sys, pydicom\n"
                           "d = pydicom.dcmread(sys.argv[1])\n"
                           "print(repr(str(d.ReferringPhysicianName)), d[0x00080094].value, repr(str(d.PatientName)),"
                           " d.PatientID, repr(str(d[0x0040a730][0][0x0040a123].value)), d[0x0040a730][0][0x0040a160].value)\n"),
            {dir.file("blank.dcm")});
        ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
        // pydicom drops trailing spaces, so a blanked name reads as an empty text. The untouched
        // values between the names show that the elements behind them still parse.
        EXPECT_EQ(py.out.trimmed(), QByteArray("'' 1234 '' PID7 '' keep")) << (little ? "little" : "big");
    }
}

TEST(TagDump, DateStyles)
{
    MCDateTime t;
    t.year = 2009;
    t.month = 3;
    t.day = 5;
    t.hour = 14;
    t.minute = 5;
    t.second = 9;
    // Indexed by the style number. Month, day and time are filled to two digits, and styles 6 and
    // 7 give an empty text, as does -1 below.
    const char* expected[] = {"2009/03/05", "03/05/2009", "03/05/09", "05/03/2009", "05/03/09", "2009/03/05 14:05:09", "", ""};
    for (int style = 0; style < 8; ++style)
        EXPECT_EQ(t.Format(style), QLatin1String(expected[style])) << style;
    EXPECT_EQ(t.Format(-1), QString());
    t.year = 2000;
    // The two-digit year keeps its leading zero: 2000 becomes 00.
    EXPECT_EQ(t.Format(2), QLatin1String("03/05/00"));
}
