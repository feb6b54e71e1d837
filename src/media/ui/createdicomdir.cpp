#include "media/ui/createdicomdir.h"

// Filled in with the DICOMDIR writer.
int CreateDicomDirInFolder(const QString&, bool, bool, bool)
{
    return 0;
}
