#pragma once
// The docking panes of the main frame: one factory per pane id builds the window inside a pane
// the first time the pane is shown. The frame's own lists (Thumbnails, Documents, Document
// List, Transferred Series, Network Status) need no factory; the other panes stay empty until
// the part that owns their window registers one.
#include <QHash>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "app/base/panehooks.h"

class CDicomDirSeries;
class CMainFrame;
class MCDocument;
class QWidget;

// The Colors, Annotations and Navigation panes' factories (mainframesmallpanes.cpp); kept when set before.
void VLRegisterSmallPanes();

// One pane of the default arrangement.
struct MCPaneSpec {
    int id;
    QString title;
    QSize size;   // default width x height
};
// The thirteen panes in their order of creation.
const std::vector<MCPaneSpec>& VLPaneSpecs();

