#pragma once
// One accepted connection of the storage responder: accepts Verification and Storage contexts,
// answers C-ECHO, C-STORE and A-RELEASE-RQ, refuses other requests with a failure status, and
// keeps per series what it received for the close handler. Everything runs on the socket's
// (the user-interface) thread.
#include "net/netrecords.h"
#include "net/receivedobject.h"
#include "net/socket.h"
#include "net/socketlistener.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class MCSocketListener;
class QTcpSocket;
class QTimer;

class MCSocketSCP : public MCSocket {
public:
    explicit MCSocketSCP(MCSocketListener* listener);
    ~MCSocketSCP() override;

    // Called by the listener right after it accepted the connection into this object.
    void OnAccepted();

    int32_t m_nAssociationState = 0;   // 0 waiting for A-ASSOCIATE-RQ, 1 associated, 2 answered
    int32_t m_nRequestKind = 0;        // 0 unknown .. 7 C-STORE-RQ
    std::atomic<uint8_t> m_bConnected{0};
    QStringList m_receivedInstances;
    std::atomic<uint32_t> m_nMoveOriginatorMessageId{0};
    MCSocketListener* m_pListener = nullptr;
    MCNetAssociationData m_associationData;
    std::vector<MCNetSeriesRecord> m_seriesRecords;

protected:
    void OnReceive(int error) override;
    void OnClose(int error) override;

private:
    friend class MCSocketListener;
    // A context as the association answered it.
    struct Context {
        uint8_t id = 0;
        QString abstractSyntax;
        QString transferSyntax;   // empty: refused
    };

    bool Accept(QTcpSocket* socket);
    // Each consumes whole PDUs of the buffer; false once the connection has ended.
    bool ProcessBuffer();
    bool HandleAssociateRq(const uint8_t* pdu, uint64_t size);
    bool HandlePData(const uint8_t* pdu, uint64_t size);
    bool HandleRelease();
    bool CommandComplete();
    bool RequestComplete();
    bool StoreComplete();
    // Answers a request this responder does not serve with a failure status.
    bool Refuse(const QString& name, uint16_t status);
    bool Reject(uint8_t result, uint8_t source, uint8_t reason);
    // Counts a PDU of the arriving request; a store shows the sum.
    void CountReceived(uint64_t pduSize);
    // Sends an A-ABORT (when abortSource >= 0) and ends the connection.
    bool Abort(const QString& why, int abortSource = 2, uint8_t reason = 0);
    bool SendBytes(const MCNetData* pdu);
    // Ends the connection from this side: the same road as the peer's close.
    void End();
    void ArmTimer(int seconds);
    void ResetRequest();
    void Log(const QString& text);
    void StatusChanged();

    MCResponderSettings m_settings;
    QByteArray m_buffer;             // at most one unfinished PDU and a chunk
    std::vector<Context> m_contexts;
    bool m_bReleased = false;
    bool m_bEnded = false;
    bool m_bSentData = false;        // a P-DATA-TF arrived on the association
    int64_t m_nAssociatedAtMs = 0;   // MonotonicMs() when the A-ASSOCIATE-AC went out
    QString m_strPeerAddress;
    static int64_t MonotonicMs();
    // Accepted, not released, and no P-DATA-TF yet.
    bool IsSilentAssociation() const
    {
        return m_nAssociationState != 0 && m_bConnected && !m_bEnded && !m_bReleased && !m_bSentData;
    }
    int m_nBusy = 0;                 // inside OnReceive: not to be deleted yet
    std::unique_ptr<QTimer> m_timer;
    // The request being assembled.
    QByteArray m_command;
    bool m_bCommandOpen = false;
    uint8_t m_nCommandContext = 0;
    MCNetFieldArray m_request;
    bool m_bAwaitingData = false;
    uint8_t m_nRequestContext = 0;
    uint16_t m_nCommandField = 0;
    uint64_t m_nRequestBytes = 0;
    std::unique_ptr<MCNetReceivedObject> m_pObject;
    QString m_strRefusal;            // why the arriving object is dropped
};
