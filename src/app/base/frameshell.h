#pragma once
// What documents, views, dialogs and secondary windows ask of the main frame and of the
// application's roads to open documents. The main frame's side installs its implementation when
// a main frame is made; without one (a dialog or a document run alone, tests that link no shell)
// VLFrameShell() is null and the callers go on as with no main window.
#include <QString>
#include <functional>
#include <vector>

class CMainFrame;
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

    // The active child frame's document and view (null without one).
    virtual MCDocument* ActiveViewDocument() = 0;
    virtual MCView* ActiveView() = 0;
    // The active view of each child frame in order of opening, null where a frame has none.
    virtual std::vector<MCView*> ChildFrameViews() = 0;

    // Fan-out calls through which a document keeps every window in step.
    virtual void SetActiveDocument(MCDocument* document) = 0;
    // After the document's patient, study or series texts changed in place.
    virtual void RefreshDocumentIdentity(MCDocument* document) = 0;
    // The menu of the active document; bForce rebuilds it when its id is the same.
    virtual void ReloadMenu(bool bForce) = 0;
    virtual void SelectPaletteInPane(int palette) = 0;
    virtual void ShowWindowLevel(int centre, int width) = 0;
    virtual void UpdateSelectionAnimationInAllViews() = 0;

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
