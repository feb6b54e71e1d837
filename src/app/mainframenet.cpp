// The main frame's side of the network: status rows, filing of received objects into the
// transfer vault, the Transferred Series list and its file, and the alerts of finished sends.
#include "app/mainframenet.h"

#include "app/desktopalert.h"
#include "app/mainframe.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "dicom/tagdump.h"
#include "media/dicomdir.h"
#include "net/nettransferlist.h"
#include "net/receivedobject.h"
#include "net/socketscp.h"

#include <QDateTime>
#include <QTableWidget>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Snapshots are numbered when taken, so that one queued from another thread never overwrites a
// row with texts older than those already shown.
std::atomic<quint64> g_nextStatusSequence{1};

// How long the status pane may lag behind its rows: ten refreshes a second at most.
constexpr int kNetworkRowsDelayMs = 100;

QString NetTransferListPath()
{
    const QString folder = theApp.GetDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("NetTransfer.dat");
}

QString Caretless(QString name)
{
    return name.replace(u'^', u' ');
}

// The series folder's DICOMDIR, written without any window: the scan and the writer alone.
void WriteSeriesDicomDir(const QString& folder)
{
    CDicomDir dir;
    dir.ScanFolder(folder, false, QString(), false);
    if (!dir.m_patients.empty()) dir.Save();
}

void LogRefusal(MCSocket& connection, const QString& lines)
{
    connection.AppendLog(lines);
    connection.HandOverLog();
}

}  // namespace

MCSeriesRecordsOf& VLCStoreSeriesRecords()
{
    static MCSeriesRecordsOf hook;
    return hook;
}

QStringList TransferredPatientNames(const std::vector<MCNetSeriesRecord>& records)
{
    QStringList names;
    for (const MCNetSeriesRecord& record : records) {
        if (!record.m_pFirstDataSet) continue;
        const QString name = Caretless(record.m_pFirstDataSet->GetPatientName());
        if (!names.contains(name)) names.push_back(name);
    }
    return names;
}

QString TransferCompletedText(const QString& patientName)
{
    return QStringLiteral("The transfer of %1 completed").arg(patientName);
}

// ---------------------------------------------------------------------------------------------
struct MCNetworkStatusMailbox {
    std::mutex lock;
    std::map<std::uint32_t, std::pair<MCSocketData, quint64>> rows;
    std::vector<std::uint32_t> order;   // rows in order of their first snapshot
    bool posted = false;
};

std::shared_ptr<MCNetworkStatusMailbox> CMainFrame::MakeStatusMailbox()
{
    return std::make_shared<MCNetworkStatusMailbox>();
}

void CMainFrame::UpdateNetworkStatus(MCSocket* socket)
{
    if (!socket) return;
    const quint64 sequence = g_nextStatusSequence++;
    const MCSocketData row(*socket);
    if (QThread::currentThread() == thread()) {
        ApplyNetworkStatus(row, sequence);
        return;
    }
    // A send job snapshots its row for every piece it sends: only the newest of each row waits,
    // and one queued call carries them all.
    MCNetworkStatusMailbox& mailbox = *m_pStatusMailbox;
    {
        const std::lock_guard<std::mutex> lock(mailbox.lock);
        auto& slot = mailbox.rows[row.m_nConnection];
        if (slot.second == 0) mailbox.order.push_back(row.m_nConnection);
        if (sequence > slot.second) slot = {row, sequence};
        if (mailbox.posted) return;
        mailbox.posted = true;
    }
    QMetaObject::invokeMethod(this, [this] { TakeStatusMailbox(); }, Qt::QueuedConnection);
}

void CMainFrame::TakeStatusMailbox()
{
    std::map<std::uint32_t, std::pair<MCSocketData, quint64>> rows;
    std::vector<std::uint32_t> order;
    {
        MCNetworkStatusMailbox& mailbox = *m_pStatusMailbox;
        const std::lock_guard<std::mutex> lock(mailbox.lock);
        rows.swap(mailbox.rows);
        order.swap(mailbox.order);
        mailbox.posted = false;
    }
    for (const std::uint32_t connection : order) {
        const auto& [row, sequence] = rows[connection];
        ApplyNetworkStatus(row, sequence);
    }
}

void CMainFrame::ApplyNetworkStatus(const MCSocketData& row, quint64 sequence)
{
    quint64& last = m_networkRowSequence[row.m_nConnection];
    if (sequence < last) return;
    last = sequence;
    const auto found = std::find_if(m_networkRows.begin(), m_networkRows.end(),
                                    [&](const MCSocketData& r) { return r.m_nConnection == row.m_nConnection; });
    if (found != m_networkRows.end())
        *found = row;
    else
        m_networkRows.push_back(row);
    ShowNetworkStatusRowsLater(row.m_nConnection);
}

void CMainFrame::ShowNetworkStatusRowsLater(std::uint32_t connection)
{
    // Without the pane there is nothing to show: its creation fills it from the rows.
    if (!m_pNetworkList) return;
    if (std::find(m_pendingNetworkRows.begin(), m_pendingNetworkRows.end(), connection) == m_pendingNetworkRows.end())
        m_pendingNetworkRows.push_back(connection);
    if (!m_pNetworkRowsTimer) {
        m_pNetworkRowsTimer = new QTimer(this);
        m_pNetworkRowsTimer->setSingleShot(true);
        connect(m_pNetworkRowsTimer, &QTimer::timeout, this, [this] { ShowPendingNetworkStatusRows(); });
    }
    if (!m_pNetworkRowsTimer->isActive()) m_pNetworkRowsTimer->start(kNetworkRowsDelayMs);
}

void CMainFrame::ShowPendingNetworkStatusRows()
{
    const std::vector<std::uint32_t> pending = std::exchange(m_pendingNetworkRows, {});
    // In order of first change, so that new rows stack as they did when each was shown at once.
    for (const std::uint32_t connection : pending) {
        const auto found = std::find_if(m_networkRows.begin(), m_networkRows.end(),
                                        [&](const MCSocketData& r) { return r.m_nConnection == connection; });
        if (found != m_networkRows.end()) FillNetworkStatusRow(*found);
    }
}

void CMainFrame::AddListenerStatusRow()
{
    UpdateNetworkStatus(&theApp.m_listener);
}

// ---------------------------------------------------------------------------------------------
bool CMainFrame::StoreReceivedObject(MCSocket* connection, CDicomFile* dataSet, const QString& sopInstanceUid,
                                     int numberInSeries, MCNetReceivedObject& received, QString& errorText,
                                     MCNetTransfer& transfer)
{
    (void)numberInSeries;   // the vault numbers the files of a series itself
    if (received.Path().isEmpty() || received.Failed() || received.DataSetBytes() == 0) {
        errorText = QStringLiteral("The data were not received correctly");
        LogRefusal(*connection, errorText + QStringLiteral("\r\n"));
        return false;
    }
    if (!dataSet) {
        errorText = QStringLiteral("There is not enough memory or the file is not recognized");
        LogRefusal(*connection, errorText + QStringLiteral("\r\n"));
        return false;
    }
    theApp.SyncTransferVault();
    QString filedPath, logLines;
    if (!theApp.TransferVault().FileObject(*dataSet, sopInstanceUid, received.Path(), filedPath, transfer, errorText,
                                           logLines, &received.m_nRefusalStatus)) {
        LogRefusal(*connection, logLines.isEmpty() ? errorText + QStringLiteral("\r\n") : logLines);
        return false;
    }
    // The file has moved into the vault: the object must not delete it any more.
    received.Filed();
    const QDateTime now = QDateTime::currentDateTime();
    MCDateTime when;
    when.year = static_cast<int16_t>(now.date().year());
    when.month = static_cast<int8_t>(now.date().month());
    when.day = static_cast<int8_t>(now.date().day());
    when.hour = static_cast<int8_t>(now.time().hour());
    when.minute = static_cast<int8_t>(now.time().minute());
    when.second = static_cast<int8_t>(now.time().second());
    transfer.Set(MCNetTransfer::TransferDate, when.Format(5));
    return true;
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::OnConnectionClosed(MCSocket* socket)
{
    if (!socket) return;
    if (socket->m_strRole == QLatin1String("SCP")) {
        auto* connection = dynamic_cast<MCSocketSCP*>(socket);
        if (!connection) return;
        for (const MCNetSeriesRecord& record : connection->m_seriesRecords) {
            const MCNetTransfer transfer = record.m_transfer;
            const QString folder = transfer.Get(MCNetTransfer::Folder);
            // A series none of whose objects was filed has no folder: it was not transferred.
            if (folder.isEmpty()) continue;
            WriteSeriesDicomDir(folder);
            std::erase(m_transferredSeries, transfer);
            m_transferredSeries.push_back(transfer);
        }
        RebuildTransferredSeriesList();
        return;
    }
    if (socket->m_strRole == QLatin1String("SCU") && socket->m_strService == QLatin1String("C-STORE")) {
        const MCSeriesRecordsOf& recordsOf = VLCStoreSeriesRecords();
        const std::vector<MCNetSeriesRecord>* records = recordsOf ? recordsOf(*socket) : nullptr;
        if (!records) return;
        for (const QString& name : TransferredPatientNames(*records)) new MCDesktopAlertWnd(this, TransferCompletedText(name));
    }
}

// ---------------------------------------------------------------------------------------------
void CMainFrame::LoadNetTransferList()
{
    const QString path = NetTransferListPath();
    if (!path.isEmpty()) ::LoadNetTransferList(path, m_transferredSeries);
}

void CMainFrame::SaveNetTransferList()
{
    const QString path = NetTransferListPath();
    if (!path.isEmpty()) ::SaveNetTransferList(path, m_transferredSeries);
}
