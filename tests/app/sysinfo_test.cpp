// System information: the report from given facts, the MIB-II join on given rows, and the facts
// of this machine beside what nproc, id and ip report.
#include <QDir>
#include <QImage>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <algorithm>
#include <gtest/gtest.h>

#include "app/base/sysinfo.h"
#include "app/sysinfopage.h"
#include "support/testsupport.h"

namespace {

// Checks how machine facts become report text and how interface rows and address rows are joined
// through the interface index. Ip, Interface and Facts build the input by hand, so the report can
// be compared character by character with kHead plus the lists. Tables have to be set before
// ReadMibAddresses and ReadMibInterfaces, which fill the lists that the report prints. One test
// reads the real machine and compares it with command-line tools, and the last one shows fixed
// facts in the dialog page.
std::array<std::uint8_t, 4> Ip(int a, int b, int c, int d)
{
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
            static_cast<std::uint8_t>(d)};
}

// The index is what address rows and adapters refer to; the order of the rows carries no meaning.
// Status is 1 unless a test needs another value to tell two interfaces apart.
MCMibInterfaceRow Interface(int index, const char* name, int type, std::uint32_t speed, QByteArray phys, int status = 1)
{
    return {index, name, type, speed, std::move(phys), status};
}

// The length is given because the first byte is zero; without it the array would end there and be
// empty.
const QByteArray kMac1("\x00\x16\x3e\x01\x02\x03", 6);
const QByteArray kMac2("\x00\x16\x3e\x0a\x0b\x0c", 6);

// Holds no adapters and no MIB tables, so the report made from it is kHead followed by empty
// lists. A change to a value here usually needs the same change in kHead.
CSysInfo Facts()
{
    CSysInfo s;
    s.m_strOsName = QStringLiteral("Debian GNU/Linux 12 (bookworm)");
    s.m_nMajor = 6;
    s.m_nMinor = 1;
    s.m_nBuild = 0;
    s.m_nProcessors = 8;
    s.m_nProcessorMHz = 2400;
    s.m_strProcessorIdentifier = QStringLiteral("x86_64 Family 6 Model 158 Stepping 10");
    s.m_strProcessorVendor = QStringLiteral("GenuineIntel");
    s.m_strProcessorName = QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    s.m_nTotalPhys = 16ULL << 30;
    // The report counts in units of 2^20 bytes and drops the rest: 8192 + 5 gives 8197M, and the
    // extra 1000 bytes must not show.
    s.m_nAvailPhys = (8ULL << 30) + (5ULL << 20) + 1000;
    s.m_strUserName = QStringLiteral("varlo");
    s.m_nAdmin = 1;
    return s;
}

// The part of the report that comes before the adapter lists. Major and minor version from Facts
// do not appear in it, only the build number does.
const char kHead[] =
    "Debian GNU/Linux 12 (bookworm) build=0\r\n\r\n"
    "CPUs: 8 Speed=2400\r\n"
    "x86_64 Family 6 Model 158 Stepping 10 GenuineIntel Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\r\n\r\n"
    "Total size of physical memory=16384M\r\n"
    "Size of physical memory available=8197M\r\n\r\n"
    "User=varlo (Admin rights=1)\r\n\r\n";

TEST(SysInfoReport, WithoutAdaptersTheHeaderIsFollowedByAnEmptyLine)
{
    const CSysInfo s = Facts();
    // The address list still ends its own line when it is empty, hence one more line break after
    // that heading than after the first one.
    EXPECT_EQ(VLFormatSystemInfoReport(s).toStdString(),
              std::string(kHead) +
                  "NIC list of this computer:\r\n\r\n"
                  "IP addresses of this computer obtained with MIB:\r\n\r\n\r\n"
                  "NIC list of this computer obtained with MIB:\r\n");
}

TEST(SysInfoReport, AdaptersAddressesSpeedsAndTheMibLists)
{
    CSysInfo s = Facts();
    // wlan0 has no interface row: 0 and 0, not eth0's values before it.
    s.m_adapters = {{"eth0", 2, {{"192.168.1.10", "255.255.255.0"}, {"10.0.0.2", "255.0.0.0"}}},
                    {"wlan0", 7, {{"0.0.0.0", "0.0.0.0"}}},
                    {"slow0", 4, {{"172.16.0.1", "255.255.0.0"}}}};
    s.m_mib.SetTables({Interface(4, "slow0", 6, 10000, kMac2, 2), Interface(1, "lo", 24, 10000000, QByteArray(6, 0)),
                       Interface(2, "eth0", 6, 100000000, kMac1)},
                      {{Ip(192, 168, 1, 10), 2, Ip(255, 255, 255, 0)},
                       {Ip(127, 0, 0, 1), 1, Ip(255, 0, 0, 0)},
                       {Ip(172, 16, 0, 1), 4, Ip(255, 255, 0, 0)},
                       {Ip(10, 0, 0, 2), 2, Ip(255, 0, 0, 0)}});
    EXPECT_EQ(s.ReadMibAddresses(), 3);
    s.ReadMibInterfaces();
    EXPECT_EQ(VLFormatSystemInfoReport(s).toStdString(),
              std::string(kHead) +
                  "NIC list of this computer:\r\n"
                  "0 eth0 Speed=100M Status=1 192.168.1.10/255.255.255.0 10.0.0.2/255.0.0.0 \r\n"
                  "1 wlan0 Speed=0 Status=0 0.0.0.0/0.0.0.0 \r\n"
                  "2 slow0 Speed=10000 Status=2 172.16.0.1/255.255.0.0 \r\n"
                  "\r\n"
                  "IP addresses of this computer obtained with MIB:\r\n"
                  "10.0.0.2 172.16.0.1 192.168.1.10 \r\n\r\n"
                  "NIC list of this computer obtained with MIB:\r\n"
                  "0 eth0 Speed=100M Status=1 Type=6 10.0.0.2 255.0.0.0\r\n"
                  "1 slow0 Speed=10000 Status=2 Type=6 172.16.0.1 255.255.0.0\r\n");
}

TEST(SysInfoMib, JoinOfInterfaceAndAddressRows)
{
    {
        SCOPED_TRACE("127.0.0.1 alone");
        CSysInfo s;
        s.m_mib.SetTables({Interface(1, "lo", 24, 10000000, QByteArray(6, 0))}, {{Ip(127, 0, 0, 1), 1, Ip(255, 0, 0, 0)}});
        EXPECT_EQ(s.ReadMibAddresses(), 0);
        s.ReadMibInterfaces();
        EXPECT_EQ(s.GetInterfaceCount(), 0);
    }
    {
        SCOPED_TRACE("one interface with two addresses, loopback beside it");
        CSysInfo s;
        // eth1 has no address row and must give no record, while eth0 gives two. The loopback row
        // has an empty hardware address here, which must do no harm.
        s.m_mib.SetTables({Interface(1, "lo", 24, 10000000, QByteArray()), Interface(2, "eth0", 6, 1000000000, kMac1),
                           Interface(3, "eth1", 6, 100000000, kMac2)},
                          {{Ip(10, 0, 0, 5), 2, Ip(255, 0, 0, 0)},
                           {Ip(127, 0, 0, 1), 1, Ip(255, 0, 0, 0)},
                           {Ip(192, 168, 1, 7), 2, Ip(255, 255, 255, 0)}});
        // Called without ReadMibAddresses before it, so the join may not depend on that call.
        s.ReadMibInterfaces();
        ASSERT_EQ(s.GetInterfaceCount(), 2);
        QString address, mask;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(s.GetInterfaceDescription(k), QStringLiteral("eth0"));
            EXPECT_EQ(s.m_interfaces[static_cast<size_t>(k)].m_nSpeed, 1000000000u);
            // 24 is the type given to the loopback row, so no record may come from it.
            EXPECT_NE(s.m_interfaces[static_cast<size_t>(k)].m_nType, 24);
        }
        s.GetInterfaceAddress(0, address);
        s.GetInterfaceMask(0, mask);
        EXPECT_EQ(address + ' ' + mask, QStringLiteral("10.0.0.5 255.0.0.0"));
        s.GetInterfaceAddress(1, address);
        EXPECT_EQ(address, QStringLiteral("192.168.1.7"));
        // An index past the end leaves the caller's string alone, whereas the description getter
        // returns an empty string. The marker text makes the difference visible.
        address = QStringLiteral("untouched");
        s.GetInterfaceAddress(2, address);
        EXPECT_EQ(address, QStringLiteral("untouched"));
        EXPECT_EQ(s.GetInterfaceDescription(2), QString());
    }
    {
        SCOPED_TRACE("a 20-byte hardware address");
        CSysInfo s;
        QByteArray ib;
        // The bytes run from 1 to 20, so a shifted or wrongly cut copy would show.
        for (int i = 1; i <= 20; ++i) ib.append(static_cast<char>(i));
        s.m_mib.SetTables({Interface(5, "ib0", 6, 0, ib)}, {{Ip(10, 1, 1, 1), 5, Ip(255, 255, 0, 0)}});
        s.ReadMibInterfaces();
        ASSERT_EQ(s.GetInterfaceCount(), 1);
        const MibInterfaceRecord& r = s.m_interfaces[0];
        // The length keeps the full 20, but only the first 14 stored bytes are checked. Nothing
        // here promises that the stored array holds as many bytes as the length says.
        EXPECT_EQ(r.m_nPhysAddressLength, 20);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r.m_physAddress.data()), 14), ib.left(14));
        EXPECT_EQ(r.m_ipAddress, Ip(10, 1, 1, 1));
    }
}

TEST(SysInfoMachine, FactsMatchNprocIdAndIp)
{
    VL_REQUIRE_TOOL("nproc");
    VL_REQUIRE_TOOL("id");
    VL_REQUIRE_TOOL("ip");
    CSysInfo s;
    s.Refresh();
    // nproc counts the processors available to the process, which can be fewer than the machine
    // has.
    EXPECT_EQ(QString::number(s.m_nProcessors), QString::fromLatin1(vltest::RunTool("nproc", {}).out.trimmed()));
    EXPECT_EQ(s.m_strUserName, QString::fromLocal8Bit(vltest::RunTool("id", {"-un"}).out.trimmed()));

    // The -o option puts each address on one line, which the line-by-line match below relies on;
    // -4 leaves IPv6 out.
    const vltest::ToolResult ip = vltest::RunTool("ip", {"-4", "-o", "addr"});
    ASSERT_EQ(ip.exitCode, 0) << ip.err.toStdString();
    QStringList expected;
    static const QRegularExpression inet(QStringLiteral("\\binet (\\d+\\.\\d+\\.\\d+\\.\\d+)/"));
    for (const QByteArray& line : ip.out.split('\n')) {
        const QRegularExpressionMatch m = inet.match(QString::fromLatin1(line));
        // Drops the loopback range, as the address list of CSysInfo does with 127.0.0.1.
        if (m.hasMatch() && !m.captured(1).startsWith(QLatin1String("127."))) expected << m.captured(1);
    }
    QStringList ours;
    // The first octet sits in the top byte: 0x0A000005 becomes 10.0.0.5. Ascending numbers
    // therefore follow the dotted order.
    for (std::uint32_t a : s.m_mibAddresses)
        ours << QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255);
    // The tool lists addresses in its own order, so both lists are sorted as text before the
    // comparison; only the contents matter.
    expected.sort();
    ours.sort();
    EXPECT_EQ(ours, expected);
    EXPECT_GT(s.m_nTotalPhys, 0u);
    EXPECT_LE(s.m_nAvailPhys, s.m_nTotalPhys);
}

TEST(SysInfoMachine, KernelReleaseGivesMajorMinorBuild)
{
    // Covers a suffix after a dash, a fourth number that is ignored, a missing build that becomes
    // 0, and text without numbers that gives three zeros.
    const struct {
        const char* release;
        std::uint32_t major, minor, build;
    } cases[] = {{"6.1.0-18-amd64", 6, 1, 0}, {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153}, {"4.19", 4, 19, 0},
                 {"garbage", 0, 0, 0}};
    for (const auto& c : cases) {
        // Starts from 9, which no case expects, so an output the parser leaves unwritten fails the
        // test.
        std::uint32_t major = 9, minor = 9, build = 9;
        VLParseKernelRelease(QString::fromLatin1(c.release), major, minor, build);
        EXPECT_EQ(major, c.major) << c.release;
        EXPECT_EQ(minor, c.minor) << c.release;
        EXPECT_EQ(build, c.build) << c.release;
    }
}

TEST(SysInfoPage, SheetHasOneGeneralPageWithoutApplyOrHelp)
{
    std::unique_ptr<QDialog> sheet = VLCreateSystemInfoSheet(nullptr, false);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("System Info"));
    auto* tabs = sheet->findChild<QTabWidget*>();
    // findChild returns null when nothing fits, so the test has to stop here before using the
    // pointer. The sheet owns the widgets it finds.
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("General"));
    auto* buttons = sheet->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(buttons);
    // button() returns null for a standard button that the box does not contain.
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Apply));
    EXPECT_FALSE(buttons->button(QDialogButtonBox::Help));
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Ok));

    auto* page = sheet->findChild<MCPPSystemInfo*>();
    ASSERT_TRUE(page);
    CSysInfo facts = Facts();
    facts.m_adapters = {{"eth0", -1, {{"192.168.1.10", "255.255.255.0"}}}};
    // Puts the fixed facts on the page, so the text check does not depend on the machine.
    page->ShowReport(facts);
    EXPECT_TRUE(page->GetEdit()->isReadOnly());
    // The report uses carriage return and line feed, but the edit control hands its text back with
    // plain line feeds.
    EXPECT_TRUE(page->GetEdit()->toPlainText().startsWith(QStringLiteral("Debian GNU/Linux 12 (bookworm) build=0\n\nCPUs: 8")));
    sheet->show();
    const QImage shot = sheet->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // A picture is written only when the variable names a folder; an ordinary run leaves no file
    // behind.
    const QString out = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (!out.isEmpty()) shot.save(out + "/systeminfo.png");
}

}  // namespace
