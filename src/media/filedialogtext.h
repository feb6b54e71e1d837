#pragma once
// The file dialogs' text rules that need no window: the names in the file name box, the
// labels of favourite folders in their menu, and file lengths for the size line.
#include <QString>
#include <QStringList>
#include <cstdint>

// The names the file name box holds: none for an empty text; a text that begins with a
// double quote is a list whose names each close at a quote followed by a blank or by the end
// (text between a closing and the next opening quote is skipped); any other text is one name.
QStringList CollectSelectedNames(const QString& text);

// A path of at most 80 characters as it stands; a longer one as its beginning (at least 3
// characters), ".../" and its last component (a folder's with its trailing '/').
QString ShortenPathForMenu(const QString& path);

// Bytes of a regular file, 0 when it is no regular file or cannot be opened. 64-bit: files
// past 4 GB keep their size.
uint64_t GetFileLength(const QString& path);
