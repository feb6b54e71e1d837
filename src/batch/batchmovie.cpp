#include "batch/batchmovie.h"

#include "batch/batchconvert.h"
#include "dicom/dicomfile.h"
#include "imaging/mcbitmap.h"
#include "platform/pathparts.h"

QString BatchMovieFileName(const QString& source)
{
    return GetFolderPart(source) + GetFileNamePart(source).replace(QLatin1Char('.'), QLatin1Char('_'))
         + QStringLiteral(".avi");
}

QImage MCBatchMovieConverter::RenderFrame(const CDicomHeader* file, MCImage* image, int32_t frameIndex) const
{
    MCBatchConvertSettings settings;
    settings.burnIn = m_bBurnIn;
    return RenderBatchFrame(settings, file, image, frameIndex);
}

std::unique_ptr<MCBitmap> MCBatchMovieConverter::RenderFrameBitmap(const CDicomHeader* file, MCImage* image,
                                                                   int32_t frameIndex) const
{
    const QImage picture = RenderFrame(file, image, frameIndex);
    if (picture.isNull())
        return nullptr;
    auto bitmap = std::make_unique<MCBitmap>(picture);
    if (!bitmap->GetDib())
        return nullptr;
    bitmap->ConvertTo24Bit();
    return bitmap;
}

bool MCBatchMovieConverter::ConvertToAvi(CDicomFile& file, const QString& output, bool ask,
                                         std::unique_ptr<MCAviCompressOptions>& holder)
{
    const uint32_t frames = file.m_nFrames;
    if (frames == 0)
        return false;
    // An existing movie is replaced only when the new one is complete (the writer renames).
    MCAviWriter writer(AviFrameRate(file.m_dFrameTime));
    if (!writer.Open(output))
        return false;
    std::unique_ptr<MCBitmap> first = RenderFrameBitmap(&file, file.GetDecodedFrame(0), 0);
    if (!first)
        return false;
    // The question is used up once shown, whatever becomes of this movie.
    m_bAsked = m_bAsked || ask;
    if (!writer.CreateStreamKeepOptions(frames, first->GetDib(), ask, holder))
        return false;
    int64_t sample = 0;
    for (uint32_t j = 0; j < frames; ++j) {
        std::unique_ptr<MCBitmap> bitmap = j == 0 ? std::move(first) : RenderFrameBitmap(&file, file.GetDecodedFrame(j), int32_t(j));
        if (bitmap && writer.WriteFrame(bitmap->GetDib(), sample))
            ++sample;
        file.ReleaseFrameImage(j);
    }
    return sample > 0 && writer.Finish();
}

MCBatchJobFileOp MCBatchMovieConverter::FileOp()
{
    return [this](const QString& source, MCBatchJob& job) {
        CDicomFile file;
        if (!file.OpenOnDemand(source, false))
            return false;
        const QString output = BatchMovieFileName(source);
        if (!job.MayWrite(output))
            return false;
        // Asked at the first movie that reaches its stream: a file skipped or failed before
        // that does not leave the whole run uncompressed.
        return ConvertToAvi(file, output, !m_bAsked, m_holder);
    };
}
