#pragma once
// Folder and file-name parts of '/' paths, and the current folder.
#include <QString>

// The process's current working directory, ending in exactly one '/'.
QString GetCurrentFolderPath();
// The path up to and including its last '/'; empty when it has none.
QString GetFolderPart(const QString& path);
// The part after the last '/'; the whole path when it has no '/' or ends in one.
QString GetFileNamePart(const QString& path);
// The file name part before its last '.'; the whole name when that is empty or has no dot
// (".profile" stays whole), which names the files exported beside it.
QString GetFileTitlePart(const QString& path);
