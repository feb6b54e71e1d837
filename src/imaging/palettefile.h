#pragma once
// The custom palette file: a text file in Windows-1252 whose first line is the palette's name
// and whose further lines hold red, green and blue of entries 0, 1, ... as decimal integers
// ("%d\t%d\t%d", CR LF). The one parser and writer of these files.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "imaging/palettes.h"

// The longest name a file's first line carries (and so the longest name written).
constexpr int kPaletteFileNameBytes = 254;

// Fills palette (cleared first) from a file's bytes. The name is the first line without its
// line end (CR LF or LF), at most 254 bytes; then up to 256 entries of three integers
// separated by any white space, until a number cannot be read or the text ends. False for an
// empty text (no first line).
bool ParsePaletteText(QByteArrayView text, MCCustomPalette& palette);
// Cuts the record's name where a file would cut it: at a line break and at 254 bytes.
void NormalizePaletteName(MCCustomPalette& palette);
// The file's bytes: the (normalised) name line, then 256 entry lines.
QByteArray PaletteFileText(const MCCustomPalette& palette);
// Replaces the file whole; false, with an old file kept, when it cannot be written.
bool SavePaletteFile(const QString& path, const MCCustomPalette& palette);
// Appends the palettes of every regular "*.txt" file of folder (absolute paths, in name
// order) to the custom palettes; unreadable and empty files are skipped. The number added.
int LoadPaletteFolder(const QString& folder);
// A file name proposed from a palette name: path separators, control characters and leading
// dots become '_', so the name stays one entry of the folder it is saved in.
QString SafePaletteFileName(const QString& name);
