#pragma once
// The one way every network dialog tests a node: a modeless wait window titled "Echo C-STORE SCP",
// a C-ECHO proposing implicit, explicit and big-endian VR, then "Successful operation    " or
// "Failed operation: " with the reason.
#include <QString>
#include <cstdint>

class MCSocketSCU;
class QWidget;

// The reason shown after "Failed operation: " for a requester that failed: "I cannot connect"
// with the socket error when no connection was made, else what ended the association (empty
// when the requester knows of nothing).
QString FailureReason(const MCSocketSCU& scu, bool connected);
// True for a DIMSE status of the failure classes (0xA000-0xAFFF, 0xC000-0xCFFF, and 0x01xx and
// 0x02xx but for their warnings 0x0107 and 0x0116).
bool IsFailureStatus(uint16_t status);

// The verification alone; false with error FailureReason.
bool EchoNode(const QString& callingAETitle, const QString& calledAETitle, const QString& host, int port,
              QString& error);
// The verification with its wait window and the outcome's message box over parent.
bool RunEchoTest(QWidget* parent, const QString& callingAETitle, const QString& calledAETitle, const QString& host,
                 int port);
