#pragma once
// The local store's empty database, made at start-up; its DSN file and connection are the
// store library's (localdb/storeconnection.h).
#include "localdb/storeconnection.h"

// Creates an empty store database at path from the schema in the program's resources.
// The file appears only when complete; false when it cannot be made.
bool CreateLocalStoreDatabase(const QString& path);
