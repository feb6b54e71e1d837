#pragma once
// The text of View > File Info: per file a block with its name and folder between
// separator lines, then its size, dates and permissions as the file system reports them.
// Lines end in "\n".
#include <QString>
#include <QStringList>

// "1024.00KB" up to 1,048,576 bytes, "1.00MB" above; 64-bit sizes.
QString FileSizeText(qint64 bytes);

// "File Size:", "Created:" (left out where the file system records no birth time),
// "Modified:", "Accessed:" and "Permissions:" of a file; empty when its status cannot
// be read.
QString FileStatusLines(const QString& path);

// Separator, the heading, "File Name:", "File Path:", separator, an empty line, the status lines.
QString FileInfoBlock(const QString& path, const QString& heading = QString());

// One block per path; with frameNumbers each block is headed by "Frame k" (k from 1).
QString FileInfoText(const QStringList& paths, bool frameNumbers);
