// The application's network node: the callback handlers, the local AE title and port, the
// storage responder's listener with its self test, and the remote server table.
#include "app/mainframe.h"
#include "app/profile.h"
#include "app/varlodicomapp.h"
#include "net/netcallbacks.h"
#include "net/netlog.h"
#include "net/socketcechoscu.h"
#include "net/socketscp.h"

#include <limits>

namespace {

const QString kNetwork = QStringLiteral("Network");

bool IsScanBlank(QChar c)
{
    // The blanks of a C scan: space, tab, line feed, vertical tab, form feed, carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The leading decimal digits; none gives 0, too many the largest port number there can be.
std::int32_t LeadingNumber(const QString& text)
{
    std::int64_t value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value = std::min<std::int64_t>(value * 10 + (c.unicode() - u'0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool ParseServerValue(const QString& value, MCRemoteServer& server)
{
    // The pattern "/%s /%s /%s": a slash, blanks allowed, a run of non-blanks, blanks, the next slash.
    QString fields[3];
    qsizetype pos = 0;
    const qsizetype n = value.size();
    for (QString& field : fields) {
        if (&field != &fields[0])
            while (pos < n && IsScanBlank(value[pos])) ++pos;
        if (pos >= n || value[pos] != u'/') return false;
        ++pos;
        while (pos < n && IsScanBlank(value[pos])) ++pos;
        const qsizetype start = pos;
        while (pos < n && !IsScanBlank(value[pos])) ++pos;
        // A longer field is refused whole rather than cut into a different node.
        if (pos == start || pos - start > kServerFieldMax) return false;
        field = value.mid(start, pos - start);
    }
    server.m_strAETitle = fields[0];
    server.m_strHost = fields[1];
    server.m_nPort = LeadingNumber(fields[2]);
    return true;
}

void CVarloDICOMApp::StartNetwork()
{
    NetLogCallback = &CVarloDICOMApp::OnNetLogText;
    NetStatusCallback = &CVarloDICOMApp::OnNetStatusChanged;
    NetStoreCallback = &CVarloDICOMApp::OnNetObjectReceived;
    NetClosedCallback = &CVarloDICOMApp::OnNetConnectionClosed;

    MCProfile& profile = GetProfile();
    m_strLocalAETitle = profile.GetProfileString(kNetwork, QStringLiteral("Client AE Title"), QStringLiteral("VARLO1"));
    m_nLocalPort = profile.GetProfileInt(kNetwork, QStringLiteral("Client Port"), 11112);

    m_transferVault.SetRoot(GetTransferVaultFolder());
    ApplyResponderSettings();
    if (m_listener.Listen(m_nLocalPort, m_strLocalAETitle)) EchoSelf();
    if (CMainFrame* frame = VLMainFrame()) frame->UpdateNetworkStatus(&m_listener);
}

void CVarloDICOMApp::ApplyResponderSettings()
{
    MCResponderSettings settings = m_listener.Settings();
    settings.m_strIncomingFolder = m_transferVault.Root().isEmpty() ? QString() : m_transferVault.IncomingFolder();
    settings.m_bAcceptKnownNodesOnly =
        GetProfile().GetProfileInt(kNetwork, QStringLiteral("Accept Known Nodes Only"), 1) != 0;
    settings.m_knownAETitles.clear();
    for (const MCRemoteServer& server : RemoteServerTable) {
        if (server.m_strAETitle.isEmpty()) break;
        settings.m_knownAETitles.push_back(server.m_strAETitle);
    }
    m_listener.SetSettings(settings);
}

void CVarloDICOMApp::SyncTransferVault()
{
    // Network input reads the folder as it is: setting it up again could show a message box.
    QString folder = m_strTransferVaultFolder;
    if (folder.isEmpty()) return;
    if (!folder.endsWith(u'/')) folder += u'/';
    if (m_transferVault.Root() == folder) return;
    m_transferVault.SetRoot(folder);
    ApplyResponderSettings();
}

void CVarloDICOMApp::EchoSelf()
{
    MCSocketCEchoSCU echo(m_strLocalAETitle, m_strLocalAETitle);
    if (echo.Connect(QStringLiteral("127.0.0.1"), m_nLocalPort))
        echo.Echo({QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                   QStringLiteral("1.2.840.10008.1.2.2")});
    echo.Close();
}

void CVarloDICOMApp::LoadServerList()
{
    for (MCRemoteServer& server : RemoteServerTable) server = MCRemoteServer();
    MCProfile& profile = GetProfile();
    int count = 0;
    for (int n = 1; n <= 8; ++n) {
        const QString value = profile.GetProfileString(kNetwork, QStringLiteral("Server%1").arg(n));
        if (value.isEmpty()) continue;
        MCRemoteServer server;
        if (ParseServerValue(value, server)) RemoteServerTable[count++] = server;
    }
    if (RemoteServerTable[0].m_strAETitle.isEmpty()) {
        MCRemoteServer& first = RemoteServerTable[0];
        first.m_strAETitle = QStringLiteral("CONQUESTSRV1");
        first.m_strHost = QStringLiteral("127.0.0.1");
        first.m_nPort = 5678;
        profile.WriteProfileString(kNetwork, QStringLiteral("Server1"),
                                   QStringLiteral("/%1 /%2 /%3").arg(first.m_strAETitle, first.m_strHost).arg(first.m_nPort));
    }
    // The responder knows the nodes of the table.
    ApplyResponderSettings();
}

void CVarloDICOMApp::CloseListener()
{
    m_listener.Close();
    // No socket may outlive the event loop: connections still open at exit are dropped.
    while (!m_listener.m_connections.empty()) m_listener.RemoveConnection(m_listener.m_connections.back());
}

void CVarloDICOMApp::OnNetLogText(uint32_t connection, const QString& logText)
{
    theNetLog.SetText(static_cast<int32_t>(connection), logText);
}

void CVarloDICOMApp::OnNetStatusChanged(MCSocket* socket)
{
    if (CMainFrame* frame = VLMainFrame()) frame->UpdateNetworkStatus(socket);
}

bool CVarloDICOMApp::OnNetObjectReceived(MCSocket* connection, uint16_t, CDicomFile* dataSet,
                                         const QString& sopInstanceUid, int numberInSeries,
                                         MCNetReceivedObject& received, QString& errorText, MCNetTransfer& transfer)
{
    CMainFrame* frame = VLMainFrame();
    if (!frame || !connection) return false;
    return frame->StoreReceivedObject(connection, dataSet, sopInstanceUid, numberInSeries, received, errorText, transfer);
}

void CVarloDICOMApp::OnNetConnectionClosed(MCSocket* socket)
{
    if (CMainFrame* frame = VLMainFrame(); frame && socket) frame->OnConnectionClosed(socket);
}
