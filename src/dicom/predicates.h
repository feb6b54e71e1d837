#pragma once
// The table of transfer syntaxes offered by the pickers and editors. The predicates
// themselves are CDicomHeader operations (dicom/dicomheader.h).
#include <cstdint>

struct TransferSyntaxRow {
    char szUID[256];    // zero-terminated, zero-padded
    char szName[256];
};

constexpr int kTransferSyntaxCount = 25;
extern const TransferSyntaxRow g_TransferSyntaxTable[kTransferSyntaxCount];

// The custom palette record that ExtractPalette fills lives with the display palettes.
#include "imaging/palettes.h"
