// Which frame is current, the fan-out that keeps every window showing the
// document in step with it, the navigation commands, the display-bitmap
// caches, the thumbnails and the apply-to-all switches.
#include "document/varlodicomdoc.h"
#include "document/windowlevel.h"
#include "ui/waitcursor.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "frame/render.h"
#include "imaging/mcimage.h"
#include "view/varlodicomview.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressDialog>
#include <QTimer>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kCmdApplyProcessingToAll = 33365;
constexpr int kCmdApplySelectionToAll = 33872;
constexpr int kCmdApplyWindowToAll = 33514;
// The placeholder in SafeModeThumbnail is drawn with coordinates written for a 96-pixel square, so
// a new size here needs new coordinates there.
constexpr int kThumbnailSize = 96;

// Gives null for a null view and for a view of another type, so callers test the result once.
CVarloDICOMView* AsDicomView(MCView* v) { return dynamic_cast<CVarloDICOMView*>(v); }

// The views of the four extra windows, null where the window is missing or hidden.
std::array<CVarloDICOMView*, 4> ExtraViews(IVLFrameShell* main)
{
    // The braces set all four entries to null, so a missing shell yields four nulls and the
    // callers' loops need no separate test for it.
    std::array<CVarloDICOMView*, 4> views{};
    if (main)
        for (int i = 0; i < 4; ++i)
            views[size_t(i)] = AsDicomView(main->GetVisibleExtraView(i));
    return views;
}

// The comparison window's views that show the document.
std::vector<CVarloDICOMView*> CompareViews(IVLFrameShell* main, const MCDocument* doc)
{
    std::vector<CVarloDICOMView*> views;
    if (!main)
        return views;
    // The qualified MCView::GetDocument call names the base version directly, bypassing an
    // override. The comparison window can hold other documents' views, and these are passed over.
    for (MCView* v : main->CompareViews())
        if (CVarloDICOMView* d = AsDicomView(v); d && d->MCView::GetDocument() == doc)
            views.push_back(d);
    return views;
}

// A missing view or layout counts as starting at frame 0. Together with TileCountOf giving 0 for a
// missing view, this makes an absent view an empty range, and the range arithmetic below needs no
// special case.
int FirstFrameOf(const CVarloDICOMView* v)
{
    const MCTileLayout* l = v ? v->GetCurrentLayout() : nullptr;
    return l ? l->m_nFirstFrame : 0;
}

int TileCountOf(const CVarloDICOMView* v) { return v ? v->GetCurrentTileCount() : 0; }

// Writes the first frame into the view's current layout; a view without one is skipped.
void PlaceAt(CVarloDICOMView* v, int first)
{
    if (MCTileLayout* l = v ? v->GetCurrentLayout() : nullptr)
        l->m_nFirstFrame = first;
}

}  // namespace

CVarloDICOMView* CVarloDICOMDoc::GetDicomView() const { return AsDicomView(GetView()); }

void CVarloDICOMDoc::BuildFrameCommands()
{
    using namespace vlshell;
    // First and Previous share one update handler because both need a frame before the current
    // one. Next and Last share the other, which looks for a visible frame after it.
    MCCommandMap& map = Commands();
    map.On(kCmdFirstFrame, [this] { OnFirstFrame(); });
    map.On(kCmdPreviousFrame, [this] { OnPreviousFrame(); });
    map.On(kCmdNextFrame, [this] { OnNextFrame(); });
    map.On(kCmdLastFrame, [this] { OnLastFrame(); });
    map.OnUpdate(kCmdFirstFrame, [this](MCCmdUI& ui) { OnUpdateFirstFrame(ui); });
    map.OnUpdate(kCmdPreviousFrame, [this](MCCmdUI& ui) { OnUpdateFirstFrame(ui); });
    map.OnUpdate(kCmdNextFrame, [this](MCCmdUI& ui) { OnUpdateNextFrame(ui); });
    map.OnUpdate(kCmdLastFrame, [this](MCCmdUI& ui) { OnUpdateNextFrame(ui); });
    map.On(kCmdApplyProcessingToAll, [this] { OnApplyProcessingToAll(); });
    map.On(kCmdApplySelectionToAll, [this] { OnApplySelectionToAll(); });
    map.On(kCmdApplyWindowToAll, [this] { OnApplyWindowToAll(); });
    map.On(kCmdZoomApplyToAll, [this] { OnApplyZoomToAll(); });
    // The lambda reads the switch each time the command's state is updated. It captures the
    // document, not the value the flag had at registration.
    map.OnUpdate(kCmdApplyProcessingToAll, [this](MCCmdUI& ui) { OnUpdateApplyToAll(ui, m_bProcessingToAll); });
    map.OnUpdate(kCmdApplySelectionToAll, [this](MCCmdUI& ui) { OnUpdateApplyToAll(ui, m_bSelectionToAll); });
    map.OnUpdate(kCmdApplyWindowToAll, [this](MCCmdUI& ui) { OnUpdateApplyToAll(ui, m_bWindowToAll); });
    map.OnUpdate(kCmdZoomApplyToAll, [this](MCCmdUI& ui) { OnUpdateApplyToAll(ui, m_bZoomToAll); });
}

// ---- current position -------------------------------------------------------------------

int CVarloDICOMDoc::GetCurrentFrameIndex() { return static_cast<int>(VisibleCurrent()); }

// Positions past the end are cut to the last frame: 12 in a set of 10 gives 9. The file index is
// updated right after the position, since it has to follow it. No view is moved here; GoToFrame
// adds that step.
void CVarloDICOMDoc::SetCurrentFrameIndex(uint32_t position)
{
    const uint32_t count = m_ImageSet.m_nFrameCount;
    const uint32_t p = std::min(position, count - 1);   // wraps for an empty set, then fails below
    if (p < count) {
        m_ImageSet.m_nCurrentPosition = static_cast<int32_t>(p);
        m_ImageSet.UpdateFileIndex();
    }
}

void CVarloDICOMDoc::GoToFrame(int position)
{
    // The cast turns a negative position into a huge unsigned one, so -1 lands on the last frame,
    // not the first.
    SetCurrentFrameIndex(static_cast<uint32_t>(position));
    OnCurrentFrameChanged();
}

// Rewinds the panes as well as the position. OnCurrentFrameChanged moves a run of tiles no further
// than needed to show the current frame, so the runs are put back to their start here first.
// OnFirstFrame, by contrast, places just the document's view.
void CVarloDICOMDoc::GoToFirstFrame()
{
    if (m_ImageSet.m_nFrameCount != 0) {
        m_ImageSet.m_nCurrentPosition = 0;
        m_ImageSet.UpdateFileIndex();
    }
    CVarloDICOMView* view = GetDicomView();
    PlaceAt(view, 0);
    const std::array<CVarloDICOMView*, 4> extras = ExtraViews(VLFrameShell());
    int sum = 0;
    // Clone panes form one run starting at frame 0, each beginning where the one before ends: with
    // 4 and 2 tiles they start at 0 and 4.
    for (CVarloDICOMView* v : extras)
        if (v && v->m_nViewMode == CVarloDICOMView::kModeExtraClone) {
            PlaceAt(v, sum);
            sum += TileCountOf(v);
        }
    // Extended panes continue the document's view: after a view of 4 tiles, two panes of 2 tiles
    // start at 4 and 6. Under layout set 2 they are not placed in this step.
    if (view && view->m_nLayoutSet != 2) {
        int next = TileCountOf(view);
        for (CVarloDICOMView* v : extras)
            if (v && v->m_nViewMode == CVarloDICOMView::kModeExtraExtended) {
                PlaceAt(v, next);
                next += TileCountOf(v);
            }
    }
    OnCurrentFrameChanged();
}

// The fan-out that the navigation commands end in; it expects the position to be set already. Each
// run of tiles is scrolled just enough to contain the current frame, then frames outside the shown
// range are released, the views redrawn and the status refreshed. Without a shell nothing happens.
void CVarloDICOMDoc::OnCurrentFrameChanged()
{
    IVLFrameShell* main = VLFrameShell();
    if (!main)
        return;
    main->SyncActiveFrameSlider();
    CVarloDICOMView* view = GetDicomView();
    const int32_t count = static_cast<int32_t>(m_ImageSet.m_nFrameCount);

    // Cine: only the view moves; the neighbours of the new frame are freed so memory stays flat.
    if (AppShell().m_nCurrentTool != 16) {
        // Any tool other than 16 ends cine mode here, and this same call then goes on to the full
        // update below.
        AppShell().m_nCineMode = 0;
    } else if (AppShell().m_nCineMode != 0) {
        if (view) {
            // Cine puts the current frame in the first tile and returns before the pane placement
            // and ReleaseUnshownFrames, which is why it frees memory itself below.
            PlaceAt(view, GetCurrentFrameIndex());
            view->UpdateScrollBar();
            view->update();
        }
        // The frame boxes name the frame shown, as the slider does.
        if (main->ActiveViewDocument() == this)
            main->RefreshFrameToolbars();
        const int32_t p = static_cast<int32_t>(VisibleCurrent());
        // When playback moves by one in either direction, the frame just left is one of these two.
        // The bounds test drops -1 at the first frame and count at the last.
        for (const int32_t q : {p - 1, p + 1})
            if (q >= 0 && q < count)
                if (MCEditableFrame* f = m_ImageSet.GetFrameAt(uint32_t(q))) {
                    f->DropDisplayBitmap();
                    f->ReleaseDecodedImage();
                }
        return;
    }

    const std::array<CVarloDICOMView*, 4> extras = ExtraViews(main);
    // Lays the panes of one mode end to end in window order. The parameter first is a copy that
    // advances by each pane's tile count: from 5, two panes of 4 tiles start at 5 and 9.
    auto chain = [&extras](int32_t mode, int first) {
        for (CVarloDICOMView* v : extras)
            if (v && v->m_nViewMode == mode) {
                PlaceAt(v, first);
                first += TileCountOf(v);
            }
    };

    // Clone panes: a second run of tiles over the same frames.
    {
        // The clone panes are treated as one window of s tiles starting at frame a, the first
        // frame of the first clone found. With no clone pane the chain calls below find nothing to
        // place.
        int a = 0, s = 0;
        bool any = false;
        for (CVarloDICOMView* v : extras)
            if (v && v->m_nViewMode == CVarloDICOMView::kModeExtraClone) {
                if (!any)
                    a = FirstFrameOf(v);
                any = true;
                s += TileCountOf(v);
            }
        // A frame before the run becomes its first tile, and one after it becomes its last: with 6
        // tiles from frame 0, frame 8 moves the start to 3, showing 3 to 8. A frame inside keeps
        // the start, but the panes are chained again so that they stay contiguous after a change
        // of tile count.
        const int p = static_cast<int>(VisibleCurrent());
        if (p < a)
            chain(CVarloDICOMView::kModeExtraClone, p);
        else if (p < a + s)
            chain(CVarloDICOMView::kModeExtraClone, a);
        else
            chain(CVarloDICOMView::kModeExtraClone, p - s + 1);
    }

    // The document's view and the Extended panes continuing it.
    {
        // The same scrolling for the view and its Extended panes taken together. With 4 tiles in
        // the view, 2 in a pane and a start of 0, frame 7 gives a start of 2: the view shows 2 to
        // 5 and the pane 6 and 7.
        const int e = FirstFrameOf(view);
        const int own = TileCountOf(view);
        int o = own;
        // Under layout set 2 the Extended tiles do not count towards the window, so the current
        // frame has to fall within the view's own tiles.
        if (!view || view->m_nLayoutSet != 2)
            for (CVarloDICOMView* v : extras)
                if (v && v->m_nViewMode == CVarloDICOMView::kModeExtraExtended)
                    o += TileCountOf(v);
        const int p = static_cast<int>(VisibleCurrent());
        int first = e;
        if (p < e)
            first = p;
        else if (p >= e + o)
            first = p - o + 1;
        PlaceAt(view, first);
        chain(CVarloDICOMView::kModeExtraExtended, first + own);
    }

    // Comparison views do not continue one another, so each scrolls by itself: a view of 4 tiles
    // from frame 0 moves to 1 for frame 4.
    for (CVarloDICOMView* v : CompareViews(main, this)) {
        const int c = FirstFrameOf(v), h = TileCountOf(v);
        const int p = static_cast<int>(VisibleCurrent());
        if (p < c)
            PlaceAt(v, p);
        else if (p >= c + h)
            PlaceAt(v, p - h + 1);
        v->Redraw(false);
    }

    // Has to come after the placements above, because it works out what to keep from the first
    // frames just written. Run earlier, it would keep the old range and free frames about to be
    // drawn.
    ReleaseUnshownFrames();
    if (CVarloDICOMView* loc = AsDicomView(main->GetVisibleLocalizerView()))
        loc->SyncLayoutsToCurrentFrame();
    for (CVarloDICOMView* v : extras)
        if (v)
            v->Redraw(false);
    if (view) {
        view->UpdateScrollBar();
        view->Redraw(false);
    }
    UpdateFrameStatus();
}

void CVarloDICOMDoc::UpdateFrameStatus()
{
    const uint32_t count = m_ImageSet.m_nFrameCount;
    // The sign is tested before the cast, since a negative position would otherwise become a large
    // unsigned number. On any early return here the last stored figures stay as they are.
    if (count == 0 || m_ImageSet.m_FrameOrder.empty() || m_ImageSet.m_nCurrentPosition < 0
        || uint32_t(m_ImageSet.m_nCurrentPosition) >= count)
        return;
    MCEditableFrame* frame = m_ImageSet.GetFrameAt(uint32_t(m_ImageSet.m_nCurrentPosition));
    if (!frame || !frame->m_pLayer)
        return;
    int32_t centre = frame->m_pLayer->m_WindowLevel.nCenter;
    int32_t width = frame->m_pLayer->m_WindowLevel.nWidth;
    if (m_ImageSet.m_bDicom) {
        const uint32_t p = VisibleCurrent();
        const CDicomFile* h = m_ImageSet.GetHeaderOfFrame(p);
        // The same rounding as every other modality figure (the status once truncated after
        // adding 0.5: negative centres one too high, widths under a negative slope one short).
        if (h && (h->m_dRescaleIntercept != 0.0 || h->m_dRescaleSlope != 1.0)) {
            centre = StoredToModalityCenter(h, centre);
            width = StoredToModalityWidth(h, width);
        }
    }
    // The figures are stored before the test for the active document, so a document in the
    // background still holds its own values. The shared panes below are written just for the
    // active one.
    m_nStatusCenter = centre;
    m_nStatusWidth = width;
    IVLFrameShell* main = VLFrameShell();
    if (!main || main->ActiveViewDocument() != this)
        return;
    main->ShowWindowLevel(centre, width);
    main->RefreshFrameToolbars();
    main->RefreshFontPanes();
    if (const MCImage* image = GetCurrentImage())
        main->SelectPaletteInPane(image->GetPaletteIndex());
}

// Lays the panes out again from the tile counts as they now stand, then lets OnCurrentFrameChanged
// scroll any run that misses the current frame. Call it after a change that alters how many tiles
// a view has.
void CVarloDICOMDoc::SyncPaneTiles()
{
    CVarloDICOMView* view = GetDicomView();
    // The first frame after the document's view, where the Extended panes begin: a view of 4 tiles
    // starting at 3 gives 7.
    int b = TileCountOf(view) + FirstFrameOf(view);
    VisibleCurrent();
    if (IVLFrameShell* main = VLFrameShell()) {
        if (CVarloDICOMView* loc = AsDicomView(main->GetVisibleLocalizerView()))
            loc->SyncLayoutsToCurrentFrame();
        // The clone run restarts at frame 0 here. If the current frame lies beyond it, the closing
        // fan-out shifts it.
        int sum = 0;
        for (CVarloDICOMView* v : ExtraViews(main)) {
            if (!v)
                continue;
            if (v->m_nViewMode == CVarloDICOMView::kModeExtraContents) {
                v->SyncLayoutsToCurrentFrame();
            } else if (v->m_nViewMode == CVarloDICOMView::kModeExtraExtended) {
                PlaceAt(v, b);
                b += TileCountOf(v);
            } else if (v->m_nViewMode == CVarloDICOMView::kModeExtraClone) {
                PlaceAt(v, sum);
                sum += TileCountOf(v);
            }
        }
    }
    OnCurrentFrameChanged();
}

// ---- navigation pane queries ------------------------------------------------------------

namespace {
// The view (the document's or an Extended pane) and tile that show position p, or null.
CVarloDICOMView* TileShowing(CVarloDICOMView* view, int p, int& tile)
{
    // The range is half open: a view of 4 tiles from frame 3 holds 3 to 6, and frame 5 is its tile
    // 2. The document's view is asked first and wins over a pane showing the same frame. The tile
    // argument is written just on a hit.
    const int f = FirstFrameOf(view), t = TileCountOf(view);
    if (view && p >= f && p < f + t) {
        tile = p - f;
        return view;
    }
    for (CVarloDICOMView* v : ExtraViews(VLFrameShell()))
        if (v && v->m_nViewMode == CVarloDICOMView::kModeExtraExtended) {
            const int vf = FirstFrameOf(v);
            if (p >= vf && p < vf + TileCountOf(v)) {
                tile = p - vf;
                return v;
            }
        }
    return nullptr;
}
}  // namespace

// When neither the view nor an Extended pane shows the current frame, rect keeps the value the
// caller gave it.
void CVarloDICOMDoc::GetCurrentTileSize(MCRect& rect)
{
    int tile = 0;
    if (CVarloDICOMView* v = TileShowing(GetDicomView(), int(VisibleCurrent()), tile))
        v->GetTileSize(tile, rect);
}

void CVarloDICOMDoc::GetCurrentImageDisplaySize(MCRect& rect)
{
    int tile = 0;
    if (CVarloDICOMView* v = TileShowing(GetDicomView(), int(VisibleCurrent()), tile))
        v->GetTileImageSize(tile, rect);
}

// Without a tile showing the current frame, both arguments stay as passed and the caller's own
// zoom comes back, so they need sensible values beforehand. A view that has no such tile object
// gives a zoom of 1.0.
double CVarloDICOMDoc::GetCurrentTileScroll(QPoint& scroll, double& zoom)
{
    int tile = 0;
    if (CVarloDICOMView* v = TileShowing(GetDicomView(), int(VisibleCurrent()), tile)) {
        const int layout = v->GetCurrentLayoutIndex();
        if (v->MCView::GetDocument())
            v->GetTileScrollPos(layout, tile, scroll);
        const MCTile* t = v->GetTile(layout, tile);
        zoom = t ? t->GetZoom() : 1.0;
    }
    return zoom;
}

// ---- caches -----------------------------------------------------------------------------

void CVarloDICOMDoc::BuildAllDisplayBitmaps()
{
    // Large data sets are left out, since this would hold a bitmap for every frame at once.
    if (m_ImageSet.m_bLargeDataset)
        return;
    MCWaitCursor wait;
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
        if (MCEditableFrame* f = m_ImageSet.GetFrameAt(p))
            f->GetDisplayBitmap();
}

// Drops the display bitmaps but does not release the decoded images, unlike ReleaseUnshownFrames.
// The refresh comes last so that the views draw without the old bitmaps.
void CVarloDICOMDoc::DiscardDisplayBitmaps()
{
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
        if (MCEditableFrame* f = m_ImageSet.GetFrameAt(p))
            f->DropDisplayBitmap();
    RefreshViews();
}

// Called by ApplyGeometry once the frames have a new size. The layout is recalculated before a fit
// is applied, and the zoom policy touches the document's view alone; the other windows just get a
// new layout.
void CVarloDICOMDoc::RefitViews()
{
    if (CVarloDICOMView* view = GetDicomView()) {
        view->RecalcLayout(1);
        switch (AppShell().m_nZoomPolicy) {
        case 2: view->OnFitOnScreen(); break;
        case 3: view->EnlargeToFit(); break;
        case 4: view->ShrinkToFit(); break;
        default: break;
        }
    }
    IVLFrameShell* main = VLFrameShell();
    if (!main)
        return;
    if (MCView* loc = main->GetVisibleLocalizerView())
        loc->RecalcLayout(1);
    for (CVarloDICOMView* v : ExtraViews(main))
        if (v)
            v->RecalcLayout(1);
    for (CVarloDICOMView* v : CompareViews(main, this))
        v->RecalcLayout(1);
}

// Keeps one span, from the lowest first frame to the highest end among the views, so frames
// between two distant views survive too. A view of 4 tiles at 2 and another of 2 tiles at 10 keep
// positions 2 to 12.
void CVarloDICOMDoc::ReleaseUnshownFrames()
{
    IVLFrameShell* main = VLFrameShell();
    if (!main)
        return;
    const int64_t count = m_ImageSet.m_nFrameCount;
    // Starting with low at the last frame and high at 0 lets the first view set both ends. The
    // signed 64-bit type keeps count - 1 at -1 for an empty set instead of wrapping.
    int64_t low = count - 1, high = 0;
    auto consider = [&low, &high](const CVarloDICOMView* v) {
        if (!v)
            return;
        const int64_t f = FirstFrameOf(v);
        low = std::min(low, f);
        high = std::max(high, f + TileCountOf(v));
    };
    for (CVarloDICOMView* v : ExtraViews(main))
        consider(v);
    consider(GetDicomView());
    for (CVarloDICOMView* v : CompareViews(main, this))
        consider(v);
    // The position right after the shown range (high) is kept: it is the next one shown.
    for (int64_t p = 0; p < count; ++p) {
        // A frame still decoding behind has nothing to release.
        if ((p >= low && p <= high) || m_ImageSet.IsFramePending(uint32_t(p)))
            continue;
        if (MCEditableFrame* f = m_ImageSet.GetFrameAt(uint32_t(p))) {
            f->DropDisplayBitmap();
            f->ReleaseDecodedImage();
        }
    }
}

namespace {
// The placeholder of large-dataset thumbnails: a warning sign captioned "Safe Mode".
QImage SafeModeThumbnail()
{
    QImage img(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
    // A QImage of a given size starts with undefined pixels, so it has to be filled before
    // painting.
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPolygonF sign({QPointF(48, 10), QPointF(82, 66), QPointF(14, 66)});
    p.setBrush(QColor(255, 200, 0));
    p.setPen(QPen(Qt::black, 2));
    p.drawPolygon(sign);
    p.setPen(Qt::black);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(28);
    p.setFont(f);
    // The box is as wide as the sign and centred at height 45, below the triangle's middle at 38,
    // where there is more room for the mark.
    p.drawText(QRectF(14, 24, 68, 42), Qt::AlignCenter, QStringLiteral("!"));
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 70, 96, 24), Qt::AlignCenter, QStringLiteral("Safe Mode"));
    return img;
}
}  // namespace

// Builds the list from nothing in one of two ways: placeholders throughout for a large data set,
// or one thumbnail per visible frame. Hidden frames and frames without a usable image get no
// entry, so an index in the list is not a frame position: with frame 1 hidden, entry 1 belongs to
// frame 2.
void CVarloDICOMDoc::BuildThumbnails()
{
    m_Thumbnails.clear();
    m_bThumbnailList = false;
    uint32_t visible = 0;
    for (const MCFrameOrderEntry& e : m_ImageSet.m_FrameOrder)
        visible += e.bVisible ? 1 : 0;
    if (visible > 0) {
        m_bThumbnailList = true;
        m_Thumbnails.reserve(visible);
        if (m_ImageSet.m_bLargeDataset) {
            const QImage placeholder = SafeModeThumbnail();
            // QImage copies share their pixels until one is changed, so this costs one picture
            // however many frames there are. No frame is fetched on this path.
            m_Thumbnails.assign(visible, placeholder);
        } else {
            QImage pending;   // one placeholder shared by the frames still decoding
            for (uint32_t p = 0; p < m_ImageSet.m_FrameOrder.size(); ++p) {
                if (!m_ImageSet.m_FrameOrder[p].bVisible)
                    continue;
                // A frame still decoding shows the placeholder until the decoding ends.
                if (m_ImageSet.IsFramePending(p)) {
                    if (pending.isNull())
                        pending = SafeModeThumbnail();
                    m_Thumbnails.push_back(pending);
                    continue;
                }
                MCEditableFrame* f = m_ImageSet.GetFrameAt(p);
                MCImage* image = f && f->m_pLayer ? f->m_pLayer->GetFrameImage() : nullptr;
                if (!image)
                    continue;
                QImage thumb;
                if (CreateSquareThumbnail(thumb, m_ImageSet.GetHeaderOfFrame(p), image, kThumbnailSize, 32))
                    m_Thumbnails.push_back(std::move(thumb));
            }
        }
    }
    // The shell is told even when the list came out empty, so that it does not go on showing the
    // old one.
    if (IVLFrameShell* main = VLFrameShell())
        main->RebuildThumbnailList(this);
}

// ---- frames decoded behind the first -----------------------------------------------------

void CVarloDICOMDoc::StartFramesBehind()
{
    if (!m_ImageSet.IsDecodingFrames())
        return;
    // The timer is made once, owned by the document, and restarted on later calls. Its ticks
    // arrive through the event loop, so finished frames are taken over there, between other
    // events.
    if (!m_pBehindTimer) {
        m_pBehindTimer = new QTimer(this);
        m_pBehindTimer->setInterval(50);
        connect(m_pBehindTimer, &QTimer::timeout, this, &CVarloDICOMDoc::TakeFramesBehind);
    }
    m_pBehindTimer->start();
    IVLFrameShell* main = VLFrameShell();
    // QProgressDialog is a widget and needs a QApplication. Under a plainer application object the
    // decoding goes on without a dialog.
    if (!m_pBehindProgress && main && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        auto* progress = new QProgressDialog(QStringLiteral("Decoding frames..."), QStringLiteral("Cancel"), 0,
                                             int(m_ImageSet.GetFrameCount()), main->GetWindow());
        // Leaves the user free to work with the frames already there. It also matters for
        // setValue, which processes events when the dialog is modal and could then re-enter the
        // document's code.
        progress->setWindowModality(Qt::NonModal);
        progress->setMinimumDuration(500);
        // By default the dialog resets and hides itself on reaching its maximum. With both
        // switched off, TakeFramesBehind decides when it goes.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        connect(progress, &QProgressDialog::canceled, this, [this] {
            m_ImageSet.StopDecodingFrames();
            if (m_pBehindTimer)
                m_pBehindTimer->stop();
            // This runs inside the dialog's own signal, so deletion is left to the event loop;
            // deleting it here would destroy the sender in mid-call.
            if (m_pBehindProgress)
                m_pBehindProgress->deleteLater();
        });
        m_pBehindProgress = progress;
    }
}

void CVarloDICOMDoc::TakeFramesBehind()
{
    // A series' files learn their facts once the first image was shown.
    m_ImageSet.BeginFileFacts();
    // Frames are taken over before the test for the end, so those finished since the last tick are
    // not left behind when the decoding turns out to be done.
    m_ImageSet.TakeDecodedFrames();
    if (m_pBehindProgress)
        m_pBehindProgress->setValue(int(m_ImageSet.FramesDecoded()));
    if (m_ImageSet.IsDecodingFrames())
        return;
    if (m_pBehindTimer)
        m_pBehindTimer->stop();
    if (m_pBehindProgress)
        m_pBehindProgress->deleteLater();
    // The placeholders give way to the frames' own thumbnails.
    BuildThumbnails();
}

// ---- navigation commands ----------------------------------------------------------------

void CVarloDICOMDoc::OnFirstFrame()
{
    if (m_ImageSet.m_nFrameCount != 0) {
        m_ImageSet.m_nCurrentPosition = 0;
        m_ImageSet.UpdateFileIndex();
    }
    // The position is read back through VisibleCurrent instead of being assumed to be 0, and the
    // view starts there. The other panes follow in the fan-out.
    if (CVarloDICOMView* view = GetDicomView())
        PlaceAt(view, static_cast<int>(VisibleCurrent()));
    OnCurrentFrameChanged();
}

void CVarloDICOMDoc::OnPreviousFrame()
{
    const uint32_t p = VisibleCurrent();
    if (p - 1 < m_ImageSet.m_nFrameCount) {   // unsigned: nothing at position 0
        m_ImageSet.m_nCurrentPosition = static_cast<int32_t>(p - 1);
        m_ImageSet.UpdateFileIndex();
    }
    OnCurrentFrameChanged();
}

void CVarloDICOMDoc::OnNextFrame()
{
    const uint32_t p = VisibleCurrent();
    const uint32_t count = m_ImageSet.m_nFrameCount;
    if (count != 0) {
        // At the last frame the position stays put: with 10 frames, position 9 gives the smaller
        // of 10 and 9. The fan-out still runs.
        m_ImageSet.m_nCurrentPosition = static_cast<int32_t>(std::min(p + 1, count - 1));
        m_ImageSet.UpdateFileIndex();
    }
    OnCurrentFrameChanged();
}

void CVarloDICOMDoc::OnLastFrame()
{
    VisibleCurrent();
    const uint32_t count = m_ImageSet.m_nFrameCount;
    // False just for an empty set, where count - 1 wraps to the largest unsigned value.
    if (count - 1 < count) {
        m_ImageSet.m_nCurrentPosition = static_cast<int32_t>(count - 1);
        m_ImageSet.UpdateFileIndex();
    }
    OnCurrentFrameChanged();
}

void CVarloDICOMDoc::OnUpdateFirstFrame(MCCmdUI& ui) { ui.Enable(m_ImageSet.m_nFrameCount > 0 && VisibleCurrent() > 0); }

// Looks for a visible frame instead of comparing with the count: with 5 frames, the current one at
// 2 and frames 3 and 4 hidden, Next and Last are disabled.
void CVarloDICOMDoc::OnUpdateNextFrame(MCCmdUI& ui)
{
    const uint32_t p = VisibleCurrent();
    bool later = false;
    for (size_t q = size_t(p) + 1; q < m_ImageSet.m_FrameOrder.size() && !later; ++q)
        later = m_ImageSet.m_FrameOrder[q].bVisible != 0;
    ui.Enable(later);
}

// ---- apply-to-all switches --------------------------------------------------------------

void CVarloDICOMDoc::OnApplyProcessingToAll()
{
    // The new state is also written to the user options when these exist. ApplyGeometry turns this
    // flag on as well when it changes a document of several frames, but leaves the options alone.
    m_bProcessingToAll = !m_bProcessingToAll;
    if (g_pUserOptions)
        g_pUserOptions->m_bApplyProcessingToAll = m_bProcessingToAll;
    if (m_bProcessingToAll || m_ImageSet.m_nFrameCount <= 1)
        return;
    // Switched off: the frames' histories no longer describe one shared edit.
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p) {
        MCEditableFrame* f = m_ImageSet.GetFrameAt(p);
        if (!f)
            continue;
        f->ResetHistory();
        f->ClearWindowLevelHistory();
        // The selection goes together with its own history, and its figures return to their empty
        // values, with a scale of 1.0.
        f->m_Selection.ClearOutline();
        f->m_Selection.ClearMask();
        f->m_Selection.pointCount = 0;
        f->m_Selection.pixelCount = 0;
        f->m_Selection.outlineColor = 0;
        f->m_Selection.scale = 1.0;
        f->m_Selection.ClearHistory();
        f->DropZoomedSelection();
    }
}

// Existing selections are left alone in both directions; just the switch and the option change.
void CVarloDICOMDoc::OnApplySelectionToAll()
{
    m_bSelectionToAll = !m_bSelectionToAll;
    if (g_pUserOptions)
        g_pUserOptions->m_bApplySelectionToAll = m_bSelectionToAll;
}

void CVarloDICOMDoc::OnApplyWindowToAll()
{
    m_bWindowToAll = !m_bWindowToAll;
    if (g_pUserOptions)
        g_pUserOptions->m_bApplyWindowToAll = m_bWindowToAll;
    // Switching off clears the window histories and nothing else; image histories and selections
    // stay, unlike with the processing switch. A single frame has nothing to separate.
    if (!m_bWindowToAll && m_ImageSet.m_nFrameCount > 1)
        for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
            if (MCEditableFrame* f = m_ImageSet.GetFrameAt(p))
                f->ClearWindowLevelHistory();
}

void CVarloDICOMDoc::OnApplyZoomToAll()
{
    m_bZoomToAll = !m_bZoomToAll;
    if (g_pUserOptions)
        g_pUserOptions->m_bApplyZoomToAll = m_bZoomToAll;
}

// With several frames the box shows the switch. A single frame gives a disabled but checked box,
// whatever the switch says, and an empty document a disabled, unchecked one.
void CVarloDICOMDoc::OnUpdateApplyToAll(MCCmdUI& ui, bool bSwitch)
{
    const uint32_t count = m_ImageSet.m_nFrameCount;
    ui.Enable(count > 1);
    ui.SetCheck(count > 1 ? bSwitch : count == 1);
}
