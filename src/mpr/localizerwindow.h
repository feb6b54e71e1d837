#pragma once
// The localizer window: the active document's scouts (one for CT, three for MR in a 2 x 2 grid)
// with the current slice's outline on each, beside the main window.
#include "mpr/secondaryframe.h"
#include "view/varlodicomview.h"

class MCViewLocalizer : public CVarloDICOMView {
    Q_OBJECT
public:
    explicit MCViewLocalizer(QWidget* parent = nullptr);
    ~MCViewLocalizer() override;

    // CT: one scout in one tile; MR: three scouts in a 2 x 2 grid; other documents keep the mode.
    void ResetView(bool fit) override;
    // The grid only, without re-paging the extra windows (the scouts do not page).
    void SetTilesLayout(int rows, int columns, int firstTileSize) override;
};

class MCFrameLocalizer : public MCSecondaryFrame {
    Q_OBJECT
public:
    static constexpr int kMainToolbar = 599;
    static constexpr int kToolColumn = 598;

    explicit MCFrameLocalizer(QWidget* parent = nullptr);

    bool CreateFrame(QWidget* parent, const QRect& rect) override;
    void SetDocument(MCDocument* document) override;
    MCViewLocalizer* LocalizerView() const;
};
