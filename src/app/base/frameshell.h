#pragma once
// What documents, views, dialogs and secondary windows ask of the main frame and of the
// application's roads to open documents. The main frame's side installs its implementation when
// a main frame is made; without one (a dialog or a document run alone, tests that link no shell)
// VLFrameShell() is null and the callers go on as with no main window.
#include <QList>
#include <QString>
#include <cstddef>
#include <functional>
#include <vector>

class CDicomDir;
class CMainFrame;
class MCChildFrameBase;
class QMdiArea;
enum class MCDicomDirChoice;
class IVLCommandTarget;
class MCCommandRegistry;
class IVLColorSchemePane;
class IVLSecondaryFrame;
class MCDocument;
class MCNetJobs;
class MCView;
class QWidget;

class IVLFrameShell {
public:
    virtual ~IVLFrameShell() = default;

    // The main window (owner of the shell's dialogs).
    virtual QWidget* GetWindow() = 0;
    // Runs a command now through the main frame's route; true when some target handled it.
    virtual bool SendCommand(int id) = 0;
    // The frame's actions, one per command id.
    virtual MCCommandRegistry& Commands() = 0;
    // The frame as the last window of a command route (the application follows it).
    virtual IVLCommandTarget* CommandTarget() = 0;

    // The active child frame's document and view (null without one).
    virtual MCDocument* ActiveViewDocument() = 0;
    virtual MCView* ActiveView() = 0;
    // The active view of each child frame in order of opening, null where a frame has none.
    virtual std::vector<MCView*> ChildFrameViews() = 0;
    // The child frames in order of opening (closing frames have left it), and their MDI area.
    virtual QList<MCChildFrameBase*> ChildFrameList() = 0;
    virtual QMdiArea* MdiArea() = 0;
    // A series item selected in the DICOMDIR pane: asks where to open it, then opens it.
    virtual MCDicomDirChoice OnDicomDirSeriesSelected(const CDicomDir& model, size_t patient, size_t study,
                                                      size_t series) = 0;

    // Fan-out calls through which a document keeps every window in step.
    virtual void SetActiveDocument(MCDocument* document) = 0;
    // After the document's patient, study or series texts changed in place.
    virtual void RefreshDocumentIdentity(MCDocument* document) = 0;
    // The menu of the active document; bForce rebuilds it when its id is the same.
    virtual void ReloadMenu(bool bForce) = 0;
    virtual void SelectPaletteInPane(int palette) = 0;
    virtual void ShowWindowLevel(int centre, int width) = 0;
    virtual void UpdateSelectionAnimationInAllViews() = 0;
    virtual void RefreshToolPropertiesPanes() = 0;
    // The zoom shown in the zoom box; the zoom kept for the "keep" policy.
    virtual void ShowZoom(double factor) = 0;
    virtual double KeptZoom() = 0;
    // The eyedropper's options.
    virtual int EyedropperRadius() = 0;
    virtual int EyedropperMode() = 0;
    // The Tiles Layout pane's choices, for every view.
    virtual void SelectLayout2InAllViews() = 0;
    virtual void ApplyTileGridToAllViews(int rows, int columns, int firstTileSize) = 0;
    // The current tool changed: every window shows it.
    virtual void ApplyCurrentTool() = 0;
    virtual void RefreshFrameToolbars() = 0;
    virtual void RefreshFontPanes() = 0;
    virtual void RefreshColorsPanes() = 0;
    virtual void RedrawNavigator(bool bErase) = 0;
    virtual void RebuildThumbnailList(MCDocument* document) = 0;
    virtual void RebuildDocumentLists() = 0;
    virtual void OnDocumentLoaded(MCDocument* document) = 0;
    virtual void OnDocumentClosed() = 0;
    // The active child frame's frame slider follows its document's current frame.
    virtual void SyncActiveFrameSlider() = 0;
    // The DICOM document the panes follow (the active one), or null.
    virtual MCDocument* GetActiveDicomDocument() = 0;
    // The Color Scheme pane once its window exists, else null.
    virtual IVLColorSchemePane* GetColorSchemePane() = 0;

    // The secondary windows' views: the localizer's and extra window index + 1's (index 0 to 3) while
    // shown, the comparison window's while it is open (none otherwise), and every visible view.
    virtual MCView* GetVisibleLocalizerView() = 0;
    virtual MCView* GetVisibleExtraView(int index) = 0;
    virtual std::vector<MCView*> CompareViews() = 0;
    // The comparison window is open with its window made.
    virtual bool HasCompareWindow() = 0;
    virtual std::vector<MCView*> VisibleViews() = 0;

    // The main frame itself, for the pane factories that are given their host.
    virtual CMainFrame* MainFrame() = 0;
    // The comparison and MPR windows while they run, else null.
    virtual IVLSecondaryFrame* CompareFrame() = 0;
    virtual void SetCompareFrame(IVLSecondaryFrame* frame) = 0;
    virtual IVLSecondaryFrame* MPRFrame() = 0;
    virtual void SetMPRFrame(IVLSecondaryFrame* frame) = 0;

    // The running send and retrieve jobs of the frame.
    virtual MCNetJobs& NetJobs() = 0;

    // Reads "DICOMDIR" in folder and opens its first series; the new document or none.
    virtual MCDocument* OpenDicomDirFolderAsDocument(const QString& folder) = 0;
};

// The main frame's shell while a main frame exists, else null.
IVLFrameShell* VLFrameShell();
// The shell of the given main frame (a pane's host), null for null.
IVLFrameShell* VLFrameShellOf(CMainFrame* frame);
// The main window while a main frame exists, else null.
QWidget* VLFrameWindow();
// The document of the active view while the main window is shown; none otherwise.
MCDocument* VLShownActiveDocument();
// Installs where the shells come from (the main frame's side, once): the shell of a frame, and
// of the current main frame when null is passed.
void SetFrameShellSource(std::function<IVLFrameShell*(CMainFrame* frame)> source);
