#pragma once
// The editing state of one frame of a document: its pixels with an image undo
// history that also restores the header elements an edit changed, its
// window/level with its own history, its selection, its kept selections, its
// annotations and the DICOM overlay planes drawn into its display bitmap.
#include "frame/annotationlist.h"
#include "frame/frameimage.h"
#include "frame/region.h"
#include <array>
#include <cstdint>
#include <vector>

class CDicomFile;
class CDicomHeader;
class MCImage;
struct MCPixelMap;
struct MCImageHeader;

struct MCKeptColor {
    uint8_t r, g, b;
};
// Kept selections take entry (n - 1) mod 27; overlay plane k takes entry k + 3.
extern const std::array<MCKeptColor, 27> KeptSelectionColors;

class MCEditableFrame {
public:
    // A frame of a data set (kept by the image set, not by the frame). A frame
    // that is not on demand takes ownership of the image as its first history
    // entry; on demand the image only gives size and window and stays the caller's.
    MCEditableFrame(CDicomFile* header, MCImage* image, int32_t frameIndex, bool onDemand);
    // A frame of a non-DICOM image (ownership passes).
    explicit MCEditableFrame(MCImage* image);
    ~MCEditableFrame();
    MCEditableFrame(const MCEditableFrame&) = delete;
    MCEditableFrame& operator=(const MCEditableFrame&) = delete;

    // Pixels and display.
    // The decoded image of a frame made without one (decoded after it was
    // made), taken as the constructor takes it; false, and the image not
    // taken, when the frame has an image.
    bool TakeDecodedImage(MCImage* image);
    bool SetImage(MCImage* image);
    MCImage* GetImage() { return m_pLayer ? m_pLayer->GetFrameImage() : nullptr; }
    QImage* GetDisplayBitmap();
    void DrawOverlayPlanes(int32_t frameIndex);
    void DropDisplayBitmap();
    void ReleaseDecodedImage();

    // Image history (the entries own their images and records). before, when given, holds
    // the file header's elements as they were just before the change the record describes;
    // they become the previous entry's values, so that undo restores them.
    void PushHistory(MCImage* image, CDicomHeader* record, const CDicomHeader* before = nullptr);
    // A geometry change of the pixels (a turn, a flip, a crop, a new size or canvas): SetImage and
    // PushHistory in one, with the annotations moved where map takes their pixels; those that
    // cannot follow are dropped and counted in the result. The selection and the kept
    // selections, which do not follow, are emptied. Undo and Redo of the entry move the
    // annotations back and forth; a history not edited since comes back as it was.
    int32_t SetGeometryImage(MCImage* image, const MCPixelMap& map, CDicomHeader* record,
                             const CDicomHeader* before = nullptr);
    void Undo();
    void Redo();
    void TruncateRedoHistory();
    void ResetHistory();
    int16_t GetHistoryCount() const { return static_cast<int16_t>(m_History.size()); }
    int16_t GetHistoryIndex() const { return m_nHistoryIndex; }

    // Window/level in stored values.
    void SetWindowLevel(int32_t center, int32_t width);
    void PushWindowLevelHistory();
    void TruncateWindowLevelRedo();
    bool RedoWindowLevel();
    // The document's step back through the window/level history.
    bool UndoWindowLevel();
    void ClearWindowLevelHistory();
    int32_t GetWindowLevelHistoryCount() const { return static_cast<int32_t>(m_WLHistory.size()); }
    int32_t GetWindowLevelHistoryIndex() const { return m_nWLIndex; }

    // Selection forwards (each first drops the zoomed copy).
    void SelectEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void SelectWandArea(const uint8_t* mask, int32_t x, int32_t y);
    void SelectMaskArea(const uint8_t* mask);
    void AddWandArea(const uint8_t* mask, int32_t x, int32_t y);
    bool IntersectWandArea(const uint8_t* mask, int32_t x, int32_t y);
    bool SubtractWandArea(const uint8_t* mask, int32_t x, int32_t y);
    void AddEllipseToSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    bool IntersectSelectionWithEllipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    bool SubtractEllipseFromSelection(int32_t cx, int32_t cy, int32_t rx, int32_t ry);
    void ExpandSelection(int32_t n);
    void SurroundSelection(int32_t n);
    bool UndoSelection();
    bool RedoSelection();
    void InvertSelection();
    void DropZoomedSelection();

    // Kept selections.
    void AddKeptSelection(MCRegion* region);
    void RemoveKeptSelection(int32_t index);
    void ClearKeptSelections();
    void SeparateSelection();
    int32_t GetKeptSelectionCount() const { return static_cast<int32_t>(m_KeptSelections.size()); }
    MCRegion* GetKeptSelection(int32_t i) const
    {
        return i >= 0 && i < GetKeptSelectionCount() ? m_KeptSelections[static_cast<size_t>(i)] : nullptr;
    }

    uint32_t ComputeAnnotationFontSize() const;
    static int32_t GetAnnotationCount(const MCEditableFrame* frame)
    {
        return frame ? frame->m_Annotations.GetCount() : 0;
    }

    int32_t m_nFrameIndex = 0;
    CDicomFile* m_pFileHeader = nullptr;    // not owned
    CDicomHeader* m_pOwnHeader = nullptr;   // owned unless it is the file header
    MCFrameImage* m_pLayer = nullptr;
    MCRegion m_Selection;
    MCRegion* m_pZoomedSelection = nullptr;
    uint32_t m_nImageWidth = 0;
    uint32_t m_nImageHeight = 0;
    MCAnnotationList m_Annotations;
    MCWindowLevelState m_WindowLevel;
    bool m_bOnDemand = false;

    // What a frame made without its image learns from it once decoded elsewhere: the image's
    // size and its block header (window and value range), as at construction.
    void TakeImageFacts(uint32_t width, uint32_t height, const MCImageHeader& block);

private:
    struct AnnotationStep;
    struct HistoryEntry {
        MCImage* image = nullptr;
        CDicomHeader* record = nullptr;
        AnnotationStep* step = nullptr;   // how the annotations came from the entry before
    };
    void TakeImageFacts(const MCImage* image);
    void CrossAnnotationStep(AnnotationStep& step, bool back);
    void EmptySelections();
    void ApplyHistoryEntry(const HistoryEntry& e);
    void DeleteEntry(HistoryEntry& e, const MCImage* keep);

    std::vector<HistoryEntry> m_History;
    int16_t m_nHistoryIndex = -1;
    std::vector<MCRegion*> m_KeptSelections;
    std::vector<MCWindowLevelState*> m_WLHistory;
    int32_t m_nWLIndex = -1;
};
