#pragma once
// File > Delete without a shell: our own question, then each file moved to the desktop's
// trash (the freedesktop.org trash of the user's data folder) or removed for good.
#include <QString>
#include <QStringList>

// The longest folder (ending in '/') that holds every path; empty without one.
QString CommonFolderOf(const QStringList& paths);
// The question before deleting: the number of files and their folder.
QString DeleteQuestion(const QStringList& paths, bool permanently);
// Deletes each file; returns the paths that are still there.
QStringList DeleteFiles(const QStringList& paths, bool permanently);
// The message naming the files that could not be deleted.
QString DeleteFailureMessage(const QStringList& failed);
