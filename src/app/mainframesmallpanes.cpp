// The main frame's side of the Colors, Annotations and Navigation panes: finding them and
// keeping every copy in step. The main frame has one of each; the localizer, the four extra
// windows and the comparison window each carry a Colors and an Annotations pane of their own,
// so the Colors fan-out serves seven panes.
#include <QDockWidget>

#include "app/dlgcolors.h"
#include "app/dlgfont.h"
#include "app/dlgnavigation.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/shellcommands.h"

namespace {
// The content of the main frame's own dock for a pane id. Only the frame's direct children are
// searched: a secondary window parented to the main frame keeps its own panes out of this.
template <typename Pane>
Pane* DockedPane(const CMainFrame* frame, int paneId)
{
    const QString name = QStringLiteral("Pane%1").arg(paneId);
    for (QDockWidget* dock : frame->findChildren<QDockWidget*>(name, Qt::FindDirectChildrenOnly))
        if (Pane* pane = dock->findChild<Pane*>())
            return pane;
    return nullptr;
}

template <typename Pane>
Pane* InsideWindow(IVLSecondaryFrame* frame)
{
    QWidget* window = frame->GetWindow();
    return window ? window->findChild<Pane*>() : nullptr;
}
// The main frame's own pane first, then each secondary window's in the fan-out's order.
template <typename Pane>
std::vector<Pane*> PanesInOrder(Pane* own, const std::vector<IVLSecondaryFrame*>& frames,
                                Pane* (IVLSecondaryFrame::*paneOf)())
{
    std::vector<Pane*> panes;
    if (own) panes.push_back(own);
    for (IVLSecondaryFrame* f : frames)
        if (Pane* pane = (f->*paneOf)()) panes.push_back(pane);
    return panes;
}
}  // namespace

// The secondary windows find their Colors and Annotations panes inside their own window.
static const bool g_bPaneFindersInstalled = [] {
    VLSecondaryPaneFinders().colors = [](IVLSecondaryFrame* frame) { return InsideWindow<MCDlgColors>(frame); };
    VLSecondaryPaneFinders().font = [](IVLSecondaryFrame* frame) { return InsideWindow<MCDlgFont>(frame); };
    return true;
}();

MCDlgColors* CMainFrame::GetColorsPane() const { return DockedPane<MCDlgColors>(this, vlshell::kPaneColors); }
MCDlgFont* CMainFrame::GetFontPane() const { return DockedPane<MCDlgFont>(this, vlshell::kPaneAnnotations); }
MCDlgNavigation* CMainFrame::GetNavigationPane() const
{
    return DockedPane<MCDlgNavigation>(this, vlshell::kPaneNavigation);
}

std::vector<MCDlgColors*> CMainFrame::ColorsPanes() const
{
    return PanesInOrder(GetColorsPane(), SecondaryFrames(), &IVLSecondaryFrame::GetColorsPane);
}

std::vector<MCDlgFont*> CMainFrame::FontPanes() const
{
    return PanesInOrder(GetFontPane(), SecondaryFrames(), &IVLSecondaryFrame::GetFontPane);
}

void CMainFrame::RefreshColorsPanes()
{
    for (MCDlgColors* pane : ColorsPanes()) pane->RedrawSwatches();
}

void CMainFrame::SyncColorsPanes()
{
    for (MCDlgColors* pane : ColorsPanes()) pane->SyncSettings();
}

void CMainFrame::RefreshFontPanes()
{
    for (MCDlgFont* pane : FontPanes()) pane->Refresh();
}

void CMainFrame::RedrawNavigator(bool bErase)
{
    if (MCDlgNavigation* nav = GetNavigationPane()) nav->RedrawNavigator(bErase);
}

void CMainFrame::SetSmallPanesDocument(MCDocument* document)
{
    RedrawNavigator(true);
    if (MCDlgNavigation* nav = GetNavigationPane()) nav->SetDocument(document);
    if (MCDlgFont* font = GetFontPane()) font->SetDocument(document);
    if (MCDlgColors* colors = GetColorsPane()) colors->SetDocument(document);
}

void CMainFrame::ShowWindowLevelInSmallPanes()
{
    RedrawNavigator(false);
    if (MCDlgColors* colors = GetColorsPane()) colors->RedrawSwatches();
}

void VLRegisterSmallPanes()
{
    auto withDocument = [](auto* pane, MCDocument* document) {
        if (pane)
            pane->SetDocument(document);
    };
    QHash<int, MCPaneFactory>& factories = VLPaneFactories();
    if (!factories.contains(vlshell::kPaneColors))
        factories[vlshell::kPaneColors] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgColors(host, parent); },
            [withDocument](QWidget* w, MCDocument* d) { withDocument(qobject_cast<MCDlgColors*>(w), d); }};
    if (!factories.contains(vlshell::kPaneAnnotations))
        factories[vlshell::kPaneAnnotations] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgFont(host, parent); },
            [withDocument](QWidget* w, MCDocument* d) { withDocument(qobject_cast<MCDlgFont*>(w), d); }};
    if (!factories.contains(vlshell::kPaneNavigation))
        factories[vlshell::kPaneNavigation] = {
            [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCDlgNavigation(host, parent); },
            [withDocument](QWidget* w, MCDocument* d) { withDocument(qobject_cast<MCDlgNavigation*>(w), d); }};
}
