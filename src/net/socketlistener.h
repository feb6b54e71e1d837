#pragma once
// The storage responder's listener on the program's port: one MCSocketSCP per accepted
// connection, at most a bounded number at once.
#include "net/socket.h"

#include <QMutex>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class MCSocketSCP;
class QObject;
class QTcpServer;

// What the responder accepts and how long it waits; the application fills it from its settings.
struct MCResponderSettings {
    // Where objects arrive before they are filed (the vault's incoming folder); objects are
    // refused (0xA700) while it is empty.
    QString m_strIncomingFolder;
    // Calling AE titles accepted besides our own, while m_bAcceptKnownNodesOnly is on.
    bool m_bAcceptKnownNodesOnly = true;
    QStringList m_knownAETitles;
    uint32_t m_nMaxAssociations = 16;
    uint64_t m_nMaxObjectBytes = uint64_t(4) << 30;
    uint64_t m_nFreeSpaceReserve = uint64_t(64) << 20;
    // Seconds: until a whole A-ASSOCIATE-RQ, without any data on an association, and after the
    // A-RELEASE-RP until the peer closes.
    int m_nAssociateTimeout = 30;
    int m_nIdleTimeout = 120;
    int m_nReleasedTimeout = 10;
    // Seconds an accepted association may wait before its first P-DATA-TF: a peer that sends
    // nothing must not hold a slot for the idle time.
    int m_nFirstDataTimeout = 10;
    // Associations without P-DATA yet take none of the m_nMaxAssociations slots. One peer
    // address may hold this many of them, and all peers m_nMaxAssociations; past that, the
    // oldest one (out of its first moments) is aborted when another caller associates.
    uint32_t m_nMaxSilentPerAddress = 4;
    // The local address listened on; empty for every local address.
    QString m_strBindAddress;
};

class MCSocketListener : public MCSocket {
public:
    MCSocketListener();
    ~MCSocketListener() override;

    // (Re)starts listening on every local address; true on success.
    bool Listen(int port, const QString& localAETitle);
    // Stops listening; the connections stay until they end.
    void Close() override;
    bool IsListening() const { return m_bListening != 0; }
    // The Windows Sockets code of the last Listen that failed; 0 after one that succeeded.
    int ListenError() const { return m_nListenError; }

    void SetSettings(const MCResponderSettings& settings);
    MCResponderSettings Settings() const;

    // Closes and deletes the connection (its own close handler calls this).
    void RemoveConnection(MCSocketSCP* connection);
    // True while a connection whose latest C-STORE carried this Move Originator Message ID is
    // still connected. Safe on any thread.
    bool IsTransferActive(uint32_t messageId);

    std::atomic<uint8_t> m_bListening{0};
    std::atomic<uint8_t> m_bRemoving{0};
    std::atomic<uint8_t> m_bLookingUp{0};
    std::vector<MCSocketSCP*> m_connections;

protected:
    void OnAccept(int error);

private:
    friend class MCSocketSCP;
    void AcceptPending();
    // Connections that ended are deleted from the event loop, never inside their own socket's
    // notification.
    void DeleteRemoved();
    // Associations in place on other connections than this one, but silent ones.
    uint32_t AssociationsBesides(const MCSocketSCP* connection) const;
    // Aborts the oldest silent associations past the caps before connection is accepted.
    void MakeRoomFor(const MCSocketSCP* connection);

    QTcpServer* m_server = nullptr;
    int m_nListenError = 0;
    std::unique_ptr<QObject> m_reaper;
    std::vector<MCSocketSCP*> m_removed;
    mutable QMutex m_connectionsLock;
    MCResponderSettings m_settings;
};
