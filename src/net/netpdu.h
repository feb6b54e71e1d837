#pragma once
// The upper-layer PDUs the program speaks: builders of A-ASSOCIATE-RQ/AC,
// P-DATA-TF and release PDUs, parsers of A-ASSOCIATE-RQ/AC/RJ and the walk
// over the PDVs of received P-DATA-TF PDUs. Pure functions over bytes: no
// sockets here. Every parser checks each length against the bytes received
// before it reads.
#include "net/netfield.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class MCNetUtilities {
public:
    virtual ~MCNetUtilities() = default;
};

// Association parameters and the outcome of the last parse.
class MCNetAAssociate : public MCNetUtilities {
public:
    MCNetAAssociate();

    char m_szApplicationContext[256];
    char m_szImplementationClassUID[256];
    char m_szImplementationVersionName[256];
    uint32_t m_nMaxPduLength = 16384;  // a parsed AC overwrites it with the peer's
    uint8_t m_bNeedMore = 1;
    uint8_t m_bAssociationPdu = 0;
    uint8_t m_bRejected = 0;
    // Set with m_bRejected: by an A-ASSOCIATE-RJ its result, source and reason
    // (m_nContextResult 0); by an AC that refuses the context, the context's
    // result (1 user rejection, 2 no reason, 3 abstract syntax, 4 transfer
    // syntaxes not supported).
    uint8_t m_nRejectResult = 0;
    uint8_t m_nRejectSource = 0;
    uint8_t m_nRejectReason = 0;
    uint8_t m_nContextResult = 0;
    // Bytes of the PDU that a successful parse read (more may follow it).
    uint32_t m_nPduSize = 0;
};

struct MCNetPresentationContext {
    uint8_t m_nID = 0;
    QString m_strAbstractSyntax;
    QStringList m_transferSyntaxes;
};

// The contents of a received A-ASSOCIATE-RQ.
class MCNetAssociationData {
public:
    QString m_strCallingAETitle;
    QString m_strCalledAETitle;
    uint16_t m_nProtocolVersion = 0;
    QString m_strApplicationContext;
    std::vector<MCNetPresentationContext> m_presentationContexts;
    std::vector<uint32_t> m_maxPduLengths;
};

// AE titles and UIDs go out as ASCII: a character outside printable ASCII
// becomes '?'.
QByteArray NetTextBytes(const QString& text);
// 1 to 16 printable ASCII characters, not all spaces.
bool IsValidAETitle(const QString& title);

// The first 74 bytes of an A-ASSOCIATE-RQ (length field 0); empty when an AE
// title is not valid.
std::vector<uint8_t> FillAssociateRqHeader(const QString& callingAETitle, const QString& calledAETitle);
// The whole A-ASSOCIATE-RQ; empty (null buffer) when an AE title is not valid
// or nothing is proposed.
std::unique_ptr<MCNetData> BuildAssociateRq(const MCNetAAssociate& assoc, const QString& callingAETitle,
                                            const QString& calledAETitle, const QString& abstractSyntax,
                                            const QStringList& transferSyntaxes);
// The A-ASSOCIATE-AC accepting every received context; empty when a context
// proposes no transfer syntax.
std::unique_ptr<MCNetData> BuildAssociateAc(const MCNetAAssociate& assoc, const MCNetAssociationData& data);
// A responder's answer to one proposed context: result 0 accepts it with the transfer syntax,
// 3 abstract syntax not supported, 4 transfer syntaxes not supported.
struct MCNetContextAnswer {
    uint8_t m_nID = 0;
    uint8_t m_nResult = 0;
    QString m_strTransferSyntax;
};
// The A-ASSOCIATE-AC with one answer per context, in the given order; empty when a UID is too long.
std::unique_ptr<MCNetData> BuildAssociateAc(const MCNetAAssociate& assoc, const std::vector<MCNetContextAnswer>& answers);
// A-ASSOCIATE-RJ: result 1 permanent, 2 transient; source 1 user, 2 provider (ACSE), 3 provider
// (presentation); the reason as the source numbers it.
std::unique_ptr<MCNetData> BuildAssociateRj(uint8_t result, uint8_t source, uint8_t reason);
// A-ABORT: source 0 user, 2 provider; reason (provider only) 0 not specified, 1 unrecognized PDU,
// 2 unexpected PDU, 4 unrecognized parameter, 5 unexpected parameter, 6 invalid parameter value.
std::unique_ptr<MCNetData> BuildAbort(uint8_t source, uint8_t reason);
// True for a whole A-ASSOCIATE-AC that accepts the context; sets the outcome
// bytes, m_nPduSize, m_nMaxPduLength and, when the accepted transfer syntax
// is one of the proposed, the negotiated one.
bool ParseAssociateResponse(MCNetAAssociate& assoc, const QStringList& proposed, const uint8_t* bytes,
                            uint64_t count, QString& negotiatedTransferSyntax);
// True for a whole, well-formed A-ASSOCIATE-RQ (unknown items and sub-items
// are stepped over by their length).
bool ParseAssociateRq(MCNetAAssociate& assoc, const uint8_t* bytes, uint64_t count, MCNetAssociationData& data);

// P-DATA-TF PDUs of one value: fragments of at most min(4096, peer maximum
// - 6) bytes, the last bit on the final one only. A peer maximum of 0 means
// no limit. An empty value gives one PDU with an empty PDV.
std::vector<uint8_t> BuildPDataTf(uint8_t contextId, bool command, bool last, const uint8_t* value,
                                  uint64_t length, uint32_t peerMaxPduLength = 0);
// Data bytes per PDV for the peer's maximum PDU length.
uint32_t NetMaxPdvData(uint32_t peerMaxPduLength);
// Appends to out the one P-DATA-TF PDU of a data fragment of n bytes (n at most NetMaxPdvData
// of the peer's maximum): the bytes BuildPDataTf gives for it, written in place.
void AppendDataPdu(QByteArray& out, uint8_t contextId, bool last, const uint8_t* value, uint32_t n);

// One step of a C-STORE request: the command (with the command flag), then
// the data; the last fragment of the data carries the last bit when `last`
// is set. Empty when a UID cannot be encoded.
std::unique_ptr<MCNetData> BuildPDataPdus(const QString& sopClassUID, const QString& sopInstanceUID,
                                          const uint8_t* data, uint32_t length, bool withCommand, bool last,
                                          uint16_t messageId, uint32_t peerMaxPduLength = 0);

std::unique_ptr<MCNetData> BuildReleaseRq();
std::unique_ptr<MCNetData> BuildReleaseRp();

// A command or data set reassembled from its PDV fragments.
struct MCNetPdvMessage {
    uint8_t m_nContextID = 0;
    bool m_bCommand = false;
    std::vector<uint8_t> m_value;
};

enum class NetPduWalk {
    Done,     // stopped at the end of the bytes or at a byte that is not 0x04
    Refused,  // a malformed PDU or PDV
};

// Walks consecutive whole P-DATA-TF PDUs from the start: every PDV by its
// length (2 <= L <= rest of the PDU), fragments joined until their last bit.
// `messages` gets each finished message; `consumed` is the offset after the
// last PDU that leaves no unfinished message, `stop` where the walk stopped
// (the first byte that does not start a whole P-DATA-TF PDU).
NetPduWalk WalkPDataPdus(const uint8_t* bytes, uint64_t count, std::vector<MCNetPdvMessage>& messages,
                         uint64_t& consumed, uint64_t& stop);

// Decodes every finished message (command or data) of the P-DATA-TF PDUs at
// the start of the bytes as implicit VR little endian; the bytes from the
// first PDU that does not finish a message on go to `leftover`. False for a
// malformed PDU or a message that does not decode.
bool SplitPDataPdvs(const uint8_t* bytes, uint64_t count, std::vector<MCNetFieldArray>& lists,
                    std::vector<uint8_t>& leftover);

// Association requests with several presentation contexts and the answer per context.

// An A-ASSOCIATE-RQ proposing each context (its ID, abstract syntax and transfer syntaxes) in
// order; empty when an AE title is not valid, no context is given or one proposes nothing.
std::unique_ptr<MCNetData> BuildAssociateRqContexts(const MCNetAAssociate& assoc, const QString& callingAETitle,
                                                    const QString& calledAETitle,
                                                    const std::vector<MCNetPresentationContext>& contexts);

// One presentation context of an A-ASSOCIATE-AC: result 0 is acceptance, with its transfer
// syntax; 1 to 4 the reasons of a refusal.
struct MCNetContextResult {
    uint8_t m_nID = 0;
    uint8_t m_nResult = 0;
    QString m_strTransferSyntax;
};

// True for a whole, well-formed A-ASSOCIATE-AC, whatever its contexts' results: `contexts` gets
// every presentation context item in order; sets the outcome bytes, m_nPduSize and
// m_nMaxPduLength. An A-ASSOCIATE-RJ sets m_bRejected with its result, source and reason.
bool ParseAssociateAcContexts(MCNetAAssociate& assoc, const uint8_t* bytes, uint64_t count,
                              std::vector<MCNetContextResult>& contexts);

// One step of a C-STORE request on presentation context contextId, as BuildPDataPdus.
std::unique_ptr<MCNetData> BuildCStorePdus(uint8_t contextId, const QString& sopClassUID,
                                           const QString& sopInstanceUID, const uint8_t* data, uint32_t length,
                                           bool withCommand, bool last, uint16_t messageId,
                                           uint32_t peerMaxPduLength);
