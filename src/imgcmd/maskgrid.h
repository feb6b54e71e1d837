#pragma once
// The 7 x 7 grid of integer weights that the simple and the custom mask dialogs edit, and the
// list of masks the custom mask editor composes, kept apart from the widgets so they are
// tested headless.
#include "imgproc/maskset.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace vlimgcmd {

// Cells 1178 to 1226, row-major.
constexpr int kMaskFirstCellId = 1178;
constexpr int kMaskSizeCount = 4;

// The block a size index (0 "2 X 2", 1 "3 X 3", 2 "5 X 5", 3 "7 X 7") enables.
struct MCMaskBlock {
    int first = 2;  // first enabled row and column
    int last = 4;   // last enabled row and column
    int FocusCell() const { return first * kMaskGridSide + first; }
};
MCMaskBlock MaskSizeBlock(int sizeIndex);
bool MaskCellEnabled(int sizeIndex, int cell);
const char* MaskSizeText(int sizeIndex);

// A cell's weight: the leading signed decimal integer of its text, 0 when it has none.
int32_t MaskCellValue(const QString& text);
// The data exchange of a cell, the divisor or the offset: a lone "-" keeps the value (the user
// is typing a negative number), any other text is read as the weight.
void ExchangeMaskValue(const QString& text, int32_t& value);

class MCMaskGrid {
public:
    int sizeIndex = 1;
    std::array<int32_t, kMaskGridCells> weights{};
    int32_t divisor = 1;
    int32_t offset = 0;

    // The absolute sum of the enabled cells, or 1 when it is 0.
    int32_t AutomaticDivisor() const;
    // "Reset array": all weights 0 and divisor 1; the offset stays.
    void Reset();
    // A divisor never shows as 0.
    static int32_t ShownDivisor(int32_t d) { return d == 0 ? 1 : d; }
};

// The custom mask editor's presets (index 0 "Custom" clears the grid).
constexpr int kMaskPresetCount = 9;
const char* MaskPresetText(int preset);
// Puts the preset's nine weights into rows and columns 2 to 4 of a cleared grid; only a
// "3 X 3" grid takes them.
void ApplyMaskPreset(MCMaskGrid& grid, int preset);

constexpr int kMaskModeCount = 8;
const char* MaskModeText(int mode);

// What the custom mask editor enables, by its size, its list and the list's selection.
struct MCCustomMaskEnables {
    bool preset = false;     // only "3 X 3" has presets
    bool mode = false;       // two masks or more
    bool remove = false;     // a line selected
    bool clear = false;      // "Clear List" and "Save List..."
    bool size = false;       // every mask of a list has one size
    bool okPreview = false;  // "OK" and "Preview"
};
MCCustomMaskEnables CustomMaskEnables(int sizeIndex, int maskCount, bool lineSelected);
// "SRDS" pairs the masks' results.
constexpr int kMaskModeSrds = 7;
inline bool MaskModeAllowed(int mode, int maskCount) { return mode != kMaskModeSrds || maskCount % 2 == 0; }
// "Mask%04d" of a 1-based list position.
QString MaskLineText(int position);

// A list of masks of one size with their combination mode and threshold; it owns the arrays
// the engine's MCMaskSet points into.
class MCMaskList {
public:
    int32_t sizeIndex = 1;
    int32_t mode = 0;
    int32_t thresholdCode = 0;  // 0 off, 1 "Above", 2 "Below"
    int32_t percent = 0;
    std::vector<int32_t> weights;  // Count() x 49
    std::vector<int32_t> divisors;
    std::vector<int32_t> offsets;

    int Count() const { return int(divisors.size()); }
    bool Empty() const { return divisors.empty(); }
    // Appends the grid as the last mask; the list takes the grid's size.
    void Append(const MCMaskGrid& grid);
    // Slot n takes the grid's weights, divisor and offset.
    void Store(int n, const MCMaskGrid& grid);
    // Mask n as a grid of the list's size.
    MCMaskGrid Mask(int n) const;
    void Remove(int n);
    void Clear();
    // The engine's view of the list, valid while the list is unchanged.
    MCMaskSet Set() const;
};

}  // namespace vlimgcmd
