/*
 * Turns the frames of a document into an AVI file. A three-page sheet fills a job; the export puts
 * the job's frame time into the headers, opens the writer, creates the stream with frame 0 as the
 * sample, then renders, prepares and writes the included frames. The sample and the written frames
 * pass through the same preparation with the same settings, so their DIBs agree with the stream.
 * The writer must go through Open, CreateStream, WriteFrame and Finish in that order.
 */
#include "export/movieexport.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "export/aviwriter.h"
#include "export/exportpages.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

#include <QDesktopServices>
#include <QUrl>

#include <cstdlib>
#include <memory>

namespace {

void ShowMovieError(const QString& text) { UiShell().ShowError(UiShell().MainWindow(), text); }

// Works in place and steps three bytes a pixel, so the DIB must already be 24-bit;
// PrepareMovieFrame checks that first. All three channels get the same value, which keeps the
// format the stream was created with.
void ToLuminance(MCBitmap& bitmap)
{
    unsigned char* dib = bitmap.GetDib();
    const int32_t width = GetDibWidth(dib), height = GetDibHeight(dib);
    const uint32_t stride = GetDibStride(dib);
    unsigned char* bits = GetDibBits(dib);
    BuildLuminanceTable();
    for (int32_t y = 0; y < height; ++y) {
        // Rows start at multiples of the stride, since DIB rows are padded to four bytes: five
        // pixels take 15 bytes but the next row starts at 16.
        unsigned char* p = bits + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 3)
            p[0] = p[1] = p[2] = Luminance(p[2], p[1], p[0]);
    }
}

}  // namespace

// Returns a reference to a function-local static, so a caller can assign another opener and later
// exports use it.
std::function<bool(const QUrl&)>& MovieOpener()
{
    static std::function<bool(const QUrl&)> opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}

bool PrepareMovieFrame(MCBitmap& bitmap, int width, int height, int resample, bool monochrome)
{
    if (!bitmap.GetDib() || bitmap.ConvertTo24Bit() == 0 || GetDibBitCount(bitmap.GetDib()) != 24)
        return false;
    const unsigned char* dib = bitmap.GetDib();
    // A zero width or height keeps the frame's own size, and a frame already at the wanted size is
    // not resampled.
    if (width > 0 && height > 0 && (GetDibWidth(dib) != width || GetDibHeight(dib) != height) &&
        !bitmap.Resize(width, height, resample == 0 ? 0 : 2))
        return false;
    if (!bitmap.GetDib() || GetDibBitCount(bitmap.GetDib()) != 24)
        return false;
    if (monochrome)
        ToLuminance(bitmap);
    return true;
}

bool RunExportMovieSheet(CVarloDICOMDoc& doc, MCMovieJob& job)
{
    const CDicomFile* header = doc.m_ImageSet.m_pCommonHeaderCopy;
    MCPPExportVideo video(&doc);
    MCPPSelectFrames select(&doc, 1);
    MCPPFrameSize size(&doc);
    const double headerTime = header ? header->m_dFrameTime : 0.0;
    video.m_dHeaderFrameTime = headerTime;
    // A header without a frame time offers 100 ms, ten frames a second, while m_dHeaderFrameTime
    // keeps the 0.
    video.m_dFrameTime = headerTime != 0 ? headerTime : 100.0;
    MCPropertySheet sheet(QStringLiteral("Export movie"), nullptr, 0);
    sheet.m_nHelpContext = 0x18010;
    sheet.AddPage(&video);
    sheet.AddPage(&select);
    sheet.AddPage(&size);
    const bool ok = sheet.DoModal() == IDOK;
    // The pages leave the sheet before they go, so the sheet does not delete them.
    for (MCPropertyPage* page : {static_cast<MCPropertyPage*>(&video), static_cast<MCPropertyPage*>(&select),
                                 static_cast<MCPropertyPage*>(&size)})
        page->setParent(nullptr);
    if (!ok)
        return false;
    job.frameTime = video.m_dFrameTime;
    job.showCodecs = video.m_bShowCodecs != 0;
    job.openAfterCreation = video.m_bOpenAfterCreation != 0;
    job.colorMode = video.m_nColorMode;
    job.path = video.GetFilePath();
    job.include = select.m_pInclude;
    job.width = size.m_nWidth;
    job.height = size.m_nHeight;
    job.resample = size.m_nResample;
    return true;
}

bool ExportMovie(CVarloDICOMDoc& doc, const MCMovieJob& job)
{
    MCImageSet& set = doc.m_ImageSet;
    // A frame time of zero gives no frame rate, so it is refused before any header is changed.
    if (!set.m_pCommonHeaderCopy || job.frameTime == 0)
        return false;
    for (CDicomFile* h : {set.m_pCommonHeaderCopy, set.m_pCommonHeader})
        if (h)
            h->m_dFrameTime = job.frameTime;
    for (CDicomFile* h : set.m_FileHeaders)
        if (h)
            h->m_dFrameTime = job.frameTime;

    // An older movie of that name stays until the new one is complete (the writer renames
    // over it), so a movie that fails half-way loses nothing.
    MCAviWriter writer(AviFrameRate(job.frameTime));
    if (!writer.Open(job.path)) {
        ShowMovieError(QStringLiteral("I cannot create the file  "));
        return false;
    }
    const bool monochrome = job.colorMode == 1;
    const uint32_t count = set.m_nFrameCount;
    {
        // Frame 0 is the sample even when the job excludes it; it is not written here, and the
        // block frees it before the loop renders it again if wanted.
        std::unique_ptr<MCBitmap> first(RenderAnnotatedFrameDib(doc, 0));
        if (!first) {
            writer.Close();
            ShowMovieError(QStringLiteral("Memory allocation error    "));
            return false;
        }
        const bool prepared = PrepareMovieFrame(*first, job.width, job.height, job.resample, monochrome);
        if (!prepared || !writer.CreateStream(count, first->GetDib(), job.showCodecs)) {
            writer.Close();
            ShowMovieError(QStringLiteral("I cannot create avi  "));
            return false;
        }
    }

    bool complete = false;
    {
        const MCWaitCursor wait;
        MCDlgWaitProgress progress;
        progress.Create(UiShell().MainWindow());
        progress.m_progress.SetRange32(0, int(count));
        // k numbers the frames of the movie and m those of the document: with flags 1, 0, 1
        // document frames 0 and 2 become movie frames 0 and 1.
        int64_t k = 0;
        for (uint32_t m = 0; m < count; ++m) {
            progress.m_progress.SetPos(int(m + 1));
            progress.m_strMessage = QString::asprintf("Insert frame %d from %d\r\nAvailable memory: %.2f MB", int(m + 1),
                                                      int(count), MCAppShell::GetAvailableMemoryMB());
            progress.UpdateData(false);
            // The loop holds the thread, so messages are pumped here to let the progress window
            // repaint.
            PumpMessages();
            // A list shorter than the document leaves out the frames beyond its end.
            if (!job.include.empty() && (m >= job.include.size() || !job.include[m]))
                continue;
            std::unique_ptr<MCBitmap> frame(RenderAnnotatedFrameDib(doc, m));
            doc.ReleaseUnshownFrames();
            if (!frame)
                continue;
            if (PrepareMovieFrame(*frame, job.width, job.height, job.resample, monochrome) && frame->GetDib())
                writer.WriteFrame(frame->GetDib(), k);
            ++k;
        }
        complete = writer.Finish();
        if (progress.HasWindow())
            progress.DestroyWindow();
    }
    // A movie that could not be completed is not there: say so rather than open nothing.
    if (!complete) {
        ShowMovieError(QStringLiteral("I cannot create avi  "));
        return false;
    }
    // A failure to open is reported but the result stays true, since the movie itself is complete.
    if (job.openAfterCreation && !MovieOpener()(QUrl::fromLocalFile(job.path)))
        ShowMovieError(QStringLiteral("I cannot open file!\r\n\r\n"));
    return true;
}

void OnExportMovie(CVarloDICOMDoc& doc)
{
    if (!doc.m_ImageSet.m_pCommonHeaderCopy)
        return;
    MCMovieJob job;
    if (!RunExportMovieSheet(doc, job) || job.frameTime == 0)
        return;
    ExportMovie(doc, job);
}

void OnUpdateExportMovie(CVarloDICOMDoc& doc, MCCmdUI& ui)
{
    ui.Enable(doc.m_ImageSet.m_pCommonHeaderCopy != nullptr && doc.m_ImageSet.m_nFrameCount >= 1);
}

void BuildMovieExportCommands(CVarloDICOMDoc& doc)
{
    CVarloDICOMDoc* d = &doc;
    // The handlers keep a plain pointer to the document, so it must outlive its own command table.
    doc.Commands().On(vlshell::kCmdExportMovie, [d] { OnExportMovie(*d); });
    doc.Commands().OnUpdate(vlshell::kCmdExportMovie, [d](MCCmdUI& ui) { OnUpdateExportMovie(*d, ui); });
}
