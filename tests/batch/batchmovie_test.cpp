// Batch movies over fixtures of pydicom: only multi-frame files become movies, named beside
// them; ffprobe counts their frames, size, codec and rate, ffmpeg decodes them back to the
// frames we draw; the compressor question comes once per run.
#include "batch/batchmovie.h"

#include <QFile>

#include "batchjobtest.h"
#include "support/movieprobe.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "frame/frameoptions.h"
#include "ui/uishell.h"

namespace {

using jobtest::CancellingHost;
using jobtest::CopyFolder;

// The extension stays in the name as "_dcm", unlike in the header and frame names, which drop it.
// So scan.dcm and scan.ima in one folder would give two different movies.
TEST(BatchMovieNames, EveryDotOfTheFileNameBecomesAnUnderscore)
{
    EXPECT_EQ(BatchMovieFileName("/data/IM.0001.dcm"), "/data/IM_0001_dcm.avi");
    EXPECT_EQ(BatchMovieFileName("/in/IM1.2.dcm"), "/in/IM1_2_dcm.avi");
    EXPECT_EQ(BatchMovieFileName("/in/scan"), "/in/scan.avi");
}

// Runs movie jobs with the global writer hooks replaced, so no dialog opens. The hooks capture
// this fixture, so TearDown must reset them: left in place they would point to a destroyed object.
// SetUp resets them first, which clears whatever was set before.
class BatchMovies : public testing::Test {
protected:
    void SetUp() override
    {
        AviWriterHooks() = MCAviWriterHooks();
        AviWriterHooks().message = [this](const QString& text) { messages << text; };
        // Hands over the current choice and counts the question. A test that wants another codec
        // must set choice before it starts the run.
        AviWriterHooks().askCompressor = [this](MCAviCompressOptions& o) {
            ++asked;
            o = choice;
            return true;
        };
    }
    void TearDown() override { AviWriterHooks() = MCAviWriterHooks(); }

    MCBatchJobResult RunMovies(const QString& folder, MCBatchJobHost& host, bool prompt = false,
                               MCOverwritePrompt::Asker asker = {})
    {
        // A new converter for each run, so nothing it remembers passes from one run to the next.
        // It must outlive the file operation taken from it, which holds here because RunBatchJob
        // returns before the converter goes out of scope.
        MCBatchMovieConverter movies(false);
        return RunBatchJob(jobtest::Options(folder, &IsBatchMultiFrameFile, prompt, std::move(asker)), movies.FileOp(),
                           host);
    }

    QStringList messages;
    int asked = 0;
    MCAviCompressOptions choice;
};

TEST_F(BatchMovies, OnlyMultiFrameFilesBecomeMoviesBesideThem)
{
    REQUIRE_JOB_FIXTURES();
    VL_REQUIRE_TOOL("ffprobe");
    VL_REQUIRE_TOOL("ffmpeg");
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, "movies");
    CancellingHost host;
    const MCBatchJobResult r = RunMovies(top, host);
    EXPECT_EQ(r.files, QStringList{top + "IM.0001.dcm"});
    EXPECT_EQ(host.listed, QStringList{top + "IM.0001.dcm"});
    // single.dcm gets no movie, and the exact set also rules out a temporary file left beside the
    // result.
    EXPECT_EQ(vltest::FilesBelow(top), (QSet<QString>{"IM.0001.dcm", "single.dcm", "IM_0001_dcm.avi"}));
    EXPECT_EQ(asked, 1);
    const vltest::MovieProbe facts = vltest::ProbeMovie(top + "IM_0001_dcm.avi");
    EXPECT_EQ(facts.codec, "rawvideo");
    EXPECT_EQ(facts.width, 32);
    EXPECT_EQ(facts.height, 24);
    EXPECT_EQ(facts.rate, "25/1");   // frame time 40 ms
    EXPECT_EQ(facts.frames, 5);

    // ffmpeg's decoding of the movie is the frames as we draw them.
    const QByteArray decoded = vltest::DecodeMovieRgb(top + "IM_0001_dcm.avi");
    CDicomFile file;
    ASSERT_TRUE(file.OpenOnDemand(top + "IM.0001.dcm", false));
    const MCBatchMovieConverter movies(false);
    QByteArray drawn;
    for (uint32_t j = 0; j < 5; ++j) {
        const QImage frame = movies.RenderFrame(&file, file.GetDecodedFrame(j), int32_t(j));
        ASSERT_FALSE(frame.isNull());
        // Copies width * 3 bytes of each row, because QImage may pad its rows to a multiple of
        // four bytes and the decoded movie has no padding. Here a row is 32 * 3 = 96 bytes, a
        // frame 24 * 96 = 2304 and the five frames 11520.
        for (int y = 0; y < frame.height(); ++y)
            drawn.append(reinterpret_cast<const char*>(frame.constScanLine(y)), frame.width() * 3);
    }
    EXPECT_EQ(decoded.size(), drawn.size());
    // Compared as a boolean so that a failure does not print thousands of bytes; the size check
    // before it tells a missing frame from a wrong pixel.
    EXPECT_TRUE(decoded == drawn);
}

// Three movies: the first file (sorting first) cannot be read past its header, so the question
// comes at the second; its Motion JPEG choice holds for the third as well.
TEST_F(BatchMovies, TheCompressorIsAskedOnceAtTheFirstMovieAndHoldsForTheRun)
{
    REQUIRE_JOB_FIXTURES();
    VL_REQUIRE_TOOL("ffprobe");
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, "five");
    QByteArray broken = vltest::ReadFileBytes(top + "f1.dcm");
    broken.chop(40);   // the pixel data cut short
    // The name a.dcm sorts before f1.dcm. The file is still collected, as its header is whole, but
    // it must be missing from processed and leave no movie.
    vltest::WriteFileBytes(top + "a.dcm", broken);
    QFile::remove(top + "f4.dcm");
    QFile::remove(top + "f5.dcm");
    choice.codec = MCAviCompressOptions::kMotionJpeg;
    choice.quality = 80;
    CancellingHost host;
    const MCBatchJobResult r = RunMovies(top, host);
    EXPECT_EQ(r.files.first(), top + "a.dcm");
    EXPECT_EQ(r.processed, (QStringList{top + "f1.dcm", top + "f2.dcm", top + "f3.dcm"}));
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(QFile::exists(top + "a_dcm.avi"));
    for (const char* movie : {"f1_dcm.avi", "f2_dcm.avi", "f3_dcm.avi"}) {
        const vltest::MovieProbe facts = vltest::ProbeMovie(top + movie);
        EXPECT_EQ(facts.codec, "mjpeg") << movie;
        EXPECT_EQ(facts.frames, 2) << movie;
    }
}

TEST_F(BatchMovies, CancelAfterTheSecondOfFiveLeavesTwoWholeMoviesAndNothingElse)
{
    REQUIRE_JOB_FIXTURES();
    VL_REQUIRE_TOOL("ffprobe");
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, "five");
    CancellingHost host(2);
    // The host reports a cancel once two files are listed, so f3 to f5 must get no movie.
    const MCBatchJobResult r = RunMovies(top, host);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(vltest::FilesBelow(top), (QSet<QString>{"f1.dcm", "f2.dcm", "f3.dcm", "f4.dcm", "f5.dcm",
                                                      "f1_dcm.avi", "f2_dcm.avi"}));
    for (const char* movie : {"f1_dcm.avi", "f2_dcm.avi"})
        EXPECT_EQ(vltest::ProbeMovie(top + movie).frames, 2) << movie;
}

TEST_F(BatchMovies, OverwriteAnswersCarryAcrossFiles)
{
    REQUIRE_JOB_FIXTURES();
    VL_REQUIRE_TOOL("ffprobe");
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, "five");
    // The old movies are at f2 and f4, with f3 between them: the answer given at f2 must hold at
    // f4, while f3 has no old movie and is still made.
    for (const char* old : {"f2_dcm.avi", "f4_dcm.avi"})
        vltest::WriteFileBytes(top + old, "old movie");
    QStringList questions;
    CancellingHost host;
    RunMovies(top, host, true, [&](const QString& text, MCOverwritePrompt& a) {
        questions << text;
        a.m_bNo = 1;
        a.m_bNoToAll = 1;
    });
    EXPECT_EQ(questions, QStringList{QStringLiteral("File %1 exists! \nOverwrite existing file?").arg(top + "f2_dcm.avi")});
    EXPECT_EQ(vltest::ReadFileBytes(top + "f2_dcm.avi"), "old movie");
    EXPECT_EQ(vltest::ReadFileBytes(top + "f4_dcm.avi"), "old movie");
    EXPECT_EQ(vltest::ProbeMovie(top + "f3_dcm.avi").frames, 2);

    // Without the prompt they are replaced without a question.
    CancellingHost again;
    // No asker is passed, so a question would fail the test. The old text at f4 had no frames to
    // probe, so two frames show that it was replaced.
    RunMovies(top, again, false);
    EXPECT_EQ(vltest::ProbeMovie(top + "f4_dcm.avi").frames, 2);
}

TEST(BatchMovieFrames, BurnedInTextsOnlyWhereAskedAndForUltrasoundOnlyWithItsOption)
{
    REQUIRE_JOB_FIXTURES();
    CDicomFile file;
    // Opens the shared fixture itself and not a copy, so the changes made to it below must not be
    // saved.
    ASSERT_TRUE(file.OpenOnDemand(jobtest::Fixtures().path() + "/movies/IM.0001.dcm", false));
    const MCBatchMovieConverter plain(false), burned(true);
    const QImage without = plain.RenderFrame(&file, file.GetDecodedFrame(0), 0);
    ASSERT_FALSE(without.isNull());
    EXPECT_NE(burned.RenderFrame(&file, file.GetDecodedFrame(0), 0), without);

    const CDicomTag us(0x0008, 0x0060, "US");
    // Turns the open file into an ultrasound image by its modality. From here the same burning
    // converter must follow the display option: off gives the plain picture, on gives one that
    // differs.
    file.InsertTag(&us);
    const bool saved = FrameDisplayOptions().bShowAnnotationsInUS;
    FrameDisplayOptions().bShowAnnotationsInUS = false;
    EXPECT_EQ(burned.RenderFrame(&file, file.GetDecodedFrame(0), 0), without);
    FrameDisplayOptions().bShowAnnotationsInUS = true;
    EXPECT_NE(burned.RenderFrame(&file, file.GetDecodedFrame(0), 0), without);
    // The options are global and other tests see them, so the old value goes back. The checks in
    // between are EXPECTs, which do not leave the test early; an ASSERT there could skip this
    // line.
    FrameDisplayOptions().bShowAnnotationsInUS = saved;
}

}  // namespace
