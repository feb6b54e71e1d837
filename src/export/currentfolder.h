#pragma once
// The program's current folder as it was when a command started, back when it ends.
#include "platform/pathparts.h"

#include <QString>

class MCKeepCurrentFolder {
public:
    MCKeepCurrentFolder() : m_folder(GetCurrentFolderPath()) {}
    ~MCKeepCurrentFolder() { SetCurrentFolderPath(m_folder); }
    MCKeepCurrentFolder(const MCKeepCurrentFolder&) = delete;
    MCKeepCurrentFolder& operator=(const MCKeepCurrentFolder&) = delete;

private:
    QString m_folder;
};
