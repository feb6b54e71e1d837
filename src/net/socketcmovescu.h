#pragma once
// Asks a remote node to send a study or a series to this program's own storage responder with one
// C-MOVE request (Study Root) and waits until the move has ended. Retrieve may run on a worker
// thread: the socket's notifications then run on the user-interface thread and the worker only
// sends through the base class and polls the atomic fields below.
#include "net/netfield.h"
#include "net/socketscu.h"

#include <atomic>
#include <memory>

class MCSocketCMoveSCU;
class MCSocketListener;

// Called on the user-interface thread after each C-MOVE response has been counted; the query
// dialog installs its handler, the default does nothing.
using CMoveProgressFunction = void (*)(MCSocketCMoveSCU* requester);
extern std::atomic<CMoveProgressFunction> CMoveProgressCallback;

class MCSocketCMoveSCU : public MCSocketSCU {
public:
    MCSocketCMoveSCU(const QString& localAETitle, const QString& peerAETitle, MCSocketListener* listener);

    // One whole retrieve on a connected requester; `identifier` is taken over and freed at the
    // end. True when the association was accepted and its release answered.
    bool Retrieve(const QStringList& transferSyntaxes, MCNetFieldArray* identifier);
    // Sends the request and waits until the move ended; false when it timed out or was not sent.
    bool SendMoveRQ();

    QString m_strAbstractSyntax;
    std::unique_ptr<MCNetFieldArray> m_pIdentifier;
    std::atomic<int32_t> m_nTransferred{0};
    std::atomic<int32_t> m_nRemaining{0};
    std::atomic<int32_t> m_nCompleted{0};
    std::atomic<int32_t> m_nResponses{0};
    std::atomic<int32_t> m_nFailed{0};
    std::atomic<uint8_t> m_bRemainingSeen{0};
    MCSocketListener* m_pListener = nullptr;
    std::atomic<uint8_t> m_bResponseArrived{0};
    // The status of the response that ended the move; 0xFFFF until a final one came.
    std::atomic<uint16_t> m_nFinalStatus{0xFFFF};

protected:
    QString AbortLine() const override;
    QString AssociatedLine() const override;
    void HandleResponse() override;

private:
    enum class WaitEnd { Done, TimedOut, Closed, TransferEnded };
    // Runs until done() holds, the connection closes, the listener's transfer for this request
    // ended (when watchTransfer is set) or limitSeconds passed without a received chunk.
    WaitEnd WaitFor(const std::function<bool()>& done, int32_t limitSeconds, bool watchTransfer);
    bool TransferActive() const;
};
