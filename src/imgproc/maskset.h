#pragma once
// A set of integer convolution masks of one size, with how their results combine and
// an optional threshold on the change. The caller owns the set and its arrays; the
// processor only reads them during ApplyMasks / ApplyMasksInSequence.
#include <cstdint>

class MCMaskSet {
public:
    // Masks are (2K + 1) x (2K + 1) for K = 1..3; K = 0 is the dialogs' "2 X 2": the
    // pixel and its left, upper and upper-left neighbours, weighed by grid rows and
    // columns 2 and 3.
    int32_t halfSize = 1;
    int32_t maskCount = 0;
    // 0 in sequence; 1 arithmetic mean, 2 geometric mean, 3 harmonic mean, 4 minimum,
    // 5 median, 6 maximum, 7 root of the sum of squares. Any other combines to 0.
    int32_t mode = 0;
    // Per mask a 7 x 7 grid as the dialogs show it: index r x 7 + c weighs the pixel at
    // vertical offset r - 3 and horizontal offset c - 3.
    const int32_t* weights = nullptr;   // maskCount x 49
    const int32_t* divisors = nullptr;  // maskCount
    const int32_t* offsets = nullptr;   // maskCount
    int32_t thresholdMode = 0;          // 0 none, 1 above, 2 below
    int32_t thresholdPercent = 0;       // of the source block's maximum - minimum
};

constexpr int kMaskGridSide = 7;
constexpr int kMaskGridCells = 49;
