#pragma once
// One accepted connection of the storage responder: accepts Verification and Storage contexts,
// answers C-ECHO, C-STORE and A-RELEASE-RQ, refuses other requests with a failure status, and
// keeps per series what it received for the close handler. Everything runs on the socket's
// (the user-interface) thread.
#include "net/netrecords.h"
#include "net/receivedobject.h"
#include "net/socket.h"

#include <QByteArray>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class MCSocketListener;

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
};
