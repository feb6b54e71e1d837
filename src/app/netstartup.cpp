// The application's network node: the callback handlers, the local AE title and port, the
// storage responder's listener with its self test, and the remote server table.
#include "app/base/appmessages.h"
#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/varlodicomapp.h"
#include "net/netcallbacks.h"
#include "net/netlog.h"
#include "net/socket.h"
#include "net/socketcechoscu.h"
#include "net/socketscp.h"

#include <QCoreApplication>
#include <QTimer>

namespace {
const QString kNetwork = QStringLiteral("Network");
}  // namespace

// May run before or after LoadServerList: both end up in ApplyResponderSettings, so whichever
// comes last gives the responder the full list of known titles.
void CVarloDICOMApp::StartNetwork()
{
    // The handlers are set before the listener starts and before the self test opens a connection,
    // so both find them in place.
    NetLogCallback = &CVarloDICOMApp::OnNetLogText;
    NetStatusCallback = &CVarloDICOMApp::OnNetStatusChanged;
    NetStoreCallback = &CVarloDICOMApp::OnNetObjectReceived;
    NetClosedCallback = &CVarloDICOMApp::OnNetConnectionClosed;

    MCProfile& profile = GetProfile();
    m_strLocalAETitle = profile.GetProfileString(kNetwork, QStringLiteral("Client AE Title"), QStringLiteral("VARLO1"));
    m_nLocalPort = profile.GetProfileInt(kNetwork, QStringLiteral("Client Port"), 11112);

    // The root comes first, because ApplyResponderSettings takes the incoming folder from the
    // vault.
    m_transferVault.SetRoot(GetTransferVaultFolder());
    ApplyResponderSettings();
    if (m_listener.Listen(m_nLocalPort, m_strLocalAETitle)) {
        EchoSelf();
    } else {
        // Without the listener nothing sent to this node arrives; the rest of the program works.
        const QString text = QStringLiteral("The DICOM listener cannot listen on port %1:\n%2\n\nNothing can be "
                                            "received until the port is free or another port is set in Options > "
                                            "Network Setup.    ")
                                 .arg(m_nLocalPort)
                                 .arg(WinsockErrorText(m_listener.ListenError()));
        // The text is captured by value, since the delayed call runs after this function has
        // returned.
        if (VLMainFrame())
            VLShowMessage(text, MCMessageIcon::Warning);
        else
            // At start-up the main window comes later: the message waits for it to be shown.
            QTimer::singleShot(0, qApp, [text] { VLShowMessage(text, MCMessageIcon::Warning); });
    }
    // The listener's row is updated whether or not listening succeeded.
    if (CMainFrame* frame = VLMainFrame()) frame->UpdateNetworkStatus(&m_listener);
}

void CVarloDICOMApp::ApplyResponderSettings()
{
    // Starts from the current settings, so fields not set here keep their values.
    MCResponderSettings settings = m_listener.Settings();
    // With no vault root the incoming folder is left empty instead of being built from nothing.
    settings.m_strIncomingFolder = m_transferVault.Root().isEmpty() ? QString() : m_transferVault.IncomingFolder();
    settings.m_bAcceptKnownNodesOnly =
        GetProfile().GetProfileInt(kNetwork, QStringLiteral("Accept Known Nodes Only"), 1) != 0;
    settings.m_knownAETitles.clear();
    for (const MCRemoteServer& server : RemoteServerTable) {
        // The list ends at the first empty title: with entries 1 and 3 filled and 2 empty, only
        // entry 1 counts as known.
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
    // The slash is added before comparing, so a folder with or without it counts as the same root.
    if (!folder.endsWith(u'/')) folder += u'/';
    // Nothing is rebuilt while the folder is unchanged; after a change the responder needs the new
    // incoming folder too.
    if (m_transferVault.Root() == folder) return;
    m_transferVault.SetRoot(folder);
    ApplyResponderSettings();
}

// Connects to the node's own listener over the loopback address, with its own AE title at both
// ends. The result is not returned, so a failed echo does not stop the start.
void CVarloDICOMApp::EchoSelf()
{
    MCSocketCEchoSCU echo(m_strLocalAETitle, m_strLocalAETitle);
    // Offers the three uncompressed transfer syntaxes: implicit little endian, explicit little
    // endian and explicit big endian.
    if (echo.Connect(QStringLiteral("127.0.0.1"), m_nLocalPort))
        echo.Echo({QStringLiteral("1.2.840.10008.1.2"), QStringLiteral("1.2.840.10008.1.2.1"),
                   QStringLiteral("1.2.840.10008.1.2.2")});
    echo.Close();
}

void CVarloDICOMApp::LoadServerList()
{
    MCProfile& profile = GetProfile();
    QStringList values;
    // Profile keys count from 1 and the table from 0, so Server1 fills RemoteServerTable[0].
    for (int n = 1; n <= MCServerList::kSize; ++n)
        values << profile.GetProfileString(kNetwork, QStringLiteral("Server%1").arg(n));
    MCServerList list;
    list.Load(values);
    for (int n = 0; n < MCServerList::kSize; ++n) RemoteServerTable[n] = list.At(n);
    // An empty first entry would also end the list of known titles at once, so it gets a default.
    // That is written to the profile, and the next start reads it like any other entry.
    if (RemoteServerTable[0].m_strAETitle.isEmpty()) {
        MCRemoteServer& first = RemoteServerTable[0];
        first.m_strAETitle = QStringLiteral("CONQUESTSRV1");
        first.m_strHost = QStringLiteral("127.0.0.1");
        first.m_nPort = 5678;
        profile.WriteProfileString(kNetwork, QStringLiteral("Server1"), FormatServerValue(first));
    }
    // The responder knows the nodes of the table.
    ApplyResponderSettings();
}

void CVarloDICOMApp::CloseListener()
{
    // Closing comes first, so that no new connection joins while the list is emptied. The loop
    // relies on RemoveConnection taking the connection out of m_connections.
    m_listener.Close();
    // No socket may outlive the event loop: connections still open at exit are dropped.
    while (!m_listener.m_connections.empty()) m_listener.RemoveConnection(m_listener.m_connections.back());
}

void CVarloDICOMApp::OnNetLogText(uint32_t connection, const QString& lines, bool fromStart)
{
    // fromStart replaces the text held for this connection; otherwise the lines are added to it.
    if (fromStart)
        theNetLog.SetText(static_cast<int32_t>(connection), lines);
    else
        theNetLog.AppendText(static_cast<int32_t>(connection), lines);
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
    // Without a main frame there is nothing to store the object, and false reports it as not
    // stored.
    if (!frame || !connection) return false;
    return frame->StoreReceivedObject(connection, dataSet, sopInstanceUid, numberInSeries, received, errorText, transfer);
}

void CVarloDICOMApp::OnNetConnectionClosed(MCSocket* socket)
{
    if (CMainFrame* frame = VLMainFrame(); frame && socket) frame->OnConnectionClosed(socket);
}
