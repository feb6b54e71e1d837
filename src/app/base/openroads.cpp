/*
 * Keeps the program-wide open functions in one static object and finds a path's folder.
 */
#include "app/base/openroads.h"

#include "platform/pathparts.h"

MCOpenRoads& VLOpenRoads()
{
    static MCOpenRoads roads;
    return roads;
}

QString FolderOfPath(const QString& path)
{
    const QString folder = GetFolderPart(path);
    return folder.isEmpty() ? GetCurrentFolderPath() : folder;
}
