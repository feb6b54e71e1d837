#pragma once
// Sends DICOM objects to a remote node on one association: each object as a C-STORE-RQ on the
// presentation context of its own SOP class, followed by its bytes in P-DATA-TF PDUs, then the
// wait for the response that answers it. Per series it counts the objects the node stored, for
// the completion notices. SendFile may run on a worker thread while the notifications run on the
// socket's thread; they meet only in atomics, the log lock and the socket's send queue.
#include "net/netrecords.h"
#include "net/socketscu.h"

#include <vector>

class CDicomHeader;

class MCSocketCStoreSCU : public MCSocketSCU {
public:
    MCSocketCStoreSCU(const QString& localAETitle, const QString& peerAETitle);
    ~MCSocketCStoreSCU() override;

    // Sends object n of count (n from 1) on the established association, on the accepted
    // context of sopClassUID: the data set bytes (in that context's transfer syntax) cut into
    // PDVs of at most 4096 bytes and never more than the peer's maximum PDU length. True when
    // the response to this request arrived, whatever its status; an object the node did not
    // store (a status other than 0x0000, 0xB000, 0xB006, 0xB007) is logged, is not counted in
    // its series record and makes the connection's result "Failed". False when the class has no
    // accepted context, the bytes could not be handed over or no response came.
    // seriesUID names the object's series record; firstDataSet, when given, is the header the
    // record keeps a copy of (the first object of the series).
    bool SendFile(int n, int count, const QString& sopClassUID, const QString& sopInstanceUID,
                  const uint8_t* bytes, uint64_t length, const QString& seriesUID,
                  const CDicomHeader* firstDataSet = nullptr);

    // Reports the completed series (NetClosedCallback), empties the records, closes.
    void Close() override;

    // Written by SendFile only; read by Close and the closed handler.
    std::vector<MCNetSeriesRecord> m_seriesRecords;
    // Status of the last response that answered a request; -1 when none did.
    std::atomic<int32_t> m_nResponseStatus{-1};

protected:
    QString AbortLine() const override;
    QString AssociatedLine() const override;
    void HandleResponse() override;
    bool ConnectionSucceeded() const override;

private:
    void CountInSeries(const QString& seriesUID, const CDicomHeader* firstDataSet);

    // The Message ID the current request awaits an answer to (read on the socket's thread).
    std::atomic<uint32_t> m_nAwaitedMessageId{0};
    // An object of this connection was not stored.
    std::atomic<bool> m_bObjectFailed{false};
};
