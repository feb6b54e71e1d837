// The file dialogs' text rules: names in the file name box, favourite labels and file
// lengths, the last checked against the file system's own figures.
#include "media/filedialogtext.h"
#include "support/testsupport.h"

#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

using namespace vltest;

TEST(FileDialogText, SelectedNamesOfTheFileNameBox)
{
    struct Row { const char* text; QStringList names; };
    const Row rows[] = {
        {"", {}},
        {"a.dcm", {"a.dcm"}},
        {"two words.dcm", {"two words.dcm"}},               // unquoted: one name, blanks and all
        {"\"a.dcm\"", {"a.dcm"}},                          // one quoted name loses its quotes
        {"\"a.dcm\" \"b c.dcm\"", {"a.dcm", "b c.dcm"}},
        {"\"a\"b.dcm\" \"c.dcm\"", {"a\"b.dcm", "c.dcm"}},  // a quote inside a name closes nothing
        {"\"a.dcm\"  \"b.dcm\"", {"a.dcm", "b.dcm"}},       // blanks between names are skipped
        {"\"unclosed", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CollectSelectedNames(QString::fromUtf8(r.text)), r.names) << r.text;
}

TEST(FileDialogText, FavouriteLabelsStayNearEightyCharacters)
{
    const QString folder80 = "/" + QString(78, 'a') + "/";   // 80 characters: whole
    ASSERT_EQ(folder80.size(), 80);
    EXPECT_EQ(ShortenPathForMenu(folder80), folder80);

    // 81 characters: beginning, ".../" and the last folder with its '/'.
    const QString folder81 = "/data/" + QString(50, 'p') + "/" + QString(23, 'x') + "/";
    ASSERT_EQ(folder81.size(), 81);
    const QString label = ShortenPathForMenu(folder81);
    const QString last = QString(23, 'x') + "/";
    EXPECT_TRUE(label.endsWith(".../" + last)) << label.toStdString();
    const qsizetype folderPart = folder81.size() - last.size();
    EXPECT_EQ(label, folder81.left(80 - folderPart) + ".../" + last);

    // A long folder part keeps the first 3 characters.
    const QString deep = "/" + QString(100, 'd') + "/leaf/";
    EXPECT_EQ(ShortenPathForMenu(deep), "/dd.../leaf/");

    // A file path ends with its name; a short folder part stays near the limit without
    // the beginning running into the name.
    const QString file = "/tmp/" + QString(90, 'n') + ".dcm";
    const QString fileLabel = ShortenPathForMenu(file);
    EXPECT_TRUE(fileLabel.endsWith(".../" + QString(90, 'n') + ".dcm")) << fileLabel.toStdString();
    EXPECT_TRUE(fileLabel.startsWith("/tm")) << fileLabel.toStdString();
    const QString shortFolder = "/tmp/" + QString(20, 'm') + "/" + QString(60, 'z') + "/";
    const QString shortLabel = ShortenPathForMenu(shortFolder);
    EXPECT_TRUE(shortLabel.endsWith(".../" + QString(60, 'z') + "/")) << shortLabel.toStdString();
    EXPECT_TRUE(shortFolder.startsWith(shortLabel.left(shortLabel.indexOf("..."))));
    EXPECT_LE(shortLabel.size(), 80);
    EXPECT_GE(shortLabel.size(), 70);
}

TEST(FileDialogText, FileLengthIsSixtyFourBitAndZeroForWhatIsNoFile)
{
    ScratchDir dir;
    // Sparse: a length past 4 GB without writing it.
    const QString big = dir.file("big.bin");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize((5ll << 30) + 123));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(big).constData(), &st), 0);
    EXPECT_EQ(GetFileLength(big), uint64_t(st.st_size));
    EXPECT_EQ(GetFileLength(big), (5ull << 30) + 123);

    ASSERT_TRUE(WriteFileBytes(dir.file("small"), QByteArray(3000, 'x')));
    EXPECT_EQ(GetFileLength(dir.file("small")), 3000u);
    EXPECT_EQ(GetFileLength(dir.file("missing")), 0u);
    EXPECT_EQ(GetFileLength(dir.path()), 0u);
    // Opening a FIFO for reading would wait for a writer.
    const QString fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(GetFileLength(fifo), 0u);
    // A file this process may not read.
    ASSERT_TRUE(WriteFileBytes(dir.file("locked"), "abc"));
    QFile::setPermissions(dir.file("locked"), QFileDevice::Permissions());
    if (::geteuid() != 0) {
        EXPECT_EQ(GetFileLength(dir.file("locked")), 0u);
    }
}
