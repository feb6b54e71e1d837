/*
 * Fills two slots of the shared pane table with a creating function and a document function; Tool
 * Properties receives its document through a checked cast, while Tiles Layout is given the main
 * frame at creation and has an empty document function.
 */
#include "view/viewpanes.h"

#include "app/base/panehooks.h"
#include "app/base/shellcommands.h"
#include "view/dlgtileslayout.h"
#include "view/dlgtoolproperties.h"

void VLRegisterViewPanes()
{
    QHash<int, MCPaneFactory>& factories = VLPaneFactories();
    if (!factories.contains(vlshell::kPaneToolProperties))
        factories[vlshell::kPaneToolProperties] = {
            [](CMainFrame*, QWidget* parent) -> QWidget* { return new MCDlgToolProperties(parent); },
            [](QWidget* w, MCDocument* d) {
                if (auto* pane = dynamic_cast<MCDlgToolProperties*>(w)) pane->SetDocument(d);
            }};
    if (!factories.contains(vlshell::kPaneTilesLayout))
        factories[vlshell::kPaneTilesLayout] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgTilesLayout(host, parent); }, {}};
}
