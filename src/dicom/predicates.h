#pragma once
// The table of transfer syntaxes offered by the pickers and editors, and the
// custom palette record that palette extraction fills. The predicates
// themselves are CDicomHeader operations (dicom/dicomheader.h).
#include <cstdint>

struct TransferSyntaxRow {
    char szUID[256];    // zero-terminated, zero-padded
    char szName[256];
};

constexpr int kTransferSyntaxCount = 25;
extern const TransferSyntaxRow g_TransferSyntaxTable[kTransferSyntaxCount];

// One custom palette: a zero-terminated 8-bit name in the ANSI code page and
// 256 red, green and blue components (displays use their low 8 bits).
struct MCCustomPalette {
    char szName[256];
    int32_t nRed[256];
    int32_t nGreen[256];
    int32_t nBlue[256];
};
