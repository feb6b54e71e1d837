/*
 * Collects facts about the machine (system release, processors, memory, user, network interfaces)
 * from Qt, /proc, /sys and POSIX calls, and formats them as a text report. Refresh first has
 * CMibExtension::Init take a snapshot of the interfaces and IPv4 addresses; the MIB readers and
 * GetIfEntry work on those sorted tables, while the adapter list asks Qt again. ReadInterfaceTable
 * builds a temporary joined list that GetInterfaceRecords consumes and clears, so the two run as a
 * pair. The formatter reads only what the last Refresh stored.
 */
#include "app/base/sysinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>
#include <algorithm>
#include <grp.h>
#include <limits>
#include <pwd.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

const QString kSysNet = QStringLiteral("/sys/class/net/");

// A file that cannot be opened or read gives an empty array, which the parsers below turn into 0
// or an empty table. Reading stops at 1 MiB, so a longer text is cut there without notice.
QByteArray ReadSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1 << 20);
}

// ifOperStatus (RFC 2863) of a kernel operstate text; 0 when unreadable.
std::int32_t OperStatus(const QByteArray& text)
{
    static const char* const kStates[] = {"up", "down", "testing", "unknown", "dormant", "notpresent",
                                          "lowerlayerdown"};
    // The position in the table is the code minus one: "up" gives 1, "lowerlayerdown" 7. The
    // comparison is exact, so the caller has to trim the newline the kernel adds, and the loop
    // bound has to follow the table's length.
    for (int i = 0; i < 7; ++i)
        if (text == kStates[i]) return i + 1;
    return 0;
}

// ifSpeed from the kernel's Mb/s; a Gauge32, so links faster than it can count show its maximum.
std::uint32_t InterfaceSpeed(const QByteArray& mbps)
{
    bool ok = false;
    const qlonglong v = mbps.toLongLong(&ok);
    // The kernel reports an unknown speed as -1 or fails the read; both end as 0.
    if (!ok || v <= 0) return 0;
    // The product needs 64 bits: 1000 Mb/s gives 1000000000, which fits the result, but 10000 Mb/s
    // gives 10000000000 and is shown as 4294967295.
    const qulonglong bits = static_cast<qulonglong>(v) * 1000000ULL;
    return static_cast<std::uint32_t>(std::min<qulonglong>(bits, std::numeric_limits<std::uint32_t>::max()));
}

// Gives the ifType number. The order of the tests matters: wireless is tried before Ethernet, and
// the "wireless" directory in /sys catches a wireless card that Qt reports as plain Ethernet.
std::int32_t InterfaceType(const QNetworkInterface& iface)
{
    if (iface.flags() & QNetworkInterface::IsLoopBack) return 24;
    if (iface.type() == QNetworkInterface::Wifi || iface.type() == QNetworkInterface::Ieee80211 ||
        QFileInfo::exists(kSysNet + iface.name() + QStringLiteral("/wireless")))
        return 71;
    if (iface.type() == QNetworkInterface::Ethernet) return 6;
    return 1;   // other
}

// Turns text such as "00:1A:2B" into the bytes 0, 26, 43. One part that is not a hexadecimal
// number up to FF discards the whole address, and an empty result later makes the interface
// unusable for the MIB list.
QByteArray HardwareBytes(const QString& text)
{
    QByteArray bytes;
    for (const QString& part : text.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const uint b = part.toUInt(&ok, 16);
        if (!ok || b > 255) return {};
        bytes.append(static_cast<char>(b));
    }
    return bytes;
}

// Highest byte first: 0xC0A80001 becomes 192, 168, 0, 1. Arrays in this order compare like the
// addresses themselves, which the sort in SetTables relies on.
std::array<std::uint8_t, 4> Octets(quint32 v)
{
    return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

QString Dotted(const std::array<std::uint8_t, 4>& a)
{
    return QString::asprintf("%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
}

QString Ansi(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// The first six bytes (fewer when shorter) of a physical address are not all zero.
bool UsablePhysAddress(const QByteArray& address)
{
    const qsizetype n = std::min<qsizetype>(address.size(), 6);
    // An empty address never enters the loop and counts as not usable.
    for (qsizetype i = 0; i < n; ++i)
        if (address[i] != 0) return true;
    return false;
}

// The key: value pairs of the first processor block of /proc/cpuinfo.
QHash<QByteArray, QByteArray> FirstCpuBlock()
{
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray& line : ReadSmallFile(QStringLiteral("/proc/cpuinfo")).split('\n')) {
        if (line.trimmed().isEmpty()) {
            // The blank line after the first block ends the scan; blank lines before any key are
            // skipped.
            if (!values.isEmpty()) break;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray key = line.left(colon).trimmed();
        // The first value of a repeated key is kept, and the split at the first colon leaves later
        // colons in the value.
        if (!values.contains(key)) values.insert(key, line.mid(colon + 1).trimmed());
    }
    return values;
}

// True when the process's effective or supplementary groups include the named one. An unknown
// group name or a failed call counts as no.
bool InGroup(const char* name)
{
    const struct group* g = getgrnam(name);
    if (!g) return false;
    // POSIX leaves open whether getgroups lists the effective group, so it is tested on its own.
    if (getegid() == g->gr_gid) return true;
    // With size 0 getgroups only returns the count; the second call fills the list and gives -1 if
    // it has meanwhile outgrown the buffer.
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = getgroups(n, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, g->gr_gid) != groups.begin() + got;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void CMibExtension::Init()
{
    std::vector<MCMibInterfaceRow> interfaces;
    std::vector<MCMibAddressRow> addresses;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        // Qt gives 0 when the index is unknown, and the index is what ties addresses to their
        // interface, so such an interface is left out.
        if (iface.index() <= 0) continue;
        MCMibInterfaceRow row;
        row.m_nIndex = iface.index();
        row.m_description = iface.name().toLatin1();
        row.m_nType = InterfaceType(iface);
        const QString dir = kSysNet + iface.name() + QLatin1Char('/');
        row.m_nSpeed = InterfaceSpeed(ReadSmallFile(dir + QStringLiteral("speed")).trimmed());
        row.m_nOperStatus = OperStatus(ReadSmallFile(dir + QStringLiteral("operstate")).trimmed());
        row.m_physAddress = HardwareBytes(iface.hardwareAddress());
        interfaces.push_back(row);
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            // Only IPv4 goes into the address table. An interface with two IPv4 addresses adds two
            // rows with the same index, one with none adds no row.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            addresses.push_back({Octets(entry.ip().toIPv4Address()), row.m_nIndex,
                                 Octets(entry.netmask().toIPv4Address())});
        }
    }
    SetTables(std::move(interfaces), std::move(addresses));
}

void CMibExtension::SetTables(std::vector<MCMibInterfaceRow> interfaces, std::vector<MCMibAddressRow> addresses)
{
    std::stable_sort(interfaces.begin(), interfaces.end(),
                     [](const auto& a, const auto& b) { return a.m_nIndex < b.m_nIndex; });
    std::stable_sort(addresses.begin(), addresses.end(),
                     [](const auto& a, const auto& b) { return a.m_address < b.m_address; });
    m_interfaces = std::move(interfaces);
    m_addresses = std::move(addresses);
}

// The pointer leads into m_interfaces and is good only until SetTables replaces the table.
const MCMibInterfaceRow* CMibExtension::FindInterface(std::int32_t index) const
{
    for (const MCMibInterfaceRow& row : m_interfaces)
        if (row.m_nIndex == index) return &row;
    return nullptr;
}

// Joins row j of the interface table with row j of the address table, although the two need not
// belong together; nAddressIfIndex remembers the address's real interface so that
// GetInterfaceRecords can put it right. The return value counts the usable rows and tells the
// caller how large to make its output.
int CMibExtension::ReadInterfaceTable()
{
    m_walk.clear();
    m_nUsable = 0;
    for (size_t j = 0; j < m_interfaces.size(); ++j) {
        const MCMibInterfaceRow& in = m_interfaces[j];
        WalkRow row;
        // A missing or all-zero hardware address, as the loopback interface has, makes the row
        // unusable.
        row.bUsable = !in.m_physAddress.isEmpty() && UsablePhysAddress(in.m_physAddress);
        m_nUsable += row.bUsable;
        row.nIfIndex = in.m_nIndex;
        MibInterfaceRecord& r = row.record;
        r.m_nType = in.m_nType;
        // The length and the bytes have different limits: a 20-byte address is stored with length
        // 20 and its first 14 bytes.
        r.m_nPhysAddressLength = static_cast<std::uint8_t>(std::min<qsizetype>(in.m_physAddress.size(), 255));
        std::copy_n(in.m_physAddress.constData(), std::min<qsizetype>(in.m_physAddress.size(), 14),
                    r.m_physAddress.begin());
        // The address columns run out before the interface columns when there are fewer
        // addresses: such a row keeps a zero address and matches no interface.
        if (j < m_addresses.size()) {
            row.nAddressIfIndex = m_addresses[j].m_nIfIndex;
            r.m_ipAddress = m_addresses[j].m_address;
            r.m_mask = m_addresses[j].m_mask;
        }
        r.m_description = in.m_description.left(127);
        r.m_nSpeed = in.m_nSpeed;
        r.m_nStatus = in.m_nOperStatus;
        m_walk.push_back(row);
    }
    return m_nUsable;
}

void CMibExtension::GetInterfaceRecords(std::vector<MibInterfaceRecord>& out)
{
    std::vector<bool> used(m_walk.size(), false);
    size_t filled = 0;
    for (size_t i = 0; i < m_walk.size() && filled < out.size(); ++i) {
        // The row count stands for "not found"; the outer loop does not run on an empty walk, so
        // the size minus 1 below cannot wrap.
        size_t k = m_walk.size();
        for (size_t c = 0; c < m_walk.size(); ++c) {
            if (m_walk[c].nIfIndex == m_walk[i].nAddressIfIndex) {
                k = c;
                used[c] = true;
                break;
            }
        }
        if (k == m_walk.size()) {
            // A row without a matching interface takes the first row no address has claimed so
            // far, or the last row when all are claimed.
            const auto free = std::find(used.begin(), used.end(), false);
            k = free == used.end() ? m_walk.size() - 1 : static_cast<size_t>(free - used.begin());
        }
        if (!m_walk[k].bUsable) continue;
        MibInterfaceRecord record = m_walk[k].record;
        // Interface data comes from row k, address and mask from row i; this is where the pairing
        // by position is undone.
        record.m_ipAddress = m_walk[i].record.m_ipAddress;
        record.m_mask = m_walk[i].record.m_mask;
        out[filled++] = record;
    }
    // The walk is used up: a second call without ReadInterfaceTable writes nothing.
    m_walk.clear();
}

// ---------------------------------------------------------------------------------------------
void CSysInfo::Refresh()
{
    m_adapters.clear();
    m_mib.Init();
    ReadOsVersion();
    ReadProcessorCount();
    ReadProcessor();
    ReadMemoryStatus();
    ReadIeVersion();
    ReadAdapters();
    ReadMibAddresses();
    ReadMibInterfaces();
    ReadAdminRights();
    ReadUserName();
}

// Reads up to three leading numbers: "6.8.0-45-generic" gives 6, 8, 0 and "5.15" gives 5, 15, 0,
// because a group that did not match converts to 0. Text that does not begin with a digit leaves
// all three at 0.
void VLParseKernelRelease(const QString& release, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build)
{
    major = minor = build = 0;
    static const QRegularExpression re(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = re.match(release);
    if (!m.hasMatch()) return;
    major = m.captured(1).toUInt();
    minor = m.captured(2).toUInt();
    build = m.captured(3).toUInt();
}

void CSysInfo::ReadOsVersion()
{
    m_bNT = true;
    m_nServicePack = 0;
    // The kernel release fills the version fields, so the report's "build=" shows its third
    // number.
    VLParseKernelRelease(QSysInfo::kernelVersion(), m_nMajor, m_nMinor, m_nBuild);
    m_strOsName = QSysInfo::prettyProductName();
}

void CSysInfo::ReadProcessorCount()
{
    // The processors this process may run on, as nproc counts them.
    cpu_set_t set;
    CPU_ZERO(&set);
    // The fixed-size set is too small for some very large machines and the call then fails; the
    // count of online processors takes over, with 1 as the last resort.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        m_nProcessors = static_cast<std::uint32_t>(CPU_COUNT(&set));
    } else {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        m_nProcessors = n > 0 ? static_cast<std::uint32_t>(n) : 1;
    }
}

// A key missing from /proc/cpuinfo leaves its member as it was; which keys exist depends on the
// processor architecture.
void CSysInfo::ReadProcessor()
{
    const QHash<QByteArray, QByteArray> cpu = FirstCpuBlock();
    if (cpu.contains("vendor_id")) m_strProcessorVendor = QString::fromUtf8(cpu.value("vendor_id"));
    if (cpu.contains("model name")) m_strProcessorName = QString::fromUtf8(cpu.value("model name"));
    // Adding 0.5 before the cast rounds to the nearest: 2399.6 becomes 2400.
    if (cpu.contains("cpu MHz")) m_nProcessorMHz = static_cast<std::uint32_t>(cpu.value("cpu MHz").toDouble() + 0.5);
    if (cpu.contains("cpu family"))
        m_strProcessorIdentifier = QStringLiteral("%1 Family %2 Model %3 Stepping %4")
                                       .arg(QSysInfo::currentCpuArchitecture(),
                                            QString::fromUtf8(cpu.value("cpu family")),
                                            QString::fromUtf8(cpu.value("model")),
                                            QString::fromUtf8(cpu.value("stepping")));
}

void CSysInfo::ReadMemoryStatus()
{
    std::uint64_t total = 0, avail = 0;
    for (const QByteArray& line : ReadSmallFile(QStringLiteral("/proc/meminfo")).split('\n')) {
        // simplified() reduces the padding to single spaces, so the number is always the second
        // part; it is in kB, hence the factor 1024.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2) continue;
        if (parts[0] == "MemTotal:") total = parts[1].toULongLong() * 1024;
        if (parts[0] == "MemAvailable:") avail = parts[1].toULongLong() * 1024;
    }
    // Only a value still 0 is taken from sysinfo(), whose counts are in units of mem_unit. Its
    // free memory leaves out reclaimable cache, so it usually lies below MemAvailable.
    if (total == 0 || avail == 0) {
        struct sysinfo si {};
        if (sysinfo(&si) == 0) {
            if (total == 0) total = static_cast<std::uint64_t>(si.totalram) * si.mem_unit;
            if (avail == 0) avail = static_cast<std::uint64_t>(si.freeram) * si.mem_unit;
        }
    }
    m_nTotalPhys = total;
    m_nAvailPhys = avail;
}

void CSysInfo::ReadIeVersion() { m_ieVersion = {0, 0, 0, 0}; }

void CSysInfo::ReadAdapters()
{
    m_adapters.clear();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (iface.flags() & QNetworkInterface::IsLoopBack) continue;
        MCAdapterInfo adapter;
        adapter.m_description = iface.name().toLatin1();
        // Unlike Init, this keeps an adapter without a known index, marked -1, which GetIfEntry
        // answers with "no row".
        adapter.m_nIndex = iface.index() > 0 ? iface.index() : -1;
        for (const QNetworkAddressEntry& entry : iface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                adapter.m_addresses.emplace_back(entry.ip().toString().toLatin1(), entry.netmask().toString().toLatin1());
        // The placeholder pair gives an adapter without IPv4 one entry, so the report still prints
        // an address for it.
        if (adapter.m_addresses.empty()) adapter.m_addresses.emplace_back("0.0.0.0", "0.0.0.0");
        m_adapters.push_back(std::move(adapter));
    }
}

int CSysInfo::ReadMibAddresses()
{
    std::vector<std::uint32_t> list;
    for (const MCMibAddressRow& row : m_mib.AddressTable()) {
        const auto& a = row.m_address;
        // Leaves out 0.x.x.x and loopback addresses; the list then stops at 100.
        if (a[0] == 0 || a[0] == 127) continue;
        list.push_back(static_cast<std::uint32_t>(a[0]) << 24 | static_cast<std::uint32_t>(a[1]) << 16 |
                       static_cast<std::uint32_t>(a[2]) << 8 | a[3]);
        if (list.size() == 100) break;
    }
    if (list != m_mibAddresses) m_mibAddresses = std::move(list);
    return static_cast<int>(m_mibAddresses.size());
}

void CSysInfo::ReadMibInterfaces()
{
    const int count = m_mib.ReadInterfaceTable();
    // The output has to be sized before the second call, which fills existing elements and never
    // adds any; elements it does not reach keep their default values.
    m_interfaces.assign(static_cast<size_t>(std::max(count, 0)), MibInterfaceRecord{});
    m_mib.GetInterfaceRecords(m_interfaces);
}

// Membership in sudo or wheel counts as 1 even when the process itself does not run as root.
void CSysInfo::ReadAdminRights() { m_nAdmin = geteuid() == 0 || InGroup("sudo") || InGroup("wheel") ? 1 : 0; }

void CSysInfo::ReadUserName()
{
    const struct passwd* pw = getpwuid(geteuid());
    // A user id without a passwd entry, as can happen in a container, falls back to the USER
    // variable.
    QString name = pw ? QString::fromLocal8Bit(pw->pw_name) : qEnvironmentVariable("USER");
    m_strUserName = name.left(99);
}

QString CSysInfo::GetAdapterDescription(int n) const
{
    return n >= 0 && n < GetAdapterCount() ? Ansi(m_adapters[static_cast<size_t>(n)].m_description) : QString();
}

int CSysInfo::GetAdapterAddressCount(int n) const
{
    return n >= 0 && n < GetAdapterCount() ? static_cast<int>(m_adapters[static_cast<size_t>(n)].m_addresses.size()) : 0;
}

QString CSysInfo::GetIpAddress(int n, int m) const
{
    // The address count is 0 for an adapter number out of range, so this one test covers both n
    // and m.
    if (m < 0 || m >= GetAdapterAddressCount(n)) return {};
    return Ansi(m_adapters[static_cast<size_t>(n)].m_addresses[static_cast<size_t>(m)].first);
}

QString CSysInfo::GetIpMask(int n, int m) const
{
    if (m < 0 || m >= GetAdapterAddressCount(n)) return {};
    return Ansi(m_adapters[static_cast<size_t>(n)].m_addresses[static_cast<size_t>(m)].second);
}

QString CSysInfo::GetInterfaceDescription(int n) const
{
    return n >= 0 && n < GetInterfaceCount() ? Ansi(m_interfaces[static_cast<size_t>(n)].m_description) : QString();
}

void CSysInfo::GetInterfaceAddress(int n, QString& buffer) const
{
    // An n out of range leaves the caller's buffer untouched, whereas the description getter
    // returns an empty string.
    if (n >= 0 && n < GetInterfaceCount()) buffer = Dotted(m_interfaces[static_cast<size_t>(n)].m_ipAddress);
}

void CSysInfo::GetInterfaceMask(int n, QString& buffer) const
{
    if (n >= 0 && n < GetInterfaceCount()) buffer = Dotted(m_interfaces[static_cast<size_t>(n)].m_mask);
}

bool CSysInfo::GetIfEntry(std::int32_t index, std::uint32_t& speed, std::int32_t& status) const
{
    // Zeroed before the lookup, so a caller may ignore the return value, as the report does.
    speed = 0;
    status = 0;
    const MCMibInterfaceRow* row = index == -1 ? nullptr : m_mib.FindInterface(index);
    if (!row) return false;
    speed = row->m_nSpeed;
    status = row->m_nOperStatus;
    return true;
}

// ---------------------------------------------------------------------------------------------
QString VLFormatSystemInfoReport(const CSysInfo& s)
{
    const QString nl = QStringLiteral("\r\n");
    QString r;
    // The Windows version numbers and the Internet Explorer version have no meaning here: those
    // lines are left out, and the adapters are not read through the Windows helper library.
    r += s.m_strOsName + QStringLiteral(" build=%1").arg(s.m_nBuild) + nl + nl;
    r += QStringLiteral("CPUs: %1 Speed=%2").arg(s.m_nProcessors).arg(s.m_nProcessorMHz) + nl;
    r += s.m_strProcessorIdentifier + ' ' + s.m_strProcessorVendor + ' ' + s.m_strProcessorName + nl + nl;
    // Shifting by 20 gives whole MiB, rounded down: 8589934592 bytes print as 8192M.
    r += QStringLiteral("Total size of physical memory=%1M").arg(s.m_nTotalPhys >> 20) + nl;
    r += QStringLiteral("Size of physical memory available=%1M").arg(s.m_nAvailPhys >> 20) + nl + nl;
    r += QStringLiteral("User=") + s.m_strUserName + QStringLiteral(" (Admin rights=%1)").arg(s.m_nAdmin) + nl + nl;

    r += QStringLiteral("NIC list of this computer:") + nl;
    for (int n = 0; n < s.GetAdapterCount(); ++n) {
        QString list;
        for (int m = 0; m < s.GetAdapterAddressCount(n); ++m)
            list += s.GetIpAddress(n, m) + '/' + s.GetIpMask(n, m) + ' ';
        // An adapter whose interface row cannot be read shows 0 and 0, never another's values.
        std::uint32_t speed = 0;
        std::int32_t status = 0;
        s.GetIfEntry(s.m_adapters[static_cast<size_t>(n)].m_nIndex, speed, status);
        // Below one million the speed prints in full, from there in whole millions: 999999 stays,
        // 2500000 becomes 2M, and a link at the counter's maximum shows 4294M.
        const QString shown = speed < 1000000 ? QString::number(speed) : QString::number(speed / 1000000) + 'M';
        r += QString::number(n) + ' ' + s.GetAdapterDescription(n) + QStringLiteral(" Speed=") + shown +
             QStringLiteral(" Status=%1 ").arg(status) + list + nl;
    }
    r += nl;

    r += QStringLiteral("IP addresses of this computer obtained with MIB:") + nl;
    for (std::uint32_t a : s.m_mibAddresses) r += Dotted(Octets(a)) + ' ';
    r += nl + nl;

    r += QStringLiteral("NIC list of this computer obtained with MIB:") + nl;
    // These rows come from the joined MIB records, so their numbering need not match that of the
    // adapter list above.
    for (int k = 0; k < s.GetInterfaceCount(); ++k) {
        const MibInterfaceRecord& rec = s.m_interfaces[static_cast<size_t>(k)];
        const QString shown =
            rec.m_nSpeed > 999999 ? QString::number(rec.m_nSpeed / 1000000) + 'M' : QString::number(rec.m_nSpeed);
        r += QString::number(k) + ' ' + Ansi(rec.m_description) + QStringLiteral(" Speed=") + shown +
             QStringLiteral(" Status=%1 Type=%2 ").arg(rec.m_nStatus).arg(rec.m_nType) + Dotted(rec.m_ipAddress) + ' ' +
             Dotted(rec.m_mask) + nl;
    }
    return r;
}
