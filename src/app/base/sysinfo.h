#pragma once
// Facts about this computer for the System Info page, the memory estimate and the network
// setup page: operating system, processors, memory, user, network adapters, and the address and
// interface tables in the shape of MIB-II (RFC 1213). Everything is read from /proc, /sys, the
// C library and QNetworkInterface; the tables and facts can also be set directly, so the report
// and the join are testable on given rows.
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// One record of the interface list: an interface row joined with an address row.
struct MibInterfaceRecord {
    std::int32_t m_nType = 0;                    // ifType
    std::uint8_t m_nPhysAddressLength = 0;       // length of ifPhysAddress as returned
    std::array<std::uint8_t, 14> m_physAddress{};   // its first bytes, at most 14
    std::array<std::uint8_t, 4> m_ipAddress{};   // ipAdEntAddr, first octet first
    std::uint32_t m_nSpeed = 0;                  // ifSpeed, bit/s
    std::int32_t m_nStatus = 0;                  // ifOperStatus: 1 up, 2 down, ...
    std::array<std::uint8_t, 4> m_mask{};        // ipAdEntNetMask
    QByteArray m_description;                    // ifDescr, at most 127 bytes, ANSI code page
};

// One row of the interface table (ifTable).
struct MCMibInterfaceRow {
    std::int32_t m_nIndex = 0;        // ifIndex
    QByteArray m_description;         // ifDescr
    std::int32_t m_nType = 0;         // ifType: 6 Ethernet, 24 software loopback, 71 IEEE 802.11
    std::uint32_t m_nSpeed = 0;       // ifSpeed, bit/s (a Gauge32: faster links show its maximum)
    QByteArray m_physAddress;         // ifPhysAddress, as long as the hardware's
    std::int32_t m_nOperStatus = 0;   // ifOperStatus
};

// One row of the address table (ipAddrTable).
struct MCMibAddressRow {
    std::array<std::uint8_t, 4> m_address{};   // ipAdEntAddr, first octet first
    std::int32_t m_nIfIndex = 0;               // ipAdEntIfIndex
    std::array<std::uint8_t, 4> m_mask{};      // ipAdEntNetMask
};

// The two MIB-II tables and the interface walk over them.
class CMibExtension {
public:
    // Reads the machine's tables (the agent's initialisation).
    void Init();
    // Replaces the tables; both are kept in MIB order (ifTable by ifIndex, ipAddrTable by address).
    void SetTables(std::vector<MCMibInterfaceRow> interfaces, std::vector<MCMibAddressRow> addresses);
    const std::vector<MCMibInterfaceRow>& InterfaceTable() const { return m_interfaces; }
    const std::vector<MCMibAddressRow>& AddressTable() const { return m_addresses; }
    // The interface row with ifIndex index, or null.
    const MCMibInterfaceRow* FindInterface(std::int32_t index) const;

    // Walks both tables row by row, the j-th address row beside the j-th interface row; returns
    // the number of interface rows with a usable physical address.
    int ReadInterfaceTable();
    // Joins each walked row's address with its own interface into out's records, in order, until
    // out is full (the caller sizes it to ReadInterfaceTable's count); frees the walk.
    void GetInterfaceRecords(std::vector<MibInterfaceRecord>& out);

private:
    struct WalkRow {
        MibInterfaceRecord record;
        std::int32_t nAddressIfIndex = 0;
        std::int32_t nIfIndex = 0;
        bool bUsable = false;
    };
    std::vector<MCMibInterfaceRow> m_interfaces;
    std::vector<MCMibAddressRow> m_addresses;
    std::vector<WalkRow> m_walk;
    int m_nUsable = 0;
};

// One network adapter as the adapter list gives it (loopback left out).
struct MCAdapterInfo {
    QByteArray m_description;
    std::int32_t m_nIndex = -1;   // interface index; -1 unknown
    // Dotted address and mask texts; one "0.0.0.0" pair for an adapter without IPv4 address.
    std::vector<std::pair<QByteArray, QByteArray>> m_addresses;
};

class CSysInfo {
public:
    CSysInfo() = default;
    virtual ~CSysInfo() = default;

    // Reads every fact of this machine.
    void Refresh();
    void ReadOsVersion();
    void ReadProcessorCount();
    void ReadProcessor();
    void ReadMemoryStatus();
    void ReadIeVersion();
    void ReadAdapters();
    int ReadMibAddresses();
    void ReadMibInterfaces();
    void ReadAdminRights();
    void ReadUserName();

    int GetAdapterCount() const { return static_cast<int>(m_adapters.size()); }
    QString GetAdapterDescription(int n) const;
    int GetAdapterAddressCount(int n) const;
    QString GetIpAddress(int n, int m) const;
    QString GetIpMask(int n, int m) const;
    int GetInterfaceCount() const { return static_cast<int>(m_interfaces.size()); }
    QString GetInterfaceDescription(int n) const;
    // "%d.%d.%d.%d" of record n into buffer; the buffer is left alone when n is out of range.
    void GetInterfaceAddress(int n, QString& buffer) const;
    void GetInterfaceMask(int n, QString& buffer) const;
    // Speed and operational status of the interface with the index; false (both 0) when its row
    // cannot be read.
    bool GetIfEntry(std::int32_t index, std::uint32_t& speed, std::int32_t& status) const;

    bool m_bNT = true;
    std::uint32_t m_nMajor = 0;
    std::uint32_t m_nMinor = 0;
    std::uint32_t m_nBuild = 0;
    std::uint32_t m_nServicePack = 0;
    QString m_strOsName;
    std::uint32_t m_nProcessors = 0;
    std::uint32_t m_nProcessorMHz = 0;
    QString m_strProcessorIdentifier;
    QString m_strProcessorVendor;
    QString m_strProcessorName;
    std::uint64_t m_nTotalPhys = 0;
    std::uint64_t m_nAvailPhys = 0;
    std::array<int, 4> m_ieVersion{};   // no Internet Explorer here: 0.0.0.0
    QString m_strUserName;
    int m_nAdmin = 0;
    std::vector<MCAdapterInfo> m_adapters;
    CMibExtension m_mib;
    std::vector<std::uint32_t> m_mibAddresses;   // at most 100, first octet in the high byte
    std::vector<MibInterfaceRecord> m_interfaces;
};

// The report of the System Info page, lines ended by "\r\n".
QString VLFormatSystemInfoReport(const CSysInfo& info);

// Major, minor and build number of a kernel release text ("6.1.0-18-amd64" -> 6, 1, 0).
void VLParseKernelRelease(const QString& release, std::uint32_t& major, std::uint32_t& minor, std::uint32_t& build);
