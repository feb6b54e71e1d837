// The document's movie export as ffprobe and ffmpeg read its movies: excluded frames left out,
// the frame size, codec and rate of the sheet, the decoded pixels equal to the rendered frames
// (odd widths too), luminance frames for the monochrome choice, and refused or failed movies
// that leave no file; the command through its sheet and the opening of the finished movie.
#include "export/movieexport.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "export/aviwriter.h"
#include "export/exportcommands.h"
#include "imaging/mcbitmap.h"
#include "platform/memory.h"
#include "support/movieprobe.h"
#include "support/qtapptest.h"
#include "support/recordingshell.h"
#include "support/testsupport.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QSet>
#include <QPushButton>
#include <QUrl>

#include <cmath>
#include <map>
#include <memory>

namespace {

// Frames of distinct random pixels: argv path, frames, columns, rows, photometric ("MONOCHROME2"
// or "RGB"), frame time in ms (0: no Frame Time element).
const char* kWriteFrames = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, w, h, pi, ft = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], float(sys.argv[6])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Movie^Test'
rgb = pi == 'RGB'
ds.SamplesPerPixel = 3 if rgb else 1; ds.PhotometricInterpretation = pi
if rgb: ds.PlanarConfiguration = 0
ds.Rows = h; ds.Columns = w; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0
ds.NumberOfFrames = n
if ft > 0: ds.FrameTime = str(ft)
rng = np.random.default_rng(5)
shape = (n, h, w, 3) if rgb else (n, h, w)
ds.PixelData = rng.integers(0, 256, size=shape).astype(np.uint8).tobytes()
ds.save_as(path, write_like_original=False)
)PY";

using vltest::DecodeMovieRgb;
using vltest::MovieFrameMd5s;
using vltest::ProbeMovie;

class MovieExport : public testing::Test {
protected:
    void SetUp() override
    {
        AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini")));
        ShowToggles(false);
        SetUiShell(&m_shell);
        AviWriterHooks() = MCAviWriterHooks();
        AviWriterHooks().message = [this](const QString& text) { m_messages << text; };
        AviWriterHooks().askCompressor = [this](MCAviCompressOptions& o) {
            ++m_asked;
            o.codec = m_codec;
            o.quality = 90;
            return true;
        };
        m_savedOpener = MovieOpener();
        MovieOpener() = [this](const QUrl& url) {
            m_opened << url;
            return m_openWorks;
        };
    }
    void TearDown() override
    {
        MovieOpener() = m_savedOpener;
        AviWriterHooks() = MCAviWriterHooks();
        SetUiShell(nullptr);
        ShowToggles(true);
    }
    static void ShowToggles(bool on)
    {
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = on;
        AppShell().m_bShowROIs = on;
    }
    QString WriteFrames(const QString& name, int frames, int w, int h, const char* pi = "MONOCHROME2",
                        double frameTime = 0)
    {
        const QString path = m_dir.file(name);
        const vltest::ToolResult r = vltest::RunPython(
            kWriteFrames, {path, QString::number(frames), QString::number(w), QString::number(h), QLatin1String(pi),
                           QString::number(frameTime)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    MCMovieJob Job(const QString& path, double frameTime, int w, int h, std::vector<uint8_t> include = {})
    {
        MCMovieJob job;
        job.path = path;
        job.frameTime = frameTime;
        job.showCodecs = false;
        job.openAfterCreation = false;
        job.width = w;
        job.height = h;
        job.include = std::move(include);
        return job;
    }
    // Position p as the movie should hold it: rendered, prepared by the frame rule, RGB top-down.
    static QByteArray ExpectedRgb(CVarloDICOMDoc& doc, uint32_t p, const MCMovieJob& job)
    {
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(doc, p));
        if (!dib || !PrepareMovieFrame(*dib, job.width, job.height, job.resample, job.colorMode == 1))
            return {};
        unsigned char* px = DibToPixels(dib->GetDib());
        const QByteArray out(reinterpret_cast<const char*>(px),
                             qsizetype(GetDibWidth(dib->GetDib())) * GetDibHeight(dib->GetDib()) * 3);
        VLFree(px);
        return out;
    }
    QStringList Files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    vltest::ScratchDir m_dir;
    vltest::RecordingShell m_shell;
    QStringList m_messages;
    int m_asked = 0;
    int m_codec = MCAviCompressOptions::kUncompressed;
    QList<QUrl> m_opened;
    bool m_openWorks = true;
    std::function<bool(const QUrl&)> m_savedOpener;
};

// Five frames with frames 2 and 4 excluded: three samples from positions 0, 2 and 4, at the
// rate of the frame time, uncompressed or Motion JPEG as chosen; the uncompressed frames'
// MD5s (ffmpeg's framemd5) equal those of our rendered frames, at widths 32 and 33.
TEST_F(MovieExport, ExcludedFramesRateCodecAndPixels)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("ffprobe");
    VL_REQUIRE_TOOL("ffmpeg");
    const struct {
        const char* name;
        int width;
        double frameTime;
        int codec;
        const char* rate;
        const char* codecName;
    } cases[] = {
        {"w32_40ms", 32, 40, MCAviCompressOptions::kUncompressed, "25/1", "rawvideo"},
        {"w33_33ms", 33, 33.3, MCAviCompressOptions::kUncompressed, "30/1", "rawvideo"},
        {"w33_mjpeg", 33, 40, MCAviCompressOptions::kMotionJpeg, "25/1", "mjpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(WriteFrames(QStringLiteral("%1.dcm").arg(c.name), 5, c.width, 20)));
        const QString movie = m_dir.file(QStringLiteral("%1.avi").arg(c.name));
        MCMovieJob job = Job(movie, c.frameTime, c.width, 20, {1, 0, 1, 0, 1});
        job.showCodecs = true;
        m_codec = c.codec;
        m_asked = 0;
        ASSERT_TRUE(ExportMovie(doc, job));
        EXPECT_EQ(m_asked, 1);
        const vltest::MovieProbe p = ProbeMovie(movie);
        EXPECT_EQ(p.frames, 3);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, 20);
        EXPECT_EQ(p.codec, c.codecName);
        EXPECT_EQ(p.rate, c.rate);
        if (c.codec == MCAviCompressOptions::kUncompressed) {
            QStringList want;
            for (const uint32_t pos : {0u, 2u, 4u}) {
                const QByteArray rgb = ExpectedRgb(doc, pos, job);
                ASSERT_EQ(rgb.size(), c.width * 20 * 3);
                want << QString::fromLatin1(QCryptographicHash::hash(rgb, QCryptographicHash::Md5).toHex());
            }
            EXPECT_EQ(MovieFrameMd5s(movie), want);
            EXPECT_EQ(QSet<QString>(want.begin(), want.end()).size(), 3);  // three different frames
            // Against pydicom: movie frame j is source frame {0, 2, 4}[j] through one grey window,
            // so every stored value maps to one shown grey, never decreasing.
            const vltest::ToolResult src = vltest::RunPython(
                "import sys, pydicom\n"
                "sys.stdout.buffer.write(pydicom.dcmread(sys.argv[1]).pixel_array[[0, 2, 4]].tobytes())\n",
                {m_dir.file(QStringLiteral("%1.dcm").arg(c.name))});
            ASSERT_EQ(src.exitCode, 0) << src.err.toStdString();
            const QByteArray shown = DecodeMovieRgb(movie);
            ASSERT_EQ(src.out.size() * 3, shown.size());
            std::map<int, int> grey;
            for (qsizetype i = 0; i < src.out.size(); ++i) {
                const int v = uint8_t(src.out[i]), g = uint8_t(shown[3 * i]);
                ASSERT_EQ(uint8_t(shown[3 * i + 1]), g);
                ASSERT_TRUE(grey.emplace(v, g).first->second == g) << "value " << v << " at " << i;
            }
            for (auto it = grey.begin(); std::next(it) != grey.end(); ++it)
                EXPECT_LE(it->second, std::next(it)->second);
            EXPECT_GT(grey.rbegin()->second, grey.begin()->second);
        }
        // The frame time stays in the document's headers.
        EXPECT_DOUBLE_EQ(doc.m_ImageSet.m_pCommonHeaderCopy->m_dFrameTime, c.frameTime);
        for (const CDicomFile* h : doc.m_ImageSet.m_FileHeaders)
            EXPECT_DOUBLE_EQ(h->m_dFrameTime, c.frameTime);
    }
    EXPECT_TRUE(m_shell.errors.isEmpty()) << m_shell.errors.join('|').toStdString();
    EXPECT_TRUE(m_messages.isEmpty());
}

// The frame-size page's size: frames of another size are resampled to it (nearest neighbour
// here), the stream takes that size.
TEST_F(MovieExport, FramesResampledToThePageSize)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("ffprobe");
    VL_REQUIRE_TOOL("ffmpeg");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("big.dcm", 2, 40, 30)));
    const QString movie = m_dir.file("small.avi");
    const MCMovieJob job = Job(movie, 100, 21, 15);
    ASSERT_TRUE(ExportMovie(doc, job));
    const vltest::MovieProbe p = ProbeMovie(movie);
    EXPECT_EQ(p.width, 21);
    EXPECT_EQ(p.height, 15);
    EXPECT_EQ(p.frames, 2);
    EXPECT_EQ(p.rate, "10/1");
    EXPECT_TRUE(DecodeMovieRgb(movie) == ExpectedRgb(doc, 0, job) + ExpectedRgb(doc, 1, job));
}

// The monochrome choice writes each frame's luminance: equal R, G and B of
// 0.299 R + 0.587 G + 0.114 B of the colour movie's pixels.
TEST_F(MovieExport, MonochromeWritesTheLuminance)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("ffmpeg");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("rgb.dcm", 2, 12, 10, "RGB")));
    MCMovieJob job = Job(m_dir.file("colour.avi"), 40, 12, 10);
    ASSERT_TRUE(ExportMovie(doc, job));
    job.path = m_dir.file("grey.avi");
    job.colorMode = 1;
    ASSERT_TRUE(ExportMovie(doc, job));
    const QByteArray colour = DecodeMovieRgb(m_dir.file("colour.avi")), grey = DecodeMovieRgb(m_dir.file("grey.avi"));
    ASSERT_EQ(colour.size(), 2 * 12 * 10 * 3);
    ASSERT_EQ(grey.size(), colour.size());
    bool anyColour = false;
    for (qsizetype i = 0; i < colour.size(); i += 3) {
        const int r = uint8_t(colour[i]), g = uint8_t(colour[i + 1]), b = uint8_t(colour[i + 2]);
        anyColour = anyColour || r != g || g != b;
        const int y = int(std::trunc(0.299 * r + 0.587 * g + 0.114 * b + 0.5));
        ASSERT_EQ(uint8_t(grey[i]), y) << i;
        ASSERT_EQ(grey[i + 1], grey[i]);
        ASSERT_EQ(grey[i + 2], grey[i]);
    }
    EXPECT_TRUE(anyColour);
}

// Too little free space: the writer's message, then "I cannot create avi  "; no file at all.
TEST_F(MovieExport, TooLittleFreeSpaceLeavesNoFile)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("f.dcm", 5, 16, 16)));
    const QStringList before = Files();
    AviWriterHooks().freeSpace = [](const QString&, uint64_t& free) {
        free = 100;
        return true;
    };
    EXPECT_FALSE(ExportMovie(doc, Job(m_dir.file("full.avi"), 40, 16, 16)));
    EXPECT_EQ(m_messages, QStringList{"There is not enough space on disk!"});
    EXPECT_EQ(m_shell.errors, QStringList{"I cannot create avi  "});
    EXPECT_EQ(Files(), before);
}

// A write that fails half-way (a file-size limit in a child) leaves the old movie as it was and
// no temporary file; a folder that cannot hold the file gives "I cannot create the file  ".
TEST_F(MovieExport, FailedWriteKeepsTheOldMovie)
{
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("f.dcm", 5, 64, 64)));
    const QString movie = m_dir.file("old.avi");
    ASSERT_TRUE(vltest::WriteFileBytes(movie, "old movie"));
    const QStringList before = Files();
    EXPECT_FALSE(vltest::UnderFileSizeLimit(30000, [&] { return ExportMovie(doc, Job(movie, 40, 64, 64)); }));
    EXPECT_EQ(m_shell.errors, QStringList{"I cannot create avi  "});
    m_shell.errors.clear();
    EXPECT_EQ(vltest::ReadFileBytes(movie), QByteArray("old movie"));
    EXPECT_EQ(Files(), before);

    EXPECT_FALSE(ExportMovie(doc, Job(m_dir.file("missing/m.avi"), 40, 64, 64)));
    EXPECT_EQ(m_shell.errors, QStringList{"I cannot create the file  "});
}

// The command through its sheet: a header without a frame time gives 100 ms (10 frames a
// second); OK writes the movie under the typed name in the remembered folder and opens it; a
// failed opening says so.
TEST_F(MovieExport, CommandThroughTheSheetOpensTheMovie)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("ffprobe");
    VLRegisterExportCommands();
    const QString folder = m_dir.file("movies/");
    ASSERT_TRUE(QDir().mkpath(folder));
    AppShell().GetProfile().WriteProfileString("Settings", "AVI Export Directory", folder);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFrames("clip.dcm", 3, 16, 12)));
    MCCmdUI ui(vlshell::kCmdExportMovie);
    ASSERT_TRUE(doc.Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);

    for (const bool openWorks : {true, false}) {
        m_openWorks = openWorks;
        m_opened.clear();
        m_shell.errors.clear();
        vltest::ModalDriver driver({[](QWidget* w) {
            auto* name = w->findChild<QLineEdit*>(QStringLiteral("1201"));
            ASSERT_TRUE(name);
            name->setText(QStringLiteral("clip"));
            w->findChild<QCheckBox*>(QStringLiteral("1156"))->setChecked(false);
            w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }});
        EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdExportMovie));
        EXPECT_TRUE(driver.Done());
        const vltest::MovieProbe p = ProbeMovie(folder + "clip.avi");
        EXPECT_EQ(p.frames, 3);
        EXPECT_EQ(p.rate, "10/1");
        EXPECT_EQ(p.codec, "rawvideo");
        EXPECT_EQ(m_asked, 0);
        EXPECT_EQ(m_opened, QList<QUrl>{QUrl::fromLocalFile(folder + "clip.avi")});
        EXPECT_EQ(m_shell.errors, openWorks ? QStringList() : QStringList{"I cannot open file!\r\n\r\n"});
    }
    // Cancel writes nothing.
    QFile::remove(folder + "clip.avi");
    vltest::ModalDriver cancel({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
    EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdExportMovie));
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

}  // namespace
