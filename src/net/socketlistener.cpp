/*
 * Accepts TCP connections on one port and owns a connection object for each of them. A connection
 * sits in m_connections from its acceptance until it calls RemoveConnection, then in m_removed
 * until the event loop deletes it. m_connectionsLock guards m_connections, which may be searched
 * from other threads, and is released before connections are closed, aborted or deleted.
 * Connections also call back before they accept an association, to push out silent ones and to
 * count the others. The bind address is read by Listen, so settings must be in place before it.
 */
#include "net/socketlistener.h"

#include "net/netcallbacks.h"
#include "net/socketscp.h"

#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace {
// Connections the kernel queues before we accept them: a burst of calls must not wait for SYN
// retransmissions (the system caps it at its own maximum).
constexpr int kListenBacklog = 1024;
// Milliseconds a new association is safe from giving way to another before its first request.
constexpr int64_t kSilentGraceMs = 2000;
}  // namespace

// m_reaper is the context object of the delayed deletions: when it is destroyed with the listener,
// Qt drops the calls still pending.
MCSocketListener::MCSocketListener() : m_reaper(std::make_unique<QObject>())
{
    m_strRole = QStringLiteral("Listener");
    m_strService = QStringLiteral("C-STORE");
}

MCSocketListener::~MCSocketListener()
{
    Close();
    std::vector<MCSocketSCP*> connections;
    {
        // The list is emptied before the deletions, so a connection that calls RemoveConnection
        // from here on is not found and cannot be deleted twice.
        QMutexLocker lock(&m_connectionsLock);
        connections.swap(m_connections);
    }
    for (MCSocketSCP* c : connections)
        delete c;
    for (MCSocketSCP* c : m_removed)
        delete c;
    m_removed.clear();
}

bool MCSocketListener::Listen(int port, const QString& localAETitle)
{
    Close();
    m_bListening = 0;
    m_strPeerAETitle = localAETitle;
    m_strLocalAETitle = localAETitle;
    QString log = QStringLiteral("Setup Listener on port %1 \r\n").arg(port) + QString(79, QLatin1Char('-'))
                + QStringLiteral("\r\n\r\n");
    m_server = new QTcpServer;
    m_server->setListenBacklogSize(kListenBacklog);
    m_server->setMaxPendingConnections(kListenBacklog);
    // With m_server as context, the connection to this lambda ends when the server is deleted.
    QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] { OnAccept(0); });
    QHostAddress address(QHostAddress::Any);
    if (!m_settings.m_strBindAddress.isEmpty())
        address.setAddress(m_settings.m_strBindAddress);
    // The range is tested before the cast, which would turn port 70000 into 4464. Port 0 is
    // refused as well, because the system would pick a port of its own.
    const bool ok = port >= 1 && port <= 65535 && m_server->listen(address, static_cast<quint16>(port));
    m_nListenError = 0;
    if (ok) {
        m_bListening = 1;
        log += QStringLiteral("# Listener is established successfully\r\n");
        NetLogCallback.load()(m_nConnection, log, true);
        SetResultText(QStringLiteral("Succeeded"));
        SetStateText(QStringLiteral("Waiting for calls"));
        return true;
    }
    // A port out of range never reached the server, so there is no server error to translate and a
    // fixed Windows Sockets code is reported.
    const int code = port >= 1 && port <= 65535 ? WinsockCodeOfQtError(m_server->serverError()) : 10049;
    m_nListenError = code;
    log += QStringLiteral("# Listener is NOT established!\r\n") + WinsockErrorText(code);
    NetLogCallback.load()(m_nConnection, log, true);
    SetResultText(QStringLiteral("Failed"));
    SetStateText(QStringLiteral("Inactive"));
    delete m_server;
    m_server = nullptr;
    return false;
}

void MCSocketListener::Close()
{
    m_bListening = 0;
    if (m_server) {
        m_server->disconnect();
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
}

void MCSocketListener::SetSettings(const MCResponderSettings& settings)
{
    QMutexLocker lock(&m_connectionsLock);
    // Connections copy the settings when they are created, so a change reaches the limits and
    // time-outs of later connections only; MakeRoomFor reads its caps from here at each call.
    m_settings = settings;
}

MCResponderSettings MCSocketListener::Settings() const
{
    QMutexLocker lock(&m_connectionsLock);
    return m_settings;
}

void MCSocketListener::OnAccept(int error)
{
    if (error != 0)
        return;
    AcceptPending();
}

void MCSocketListener::AcceptPending()
{
    // One signal may stand for several queued calls, so the queue is drained. m_server is tested
    // in each round because Close sets it to null.
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket* socket = m_server->nextPendingConnection();
        auto* connection = new MCSocketSCP(this);
        if (!connection->Accept(socket)) {
            delete socket;
            delete connection;
            continue;
        }
        connection->OnAccepted();
        // Locked only now, because OnAccepted runs the status and log callbacks and QMutex is not
        // recursive: a callback asking IsTransferActive would block for good.
        QMutexLocker lock(&m_connectionsLock);
        m_connections.push_back(connection);
    }
}

void MCSocketListener::RemoveConnection(MCSocketSCP* connection)
{
    {
        QMutexLocker lock(&m_connectionsLock);
        m_bRemoving = 1;
        const auto at = std::find(m_connections.begin(), m_connections.end(), connection);
        const bool found = at != m_connections.end();
        if (found)
            m_connections.erase(at);
        m_bRemoving = 0;
        if (!found)
            return;
    }
    connection->Close();
    // The caller is the connection's own End, still running further up the stack, so the object is
    // parked here and deleted from the event loop.
    m_removed.push_back(connection);
    QTimer::singleShot(0, m_reaper.get(), [this] { DeleteRemoved(); });
}

void MCSocketListener::DeleteRemoved()
{
    std::vector<MCSocketSCP*> removed;
    // Swapped out first, so that busy connections can be put back while the loop runs. They are
    // tried again on the next pass of the event loop, until m_nBusy has dropped to 0.
    removed.swap(m_removed);
    for (MCSocketSCP* c : removed) {
        if (c->m_nBusy > 0)
            m_removed.push_back(c);   // still inside its own notification
        else
            delete c;
    }
    if (!m_removed.empty())
        QTimer::singleShot(0, m_reaper.get(), [this] { DeleteRemoved(); });
}

bool MCSocketListener::IsTransferActive(uint32_t messageId)
{
    QMutexLocker lock(&m_connectionsLock);
    m_bLookingUp = 1;
    bool active = false;
    for (const MCSocketSCP* c : m_connections) {
        // StoreComplete sets this ID from the C-STORE command, so a connection cannot be matched
        // to a move before its first object with that ID is complete.
        if (c->m_nMoveOriginatorMessageId == messageId) {
            active = c->m_bConnected != 0;
            break;
        }
    }
    m_bLookingUp = 0;
    return active;
}

// HandleAssociateRq rejects the caller when this count has reached the limit: with a limit of 16,
// 15 others leave room and 16 do not.
uint32_t MCSocketListener::AssociationsBesides(const MCSocketSCP* connection) const
{
    QMutexLocker lock(&m_connectionsLock);
    uint32_t n = 0;
    for (const MCSocketSCP* c : m_connections)
        if (c != connection && c->m_nAssociationState != 0 && c->m_bConnected && !c->IsSilentAssociation())
            ++n;
    return n;
}

void MCSocketListener::MakeRoomFor(const MCSocketSCP* connection)
{
    const int64_t now = MCSocketSCP::MonotonicMs();
    std::vector<MCSocketSCP*> victims;
    {
        QMutexLocker lock(&m_connectionsLock);
        uint32_t silent = 0, silentHere = 0;
        MCSocketSCP *oldest = nullptr, *oldestHere = nullptr;
        for (MCSocketSCP* c : m_connections) {
            if (c == connection || !c->IsSilentAssociation())
                continue;
            const bool here = c->m_strPeerAddress == connection->m_strPeerAddress;
            ++silent;
            // Connections in their grace time or busy still count here, although they cannot be
            // chosen below. With a cap of 4 and 4 silent associations from this address, the
            // oldest eligible one goes and the newcomer makes 4 again.
            silentHere += here ? 1 : 0;
            // A caller gets a moment for its first request; one inside its own notification
            // cannot be ended from here.
            if (now - c->m_nAssociatedAtMs < kSilentGraceMs || c->m_nBusy > 0)
                continue;
            if (!oldest || c->m_nAssociatedAtMs < oldest->m_nAssociatedAtMs)
                oldest = c;
            if (here && (!oldestHere || c->m_nAssociatedAtMs < oldestHere->m_nAssociatedAtMs))
                oldestHere = c;
        }
        if (oldestHere && silentHere >= m_settings.m_nMaxSilentPerAddress)
            victims.push_back(oldestHere);
        if (oldest && oldest != oldestHere && silent >= m_settings.m_nMaxAssociations)
            victims.push_back(oldest);
    }
    // Done after the lock is released: Abort leads through End to RemoveConnection, which takes
    // the same lock.
    for (MCSocketSCP* victim : victims)
        victim->Abort(QStringLiteral("no P-DATA-TF while another caller was associating"));
}
