// AVI movies as ffprobe and ffmpeg read them: frame count, size, codec and rate, the decoded
// pixels of uncompressed movies (odd widths too), Motion JPEG frames close to the source, the
// compressor choice kept by a batch, and refused or failed movies that leave no file.
#include "export/aviwriter.h"

#include "imaging/dib.h"
#include "platform/memory.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct DibDeleter {
    void operator()(unsigned char* p) const { VLFree(p); }
};
using DibPtr = std::unique_ptr<unsigned char, DibDeleter>;

// A 24-bit DIB whose pixel (x, y) (y from the top) is a function of the frame number.
DibPtr PatternDib(int width, int height, int frame)
{
    DibPtr dib(NewDib24(width, height));
    unsigned char* bits = GetDibBits(dib.get());
    const uint32_t stride = GetDibStride(dib.get());
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bits + size_t(height - 1 - y) * stride;  // bottom-up
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = uint8_t(x * 7 + frame * 40);         // blue
            row[3 * x + 1] = uint8_t(y * 5 + frame * 20);         // green
            row[3 * x + 2] = uint8_t((x + y) * 3 + frame * 60);   // red
        }
    }
    return dib;
}

// The RGB bytes top-down of a pattern frame, as ffmpeg's rgb24 gives them.
QByteArray PatternRgb(int width, int height, int frame)
{
    QByteArray out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            out.append(char(uint8_t((x + y) * 3 + frame * 60)));
            out.append(char(uint8_t(y * 5 + frame * 20)));
            out.append(char(uint8_t(x * 7 + frame * 40)));
        }
    return out;
}

struct Probe {
    bool ok = false;
    QString codec;
    int width = 0, height = 0, frames = -1;
    QString rate;
};

Probe ProbeMovie(const QString& path)
{
    Probe p;
    const vltest::ToolResult r =
        vltest::RunTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of", "json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray streams = QJsonDocument::fromJson(r.out).object().value("streams").toArray();
    if (streams.size() != 1)
        return p;
    const QJsonObject s = streams.first().toObject();
    p.ok = true;
    p.codec = s.value("codec_name").toString();
    p.width = s.value("width").toInt();
    p.height = s.value("height").toInt();
    p.frames = s.value("nb_read_frames").toString().toInt();
    p.rate = s.value("r_frame_rate").toString();
    return p;
}

// Every frame of the movie decoded to RGB, top-down.
QByteArray DecodeRgb(const QString& path)
{
    const vltest::ToolResult r = vltest::RunTool(
        "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

class AviWriter : public testing::Test {
protected:
    void SetUp() override
    {
        AviWriterHooks() = MCAviWriterHooks();
        AviWriterHooks().message = [this](const QString& text) { m_messages << text; };
        AviWriterHooks().askCompressor = [](MCAviCompressOptions&) { return false; };
    }
    void TearDown() override { AviWriterHooks() = MCAviWriterHooks(); }

    // Frames 0..n-1 of the pattern written at indexes 0..n-1.
    bool WriteMovie(const QString& path, int width, int height, int frames, int rate, bool ask = false)
    {
        MCAviWriter writer(rate);
        if (!writer.Open(path))
            return false;
        const DibPtr first = PatternDib(width, height, 0);
        if (!writer.CreateStream(uint64_t(frames), first.get(), ask))
            return false;
        for (int k = 0; k < frames; ++k)
            if (!writer.WriteFrame(PatternDib(width, height, k).get(), k))
                return false;
        return writer.Finish();
    }

    vltest::ScratchDir m_dir;
    QStringList m_messages;
};

TEST(AviFrameRateRule, RoundsAndNeverGivesZero)
{
    const struct {
        double ms;
        int rate;
    } rows[] = {{40, 25}, {33.3, 30}, {0, 10}, {-5, 10}, {100, 10}, {1000, 1}, {2000, 1}, {2001, 1},
                {5000, 1}, {1, 1000}, {66.7, 15}};
    for (const auto& r : rows)
        EXPECT_EQ(AviFrameRate(r.ms), r.rate) << r.ms;
    EXPECT_EQ(AviFrameRate(std::nan("")), 10);
}

// Uncompressed movies at widths with and without row padding: ffprobe's facts and ffmpeg's
// decoded pixels equal the frames we wrote.
TEST_F(AviWriter, UncompressedFramesDecodeToTheSourcePixels)
{
    VL_REQUIRE_TOOL("ffprobe");
    VL_REQUIRE_TOOL("ffmpeg");
    for (const int width : {32, 33, 1}) {
        const QString path = m_dir.file(QStringLiteral("w%1.avi").arg(width));
        ASSERT_TRUE(WriteMovie(path, width, 17, 3, 25)) << width;
        const Probe p = ProbeMovie(path);
        ASSERT_TRUE(p.ok);
        EXPECT_EQ(p.codec, "rawvideo");
        EXPECT_EQ(p.width, width);
        EXPECT_EQ(p.height, 17);
        EXPECT_EQ(p.frames, 3);
        EXPECT_EQ(p.rate, "25/1");
        QByteArray want;
        for (int k = 0; k < 3; ++k) want += PatternRgb(width, 17, k);
        EXPECT_TRUE(DecodeRgb(path) == want) << "width " << width;
        // Only the movie is left in the folder: no temporary file.
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).filter("w" + QString::number(width)).size(), 1);
    }
    EXPECT_TRUE(m_messages.isEmpty());
}

// Motion JPEG through the compressor question: ffprobe sees mjpeg at the chosen size, and the
// frames decode near the source (lossy, quality 95).
TEST_F(AviWriter, MotionJpegFramesFromTheChosenOptions)
{
    VL_REQUIRE_TOOL("ffprobe");
    VL_REQUIRE_TOOL("ffmpeg");
    int asked = 0;
    AviWriterHooks().askCompressor = [&](MCAviCompressOptions& o) {
        ++asked;
        o.codec = MCAviCompressOptions::kMotionJpeg;
        o.quality = 95;
        return true;
    };
    const QString path = m_dir.file("mjpeg.avi");
    ASSERT_TRUE(WriteMovie(path, 48, 32, 4, 30, true));
    EXPECT_EQ(asked, 1);
    const Probe p = ProbeMovie(path);
    EXPECT_EQ(p.codec, "mjpeg");
    EXPECT_EQ(p.width, 48);
    EXPECT_EQ(p.height, 32);
    EXPECT_EQ(p.frames, 4);
    EXPECT_EQ(p.rate, "30/1");
    const QByteArray got = DecodeRgb(path);
    ASSERT_EQ(got.size(), 4 * 48 * 32 * 3);
    double error = 0;
    for (int k = 0; k < 4; ++k) {
        const QByteArray want = PatternRgb(48, 32, k);
        for (int i = 0; i < want.size(); ++i)
            error += std::abs(int(uint8_t(got[k * want.size() + i])) - int(uint8_t(want[i])));
    }
    EXPECT_LT(error / got.size(), 6.0);
}

// The batch form: asked once, the same record compresses every later movie; a cancelled ask
// empties the holder and later movies go uncompressed.
TEST_F(AviWriter, KeptOptionsServeTheWholeBatch)
{
    VL_REQUIRE_TOOL("ffprobe");
    int asked = 0;
    bool confirm = true;
    AviWriterHooks().askCompressor = [&](MCAviCompressOptions& o) {
        ++asked;
        EXPECT_EQ(o.codec, MCAviCompressOptions::kUncompressed);  // a cleared record
        o.codec = MCAviCompressOptions::kMotionJpeg;
        return confirm;
    };
    for (const bool cancelFirst : {false, true}) {
        confirm = !cancelFirst;
        asked = 0;
        std::unique_ptr<MCAviCompressOptions> holder;
        for (int file = 0; file < 3; ++file) {
            const QString path = m_dir.file(QStringLiteral("b%1_%2.avi").arg(cancelFirst).arg(file));
            MCAviWriter writer(10);
            ASSERT_TRUE(writer.Open(path));
            const DibPtr dib = PatternDib(16, 16, file);
            ASSERT_TRUE(writer.CreateStreamKeepOptions(2, dib.get(), file == 0, holder));
            ASSERT_TRUE(writer.WriteFrame(dib.get(), 0));
            ASSERT_TRUE(writer.WriteFrame(dib.get(), 1));
            ASSERT_TRUE(writer.Finish());
            EXPECT_EQ(ProbeMovie(path).codec, cancelFirst ? "rawvideo" : "mjpeg") << file;
        }
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(holder == nullptr, cancelFirst);
    }
}

// Too little free space: the message, no stream, no file, an older movie of that name kept.
TEST_F(AviWriter, TooLittleFreeSpaceRefusesAndLeavesNoFile)
{
    QString askedFolder;
    AviWriterHooks().freeSpace = [&](const QString& folder, uint64_t& free) {
        askedFolder = folder;
        free = 1000;
        return true;
    };
    const QString path = m_dir.file("full.avi");
    MCAviWriter writer(25);
    ASSERT_TRUE(writer.Open(path));
    const DibPtr dib = PatternDib(20, 20, 0);
    EXPECT_FALSE(writer.CreateStream(5, dib.get(), false));
    EXPECT_FALSE(writer.IsFileOpen());
    EXPECT_FALSE(writer.IsStreamOpen());
    EXPECT_EQ(m_messages, QStringList{"There is not enough space on disk!"});
    EXPECT_EQ(askedFolder, m_dir.path() + '/');
    EXPECT_FALSE(writer.Finish());
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // Enough room (the estimate counts 5 x (1280 + 40) bytes): written.
    AviWriterHooks().freeSpace = [](const QString&, uint64_t& free) {
        free = 5 * (20 * 20 * 3 + 40);
        return true;
    };
    m_messages.clear();
    EXPECT_TRUE(WriteMovie(path, 20, 20, 5, 25));
    EXPECT_TRUE(m_messages.isEmpty());
    // A failed free-space question does not refuse.
    AviWriterHooks().freeSpace = [](const QString&, uint64_t&) { return false; };
    EXPECT_TRUE(WriteMovie(m_dir.file("unknown.avi"), 20, 20, 5, 25));
}

// A movie whose RIFF sizes would pass 2^31 bytes is refused before its stream exists.
TEST_F(AviWriter, MovieBeyondTwoGigabytesIsRefused)
{
    AviWriterHooks().freeSpace = [](const QString&, uint64_t& free) {
        free = uint64_t(1) << 40;
        return true;
    };
    const QString path = m_dir.file("huge.avi");
    MCAviWriter writer(25);
    ASSERT_TRUE(writer.Open(path));
    const DibPtr dib = PatternDib(1024, 1024, 0);  // 3 MB a frame: 700 frames pass 2 GB
    EXPECT_FALSE(writer.CreateStream(700, dib.get(), false));
    EXPECT_FALSE(writer.IsStreamOpen());
    ASSERT_EQ(m_messages.size(), 1);
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // 600 frames fit.
    m_messages.clear();
    MCAviWriter fits(25);
    ASSERT_TRUE(fits.Open(path));
    EXPECT_TRUE(fits.CreateStream(600, dib.get(), false));
    EXPECT_TRUE(m_messages.isEmpty());
    fits.Close();
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A disk that fills half-way (a file-size limit): Finish fails, no movie, the old one kept.
TEST_F(AviWriter, FailedWriteLeavesNoFileAndKeepsTheOldOne)
{
    const QString path = m_dir.file("old.avi");
    ASSERT_TRUE(vltest::WriteFileBytes(path, "old movie"));
    const bool written = vltest::UnderFileSizeLimit(20000, [&] { return WriteMovie(path, 64, 64, 5, 25); });
    EXPECT_FALSE(written);
    EXPECT_EQ(vltest::ReadFileBytes(path), QByteArray("old movie"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"old.avi"});
    // An unwritable folder: Open fails, nothing appears.
    const QString locked = m_dir.file("locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    MCAviWriter writer(25);
    if (::geteuid() != 0) {
        EXPECT_FALSE(writer.Open(locked + "/m.avi"));
        EXPECT_TRUE(writer.FileName().isEmpty());
    }
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(QDir(locked).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Abandoned movies (Close, or the writer destroyed unfinished) leave nothing; a frame of another
// size is refused without failing the movie; an index already written is refused.
TEST_F(AviWriter, AbandonedMoviesAndMismatchedFrames)
{
    VL_REQUIRE_TOOL("ffprobe");
    {
        MCAviWriter writer(25);
        ASSERT_TRUE(writer.Open(m_dir.file("gone.avi")));
        const DibPtr dib = PatternDib(8, 8, 0);
        ASSERT_TRUE(writer.CreateStream(3, dib.get(), false));
        ASSERT_TRUE(writer.WriteFrame(dib.get(), 0));
    }
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    const QString path = m_dir.file("mixed.avi");
    MCAviWriter writer(25);
    ASSERT_TRUE(writer.Open(path));
    const DibPtr dib = PatternDib(8, 8, 0), other = PatternDib(9, 8, 0);
    ASSERT_TRUE(writer.CreateStream(4, dib.get(), false));
    EXPECT_TRUE(writer.WriteFrame(dib.get(), 0));
    EXPECT_FALSE(writer.WriteFrame(other.get(), 1));
    EXPECT_FALSE(writer.WriteFrame(dib.get(), 0));
    EXPECT_TRUE(writer.WriteFrame(dib.get(), 2));   // index 1 stays an empty sample
    EXPECT_FALSE(writer.WriteFrame(dib.get(), 4));  // past the announced count
    EXPECT_EQ(writer.SamplesWritten(), 3u);
    ASSERT_TRUE(writer.Finish());
    EXPECT_EQ(ProbeMovie(path).width, 8);
}

}  // namespace
