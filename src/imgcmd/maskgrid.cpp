/*
 * Holds the rules behind the mask dialogs: which cells a mask size uses, how text becomes a
 * weight, the presets and what may be enabled. A grid is edited on its own and copied into or out
 * of an MCMaskList, whose weights, divisors and offsets are parallel arrays that must grow and
 * shrink together. Set lends these arrays to the engine by pointer.
 */
#include "imgcmd/maskgrid.h"

#include <cstdlib>
#include <cstring>

namespace vlimgcmd {

namespace {

const char* const kSizeTexts[kMaskSizeCount] = {"2 X 2", "3 X 3", "5 X 5", "7 X 7"};

const char* const kPresetTexts[kMaskPresetCount] = {
    "Custom", "Blur1", "Blur2", "Blur3", "Blur4", "Laplacian1", "Laplacian2", "Edge Enhancement1", "Edge Enhancement2"};

// Rows follow the order of kPresetTexts, each a 3 x 3 block in reading order. Blur1 adds up to 16;
// both Laplacians add up to 0, for which AutomaticDivisor answers 1.
const int32_t kPresetWeights[kMaskPresetCount][9] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {1, 1, 1, 1, 8, 1, 1, 1, 1},
    {1, 1, 1, 1, 4, 1, 1, 1, 1},
    {1, 1, 1, 1, 2, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 1, 0, 1, -4, 1, 0, 1, 0},
    {1, 1, 1, 1, -8, 1, 1, 1, 1},
    {0, -1, 0, -1, 5, -1, 0, -1, 0},
    {-1, -1, -1, -1, 9, -1, -1, -1, -1},
};

const char* const kModeTexts[kMaskModeCount] = {"Batch Mode", "Arithmetic Mean", "Geometric Mean", "Harmonic Mean",
                                                "Minimum",    "Median",          "Maximum",        "SRDS"};

}  // namespace

MCMaskBlock MaskSizeBlock(int sizeIndex)
{
    // Index 1 and any unknown index fall to the default, the 3 x 3 block. The 2 x 2 block cannot
    // be centred and takes rows and columns 2 and 3.
    switch (sizeIndex) {
    case 0: return {2, 3};
    case 2: return {1, 5};
    case 3: return {0, 6};
    default: return {2, 4};
    }
}

bool MaskCellEnabled(int sizeIndex, int cell)
{
    const MCMaskBlock b = MaskSizeBlock(sizeIndex);
    // Cell 17 is row 2, column 3, since 17 = 2 * 7 + 3; it is enabled for all four sizes.
    const int r = cell / kMaskGridSide, c = cell % kMaskGridSide;
    return r >= b.first && r <= b.last && c >= b.first && c <= b.last;
}

const char* MaskSizeText(int sizeIndex)
{
    return sizeIndex >= 0 && sizeIndex < kMaskSizeCount ? kSizeTexts[sizeIndex] : "";
}

int32_t MaskCellValue(const QString& text)
{
    // Kept in a variable because s points into its bytes.
    const QByteArray bytes = text.trimmed().toLatin1();
    const char* s = bytes.constData();
    char* end = nullptr;
    // Reading stops at the first character that does not fit, so "12abc" gives 12, and "abc"
    // leaves end at s. A number too long even for 64 bits comes back as the nearest limit, so the
    // range tests below still hold.
    const long long v = std::strtoll(s, &end, 10);
    if (end == s)
        return 0;
    // Out of range the value saturates, as a "%d" scan would not read a larger weight either.
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

void ExchangeMaskValue(const QString& text, int32_t& value)
{
    if (text == QLatin1String("-"))
        return;
    value = MaskCellValue(text);
}

int32_t MCMaskGrid::AutomaticDivisor() const
{
    // Summed in 64 bits, as 49 large weights can exceed 32. Signs cancel before the absolute value
    // is taken: 5 and -8 give 3.
    long long sum = 0;
    for (int i = 0; i < kMaskGridCells; ++i)
        if (MaskCellEnabled(sizeIndex, i))
            sum += weights[size_t(i)];
    sum = std::llabs(sum);
    if (sum == 0)
        return 1;
    return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

void MCMaskGrid::Reset()
{
    weights.fill(0);
    divisor = 1;
}

const char* MaskPresetText(int preset)
{
    return preset >= 0 && preset < kMaskPresetCount ? kPresetTexts[preset] : "";
}

void ApplyMaskPreset(MCMaskGrid& grid, int preset)
{
    grid.weights.fill(0);
    // The grid is already cleared here, so a refused preset leaves zeros, not the old weights.
    if (grid.sizeIndex != 1 || preset <= 0 || preset >= kMaskPresetCount)
        return;
    // The offset of 2 centres the block: the preset's middle weight, at r = 1 and c = 1, goes to
    // cell 3 * 7 + 3 = 24.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            grid.weights[size_t((r + 2) * kMaskGridSide + c + 2)] = kPresetWeights[preset][r * 3 + c];
}

const char* MaskModeText(int mode)
{
    return mode >= 0 && mode < kMaskModeCount ? kModeTexts[mode] : "";
}

MCCustomMaskEnables CustomMaskEnables(int sizeIndex, int maskCount, bool lineSelected)
{
    MCCustomMaskEnables e;
    e.preset = sizeIndex == 1;
    e.mode = maskCount >= 2;
    const bool filled = maskCount > 0;
    e.remove = filled && lineSelected;
    e.clear = filled;
    e.size = !filled;
    e.okPreview = filled;
    return e;
}

QString MaskLineText(int position)
{
    return QStringLiteral("Mask%1").arg(position, 4, 10, QLatin1Char('0'));
}

void MCMaskList::Append(const MCMaskGrid& grid)
{
    // All three arrays grow before Store is called, because Store refuses a slot outside Count(),
    // which is the length of divisors.
    weights.resize(weights.size() + kMaskGridCells);
    divisors.push_back(0);
    offsets.push_back(0);
    sizeIndex = grid.sizeIndex;
    Store(Count() - 1, grid);
}

void MCMaskList::Store(int n, const MCMaskGrid& grid)
{
    if (n < 0 || n >= Count())
        return;
    std::memcpy(weights.data() + size_t(n) * kMaskGridCells, grid.weights.data(), sizeof(int32_t) * kMaskGridCells);
    divisors[size_t(n)] = grid.divisor;
    offsets[size_t(n)] = grid.offset;
}

MCMaskGrid MCMaskList::Mask(int n) const
{
    MCMaskGrid grid;
    grid.sizeIndex = sizeIndex;
    // A position outside the list yields zero weights, divisor 1 and offset 0, still in the list's
    // size.
    if (n < 0 || n >= Count())
        return grid;
    std::memcpy(grid.weights.data(), weights.data() + size_t(n) * kMaskGridCells, sizeof(int32_t) * kMaskGridCells);
    grid.divisor = divisors[size_t(n)];
    grid.offset = offsets[size_t(n)];
    return grid;
}

void MCMaskList::Remove(int n)
{
    if (n < 0 || n >= Count())
        return;
    // Mask n owns the weights from n * 49 up to, but not including, (n + 1) * 49; mask 2 starts at
    // 98.
    weights.erase(weights.begin() + ptrdiff_t(n) * kMaskGridCells, weights.begin() + ptrdiff_t(n + 1) * kMaskGridCells);
    divisors.erase(divisors.begin() + n);
    offsets.erase(offsets.begin() + n);
    if (Empty())
        Clear();
}

void MCMaskList::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. Size, mode
    // and threshold stay as they are.
    std::vector<int32_t>().swap(weights);
    std::vector<int32_t>().swap(divisors);
    std::vector<int32_t>().swap(offsets);
}

MCMaskSet MCMaskList::Set() const
{
    MCMaskSet set;
    // For the odd sizes the index is also the half width: "5 X 5" has index 2 and reaches two
    // cells out from its centre.
    set.halfSize = sizeIndex;
    set.maskCount = Count();
    set.mode = mode;
    set.weights = Empty() ? nullptr : weights.data();
    set.divisors = Empty() ? nullptr : divisors.data();
    set.offsets = Empty() ? nullptr : offsets.data();
    set.thresholdMode = thresholdCode;
    set.thresholdPercent = percent;
    return set;
}

}  // namespace vlimgcmd
