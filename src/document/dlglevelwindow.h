#pragma once
// The "Level-Window" pane: sliders, value boxes and spins for the window centre and width of
// the attached document in modality units, its toolbar, and the VOI LUT switch and number.
#include <QPointer>
#include <QWidget>

#include "app/base/palettepanes.h"

class CControlLevelWindow;
class CMainFrame;
class CVarloDICOMDoc;
class MCEditDisabled;
class MCUpDown;
class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QToolBar;

class MCDlgLevelWindow : public QWidget, public IVLLevelWindowPane {
    Q_OBJECT
public:
    MCDlgLevelWindow(CMainFrame* host, QWidget* parent);

    void SetDocument(MCDocument* document) override;
    void ShowWindowLevel(int centre, int width) override;
    void SetCenterRange(int32_t a, int32_t b, int32_t value);
    void SetWidthRange(int32_t a, int32_t b, int32_t value);

    // Handlers, callable from tests.
    void OnSliderReleased();
    void OnSliderMoved();
    void OnCenterSpin(int delta);
    void OnWidthSpin(int delta);
    void OnVOILUTSwitch();
    void OnVOILUTSelChange();
    // A toolbar command: the attached document first, then the main frame.
    void RunCommand(int id);
    void UpdateToolbar();

    int32_t m_nCenterLower = 0, m_nCenterUpper = 255, m_nWidthLower = 0, m_nWidthUpper = 255;
    int32_t m_nCenter = 0, m_nWidth = 0;

    QToolBar* m_pToolbar = nullptr;
    CControlLevelWindow* m_pPresets = nullptr;
    QSlider* m_pCenterSlider = nullptr;
    QSlider* m_pWidthSlider = nullptr;
    MCEditDisabled* m_pCenterEdit = nullptr;
    MCEditDisabled* m_pWidthEdit = nullptr;
    MCUpDown* m_pCenterSpin = nullptr;
    MCUpDown* m_pWidthSpin = nullptr;
    QLabel* m_pVOILabel = nullptr;
    QComboBox* m_pVOICombo = nullptr;
    QPushButton* m_pVOISwitch = nullptr;

private:
    bool HasGreyImage() const;
    void UpdateBoxes();
    void SetSliders(int32_t centre, int32_t width);
    void ApplyToDocument();

    CMainFrame* m_pHost = nullptr;
    QPointer<CVarloDICOMDoc> m_pDocument;
    bool m_bSetting = false;   // the sliders are moved by the program, not the user
};
