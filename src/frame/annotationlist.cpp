/*
 * Keeps a frame's annotations as a chain of owned snapshots and moves a current pointer along it.
 * An edit goes through CopyCurrent, changes the copies and hands them to PushState, which drops
 * the redo tail, appends the array and makes it current; undo and redo then move only m_nIndex and
 * m_pCurrent. Code that frees arrays first asks whether m_pCurrent is one of the snapshots, or the
 * same array would be deleted twice. TakeMapped and Restore swap the whole chain, so a geometry
 * change can be undone with its history.
 */
#include "frame/annotationlist.h"
#include "frame/frameoptions.h"
#include "frame/pixelmap.h"
#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace {
// m_nIndex and GetStateCount are int16_t, so a list holds at most 32767 snapshots and the highest
// index is 32766.
constexpr size_t kMaxSnapshots = std::numeric_limits<int16_t>::max();

// Program-wide, so that no two states of any list ever share a number.
uint64_t NextRevision()
{
    // Atomic, so lists used on different threads cannot draw the same number. The first one handed
    // out is 1, which leaves 0 to a list whose history was never changed.
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

// The fraction is cut off, not rounded: a label 13 pixels high gives 15.6 and so a width of 15.
int32_t LabelQuadWidth(int32_t h) { return static_cast<int32_t>(1.2 * h); }

bool IsTwoPointLine(const MCAnnotationObject* o)
{
    return (o->m_nType == kAnnotationArrow || o->m_nType == kAnnotationDistance) && o->GetPointCount() == 2;
}

// The label's size is measured by the caller. The rectangle starts at 0, 0 and so records only an
// extent; where the label stands is not set here.
void SetLabelExtent(MCAnnotationObject* o, int32_t w, int32_t h)
{
    o->m_rcText = {0, 0, w, h};
    // The hit area of a two-point line is as wide as its label is high, so it goes stale whenever
    // the height changes. Other types keep the quad they have.
    if (IsTwoPointLine(o))
        MCAnnotationObject::ComputeLineQuad(o->m_Points[0], o->m_Points[1], LabelQuadWidth(h), o->m_HitQuad);
}
}  // namespace

MCAnnotationList::~MCAnnotationList() { ClearHistory(); }

void MCAnnotationList::DeleteObjects(Objects* array)
{
    if (!array)
        return;
    for (MCAnnotationObject* o : *array)
        delete o;
    delete array;
}

// Compares array addresses, not contents. True means the snapshot list owns the array, so it must
// not be deleted through m_pCurrent as well.
bool MCAnnotationList::IsSnapshotArray(const Objects* array) const
{
    for (const Objects* s : m_Snapshots)
        if (s == array)
            return true;
    return false;
}

// The copies keep their ids, so one object can be followed through the snapshots by its id. The
// caller owns them until PushState takes them.
MCAnnotationList::Objects MCAnnotationList::CopyCurrent(bool extraSlot) const
{
    Objects copies;
    copies.reserve(static_cast<size_t>(GetCount()) + (extraSlot ? 1 : 0));
    for (int32_t i = 0; i < GetCount(); ++i)
        copies.push_back(new MCAnnotationObject(GetAt(i)));
    return copies;
}

// ---- history -------------------------------------------------------------------------

bool MCAnnotationList::PushState(Objects&& objects)
{
    // The redo tail goes first, so that the new snapshot lands right behind the current one. With
    // 5 snapshots and index 2, numbers 3 and 4 are freed and the new one becomes number 3.
    TruncateRedoStates();
    if (m_Snapshots.size() >= kMaxSnapshots) {
        // The count is 16 bits: the oldest step is given up.
        Objects* oldest = m_Snapshots.front();
        if (oldest != m_pCurrent)
            DeleteObjects(oldest);
        m_Snapshots.erase(m_Snapshots.begin());
        --m_nIndex;
    }
    Objects* array = new (std::nothrow) Objects(std::move(objects));
    // When the allocation fails no constructor has run, so objects still holds the pointers and
    // they are freed here. PushState owns them whether it succeeds or not; a caller must not touch
    // them after false.
    if (!array) {
        for (MCAnnotationObject* o : objects)
            delete o;
        objects.clear();
        return false;
    }
    // Growing the vector can throw; the array is not yet in the list then, so it has to be freed
    // here.
    try {
        m_Snapshots.push_back(array);
    } catch (...) {
        DeleteObjects(array);
        return false;
    }
    m_nIndex = static_cast<int16_t>(m_Snapshots.size() - 1);
    m_pCurrent = array;
    m_nRevision = NextRevision();
    return true;
}

void MCAnnotationList::TruncateRedoStates()
{
    // With index -1, after undoing past the first snapshot, the loop starts at 0 and drops them
    // all.
    for (size_t i = static_cast<size_t>(m_nIndex + 1); i < m_Snapshots.size(); ++i) {
        if (m_Snapshots[i] != m_pCurrent)
            DeleteObjects(m_Snapshots[i]);
        else
            m_pCurrent = nullptr;   // cannot happen in practice; never leave it dangling
        m_Snapshots[i] = nullptr;
    }
    TruncateHistory();
}

// Only shortens the vector to m_nIndex + 1 entries and frees no objects. TruncateRedoStates has to
// delete the arrays behind the index before calling it.
void MCAnnotationList::TruncateHistory()
{
    if (m_Snapshots.empty())
        return;
    m_nRevision = NextRevision();
    m_Snapshots.resize(static_cast<size_t>(m_nIndex + 1));
    if (m_nIndex == -1)
        m_Snapshots.shrink_to_fit();
}

// At the newest snapshot nothing happens. From index -1 it goes to the first one. The revision
// stays, since no object changes.
void MCAnnotationList::RedoState()
{
    if (m_nIndex + 1 < static_cast<int32_t>(m_Snapshots.size())) {
        ++m_nIndex;
        m_pCurrent = m_Snapshots[static_cast<size_t>(m_nIndex)];
    }
}

// From index 0 this goes to -1 with no current array: the empty list before the first edit. A
// further call leaves it there.
void MCAnnotationList::UndoState()
{
    m_pCurrent = nullptr;
    if (m_nIndex >= 0)
        --m_nIndex;
    if (m_nIndex >= 0)
        m_pCurrent = m_Snapshots[static_cast<size_t>(m_nIndex)];
}

// Ownership of m_pCurrent has to be settled while m_Snapshots is still filled; afterwards the
// comparison would find nothing.
void MCAnnotationList::ClearHistory()
{
    if (m_pCurrent && !IsSnapshotArray(m_pCurrent))
        DeleteObjects(m_pCurrent);
    m_pCurrent = nullptr;
    for (Objects* s : m_Snapshots)
        DeleteObjects(s);
    m_Snapshots.clear();
    m_Snapshots.shrink_to_fit();
    m_nIndex = -1;
    m_nRevision = NextRevision();
}

// m_nIndex stays where it is, so a following UndoState goes to the snapshot before it, and a
// following edit starts from no objects and is pushed behind it.
void MCAnnotationList::FreeItems()
{
    m_nRevision = NextRevision();
    if (m_pCurrent && !IsSnapshotArray(m_pCurrent))
        DeleteObjects(m_pCurrent);
    m_pCurrent = nullptr;
}

// The current array is usually one of the snapshots and is then already freed by the loop. It is
// deleted separately only when no snapshot holds it.
MCAnnotationList::History::~History()
{
    bool currentIsSnapshot = false;
    for (Objects* s : snapshots) {
        currentIsSnapshot = currentIsSnapshot || s == current;
        DeleteObjects(s);
    }
    if (!currentIsSnapshot)
        DeleteObjects(current);
}

// Hands over ownership of all arrays. The list keeps its image size and revision, which the
// callers then set.
std::unique_ptr<MCAnnotationList::History> MCAnnotationList::TakeHistory()
{
    auto old = std::make_unique<History>();
    old->snapshots = std::move(m_Snapshots);
    old->current = m_pCurrent;
    old->index = m_nIndex;
    old->imageWidth = m_nImageWidth;
    old->imageHeight = m_nImageHeight;
    old->revision = m_nRevision;
    // A moved-from vector has no promised content, so it is emptied explicitly before reuse.
    m_Snapshots.clear();
    m_pCurrent = nullptr;
    m_nIndex = -1;
    return old;
}

// Copies are mapped rather than the objects themselves, so the returned history stays complete and
// can go back through Restore.
std::unique_ptr<MCAnnotationList::History> MCAnnotationList::TakeMapped(const MCPixelMap& map, int32_t* dropped)
{
    std::unique_ptr<History> old = TakeHistory();
    int32_t lost = 0;
    auto mapped = [&](const Objects* from) {
        auto* to = new Objects;
        to->reserve(from->size());
        for (const MCAnnotationObject* o : *from) {
            auto* c = new MCAnnotationObject(o);
            if (c->FollowPixels(map)) {
                to->push_back(c);
            } else {
                delete c;
                // An object usually has a copy in several snapshots; counting only those of the
                // current array reports it once.
                lost += from == old->current ? 1 : 0;
            }
        }
        return to;
    };
    bool currentIsSnapshot = false;
    m_Snapshots.reserve(old->snapshots.size());
    for (const Objects* s : old->snapshots) {
        m_Snapshots.push_back(mapped(s));
        if (s == old->current) {
            m_pCurrent = m_Snapshots.back();
            currentIsSnapshot = true;
        }
    }
    // A current array outside the snapshots would otherwise be lost in the swap, so it is mapped
    // on its own.
    if (old->current && !currentIsSnapshot)
        m_pCurrent = mapped(old->current);
    // Each snapshot has exactly one mapped counterpart in the same order, so the old index still
    // fits.
    m_nIndex = old->index;
    m_nImageWidth = static_cast<uint32_t>(std::max(0, map.width));
    m_nImageHeight = static_cast<uint32_t>(std::max(0, map.height));
    m_nRevision = NextRevision();
    if (dropped)
        *dropped = lost;
    return old;
}

std::unique_ptr<MCAnnotationList::History> MCAnnotationList::Restore(std::unique_ptr<History> saved)
{
    if (!saved)
        return nullptr;
    std::unique_ptr<History> old = TakeHistory();
    m_Snapshots = std::move(saved->snapshots);
    // saved is destroyed on return, and its destructor deletes what it still holds. Emptying it
    // here and below is what completes the transfer.
    saved->snapshots.clear();
    m_pCurrent = saved->current;
    saved->current = nullptr;
    m_nIndex = saved->index;
    // The same snapshots on both sides: a step through them since stays.
    const bool stepped = m_Snapshots.size() == old->snapshots.size() && old->index != saved->index &&
                         (old->index < 0 || old->current == old->snapshots[size_t(old->index)]);
    // Suppose the history was taken at index 4 of 5 and the list has since been undone to 2: it
    // continues at snapshot 2 of the restored set, and the undo is not lost.
    if (stepped) {
        m_nIndex = old->index;
        m_pCurrent = m_nIndex >= 0 ? m_Snapshots[size_t(m_nIndex)] : nullptr;
    }
    m_nImageWidth = saved->imageWidth;
    m_nImageHeight = saved->imageHeight;
    m_nRevision = saved->revision;
    return old;
}

// A smaller width or height drops the history, since its geometry may lie outside the new image.
// Growing keeps it; then only the objects of the current list take the new size, without a new
// snapshot.
void MCAnnotationList::SetImageSize(uint32_t width, uint32_t height)
{
    if (width < m_nImageWidth || height < m_nImageHeight)
        ClearHistory();
    m_nImageWidth = width;
    m_nImageHeight = height;
    for (int32_t i = 0; i < GetCount(); ++i) {
        MCAnnotationObject* o = GetAt(i);
        o->m_nImageWidth = static_cast<int32_t>(width);
        o->m_nImageHeight = static_cast<int32_t>(height);
        // A font size of 0 means not yet worked out. It is computed after the image size is set,
        // because the automatic size is relative to the image.
        if (o->m_nFontSize == 0)
            o->UpdateFontSize();
    }
}

// ---- adding ---------------------------------------------------------------------------

void MCAnnotationList::ApplyNewObject(MCAnnotationObject* o)
{
    o->m_nImageWidth = static_cast<int32_t>(m_nImageWidth);
    o->m_nImageHeight = static_cast<int32_t>(m_nImageHeight);
    // An arrow keeps the size its constructor gave it. For the others the list's size may be 0,
    // which the callers then replace through UpdateFontSize.
    if (o->m_nType != kAnnotationArrow)
        o->m_nFontSize = static_cast<int32_t>(m_nFontSize);
}

MCAnnotationObject* MCAnnotationList::AddText(const QString& text)
{
    Objects copies = CopyCurrent(true);
    auto* o = new MCAnnotationObject(kAnnotationText);
    o->SetFont(FrameDisplayOptions().strAnnoCharFont, 0.0, o->m_nColor);
    // SetText refuses a null string, so a null text is turned into an empty one that is not null.
    o->SetText(text.isNull() ? QString("") : text);
    ApplyNewObject(o);
    if (o->m_nFontSize == 0)
        o->UpdateFontSize();
    copies.push_back(o);
    // A failed PushState has already deleted the new object with the other copies, so its pointer
    // must not be returned.
    return PushState(std::move(copies)) ? o : nullptr;
}

MCAnnotationObject* MCAnnotationList::AddArrow(QPoint p0, QPoint p1)
{
    Objects copies = CopyCurrent(true);
    auto* o = new MCAnnotationObject(kAnnotationArrow);
    ApplyNewObject(o);
    o->SetPoint(0, p0);
    o->SetPoint(1, p1);
    if (o->m_nFontSize == 0)
        o->UpdateFontSize();
    copies.push_back(o);
    return PushState(std::move(copies)) ? o : nullptr;
}

// The label is the length in image pixels, rounded to a whole number before formatting: from 0, 0
// to 3, 4 it reads 5.00, and from 0, 0 to 1, 1 it reads 1.00.
MCAnnotationObject* MCAnnotationList::AddDistance(QPoint p0, QPoint p1)
{
    Objects copies = CopyCurrent(true);
    auto* o = new MCAnnotationObject(kAnnotationDistance);
    ApplyNewObject(o);
    if (o->m_nFontSize == 0)
        o->UpdateFontSize();
    // The label comes first: the hit area's width follows its height.
    o->SetText(QString::number(PointDistance(p0, p1), 'f', 2));
    o->SetPoint(0, p0);
    o->SetPoint(1, p1);
    copies.push_back(o);
    return PushState(std::move(copies)) ? o : nullptr;
}

// Point 0 is the vertex and points 1 and 2 end the two rays; SetSelectedVertices fills the same
// order. No label text is set here.
MCAnnotationObject* MCAnnotationList::AddAngle(QPoint vertex, QPoint p1, QPoint p2)
{
    Objects copies = CopyCurrent(true);
    auto* o = new MCAnnotationObject(kAnnotationAngle);
    ApplyNewObject(o);
    if (o->m_nFontSize == 0)
        o->UpdateFontSize();
    o->SetPoint(0, vertex);
    o->SetPoint(1, p1);
    o->SetPoint(2, p2);
    copies.push_back(o);
    return PushState(std::move(copies)) ? o : nullptr;
}

// The pasted object becomes the only selected one, so that the SetSelected calls act on it alone.
// It keeps the id of its source.
void MCAnnotationList::AddCopy(const MCAnnotationObject& object)
{
    Objects copies = CopyCurrent(true);
    for (MCAnnotationObject* c : copies)
        c->m_bSelected = false;
    auto* o = new MCAnnotationObject(&object);
    o->m_bSelected = true;
    copies.push_back(o);
    PushState(std::move(copies));
}

// ---- finding ---------------------------------------------------------------------------

MCAnnotationObject* MCAnnotationList::HitTest(QPoint p) const
{
    // Where hit areas overlap, the object added first wins.
    for (int32_t i = 0; i < GetCount(); ++i)
        if (GetAt(i)->HitTest(p))
            return GetAt(i);
    return nullptr;
}

// 0 stands for no hit; the annotation types start at 1.
int32_t MCAnnotationList::HitTestType(QPoint p) const
{
    const MCAnnotationObject* o = HitTest(p);
    return o ? o->m_nType : 0;
}

// ---- changing ---------------------------------------------------------------------------

template <class Change>
void MCAnnotationList::ChangeSelected(Change change)
{
    // The selection flag is copied with the objects, so it can be tested on the copies.
    Objects copies = CopyCurrent(false);
    for (MCAnnotationObject* c : copies)
        if (c->m_bSelected)
            change(c);
    // Pushed even when nothing was selected, which makes an undo step without a visible change.
    PushState(std::move(copies));
}

// Deletes the copies with this id; the earlier snapshot keeps its own, so undo brings the object
// back. An unknown id still pushes a snapshot.
void MCAnnotationList::Remove(int32_t id)
{
    Objects copies = CopyCurrent(false);
    Objects kept;
    kept.reserve(copies.size());
    for (MCAnnotationObject* c : copies) {
        if (c->m_nId == id)
            delete c;
        else
            kept.push_back(c);
    }
    // Only the last remaining object ends up selected: removing the second of three leaves the
    // first unselected and the third selected.
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i]->m_bSelected = i + 1 == kept.size();
    PushState(std::move(kept));
}

void MCAnnotationList::ReplaceSelected(const MCAnnotationObject& edited, int32_t w, int32_t h)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        // Assign leaves out the id and the ultrasound region, so both are carried over separately.
        // The label extent comes last, because Assign brings the rectangle and hit area of the
        // edited object.
        c->Assign(edited);
        c->m_nId = edited.m_nId;
        c->m_nUSRegion = edited.m_nUSRegion;
        SetLabelExtent(c, w, h);
    });
}

// The values replace the old offset and are not added to it.
void MCAnnotationList::SetSelectedOffset(int32_t x, int32_t y)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        c->m_nOffsetX = x;
        c->m_nOffsetY = y;
    });
}

void MCAnnotationList::SetSelectedEnds(QPoint p0, QPoint p1)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        c->SetPoint(0, p0);
        c->SetPoint(1, p1);
    });
}

void MCAnnotationList::SetSelectedVertices(QPoint p0, QPoint p1, QPoint p2)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        c->SetPoint(0, p0);
        c->SetPoint(1, p1);
        c->SetPoint(2, p2);
    });
}

void MCAnnotationList::SetSelectedFontFace(const QString& face, int32_t w, int32_t h)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        // Arrows have no font, so only their extent changes. The face name is cut to the 255
        // characters the font may hold.
        if (c->m_pFont)
            c->m_pFont->m_strFaceName = face.left(MCAnnotationFont::kMaxFaceLength);
        SetLabelExtent(c, w, h);
    });
}

void MCAnnotationList::SetSelectedFontSize(int32_t size, int32_t w, int32_t h)
{
    ChangeSelected([&](MCAnnotationObject* c) {
        c->m_nFontSize = size;
        SetLabelExtent(c, w, h);
    });
}

void MCAnnotationList::SetSelectedColor(uint32_t color)
{
    ChangeSelected([&](MCAnnotationObject* c) { c->m_nColor = color; });
}
