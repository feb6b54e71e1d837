#pragma once
// Replacing a file whole: the bytes go to a temporary file in the target's folder, which is
// renamed over the target only when every byte is written. A failure leaves the old file.
#include <QByteArrayView>
#include <QString>

// False, with the old file (if any) as it was and no temporary left, when any step fails.
bool WriteFileReplacing(const QString& path, QByteArrayView bytes);
