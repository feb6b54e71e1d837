#pragma once
// The table of transfer syntaxes offered by the pickers and editors. The predicates
// themselves are CDicomHeader operations (dicom/dicomheader.h).
#include <QString>
#include <cstdint>

struct TransferSyntaxRow {
    char szUID[256];    // zero-terminated, zero-padded
    char szName[256];
};

constexpr int kTransferSyntaxCount = 25;
extern const TransferSyntaxRow g_TransferSyntaxTable[kTransferSyntaxCount];

// The custom palette record that ExtractPalette fills lives with the display palettes.
#include "imaging/palettes.h"

// The UID with its padding (trailing blanks and NULs) and surrounding blanks removed.
QString NormalizedUid(QString uid);
// Digits and dots, at most 64, no empty component: nothing that could name "." or "..", so a
// valid UID is safe as a file or folder name.
bool IsValidUid(const QString& uid);
