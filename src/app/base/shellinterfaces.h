#pragma once
// What the application object needs of the parts of the program that are built on it:
// the main frame, the document template and the start-up steps of other subsystems.
// Each part registers itself in MCStartupParts (see startupparts.cpp); a part that is
// not registered is skipped, and start-up and shut-down still run.
#include <QString>
#include <functional>
#include <memory>

class QWidget;
class CVarloDICOMApp;
class MCDocument;       // the MDI document's shell side (mdidocument.h)

// The main window as the application object drives it.
class IVLMainFrame {
public:
    virtual ~IVLMainFrame() = default;
    // Builds the window with its bars and panes; false ends start-up.
    virtual bool LoadFrame() = 0;
    virtual QWidget* GetWindow() = 0;
    // Shows the window maximised and paints it at once (start-up).
    virtual void ShowMaximizedAtStartUp() = 0;
    // Creates the extra windows from the options and shows those marked visible.
    virtual void SetUpExtraWindows() {}
    // Adds the listener's row to the network status list.
    virtual void AddListenerStatusRow() {}
    // Lets the window accept dropped files.
    virtual void EnableFileDrop() {}
    // Brings the window to the front, restoring it when minimised.
    virtual void BringToFront() = 0;
    // Runs a command now; true when some window or the application handled it.
    virtual bool SendCommand(int id) = 0;
    // Queues a command for the event loop.
    virtual void PostCommand(int id) = 0;
    // Opens a file handed over by a second start of the program.
    virtual void OpenHandedOverFile(const QString& path) = 0;
};

// The one document template: creates a document with its child frame and view.
class IVLDocTemplate {
public:
    virtual ~IVLDocTemplate() = default;
    // With a path loads that file and adds it to the recent-file list; without one makes an
    // empty untitled document. None when the document cannot be made or loaded.
    virtual MCDocument* OpenDocumentFile(const QString& path, bool bMakeVisible) = 0;
};

// The start-up steps of the other subsystems, in the order the application runs them.
struct MCStartupParts {
    // Data dictionary: rebuilds the built-in dictionary and merges the file when a path is given.
    std::function<bool(const QString& dictionaryFile)> loadDictionary;
    // Network: callbacks, local AE title and port, listener, verification of the local node.
    std::function<void(CVarloDICOMApp&)> startNetwork;
    // Closes the listener (no further connections are accepted).
    std::function<void(CVarloDICOMApp&)> closeListener;
    std::function<void(CVarloDICOMApp&)> loadServerList;
    std::function<void(CVarloDICOMApp&)> loadWindowPresets;
    // Annotation fonts made from the options, after the options and folders exist.
    std::function<void(CVarloDICOMApp&)> afterLoadFontStyles;
    // Document template and main frame. A factory that is registered and returns none ends
    // start-up; without a main frame factory a plain window stands in.
    std::function<std::unique_ptr<IVLDocTemplate>()> createDocTemplate;
    std::function<std::unique_ptr<IVLMainFrame>()> createMainFrame;
    // The DICOMDIR browser for a DICOMDIR file (tree variant when bNewStyle is false).
    std::function<void(const QString& path, bool bNewStyle)> showOpenDicomDirDialog;
    // A folder or DICOMDIR read into a model, every series opened as a document.
    std::function<MCDocument*(const QString& path)> openFolderOrDicomDir;
};

// Fills the registry with the parts linked into this program (startupparts.cpp).
void VLRegisterStartupParts(MCStartupParts& parts);
