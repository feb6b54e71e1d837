#pragma once
// Window/level in modality units over an image set: the frames keep stored
// values; what users see and type goes through each data set's rescale.
#include <cstdint>

class CDicomFile;
class MCImageSet;

// Conversions of one data set (no data set, a non-DICOM set or no rescale:
// values pass unchanged). Each adds one half and truncates towards zero.
int32_t StoredToModalityCenter(const CDicomFile* header, int32_t stored);
int32_t StoredToModalityWidth(const CDicomFile* header, int32_t stored);
int32_t ModalityToStoredCenter(const CDicomFile* header, int32_t value);
int32_t ModalityToStoredWidth(const CDicomFile* header, int32_t value);
// A pixel value, minimum or maximum: trunc(v x slope + intercept) in 32 bits, the slope as
// stored (0 included).
int32_t StoredToModalityValue(const CDicomFile* header, int32_t stored);

// The document's window/level operations on its image set.
class MCDocWindowLevel {
public:
    explicit MCDocWindowLevel(MCImageSet& set) : m_Set(set) {}

    // The data set that converts for a display position (null for non-DICOM sets).
    const CDicomFile* ConversionHeader(uint32_t position) const;

    int32_t GetWindowCenter();
    int32_t GetWindowWidth();
    int32_t GetFrameWindowCenter(uint32_t position) const;
    int32_t GetFrameWindowWidth(uint32_t position) const;
    int32_t GetDefaultWindowCenter();
    int32_t GetDefaultWindowWidth();
    int32_t GetWindowCenterMin();
    int32_t GetWindowCenterMax();
    int32_t GetWindowWidthMin();
    int32_t GetWindowWidthMax();

    // A new window in modality units. With applyToAll (and more than one
    // position, Ctrl not held) every frame gets it, each converted with the
    // rescale of its own data set; every changed frame records it in its history.
    void SetWindowLevel(int32_t center, int32_t width, bool applyToAll, bool ctrlHeld);
    // The current frame only, no history (the level-window drag).
    void SetCurrentFrameWindowLevel(int32_t center, int32_t width);
    bool CanUndoWindowLevel();
    bool CanRedoWindowLevel();
    bool UndoWindowLevel(bool applyToAll);
    bool RedoWindowLevel(bool applyToAll);
    // Whether the current window differs from the default (Apply Default's state).
    bool DiffersFromDefault();

private:
    uint32_t Current();
    MCImageSet& m_Set;
};
