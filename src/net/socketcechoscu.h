#pragma once
// Verifies a DICOM node: associates with the Verification SOP class, sends one C-ECHO-RQ, waits
// for its response and releases, logging each step. User-interface thread only.
#include "net/socketscu.h"

class MCSocketCEchoSCU : public MCSocketSCU {
public:
    MCSocketCEchoSCU(const QString& localAETitle, const QString& peerAETitle);

    // The whole verification on a connected socket; true when the association was accepted and
    // its release answered (the C-ECHO-RSP's outcome shows in the log and the result text).
    bool Echo(const QStringList& transferSyntaxes);
    // Sends the C-ECHO-RQ and waits; true when a successful C-ECHO-RSP arrived.
    bool SendEchoRQ();

protected:
    QString AbortLine() const override;
    QString AssociatedLine() const override;
    void HandleResponse() override;
};
