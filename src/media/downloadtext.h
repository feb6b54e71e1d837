#pragma once
// The texts and address rules of the Open From Internet download, kept apart from the dialog.
#include <QString>
#include <QtGlobal>

// "0 Bytes", "%.2f Bytes" below 1024, "%.2f KBytes" below 1,048,576, "%.2f MBytes" from there.
QString FormatByteCount(quint64 count);
// "Downloaded %s of %s", or "Downloaded %s(total size unknown)" when total is 0 or less.
QString DownloadStatusText(qint64 received, qint64 total);
// The progress bar's place, 0 to 100: received x 100 / total truncated; 0 without a total.
int DownloadPercent(qint64 received, qint64 total);
// "Download failed.  Error = 0x%08lX\n\n%s", with "No message available." for an empty text.
QString DownloadFailureText(quint32 code, const QString& text);

// The file name an address proposes: the part after its last backslash, and of that the part
// after the last slash (empty for an address ending in a slash).
QString UrlFileName(const QString& address);
// True when the address starts with a scheme and "//" as QUrl reads it ("https://h/x"); a
// bare "host:port/x" has none.
bool HasUrlScheme(const QString& address);
// The address that is fetched: as typed, with "http://" in front when it has no scheme.
QString AddressWithScheme(const QString& address);
// The recent-list form: AddressWithScheme without user name or password; empty when QUrl
// cannot read an address that holds an '@' in its host part.
QString RecentUrlEntry(const QString& address);
// A name a file can be saved under in a folder: not empty, ".", "..", nor holding '/' or NUL.
bool IsUsableLocalFileName(const QString& name);
