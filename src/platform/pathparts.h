#pragma once
// Folder and file-name parts of '/' paths, and the current folder.
#include <QString>

// The program's current folder, ending in exactly one '/': the user's home folder until
// SetCurrentFolderPath moves it. One value of the application, never the process's working
// directory, which is shared by every thread and would move under the others.
QString GetCurrentFolderPath();
// Makes an existing folder the current one (made absolute against the current folder);
// false, and nothing changes, when it is not a folder.
bool SetCurrentFolderPath(const QString& folder);
// The path up to and including its last '/'; empty when it has none.
QString GetFolderPart(const QString& path);
// The part after the last '/'; the whole path when it has no '/' or ends in one.
QString GetFileNamePart(const QString& path);
// The file name part before its last '.'; the whole name when that is empty or has no dot
// (".profile" stays whole), which names the files exported beside it.
QString GetFileTitlePart(const QString& path);
// File type of a path: the text from the last "." of its file name (not of
// the folders), lower case; empty when the name has no ".".
QString FileExtensionOf(const QString& path);
// The folder with a '/' appended when it lacks one; an empty folder stays empty.
QString WithTrailingSlash(const QString& folder);
