/*
 * Opens an image file into the document's image set, answers questions about the current frame,
 * and stores an attachment or rebuilds a DICOM file from the frames. OnOpenDocument sets the path
 * name, then Serialize runs the loaders in turn, and success is read from what they left in
 * m_ImageSet. The accessors work on display positions, which m_FrameOrder maps to a file and a
 * frame. Some of them first move a hidden current position to a visible one, so a plain query can
 * change the current frame. The foreground and background values are cached until ResetColors
 * works them out again.
 */
#include "document/varlodicomdoc.h"
#include <QProgressDialog>
#include <QTimer>

#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/base/useroptions.h"
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "imaging/tiff16file.h"
#include "pixeldata/jpeg2000file.h"
#include "platform/pathparts.h"

#include <QMdiSubWindow>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <new>

CVarloDICOMDoc::CVarloDICOMDoc()
{
    // Without user options the defaults of the header stay: window and zoom apply to all frames,
    // the other three switches are off.
    if (const MCUserOptions* o = g_pUserOptions) {
        m_bProcessingToAll = o->m_bApplyProcessingToAll;
        m_bSelectionToAll = o->m_bApplySelectionToAll;
        m_bAnnotationsToAll = o->m_bApplyAnnotationsToAll;
        m_bWindowToAll = o->m_bApplyWindowToAll;
        m_bZoomToAll = o->m_bApplyZoomToAll;
    }
    m_pCinePlayer = new MCCinePlayer(this, this);
    BuildFrameCommands();
    BuildCineCommands();
    BuildWindowCommands();
    BuildSelectionCommands();
    BuildStatsCommands();
    BuildPaletteCommands();
    BuildAnnotationCommands();
    BuildSeriesCommands();
    BuildFileCommands();
    Commands().On(vlshell::kCmdViewHistogram, [this] { OnViewHistogram(); });
    Commands().OnUpdate(vlshell::kCmdViewHistogram, [this](MCCmdUI& ui) { ui.Enable(GetCurrentImage() != nullptr); });
    // These run last, so each builder gets a document whose player and own commands already exist.
    // A builder added later does not reach documents built before it.
    for (const auto& build : CommandBuilders()) build(*this);
}

std::vector<std::function<void(CVarloDICOMDoc&)>>& CVarloDICOMDoc::CommandBuilders()
{
    // A static inside the function is created at the first call, so other source files can add
    // builders during their own static initialisation, in whatever order that runs.
    static std::vector<std::function<void(CVarloDICOMDoc&)>> builders;
    return builders;
}

CVarloDICOMDoc::~CVarloDICOMDoc()
{
    // The player is a child: stop it before the frames go, so no tick reaches a half-destroyed document.
    m_bClosing = true;
    m_pCinePlayer->Stop();
    if (m_pBehindTimer)
        m_pBehindTimer->stop();
    // The guarded pointer is null once the window has been destroyed, and deleting null does
    // nothing.
    delete m_pBehindProgress.data();
    // The workers decoding frames behind stop and are waited for here.
    m_ImageSet.Clear();
    m_Thumbnails.clear();
    m_bThumbnailList = false;
    // A plain repaint: the main frame may already be going when the last documents go.
    if (MCView* view = GetView())
        view->update();
}

MCDocument* CVarloDICOMDoc::CreateObject() { return new CVarloDICOMDoc; }

bool CVarloDICOMDoc::OnNewDocument() { return true; }

// ---- opening and the load chain ---------------------------------------------------------

namespace {
// One value for all documents: the path of the latest open, if that open was refused with a
// message of its own.
QString g_strReportedOpenFailure;
}

QString CVarloDICOMDoc::LastReportedOpenFailure() { return g_strReportedOpenFailure; }

bool CVarloDICOMDoc::OnOpenDocument(const QString& path)
{
    // Cleared first, so an earlier refusal cannot silence the message when the same path is opened
    // again and fails for another reason.
    g_strReportedOpenFailure.clear();
    SetPathName(path);   // every loader opens the file by the path name
    Serialize(false, path);
    // Serialize returns nothing, so success means that the set has frames, a display order and a
    // frame at the current position. A negative position counts as 0.
    if (!m_ImageSet.m_Frames.empty() && !m_ImageSet.m_FrameOrder.empty()
        && m_ImageSet.GetFrameAt(static_cast<uint32_t>(std::max(0, m_ImageSet.m_nCurrentPosition)))) {
        BuildThumbnails();
        ResetColors();
        StartFramesBehind();
        return true;
    }
    if (m_ImageSet.LoadRefusalShown())
        g_strReportedOpenFailure = path;
    const bool showHeader = m_ImageSet.LoadRefusedWithoutImage();
    SetPathName(QString());
    if (showHeader)
        ShowHeaderOfFileWithoutImage(path);
    return false;
}

void CVarloDICOMDoc::ShowHeaderOfFileWithoutImage(const QString& path)
{
    // The viewer is an optional hook: when none is installed, the file is not read again.
    const auto& view = VLShellDialogs().viewFileHeader;
    if (!view)
        return;
    // Read again for the view alone: the refused load kept nothing of the file.
    CDicomFile header;
    if (!header.ReadHeaderOnly(path))
        return;
    IVLFrameShell* main = VLFrameShell();
    view(header, path, main ? main->GetWindow() : nullptr);
}

void CVarloDICOMDoc::Serialize(bool bStoring, const QString& archivePath)
{
    // Only storing uses archivePath. Loading reads GetPathName(), so the path name has to be set
    // before the call.
    if (bStoring) {
        if (m_bMailStore && !archivePath.isEmpty())
            StoreAttachment(archivePath, GetPathName());
        return;
    }
    // The view's running tool is cancelled before the load touches the frames.
    if (MCView* view = GetView())
        view->Commands().OnCommand(vlshell::kCmdCancelTool);
    // The chain stops at the first loader that succeeds. The refusal is asked about only after the
    // DICOM load has failed: if its message was shown, the picture loaders are skipped.
    const bool loaded = m_ImageSet.LoadDicomFile(GetPathName())
                     || (!m_ImageSet.LoadRefusalShown() && (LoadTiff() || LoadGdiplusImage() || LoadJpeg2000()));
    if (loaded)
        UpdateWandTolerance(static_cast<uint32_t>(std::max(0, m_ImageSet.m_nCurrentPosition)));
}

void CVarloDICOMDoc::UpdateWandTolerance(uint32_t position)
{
    MCImage* image = m_ImageSet.GetFrameImageAt(position);
    // The tolerance is a distance in pixel values, so 16-bit grey with its wider range gets 100,
    // while 8-bit, colour and 16-bit palette images get 10. Without an image the old tolerance
    // stays.
    if (image)
        m_nWandTolerance = image->GetBitsPerPixel() == 16 && !image->HasColorPalette() ? 100 : 10;
}

// A false here is not final: a TIFF that this reader does not take goes on to LoadGdiplusImage.
bool CVarloDICOMDoc::LoadTiff()
{
    const QString ext = FileExtensionOf(GetPathName());
    if (ext != QLatin1String(".tif") && ext != QLatin1String(".tiff"))
        return false;
    MCImage* image = ReadTiff16File(GetPathName());
    return image && m_ImageSet.SetSingleImage(image);
}

bool CVarloDICOMDoc::LoadGdiplusImage()
{
    QImageReader reader(GetPathName());
    // An orientation tag in the file is ignored, so the pixels keep the rows and columns they are
    // stored with.
    reader.setAutoTransform(false);
    QImage bitmap;
    if (!reader.read(&bitmap) || bitmap.width() == 0 || bitmap.height() == 0)
        return false;
    // Every picture becomes 24-bit colour here, a grey one included.
    auto* image = new (std::nothrow) MCImage(bitmap.convertToFormat(QImage::Format_RGB888));
    // The image has not been handed to the set yet, so it is deleted here on failure.
    if (!image || !image->GetBlock()) {
        delete image;
        return false;
    }
    return m_ImageSet.SetSingleImage(image) && GetCurrentImage();
}

bool CVarloDICOMDoc::LoadJpeg2000()
{
    const QString ext = FileExtensionOf(GetPathName());
    if (ext != QLatin1String(".jp2") && ext != QLatin1String(".j2k"))
        return false;
    MCImage* image = ReadJpeg2000File(GetPathName());
    return image && m_ImageSet.SetSingleImage(image);
}

bool CVarloDICOMDoc::SaveJpeg2000(int quality)
{
    QImage* rendered = RenderCurrentFrame();
    if (!rendered)
        return false;
    const MCImage image(*rendered);
    delete rendered;
    // During an attachment store the path is a temporary file: the type is the document's own.
    return WriteJpeg2000FromImage(GetPathName(), image, quality, m_strStoreExtension);
}

// Writes the document to archivePath in the format of ownPath. The path name is switched for the
// duration because SaveJpeg2000 writes to GetPathName(). The path name and m_strStoreExtension are
// put back at the end, so do not return early in between.
bool CVarloDICOMDoc::StoreAttachment(const QString& archivePath, const QString& ownPath)
{
    const QString ext = FileExtensionOf(ownPath);
    SetPathName(archivePath);
    m_strStoreExtension = ext;
    bool ok = false;
    // A DICOM set is saved as DICOM whatever its extension. Other sets store only the current
    // frame, rendered with its annotations.
    if (m_ImageSet.m_bDicom) {
        ok = m_ImageSet.SaveDicomFile(archivePath);
    } else if (ext == QLatin1String(".jp2") || ext == QLatin1String(".j2k")) {
        ok = SaveJpeg2000(m_nJpegQuality);
    } else {
        const char* format = nullptr;
        if (ext == QLatin1String(".tif") || ext == QLatin1String(".tiff"))
            format = "tiff";
        else if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".jpe"))
            format = "jpeg";
        else if (ext == QLatin1String(".bmp"))
            format = "bmp";
        else if (ext == QLatin1String(".png"))
            format = "png";
        // An extension outside the list leaves the format null: nothing is rendered and the result
        // is false.
        QImage* rendered = format ? RenderCurrentFrame() : nullptr;
        if (rendered) {
            QImageWriter writer(archivePath, format);
            if (qstrcmp(format, "jpeg") == 0)
                writer.setQuality(m_nJpegQuality);
            ok = writer.write(*rendered);
            delete rendered;
        }
    }
    SetPathName(ownPath);
    m_strStoreExtension.clear();
    return ok;
}

bool CVarloDICOMDoc::OnSaveDocument(const QString& path)
{
    if (m_bMailStore)
        Serialize(true, path);
    return true;
}

void CVarloDICOMDoc::ReleaseFile(QFile* file, bool bAbort)
{
    if (m_bMailStore || !file)
        return;
    (void)bAbort;
    file->close();
    delete file;
}

void CVarloDICOMDoc::OnCloseDocument()
{
    // Set before the frame is closed, because CanCloseFrame reads it: a closing document is not
    // asked about saving, though a running copy loop still holds it open.
    m_bClosing = true;
    m_pCinePlayer->Stop();
    // The child frame owns the document and deletes it once closed; a document
    // without a frame goes on the next pass of the event loop.
    // The child frame that owns the document is its parent.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parent()))
        frame->close();
    else
        deleteLater();
    // Closing the frame may already have deleted this document, so no member may be used from here
    // on.
    if (IVLFrameShell* main = VLFrameShell())
        main->OnDocumentClosed();
}

// ---- accessors --------------------------------------------------------------------------

uint32_t CVarloDICOMDoc::VisibleCurrent() { return m_ImageSet.MakeCurrentVisible(); }

// Leaves a hidden current position where it is, unlike RenderCurrentFrame and GetCurrentHeader,
// which go through VisibleCurrent.
MCImage* CVarloDICOMDoc::GetCurrentImage()
{
    return m_ImageSet.GetFrameImageAt(static_cast<uint32_t>(std::max(0, m_ImageSet.m_nCurrentPosition)));
}

MCImage* CVarloDICOMDoc::GetImageAt(uint32_t position) { return m_ImageSet.GetFrameImageAt(position); }

MCEditableFrame* CVarloDICOMDoc::GetCurrentFrame()
{
    return m_ImageSet.GetFrameAt(static_cast<uint32_t>(std::max(0, m_ImageSet.m_nCurrentPosition)));
}

MCEditableFrame* CVarloDICOMDoc::GetFrameAt(uint32_t position) { return m_ImageSet.GetFrameAt(position); }

QImage* CVarloDICOMDoc::RenderCurrentFrame() { return RenderAnnotatedFrame(VisibleCurrent()); }

CDicomFile* CVarloDICOMDoc::GetCurrentHeader() { return m_ImageSet.GetHeaderOfFrame(VisibleCurrent()); }

CDicomFile* CVarloDICOMDoc::GetHeaderOfFrame(uint32_t position) { return m_ImageSet.GetHeaderOfFrame(position); }

const CDicomHeader* CVarloDICOMDoc::GetSeriesHeader() const
{
    return m_ImageSet.m_FileHeaders.empty() ? nullptr : m_ImageSet.m_FileHeaders.front();
}

bool CVarloDICOMDoc::HasCurrentImage() const
{
    // The cast is needed only because GetCurrentImage is not const.
    auto* self = const_cast<CVarloDICOMDoc*>(this);
    return self->GetCurrentImage() != nullptr;
}

int CVarloDICOMDoc::GetCurrentPaletteIndex() const
{
    auto* self = const_cast<CVarloDICOMDoc*>(this);
    const MCImage* image = self->GetCurrentImage();
    return image ? image->GetPaletteIndex() : 0;
}

bool CVarloDICOMDoc::IsFrameVisible(int position) const
{
    return position >= 0 && size_t(position) < m_ImageSet.m_FrameOrder.size()
        && m_ImageSet.m_FrameOrder[size_t(position)].bVisible;
}

// Goes through GetCurrentHeader, so asking for the modality can move a hidden current position.
// The same holds for IsMR and IsUltrasound.
bool CVarloDICOMDoc::IsCT()
{
    if (const CDicomFile* h = GetCurrentHeader())
        return h->IsCT();
    return false;
}

bool CVarloDICOMDoc::IsMR()
{
    if (const CDicomFile* h = GetCurrentHeader())
        return h->IsMR();
    return false;
}

bool CVarloDICOMDoc::IsUltrasound()
{
    if (const CDicomFile* h = GetCurrentHeader())
        return h->IsUltrasound();
    return false;
}

// ---- colours ----------------------------------------------------------------------------

namespace {
// The white and black values of a frame in modality units: MONOCHROME1 swaps them.
void WhiteAndBlack(CVarloDICOMDoc& doc, uint32_t p, int32_t& w, int32_t& k)
{
    // For values from -1000 to 3000, white is 3000 and black is -1000; with MONOCHROME1 white is
    // -1000 and black is 3000.
    const int32_t hi = doc.GetMaxPixelValueOfFrame(p), lo = doc.GetMinPixelValueOfFrame(p);
    const CDicomFile* h = doc.m_ImageSet.GetHeaderOfFrame(p);
    const bool mono1 = h && h->IsMonochrome1();
    w = mono1 ? lo : hi;
    k = mono1 ? hi : lo;
}
}  // namespace

int32_t CVarloDICOMDoc::GetForegroundValue()
{
    const uint32_t p = VisibleCurrent();
    MCImage* image = m_ImageSet.GetFrameImageAt(p);
    if (!image)
        return 0;
    // -1 means not worked out yet. The 0 returned without an image is not cached, so a later call
    // with an image still computes the value.
    if (m_nForegroundValue != -1)
        return m_nForegroundValue;
    int32_t w = 0, k = 0;
    WhiteAndBlack(*this, p, w, k);
    // A 16-bit palette image takes its last palette index, so 4096 entries give 4095. Grey images
    // take the white value itself. In other depths a value that fits a byte is repeated in all
    // three colour bytes: 200 (0xC8) becomes 0xC8C8C8. If black is below 0 or white above 255, the
    // value stays unpacked.
    const int bits = image->GetBitsPerPixel();
    if (bits == 16 && image->HasColorPalette())
        m_nForegroundValue = static_cast<int32_t>(
            GetBlockField<uint32_t>(image->GetBlock(), MCBlockOffset::PaletteEntries)) - 1;
    else if (bits == 8 || bits == 16)
        m_nForegroundValue = w;
    else
        m_nForegroundValue = (k < 0 || w > 255) ? w : w * 0x010101;
    return m_nForegroundValue;
}

// The counterpart of GetForegroundValue, with the same caching: palette index 0, or the black
// value, packed into three bytes under the same condition.
int32_t CVarloDICOMDoc::GetBackgroundValue()
{
    const uint32_t p = VisibleCurrent();
    MCImage* image = m_ImageSet.GetFrameImageAt(p);
    if (!image)
        return 0;
    if (m_nBackgroundValue != -1)
        return m_nBackgroundValue;
    int32_t w = 0, k = 0;
    WhiteAndBlack(*this, p, w, k);
    const int bits = image->GetBitsPerPixel();
    if (bits == 16 && image->HasColorPalette())
        m_nBackgroundValue = 0;
    else if (bits == 8 || bits == 16)
        m_nBackgroundValue = k;
    else
        m_nBackgroundValue = (k < 0 || w > 255) ? k : k * 0x010101;
    return m_nBackgroundValue;
}

// Gives the background as a stored pixel value, by undoing the rescale that GetBackgroundValue's
// result includes. The result is written to the caller's variable, and the same pointer is
// returned.
int32_t* CVarloDICOMDoc::GetFillValue(int32_t* value)
{
    if (!value)
        return value;
    *value = static_cast<int32_t>(0xFF000000u);
    // If the current position has no image, a visible one is tried. When that has none either, the
    // initial value stands.
    if (!GetCurrentImage() && !m_ImageSet.GetFrameImageAt(VisibleCurrent()))
        return value;
    *value = GetBackgroundValue();
    const CDicomFile* h = m_ImageSet.m_bDicom ? GetCurrentHeader() : nullptr;
    if (h && h->m_bRescalePresent) {
        // A slope of 0 counts as 1, which avoids a division by zero. With background -1024,
        // intercept -1024 and slope 1 the stored value is 0; with 101, 0 and 2 it is 50.5, rounded
        // to 51.
        const double slope = h->m_dRescaleSlope == 0.0 ? 1.0 : h->m_dRescaleSlope;
        *value = static_cast<int32_t>(std::trunc((double(*value) - h->m_dRescaleIntercept) / slope + 0.5));
    }
    return value;
}

void CVarloDICOMDoc::ResetColors()
{
    m_nForegroundValue = -1;
    m_nBackgroundValue = -1;
    // Called for their side effect: both caches are filled for the new image before the panes are
    // refreshed.
    GetForegroundValue();
    GetBackgroundValue();
    if (IVLFrameShell* main = VLFrameShell())
        main->RefreshColorsPanes();
}

// ---- refresh ----------------------------------------------------------------------------

void CVarloDICOMDoc::RefreshViews()
{
    // The document's own view is repainted even when there is no main frame; the other windows can
    // be reached only through it.
    if (MCView* view = GetView())
        view->update();
    IVLFrameShell* main = VLFrameShell();
    if (!main)
        return;
    if (MCView* v = main->GetVisibleLocalizerView())
        v->Redraw(false);
    for (int i = 0; i < 4; ++i)
        if (MCView* v = main->GetVisibleExtraView(i))
            v->Redraw(false);
    for (MCView* v : main->CompareViews())
        if (v)
            v->Redraw(false);
}

void CVarloDICOMDoc::RefreshMainFrameViews()
{
    if (!GetView())
        return;
    if (IVLFrameShell* main = VLFrameShell())
        main->UpdateSelectionAnimationInAllViews();
}

void CVarloDICOMDoc::ResetContents()
{
    // The path name and the cached colours are left as they are.
    m_ImageSet.Clear();
    m_Thumbnails.clear();
    m_bThumbnailList = false;
    if (MCView* view = GetView())
        view->Redraw(false);
}

// Copies one source file and encodes its current frames into the copy, so stripping the meta
// header and the new pixel data apply to the copy. Each failure returns null.
CDicomFile* CVarloDICOMDoc::BuildDicomFile(uint32_t fileIndex, bool bStripMeta)
{
    if (fileIndex >= m_ImageSet.m_FileHeaders.size() || !m_ImageSet.m_FileHeaders[fileIndex])
        return nullptr;
    // Frames may still be decoding in the background, and the file needs all of them.
    if (!m_ImageSet.WaitForAllFrames())
        return nullptr;
    CDicomFile* source = m_ImageSet.m_FileHeaders[fileIndex];
    // The frames the file holds, which a hostile (0028,0008) may far exceed.
    const uint32_t frames = source->m_ppFrameImages ? std::min(source->m_nFrames, source->m_nFrameCount)
                                                    : source->m_nFrames;
    std::vector<MCImage*> images;
    // The count comes from the file, so a failed allocation is answered with null and not left to
    // escape as an exception.
    try {
        images.reserve(frames);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // A large series keeps only the frames it shows decoded: those decoded here for the copy go
    // again after it, so a build of every file holds one file's frames, not the whole series.
    std::vector<MCEditableFrame*> decodedHere;
    const auto releaseDecodedHere = [&decodedHere] {
        for (MCEditableFrame* f : decodedHere)
            f->ReleaseDecodedImage();
    };
    // Hidden entries stay in the map, so every frame of the file is collected.
    for (size_t p = 0; p < m_ImageSet.m_FrameOrder.size() && images.size() < frames; ++p) {
        // Images are collected in display order, so the copy holds the frames in that order.
        // Entries of other files are passed over.
        const MCFrameOrderEntry& e = m_ImageSet.m_FrameOrder[p];
        if (e.nFileIndex != int32_t(fileIndex) || e.nFrameIndex >= m_ImageSet.m_Frames.size())
            continue;
        MCEditableFrame* f = m_ImageSet.m_Frames[e.nFrameIndex];
        // Has to be asked before GetFrameImage, which decodes a missing image; afterwards there is
        // no telling whether it was there already.
        const bool decoded = f && f->m_pLayer && f->m_pLayer->PeekImage();
        images.push_back(f && f->m_pLayer ? f->m_pLayer->GetFrameImage() : nullptr);
        if (m_ImageSet.m_bLargeDataset && f && !decoded && images.back())
            decodedHere.push_back(f);
    }
    // Too few entries make no partial file: a count of 10 with only 8 entries found gives null. An
    // entry without an image still counts here.
    if (images.size() < frames) {
        releaseDecodedHere();
        return nullptr;
    }
    auto* file = new (std::nothrow) CDicomFile(source);
    if (!file) {
        releaseDecodedHere();
        return nullptr;
    }
    if (bStripMeta)
        file->RemoveFileMeta();
    const bool encoded = file->EncodeFramesToPixelData(images.data(), frames);
    // Only now may the decoded images go, since the encoder reads them through the pointers in
    // images.
    releaseDecodedHere();
    if (!encoded) {
        delete file;
        return nullptr;
    }
    return file;
}
