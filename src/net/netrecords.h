#pragma once
// What the user interface keeps of the network, whether or not its panes exist: one status row
// per connection, one record per received series, and one series seen on one connection.
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

class CDicomFile;
class CDicomHeader;
class MCSocket;

// A connection's state as the Network Status pane shows it (value semantics).
class MCSocketData {
public:
    MCSocketData() = default;
    explicit MCSocketData(const MCSocket& socket) { Refresh(socket); }
    virtual ~MCSocketData() = default;

    // Copies the number and the six texts, each under the socket's own lock.
    void Refresh(const MCSocket& socket);
    // The six texts in column order (0 service .. 5 result).
    const QString& Text(int column) const;

    uint32_t m_nConnection = 0;
    QString m_strService;
    QString m_strRole;
    QString m_strPeerAETitle;
    QString m_strStateText;
    QString m_strActivityText;
    QString m_strResultText;
};

// One received series: nine texts.
class MCNetTransfer {
public:
    enum Field {
        PatientName,        // "^" replaced by blanks
        PatientID,
        StudyDescription,
        SeriesDescription,
        SeriesNumber,
        TransferDate,       // yyyy/mm/dd hh:mm:ss, local time of filing
        Folder,             // the series folder with a trailing '/'
        StudyUID,
        SeriesUID,
    };
    static constexpr int kFieldCount = 9;

    virtual ~MCNetTransfer() = default;

    const QString& Get(Field f) const { return m_fields[static_cast<std::size_t>(f)]; }
    void Set(Field f, const QString& text) { m_fields[static_cast<std::size_t>(f)] = text; }
    // Equal in every text but the transfer date.
    bool operator==(const MCNetTransfer& other) const;

    std::array<QString, kFieldCount> m_fields;
};

// One series seen on one connection.
class MCNetSeriesRecord {
public:
    MCNetSeriesRecord();
    MCNetSeriesRecord(const MCNetSeriesRecord& other);
    MCNetSeriesRecord& operator=(const MCNetSeriesRecord& other);
    MCNetSeriesRecord(MCNetSeriesRecord&&) noexcept;
    MCNetSeriesRecord& operator=(MCNetSeriesRecord&&) noexcept;
    ~MCNetSeriesRecord();

    // Keeps a copy of the data set without its pixel data in place of the one held.
    void SetFirstDataSet(const CDicomHeader& dataSet);

    QString m_strSeriesUID;
    int32_t m_nCount = 0;
    MCNetTransfer m_transfer;
    std::unique_ptr<CDicomFile> m_pFirstDataSet;
};
