#pragma once
// The "Tiles Layout" pane: seventeen preset buttons (fifteen grids, "All images", "User defined"
// with rows, columns and first tile size). A click applies the layout to the view of every open
// document through the main frame and writes the choice through to the section "Tiles Layout",
// which child frames apply again when they enter tile mode.
#include <QWidget>

class CMainFrame;
class MCEditDisabled;
class MCUpDown;
class QAbstractButton;
class QButtonGroup;

class MCDlgTilesLayout : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCells = 8;   // rows and columns of the user-defined grid

    MCDlgTilesLayout(CMainFrame* host, QWidget* parent);
    ~MCDlgTilesLayout() override;

    // BN_CLICKED of a preset button, by preset number (0 to 16).
    void OnPreset(int preset);
    // UDN_DELTAPOS of the three spins: the field changes by -delta.
    void OnDeltaPosRows(int delta);
    void OnDeltaPosColumns(int delta);
    void OnDeltaPosSize(int delta);
    // The tooltip of a control id; empty for ids without one.
    static QString ToolTipText(int controlId);
    // The control id of a preset's button.
    static int PresetButtonId(int preset);
    QAbstractButton* PresetButton(int preset) const;

    int m_nLayout = 3;
    int m_nColumns = 4;
    int m_nRows = 4;
    int m_nSize = 3;
    MCEditDisabled* m_pRowsEdit = nullptr;      // 1540
    MCEditDisabled* m_pColumnsEdit = nullptr;   // 1168
    MCEditDisabled* m_pSizeEdit = nullptr;      // 1541

private:
    void OnInitDialog();
    void UpdateData(bool bSaveAndValidate);
    void OnUserDefined();
    // Rows or columns by -delta within 1 to 8; a larger size follows them down.
    void StepCells(int& cells, int delta);
    void AfterSpin();

    CMainFrame* m_pHost = nullptr;
    QButtonGroup* m_pPresets = nullptr;
};
