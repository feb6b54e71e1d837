#pragma once
// The four extra windows: further views of the active document in one of three modes,
// Document Contents (every frame), Extended (continuing the main view's run of frames) and
// Clone (a run of its own that holds the current frame).
#include "mpr/secondaryframe.h"
#include "view/varlodicomview.h"

// Makes the view's user grid (layout 1 of the tiles set) rows x columns, the first tile over
// min(rows, columns, size) cells, and rebuilds its tiles; nothing is re-laid out or paged.
void VLSetUserGrid(CVarloDICOMView& view, int rows, int columns, int firstTileSize = 1);

class MCViewExtra : public CVarloDICOMView {
    Q_OBJECT
public:
    explicit MCViewExtra(QWidget* parent = nullptr);
    ~MCViewExtra() override;

    void ResetView(bool fit) override;
};

class MCFrameExtra : public MCSecondaryFrame {
    Q_OBJECT
public:
    static constexpr int kContentsToolbar = 604;
    static constexpr int kGridToolbar = 596;
    static constexpr int kToolColumn = 486;

    // index: 1 to 4, the window's place in the paging order.
    explicit MCFrameExtra(int index = 1, QWidget* parent = nullptr);

    // 0 Document Contents, 1 Extended, 2 Clone; other values change no mode.
    void SetMode(int mode);
    void SelectMode(int mode) override { SetMode(mode); }
    int GetDisplayKind() const override { return m_nMode >= 0 ? m_nMode + 2 : 0; }
    void SetDocument(MCDocument* document) override;
    QComboBox* ZoomCombo() const override;
    // The tiles-layout combo's grid for the view, then Fit On Screen.
    void ApplyLayoutCombo();
    // A selection in a mode combo, by the user or from code.
    void OnModeSelected();

    int GetMode() const { return m_nMode; }
    int GetCurrentToolbar() const { return m_nCurrentToolbar; }
    MCViewExtra* ExtraView() const;
    // Mode switches that ran to the end (a repeated or re-entered call adds none).
    int m_nModeSwitches = 0;

protected:
    QComboBox* CreateCombo(int resourceId, int id) override;

private:
    int m_nIndex;
    int m_nMode = -1;
    int m_nCurrentToolbar = 0;
};
