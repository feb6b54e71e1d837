#pragma once
// Mouse Options: the middle- and right-button tools and the wheel action of each of the
// three main tools, the wheel action of every other tool, and the level-window sensitivity.
#include <QDialog>
#include <cstdint>

class MCUserOptions;
class MCUpDown;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QSlider;

// The nine per-tool options the dialog edits, as rows of middle tools, right tools and wheel
// actions, each with the sets Pan Hand, Level-Window and Zoom.
struct MCMouseToolTable {
    enum Row { kMiddleTool = 0, kRightTool = 1, kWheel = 2 };
    std::int32_t m_values[3][3] = {};
    void Load(const MCUserOptions& options);
    void Store(MCUserOptions& options) const;
};

class MCDlgMouseOptions : public QDialog {
    Q_OBJECT
public:
    static constexpr int kSensitivityMin = 1;
    static constexpr int kSensitivityMax = 100;

    explicit MCDlgMouseOptions(QWidget* parent = nullptr);
    int DoModal();
    // OK: checks and writes back (reads the controls), then closes.
    void accept() override;
    // The start steps; run once, by DoModal or on first show.
    void OnInitDialog();
    QWidget* Control(int id) const;

    // Handlers, callable from tests.
    void OnToolSetChanged(int set);
    void OnSensitivitySpin(int delta);
    void OnSliderMoved(int position);

    int m_nToolSet = 0;   // the set shown: 0 Pan Hand, 1 Level-Window, 2 Zoom
    std::int32_t m_nMiddleTool = 0;
    std::int32_t m_nRightTool = 0;
    std::int32_t m_nWheel = 0;
    std::int32_t m_nOtherWheel = 0;
    std::int32_t m_nSensitivity = 50;
    MCMouseToolTable m_table;

    QComboBox* m_cbToolSet = nullptr;
    QComboBox* m_cbMiddle = nullptr;
    QComboBox* m_cbRight = nullptr;
    QButtonGroup* m_wheel = nullptr;
    QButtonGroup* m_otherWheel = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_edSensitivity = nullptr;
    MCUpDown* m_spin = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowSet();
    void StoreSet();
    void SetSensitivity(int value, bool apply);

    bool m_bInitialised = false;
    bool m_bShowing = false;
};
