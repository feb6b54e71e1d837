/*
 * Writes the current selection's pixels to a text file, and burns drawn annotations into the
 * pixels of frames. Burning works through one off-screen image of the display bitmap's size:
 * annotations are painted on black, and BurnInto gives the frame a changed copy of its image. When
 * processing applies to all frames, the current index is moved along them, because the annotation
 * drawers follow the current frame, and is put back at the end.
 */
#include "overlays/selectionexport.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "frame/cornertext.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "overlays/selectionlisting.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/scopeprogress.h"
#include "ui/waitcursor.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <new>

namespace {
constexpr int kCmdWriteAnnotationsInImage = 33736;

// Frame i's image with the non-black pixels of the overlay burnt in, as its next undo step.
// A frame of another size than the overlay keeps its pixels and gets no step.
void BurnInto(MCEditableFrame* frame, const QImage& overlay)
{
    MCImage* source = frame ? frame->GetImage() : nullptr;
    if (!source)
        return;
    // Works on a copy, so the frame's image stays as it was until BurnIn has succeeded.
    auto* burnt = new (std::nothrow) MCImage(*source);
    if (!burnt || !burnt->BurnIn(overlay)) {
        delete burnt;
        return;
    }
    // The copy is not deleted on this path: the frame and its history both receive this same
    // pointer.
    frame->SetImage(burnt);
    frame->PushHistory(burnt, nullptr);
}
}  // namespace

QString SelectionListingFileName(const QString& documentPath, uint32_t position)
{
    // Positions count from 0 and names from 1: position 4 of "scan.dcm" gives
    // "scan-Frame5-Selection.txt". Widening to qint64 keeps the + 1 from wrapping.
    return QStringLiteral("%1-Frame%2-Selection.txt").arg(GetFileTitlePart(documentPath)).arg(qint64(position) + 1);
}

void BuildSelectionExportCommands(CVarloDICOMDoc& doc)
{
    MCCommandMap& map = doc.Commands();
    map.On(vlshell::kCmdSelectionToTextFile, [&doc] { doc.OnExportSelectionToTextFile(); });
    map.On(kCmdWriteAnnotationsInImage, [&doc] { doc.OnWriteAnnotationsInImage(); });
    map.OnUpdate(kCmdWriteAnnotationsInImage, [](MCCmdUI& ui) { ui.Enable(true); });
}

void CVarloDICOMDoc::OnExportSelectionToTextFile()
{
    // Asked first because it may leave a hidden frame for a visible one; name, frame and image
    // then mean the same position.
    const uint32_t p = VisibleCurrent();
    MCFileDialogSimple dialog(false, QString(), SelectionListingFileName(GetPathName(), p),
                        MCFileDialog::kHideReadOnly | MCFileDialog::kOverwritePrompt,
                        QStringLiteral("Text Files (*.txt)|*.txt||"), VLFrameWindow());
    if (dialog.DoModal() != IDOK)
        return;
    const QString path = dialog.GetPathName();
    MCEditableFrame* frame = GetCurrentFrame();
    const MCImage* image = GetCurrentImage();
    bool written = false;
    {
        const MCWaitCursor wait;
        // Without an outline or an image the listing is empty, and so is the file.
        written = WriteSelectionListing(path, image, frame ? &frame->m_Selection : nullptr);
    }
    if (written)
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
}

void CVarloDICOMDoc::OnWriteAnnotationsInImage()
{
    if (m_ImageSet.m_bLargeDataset)
        return;
    const uint32_t current = VisibleCurrent();
    const QImage* display = m_ImageSet.GetDisplayBitmap(current);
    if (!display || display->isNull())
        return;
    QImage overlay(display->size(), QImage::Format_ARGB32);
    if (overlay.isNull())
        return;
    // The background must be black, since BurnIn leaves a frame's pixels alone wherever the
    // overlay is black.
    overlay.fill(0xFF000000u);
    const MCWaitCursor wait;
    QPainter g(&overlay);
    // Plain edges and glyphs: only annotation colours may reach the pixels.
    g.setRenderHint(QPainter::Antialiasing, false);
    g.setRenderHint(QPainter::TextAntialiasing, false);
    const int w = overlay.width(), h = overlay.height();
    // Draws position i's corner texts and the current frame's overlays.
    const auto draw = [&](uint32_t i) {
        // Only the corner texts take i; the drawers below have no position argument, so the caller
        // makes i the current index first.
        if (m_ImageSet.m_bDicom && AppShell().m_bShowAnnotations)
            DrawOverlayTexts(&g, int32_t(i), GetHeaderOfFrame(i), GetWindowCenter(), GetWindowWidth(), 0, 0, w, h, 1.0);
        DrawAnnotationTexts(&g);
        DrawAnnotationArrows(&g);
        DrawMeasurementsGdiplus(*this, &g);
        DrawAnglesGdiplus(*this, &g);
    };
    const uint32_t n = m_ImageSet.m_nFrameCount;
    if (m_bProcessingToAll && n > 1) {
        MCScopeProgress progress(true, n);
        for (uint32_t i = 0; i < n; ++i) {
            SetCurrentFrameIndex(i);
            // One overlay serves all frames, so the previous frame's drawing is wiped before the
            // next.
            g.fillRect(overlay.rect(), QColor(0, 0, 0));
            draw(i);
            BurnInto(m_ImageSet.GetFrameAt(i), overlay);
            progress.Step(i);
        }
        SetCurrentFrameIndex(current);
    } else {
        draw(current);
        BurnInto(m_ImageSet.GetFrameAt(current), overlay);
    }
    g.end();
    RefreshViews();
}
