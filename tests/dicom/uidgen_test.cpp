/*
 * Tests for building DICOM UIDs within their 64-character limit. Fixed tables check how a
 * component or a number is added to a given base, and what gets cut when room runs out. Generated
 * UIDs are then taken apart into root, host id, process id, second and count, and checked for
 * repeats within one process and between two. Python's zlib judges the host checksum, and pydicom
 * the finished text.
 */
#include "dicom/uidgen.h"

#include "support/testsupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_set>

#include <unistd.h>

namespace {

TEST(UIDGenerator, AppendComponent)
{
    // Sixty characters leave four free, so of .12345 just .123 fits.
    const std::string root60(60, '1');
    struct Case {
        std::string uid;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", "1.2.3", "1.2.3"},
        {"1.2", ".34", "1.2.34"},
        {"", "1.2.3.", "1.2.3"},        // trailing dots go
        {"", "1.2..", "1.2"},
        {"1.2", ".", "1.2"},             // a bare dot disappears
        {root60, ".12345", root60 + ".123"},
        {root60 + "123", ".45", root60 + "123"},  // cut at 64, then the dot is removed
        {std::string(64, '9'), ".1", std::string(64, '9')},
        {"", std::string(70, '7'), std::string(64, '7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid + " + " + c.text);
        // The zero fill supplies the terminator that marks the end of the text for the append, as
        // memcpy copies the characters alone.
        char buffer[kUIDBufferSize] = {};
        std::memcpy(buffer, c.uid.data(), c.uid.size());
        AppendUIDComponent(buffer, c.text.c_str());
        EXPECT_EQ(std::string(buffer), c.expected);
    }
}

TEST(UIDGenerator, NumberedUIDsKeepTheirWholeNumberWithin64Characters)
{
    const std::string base55 = "1.2.276.0.7230010.3.1.4." + std::string(31, '7');
    const std::string base62 = "1.2.276.0.7230010.3.1.4." + std::string(38, '8');
    const std::string base62dot = std::string(59, '5') + ".66";   // cut after its dot
    struct Case {
        std::string base;
        // Room is kept for the widest number of the series, so its members share one prefix. With
        // base62 and a largest of 10, the suffix may need 3 characters, so the base is cut to 61
        // even for number 1. If number exceeds largest, its own width counts: 4294967295 takes 11
        // with its dot and leaves 53.
        uint32_t number, largest;
        std::string expected;
    };
    const Case cases[] = {
        {"1.2.3", 1, 3, "1.2.3.1"},
        {base55, 12, 3000, base55 + ".12"},
        {base62, 1, 9, base62 + ".1"},                        // exactly 64
        {base62, 1, 10, base62.substr(0, 61) + ".1"},         // the prefix all ten share
        {base62, 10, 10, base62.substr(0, 61) + ".10"},
        {base62dot, 3, 100, std::string(59, '5') + ".3"},     // no empty component
        {std::string(64, '9'), 4294967295u, 1, std::string(53, '9') + ".4294967295"},
    };
    const QRegularExpression valid(QStringLiteral("^(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))*$"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base + " " + std::to_string(c.number) + " of " + std::to_string(c.largest));
        // Not initialised: the call has to write the whole text and its terminator itself.
        char buffer[kUIDBufferSize];
        ComposeNumberedUID(buffer, c.base.c_str(), c.number, c.largest);
        EXPECT_EQ(std::string(buffer), c.expected);
        EXPECT_LE(std::strlen(buffer), size_t(kMaxUIDLength));
        EXPECT_TRUE(valid.match(QString::fromLatin1(buffer)).hasMatch());
    }
}

TEST(UIDGenerator, FormWithDefaultRoot)
{
    // The clock is read before and after the calls, so the second inside the first UID must fall
    // between the two readings.
    const long long t0 = std::time(nullptr);
    char first[kUIDBufferSize];
    char second[kUIDBufferSize];
    GenerateUID(first);
    GenerateUID(second, nullptr);
    const long long t1 = std::time(nullptr);

    const QRegularExpression form(R"(^1\.2\.276\.0\.7230010\.3\.1\.4\.(\d+)\.(\d+)\.(\d+)\.(\d+)$)");
    const auto m1 = form.match(QString::fromLatin1(first));
    const auto m2 = form.match(QString::fromLatin1(second));
    ASSERT_TRUE(m1.hasMatch()) << first;
    ASSERT_TRUE(m2.hasMatch()) << second;
    EXPECT_LE(std::strlen(first), 64u);
    EXPECT_EQ(m1.captured(1).toULongLong(), ComputeHostId());
    EXPECT_EQ(m1.captured(2).toLongLong(), getpid());
    EXPECT_GE(m1.captured(3).toLongLong(), t0);
    EXPECT_LE(m1.captured(3).toLongLong(), t1);
    // The counts are compared with each other, not with fixed numbers, because tests run earlier
    // in the same process may have advanced the count.
    EXPECT_EQ(m2.captured(4).toULongLong(), m1.captured(4).toULongLong() + 1);
    EXPECT_EQ(GenerateUIDString().left(24), "1.2.276.0.7230010.3.1.4.");
}

TEST(UIDGenerator, LongAndDottedRoots)
{
    const std::string host = std::to_string(ComputeHostId());
    const std::string root60 = "1.2.3." + std::string(54, '4');
    char uid[kUIDBufferSize];
    GenerateUID(uid, root60.c_str());
    std::string expected = root60 + "." + host;
    // With a host id of three or more digits, 60 root characters, the dot and three digits fill
    // the 64. Process id, time and count are lost, so such a long root no longer gives distinct
    // UIDs.
    expected.resize(64);
    while (expected.back() == '.') expected.pop_back();
    EXPECT_EQ(std::string(uid), expected);

    GenerateUID(uid, "1.2.3.");
    EXPECT_EQ(std::string(uid).rfind("1.2.3." + host + ".", 0), 0u) << uid;

    const std::string root80(80, '5');
    GenerateUID(uid, root80.c_str());
    EXPECT_EQ(std::string(uid), std::string(64, '5'));
}

TEST(UIDGenerator, UniqueAcrossManyCalls)
{
    std::unordered_set<std::string> seen;
    char uid[kUIDBufferSize];
    for (int i = 0; i < 100000; ++i) {
        GenerateUID(uid);
        ASSERT_LE(std::strlen(uid), 64u);
        ASSERT_NE(uid[std::strlen(uid) - 1], '.');
        ASSERT_TRUE(seen.insert(uid).second) << "repeated " << uid;
    }
}

// Reading drains the child's output, so a second call on the same finished process would return
// nothing. Lines without the UID prefix are ignored.
QStringList ChildUIDs(QProcess& child)
{
    QStringList uids;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("UID ")) uids << QString::fromLatin1(line.mid(4).trimmed());
    return uids;
}

QString SecondsOf(const QString& uid)
{
    // Counting from the end finds the second whatever the number of root components: with host,
    // process id, second and count last, it is the last but one.
    return uid.section('.', -2, -2);
}

TEST(UIDGenerator, UniqueAcrossProcesses)
{
    // Two children (tests/support/uidgen_child.cpp) told to begin at the same second of the
    // clock; tried again when one of them started too late to make it.
    const QString child = vltest::BuildDir() + QStringLiteral("/tests/vl_uidgen_child");
    for (int attempt = 0; attempt < 10; ++attempt) {
        const QStringList args{QString::number(static_cast<long long>(std::time(nullptr)) + 1)};
        QProcess a, b;
        a.start(child, args);
        b.start(child, args);
        ASSERT_TRUE(a.waitForFinished(60000) && b.waitForFinished(60000)) << child.toStdString();
        const QStringList ua = ChildUIDs(a), ub = ChildUIDs(b);
        ASSERT_EQ(ua.size(), 2000);
        ASSERT_EQ(ub.size(), 2000);
        // A new process counts from 1.
        EXPECT_TRUE(ua.first().endsWith(".1")) << ua.first().toStdString();
        EXPECT_TRUE(ub.first().endsWith(".1")) << ub.first().toStdString();
        // Both children count from 1 on the same host, so with equal seconds the process id is
        // what keeps the UIDs apart. With different seconds the time would do it, and the run
        // would prove nothing.
        if (SecondsOf(ua.first()) != SecondsOf(ub.first())) continue;
        std::unordered_set<std::string> seen;
        for (const QStringList* list : {&ua, &ub})
            for (const QString& uid : *list) ASSERT_TRUE(seen.insert(uid.toStdString()).second) << uid.toStdString();
        return;
    }
    FAIL() << "in ten tries the two processes never made their first UIDs in the same second";
}

// Python's zlib gives the common CRC-32; ours is the same register without the
// initial and final inversions.
TEST(UIDGenerator, HostIdCrcMatchesZlib)
{
    VL_REQUIRE_TOOL("/usr/bin/python3");
    const QByteArray data = QByteArray::fromHex("7f000101a1b2c3d4060055010000d4c2");
    const uint32_t ours = HostIdCrc32(reinterpret_cast<const unsigned char*>(data.constData()), data.size());
    // zlib inverts the start value on entry and the result on exit. Passing 0xFFFFFFFF therefore
    // starts the register at 0, and the XOR undoes the last inversion.
    const auto r = vltest::RunPython(
        "import sys, zlib\n"
        "print(zlib.crc32(bytes.fromhex(sys.argv[1]), 0xFFFFFFFF) ^ 0xFFFFFFFF)\n",
        {QString::fromLatin1(data.toHex())});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out.trimmed().toULongLong(), ours);
    EXPECT_EQ(HostIdCrc32(nullptr, 0), 0u);
}

// pydicom judges the form: digits and dots, no empty or zero-led component, <= 64.
TEST(UIDGenerator, ValidForPydicom)
{
    VL_REQUIRE_PYDICOM();
    QStringList uids;
    for (const char* root : {static_cast<const char*>(nullptr), "1.2.3.", "1.2.840.10008.999999999999999999999999999.5"})
        uids << GenerateUIDString(root);
    const auto r = vltest::RunPython(
        "import sys\n"
        "from pydicom.uid import UID\n"
        "for u in sys.argv[1:]:\n"
        "    print(u, UID(u).is_valid)\n",
        uids);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    for (const QByteArray& line : r.out.trimmed().split('\n')) EXPECT_TRUE(line.endsWith(" True")) << line.constData();
    // The count is compared too, so a UID missing from the output cannot pass unnoticed.
    EXPECT_EQ(r.out.trimmed().split('\n').size(), uids.size());
}

}  // namespace
