#pragma once
// The per-file work of the batch movie conversion, headless: every frame of a multi-frame file
// drawn through its window and palette (the corner texts burned in on request) into an AVI
// movie beside it. The compressor is asked once per run, at the first movie that gets as far
// as its stream, and that choice (or none, when it is cancelled) holds for every later movie.
//
// Use:
//   MCBatchMovieConverter movies(burnIn);
//   RunBatchJob(options, movies.FileOp(), host);   // one converter per run
#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

#include "batch/batchjob.h"
#include "export/aviwriter.h"

class CDicomFile;
class CDicomHeader;
class MCBitmap;
class MCImage;

// The folder, then the file name with every '.' made '_', then ".avi": "d/IM.0001.dcm" gives
// "d/IM_0001_dcm.avi".
QString BatchMovieFileName(const QString& source);

class MCBatchMovieConverter {
public:
    explicit MCBatchMovieConverter(bool burnIn) : m_bBurnIn(burnIn) {}

    // One movie of file (opened with frames decoded on demand) at output; ask shows the
    // compressor choice into holder. Frames that cannot be decoded or drawn are left out. True
    // when the movie is complete on disk; otherwise no file is left (an older one stays).
    // Asked() turns true once a question was due at the stream.
    bool ConvertToAvi(CDicomFile& file, const QString& output, bool ask,
                      std::unique_ptr<MCAviCompressOptions>& holder);
    // The frame as a 24-bit picture (MONOCHROME1 inverted), the corner texts drawn over it with
    // "Burn-in Annotations" (for ultrasound only with "Show Annotations In US"); null on failure.
    QImage RenderFrame(const CDicomHeader* file, MCImage* image, int32_t frameIndex) const;
    // The same as a 24-bit packed DIB; null on failure.
    std::unique_ptr<MCBitmap> RenderFrameBitmap(const CDicomHeader* file, MCImage* image, int32_t frameIndex) const;

    // The run's work on one source: the movie written when job lets it; listed when written.
    MCBatchJobFileOp FileOp();
    // The run's compressor choice: empty until asked, and after a cancelled question.
    const std::unique_ptr<MCAviCompressOptions>& Options() const { return m_holder; }
    bool Asked() const { return m_bAsked; }

private:
    bool m_bBurnIn;
    bool m_bAsked = false;
    std::unique_ptr<MCAviCompressOptions> m_holder;
};
