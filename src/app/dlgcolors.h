#pragma once
// The Colors pane: the foreground and background values of the active document as two
// swatches with a swap button, and the eyedropper's sampling radius and statistic, which
// live in the main frame and are shared by every Colors pane.
#include <QPointer>
#include <QPushButton>
#include <QRgb>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "app/base/mdidocument.h"

class CMainFrame;
class CVarloDICOMDoc;
class MCEditDisabled;
class MCImage;
class MCUpDown;
class QComboBox;
class QLabel;
class QToolButton;

// A button painted over its whole face in the colour its owner gives.
class MCSwatchButton : public QPushButton {
    Q_OBJECT
public:
    MCSwatchButton(std::function<QRgb()> color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<QRgb()> m_color;
};

class MCDlgColors : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRadius = 5;

    // host: the main frame whose active view the pane works on and whose eyedropper
    // settings it shares; null leaves the pane on its own (no active document).
    MCDlgColors(CMainFrame* host, QWidget* parent = nullptr);

    // Takes the main frame's radius and statistic and enables the controls for the
    // active document.
    void SyncSettings();
    // Repaints both swatches (and their enabled state).
    void RedrawSwatches();
    // false: the members into the controls; true: the controls into the members.
    void UpdateData(bool bSaveAndValidate);

    // The pane's steps, as its controls run them.
    void OnRadiusSpin(int change);
    void OnValueModeChanged(int index);
    void OnChooseForeground() { ChooseValue(true); }
    void OnChooseBackground() { ChooseValue(false); }
    void OnSwap();

    // The colours the swatches show: white and black without an active image.
    QRgb ForegroundSwatchColor() const;
    QRgb BackgroundSwatchColor() const;

    void SetDocument(MCDocument* document) { m_pDocument = document; }
    MCDocument* GetDocument() const { return m_pDocument; }

    int m_nRadius = 0;
    int m_nValueMode = 0;   // 0 Actual, 1 Min, 2 Mean, 3 Median, 4 Max

    MCEditDisabled* RadiusEdit() const { return m_edit; }
    MCUpDown* RadiusSpin() const { return m_spin; }
    QComboBox* ValueCombo() const { return m_combo; }
    QPushButton* ForegroundSwatch() const { return m_fore; }
    QPushButton* BackgroundSwatch() const { return m_back; }
    QToolButton* SwapButton() const { return m_swap; }

private:
    // The main frame's active document when it has a current image, else null.
    CVarloDICOMDoc* ActiveImageDocument() const;
    void ChooseValue(bool bForeground);
    void EnableControls(bool bEnabled);
    void FocusMainWindow();

    CMainFrame* m_pHost;
    QPointer<MCDocument> m_pDocument;   // set by the main frame; the pane's own steps use the active view's
    QLabel* m_radiusLabel = nullptr;
    QLabel* m_valueLabel = nullptr;
    MCEditDisabled* m_edit = nullptr;
    MCUpDown* m_spin = nullptr;
    QComboBox* m_combo = nullptr;
    QPushButton* m_fore = nullptr;
    QPushButton* m_back = nullptr;
    QToolButton* m_swap = nullptr;
};

// The colour form of a value: for an 8-bit image without colour, the grey whose three channels
// are the value's low byte; any other value as it stands.
int32_t ColorFormOfValue(const MCImage* image, int32_t value);
// The colour (red in the low byte) with which the document's current frame shows value under
// its window and range; 0 without a current image.
uint32_t DocumentDisplayColor(CVarloDICOMDoc& document, int32_t value);
// The display colour of value in the main frame's active document, as the grey value picker's
// swatch asks for it; false without an active document with a current image.
bool ActiveDisplayColor(long value, QRgb* color);
