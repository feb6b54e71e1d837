#pragma once
// The colour dialog with one program-wide set of sixteen custom colours, kept in
// the profile section "Custom Colors", and the flat colour swatch button.
// Colours are 32-bit values with red in the low byte, then green, then blue.
#include <QColorDialog>
#include <QPushButton>
#include <cstdint>

class MCColorDialog : public QColorDialog {
    Q_OBJECT
public:
    static constexpr int kCustomCount = 16;
    static constexpr uint32_t kWhite = 0xFFFFFF;

    explicit MCColorDialog(uint32_t clrInit = 0, QWidget* parent = nullptr);

    // Runs the dialog over the shared custom colours (loaded on first use),
    // then saves the custom colours; IDOK or IDCANCEL.
    int DoModal();
    uint32_t GetColor() const;             // the chosen colour
    void SetInitialColor(uint32_t color);  // the colour shown when the dialog opens

    // Reads the sixteen slots (a missing key is white) and clears the not-loaded flag.
    static void LoadCustomColors();
    // Writes the slots that changed since the last load or save; white deletes its key.
    static void SaveCustomColors();
    static bool IsNotLoaded();
    static uint32_t GetCustomColor(int slot);
    static void SetCustomColor(int slot, uint32_t color);
    // Forgets the loaded colours, as at program start (for tests).
    static void ResetCustomColors();

    // The whole use pattern of a colour choice: opens the dialog owned by parent
    // on color and, after OK, stores the chosen colour there. True after OK.
    static bool PickColor(QWidget* parent, uint32_t& color);

    static QColor ToQColor(uint32_t color);
    static uint32_t FromQColor(const QColor& color);

private:
    uint32_t m_clrInit;
};

// An owner-drawn button that shows its colour as a flat swatch.
class MCColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit MCColorButton(QWidget* parent = nullptr);
    uint32_t m_color = 0;   // the owner sets it and repaints the button
    void SetColor(uint32_t color);

protected:
    void paintEvent(QPaintEvent* event) override;
};
