#pragma once
// One folder's entries for the walks of the media layer: regular files and real sub-folders in
// name order, whatever order the file system lists them in.
#include <QString>
#include <cstdio>
#include <functional>
#include <set>
#include <sys/types.h>
#include <utility>
#include <vector>

struct MCFolderEntry {
    QString name;
    bool bFolder = false;
};

// The folders a walk has entered (device and inode), so a folder reached twice (bind mounts,
// hard-linked trees) is walked once.
using MCVisitedFolders = std::set<std::pair<dev_t, ino_t>>;

// Fills entries with the entries of folder in name order: regular files (a symlink to one counts
// as the file) and sub-folders that are not symlinks; "." and "..", FIFOs, sockets, devices and
// symlinks to folders never appear, so a walk cannot block or loop. keep (given the raw name)
// drops names before they are examined. False, with no entries, when the folder cannot be
// opened or was entered before.
bool ListFolderEntries(const QString& folder, MCVisitedFolders& visited, std::vector<MCFolderEntry>& entries,
                       const std::function<bool(const char* rawName)>& keep = {});

// The file at path opened for reading when it is a regular file (without blocking on a FIFO
// swapped in since it was listed); null otherwise. The caller closes it.
std::FILE* OpenRegularFile(const QString& path);
