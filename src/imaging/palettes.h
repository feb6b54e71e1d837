#pragma once
// Display palettes: the twelve built-in palettes and the user's custom palettes.
// A palette is 256 entries of 4 bytes: red, green, blue, 0.
#include <array>
#include <cstdint>

constexpr int kBuiltinPaletteCount = 12;
using MCPalette = std::array<uint8_t, 1024>;

// Index 0 "Grayscale" ... 11 "Slope", the order of the view's palette menu.
extern const std::array<MCPalette, kBuiltinPaletteCount> g_BuiltinPalettes;
extern const char* const g_BuiltinPaletteNames[kBuiltinPaletteCount];

// One custom palette record: a zero-terminated 8-bit name, then 256 red, 256 green
// and 256 blue components as 32-bit integers (the display uses their low bytes).
struct MCCustomPalette {
    char name[256];
    int32_t red[256];
    int32_t green[256];
    int32_t blue[256];
};

// The custom palettes: one contiguous heap array and its record count. Records are
// only appended, so record n stays record n. Change them only through the functions
// below, which keep readers on other threads (exports, previews) safe.
extern MCCustomPalette* g_CustomPalettes;
extern int32_t g_CustomPaletteCount;

// Appends a record; false when memory runs out (the list is then unchanged).
bool AddCustomPalette(const MCCustomPalette& palette);
// Removes every record.
void ClearCustomPalettes();
int32_t GetCustomPaletteCount();
// Copies record n; false when there is no such record.
bool GetCustomPalette(int32_t n, MCCustomPalette& out);

// The display palette for a palette index of 0 or more: 0..11 built-in, 12 + n the
// custom record n. An index past the custom records falls back to palette 0 (grey).
// Fills 256 entries of red, green, blue, 0.
void GetDisplayPalette(int32_t paletteIndex, uint8_t* rgb0);
