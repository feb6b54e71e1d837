#pragma once
// The program's one top-level window: MDI area, menu bar (menus 128 and 129), eleven toolbars,
// status bar, the command route and the fan-out operations through which documents, views and
// panes keep every window in step. Panes and secondary windows join in later; until their
// windows exist every operation skips them.
#include <QColor>
#include <QImage>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "app/base/commandregistry.h"
#include "app/base/secondaryframes.h"
#include "net/netrecords.h"
#include "app/layoutfile.h"
#include "app/base/shellinterfaces.h"
#include "app/base/windowplacement.h"
#include "ui/dlgwindowlist.h"

class CChildFrame;
class CDicomDir;
class CDicomFile;
class MCNetReceivedObject;
class MCSocket;
class QDockWidget;
class QListWidget;
class QTableWidget;
enum class MCDicomDirChoice;
class MCDlgColors;
class MCDlgFont;
class MCDlgNavigation;
class IVLColorSchemePane;
class IVLHostedFrame;
class IVLLevelWindowPane;
class IVLToolPropertiesPane;
class IVLNetJobs;
class MCNetJobs;
class MCCustomBars;
class MCDocument;
class MCView;
class QComboBox;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

// The MDI client: paints the area behind the child frames in one plain colour.
class MCBgrWnd : public QMdiArea {
    Q_OBJECT
public:
    explicit MCBgrWnd(QWidget* parent = nullptr);
    void SetBackgroundColor(const QColor& color);
    QColor GetBackgroundColor() const { return m_clrBackground; }
    // The tile bitmap is kept for a bitmap mode that stays off.
    void LoadTileBitmap();

private:
    QColor m_clrBackground{0, 70, 100};
    bool m_bBitmapMode = false;
};

class CMainFrame : public QMainWindow, public IVLMainFrame, public IVLCommandTarget, public MCWindowListHost {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // IVLMainFrame
    bool LoadFrame() override;
    QWidget* GetWindow() override { return this; }
    void ShowMaximizedAtStartUp() override;
    void BringToFront() override;
    bool SendCommand(int id) override;
    void PostCommand(int id) override;
    void OpenHandedOverFile(const QString& path) override;
    void EnableFileDrop() override;
    void AddListenerStatusRow() override;

    // IVLCommandTarget: the frame's own handlers.
    bool OnCommand(int id) override { return m_commands.OnCommand(id); }
    bool OnUpdateCommand(MCCmdUI& ui) override { return m_commands.OnUpdateCommand(ui); }
    bool HasCommandHandler(int id) const override { return m_commands.HasCommandHandler(id); }
    MCCommandMap& FrameCommands() { return m_commands; }
    MCCommandRegistry& Commands() { return *m_pRegistry; }
    // view -> document -> child frame -> main frame -> application.
    std::vector<IVLCommandTarget*> CommandRoute();
    // Refreshes every action's state now (the idle update).
    void UpdateCommandUI();

    // Creation steps.
    bool OnCreate();
    bool CreateToolbars();
    void DockRightOf(QToolBar* bar, QToolBar* reference);
    // The special control of a toolbar button, or null for a plain button.
    QWidget* OnCreateControl(int id, int toolbarId);
    void ApplyTheme();

    // Bars and menus.
    QToolBar* GetToolbar(int resourceId) const { return m_toolbars.value(resourceId); }
    QList<QToolBar*> Toolbars() const;
    QComboBox* GetZoomCombo() const { return m_pZoomCombo; }
    QComboBox* GetFrameCombo() const { return m_pFrameCombo; }
    QComboBox* GetFullScreenFrameCombo() const { return m_pFullScreenFrameCombo; }
    int GetMenuId() const { return m_nMenuId; }
    // Loads menu 128 or 129 for the active document; bForce rebuilds it when the id is the same
    // (the run-time sub-menus changed). While a command or a pump runs the rebuild waits for it.
    void ReloadMenu(bool bForce = false);
    void BuildCustomPalettesMenu(QMenu* menu);
    void BuildExternalToolsMenu(QMenu* menu);
    // Start-up: the palette files of "<data folder>Palettes" into the custom palettes.
    void LoadCustomPalettes();
    // Utilities > External Tools, a tool's item, Remove Custom Masks (mainframeruntimemenus.cpp).
    void OnExternalTools();
    void OnRunExternalTool(int id);
    void OnRemoveCustomMasks();
    // The Level-Window and Color Scheme panes once their windows exist, else null.
    IVLLevelWindowPane* GetLevelWindowPane() const;
    IVLColorSchemePane* GetColorSchemePane() const;
    // The Tool Properties pane once its window exists, else null; with the secondary windows'.
    IVLToolPropertiesPane* GetToolPropertiesPane() const;
    std::vector<IVLToolPropertiesPane*> ToolPropertiesPanes() const;
    // The menu bar's top-level or nested menu by its texts ("&Image", "&Mode", ...).
    QMenu* FindMenu(const QStringList& path) const;

    // MDI children.
    MCBgrWnd* MdiClient() const { return m_pMdiClient; }
    void AddChildFrame(CChildFrame* frame);
    CChildFrame* ActiveChildFrame() const;
    QList<CChildFrame*> ChildFrames() const;   // in order of opening
    MCDocument* ActiveViewDocument() const;
    MCView* ActiveView() const;

    // Secondary windows register themselves when they exist (index 0 localizer, 1-4 extra).
    void SetSecondaryFrame(int index, IVLSecondaryFrame* frame);
    void SetCompareFrame(IVLSecondaryFrame* frame) { m_pCompareFrame = frame; }
    void SetMPRFrame(IVLSecondaryFrame* frame) { m_pMPRFrame = frame; }

    // Fan-out operations.
    void SetActiveDocument(MCDocument* document);
    void OnDocumentLoaded(MCDocument* document);
    void OnDocumentClosed();
    void ShowZoom(double factor);
    void ShowWindowLevel(int centre, int width);
    void RefreshColorsPanes();
    void SyncColorsPanes();
    void RefreshFontPanes();
    void RefreshToolPropertiesPanes();
    void ApplyCurrentTool();
    void UpdateSelectionAnimationInAllViews();
    void RefreshFrameToolbars();
    void RebuildFrameCombos();
    void DiscardAllDisplayBitmaps();
    void SelectPaletteInPane(int palette);
    void RedrawNavigator(bool bErase);
    void ApplyTileGridToAllViews(int rows, int columns, int firstTileSize);
    void SelectLayout2InAllViews();
    void RememberActiveZoom();
    MCDocument* GetActiveDicomDocument() const;
    MCView* GetVisibleLocalizerView() const;
    MCView* GetVisibleExtraView(int index) const;
    void RebuildThumbnailList(MCDocument* document);
    void RebuildDocumentLists();
    // After the document's patient, study or series texts changed in place: its child frame's
    // information bar, the document lists, and the Thumbnails and DICOMDIR panes when it is
    // the active document (its title follows through titleChanged).
    void RefreshDocumentIdentity(MCDocument* document);
    void RebuildTransferredSeriesList();
    void FillNetworkStatusRow(const MCSocketData& row);
    // Every visible view: the active child's, the localizer's, the extra windows', the comparison's,
    // the MPR window's.
    std::vector<MCView*> VisibleViews() const;
    // Colors, Annotations and Navigation panes (mainframesmallpanes.cpp): the main frame's own,
    // found in its docks "Pane658", "Pane654" and "Pane649" once created, else null.
    MCDlgColors* GetColorsPane() const;
    MCDlgFont* GetFontPane() const;
    MCDlgNavigation* GetNavigationPane() const;
    // The main frame's, the localizer's, each extra window's and the comparison window's, as exist.
    std::vector<MCDlgColors*> ColorsPanes() const;
    std::vector<MCDlgFont*> FontPanes() const;
    // The main frame's three panes follow the active document (none after the last closes).
    void SetSmallPanesDocument(MCDocument* document);
    void ShowWindowLevelInSmallPanes();

    // Docking panes and their lists (mainframepanes.cpp).
    void CreateDockingPanes();
    // Code 1 (about to show) creates and fills a pane's window once; always true.
    bool OnDockingPaneNotify(int code, int paneId);
    // The pane command: shows the pane and brings it to the front of its tab group.
    void ShowPane(int paneId);
    QDockWidget* GetPane(int paneId) const;
    // The window inside a pane; null until the pane was first shown (or without a factory).
    QWidget* GetPaneWindow(int paneId) const;
    void BuildDocumentThumbnails();
    void RebuildNetworkStatusList();
    void SetupDocumentListColumns();
    void SetupTransferredSeriesColumns();
    void SetupNetworkStatusColumns();
    void OnThumbnailClick();
    void OnDocumentsItemChanged();
    void OnDocumentListItemChanged();
    void OnTransferredSeriesClick(int row);
    void OnNetworkStatusClick(int row);
    // A series item selected in the DICOMDIR pane: asks where to open it, then opens it.
    MCDicomDirChoice OnDicomDirSeriesSelected(const CDicomDir& model, size_t patient, size_t study, size_t series);
    std::vector<MCSocketData> m_networkRows;
    // Oldest first, no two equal.
    std::vector<MCNetTransfer> m_transferredSeries;

    // The network's side of the frame (mainframenet.cpp). From any thread: on another thread the
    // socket's texts are read there and the row is updated on the frame's thread.
    void UpdateNetworkStatus(MCSocket* socket);
    // Files one received object into the transfer vault; false with errorText and log lines on
    // the connection when it was refused. Opens no window.
    bool StoreReceivedObject(MCSocket* connection, CDicomFile* dataSet, const QString& sopInstanceUid,
                             int numberInSeries, MCNetReceivedObject& received, QString& errorText,
                             MCNetTransfer& transfer);
    // A responder connection's series become Transferred Series entries (each folder gets its
    // DICOMDIR); a finished C-STORE requester shows one alert per patient.
    void OnConnectionClosed(MCSocket* socket);
    // "NetTransfer.dat" in the data folder (construction and destruction).
    void LoadNetTransferList();
    void SaveNetTransferList();

    // Timer, window commands and display mode.
    void OnTimer();
    void OnEditWindow();
    void OnTileWindow();
    void ActivateWindowAt(int index);
    void OnCloseAll();
    void OnCloseAllOtherWindows();
    void OnZoomComboSelection(int index);
    void OnFrameComboSelection(int index);
    void OnApplyPalettesToAll();
    // Options > General Options... (generaloptions.cpp).
    void OnGeneralOptions();
    // File > Send > Send To DICOM CD-R... and the query dialog's Create CD: the open documents
    // picked, or the store's series folders (inside storeFolder, list order; an empty entry is a
    // row without its result), staged on the desktop and written to a disc or an ISO image
    // (localdb/ui/cdrexport.cpp). owner: the window the messages and dialogs go over.
    void OnSendToDicomCdr();
    void OnCreateCD(QWidget* owner, const QString& storeFolder, const QStringList& seriesFolders);
    // The command's handler, and the query dialog's Create CD handed to this frame.
    void RegisterCdrExport(MCCommandMap& map);

    // MCWindowListHost
    std::vector<MCWindowListEntry> CollectFrames() override;
    void ActivateFrame(QWidget* frame) override;
    void PreviewFrame(QWidget* frame, QWidget* parent) override;
    void CopyFrameToFolder(QWidget* frame) override;

    int m_nDisplayMode = 0;   // 0 edit, 1 tiles
    bool m_bFullScreen = false;
    QRect m_rcNormal;
    QString m_strConfigPath;
    int m_nEyedropperRadius = 0;
    int m_nEyedropperMode = 0;
    double m_dKeptZoom = 1.0;
    IVLSecondaryFrame* m_pCompareFrame = nullptr;
    // The MPR window while it is open; like the comparison window it keeps its own document.
    IVLSecondaryFrame* m_pMPRFrame = nullptr;
    bool m_bListActivation = false;
    QColor m_clrClientBackground;
    // Timer ticks served since start (the views' selection animation).
    int m_nTimerTicks = 0;

    // Layouts, placements, full screen and closing (mainframelayout.cpp).
    // Moves the bars, shortcuts, bar options and docks into the node or out of it, as the node's
    // direction says; loading applies nothing when the dock state is refused (false).
    bool ExchangeLayout(MCLayoutNode& node, bool bWithControls);
    // Start-up: applies "NormalLayout" of config01.xml and keeps "FullScreenLayout" aside. Runs
    // after the docks exist.
    void LoadLayouts();
    void OnFullScreen();
    // Stores both layouts into config01.xml (normal mode first when in full screen).
    void SaveLayouts();
    // The first steps of a close: the jobs question and wait, layouts, placements. False when
    // the close stops here (refused, re-entered during the wait, or done before).
    bool OnClose(QCloseEvent* event);
    // The network layer's list of send jobs (not owned).
    void SetNetJobs(IVLNetJobs* jobs) { m_pJobs = jobs; }
    std::unique_ptr<MCLayoutNode> m_pOtherLayout;
    // Customize (35001, customizebars.cpp): what the user placed and assigned, kept in the layouts.
    MCCustomBars& CustomBars();
    QMenu* createPopupMenu() override;
    MCWindowPlacement m_wndPlacement;
    IVLNetJobs* m_pJobs = nullptr;
    int m_nJobWaitMs = 5000;   // the longest wait for jobs at close

    // Hosting of the localizer, extra, comparison, 4D and MPR windows (mainframehosting.cpp).
    void SetUpExtraWindows() override;
    // Creates the localizer and extra windows on the primary screen's desktop and sets the
    // extra windows' modes; false when a window cannot be made.
    bool SetExtraWindowModes();
    bool SetExtraWindowModes(const QRect& desktop);
    void ShowExtraWindows();
    // Toggle of the localizer (0) or extra window 1 to 4.
    void OnToggleHostedWindow(int index);
    IVLHostedFrame* GetHostedFrame(int index) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildCommandMap();
    void BuildRuntimeMenuCommands();
    void CreateStatusBar();
    QToolBar* AddToolbar(int resourceId, const QString& title, const std::vector<int>& buttons);
    QMenu* BuildMenu(int menuId);
    void OnChildActivated(QMdiSubWindow* window);
    void OnChildClosing(CChildFrame* frame);
    void FillRecentFileMenu(QMenu* menu);
    std::vector<IVLSecondaryFrame*> SecondaryFrames() const;

    MCCommandMap m_commands;
    MCCommandRegistry* m_pRegistry = nullptr;
    MCBgrWnd* m_pMdiClient = nullptr;
    QHash<int, QToolBar*> m_toolbars;
    QList<int> m_toolbarOrder;
    QComboBox* m_pZoomCombo = nullptr;
    QComboBox* m_pFrameCombo = nullptr;
    QComboBox* m_pFullScreenFrameCombo = nullptr;
    QMenu* m_pRecentFileMenu = nullptr;
    QList<QLabel*> m_indicators;
    QString m_strHandedOverFile;   // the file a second start handed over (command 31118)
    int m_nMenuId = 0;
    // A rebuild asked for while a command or a pump ran, done once the outermost has returned.
    bool m_bMenuReloadPending = false;
    bool m_bMenuReloadForced = false;
    int m_nTimerId = 0;
    bool m_bCreated = false;
    QList<QPointer<CChildFrame>> m_childFrames;
    QPointer<CChildFrame> m_pLastActive;
    std::array<IVLSecondaryFrame*, 5> m_secondary{};
    // Docking panes and their lists.
    void DestroyDockingPanes();
    void ClearListSelection(QWidget* list);
    QHash<int, QDockWidget*> m_panes;
    QHash<int, QPointer<QWidget>> m_paneWindows;
    QPointer<QListWidget> m_pThumbnailList;
    QPointer<QListWidget> m_pDocumentsList;
    QPointer<QTableWidget> m_pDocumentList;
    QPointer<QTableWidget> m_pTransferredList;
    QPointer<QTableWidget> m_pNetworkList;
    // The frame's image list of document thumbnails, one entry per m_childFrames entry (null: none).
    std::vector<QImage> m_documentImages;

    // Layouts, full screen and closing.
    void BuildLayoutCommands();
    void WaitForNetJobs();
    void StorePlacements();
    bool m_bClosing = false;
    bool m_bCloseDone = false;
    MCCustomBars* m_pCustomBars = nullptr;   // a child of the frame
    Qt::WindowStates m_normalState;
    QRect m_rcRestore;

    // Network status rows: a snapshot applies only when no later one was applied to its row.
    void ApplyNetworkStatus(const MCSocketData& row, quint64 sequence);
    QHash<std::uint32_t, quint64> m_networkRowSequence;
    // The pane shows the rows' latest texts a moment later: a transfer changes its row on every
    // PDU, and filling the cells each time cost the responder more than the data did.
    void ShowNetworkStatusRowsLater(std::uint32_t connection);
    void ShowPendingNetworkStatusRows();
    std::vector<std::uint32_t> m_pendingNetworkRows;   // in order of first change
    // Snapshots taken on other threads wait here, the newest per row, for one queued call.
    static std::shared_ptr<struct MCNetworkStatusMailbox> MakeStatusMailbox();
    std::shared_ptr<struct MCNetworkStatusMailbox> m_pStatusMailbox = MakeStatusMailbox();
    void TakeStatusMailbox();
    QTimer* m_pNetworkRowsTimer = nullptr;             // a child of the frame

    // Hosting.
    void BuildHostingCommands();
    std::array<std::unique_ptr<IVLHostedFrame>, 5> m_hostedFrames;

    // Sending to a C-STORE SCP and the network jobs (mainframesend.cpp).
public:
    // Command 33552: the chosen documents to the chosen node, in the foreground or as jobs.
    void OnSendToCStoreSCP();
    // Enabling of 33552 and 33636: some child frame shows a document with DICOM data.
    void OnUpdateSendCommands(MCCmdUI& ui);
    // Command 1713: the finished jobs reaped.
    void OnNetJobDone();
    // The running send and retrieve jobs, made on first use and handed to SetNetJobs.
    MCNetJobs& NetJobs();

private:
    // Last members, so destroyed first: the jobs' threads end while the rest of the frame exists.
    std::shared_ptr<MCNetJobs> m_netJobs;
    std::shared_ptr<IVLNetJobs> m_pNetJobsShell;
};

// Registers 33552 and 1713 among the application's commands.
void VLRegisterSendCommands(MCCommandMap& commands);

// The application's main frame when it is a CMainFrame, else null.
CMainFrame* VLMainFrame();
