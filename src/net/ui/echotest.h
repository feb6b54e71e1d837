#pragma once
// The one way every network dialog tests a node: a modeless wait window titled "Echo C-STORE SCP",
// a C-ECHO proposing implicit, explicit and big-endian VR, then "Successful operation    " or
// "Failed operation: " with the reason.
#include <QString>

class QWidget;

// The verification alone; false with error "I cannot connect    " when no connection was made,
// empty when the node was reached but did not verify.
bool EchoNode(const QString& callingAETitle, const QString& calledAETitle, const QString& host, int port,
              QString& error);
// The verification with its wait window and the outcome's message box over parent.
bool RunEchoTest(QWidget* parent, const QString& callingAETitle, const QString& calledAETitle, const QString& host,
                 int port);
