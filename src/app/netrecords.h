#pragma once
// The network records the main frame keeps whether or not their panes exist: one row per
// connection for Network Status, one record per received series for Transferred Series.
#include <QString>
#include <array>
#include <cstdint>

// A connection's state as the Network Status pane shows it.
struct MCSocketData {
    std::uint32_t m_nSocketID = 0;   // the connection number
    QString m_strService;
    QString m_strRole;
    QString m_strAETitle;
    QString m_strConnectionStatus;
    QString m_strAction;
    QString m_strServiceResult;

    // The six texts in column order (0 service .. 5 service result).
    const QString& Text(int column) const
    {
        switch (column) {
        case 0: return m_strService;
        case 1: return m_strRole;
        case 2: return m_strAETitle;
        case 3: return m_strConnectionStatus;
        case 4: return m_strAction;
        default: return m_strServiceResult;
        }
    }
};

// One received series: nine strings, the first seven named below; the last two are kept as read.
struct MCNetTransfer {
    enum Field { PatientName, PatientID, StudyDescription, SeriesDescription, SeriesNumber, TransferDate, Folder };
    std::array<QString, 9> m_fields;

    const QString& Get(Field f) const { return m_fields[static_cast<std::size_t>(f)]; }
    void Set(Field f, const QString& text) { m_fields[static_cast<std::size_t>(f)] = text; }
};
