#pragma once
// The requesting side of an association: connect, associate, wait for answers with an inactivity
// time-out while the event queue keeps running, release and close. The requesters derive from it
// and supply their service's log lines and response handling; the receive road is this one.
#include "net/socket.h"

#include <QByteArray>
#include <QStringList>
#include <functional>

class MCSocketSCU : public MCSocket {
public:
    MCSocketSCU(const QString& localAETitle, const QString& peerAETitle);

    bool Connect(const QString& host, int port) override;
    bool Associate(const QString& label, const QString& abstractSyntax, const QStringList& transferSyntaxes);
    bool AssociateSingle(const QString& label, const QString& abstractSyntax, const QString& transferSyntax);
    // One presentation context per distinct abstract syntax, in order of first appearance, with
    // the IDs 1, 3, 5, ... (at most 128), each proposing the transfer syntaxes; true when the
    // peer accepted the association with at least one of them. Refused contexts are logged.
    bool AssociateContexts(const QString& label, const QStringList& abstractSyntaxes,
                           const QStringList& transferSyntaxes);
    // The accepted presentation context of an abstract syntax, with its one accepted transfer
    // syntax; ID 0 when it has none. Valid after an association was accepted.
    MCNetPresentationContext AcceptedContext(const QString& abstractSyntax) const;
    bool SendAssociateRQ(const QString& abstractSyntax, const QStringList& transferSyntaxes);
    bool Release(const QString& label);
    bool SendReleaseRQ();
    void Close() override;
    // Why the connection or the association failed, in words for the user: the socket error, the
    // peer's rejection or abort, a time-out. The first cause since Connect counts; empty when
    // nothing failed. Safe on any thread.
    QString FailureText() const;

    uint32_t m_nServiceKind = 0;
    std::atomic<uint8_t> m_bAssociated{0};
    uint16_t m_nMessageId = 0;
    QString m_strTransferSyntax;
    QStringList m_proposedTransferSyntaxes;
    // The peer's maximum PDU length from its A-ASSOCIATE-AC (0: no limit told).
    uint32_t m_nPeerMaxPduLength = 0;
    // The contexts of the current request, and those its answer accepted (set on the socket's
    // thread before the answer's phase ends).
    std::vector<MCNetPresentationContext> m_proposedContexts;
    std::vector<MCNetPresentationContext> m_acceptedContexts;

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;

    // The service's parts of the receive road.
    virtual QString AbortLine() const = 0;
    virtual QString AssociatedLine() const = 0;
    virtual void HandleResponse() = 0;

    // Runs until the awaited answer came, the connection closed, or m_nTimeout seconds passed
    // without data. checkLeftover first hands bytes already received to the receive road.
    void Wait(bool checkLeftover = true);
    // The result text at the end of the connection: "Succeeded" when this holds.
    virtual bool ConnectionSucceeded() const;
    // The log step: the text appended, then the log handler told.
    void LogStep(const QString& text);
    void StatusChanged();
    // Sends one whole PDU named name; onSent runs when all of it was taken, else the "was NOT sent"
    // line is logged. A missing or empty PDU counts as not sent.
    bool SendPdu(const MCNetData* pdu, const QString& name, const std::function<void()>& onSent);

    // Keeps text as FailureText unless an earlier cause is kept.
    void NoteFailure(const QString& text);

    // Received bytes not yet consumed (touched on the socket's thread only).
    QByteArray m_receiveBuffer;

private:
    void ProcessReceived();
    bool HandleAssociateResponse();
    bool SendAssociatePdu(const std::function<std::unique_ptr<MCNetData>()>& build);
    bool ParseContextsAnswer(MCNetAAssociate& assoc, QString& refusedLines);
    // The request proposes m_proposedContexts (AssociateContexts), not one context of ID 1.
    bool m_bContextList = false;
    void EndConnection();
    // An awaited answer that did not come: the peer closed the connection, or time ran out.
    void NoteNoAnswer(const QString& label);
    QString m_strFailureText;   // guarded by m_textLock
};
