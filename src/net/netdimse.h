#pragma once
// DIMSE command sets and identifiers the program sends, wrapped in P-DATA-TF
// PDUs, and the parsers of the C-ECHO and C-FIND answers. Command sets are
// always implicit VR little endian; identifiers use the negotiated mode.
#include "net/netfield.h"
#include "net/netpdu.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// The process-wide Message ID counter: 100 at start, wrapping to 0.
extern std::atomic<uint16_t> NetMessageIdCounter;
inline uint16_t TakeNetMessageId() { return NetMessageIdCounter.fetch_add(1); }

// The identifier mode of a negotiated transfer syntax.
uint8_t NetEncodingOfTransferSyntax(const QString& transferSyntax);

class MCNetCEchoSCU : public MCNetUtilities {
public:
    static std::unique_ptr<MCNetData> BuildCEchoRq(uint16_t messageId);
    static std::unique_ptr<MCNetData> BuildCEchoMessage(uint16_t messageId);
    // True when the buffer holds a complete successful C-ECHO-RSP; `dump`
    // gets the response's log text.
    bool ParseCEchoResponse(const uint8_t* bytes, uint64_t count, QString& dump);

    uint8_t m_bMore = 1;
};

class MCNetCEchoSCP : public MCNetUtilities {
public:
    static std::unique_ptr<MCNetData> BuildCEchoRsp(const MCNetFieldArray& request, uint8_t contextId);
};

class MCNetCStoreSCU : public MCNetUtilities {
public:
    // Empty when a UID is empty.
    static std::unique_ptr<MCNetData> BuildCStoreRq(const QString& sopClassUID, const QString& sopInstanceUID,
                                                    uint16_t messageId);
    // errorComment, when not empty, goes into (0000,0902), cut to the 64 characters it may hold.
    static std::unique_ptr<MCNetData> BuildCStoreRsp(const MCNetFieldArray& request, uint8_t contextId,
                                                     uint16_t status, const QString& errorComment = QString());

    // What the response to one C-STORE-RQ tells.
    struct Response {
        bool m_bHasStatus = false;
        uint16_t m_nStatus = 0;
        QString m_strSOPClassUID;
        QString m_strSOPInstanceUID;
        QString m_strDump;  // the command's log text
    };
    enum class ResponseParse { NeedMore, Answered, Refused };
    // Walks the whole P-DATA-TF PDUs at the start of the bytes for the command whose (0000,0120)
    // is messageId. `consumed` is the count of bytes read (every whole PDU when it answers, the
    // PDUs of the other requests' answers skipped so far when not), `otherIds` the Message IDs
    // those answered. Refused for a malformed PDU or a command that does not decode.
    static ResponseParse ParseCStoreResponse(const uint8_t* bytes, uint64_t count, uint16_t messageId,
                                             Response& response, uint64_t& consumed,
                                             std::vector<int32_t>& otherIds);
    // Stored: 0x0000, and with a warning 0xB000, 0xB006 and 0xB007.
    static bool IsStoredStatus(uint16_t status);
};

class MCNetCFindSCU : public MCNetUtilities {
public:
    static std::unique_ptr<MCNetData> BuildCFindRq(const QString& sopClassUID, uint16_t messageId);
    static std::unique_ptr<MCNetData> BuildCFindIdentifier(uint8_t mode, const QString& level,
                                                           const MCNetFieldArray& values);
    static std::unique_ptr<MCNetData> BuildCFindMessage(const QString& level, const QString& sopClassUID,
                                                        uint8_t mode, const MCNetFieldArray& values,
                                                        uint16_t messageId, uint32_t peerMaxPduLength = 0);
    // True when the buffer holds the complete answer to the request with
    // `messageId`: every matching pending (0xFF00, 0xFF01) response adds its
    // identifier to `results`; the first other status ends the answer.
    bool ParseCFindResponses(const uint8_t* bytes, uint64_t count, uint8_t mode,
                             std::vector<std::unique_ptr<MCNetFieldArray>>& results, uint16_t& status,
                             uint16_t messageId);

    uint8_t m_bMore = 1;
    uint8_t m_bPending = 0;
};

class MCNetCMoveSCU : public MCNetUtilities {
public:
    static std::unique_ptr<MCNetData> BuildCMoveRq(const QString& moveDestination, const QString& sopClassUID,
                                                   uint16_t messageId);
    // The command and identifier PDUs; the identifier holds the level and the
    // unique keys only. Empty when the destination is not a valid AE title or
    // a unique key of the level is empty. `values` is emptied.
    static std::unique_ptr<MCNetData> BuildCMoveIdentifier(const QString& moveDestination,
                                                           const QString& sopClassUID, uint8_t mode,
                                                           MCNetFieldArray& values, uint16_t messageId,
                                                           uint32_t peerMaxPduLength = 0);

    // One C-MOVE-RSP: its command set, the data set it announced (a failed-instances list) and
    // the values read from the command.
    struct Response {
        MCNetFieldArray m_command;
        std::unique_ptr<MCNetFieldArray> m_pDataSet;
        uint16_t m_nStatus = 0;
        bool m_bHasRemaining = false, m_bHasCompleted = false, m_bHasFailed = false, m_bHasWarning = false;
        int32_t m_nRemaining = 0, m_nCompleted = 0, m_nFailed = 0, m_nWarning = 0;
        bool IsPending() const { return m_nStatus == 0xFF00; }
    };
    // Reads the whole responses at the start of the bytes: those answering `messageId` go to
    // `responses`, others are stepped over. `consumed` is the offset after the last whole
    // response (a command whose data set has not come yet waits with the rest). False for a
    // malformed PDU or a command that does not decode.
    static bool ParseCMoveResponses(const uint8_t* bytes, uint64_t count, uint8_t mode, uint16_t messageId,
                                    std::vector<Response>& responses, uint64_t& consumed);
    // "Success", "Pending", "Warning", "Cancel" or "Failed", with the status's meaning when known.
    static QString StatusText(uint16_t status);
    // Ends the retrieve without all objects: any status but success, pending and warning.
    static bool IsFailureStatus(uint16_t status);
};
