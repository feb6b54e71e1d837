#pragma once
// The windows that show and choose display palettes: the "Color Scheme" pane (MCDlgColorScheme),
// the palette viewer (MCDlgPalettes) and the name dialog of Extract Palette (MCDlgSavePalette).
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>

#include "app/base/palettepanes.h"

class CMainFrame;
class CVarloDICOMDoc;
class MCImage;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPainter;
class QPushButton;
class QTableWidget;

// Entry i's colour (low bytes) of a palette id: 0..11 built-in, 12 + n custom n; −1 and ids
// without a palette give the grey ramp.
std::array<uint8_t, 1024> PaletteColors(int32_t palette);
// Entry i as a one-pixel row at bottom − 1 − i (entry 0 on the bottom row); rows above the
// rectangle and above entry 255 are left as they are.
void DrawVerticalPaletteBar(QPainter& painter, const QRect& rect, const uint8_t* rgb0, int count = 256);
// Entry i as a one-pixel column at x0 + i, x0 = (width − 256) / 2.
void DrawHorizontalPaletteBar(QPainter& painter, const QRect& rect, const uint8_t* rgb0, int count = 256);
// The combo's items: the twelve built-in names, then the custom palettes' names.
void FillPaletteNames(QComboBox* combo);

// The owner-drawn bar of both windows.
class MCPaletteBar : public QWidget {
    Q_OBJECT
public:
    MCPaletteBar(bool bVertical, QWidget* parent);
    void SetColors(const std::array<uint8_t, 1024>& rgb0, int count = 256);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bVertical;
    std::array<uint8_t, 1024> m_colors{};
    int m_nCount = 256;
};

class MCDlgColorScheme : public QWidget, public IVLColorSchemePane {
    Q_OBJECT
public:
    MCDlgColorScheme(CMainFrame* host, QWidget* parent);

    void SetDocument(MCDocument* document) override;
    void SelectPalette(int palette) override;
    void FillPaletteCombo() override;
    void OnPaletteSelChange() override;
    void OnGrayscale() override;
    void SetApplyToAll(bool bOn) override;
    void OnApplyToAll();

    int32_t m_nPalette = 0;   // the shown id
    QComboBox* m_pCombo = nullptr;
    QPushButton* m_pGrayscale = nullptr;
    QCheckBox* m_pApplyToAll = nullptr;
    MCPaletteBar* m_pBar = nullptr;

private:
    bool DocumentHasGreyImage();
    void ShowTable();
    void FocusMainWindow();

    CMainFrame* m_pHost = nullptr;
    QPointer<CVarloDICOMDoc> m_pDocument;
};

class MCDlgPalettes : public QDialog {
    Q_OBJECT
public:
    // image: the image form ("Image Palette"); null: the palette-choosing form.
    MCDlgPalettes(int32_t palette, MCImage* image, QWidget* parent);
    int DoModal();
    void OnPaletteSelChange();
    void FillList();

    int32_t m_nPalette = 0;
    QComboBox* m_pCombo = nullptr;
    QTableWidget* m_pList = nullptr;
    MCPaletteBar* m_pBar = nullptr;

private:
    MCImage* m_pImage = nullptr;
};

// "Save As Custom Palette": the name, all selected.
class MCDlgSavePalette : public QDialog {
    Q_OBJECT
public:
    MCDlgSavePalette(const QString& name, QWidget* parent);
    int DoModal();
    QString Name() const;
    QLineEdit* m_pEdit = nullptr;
};
