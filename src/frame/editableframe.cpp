/*
 * Holds one frame's pixels, header changes, annotations, window and selections, and lets them be
 * changed and taken back. An edit is shown through SetImage and recorded through PushHistory; Undo
 * and Redo move an index over the recorded entries and show them through SetImage again, which
 * therefore records nothing itself. The layer and a history entry can point to the same image, so
 * code that deletes entries first finds out which image is shown. On-demand frames keep no image
 * history. Window settings and selection have separate undo paths, and the display bitmap is built
 * when asked for and dropped after a change of pixels or window.
 */
#include "frame/editableframe.h"
#include "dicom/dicomfile.h"
#include "dicom/planegeometry.h"
#include "frame/frameoptions.h"
#include "frame/pixelmap.h"
#include "imaging/mcimage.h"
#include <algorithm>
#include <limits>
#include <memory>

// Kept selections take these colours in turn from index 0, while overlay planes start at index 3.
// The order therefore decides what both look like on screen.
const std::array<MCKeptColor, 27> KeptSelectionColors = {{
    {255, 0, 255},   {255, 255, 0},   {0, 255, 255},   {255, 128, 255}, {255, 255, 128},
    {128, 255, 255}, {255, 255, 192}, {192, 255, 255}, {255, 192, 255}, {255, 192, 192},
    {192, 255, 192}, {192, 192, 255}, {255, 128, 128}, {128, 255, 128}, {128, 128, 255},
    {255, 0, 128},   {128, 255, 0},   {0, 128, 255},   {255, 0, 0},     {0, 255, 0},
    {0, 0, 255},     {192, 192, 0},   {0, 192, 192},   {192, 0, 192},   {192, 192, 128},
    {128, 192, 192}, {192, 128, 192},
}};

namespace {
// 32767 entries, so the last index is 32766 and still fits the 16-bit history index.
constexpr size_t kMaxHistory = std::numeric_limits<int16_t>::max();
}

// What is needed to carry the annotations over a geometry change in either direction. It hangs on
// the entry the change led to, not on the one it started from.
struct MCEditableFrame::AnnotationStep {
    MCPixelMap map;                                        // the entry before -> this entry
    std::unique_ptr<MCAnnotationList::History> otherSide;  // the annotations across the step
    uint64_t revision = 0;                                 // the list's state when it last crossed
};

// ---- construction -----------------------------------------------------------------------

MCEditableFrame::MCEditableFrame(CDicomFile* header, MCImage* image, int32_t frameIndex, bool onDemand)
    : m_nFrameIndex(frameIndex), m_pFileHeader(header), m_bOnDemand(onDemand)
{
    // An on-demand frame uses the file's header itself, not a copy; the destructor compares the
    // two pointers so that it does not delete a header it does not own. A negative frame index is
    // read as frame 0.
    if (onDemand && header) {
        m_pOwnHeader = header;
        m_pLayer = new MCFrameImage(header, static_cast<uint32_t>(std::max(0, frameIndex)));
    } else {
        // On-demand work needs a header. Without one the flag must be cleared before PushHistory
        // runs, as that records nothing while it is set.
        m_bOnDemand = false;
        // This copy keeps the header values as they were at the start. PushHistory takes the old
        // values from it when a change brings no "before" record.
        if (header)
            m_pOwnHeader = new CDicomHeader(*header);
        if (image) {
            PushHistory(image, nullptr);
            m_pLayer = new MCFrameImage(header, image, header && header->IsMonochrome1());
        }
    }
    if (m_pLayer)
        m_pLayer->m_strName = QStringLiteral("Background");
    // Comes after the layer is made, because the window state is also handed to the layer. With a
    // null image this does nothing.
    TakeImageFacts(image);
}

MCEditableFrame::MCEditableFrame(MCImage* image)
{
    if (image) {
        PushHistory(image, nullptr);
        m_pLayer = new MCFrameImage(nullptr, image, false);
        m_pLayer->m_strName = QStringLiteral("Background");
    }
    TakeImageFacts(image);
}

// Fills a frame that was built without pixels. It is refused once there is a layer or a history,
// and for on-demand frames; on false the image has not been stored, so it stays with the caller.
bool MCEditableFrame::TakeDecodedImage(MCImage* image)
{
    if (!image || m_pLayer || m_bOnDemand || !m_History.empty())
        return false;
    PushHistory(image, nullptr);
    m_pLayer = new MCFrameImage(m_pFileHeader, image, m_pFileHeader && m_pFileHeader->IsMonochrome1());
    m_pLayer->m_strName = QStringLiteral("Background");
    TakeImageFacts(image);
    return true;
}

void MCEditableFrame::TakeImageFacts(const MCImage* image)
{
    if (!image || !image->GetBlock())
        return;
    TakeImageFacts(image->GetWidth(), image->GetHeight(), MCImageHeader::Read(image->GetBlock()));
}

// Sets everything that depends on the image size and value range, and puts the window back to the
// image's own. The size must be stored first, since the font size is computed from the width.
void MCEditableFrame::TakeImageFacts(uint32_t width, uint32_t height, const MCImageHeader& h)
{
    m_nImageWidth = width;
    m_nImageHeight = height;
    m_Annotations.SetImageSize(m_nImageWidth, m_nImageHeight);
    m_Selection.Reset(static_cast<int32_t>(m_nImageWidth), static_cast<int32_t>(m_nImageHeight));
    m_Annotations.m_nFontSize = ComputeAnnotationFontSize();
    m_WindowLevel.nCenter = m_WindowLevel.nDefaultCenter = h.windowCenter;
    m_WindowLevel.nWidth = m_WindowLevel.nDefaultWidth = h.windowWidth;
    m_WindowLevel.nLowestCenter = h.minimum;
    m_WindowLevel.nHighestCenter = h.maximum;
    m_WindowLevel.nLowestWidth = 1;
    // The widest window is twice the value span plus one: minimum -1024 and maximum 3071 give 2 *
    // 4095 + 1 = 8191. The sum is done in 64 bits because a full 32-bit span would overflow; the
    // clamp also keeps the result at 1 or more if the maximum lies below the minimum.
    const int64_t highest = 2 * (int64_t(h.maximum) - h.minimum) + 1;
    m_WindowLevel.nHighestWidth = static_cast<int32_t>(std::clamp<int64_t>(highest, 1, INT32_MAX));
    if (m_pLayer)
        m_pLayer->SetWindowLevelState(m_WindowLevel);
}

MCEditableFrame::~MCEditableFrame()
{
    // The shown image may also stand in the history. If the layer owns it, the history loop passes
    // over it and leaves it to the layer, so it is not deleted twice. This has to be settled
    // before the layer is deleted.
    const MCImage* shown = m_pLayer ? m_pLayer->PeekImage() : nullptr;
    const bool layerOwnsShown = m_pLayer && m_pLayer->m_bOwnsImage && m_pLayer->m_pHeader;
    for (HistoryEntry& e : m_History)
        DeleteEntry(e, layerOwnsShown ? shown : nullptr);
    m_History.clear();
    delete m_pLayer;
    if (m_pOwnHeader != m_pFileHeader)
        delete m_pOwnHeader;
    DropZoomedSelection();
    ClearKeptSelections();
    ClearWindowLevelHistory();
    m_Annotations.ClearHistory();
}

// Frees what an entry owns, except the image given as keep. The entry is emptied afterwards so
// that no dangling pointers stay behind until the vector drops it.
void MCEditableFrame::DeleteEntry(HistoryEntry& e, const MCImage* keep)
{
    if (e.image != keep)
        delete e.image;
    delete e.record;
    delete e.step;
    e = HistoryEntry();
}

// ---- pixels and display -----------------------------------------------------------------

bool MCEditableFrame::SetImage(MCImage* image)
{
    if (!image)
        return false;
    MCImage* current = m_pLayer ? m_pLayer->PeekImage() : nullptr;
    if (current) {
        // The new pixels take over the palette and, at equal bit depth, the current window, so an
        // edit does not change how the image looks. At another depth the new image keeps its own
        // window values.
        image->SetPaletteIndex(current->GetPaletteIndex());
        if (current->GetBlock() && image->GetBlock() && current->GetBitsPerPixel() == image->GetBitsPerPixel()) {
            const MCImageHeader h = MCImageHeader::Read(current->GetBlock());
            SetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowCenter, h.windowCenter);
            SetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowWidth, h.windowWidth);
        }
    }
    if (!m_pLayer) {
        m_pLayer = new MCFrameImage(m_pFileHeader, image, m_pFileHeader && m_pFileHeader->IsMonochrome1());
        m_pLayer->m_strName = QStringLiteral("Background");
    } else {
        m_pLayer->ReplaceImage(image);
    }
    // The data set cannot encode the edit back yet, so an on-demand layer keeps it.
    if (m_bOnDemand && m_pFileHeader)
        m_pLayer->KeepImage();
    // Selection masks and outlines fit only one image size, so they go when the size changes. At
    // equal size they stay, which is why the geometry paths call EmptySelections themselves.
    if (image->GetWidth() != m_nImageWidth || image->GetHeight() != m_nImageHeight) {
        m_nImageWidth = image->GetWidth();
        m_nImageHeight = image->GetHeight();
        m_Annotations.SetImageSize(m_nImageWidth, m_nImageHeight);
        m_Selection.Reset(static_cast<int32_t>(m_nImageWidth), static_cast<int32_t>(m_nImageHeight));
        DropZoomedSelection();
        ClearKeptSelections();
    }
    DropDisplayBitmap();
    return true;
}

QImage* MCEditableFrame::GetDisplayBitmap()
{
    if (!m_pLayer)
        return nullptr;
    // Overlay planes are painted into the bitmap only when it has just been built. Later calls
    // return the same bitmap until DropDisplayBitmap forces a new one.
    if (!m_pLayer->GetDisplayBitmap()) {
        if (!m_pLayer->BuildDisplayBitmap())
            return nullptr;
        DrawOverlayPlanes(m_nFrameIndex);
    }
    return m_pLayer->GetDisplayBitmap();
}

void MCEditableFrame::DrawOverlayPlanes(int32_t frameIndex)
{
    if (!FrameDisplayOptions().bShowOverlays || !m_pLayer || !m_pFileHeader || !m_pLayer->GetFrameImage()
        || !m_pLayer->BuildDisplayBitmap())
        return;
    QImage* bitmap = m_pLayer->GetDisplayBitmap();
    const MCImage* image = m_pLayer->PeekImage();
    if (!bitmap || !image)
        return;
    const uint32_t iw = std::min<uint32_t>(image->GetWidth(), uint32_t(bitmap->width()));
    const uint32_t ih = std::min<uint32_t>(image->GetHeight(), uint32_t(bitmap->height()));
    int drawn = 0;
    // Overlay groups are the even numbers from 0x6000 to 0x6096. The search ends at the first
    // group without a type element, so planes behind a gap in the numbering are not reached.
    for (uint32_t g = 0x6000; g < 0x6098; g += 2) {
        const uint16_t group = uint16_t(g);
        const CDicomTag* type = m_pFileHeader->FindTag(group, 0x0040);
        if (!type)
            break;
        // DICOM pads text values to an even length, so the one-letter type for graphics usually
        // comes with a space.
        const QByteArray t = type->GetValueByteArray().toUpper();
        if (t != "G" && t != "G " && t != " G")
            continue;
        const CDicomTag* colTag = m_pFileHeader->FindTag(group, 0x0011);
        const CDicomTag* rowTag = m_pFileHeader->FindTag(group, 0x0010);
        const uint32_t columns = colTag ? colTag->GetUnsignedValue() : 0;
        const uint32_t rows = rowTag ? rowTag->GetUnsignedValue() : 0;
        if (columns > image->GetWidth() || rows > image->GetHeight())
            continue;
        const CDicomTag* origin = m_pFileHeader->FindTag(group, 0x0051);
        // The frame origin counts from 1 and frameIndex from 0: an origin of 3 belongs to index 2.
        // A plane without an origin is drawn on every frame.
        const int64_t planeFrame = origin ? int64_t(origin->GetIntValue()) - 1 : frameIndex;
        const CDicomTag* data = m_pFileHeader->FindTag(group, 0x3000);
        if (planeFrame != frameIndex || !data)
            continue;
        // Planes past the colour table keep its last colour.
        const MCKeptColor c = KeptSelectionColors[std::min<size_t>(3 + size_t(drawn), KeptSelectionColors.size() - 1)];
        ++drawn;
        const QRgb rgb = qRgb(c.r, c.g, c.b);
        const uint8_t* bits = data->GetData();
        // Only the bits the value holds are read.
        const uint64_t available = bits ? uint64_t(data->GetLength()) * 8 : 0;
        for (uint32_t row = 0; row < rows && row < ih; ++row) {
            auto* line = reinterpret_cast<QRgb*>(bitmap->scanLine(int(row)));
            for (uint32_t col = 0; col < columns; ++col) {
                // Overlay bits run on from row to row without padding, lowest bit of each byte
                // first. With 10 columns, row 1, column 3 is bit 13, that is byte 1, bit 5. The
                // index uses the plane's full column count even when the bitmap is narrower, or
                // the following rows would shift.
                const uint64_t m = uint64_t(row) * columns + col;
                if (m >= available)
                    goto nextPlane;
                if (col < iw && (bits[m >> 3] >> (m & 7)) & 1)
                    line[col] = rgb;
            }
        }
    nextPlane:;
    }
}

void MCEditableFrame::DropDisplayBitmap()
{
    if (m_pLayer)
        m_pLayer->DropDisplayBitmap();
}

void MCEditableFrame::ReleaseDecodedImage()
{
    if (m_pLayer && m_pLayer->m_pHeader && m_pLayer->m_bOwnsImage)
        m_pLayer->ReleaseImage();
}

// ---- image history -------------------------------------------------------------------------

void MCEditableFrame::PushHistory(MCImage* image, CDicomHeader* record, const CDicomHeader* before)
{
    if (m_bOnDemand) {
        // The function owns the record from the call on, so it is freed here although nothing is
        // stored.
        delete record;
        return;
    }
    // A new edit after an undo ends the redo branch. From here on the index points to the last
    // entry, or is -1 for an empty history, and the code below relies on that.
    TruncateRedoHistory();
    if (m_History.size() >= kMaxHistory) {
        // The count is 16 bits: the oldest step is given up.
        const MCImage* shown = m_pLayer ? m_pLayer->PeekImage() : nullptr;
        DeleteEntry(m_History.front(), shown);
        m_History.erase(m_History.begin());
        --m_nHistoryIndex;
    }
    HistoryEntry entry;
    entry.image = image;
    if (record) {
        entry.record = record;
        // Undo applies the record of the entry it arrives at, so the values from before this
        // change must be put into the previous entry. A record already there is added to, not
        // replaced.
        if (before && m_nHistoryIndex >= 0) {
            HistoryEntry& previous = m_History[size_t(m_nHistoryIndex)];
            if (!previous.record)
                previous.record = new CDicomHeader;
            for (const CDicomTag* t : before->GetTagList())
                if (t)
                    previous.record->InsertTagRaw(t);
        } else if (m_pOwnHeader && m_nHistoryIndex >= 0) {
            // Without "before" values, the old ones are looked up in the header copy made at
            // construction, for just the elements this change touches. If the previous entry
            // already has a record, that one stays as it is.
            HistoryEntry& previous = m_History[size_t(m_nHistoryIndex)];
            if (!previous.record) {
                // The values from before the change, for undoing it.
                previous.record = new CDicomHeader;
                for (const CDicomTag* t : record->GetTagList()) {
                    if (const CDicomTag* old = t ? m_pOwnHeader->FindTag(t->m_nGroup, t->m_nElement) : nullptr)
                        previous.record->InsertTagRaw(old);
                }
            }
        }
    } else if (m_nHistoryIndex >= 0 && m_History[size_t(m_nHistoryIndex)].record) {
        // A pixel edit without header changes carries on the record of the entry before it.
        // Arriving at this entry by undo or redo then sets the same header values again, whatever
        // a neighbouring entry had changed.
        entry.record = new CDicomHeader(*m_History[size_t(m_nHistoryIndex)].record);
    }
    m_History.push_back(entry);
    m_nHistoryIndex = static_cast<int16_t>(m_History.size() - 1);
}

// Shows and records an image whose pixels have moved, and takes the annotations along. The return
// value is how many annotations the mapping dropped. As in PushHistory, the record is used up in
// every case, also when the image is null.
int32_t MCEditableFrame::SetGeometryImage(MCImage* image, const MCPixelMap& map, CDicomHeader* record,
                                          const CDicomHeader* before)
{
    if (!image) {
        delete record;
        return 0;
    }
    auto step = std::make_unique<AnnotationStep>();
    step->map = map;
    int32_t dropped = 0;
    // The mapping comes before SetImage, which gives the annotation list the new image size. The
    // former annotations are kept in the step, so that undo can bring back even those that were
    // dropped.
    step->otherSide = m_Annotations.TakeMapped(map, &dropped);
    step->revision = m_Annotations.GetRevision();
    SetImage(image);
    EmptySelections();
    PushHistory(image, record, before);
    // The step is handed over only if the new image really became the current entry. For an
    // on-demand frame nothing was recorded, and the unique_ptr frees it.
    if (!m_bOnDemand && m_nHistoryIndex >= 0 && m_History[size_t(m_nHistoryIndex)].image == image)
        m_History[size_t(m_nHistoryIndex)].step = step.release();
    return dropped;
}

void MCEditableFrame::CrossAnnotationStep(AnnotationStep& step, bool back)
{
    // Untouched since the step: the annotations on the other side come back exactly, those the
    // step dropped included; after an edit the edited ones follow the pixels instead.
    if (step.otherSide && m_Annotations.GetRevision() == step.revision)
        step.otherSide = m_Annotations.Restore(std::move(step.otherSide));
    else
        step.otherSide = m_Annotations.TakeMapped(back ? step.map.Inverse() : step.map);
    // Both branches replace the annotation list, so the revision is read again. The next crossing
    // can then tell whether the user has edited in between.
    step.revision = m_Annotations.GetRevision();
}

void MCEditableFrame::EmptySelections()
{
    m_Selection.Reset(static_cast<int32_t>(m_nImageWidth), static_cast<int32_t>(m_nImageHeight));
    DropZoomedSelection();
    ClearKeptSelections();
}

void MCEditableFrame::ApplyHistoryEntry(const HistoryEntry& e)
{
    // The header values go into the file's header itself, not into the frame's copy. Entries
    // without a record leave the header alone.
    if (m_pFileHeader && e.record)
        for (const CDicomTag* t : e.record->GetTagList()) {
            if (!t)
                continue;
            // A geometry element without value stands for one the header did not hold.
            if (t->GetLength() == 0 && t->m_Items.empty() && IsPlaneGeometryElement(t->m_nGroup, t->m_nElement))
                m_pFileHeader->DeleteTag(t->m_nGroup, t->m_nElement);
            else
                m_pFileHeader->InsertTag(t);
        }
    SetImage(e.image);
}

void MCEditableFrame::Undo()
{
    if (m_bOnDemand || m_nHistoryIndex <= 0)
        return;
    // The step belongs to the entry being left, because it describes the way from the entry before
    // to this one. It has to be fetched before the index moves, and is crossed backwards.
    AnnotationStep* step = m_History[size_t(m_nHistoryIndex)].step;
    --m_nHistoryIndex;
    const HistoryEntry& e = m_History[size_t(m_nHistoryIndex)];
    if (!e.image)
        return;
    if (step)
        CrossAnnotationStep(*step, true);
    ApplyHistoryEntry(e);
    // A turned or mirrored image can have the same size as before, and SetImage would then leave
    // the old selections in place.
    if (step)
        EmptySelections();
}

void MCEditableFrame::Redo()
{
    if (m_bOnDemand || m_History.empty() || m_nHistoryIndex + 1 >= int32_t(m_History.size()))
        return;
    ++m_nHistoryIndex;
    const HistoryEntry& e = m_History[size_t(m_nHistoryIndex)];
    if (!e.image)
        return;
    // Going forward, the step is on the entry just reached, so it is read after the index has
    // moved; Undo does it the other way round.
    if (e.step)
        CrossAnnotationStep(*e.step, false);
    ApplyHistoryEntry(e);
    if (e.step)
        EmptySelections();
}

void MCEditableFrame::TruncateRedoHistory()
{
    if (m_bOnDemand || m_History.empty())
        return;
    const MCImage* shown = m_pLayer ? m_pLayer->PeekImage() : nullptr;
    // With five entries and index 2, entries 3 and 4 are freed and three remain. An image that is
    // still on display is spared even if its entry goes. At index -1 the whole list is cleared.
    for (size_t i = size_t(m_nHistoryIndex + 1); i < m_History.size(); ++i)
        DeleteEntry(m_History[i], shown);
    m_History.resize(size_t(m_nHistoryIndex + 1));
    if (m_nHistoryIndex == -1)
        m_History.shrink_to_fit();
}

void MCEditableFrame::ResetHistory()
{
    if (m_bOnDemand)
        return;
    MCImage* shown = m_pLayer ? m_pLayer->PeekImage() : nullptr;
    for (HistoryEntry& e : m_History)
        DeleteEntry(e, shown);
    m_History.clear();
    // Must be -1 before PushHistory, which otherwise would read the previous entry from the empty
    // list. The shown image outlives the loop and becomes the only entry, without a header record.
    m_nHistoryIndex = -1;
    if (shown)
        PushHistory(shown, nullptr);
}

// ---- window/level ---------------------------------------------------------------------------

void MCEditableFrame::SetWindowLevel(int32_t center, int32_t width)
{
    // The first call stores the starting window as entry 0, so there is something to go back to.
    // The new window is not stored here; that takes a PushWindowLevelHistory call after the
    // change.
    if (m_WLHistory.empty())
        PushWindowLevelHistory();
    if (!m_pLayer)
        return;
    if (center == m_pLayer->m_WindowLevel.nCenter && width == m_pLayer->m_WindowLevel.nWidth)
        return;
    // Centre and width are checked separately, and a value out of range is ignored, not clamped.
    // With centres from -1024 to 3071, a request for centre 5000 and width 400 changes only the
    // width.
    if (center >= m_WindowLevel.nLowestCenter && center <= m_WindowLevel.nHighestCenter)
        m_WindowLevel.nCenter = center;
    if (width >= m_WindowLevel.nLowestWidth && width <= m_WindowLevel.nHighestWidth)
        m_WindowLevel.nWidth = width;
    m_pLayer->SetWindowLevelState(m_WindowLevel);
    DropDisplayBitmap();
    if (m_pLayer->m_pHeader && m_pLayer->m_bOwnsImage)
        m_pLayer->ReleaseImage();
}

void MCEditableFrame::PushWindowLevelHistory()
{
    TruncateWindowLevelRedo();
    // The entry is a copy of the current state, so later window changes do not alter it.
    m_WLHistory.push_back(new MCWindowLevelState(m_WindowLevel));
    m_nWLIndex = static_cast<int32_t>(m_WLHistory.size() - 1);
}

void MCEditableFrame::TruncateWindowLevelRedo()
{
    if (m_WLHistory.empty())
        return;
    for (size_t i = size_t(m_nWLIndex + 1); i < m_WLHistory.size(); ++i)
        delete m_WLHistory[i];
    m_WLHistory.resize(size_t(m_nWLIndex + 1));
    if (m_nWLIndex == -1)
        m_WLHistory.shrink_to_fit();
}

bool MCEditableFrame::RedoWindowLevel()
{
    if (m_WLHistory.empty() || m_nWLIndex + 1 >= int32_t(m_WLHistory.size()))
        return false;
    ++m_nWLIndex;
    const MCWindowLevelState s = *m_WLHistory[size_t(m_nWLIndex)];
    // Does not disturb the history: SetWindowLevel pushes only into an empty list, and this one
    // holds at least the entry just read. Only centre and width are taken from the stored state.
    SetWindowLevel(s.nCenter, s.nWidth);
    return true;
}

bool MCEditableFrame::UndoWindowLevel()
{
    // Entry 0 is the starting window, so there is nothing to undo once the index is there.
    if (m_WLHistory.empty() || m_nWLIndex <= 0)
        return false;
    --m_nWLIndex;
    const MCWindowLevelState s = *m_WLHistory[size_t(m_nWLIndex)];
    SetWindowLevel(s.nCenter, s.nWidth);
    return true;
}

void MCEditableFrame::ClearWindowLevelHistory()
{
    for (MCWindowLevelState* s : m_WLHistory)
        delete s;
    m_WLHistory.clear();
    m_WLHistory.shrink_to_fit();
    m_nWLIndex = -1;
}

// ---- selection --------------------------------------------------------------------------------

void MCEditableFrame::DropZoomedSelection()
{
    // The selection methods below call this before they touch the selection, so that no zoomed
    // form of an older shape stays in use. Setting the pointer to null makes repeated calls
    // harmless.
    delete m_pZoomedSelection;
    m_pZoomedSelection = nullptr;
}

void MCEditableFrame::SelectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    DropZoomedSelection();
    m_Selection.SetEllipse(cx, cy, rx, ry);
}

void MCEditableFrame::SelectWandArea(const uint8_t* mask, int32_t x, int32_t y)
{
    DropZoomedSelection();
    m_Selection.SetWandArea(mask, x, y);
}

void MCEditableFrame::SelectMaskArea(const uint8_t* mask)
{
    DropZoomedSelection();
    m_Selection.SetMaskArea(mask);
}

void MCEditableFrame::AddWandArea(const uint8_t* mask, int32_t x, int32_t y)
{
    DropZoomedSelection();
    m_Selection.AddWandArea(mask, x, y);
}

bool MCEditableFrame::IntersectWandArea(const uint8_t* mask, int32_t x, int32_t y)
{
    DropZoomedSelection();
    return m_Selection.IntersectWandArea(mask, x, y);
}

bool MCEditableFrame::SubtractWandArea(const uint8_t* mask, int32_t x, int32_t y)
{
    DropZoomedSelection();
    return m_Selection.SubtractWandArea(mask, x, y);
}

void MCEditableFrame::AddEllipseToSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    DropZoomedSelection();
    m_Selection.AddEllipse(cx, cy, rx, ry);
}

bool MCEditableFrame::IntersectSelectionWithEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    DropZoomedSelection();
    return m_Selection.IntersectEllipse(cx, cy, rx, ry);
}

bool MCEditableFrame::SubtractEllipseFromSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry)
{
    DropZoomedSelection();
    return m_Selection.SubtractEllipse(cx, cy, rx, ry);
}

void MCEditableFrame::ExpandSelection(int32_t n)
{
    DropZoomedSelection();
    m_Selection.Expand(n);
}

void MCEditableFrame::SurroundSelection(int32_t n)
{
    DropZoomedSelection();
    // Turns the selection into a ring of width n around its old shape: copy the shape, expand the
    // selection, then take the copy away again. The copy belongs to this method and is deleted at
    // the end.
    MCRegion* copy = m_Selection.Snapshot();
    if (!copy)
        return;
    m_Selection.Expand(n);
    // Removes the snapshot of the expanded shape, which is only an intermediate state, so that
    // undo does not stop at it.
    m_Selection.DropLastSnapshot();
    // The old selection goes by its mask: the outline of a curved shape is a
    // list of edge pixels, not a polygon that could be filled again.
    if (copy->mask && copy->GridBytes() == m_Selection.GridBytes())
        m_Selection.SubtractMaskArea(copy->mask);
    else
        m_Selection.SubtractRegion(copy);
    delete copy;
}

bool MCEditableFrame::UndoSelection()
{
    DropZoomedSelection();
    if (m_Selection.currentSnapshot < 0)
        return false;
    return m_Selection.UndoSelection();
}

bool MCEditableFrame::RedoSelection()
{
    DropZoomedSelection();
    // With three snapshots the last index is 2, so redo is refused from there on.
    if (m_Selection.snapshotCount == 0 || m_Selection.currentSnapshot >= m_Selection.snapshotCount - 1)
        return false;
    return m_Selection.RedoSelection();
}

void MCEditableFrame::InvertSelection()
{
    DropZoomedSelection();
    // An empty selection stays empty; it is not inverted into the whole image.
    if (m_Selection.pixelCount <= 0 || !m_Selection.mask)
        return;
    m_Selection.Invert();
}

// ---- kept selections ----------------------------------------------------------------------------

void MCEditableFrame::AddKeptSelection(MCRegion* region)
{
    if (!region)
        return;
    // The frame now owns the region and deletes it on removal or clearing.
    m_KeptSelections.push_back(region);
    // The colour follows from the number of regions held: the 28th starts again with the first. It
    // is packed with red in the lowest byte, so {255, 255, 0} becomes 0x00FFFF.
    const MCKeptColor c = KeptSelectionColors[(m_KeptSelections.size() - 1) % KeptSelectionColors.size()];
    region->outlineColor = uint32_t(c.r) | (uint32_t(c.g) << 8) | (uint32_t(c.b) << 16);
}

void MCEditableFrame::RemoveKeptSelection(int32_t index)
{
    if (index < 0 || index >= GetKeptSelectionCount())
        return;
    delete m_KeptSelections[size_t(index)];
    // Later regions move down by one index but keep the colour they were given.
    m_KeptSelections.erase(m_KeptSelections.begin() + index);
}

void MCEditableFrame::ClearKeptSelections()
{
    for (MCRegion* r : m_KeptSelections)
        delete r;
    m_KeptSelections.clear();
}

void MCEditableFrame::SeparateSelection()
{
    // Splits the selection into its connected parts and keeps each as a region of its own. All
    // work is done on a copy, so the selection itself does not change.
    MCRegion* copy = m_Selection.Snapshot();
    if (!copy)
        return;
    // Selected cells may hold different non-zero values; they are set to one value before the
    // search for connected parts.
    if (copy->mask)
        for (size_t i = 0; i < copy->GridBytes(); ++i)
            if (copy->mask[i])
                copy->mask[i] = kRegionInside;
    MCRegion* part = copy->NextComponent(nullptr);
    while (part) {
        // The search goes on from the current part, so the next one must be fetched before this
        // one is deleted or handed over. Parts of fewer than 16 pixels are discarded.
        MCRegion* next = copy->NextComponent(part);
        if (part->pixelCount >= 16)
            AddKeptSelection(part);
        else
            delete part;
        part = next;
    }
    delete copy;
}

uint32_t MCEditableFrame::ComputeAnnotationFontSize() const
{
    const MCFrameDisplayOptions& o = FrameDisplayOptions();
    // A type or factor of 0 means the fixed height from the options. The check also keeps the
    // division below from dividing by zero.
    if (o.nFontSizeType == 0 || o.nFontSizeFactor == 0)
        return static_cast<uint32_t>(o.nAnnoHeight);
    const double x = double(m_nImageWidth) / o.nFontSizeFactor;
    if (x <= 1)
        return 1;
    if (x >= 96)
        return 96;
    // Rounds up to the next size in the table: a width of 512 with factor 40 gives 12.8, and the
    // upper end of the interval around it is taken. The 12 after the loop applies only if no
    // interval holds the value.
    for (size_t i = 0; i + 1 < AnnotationFontSizes.size(); ++i)
        if (AnnotationFontSizes[i] <= x && x <= AnnotationFontSizes[i + 1])
            return static_cast<uint32_t>(AnnotationFontSizes[i + 1]);
    return 12;
}
