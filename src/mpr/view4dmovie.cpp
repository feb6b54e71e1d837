// The 4D view's movie: frame i is series i at the common display position, as the single tile
// shows it, written through the AVI writer (a temporary file beside the target, renamed when
// the movie is complete).
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <memory>

#include "app/base/appmessages.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/aviwriter.h"
#include "export/currentfolder.h"
#include "frame/cornertext.h"
#include "frame/editableframe.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "mpr/frame4d.h"
#include "mpr/view4d.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "app/base/filedialog.h"
#include "ui/pumpmessages.h"
#include "ui/uishell.h"

namespace {
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

MCBitmap* MCView4D::MakeMovieFrame()
{
    if (!GetDocument()) return nullptr;
    CVarloDICOMDoc* s = CurrentSeriesDoc();
    if (!s) return nullptr;
    const int c = s->GetCurrentFrameIndex();
    if (c < 0 || static_cast<uint32_t>(c) >= s->m_ImageSet.GetFrameCount()) return nullptr;
    const auto u = static_cast<uint32_t>(c);
    MCEditableFrame* frame = s->GetFrameAt(u);
    QImage* shown = frame ? frame->GetDisplayBitmap() : nullptr;
    if (!shown || shown->isNull()) return nullptr;
    QImage copy = shown->copy();
    if (copy.isNull()) return nullptr;
    if (AppShell().m_bShowAnnotations) {
        // The series' own header and window, as its tile shows them (not those of series 0).
        QPainter p(&copy);
        DrawOverlayTexts(&p, c, s->GetHeaderOfFrame(u), s->GetFrameWindowCenter(u), s->GetFrameWindowWidth(u), 0, 0,
                         copy.width(), copy.height(), 1.0);
    }
    // The picture's own colours: a round trip through an image and its window would take one
    // level off every value.
    auto bitmap = std::make_unique<MCBitmap>(copy);
    if (!bitmap->GetDib() || bitmap->ConvertTo32Bit() == 0) return nullptr;
    return bitmap.release();
}

MCBitmap* MCView4D::MakeWriterFrame()
{
    std::unique_ptr<MCBitmap> frame(MakeMovieFrame());
    if (!frame || frame->ConvertTo24Bit() == 0) return nullptr;
    const int w = GetDibWidth(frame->GetDib()), h = GetDibHeight(frame->GetDib());
    if (m_nOutputWidth != 0 && m_nOutputHeight != 0 && (w != m_nOutputWidth || h != m_nOutputHeight)) {
        // The Cine Options' index is the resize method: nearest, bilinear, bicubic.
        const int method = m_nResample == 0 ? 0 : m_nResample == 1 ? 1 : 2;
        if (!frame->Resize(m_nOutputWidth, m_nOutputHeight, method)) return nullptr;
    }
    return frame.release();
}

void MCView4D::OnExportAvi()
{
    if (!GetDocument() || !m_pFrame || IsPlayingOrExporting()) return;
    MCKeepCurrentFolder keepFolder;
    const int t = m_nFrameTime > 0 ? m_nFrameTime : 100;
    const int n = SeriesTotal();
    const int e = SeriesIndex();
    MCFileDialogSimple dialog(false, QStringLiteral("avi"), QStringLiteral("Untitled.avi"),
                              MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                              QStringLiteral("MOVIE File(s) (*.avi)|*.avi||"), UiShell().MainWindow());
    if (dialog.DoModal() != IDOK) return;
    const QString path = dialog.GetPathName();
    if (path.isEmpty()) return;

    QPointer<MCView4D> self(this);
    QPointer<MCFrame4D> frame4d(m_pFrame);
    m_bExporting = true;
    m_bStopExport = false;
    m_pFrame->SetPlayingOrExporting(true);
    // Whatever ends the export: the index as it was, the frame told.
    const auto finish = [&] {
        if (!self) return;
        m_bExporting = false;
        m_bStopExport = false;
        if (e >= 0 && e < SeriesTotal()) SetSeriesIndex(e);
        CVarloDICOMView::Redraw(false);
        if (frame4d) frame4d->SetPlayingOrExporting(false);
    };

    MCDlgWaitProgress progress;
    // The writer keeps an older file of that name until the new movie is complete.
    MCAviWriter writer(AviFrameRate(t));
    if (!writer.Open(path)) {
        VLShowMessage(QStringLiteral("I cannot create the file  "), MCMessageIcon::Error);
        finish();
        return;
    }
    if (n > 0) SetSeriesIndex(0);
    std::unique_ptr<MCBitmap> first(MakeWriterFrame());
    if (!first) {
        writer.Close();
        VLShowMessage(QStringLiteral("Memory allocation error    "), MCMessageIcon::Error);
        finish();
        return;
    }
    if (!writer.CreateStream(static_cast<uint64_t>(n), first->GetDib(), true)) {
        writer.Close();
        VLShowMessage(QStringLiteral("I cannot create avi  "), MCMessageIcon::Error);
        finish();
        return;
    }
    first.reset();

    bool stopped = false;
    {
        WaitCursor wait;
        progress.Create(UiShell().MainWindow());
        progress.m_progress.SetRange32(0, n);
        int64_t written = 0;
        for (int i = 0; i < n; ++i) {
            progress.m_progress.SetPos(i + 1);
            PumpMessages();
            // The window may have been asked to close meanwhile: the movie is abandoned.
            if (!self || !frame4d || m_bStopExport || frame4d->IsStopRequested()) {
                stopped = true;
                break;
            }
            SetSeriesIndex(i);
            std::unique_ptr<MCBitmap> bitmap(MakeWriterFrame());
            // A frame that cannot be made is left out; the movie counts only the frames written.
            if (bitmap && writer.WriteFrame(bitmap->GetDib(), written)) ++written;
        }
        progress.DestroyWindow();
    }
    if (stopped) {
        writer.Close();
    } else if (!writer.Finish()) {
        VLShowMessage(QStringLiteral("I cannot create avi  "), MCMessageIcon::Error);
    }
    finish();
}
