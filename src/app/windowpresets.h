#pragma once
// The level-window presets and their file "custwin.dat": "HALVENRUD", "CUSTWIN", version 2,
// a record count, then records of a 256-byte Windows-1252 name, centre and width (signed
// 32-bit, little-endian). No widgets: the reader runs over any device.
#include <QByteArray>
#include <QString>
#include <vector>

#include "app/base/windowpreset.h"

class QIODevice;

constexpr int kWindowPresetsVersion = 2;
constexpr int kWindowPresetNameBytes = 256;
constexpr int kWindowPresetRecordBytes = kWindowPresetNameBytes + 8;

// The nine presets used when the file gives none.
std::vector<MCWindowPreset> BuiltinWindowPresets();
// "<data folder>custwin.dat".
QString WindowPresetsFilePath(const QString& dataFolder);

// The presets of a stream: its complete records in order, read one by one up to the stored
// count or the end of the stream, whichever comes first (a huge count allocates nothing).
// The built-in presets for a foreign or unreadable header or a count of 0; a negative count
// gives an empty list.
std::vector<MCWindowPreset> ReadWindowPresets(QIODevice& device);
// The same from a file; a missing file gives the built-in presets.
std::vector<MCWindowPreset> LoadWindowPresetsFile(const QString& path);
// The file's bytes. Names are Windows-1252 (unmappable characters become '?'), cut to 255 bytes.
QByteArray WindowPresetsFileBytes(const std::vector<MCWindowPreset>& presets);
// Replaces the file whole; false, with the old file kept, when it cannot be written.
bool SaveWindowPresetsFile(const QString& path, const std::vector<MCWindowPreset>& presets);

// The application's list from and to "custwin.dat" in its data folder.
void LoadWindowPresets();
bool SaveWindowPresets();
