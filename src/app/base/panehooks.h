#pragma once
// The windows of the main frame's docking panes and those that clicks in its lists open; the
// parts that own them set them at start-up.
#include <QHash>
#include <cstdint>
#include <functional>

class CDicomDirSeries;
class CMainFrame;
class MCDocument;
class QWidget;

// What a selection in the DICOMDIR pane did.
enum class MCDicomDirChoice { Nothing, Cancelled, SameWindow, NewWindow };

// The window inside a docking pane, built the first time the pane is shown.
struct MCPaneFactory {
    // Builds the pane's window with parent as its parent; null leaves the pane empty.
    std::function<QWidget*(CMainFrame* host, QWidget* parent)> create;
    // Run once right after create with the active DICOM document (null without one).
    std::function<void(QWidget* window, MCDocument* document)> setDocument;
};

// Factories by pane id (649 .. 659, 697, 1013, 1014), read when a pane is first shown.
QHash<int, MCPaneFactory>& VLPaneFactories();

// The modal windows the list clicks open; they belong to other parts and do nothing unset.
struct MCPaneHooks {
    // The Series Preview of a Transferred Series row.
    std::function<void(CMainFrame* host, CDicomDirSeries& series)> showSeriesPreview;
    // The network log of one connection.
    std::function<void(CMainFrame* host, std::uint32_t connection)> showNetworkLog;
};
MCPaneHooks& VLPaneHooks();
