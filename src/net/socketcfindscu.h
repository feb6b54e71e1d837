#pragma once
// Queries a remote node with one C-FIND request (Study Root) and collects the identifiers of its
// answers into the caller's list. User-interface thread only.
#include "net/netfield.h"
#include "net/socketscu.h"

#include <atomic>
#include <memory>
#include <vector>

class MCSocketCFindSCU : public MCSocketSCU {
public:
    MCSocketCFindSCU(const QString& localAETitle, const QString& peerAETitle);

    // One whole query on a connected requester; true when the association was accepted and its
    // release answered. The C-FIND's own outcome shows in the log and in `results` only.
    bool Query(const QString& queryLevel, const QString& sopClassUID, const QStringList& transferSyntaxes,
               MCNetFieldArray* identifier, std::vector<std::unique_ptr<MCNetFieldArray>>* results);
    // Sends the request and waits for the whole answer; the result is m_bResult.
    bool SendFindRQ();

    // The last complete chunk of answers ended with a pending response: no time limit meanwhile.
    std::atomic<uint8_t> m_bPending{0};
    QString m_strQueryLevel;
    QString m_strAbstractSyntax;
    std::vector<std::unique_ptr<MCNetFieldArray>>* m_pResults = nullptr;
    MCNetFieldArray* m_pIdentifier = nullptr;
    // The status of the response that ended the answer (0xFFFF until one came).
    uint16_t m_nFinalStatus = 0xFFFF;

protected:
    QString AbortLine() const override;
    QString AssociatedLine() const override;
    void HandleResponse() override;
};
