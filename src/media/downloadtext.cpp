/*
 * Builds the progress and failure texts of a download and derives file names and addresses from
 * what was typed. The functions keep no state. DownloadStatusText relies on FormatByteCount, and
 * RecentUrlEntry builds on AddressWithScheme, so the remembered and the fetched address get their
 * scheme by the same rule.
 */
#include "media/downloadtext.h"

#include <QUrl>

QString FormatByteCount(quint64 count)
{
    // Integer bounds: a logarithm in floating point can land just below a power of two.
    constexpr quint64 kKilo = 1024;
    constexpr quint64 kMega = 1024 * 1024;
    if (count == 0) return QStringLiteral("0 Bytes");
    if (count < kKilo) return QString::number(double(count), 'f', 2) + QStringLiteral(" Bytes");
    if (count < kMega) return QString::number(double(count) / kKilo, 'f', 2) + QStringLiteral(" KBytes");
    // Larger sizes stay in this unit: 5 x 1024^3 bytes read "5120.00 MBytes".
    return QString::number(double(count) / kMega, 'f', 2) + QStringLiteral(" MBytes");
}

QString DownloadStatusText(qint64 received, qint64 total)
{
    // A negative count would turn into a huge number in the unsigned cast, so it is raised to 0
    // first.
    const QString got = FormatByteCount(quint64(qMax<qint64>(received, 0)));
    if (total <= 0) return QStringLiteral("Downloaded %1(total size unknown)").arg(got);
    return QStringLiteral("Downloaded %1 of %2").arg(got, FormatByteCount(quint64(total)));
}

int DownloadPercent(qint64 received, qint64 total)
{
    if (total <= 0 || received <= 0) return 0;
    // The product is formed in double because received x 100 could overflow 64 bits. 999 of 1000
    // truncates to 99, and a count past the total is held at 100.
    return qBound(0, int(double(received) * 100.0 / double(total)), 100);
}

QString DownloadFailureText(quint32 code, const QString& text)
{
    return QString::asprintf("Download failed.  Error = 0x%08lX\n\n", static_cast<unsigned long>(code)) +
           (text.isEmpty() ? QStringLiteral("No message available.") : text);
}

QString UrlFileName(const QString& address)
{
    const QString afterBackslash = address.mid(address.lastIndexOf(QLatin1Char('\\')) + 1);
    return afterBackslash.mid(afterBackslash.lastIndexOf(QLatin1Char('/')) + 1);
}

bool HasUrlScheme(const QString& address)
{
    const QString scheme = QUrl(address).scheme();
    // QUrl alone would read "host:8080/x" as having the scheme "host"; the "://" test rules that
    // out.
    return !scheme.isEmpty() && address.mid(scheme.size()).startsWith(QLatin1String("://"));
}

QString AddressWithScheme(const QString& address)
{
    return HasUrlScheme(address) ? address : QStringLiteral("http://") + address;
}

QString RecentUrlEntry(const QString& address)
{
    const QString full = AddressWithScheme(address);
    const QUrl url(full);
    // A user name or password would sit in the profile in the clear.
    if (url.userInfo().isEmpty() && !full.section(QLatin1Char('/'), 2, 2).contains(QLatin1Char('@'))) return full;
    return url.isValid() ? url.toString(QUrl::RemoveUserInfo) : QString();
}

bool IsUsableLocalFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
