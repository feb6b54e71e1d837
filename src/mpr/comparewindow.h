#pragma once
// The comparison window: two open documents side by side, each in a cell with its own grid
// and zoom, stepped together while synchronised. It runs modal to the main window for the time
// of its command (MCDlgComparisonStarter).
#include "media/ui/dlgseriespickers.h"
#include "mpr/extrawindow.h"

class MCCompareFrame;
class MCInfoBar;
class QSplitter;

class MCCompareView : public MCViewExtra {
    Q_OBJECT
public:
    explicit MCCompareView(MCCompareFrame* frame, QWidget* parent = nullptr);

    static inline const QColor kActiveBorder{0, 255, 0};
    static inline const QColor kInactiveBorder{0, 128, 0};

    bool m_bActive = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    MCCompareFrame* m_pFrame;
};

class MCCompareFrame : public MCSecondaryFrame, public IVLComparisonOwner {
    Q_OBJECT
public:
    static constexpr int kMainToolbar = 597;
    static constexpr int kToolColumn = 294;

    explicit MCCompareFrame(QWidget* parent = nullptr);
    ~MCCompareFrame() override;

    // IVLComparisonOwner
    QWidget* GetWindow() override { return this; }
    void SetFirstDocument(MCDocument* document) override { SetCellDocument(0, document); }
    void SetSecondDocument(MCDocument* document) override { SetCellDocument(1, document); }

    std::vector<MCView*> GetViews() override;
    bool IsActiveCell(const MCView* view) const override;
    void SetDocument(MCDocument* document) override { (void)document; }   // its documents are its own
    void OnToolChanged() override;
    MCDocument* ActiveDocument() const override;
    MCView* ActiveView() const override;

    MCCompareView* Cell(int i) const { return m_cells[i & 1]; }
    MCDocument* CellDocument(int i) const { return m_documents[i & 1]; }
    int ActiveCell() const { return m_cells[1] && m_cells[1]->m_bActive ? 1 : 0; }
    void SetActiveView(MCCompareView* cell);
    void RefreshPanes(MCDocument* document);
    void FillFrameCombo();
    void UpdateFrameCombo();
    // 32846 Previous, 32847 Next or 32848 First Frame to the active cell; the other follows.
    void SendFrameCommand(int id);
    void OnFrameSelected(int index);
    void OnSynchronizedView();
    void SetTilesLayout(int rows, int columns);
    bool IsSynchronized() const { return m_bSynchronized; }
    MCInfoBar* InfoBar() const { return m_pInfoBar; }

signals:
    // The window closed: its starter's loop ends.
    void finished();

protected:
    std::vector<IVLCommandTarget*> CommandRoute() override;
    QComboBox* CreateCombo(int resourceId, int id) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Route;
    void SetCellDocument(int i, MCDocument* document);
    // The follower of cell i goes to cell i's current position when synchronised.
    void Follow(int i);
    void UpdateCombos();
    bool RouteCommand(int id);

    MCCompareView* m_cells[2] = {nullptr, nullptr};
    QPointer<MCDocument> m_documents[2];
    QSplitter* m_pSplitter = nullptr;
    MCInfoBar* m_pInfoBar = nullptr;
    bool m_bSynchronized = true;
    std::unique_ptr<Route> m_pRoute;
};

// Runs the comparison window modal to the main window until it closes, then destroys it.
class MCDlgComparisonStarter {
public:
    // Returns 1 (IDOK) when the window ran, -1 when it could not be made.
    int DoModal(QWidget& host);
    // The running window (null outside DoModal), for tests that drive it from a timer.
    MCCompareFrame* Frame() const { return m_pFrame; }
    // Runs inside the loop once the window shows; tests close the window from it.
    std::function<void(MCCompareFrame&)> m_onShown;

private:
    QPointer<MCCompareFrame> m_pFrame;
};

// The application's wheel filter: while the comparison window exists, a wheel turned anywhere
// goes to its active cell. Installed once on the application.
void VLInstallWheelRedirect();
