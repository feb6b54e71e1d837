// The download's texts and address rules: byte counts at the unit bounds (64-bit), the stored
// form of an address (scheme, credentials) and the local names that are refused.
#include "media/downloadtext.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatByteCount, UnitChangesExactlyAtThePowersOfTwo)
{
    const struct {
        quint64 count;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},
        {1, "1.00 Bytes"},
        {512, "512.00 Bytes"},
        {1023, "1023.00 Bytes"},
        {1024, "1.00 KBytes"},
        {1536, "1.50 KBytes"},
        {1048575, "1024.00 KBytes"},
        {1048576, "1.00 MBytes"},
        {1572864, "1.50 MBytes"},
        // Past 32 bits: a 5 GiB file is not wrapped to a small count.
        {5ull << 30, "5120.00 MBytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteCount(c.count), QLatin1String(c.text)) << c.count;
}

TEST(DownloadText, StatusPercentAndFailure)
{
    EXPECT_EQ(DownloadStatusText(512, 1572864), QStringLiteral("Downloaded 512.00 Bytes of 1.50 MBytes"));
    EXPECT_EQ(DownloadStatusText(2048, -1), QStringLiteral("Downloaded 2.00 KBytes(total size unknown)"));
    EXPECT_EQ(DownloadStatusText(0, 0), QStringLiteral("Downloaded 0 Bytes(total size unknown)"));
    EXPECT_EQ(DownloadPercent(1, 3), 33);
    EXPECT_EQ(DownloadPercent(3, 3), 100);
    EXPECT_EQ(DownloadPercent(10, 0), 0);
    // Counts past 2^31 still give the right share.
    EXPECT_EQ(DownloadPercent(3ll << 31, 4ll << 31), 75);
    EXPECT_EQ(DownloadFailureText(203, QStringLiteral("not found")),
              QStringLiteral("Download failed.  Error = 0x000000CB\n\nnot found"));
    EXPECT_EQ(DownloadFailureText(5, QString()), QStringLiteral("Download failed.  Error = 0x00000005\n\nNo message available."));
}

TEST(DownloadAddress, FileNameSchemeAndRecentEntry)
{
    EXPECT_EQ(UrlFileName(QStringLiteral("http://h/img/ct1.dcm")), QStringLiteral("ct1.dcm"));
    EXPECT_EQ(UrlFileName(QStringLiteral("http://h/img/")), QString());
    EXPECT_EQ(UrlFileName(QStringLiteral("\\\\server\\share\\a.dcm")), QStringLiteral("a.dcm"));
    EXPECT_EQ(UrlFileName(QStringLiteral("scan.dcm")), QStringLiteral("scan.dcm"));

    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"https://127.0.0.1/a.dcm", "https://127.0.0.1/a.dcm"},           // not "http://https://..."
        {"HTTP://127.0.0.1/A.dcm", "HTTP://127.0.0.1/A.dcm"},             // as typed
        {"ftp://127.0.0.1/a.dcm", "ftp://127.0.0.1/a.dcm"},
        {"127.0.0.1:8000/a.dcm", "http://127.0.0.1:8000/a.dcm"},
        {"localhost:8000/a.dcm", "http://localhost:8000/a.dcm"},          // a host, not a scheme
        {"example/a.dcm", "http://example/a.dcm"},
        {"http://user:secret@127.0.0.1:8000/a.dcm", "http://127.0.0.1:8000/a.dcm"},
        {"https://user@127.0.0.1/a", "https://127.0.0.1/a"},
    };
    for (const auto& c : cases) {
        const QString stored = RecentUrlEntry(QLatin1String(c.typed));
        EXPECT_EQ(stored, QLatin1String(c.stored)) << c.typed;
        EXPECT_FALSE(stored.contains(QLatin1String("secret"))) << c.typed;
    }
    // An address QUrl cannot read is never stored, credentials and all.
    EXPECT_EQ(RecentUrlEntry(QStringLiteral("http://u:secret@h@h/a")), QString());
    EXPECT_TRUE(HasUrlScheme(QStringLiteral("https://h/x")));
    EXPECT_FALSE(HasUrlScheme(QStringLiteral("localhost:80/x")));
    EXPECT_FALSE(HasUrlScheme(QString()));
}

TEST(DownloadAddress, LocalNamesThatAreRefused)
{
    for (const QString& name : {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("a/b"),
                                QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
        EXPECT_FALSE(IsUsableLocalFileName(name)) << name.toStdString();
    for (const QString& name : {QStringLiteral("ct1.dcm"), QStringLiteral("...dcm"), QStringLiteral(".hidden")})
        EXPECT_TRUE(IsUsableLocalFileName(name)) << name.toStdString();
}

}  // namespace
