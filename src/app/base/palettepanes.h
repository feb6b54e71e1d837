#pragma once
// What the main frame asks of the Level-Window and Color Scheme panes, whose windows belong to
// the document subsystem: the frame finds them inside its panes 653 and 657 by these types.
class MCDocument;

class IVLLevelWindowPane {
public:
    virtual ~IVLLevelWindowPane() = default;
    virtual void SetDocument(MCDocument* document) = 0;
    // Shows a pair in modality units without changing the document or the ranges.
    virtual void ShowWindowLevel(int centre, int width) = 0;
};

class IVLColorSchemePane {
public:
    virtual ~IVLColorSchemePane() = default;
    virtual void SetDocument(MCDocument* document) = 0;
    // Shows a palette id without applying it.
    virtual void SelectPalette(int palette) = 0;
    // Rebuilds the combo from the built-in and custom palettes, the shown id selected.
    virtual void FillPaletteCombo() = 0;
    // The combo's handler: shows the selected id and applies it to the active document.
    virtual void OnPaletteSelChange() = 0;
    virtual void OnGrayscale() = 0;
    // Shows the "Apply Palettes To All" option in the check box.
    virtual void SetApplyToAll(bool bOn) = 0;
};
