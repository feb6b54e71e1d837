#pragma once
// The annotations and measurements of one frame with their undo history: a
// list of whole-list snapshots. No edit changes an object in place; each one
// copies the current objects, changes the copies and pushes them as the next
// snapshot, which becomes the current list.
#include "frame/annotation.h"
#include <cstdint>
#include <memory>
#include <vector>

struct MCPixelMap;

class MCAnnotationList {
public:
    using Objects = std::vector<MCAnnotationObject*>;

    MCAnnotationList() = default;
    ~MCAnnotationList();
    MCAnnotationList(const MCAnnotationList&) = delete;
    MCAnnotationList& operator=(const MCAnnotationList&) = delete;

    // The current objects (owned by the current snapshot).
    int32_t GetCount() const { return m_pCurrent ? static_cast<int32_t>(m_pCurrent->size()) : 0; }
    MCAnnotationObject* GetAt(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? (*m_pCurrent)[static_cast<size_t>(index)] : nullptr;
    }

    // Adding: the new object (owned by the list) or null; one snapshot each.
    MCAnnotationObject* AddText(const QString& text);
    MCAnnotationObject* AddArrow(QPoint p0, QPoint p1);
    MCAnnotationObject* AddDistance(QPoint p0, QPoint p1);
    MCAnnotationObject* AddAngle(QPoint vertex, QPoint p1, QPoint p2);
    void AddCopy(const MCAnnotationObject& object);

    MCAnnotationObject* HitTest(QPoint p) const;
    int32_t HitTestType(QPoint p) const;

    // Changing: one snapshot each.
    void Remove(int32_t id);
    void ReplaceSelected(const MCAnnotationObject& edited, int32_t textWidth, int32_t textHeight);
    void SetSelectedOffset(int32_t x, int32_t y);
    void SetSelectedEnds(QPoint p0, QPoint p1);
    void SetSelectedVertices(QPoint p0, QPoint p1, QPoint p2);
    void SetSelectedFontFace(const QString& face, int32_t textWidth, int32_t textHeight);
    void SetSelectedFontSize(int32_t size, int32_t textWidth, int32_t textHeight);
    void SetSelectedColor(uint32_t color);

    // History. PushState takes the objects.
    bool PushState(Objects&& objects);
    void RedoState();
    // The document's Undo: the list is emptied, the index steps back, and the
    // snapshot there (if any) becomes current.
    void UndoState();
    void TruncateRedoStates();
    void TruncateHistory();
    void ClearHistory();
    int16_t GetStateCount() const { return static_cast<int16_t>(m_Snapshots.size()); }
    int16_t GetStateIndex() const { return m_nIndex; }

    // The whole history as one piece, for a geometry change of the pixels that can be undone.
    struct History;
    // Every snapshot is replaced by copies whose objects follow map onto its new grid; an object
    // that cannot follow is left out (dropped counts those of the current list). Returns the
    // history as it was.
    std::unique_ptr<History> TakeMapped(const MCPixelMap& map, int32_t* dropped = nullptr);
    // Puts a taken history back (at the snapshot now current, when both hold as many); returns
    // the one it replaces.
    std::unique_ptr<History> Restore(std::unique_ptr<History> saved);
    // Names the objects and snapshots of the history: every change of them gives a number never
    // used before (stepping through the snapshots does not), and a restored history takes its
    // own back.
    uint64_t GetRevision() const { return m_nRevision; }

    void SetImageSize(uint32_t width, uint32_t height);
    // Empties the current list. Objects held by a snapshot stay with it; only
    // objects that no snapshot holds are deleted.
    void FreeItems();

    uint32_t m_nImageWidth = 0;
    uint32_t m_nImageHeight = 0;
    uint32_t m_nFontSize = 0;

private:
    // Deep copies of the current objects, with room for one more when asked.
    Objects CopyCurrent(bool extraSlot) const;
    void ApplyNewObject(MCAnnotationObject* object);
    bool IsSnapshotArray(const Objects* array) const;
    static void DeleteObjects(Objects* array);
    // The history moved out, the list left empty.
    std::unique_ptr<History> TakeHistory();
    template <class Change>
    void ChangeSelected(Change change);

    Objects* m_pCurrent = nullptr;      // one of the snapshots' arrays, or none
    std::vector<Objects*> m_Snapshots;  // owned, oldest first
    int16_t m_nIndex = -1;
    uint64_t m_nRevision = 0;
};

struct MCAnnotationList::History {
    History() = default;
    History(const History&) = delete;
    History& operator=(const History&) = delete;
    ~History();

    std::vector<Objects*> snapshots;
    Objects* current = nullptr;
    int16_t index = -1;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint64_t revision = 0;
};
