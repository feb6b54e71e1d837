#pragma once
// The profile section "Tiles Layout": the tile layout last picked in the Tiles Layout pane, which a
// child frame applies again when it enters tile mode. The pane and the child frame share the
// numbering: presets 0 to 14 are fixed grids, 15 the view's all-images layout, 16 the user's grid.
#include <QString>

class MCProfile;

struct MCTileGrid {
    int rows;
    int columns;
    int size;   // the first tile spans size x size cells
};

inline constexpr int kTilesPresetAllImages = 15;
inline constexpr int kTilesPresetUserDefined = 16;
inline constexpr MCTileGrid kTilesPresets[15] = {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 1}, {2, 3, 1},
                                                 {3, 2, 1}, {3, 3, 1}, {3, 3, 2}, {4, 4, 1}, {4, 4, 2},
                                                 {4, 4, 3}, {5, 5, 1}, {5, 5, 2}, {5, 5, 3}, {5, 5, 4}};

struct MCTilesLayoutSettings {
    static QString Section() { return QStringLiteral("Tiles Layout"); }
    int layout = 3;
    int columns = 4;
    int rows = 4;
    int size = 3;

    // The four keys as stored, defaults for missing ones; nothing is checked here.
    static MCTilesLayoutSettings Read(const MCProfile& profile);
    void WriteLayout(MCProfile& profile) const;
    void WriteColumns(MCProfile& profile) const;
    void WriteRows(MCProfile& profile) const;
    void WriteSize(MCProfile& profile) const;
};
