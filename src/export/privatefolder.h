#pragma once
// Folders only this user can enter (0700) under the temporary folder, for files handed to
// another program: the office document and the e-mail attachment.
#include <QString>

// A new private folder ending in '/', removed with its files when the program ends
// (keepAfterExit false) or left for the program it was handed to; empty when none can be made.
QString MakePrivateFolder(const QString& prefix, bool keepAfterExit);
