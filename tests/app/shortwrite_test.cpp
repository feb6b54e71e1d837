// Writers that replace a whole file: under a file-size limit that cuts their write short,
// each reports the failure and leaves the old file as it was, with no temporary beside it.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <functional>
#include <random>
#include <vector>
#include "app/layoutfile.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "dicom/tagdump.h"
#include "imaging/mcimage.h"
#include "pixeldata/jpeg2000file.h"
#include "support/testsupport.h"

TEST(ShortWrites, KeepTheOldFile)
{
    vltest::ScratchDir dir;
    MCLayoutDocument layout;
    MCLayoutNode node(QStringLiteral("Normal"));
    node.m_bHasDockingPane = true;
    node.m_dockState = QByteArray(64 * 1024, 'x');
    layout.Append(node);

    CDicomHeader header;
    // A dump under the write buffer's size: it reaches the file only when it is committed.
    for (uint16_t e = 0x1010; e < 0x1040; ++e) {
        const CDicomTag tag(0x0011, e, "some value");
        header.InsertTag(&tag);
    }

    std::vector<uint16_t> noise(256 * 256);
    std::mt19937 rng(7);
    for (uint16_t& v : noise) v = uint16_t(rng() & 0xFFF);
    MCImage image(noise.data(), 256, 256, 16, false, 2048, 4096);

    const struct {
        const char* name;
        std::function<bool(const QString&)> write;
    } writers[] = {
        {"layout.xml", [&](const QString& p) { return layout.Save(p); }},
        {"dump.txt", [&](const QString& p) { return DumpHeaderToTextFile(header, p); }},
        {"image.jp2", [&](const QString& p) { return WriteJpeg2000FromImage(p, image, 100); }},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        const QString path = dir.file(w.name);
        ASSERT_TRUE(w.write(path));   // the whole file fits without the limit
        ASSERT_GT(QFile(path).size(), 6000);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        EXPECT_FALSE(vltest::UnderFileSizeLimit(4096, [&] { return w.write(path); }));
        EXPECT_EQ(vltest::ReadFileBytes(path), QByteArray("old"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).count(QString(w.name)), 1);
        EXPECT_EQ(QDir(dir.path()).entryList({QString(w.name) + ".*"}, QDir::Files), QStringList{});
    }
}
