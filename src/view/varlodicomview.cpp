// The image view: creation, painting, reset and the tile layouts it shows.
#include "view/varlodicomview.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "app/base/childframebase.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/render.h"
#include "imaging/mcimage.h"
#include "pixeldata/usregion.h"

namespace {
// Rows and columns of a user grid; a larger grid would only make tiles too small to see.
constexpr int kMaxGridCells = 100;
const QColor kCurrentTileBorder(192, 0, 0);
const QColor kTileBorder(160, 160, 160);   // the system's button shadow grey
// Compared with the shell's current tool in DrawTiles: with this tool chosen the probe text shows
// even while m_bProbe is off.
constexpr int kToolColorPicker = 12;

// Red sits in the lowest byte, then green, then blue; the top byte is ignored. 0x00FF8040 gives
// red 0x40 = 64, green 0x80 = 128 and blue 0xFF = 255.
QColor ColorFromColorRef(uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// The walk starts at the parent, so w itself is not considered. Null means that w is null or does
// not sit inside a child frame; callers use that to tell the two kinds of host apart.
MCChildFrameBase* ChildFrameOf(const QWidget* w)
{
    for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
        if (auto* child = qobject_cast<MCChildFrameBase*>(p)) return child;
    return nullptr;
}

// A 2-pixel frame just outside the tile rectangle.
void DrawTileBorder(QPainter& p, const MCRect& r, const QColor& c)
{
    // For a tile at left 10 with width 100, l is 8 and w is 104: the left strip covers 8 and 9,
    // the right one 110 and 111, and the tile's own pixels 10 to 109 stay untouched.
    const int l = r.left - 2, t = r.top - 2, w = r.Width() + 4, h = r.Height() + 4;
    p.fillRect(l, t, w, 2, c);
    p.fillRect(l, t + h - 2, w, 2, c);
    p.fillRect(l, t, 2, h, c);
    p.fillRect(l + w - 2, t, 2, h, c);
}
}  // namespace

CVarloDICOMView::CVarloDICOMView(QWidget* parent) : MCView(parent)
{
    // Without user options the background falls back to a mid grey, whose three bytes are equal,
    // so the byte order does not matter for it.
    m_clrBackground = ColorFromColorRef(g_pUserOptions ? g_pUserOptions->m_crDocBgColor : 0x505050);
    // Qt no longer clears the widget before a paint, so paintEvent has to cover every pixel it is
    // asked for; PaintInto does so by filling the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);

    // Set 0 holds one layout, set 1 holds three (layout 1 is the user grid, layout 2 the overview)
    // and set 2 holds one. Other methods reach them by these fixed indexes, so the order must
    // stay.
    MCTileLayoutSet& single = m_layoutSets[0];
    single.AddLayout();
    MCTileLayoutSet& tiles = m_layoutSets[1];
    tiles.AddThreeLayouts();
    if (MCTileLayout* grid = tiles.GetLayout(1)) {
        grid->m_nRows = 2;
        grid->m_nColumns = 2;
        grid->m_nFirstTileSize = 1;
    }
    m_layoutSets[2].AddLayout();
    // Tiles are created last because the grid's rows and columns must be set before CreateTiles
    // runs.
    for (auto& set : m_layoutSets)
        for (int i = 0; i < set.GetCount(); ++i) set.GetLayout(i)->CreateTiles();

    // The view is the bar's parent, so Qt deletes the bar together with the view.
    m_pFrameScrollBar = new QScrollBar(Qt::Vertical, this);
    m_pFrameScrollBar->setRange(0, 0);
    m_pFrameScrollBar->setPageStep(4);
    m_pFrameScrollBar->hide();
    // Qt emits actionTriggered after the slider position has moved but before the value follows
    // it. That is why the handler reads sliderPosition() and may still correct it with
    // setSliderPosition().
    connect(m_pFrameScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        if (m_bInScrollBarUpdate) return;
        // The -1 does not reach OnVScroll: an action without a case leaves through the default
        // return.
        int code = -1;
        switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = 0; break;
        case QAbstractSlider::SliderSingleStepAdd: code = 1; break;
        case QAbstractSlider::SliderPageStepSub: code = 2; break;
        case QAbstractSlider::SliderPageStepAdd: code = 3; break;
        case QAbstractSlider::SliderMove: code = 5; break;
        case QAbstractSlider::SliderToMinimum: code = 6; break;
        case QAbstractSlider::SliderToMaximum: code = 7; break;
        default: return;
        }
        OnVScroll(code, m_pFrameScrollBar->sliderPosition());
        // The bar shows where the document went, not where the action would have put it.
        if (CVarloDICOMDoc* doc = GetDocument()) m_pFrameScrollBar->setSliderPosition(doc->GetCurrentFrameIndex());
    });

    // Runs at the end of the constructor, so the registered builders get a view whose layouts and
    // scroll bar already exist.
    BuildCommandMap();
}

CVarloDICOMView::~CVarloDICOMView()
{
    // The timer is stopped before the drag buffers go, so that no tick can arrive while they are
    // being released.
    m_rubberBandTimer.stop();
    DeleteDragBuffers();
}

// One table shared by all views. It is built on the first call and returned by reference, so slots
// such as print can be filled in later; users therefore test a slot before calling it.
CVarloDICOMView::Hooks& CVarloDICOMView::RegisteredHooks()
{
    static Hooks hooks = [] {
        Hooks h;
        RegisterSelectionTools(h.tools);
        RegisterAnnotationTools(h.tools);
        h.tools.selectAnnotation = [](CVarloDICOMView& v, MCEditableFrame* frame, MCAnnotationObject* annotation) {
            if (CVarloDICOMDoc* doc = v.GetDocument()) doc->SelectAnnotation(frame, annotation);
        };
        h.tools.selectFirstAnnotationOfType = [](CVarloDICOMView& v, int type) {
            if (CVarloDICOMDoc* doc = v.GetDocument()) doc->SelectFirstAnnotationOfType(type);
        };
        RegisterCropTools(h.tools);
        // The document's probe answers whether the image is in colour; the slot whether there
        // was a pixel to read, so grey values are taken too.
        h.tools.probePixelRGB = [](CVarloDICOMDoc& doc, int position, int x, int y, int size, int statistic,
                                   int32_t& value, uint8_t& r, uint8_t& g, uint8_t& b) {
            // The sign is tested before the cast: -1 as uint32_t would become 4294967295. False
            // means there is no image at that position, and the output values are then left alone.
            if (position < 0 || !doc.GetImageAt(uint32_t(position))) return false;
            doc.ProbePixelRGB(uint32_t(position), x, y, size, statistic, value, r, g, b);
            return true;
        };
        return h;
    }();
    return hooks;
}

// Being a local static, the list exists as soon as it is first asked for, even during static
// initialisation elsewhere. A builder added after a view was constructed has no effect on that
// view, because BuildCommandMap runs the list once.
std::vector<std::function<void(CVarloDICOMView&)>>& CVarloDICOMView::CommandBuilders()
{
    static std::vector<std::function<void(CVarloDICOMView&)>> builders;
    return builders;
}

// Gives null both without a document and with one that is not DICOM, so the static_cast is reached
// only after IsDicomDocument has agreed. Callers treat null as "nothing to show".
CVarloDICOMDoc* CVarloDICOMView::GetDocument() const
{
    MCDocument* d = MCView::GetDocument();
    return d && d->IsDicomDocument() ? static_cast<CVarloDICOMDoc*>(d) : nullptr;
}

// The handlers capture this, so they are valid only as long as the view. Hooks are looked up when
// a command runs, not here, so a print hook registered after the view was built still works.
void CVarloDICOMView::BuildCommandMap()
{
    using namespace vlshell;
    MCCommandMap& m = Commands();
    m.On(kCmdZoomActualSize, [this] { OnZoomActualSize(); });
    m.On(32830, [this] { OnZoomIn(); });
    m.On(32831, [this] { OnZoomOut(); });
    m.On(kCmdZoomFitOnScreen, [this] { OnFitOnScreen(); });
    m.On(kCmdZoomFitWidth, [this] { OnFitWidth(); });
    m.On(kCmdZoomFitHeight, [this] { OnFitHeight(); });
    // Printing belongs to the export part; without it the commands stay disabled.
    for (int id : {kCmdFilePrint, 57608}) {
        m.On(id, [this] {
            if (GetDocument() && RegisteredHooks().print) RegisteredHooks().print(*this);
        });
        m.OnUpdate(id, [this](MCCmdUI& ui) { ui.Enable(GetDocument() && RegisteredHooks().print); });
    }
    // Unlike printing, the preview is enabled by its hook alone; no document is asked for here.
    m.On(kCmdFilePrintPreview, [this] {
        if (RegisteredHooks().printPreview) RegisteredHooks().printPreview(*this);
    });
    m.OnUpdate(kCmdFilePrintPreview, [](MCCmdUI& ui) { ui.Enable(bool(RegisteredHooks().printPreview)); });
    for (int id : {kCmdZoomActualSize, 32830, 32831, kCmdZoomFitOnScreen, kCmdZoomFitWidth, kCmdZoomFitHeight})
        m.OnUpdate(id, [this](MCCmdUI& ui) {
            CVarloDICOMDoc* doc = GetDocument();
            ui.Enable(doc && doc->HasCurrentImage());
        });
    // The builders run after the built-in commands have been entered in the map.
    for (const auto& build : CommandBuilders()) build(*this);
}

// Not a pure query: when the current frame is hidden, it moves the document to the first visible
// frame before reading the header. A document without a header counts as having no regions.
bool CVarloDICOMView::CurrentHeaderHasUSRegions()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return false;
    // A hidden current position only: the Units command state asks this on every pass.
    if (!doc->IsFrameVisible(doc->GetCurrentFrameIndex())) doc->SelectFirstVisibleFrame();
    const CDicomFile* header = doc->GetCurrentHeader();
    return header && header->m_USRegions.GetCount() > 0;
}

void CVarloDICOMView::SetMeasurementUnits(int32_t units)
{
    m_nMeasurementUnits = units;
    // Redraw reaches this view, the navigator and the compare cells but not the parent widget, so
    // the parent is repainted separately.
    if (QWidget* parent = parentWidget()) parent->update();
    Redraw(false);
}

// ---- client area ------------------------------------------------------------------------

QRect CVarloDICOMView::ClientRect() const
{
    // isHidden() tells whether the bar itself was hidden, even before the window is on screen,
    // when isVisible() would still be false. The bar takes the left edge: 16 pixels of bar in an
    // 800 pixel view leave a client area from x = 16 with width 784.
    const int bar = m_pFrameScrollBar && !m_pFrameScrollBar->isHidden() ? m_pFrameScrollBar->sizeHint().width() : 0;
    return QRect(bar, 0, std::max(0, width() - bar), height());
}

void CVarloDICOMView::PlaceFrameScrollBar()
{
    if (!m_pFrameScrollBar) return;
    // The width has to be the same size hint that ClientRect subtracts, or the tiles would overlap
    // the bar or leave a gap beside it.
    m_pFrameScrollBar->setGeometry(0, 0, m_pFrameScrollBar->sizeHint().width(), height());
}

void CVarloDICOMView::resizeEvent(QResizeEvent* event)
{
    MCView::resizeEvent(event);
    PlaceFrameScrollBar();
    // While a size-dependent zoom policy is in force, a resize fits the tiles again and then
    // reapplies the policy. Otherwise the layouts are arranged without fitting.
    if (m_bPolicyZoom && GetDocument()) {
        RecalcLayoutFit(true);
        ApplyZoomPolicy();
    } else {
        RecalcLayout(true);
    }
}

void CVarloDICOMView::moveEvent(QMoveEvent* event)
{
    MCView::moveEvent(event);
    RecalcLayout(true);
}

void CVarloDICOMView::showEvent(QShowEvent* event)
{
    MCView::showEvent(event);
    PlaceFrameScrollBar();
}

// ---- painting -----------------------------------------------------------------------------

void CVarloDICOMView::paintEvent(QPaintEvent* event)
{
    // The tick flag counts for one paint. It is taken and cleared before any return, so a later
    // ordinary paint cannot be mistaken for a tick.
    const bool tick = m_bOutlineTick;
    m_bOutlineTick = false;
    QPainter p(this);
    // A prepared work image replaces the normal picture entirely until Redraw clears the flag.
    if (m_bPresentWork && !m_bmpWork.isNull()) {
        p.drawImage(0, 0, m_bmpWork);
        return;
    }
    // Everything but the outline goes into the cache, so that the tick repaints only the
    // outline's rectangle over it; any other paint renders the whole view afresh.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    const QRect dirty = event->rect();
    // The cache holds the picture without the outline, so copying it back wipes the old dashes.
    // Reuse needs a tick, a valid cache of the right size and a dirty area inside the last
    // outline. An empty m_rcOutline contains nothing, so a tick after a paint without an outline
    // renders in full.
    const bool reuse = tick && m_bPaintCacheValid && m_imgPaintCache.size() == pixels && m_rcOutline.contains(dirty);
    if (!reuse) {
        if (m_imgPaintCache.size() != pixels) m_imgPaintCache = QImage(pixels, QImage::Format_RGB32);
        // If the image cannot be allocated, the view is painted straight to the screen and the
        // cache stays invalid.
        m_bPaintCacheValid = !m_imgPaintCache.isNull();
        if (m_bPaintCacheValid) {
            // With the ratio set, PaintInto keeps drawing in logical coordinates. An 800 x 600
            // view at ratio 1.5 has a 1200 x 900 cache.
            m_imgPaintCache.setDevicePixelRatio(dpr);
            QPainter cache(&m_imgPaintCache);
            // The whole view is rendered, not just the dirty part, because a later tick may copy
            // from the cache.
            PaintInto(cache, rect());
        } else {
            PaintInto(p, rect());
        }
    }
    if (m_bPaintCacheValid) {
        // The source rectangle is in image pixels, the target in logical ones: at ratio 2 the
        // dirty area (10, 20, 100, 50) is copied from (20, 40, 200, 100).
        const QRectF source(dirty.x() * dpr, dirty.y() * dpr, dirty.width() * dpr, dirty.height() * dpr);
        p.drawImage(QRectF(dirty), m_imgPaintCache, source);
    }
    // The animated selection outline goes over the screen only, not into exports.
    const Hooks& hooks = RegisteredHooks();
    // Cleared first, so that a paint without an outline does not leave an old rectangle behind for
    // the reuse test.
    m_rcOutline = QRect();
    if (m_bSelectionAnimated && AppShell().m_bShowSelections && hooks.selectionOutlines)
        m_rcOutline = hooks.selectionOutlines(*this, p, m_nDashPhase);
}

// Shared by the screen and RenderToImage. The fill covers the strip under the scroll bar too,
// while DrawTiles fills only ClientRect. The layout index has a meaning in set 1 only; the other
// sets use layout 0.
void CVarloDICOMView::PaintInto(QPainter& p, const QRect& client)
{
    p.fillRect(client, m_clrBackground);
    DrawTiles(p, m_nLayoutSet == 1 ? m_nLayoutIndex : 0);
}

QImage CVarloDICOMView::RenderToImage()
{
    // One image pixel per logical pixel, whatever the screen's ratio. The lower bound of 1 keeps a
    // view of zero width or height from producing a null image.
    QImage image(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    if (image.isNull()) return image;
    QPainter p(&image);
    PaintInto(p, image.rect());
    return image;
}

void CVarloDICOMView::DrawTiles(QPainter& p, int layoutIndex)
{
    MCTileLayout* layout = GetLayout(layoutIndex);
    if (!layout) return;
    const QRect client = ClientRect();
    p.fillRect(client, m_clrBackground);
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || layout->GetTileCount() == 0) return;

    const int frameCount = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    const int current = doc->GetCurrentFrameIndex();
    const bool localizer = m_nViewMode == kModeLocalizer1 || m_nViewMode == kModeLocalizer3;
    for (int i = 0; i < layout->GetTileCount(); ++i) {
        MCTile* tile = layout->GetTile(i);
        int position;
        if (m_nViewMode == kModeLocalizer1) {
            // A localizer shows fixed pictures, so the loop ends after its one tile, or after
            // three in the other localizer mode, however many tiles the layout has.
            if (i > 0) break;
            position = 0;
        } else if (m_nViewMode == kModeLocalizer3) {
            if (i > 2) break;
            position = i;
        } else {
            position = layout->m_nFirstFrame + i;
            // An out-of-range position skips just this tile. With m_nFirstFrame at -1, tile 0
            // stays background and tile 1 shows frame 0.
            if (position < 0 || position >= frameCount) continue;
        }
        if (tile->m_rcTile.IsEmpty()) continue;

        // The border lies outside the tile, so it is drawn before the clip is set. A single tile
        // gets none, and in a localizer no tile is marked as current.
        if (layout->GetTileCount() > 1)
            DrawTileBorder(p, tile->m_rcTile,
                           !localizer && position == current ? kCurrentTileBorder : kTileBorder);

        p.save();
        p.setClipRect(QRect(tile->m_rcTile.left, tile->m_rcTile.top, tile->m_rcTile.Width(), tile->m_rcTile.Height()),
                      Qt::IntersectClip);
        // Texts shrink with the picture but do not grow past the fitted size: with a fit zoom of
        // 1.5, a tile at 4.0 uses 1.5 and a tile at 0.5 uses 0.5.
        const double textScale = std::min(GetFitZoom(layoutIndex, 0), tile->GetZoom());
        DrawTileImage(p, position, textScale, tile->m_rcDest, *tile);
        if (localizer) {
            DrawScoutLines(p, i);
            p.restore();
        } else {
            const Hooks& hooks = RegisteredHooks();
            if (hooks.keptSelections) hooks.keptSelections(*this, p, position, i);
            if (hooks.annotations && !m_bMovingAnnotation) hooks.annotations(*this, p, position, i);
            p.restore();
            // The clip has been lifted by now, so the probe text near a tile's edge can run past
            // it instead of being cut off.
            if (m_bProbe || AppShell().m_nCurrentTool == kToolColorPicker) DrawProbeText(p, i, position);
            DrawGrid(p, i);
        }
    }
}

// Picks the frame and header by view mode and then draws the visible part of its bitmap. A missing
// frame or bitmap leaves the background showing. Scout and plane pictures turn the corner texts
// off, whatever the user's setting.
void CVarloDICOMView::DrawTileImage(QPainter& p, int position, double textScale, const MCRect& dest,
                                    const MCTile& tile)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImageSet& set = doc->m_ImageSet;
    bool texts = AppShell().m_bShowAnnotations;
    MCEditableFrame* frame = nullptr;
    const CDicomFile* header = nullptr;
    if (m_nViewMode == kModeLocalizer1) {
        frame = set.m_pScoutFrame;
        header = set.m_pScout;
        texts = false;
    } else if (m_nViewMode == kModeLocalizer3) {
        if (position < 0 || position > 2) return;
        frame = set.m_pScoutFrames[position];
        header = set.m_pScouts[position];
        texts = false;
    } else if (m_nViewMode == kModeMPR && (position == -1 || position == -2)) {
        // Negative positions name the resliced planes: -1 gives index 0 and -2 gives index 1. They
        // have no header, so the pointer stays null.
        frame = set.m_pReslicedFrames[-position - 1];
        texts = false;
    } else if (position >= 0) {
        frame = doc->GetFrameAt(static_cast<uint32_t>(position));
        header = doc->GetHeaderOfFrame(static_cast<uint32_t>(position));
    }
    if (!frame) return;
    QImage* bitmap = frame->GetDisplayBitmap();
    if (!bitmap || bitmap->isNull()) return;

    int32_t sx, sy, sw, sh;
    int32_t dw = dest.Width(), dh = dest.Height();
    tile.GetDrawSourceWithin(bitmap->width(), bitmap->height(), sx, sy, sw, sh, dw, dh);
    // Plane frames have no position in the document, so their window values are passed as 0 rather
    // than casting a negative number.
    const int32_t centre = position >= 0 ? doc->GetFrameWindowCenter(static_cast<uint32_t>(position)) : 0;
    const int32_t width = position >= 0 ? doc->GetFrameWindowWidth(static_cast<uint32_t>(position)) : 0;
    // Without smoothing, enlarged pixels keep their exact values and hard edges.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (sw > 0 && sh > 0 && dw > 0 && dh > 0)
        DrawImageWithOverlay(&p, position, header, centre, width, dest.left, dest.top, dw, dh, sx, sy, sw, sh, bitmap,
                             texts, textScale);

    if (m_bPolygonSelecting && m_rgnOutline.pointCount > 1 && m_rgnOutline.points) {
        p.save();
        // This mode inverts what lies beneath, so the line shows on dark and bright images alike
        // and the pen colour has no influence. Pen width 0 stays one pixel wide at any scale.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.setPen(QPen(Qt::white, 0));
        p.drawPolyline(m_rgnOutline.points, m_rgnOutline.pointCount);
        p.restore();
    }
    if (m_bCropShown) DrawCropRectangle(p);
}

// DrawTiles calls this for each tile it draws, but only the tile under the mouse gets text. The
// position is read from the global cursor, so the text follows the mouse only when the view is
// repainted.
void CVarloDICOMView::DrawProbeText(QPainter& p, int tile, int position)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // HitTestTile counts from 1 and gives 0 for a miss, so a miss becomes -1 here.
    const int hit = HitTestTile(cursor) - 1;
    if (hit < 0 || hit != tile || position < 0) return;
    QPoint pt = cursor;
    ClientToImageClamped(hit, pt);
    MCImage* image = doc->GetImageAt(static_cast<uint32_t>(position));
    if (!image || !image->GetBlock()) return;
    int32_t value = 0;
    uint8_t r = 0, g = 0, b = 0;
    const bool colour = doc->ProbePixel(static_cast<uint32_t>(position), pt.x(), pt.y(), value, r, g, b);
    const QString line1 = QStringLiteral("x:%1 y:%2").arg(pt.x()).arg(pt.y());
    const QString line2 = colour ? QStringLiteral("r:%1 g:%2 b:%3").arg(r).arg(g).arg(b)
                                 : QStringLiteral("value:%1").arg(value);
    p.save();
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSizeF(12.0);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int h = fm.height();
    const int cx = cursor.x(), cy = cursor.y();
    // The black copy one pixel down and right keeps the yellow text readable on bright pixels.
    // drawText expects the baseline, so adding the ascent makes y the top of the line.
    auto shadowed = [&](const QString& text, int x, int y) {
        p.setPen(Qt::black);
        p.drawText(x + 1, y + 1 + fm.ascent(), text);
        p.setPen(QColor(255, 255, 0));
        p.drawText(x, y + fm.ascent(), text);
    };
    shadowed(line1, cx + 10, cy + 5);
    // With a line height of 18, the first line runs from cy + 5 to cy + 23 and the second starts
    // at cy + 26, a gap of 3 pixels.
    shadowed(line2, cx + 10, cy + h + 8);
    p.restore();
}

// Drops both the work image and the paint cache, so the next paint renders afresh. update() only
// schedules that paint, so several calls in a row cost one paint of this view. The navigator
// follows only for a document view inside a child frame.
void CVarloDICOMView::Redraw(bool bErase)
{
    m_bPresentWork = false;
    m_bPaintCacheValid = false;
    update();
    if (m_nViewMode == kModeDocument && ChildFrameOf(this))
        if (IVLFrameShell* main = VLFrameShell()) main->RedrawNavigator(bErase);
    if (IVLFrameShell* main = VLFrameShell())
        if (main->HasCompareWindow())
            for (MCView* cell : main->CompareViews())
                if (cell && cell != this) cell->update();
}

// ---- reset ------------------------------------------------------------------------------

void CVarloDICOMView::ResetView(bool fit)
{
    CVarloDICOMDoc* doc = GetDocument();
    // Switched off for the whole reset and turned on again only at the end, so the early returns
    // leave a view that does not refit on resize.
    m_bPolicyZoom = false;
    if (!doc) {
        Redraw(false);
        if (m_nViewMode != kModeLocalizer1 && m_nViewMode != kModeLocalizer3) {
            m_bSelectionAnimated = false;
            m_nDashPhase = 0;
            Redraw(false);
        }
        UpdateScrollBar();
        return;
    }
    if (MCChildFrameBase* child = ChildFrameOf(this)) {
        // Child mode 1 shows set 1 and any other mode shows set 0; a negative layout number is
        // taken as 0.
        m_nLayoutSet = child->GetMode() == 1 ? 1 : 0;
        m_nLayoutIndex = std::max(0, child->GetViewLayout());
        child->SetDocument(doc);
        child->SetInfoBarDocument(doc);
    }
    // The overview's tiles are created anew here, so this has to come before the layouts are
    // arranged.
    SetupOverviewLayout();
    if (fit)
        RecalcLayoutFit(true);
    else
        RecalcLayout(true);
    const int frames = static_cast<int>(doc->m_ImageSet.GetFrameCount());
    for (auto& set : m_layoutSets)
        for (int i = 0; i < set.GetCount(); ++i) set.GetLayout(i)->m_nFrameCount = frames;
    IVLFrameShell* main = VLFrameShell();
    if (doc->HasCurrentImage() && main) main->RedrawNavigator(false);
    // Cancelling also ends the dash animation; UpdateSelectionAnimation starts it again if the
    // frame still has a selection.
    OnCancelTool();
    UpdateSelectionAnimation();
    UpdateScrollBar();

    // Units: ultrasound documents measure in region units when the current file has regions.
    if (doc->IsUltrasound()) {
        const bool regions = CurrentHeaderHasUSRegions();
        // Units 0 and 1 become 3 with regions and 2 without. Units already at 2 are kept even when
        // the file has regions, and 3 falls back to 2 when they are missing.
        if (m_nMeasurementUnits == 0 || m_nMeasurementUnits == 1)
            SetMeasurementUnits(regions ? 3 : 2);
        else if (m_nMeasurementUnits == 3 && !regions)
            SetMeasurementUnits(2);
    } else if (m_nMeasurementUnits == 3) {
        // Region units make no sense outside ultrasound, so they return to 0; the other units are
        // kept.
        SetMeasurementUnits(0);
    }

    if (!main) return;
    ApplyZoomPolicy();
    // Policies 2 to 4 depend on the window size and so must be repeated by resizeEvent. The kept
    // zoom and the plain 1.0 do not.
    m_bPolicyZoom = fit && AppShell().m_nZoomPolicy >= 2 && AppShell().m_nZoomPolicy <= 4;
}

void CVarloDICOMView::ApplyZoomPolicy()
{
    IVLFrameShell* main = VLFrameShell();
    if (!main) return;
    // The old value is put back at the end instead of false, so a nested call does not clear the
    // flag while the outer one is still at work.
    const bool applying = m_bApplyingPolicy;
    m_bApplyingPolicy = true;
    switch (AppShell().m_nZoomPolicy) {
    case 1:
        SetZoom(main->KeptZoom(), false);
        main->ShowZoom(main->KeptZoom());
        break;
    case 2: OnFitOnScreen(); break;
    case 3: EnlargeToFit(); break;
    case 4: ShrinkToFit(); break;
    default:
        SetZoom(1.0, false);
        main->ShowZoom(1.0);
        break;
    }
    m_bApplyingPolicy = applying;
}

// ---- layouts ----------------------------------------------------------------------------

void CVarloDICOMView::GetLayoutImageSize(uint32_t& width, uint32_t& height)
{
    // The size stays 0 x 0 when there is no document or image. The three-scout mode takes the size
    // of the first scout for all of them.
    width = height = 0;
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    MCImage* image = nullptr;
    if (m_nViewMode == kModeLocalizer1 || m_nViewMode == kModeLocalizer3) {
        MCEditableFrame* scout =
            m_nViewMode == kModeLocalizer1 ? doc->m_ImageSet.m_pScoutFrame : doc->m_ImageSet.m_pScoutFrames[0];
        image = scout ? scout->GetImage() : nullptr;
    } else {
        image = doc->GetCurrentImage();
    }
    if (!image) return;
    width = image->GetWidth();
    height = image->GetHeight();
}

// Arranges the layouts of all sets, not just the one on screen, so SelectLayout can switch by
// redrawing alone. The image size and rectangle are set before ArrangeTiles, which works from
// them.
void CVarloDICOMView::SizeLayouts(bool fit, bool redraw)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const QRect c = ClientRect();
    MCRect client;
    // The right and bottom edges are built from width and height because QRect's right() is one
    // less than left + width, while MCRect takes the edge just past the area.
    client.Set(c.left(), c.top(), c.left() + c.width(), c.top() + c.height());
    uint32_t w = 0, h = 0;
    GetLayoutImageSize(w, h);
    auto size = [&](MCTileLayout* layout) {
        if (!layout) return;
        layout->SetImageSize(w, h);
        layout->m_rcLayout = client;
        layout->ArrangeTiles(fit);
    };
    size(m_layoutSets[0].GetLayout(0));
    MCTileLayoutSet& tiles = m_layoutSets[1];
    if (m_nViewMode == kModeMPR) {
        size(tiles.GetLayout(0));
        // In MPR mode tiles 1 and 2 show resliced planes, whose sizes can differ from the current
        // image. Their own sizes are set after the common one and before arranging; a plane that
        // does not exist keeps the common size.
        if (MCTileLayout* planes = tiles.GetLayout(1)) {
            planes->SetImageSize(w, h);
            for (int k = 0; k < 2; ++k) {
                MCEditableFrame* resliced = doc->m_ImageSet.m_pReslicedFrames[k];
                MCImage* image = resliced ? resliced->GetImage() : nullptr;
                if (MCTile* tile = planes->GetTile(k + 1); tile && image) {
                    tile->m_nImageWidth = image->GetWidth();
                    tile->m_nImageHeight = image->GetHeight();
                }
            }
            planes->m_rcLayout = client;
            planes->ArrangeTiles(fit);
        }
        size(tiles.GetLayout(2));
    } else {
        for (int i = 0; i < tiles.GetCount(); ++i) size(tiles.GetLayout(i));
    }
    size(m_layoutSets[2].GetLayout(0));
    // The rulers read the rectangles and zoom of the arranged tiles, so they come after all
    // layouts.
    UpdateRulers();
    if (redraw) Redraw(false);
}

void CVarloDICOMView::RecalcLayout(int redraw)
{
    SizeLayouts(false, redraw != 0);
}

void CVarloDICOMView::RecalcLayoutFit(bool redraw)
{
    SizeLayouts(true, redraw);
}

void CVarloDICOMView::SetTilesLayout(int rows, int columns, int firstTileSize)
{
    MCTileLayout* grid = m_layoutSets[1].GetLayout(1);
    if (!grid) return;
    rows = std::clamp(rows, 1, kMaxGridCells);
    columns = std::clamp(columns, 1, kMaxGridCells);
    grid->m_nRows = static_cast<uint32_t>(rows);
    grid->m_nColumns = static_cast<uint32_t>(columns);
    // The first tile may span several cells but not more than the shorter side of the grid: 3
    // rows, 4 columns and a wish of 5 give 3, and a wish of 0 gives 1.
    grid->m_nFirstTileSize = static_cast<uint32_t>(std::max(1, std::min({rows, columns, firstTileSize})));
    grid->m_nThreePane = 0;
    grid->CreateTiles();
    // CreateTiles changes the set of tiles, so the layouts must be arranged again before anything
    // is drawn or hit tested.
    RecalcLayout(true);
    Redraw(false);
    if (CVarloDICOMDoc* doc = GetDocument()) doc->SyncPaneTiles();
}

// The counterpart of SetTilesLayout for the same layout: the pane mode is set and the grid numbers
// are zeroed, where SetTilesLayout does the reverse. The mode is stored without a range check.
void CVarloDICOMView::SetTilesMode(int mode)
{
    MCTileLayout* grid = m_layoutSets[1].GetLayout(1);
    if (!grid) return;
    grid->m_nThreePane = mode;
    grid->m_nRows = grid->m_nColumns = grid->m_nFirstTileSize = 0;
    grid->CreateTiles();
    RecalcLayout(true);
    Redraw(false);
    if (CVarloDICOMDoc* doc = GetDocument()) doc->SyncPaneTiles();
}

void CVarloDICOMView::SetupOverviewLayout()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return;
    const uint32_t frames = doc->m_ImageSet.GetFrameCount();
    // The condition covers both tests: a large data set or an empty one gets 16 cells, otherwise
    // there is one cell per frame.
    const uint32_t n = doc->m_ImageSet.m_bLargeDataset || frames == 0 ? 16 : frames;
    // Finds a nearly square grid that holds n cells. For n = 10, s is 3, 9 is too few so there are
    // 4 rows, and 3 x 4 = 12 is enough for 3 columns. For n = 15, 12 is too few and the grid
    // becomes 4 x 4.
    const uint32_t s = static_cast<uint32_t>(std::sqrt(static_cast<double>(n)));
    const uint32_t rows = s * s < n ? s + 1 : s;
    const uint32_t columns = s * rows < n ? s + 1 : s;
    MCTileLayout* overview = m_layoutSets[1].GetLayout(2);
    if (!overview) return;
    overview->m_nRows = rows;
    overview->m_nColumns = columns;
    overview->m_nFirstTileSize = 1;
    overview->m_nThreePane = 0;
    overview->CreateTiles();
}

// A number out of range, or a view showing another set, leaves the index as it was; the redraw,
// the zoom display and the pane sync still happen.
void CVarloDICOMView::SelectLayout(int n)
{
    if (m_nLayoutSet == 1 && n >= 0 && n < m_layoutSets[1].GetCount()) m_nLayoutIndex = n;
    Redraw(false);
    if (IVLFrameShell* main = VLFrameShell()) main->ShowZoom(GetZoom());
    if (CVarloDICOMDoc* doc = GetDocument()) doc->SyncPaneTiles();
}

int CVarloDICOMView::GetCurrentLayoutIndex() const
{
    return m_nLayoutSet == 1 ? m_nLayoutIndex : 0;
}

// Null for a bad set index; callers check the result instead of testing the index themselves.
MCTileLayout* CVarloDICOMView::GetLayout(int n) const
{
    if (m_nLayoutSet < 0 || m_nLayoutSet >= static_cast<int>(m_layoutSets.size())) return nullptr;
    return m_layoutSets[static_cast<size_t>(m_nLayoutSet)].GetLayout(n);
}

MCTile* CVarloDICOMView::GetTile(int l, int n) const
{
    MCTileLayout* layout = GetLayout(l);
    return layout ? layout->GetTile(n) : nullptr;
}

int CVarloDICOMView::GetTileCount(int l) const
{
    MCTileLayout* layout = GetLayout(l);
    return layout ? layout->GetTileCount() : 0;
}

int CVarloDICOMView::GetCurrentTileCount() const
{
    return GetTileCount(GetCurrentLayoutIndex());
}

int CVarloDICOMView::GetFirstFrame() const
{
    MCTileLayout* layout = GetCurrentLayout();
    return layout ? layout->m_nFirstFrame : 0;
}

// The first frame belongs to the layout, so each layout keeps its own scroll place when another
// one is selected.
void CVarloDICOMView::SetFirstFrame(int n)
{
    if (MCTileLayout* layout = GetCurrentLayout()) layout->m_nFirstFrame = n;
}

int CVarloDICOMView::GetCurrentTileOf(int l)
{
    CVarloDICOMDoc* doc = GetDocument();
    MCTileLayout* layout = GetLayout(l);
    if (!doc || !layout) return -1;
    // With first frame 8 and 4 tiles, frame 10 gives tile 2, while frame 12 gives 4, which is past
    // the last tile and so becomes -1.
    const int d = doc->GetCurrentFrameIndex() - layout->m_nFirstFrame;
    return d >= 0 && d <= layout->GetTileCount() - 1 ? d : -1;
}

int CVarloDICOMView::GetCurrentTile()
{
    return GetCurrentTileOf(GetCurrentLayoutIndex());
}

// Returns the tile number counted from 1, with 0 for a miss, so callers subtract 1 to get an
// index. It tests the picture's rectangle, not the whole tile, and a tile whose index is not below
// the frame count is a miss.
int CVarloDICOMView::HitTestTile(const QPoint& client)
{
    CVarloDICOMDoc* doc = GetDocument();
    MCTileLayout* layout = GetCurrentLayout();
    if (!doc || !layout) return 0;
    for (int i = 0; i < layout->GetTileCount(); ++i) {
        if (layout->GetTile(i)->m_rcDest.ContainsInclusive(client.x(), client.y()))
            return i < static_cast<int>(doc->m_ImageSet.GetFrameCount()) ? i + 1 : 0;
    }
    return 0;
}

int CVarloDICOMView::HitTestTileAtCursor()
{
    return HitTestTile(mapFromGlobal(QCursor::pos()));
}

// Differs from HitTestTile in three ways: it counts from 0 with -1 for a miss, tests the whole
// tile including the margin around the picture, and does not look at the frame count.
int CVarloDICOMView::TileFromPoint(const QPoint& client)
{
    MCTileLayout* layout = GetCurrentLayout();
    if (!GetDocument() || !layout) return -1;
    for (int i = 0; i < layout->GetTileCount(); ++i)
        if (layout->GetTile(i)->m_rcTile.ContainsStrict(client.x(), client.y())) return i;
    return -1;
}

void CVarloDICOMView::SyncLayoutsToCurrentFrame()
{
    if (CVarloDICOMDoc* doc = GetDocument()) {
        const int position = doc->GetCurrentFrameIndex();
        for (auto& set : m_layoutSets)
            for (int i = 0; i < set.GetCount(); ++i) set.GetLayout(i)->m_nSyncPosition = position;
    }
    OnCancelTool();
}

bool CVarloDICOMView::ComputeRulerState(MCRulerState& state)
{
    state = MCRulerState{};
    if (!GetDocument()) return false;
    // When the current frame is not on display the index is -1, and the rulers follow the first
    // tile instead.
    const int n = std::max(0, GetCurrentTile());
    MCTile* tile = GetTile(GetCurrentLayoutIndex(), n);
    if (!tile) return false;
    MCRect d = tile->m_rcDest;
    d.Set(d.left - 2, d.top - 2, d.right + 2, d.bottom + 2);
    const double z = SanitizeTileZoom(tile->GetZoom());
    // The page is the part of the image that fits in the tile, in image pixels: a picture 400
    // pixels high plus 4 of border at zoom 2 gives 202.
    const int h = static_cast<int>(d.Height() / z);
    const int w = static_cast<int>(d.Width() / z);
    int W = 0, H = 0;
    if (MCImage* image = GetCurrentImage()) {
        W = static_cast<int>(image->GetWidth());
        H = static_cast<int>(image->GetHeight());
    }
    // A range of 0 means there is nothing to scroll. An image 512 wide with a page of 202 gets a
    // range of 511; with a page of 512 it gets 0.
    state.nHorzRange = W - 1 > w ? W - 1 : 0;
    state.nVertRange = H - 1 > h ? H - 1 : 0;
    state.nPageWidth = w;
    state.nPageHeight = h;
    state.nHorzPos = state.nHorzRange > 0 ? tile->m_rcSource.left : 0;
    state.nVertPos = state.nVertRange > 0 ? tile->m_rcSource.top : 0;
    // Gives the client position of image pixel 0. Scrolled by 100 at zoom 2 it lies at -200, or
    // -198 after the 2 pixels are added. Unscrolled, the added 2 cancels the widening above and
    // leaves the picture's own left edge.
    const int x0 = state.nHorzPos != 0 ? static_cast<int>(-state.nHorzPos * z) : d.left;
    const int y0 = state.nVertPos != 0 ? static_cast<int>(-state.nVertPos * z) : d.top;
    state.nOriginX = x0 + 2;
    state.nOriginY = y0 + 2;
    state.dZoom = z;
    return true;
}

void CVarloDICOMView::UpdateRulers()
{
    if (m_nViewMode != kModeDocument) return;
    MCRulerState state;
    if (ComputeRulerState(state)) ApplyRulerState(state);
}

// ---- current frame ----------------------------------------------------------------------

MCEditableFrame* CVarloDICOMView::GetCurrentFrame()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return nullptr;
    // In an MPR view tile 0 shows the document's own frame and tiles 1 and 2 the resliced planes.
    // With no current tile the result is null, so callers must check it.
    if (m_nViewMode == kModeMPR) {
        switch (GetCurrentTile()) {
        case 0: break;
        case 1: return doc->m_ImageSet.m_pReslicedFrames[0];
        case 2: return doc->m_ImageSet.m_pReslicedFrames[1];
        default: return nullptr;
        }
    }
    return doc->GetCurrentFrame();
}

MCEditableFrame* CVarloDICOMView::GetFrameAt(int n)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc) return nullptr;
    // Negative numbers are plane frames and exist only in MPR mode: -1 and -2 map to indexes 0 and
    // 1. The sign is settled before the cast to unsigned below.
    if (n < 0) {
        if (m_nViewMode != kModeMPR || n < -2) return nullptr;
        return doc->m_ImageSet.m_pReslicedFrames[-n - 1];
    }
    if (n >= static_cast<int>(doc->m_ImageSet.GetFrameCount())) return nullptr;
    return doc->GetFrameAt(static_cast<uint32_t>(n));
}

// Always the document's image; unlike GetCurrentFrame, it does not switch to a resliced plane in
// MPR mode.
MCImage* CVarloDICOMView::GetCurrentImage()
{
    CVarloDICOMDoc* doc = GetDocument();
    return doc ? doc->GetCurrentImage() : nullptr;
}

// ---- tools --------------------------------------------------------------------------------

void CVarloDICOMView::OnCancelTool()
{
    ClearToolFlags();
    m_bSelectionAnimated = false;
    m_nDashPhase = 0;
    m_nMovingPoint = -1;
    m_nCropTile = -1;
    m_rcXor = MCRect{-1, -1, -1, -1};
    // The animation was switched off above, so this call restarts it from phase 0 if a selection
    // is still there.
    UpdateSelectionAnimation();
    KillRubberBandTimer();
    DeleteDragBuffers();
    m_CutLineGroup.Clear();
    m_CutLine.Clear();
    // Only the view's own grab is released; another widget may be holding the mouse.
    if (QWidget::mouseGrabber() == this) releaseMouse();
    Redraw(false);
}

void CVarloDICOMView::UpdateSelectionAnimation()
{
    if (m_nViewMode == kModeLocalizer1 || m_nViewMode == kModeLocalizer3) return;
    bool any = false;
    if (CVarloDICOMDoc* doc = GetDocument()) {
        // With layout index 1 several frames can be on view, so a selection in any frame keeps the
        // dashes moving. Otherwise only the current frame counts.
        if (m_nLayoutIndex == 1) {
            for (MCEditableFrame* f : doc->m_ImageSet.m_Frames)
                if (f && f->m_Selection.pointCount > 0) {
                    any = true;
                    break;
                }
        } else if (MCEditableFrame* f = doc->GetCurrentFrame()) {
            any = f->m_Selection.pointCount > 0;
        }
    }
    // A running animation is left alone, so calling this again does not make the dashes jump back
    // to phase 0.
    if (any && !m_bSelectionAnimated) {
        m_bSelectionAnimated = true;
        m_nDashPhase = 0;
    } else if (!any) {
        m_bSelectionAnimated = false;
        m_nDashPhase = 0;
    }
    Redraw(false);
}

// The order decides who handles a command first. Inside a child frame it is the frame's own route
// and then the main frame; elsewhere it is this view and then its document, which need not be a
// DICOM one.
std::vector<IVLCommandTarget*> CVarloDICOMView::ParentCommandTargets()
{
    std::vector<IVLCommandTarget*> targets;
    if (MCChildFrameBase* child = ChildFrameOf(this)) {
        targets = child->CommandRoute();
        if (IVLFrameShell* main = VLFrameShell()) targets.push_back(main->CommandTarget());
        return targets;
    }
    targets.push_back(&Commands());
    if (MCDocument* doc = MCView::GetDocument()) targets.push_back(&doc->Commands());
    return targets;
}

MCCmdUI CVarloDICOMView::QueryParentCommandState(int id)
{
    return VLQueryCommandState(ParentCommandTargets(), id);
}

// Stops at the first target that accepts the command; false means that none did.
bool CVarloDICOMView::SendCommandToParent(int id)
{
    for (IVLCommandTarget* target : ParentCommandTargets())
        if (target && target->OnCommand(id)) return true;
    return false;
}

// ---- annotation, ultrasound region and crop hit tests ------------------------------------

int CVarloDICOMView::AnnotationTypeAt(const QPoint& imagePos)
{
    CVarloDICOMDoc* doc = GetDocument();
    // An empty set leaves early, so GetFrameAt is not asked for a frame that cannot exist. The
    // result 0 means no annotation; the wrappers below give the meaning of 1 to 4.
    if (!doc || doc->m_ImageSet.GetFrameCount() == 0) return 0;
    // An MPR view tests the frame of its current tile, a plane frame included.
    MCEditableFrame* frame = m_nViewMode == kModeMPR
                                 ? GetCurrentFrame()
                                 : doc->GetFrameAt(static_cast<uint32_t>(doc->GetCurrentFrameIndex()));
    return frame ? frame->m_Annotations.HitTestType(imagePos) : 0;
}

bool CVarloDICOMView::HitTestText(const QPoint& imagePos) { return AnnotationTypeAt(imagePos) == 1; }
bool CVarloDICOMView::HitTestArrow(const QPoint& imagePos) { return AnnotationTypeAt(imagePos) == 2; }
bool CVarloDICOMView::HitTestDistance(const QPoint& imagePos) { return AnnotationTypeAt(imagePos) == 3; }
bool CVarloDICOMView::HitTestAngle(const QPoint& imagePos) { return AnnotationTypeAt(imagePos) == 4; }

bool CVarloDICOMView::HitTestPointOfType(int type, const QPoint& client, bool withOffset)
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || doc->m_ImageSet.GetFrameCount() == 0) return false;
    // May change the current frame: a hidden one is replaced by the first visible frame, which
    // then decides both the tile and the annotations tested.
    if (!doc->IsFrameVisible(doc->GetCurrentFrameIndex())) doc->SelectFirstVisibleFrame();
    QPoint p = client;
    if (!ClientToImageClamped(GetCurrentTile(), p)) return false;
    MCEditableFrame* frame = m_nViewMode == kModeMPR
                                 ? GetCurrentFrame()
                                 : doc->GetFrameAt(static_cast<uint32_t>(doc->GetCurrentFrameIndex()));
    if (!frame) return false;
    const MCAnnotationList& list = frame->m_Annotations;
    // An angle has three points and the other types two. The loop also checks the real size, so an
    // annotation with fewer points is not read past its end.
    const int points = type == 4 ? 3 : 2;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const MCAnnotationObject* a = list.GetAt(i);
        if (!a || a->m_nType != type) continue;
        const int dx = withOffset ? a->m_nOffsetX : 0, dy = withOffset ? a->m_nOffsetY : 0;
        for (int k = 0; k < points && k < static_cast<int>(a->m_Points.size()); ++k) {
            const QPoint q = a->m_Points[static_cast<size_t>(k)] + QPoint(dx, dy);
            // The tolerance is in image pixels: a point at (100, 100) is hit from 97 to 103 both
            // ways. On screen that is 6 pixels to each side at zoom 2.
            if (std::abs(p.x() - q.x()) <= 3 && std::abs(p.y() - q.y()) <= 3) return true;
        }
    }
    return false;
}

bool CVarloDICOMView::HitTestArrowPoint(const QPoint& client) { return HitTestPointOfType(2, client, true); }
bool CVarloDICOMView::HitTestDistancePoint(const QPoint& client) { return HitTestPointOfType(3, client, true); }
bool CVarloDICOMView::HitTestAnglePoint(const QPoint& client) { return HitTestPointOfType(4, client, false); }

// Uses the tile under the mouse, which need not be the current one. On a miss imagePos is left
// unchanged.
bool CVarloDICOMView::CursorInTile(QPoint& imagePos)
{
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const int n = HitTestTile(cursor) - 1;
    if (n < 0) return false;   // over no tile there is no image position to test
    imagePos = cursor;
    return ClientToImageClamped(n, imagePos);
}

bool CVarloDICOMView::HitTestTextAtCursor()
{
    QPoint p;
    return CursorInTile(p) && HitTestText(p);
}

bool CVarloDICOMView::HitTestArrowAtCursor()
{
    QPoint p;
    return CursorInTile(p) && HitTestArrow(p);
}

bool CVarloDICOMView::HitTestDistanceAtCursor()
{
    QPoint p;
    return CursorInTile(p) && HitTestDistance(p);
}

bool CVarloDICOMView::HitTestAngleAtCursor()
{
    QPoint p;
    return CursorInTile(p) && HitTestAngle(p);
}

// These three do not go through CursorInTile: the point is converted with the current tile, even
// if the mouse is over another.
bool CVarloDICOMView::HitTestArrowPointAtCursor() { return HitTestArrowPoint(mapFromGlobal(QCursor::pos())); }
bool CVarloDICOMView::HitTestDistancePointAtCursor() { return HitTestDistancePoint(mapFromGlobal(QCursor::pos())); }
bool CVarloDICOMView::HitTestAnglePointAtCursor() { return HitTestAnglePoint(mapFromGlobal(QCursor::pos())); }

const MCUSRegion* CVarloDICOMView::CurrentUSRegion()
{
    CVarloDICOMDoc* doc = GetDocument();
    if (!doc || !doc->IsUltrasound()) return nullptr;
    if (!doc->IsFrameVisible(doc->GetCurrentFrameIndex())) doc->SelectFirstVisibleFrame();
    const CDicomFile* header = doc->GetCurrentHeader();
    return header ? header->GetCurrentUSRegion() : nullptr;
}

bool CVarloDICOMView::IsInUSRegion(const QPoint& imagePos)
{
    const MCUSRegion* r = CurrentUSRegion();
    // A region without width or height contains nothing. The comparisons below include both edges,
    // so a region from 10 to 20 accepts x = 20.
    if (!r || r->nRegionMaxX1 <= r->nRegionMinX0 || r->nRegionMaxY1 <= r->nRegionMinY0) return false;
    const int64_t x = imagePos.x(), y = imagePos.y();
    return x >= r->nRegionMinX0 && x <= r->nRegionMaxX1 && y >= r->nRegionMinY0 && y <= r->nRegionMaxY1;
}

bool CVarloDICOMView::IsCursorInUSRegion()
{
    QPoint p;
    return CursorInTile(p) && IsInUSRegion(p);
}

// Returns whether the point was inside, but also hands back the image position when it was not,
// moved to the nearest edge. With a region from 100 to 400, x = 450 becomes 400 and the result is
// false. Without a tile or a usable region, point keeps its client coordinates.
bool CVarloDICOMView::ClientToUSRegion(int n, QPoint& point)
{
    if (!GetTile(GetCurrentLayoutIndex(), n)) return false;
    const MCUSRegion* r = CurrentUSRegion();
    if (!r) return false;
    QPoint p = point;
    ClientToImage(n, p);
    const int64_t x0 = r->nRegionMinX0, y0 = r->nRegionMinY0, x1 = r->nRegionMaxX1, y1 = r->nRegionMaxY1;
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;
    bool inside = true;
    if (p.x() < x0) p.setX(static_cast<int>(x0)), inside = false;
    if (p.y() < y0) p.setY(static_cast<int>(y0)), inside = false;
    if (p.x() > x1) p.setX(static_cast<int>(x1)), inside = false;
    if (p.y() > y1) p.setY(static_cast<int>(y1)), inside = false;
    point = p;
    return inside;
}

// Returns 0 outside, 1 inside, and 2 to 9 for the handles, row by row: the top three, the middle
// left and right, then the bottom three. The limits are in image pixels, so the handles grow on
// screen with the zoom.
int CVarloDICOMView::HitTestCropRect(const QPoint& client)
{
    if (HitTestTile(client) == 0 || !m_bCropShown) return 0;
    QPoint p = client;
    ClientToImageClamped(GetCurrentTile(), p);
    const int L = m_rcCrop.left, T = m_rcCrop.top, R = m_rcCrop.right, B = m_rcCrop.bottom;
    const int x = p.x(), y = p.y();
    if (x < L || x > R || y < T || y > B) return 0;
    // Handles reach inward only, as points outside the rectangle have already been refused. With L
    // = 100 and R = 200, the left handle covers 100 to 105, the right one 195 to 200, and the
    // middle one 147 to 152.
    const bool nearLeft = x <= L + 5, nearRight = x >= R - 5, nearTop = y <= T + 5, nearBottom = y >= B - 5;
    const int mx = L + (R - L) / 2, my = T + (B - T) / 2;
    const bool midX = x >= mx - 3 && x <= mx + 2, midY = y >= my - 3 && y <= my + 2;
    // On a small rectangle the zones overlap and the first match wins: if it is 4 pixels wide and
    // high, each point is near all four edges and the top-left corner is reported.
    if (nearLeft && nearTop) return 2;
    if (midX && nearTop) return 3;
    if (nearRight && nearTop) return 4;
    if (nearLeft && midY) return 5;
    if (nearRight && midY) return 6;
    if (nearLeft && nearBottom) return 7;
    if (midX && nearBottom) return 8;
    if (nearRight && nearBottom) return 9;
    return 1;
}

// Passes the request to the main frame, which updates the selection animation in all views;
// without a main frame nothing happens.
void CVarloDICOMView::UpdateToolPanes()
{
    if (IVLFrameShell* main = VLFrameShell()) main->UpdateSelectionAnimationInAllViews();
}
