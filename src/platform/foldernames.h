#pragma once
// Patient names and IDs as folder names, shared by the transfer vault and the local store so
// that both name a patient's folder by one rule.
#include <QString>

// The text with each of ^ \ / : < > * " ? | replaced by a blank, trimmed at both ends.
QString MakeFolderName(const QString& text);

// The text as one path component: MakeFolderName without control characters (NUL included) and
// leading dots, bounded in length (64 UTF-16 units, 120 UTF-8 bytes, so that "<name> (<ID>)"
// stays within NAME_MAX) without splitting a surrogate pair. Never "." or ".."; may be empty.
QString SafeFolderPart(const QString& text);
