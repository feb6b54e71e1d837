#pragma once
// The multi-series (4D) window: an ordered list of open series of equal length and image size
// (one per time point or cardiac phase), a current series, and the view that draws, plays and
// exports them. It runs modal to the main window for the time of its command (MCDlg4DStarter).
#include <QPointer>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "mpr/secondaryframe.h"

class CVarloDICOMDoc;
class MCInfoBar;
class MCView4D;
class QComboBox;

namespace vl4d {
constexpr int kCmdExportAvi = 33665;
constexpr int kCmdImportSeries = 33666;
constexpr int kCmdSortSeries = 33667;
constexpr int kCmdCloseSeries = 33668;
constexpr int kCmdFirstSeries = 33669;
constexpr int kCmdPreviousSeries = 33670;
constexpr int kCmdNextSeries = 33671;
constexpr int kCmdLastSeries = 33672;
constexpr int kCmdFirstFrame = 33673;
constexpr int kCmdPreviousFrame = 33674;
constexpr int kCmdNextFrame = 33675;
constexpr int kCmdLastFrame = 33676;
constexpr int kCmdHelp = 33677;
constexpr int kCmdPlay = 33678;
constexpr int kCmdPlayReverse = 33679;
constexpr int kCmdPlayLoop = 33680;
constexpr int kCmdPlaySweep = 33681;
constexpr int kCmdPlayFastForward = 33682;
constexpr int kCmdCineOptions = 33683;
constexpr int kCmdTilesMode = 33714;
constexpr int kCmdSeriesCombo = 33620;
}  // namespace vl4d

class MCFrame4D : public MCSecondaryFrame {
    Q_OBJECT
public:
    static constexpr int kMainToolbar = 717;
    static constexpr int kToolColumn = 598;

    explicit MCFrame4D(QWidget* parent = nullptr);
    ~MCFrame4D() override;

    // IVLSecondaryFrame: the main window's active document is not this window's.
    void SetDocument(MCDocument* document) override { (void)document; }

    // ---- the series list (documents not owned; they stay open in their MDI windows) ----------
    std::size_t GetSeriesCount() const { return m_series.size(); }
    // Entry i, or null outside the list or for a document closed meanwhile.
    CVarloDICOMDoc* GetSeries(std::size_t i) const;
    std::vector<CVarloDICOMDoc*> GetSeriesList() const;
    // The series the view draws in its single tile; 0 at construction and after Import or Sort.
    std::size_t GetCurrentSeriesIndex() const { return m_nCurrentSeries; }
    // Sets the index only (playback and the movie export step it); an index outside the list is
    // not applied. The series combo and the information bar stay as they were.
    void SetCurrentSeriesIndex(std::size_t index);
    // The entry at the current index, or null.
    CVarloDICOMDoc* GetCurrentSeriesDocument() const { return GetSeries(m_nCurrentSeries); }
    // The document the commands are routed to: series 0 after Import or Sort, else null. Its
    // current display position is the position every series shows.
    CVarloDICOMDoc* GetCurrentDocument() const;

    // ---- the view ------------------------------------------------------------------------------
    // The view stores itself here when it is made, a child of the frame; the frame places it
    // below the information bar and shows its zoom changes in the zoom combo. A view set again
    // replaces (and deletes) the earlier one; null leaves the window without a view.
    void SetView4D(MCView* view);
    MCView* GetView4D() const { return m_pView; }

    MCInfoBar* InfoBar() const { return m_pInfoBar; }

    // ---- playback and export -----------------------------------------------------------------
    // The view says when playback or a movie export starts (true) and ends (false). While it runs
    // Import Series, Sort Series, Close Window and Tiles Mode are disabled.
    void SetPlayingOrExporting(bool running);
    bool IsPlayingOrExporting() const { return m_bRunning; }
    // Set when the window is asked to close while playback or an export runs: the running loop
    // ends at its next step (playback also sees the pan tool made current) and reports its end
    // with SetPlayingOrExporting(false), after which the window closes.
    bool IsStopRequested() const { return m_bStopRequested; }

    // ---- bars ----------------------------------------------------------------------------------
    // Frame combo "1".."N" of the first series (its current position selected when N >= 2), or
    // empty without a first series.
    void FillFrameCombo();
    // Series combo "1".."n", entry 0 selected when the list is not empty.
    void FillSeriesCombo();
    // Select entry n when the combo's selection differs; the selection runs the combo's handler.
    void SelectFrameEntry(int n);
    void SelectSeriesEntry(int n);
    // The frame combo's handler: every series goes to min(index, N - 1) of its own.
    void OnFrameSelected(int index);
    // The series combo's handler: an index inside the list becomes current.
    void OnSeriesSelected(int index);
    // The information bar's slider moved its document: every series follows through the frame
    // combo.
    void OnSliderMoved();
    QComboBox* FrameCombo() const;
    QComboBox* SeriesCombo() const;
    // The information bar without a document; the view without a document (reset).
    void ResetInfoBar();
    void ResetView();

    // ---- commands ------------------------------------------------------------------------------
    void OnImportSeries();
    void OnSortSeries();
    void OnCloseSeries();
    // The series and frame steps (33669 to 33676); each acts only when its command is enabled.
    void OnSeriesStep(int id);
    void OnFrameStep(int id);

signals:
    // The window closed: its starter's loop ends.
    void finished();

protected:
    std::vector<IVLCommandTarget*> CommandRoute() override;
    QComboBox* CreateCombo(int resourceId, int id) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class Route;
    bool RouteCommand(int id);
    bool SeriesStepEnabled(int id) const;
    bool FrameStepEnabled(int id) const;
    // The first series' current position (made visible) and its number of positions.
    bool FirstPosition(int& p, int& n) const;
    // Empties the list and resets the bars and the view, as Import and Sort start.
    void ClearSeries();
    // Current document, combos and view after the list was rebuilt.
    void FinishSeries();
    // Shows the current series in the information bar, selects it in the combo, redraws.
    void ShowCurrentSeries();
    // Checks the list; empties it and shows the message of the first failing test.
    bool ValidateSeries();
    void Unregister();

    std::vector<QPointer<CVarloDICOMDoc>> m_series;
    std::size_t m_nCurrentSeries = 0;
    MCInfoBar* m_pInfoBar = nullptr;
    QWidget* m_pClient = nullptr;
    std::unique_ptr<Route> m_pRoute;
    bool m_bRunning = false;
    bool m_bStopRequested = false;
    bool m_bClosePending = false;
};

// Runs the 4D window modal to the main window until it closes, then destroys it.
class MCDlg4DStarter {
public:
    static constexpr int kResource = 721;
    // 1 (IDOK) when the window ran, -1 when it could not be made.
    int DoModal(QWidget& host);
    MCFrame4D* Frame() const { return m_pFrame; }
    // Runs inside the loop once the window shows; tests drive and close the window from it.
    std::function<void(MCFrame4D&)> m_onShown;

private:
    QPointer<MCFrame4D> m_pFrame;
};
