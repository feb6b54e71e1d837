// The selection pixel listing, byte for byte per pixel format, and its failure that keeps
// whatever file was there.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <array>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <vector>

#include "app/base/appmessages.h"
#include "frame/region.h"
#include "imaging/mcimage.h"
#include "overlays/selectionlisting.h"
#include "support/testsupport.h"

namespace {

// A rectangle selection over a grid of w x h.
std::unique_ptr<MCRegion> Rectangle(int32_t w, int32_t h, MCRegionRect box)
{
    // The grid has to be set before the box. The box holds inclusive corners, left, top, right and
    // bottom: {1, 0, 2, 1} on a 3 x 2 grid selects x 1..2 in rows 0..1, four pixels.
    auto r = std::make_unique<MCRegion>();
    r->Reset(w, h);
    r->SetRectangle(box);
    return r;
}
// Pixels (1, 0), (2, 0), (1, 1), (2, 1) of a 3 x 2 image.
std::unique_ptr<MCRegion> RightColumns() { return Rectangle(3, 2, {1, 0, 2, 1}); }

TEST(SelectionListing, OneLinePerSelectedPixelByFormat)
{
    // The selected pixels are array indices 1, 2, 4 and 5, listed row by row. Indices 0 and 3 lie
    // in column 0, so their values must not turn up in any listing below.
    const auto holder = RightColumns();
    const MCRegion& region = *holder;
    ASSERT_GT(region.pointCount, 0);

    const std::array<int16_t, 6> signedPx{-1, -2, 300, 4, -32768, 32767};
    MCImage ct(signedPx.data(), 3, 2, 16, true, 0, 100);
    EXPECT_EQ(SelectionListingText(&ct, &region),
              QByteArray("XPos\tYPos\tLuminance\r\n1\t0\t-2\r\n2\t0\t300\r\n1\t1\t-32768\r\n2\t1\t32767\r\n"));

    // 40000 and 65535 lie above the signed 16-bit range; read as signed they would be listed as
    // -25536 and -1.
    const std::array<uint16_t, 6> unsignedPx{0, 40000, 65535, 0, 1, 2};
    MCImage mg(unsignedPx.data(), 3, 2, 16, false, 0, 100);
    EXPECT_EQ(SelectionListingText(&mg, &region),
              QByteArray("XPos\tYPos\tLuminance\r\n1\t0\t40000\r\n2\t0\t65535\r\n1\t1\t1\r\n2\t1\t2\r\n"));

    const std::array<uint8_t, 6> grey{9, 8, 7, 6, 5, 4};
    MCImage g8(grey.data(), 3, 2, 8, false, 128, 256);
    EXPECT_EQ(SelectionListingText(&g8, &region),
              QByteArray("XPos\tYPos\tLuminance\r\n1\t0\t8\r\n2\t0\t7\r\n1\t1\t5\r\n2\t1\t4\r\n"));

    // The same indices under a colour palette list the entries' colours.
    std::vector<uint8_t> palette(1024, 0);
    // Entry i lists as red i, green 2i, blue 100. Index 8 gives (8, 16, 100) and 2.392 + 9.392 +
    // 11.4 = 23.184, listed as 23; index 5 gives 18.765, which rounds up to 19.
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(i);
        palette[4 * i + 1] = uint8_t(2 * i);
        palette[4 * i + 2] = 100;
    }
    // The palette changes g8 itself, so the same image object moves from the one-value columns to
    // the colour columns.
    ASSERT_TRUE(g8.ApplyPalette(palette.data()));
    EXPECT_EQ(SelectionListingText(&g8, &region),
              QByteArray("XPos\tYPos\tRed\tGreen\tBlue\tLuminance\r\n"
                         "1\t0\t8\t16\t100\t23\r\n2\t0\t7\t14\t100\t22\r\n"
                         "1\t1\t5\t10\t100\t19\r\n2\t1\t4\t8\t100\t17\r\n"));

    std::vector<uint8_t> rgb(6 * 4, 0);
    // Pixel 1 becomes (254, 10, 1): 75.946 + 5.87 + 0.114 = 81.93, listed as 82.
    for (int i = 0; i < 6; ++i) {
        rgb[4 * i] = uint8_t(255 - i);
        rgb[4 * i + 1] = uint8_t(10 * i);
        rgb[4 * i + 2] = uint8_t(i);
    }
    MCImage c32(rgb.data(), 3, 2, 32, false, 128, 256);
    // 0.299 R + 0.587 G + 0.114 B, rounded.
    EXPECT_EQ(SelectionListingText(&c32, &region),
              QByteArray("XPos\tYPos\tRed\tGreen\tBlue\tLuminance\r\n"
                         "1\t0\t254\t10\t1\t82\r\n2\t0\t253\t20\t2\t88\r\n"
                         "1\t1\t251\t40\t4\t99\r\n2\t1\t250\t50\t5\t105\r\n"));
}

TEST(SelectionListing, BaseNameCutsTheLastExtension)
{
    // Only the last dot of the file name cuts, and a dot that starts the name does not count as an
    // extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/image.dcm", "image"}, {"/data/a.b.dcm", "a.b"}, {"/data/CT.0001.dcm", "CT.0001"},
        {"/data/scan", "scan"},       {"/data/.hidden", ".hidden"}, {"relative.txt", "relative"},
    };
    for (const auto& [path, base] : cases)
        EXPECT_EQ(SelectionListingBaseName(QString::fromLatin1(path)), QString::fromLatin1(base)) << path;
}

TEST(SelectionListing, NoOutlineOrNoImageGivesAnEmptyFile)
{
    const std::array<uint8_t, 6> grey{1, 2, 3, 4, 5, 6};
    MCImage g8(grey.data(), 3, 2, 8, false, 128, 256);
    // Reset alone gives the region a grid but no outline. That counts as success and leaves zero
    // bytes, without even the heading line.
    MCRegion none;
    none.Reset(3, 2);
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("empty.txt"));
    // The old contents make the size check meaningful: the file must be emptied, not merely left
    // alone.
    ASSERT_TRUE(vltest::WriteFileBytes(path, "old contents"));
    EXPECT_TRUE(WriteSelectionListing(path, &g8, &none));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFile(path).size(), 0);
    EXPECT_TRUE(WriteSelectionListing(path, nullptr, RightColumns().get()));
    EXPECT_EQ(QFile(path).size(), 0);
}

TEST(SelectionListing, FailedWriteShowsTheMessageAndKeepsTheOldFile)
{
    QStringList shown;
    VLSetMessageHandler([&](const QString& text, MCMessageIcon icon) {
        EXPECT_EQ(icon, MCMessageIcon::Error);
        shown << text;
    });
    std::vector<uint8_t> grey(200 * 200, 7);
    MCImage g8(grey.data(), 200, 200, 8, false, 128, 256);
    const auto region = Rectangle(200, 200, {0, 0, 199, 199});
    vltest::ScratchDir dir;
    const QString target = dir.file(QStringLiteral("Selection.txt"));
    ASSERT_TRUE(vltest::WriteFileBytes(target, "kept"));

    // The disk fills after 4 KiB of the listing's 400 KiB.
    rlimit saved{};
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored the write just fails with an error the code under test can handle.
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Only the soft limit drops; the hard limit stays, so the process may raise it again
    // afterwards.
    tight.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The result is kept and checked later, so the limit and the signal handler are restored
    // before a failing check can report or leave the test.
    const bool written = WriteSelectionListing(target, &g8, region.get());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(shown, QStringList{QStringLiteral("I cannot create file!    ")});
    EXPECT_EQ(vltest::ReadFileBytes(target), QByteArray("kept"));
    // The target is the only file left in the folder, so the failed write leaves no partial or
    // temporary file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Selection.txt")});

    shown.clear();
    EXPECT_FALSE(WriteSelectionListing(dir.file(QStringLiteral("no/such/x.txt")), &g8, region.get()));
    EXPECT_EQ(shown.size(), 1);
    // The handler refers to the local list, so it must be gone before the test returns.
    VLSetMessageHandler({});
}

}  // namespace
