#pragma once
// What the popup image windows share: a top-level window over the main window with its own
// command registry and route, toolbars built from button lists (combo boxes where a button needs
// one), a status bar like the main window's, docking panes attached on first show, the zoom
// combo protocol, the tool each window accepts when it gets the focus, and showing at a stored
// placement. The localizer, the extra windows, the comparison, the 4D and the MPR windows derive from it.
#include <QEventLoop>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

#include "app/base/commandregistry.h"
#include "app/base/secondaryframes.h"
#include "app/base/mdidocument.h"

class QComboBox;
class QDockWidget;
class QToolBar;

namespace vlsecwin {
// Ids of the popup windows' own buttons and combos.
constexpr int kCmdOpenScoutFile = 33515;
constexpr int kCmdCompareOpenDocument = 33509;
constexpr int kCmdCompareCloseDocument = 33510;
constexpr int kCmdSynchronizedView = 33533;
constexpr int kCmdTilesLayoutCombo = 33513;
constexpr int kCmdExtraModeCombo = 33501;
constexpr int kCmdCancelTool = 31101;
// The twenty mouse tools of the extra and comparison windows' tool column.
const std::vector<int>& MouseToolButtons();
// The zoom buttons that follow the zoom combo on every "Main" toolbar.
const std::vector<int>& ZoomButtons();
}  // namespace vlsecwin

class MCSecondaryFrame : public QMainWindow, public IVLHostedFrame {
    Q_OBJECT
public:
    // Which window: it decides the tool a window accepts when it gets the focus.
    enum class Kind { Localizer, Extra, Compare, MPR, MultiSeries };

    MCSecondaryFrame(Kind kind, QWidget* parent = nullptr);
    ~MCSecondaryFrame() override;

    // IVLSecondaryFrame / IVLHostedFrame
    QWidget* GetWindow() override { return this; }
    std::vector<MCView*> GetViews() override;
    void SetDocument(MCDocument* document) override;
    void OnToolChanged() override;
    // Reads the placement; one lying on no attached screen, or none stored, leaves the window
    // where it was made.
    void ShowFrame(bool bShow, const QString& name) override;
    bool CreateFrame(QWidget* parent, const QRect& rect) override;
    // Only the attached pane of the window's own dock.
    IVLToolPropertiesPane* GetToolPropertiesPane() override;

    // The document and view commands go to (the comparison window: its active cell's).
    virtual MCDocument* ActiveDocument() const { return m_pDocument; }
    virtual MCView* ActiveView() const { return m_pView; }
    MCView* GetView() const { return m_pView; }
    MCDocument* GetDocument() const { return m_pDocument; }

    // The zoom combo protocol: the 14 presets as "%.2f %%", one more entry for a zoom that is
    // not a preset, removed again by the next preset zoom.
    void UpdateZoomCombo(double zoom);
    // A choice in the zoom combo: a preset other than the active view's zoom sets it; the
    // extra entry and no choice do nothing.
    void OnZoomSelected(int index);
    // The zoom combo of the toolbar now in use, or null.
    virtual QComboBox* ZoomCombo() const;

    // The tool the application keeps when this kind of window gets the focus (with or without
    // a view): the current tool or the pan tool (1).
    static int FocusTool(Kind kind, int tool, bool hasView);

    MCCommandRegistry& Registry() { return *m_pRegistry; }
    MCCommandMap& FrameCommands() { return m_commands; }
    QToolBar* GetToolbar(int resourceId) const { return m_toolbars.value(resourceId); }
    QComboBox* GetCombo(int resourceId, int id) const;
    QDockWidget* GetPaneDock(int paneId) const { return m_panes.value(paneId); }
    // The pane's attached window (null until first shown, or when its dialog is not linked in).
    QWidget* GetPaneWindow(int paneId) const;
    // Hands the document to every pane whose window exists.
    void RefreshPanes(MCDocument* document);

protected:
    // The targets asked for a command, in order.
    virtual std::vector<IVLCommandTarget*> CommandRoute();
    // The leading targets, then the frame's own commands, the main window and the application.
    std::vector<IVLCommandTarget*> RouteThrough(std::vector<IVLCommandTarget*> leading);
    // A combo box for a button id that needs one, or null for a plain button.
    virtual QComboBox* CreateCombo(int resourceId, int id);
    QToolBar* AddToolbar(int resourceId, const QString& title, const std::vector<int>& buttons, Qt::ToolBarArea area);
    void CreateStatusBar();
    // Panes whose dialog is linked into the program, docked right one below the other;
    // closed ones open from their command.
    void AddPanes(const std::vector<int>& paneIds, bool bStartClosed);
    void AttachPane(int paneId);
    void SetView(MCView* view);
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

    Kind m_kind;
    MCCommandRegistry* m_pRegistry = nullptr;
    MCCommandMap m_commands;
    QPointer<MCDocument> m_pDocument;
    QPointer<MCView> m_pView;
    QHash<int, QToolBar*> m_toolbars;
    QHash<int, QHash<int, QComboBox*>> m_combos;   // by toolbar, then by button id
    QHash<int, QDockWidget*> m_panes;
    bool m_bHides = true;   // closing hides (owned windows) rather than ends
};

// The MDI child that shows the document becomes the active one.
void VLActivateChildOf(MCDocument* document);
// A hosted window (comparison, 4D, MPR): no minimize box, modal to the main window, on the centre
// two thirds of the screen.
void VLPlaceHostedFrame(QWidget& frame, QWidget& host);
// While a window runs modal to another, activating the blocked one (the user clicked it and the
// window manager brought it up) raises and activates the modal one again: the program never
// sits behind its own blocked window. Lives as long as the modal window.
class MCModalRaiser : public QObject {
    Q_OBJECT
public:
    MCModalRaiser(QWidget* blocked, QWidget* modal);
    ~MCModalRaiser() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_pBlocked;
    QPointer<QWidget> m_pModal;
};

// Places and shows the hosted window and runs a local loop until it emits finished, then deletes
// it; onShown runs inside the loop once the window shows (tests drive it from there).
template <class Frame>
void VLRunHostedFrame(Frame* frame, QWidget& host, const std::function<void(Frame&)>& onShown)
{
    VLPlaceHostedFrame(*frame, host);
    new MCModalRaiser(&host, frame);
    QEventLoop loop;
    QObject::connect(frame, &Frame::finished, &loop, &QEventLoop::quit);
    frame->show();
    if (onShown) QTimer::singleShot(0, frame, [onShown, frame] { onShown(*frame); });
    loop.exec();
    delete frame;
}
