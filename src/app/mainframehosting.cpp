// The main frame's side of the localizer, extra, comparison, 4D and MPR windows: creation at
// start-up, the extra windows' modes, start-up visibility, the View toggles and the three
// commands that run a modal window.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "app/mainframe.h"
#include "app/mainframehosting.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "ui/waitcursor.h"

using namespace vlshell;

namespace {
bool KnownMode(int mode) { return mode >= 0 && mode <= 2; }
}  // namespace

IVLHostedFrame* CMainFrame::GetHostedFrame(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_hostedFrames.size())) return nullptr;
    return m_hostedFrames[static_cast<std::size_t>(index)].get();
}

void CMainFrame::SetUpExtraWindows()
{
    // The windows made before one that failed stay, and show as their options say.
    SetExtraWindowModes();
    ShowExtraWindows();
}

bool CMainFrame::SetExtraWindowModes()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    // The area panels and docks leave: a window made over a panel opens out of reach.
    return SetExtraWindowModes(primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768));
}

bool CMainFrame::SetExtraWindowModes(const QRect& desktop)
{
    MCWaitCursor wait;
    const MCSecondaryWindowFactories& factories = VLSecondaryWindowFactories();
    for (int i = 0; i < static_cast<int>(m_hostedFrames.size()); ++i) {
        if (GetHostedFrame(i)) continue;   // made once
        std::unique_ptr<IVLHostedFrame> frame;
        if (i == 0 && factories.createLocalizer)
            frame = factories.createLocalizer();
        else if (i > 0 && factories.createExtra)
            frame = factories.createExtra(i);
        else
            continue;   // that window is not part of this program
        if (!frame || !frame->CreateFrame(this, VLHostedWindowRect(desktop, i))) return false;
        SetSecondaryFrame(i, frame.get());
        m_hostedFrames[static_cast<std::size_t>(i)] = std::move(frame);
    }
    for (int i = 1; i < static_cast<int>(m_hostedFrames.size()); ++i) {
        IVLHostedFrame* f = GetHostedFrame(i);
        const int mode = g_pUserOptions ? g_pUserOptions->m_nExtraWinType[i - 1] : -1;
        if (f && f->GetWindow() && KnownMode(mode)) f->SelectMode(mode);
    }
    return true;
}

void CMainFrame::ShowExtraWindows()
{
    MCWaitCursor wait;
    for (int i = 1; i < static_cast<int>(m_hostedFrames.size()); ++i) {
        IVLHostedFrame* f = GetHostedFrame(i);
        if (!f || !f->GetWindow()) continue;
        const bool show = g_pUserOptions && g_pUserOptions->m_bShowExtraWindow[i - 1];
        f->ShowFrame(show, VLHostedWindowName(i));
    }
}

void CMainFrame::OnToggleHostedWindow(int index)
{
    IVLHostedFrame* f = GetHostedFrame(index);
    QWidget* window = f ? f->GetWindow() : nullptr;
    if (!window) return;
    const bool show = !window->isVisible();
    const std::vector<MCView*> views = f->GetViews();
    MCView* view = views.empty() ? nullptr : views.front();
    MCDocument* doc = view ? view->GetDocument() : nullptr;
    if (show && doc && f->GetDisplayKind() == 2) doc->BuildAllDisplayBitmaps();
    if (doc) {
        if (doc->GetFrameCount() > 0) {
            doc->SetCurrentPosition(0);
            doc->UpdateFileIndex();
        }
        doc->OnCurrentFrameChanged();
    }
    f->ShowFrame(show, VLHostedWindowName(index));
    setFocus();
}

void CMainFrame::BuildHostingCommands()
{
    MCCommandMap& m = m_commands;
    const auto toggle = [this, &m](int id, int index) {
        m.On(id, [this, index] { OnToggleHostedWindow(index); });
        m.OnUpdate(id, [this, index](MCCmdUI& ui) {
            IVLHostedFrame* f = GetHostedFrame(index);
            QWidget* window = f ? f->GetWindow() : nullptr;
            ui.Enable(window != nullptr);
            ui.SetCheck(window && window->isVisible());
        });
    };
    toggle(kCmdViewLocalizer, 0);
    for (int i = 1; i <= 4; ++i) toggle(kCmdViewExtraWindow1 + i - 1, i);

    m.On(kCmdComparisonWindow, [this] {
        if (const auto& run = VLSecondaryWindowFactories().runComparison) run(*this);
    });
    m.OnUpdate(kCmdComparisonWindow,
               [](MCCmdUI& ui) { ui.Enable(static_cast<bool>(VLSecondaryWindowFactories().runComparison)); });

    // The commands may also arrive sent, past a disabled item: each handler checks its own rule.
    const auto canRunMultiSeries = [this] {
        MCDocument* doc = GetActiveDicomDocument();
        return VLSecondaryWindowFactories().runMultiSeries && doc && doc->GetFrameCount() > 1;
    };
    const auto canRunOrthoMPR = [this] {
        MCDocument* doc = GetActiveDicomDocument();
        return VLSecondaryWindowFactories().runOrthoMPR && doc && !doc->IsLargeDataset() && doc->GetFrameCount() > 1;
    };
    m.On(kCmdMultiSeriesViewer, [this, canRunMultiSeries] {
        if (!canRunMultiSeries()) return;
        theApp.m_nCurrentTool = 1;
        ApplyCurrentTool();
        VLSecondaryWindowFactories().runMultiSeries(*this);
    });
    m.OnUpdate(kCmdMultiSeriesViewer, [canRunMultiSeries](MCCmdUI& ui) { ui.Enable(canRunMultiSeries()); });

    m.On(kCmdOrthoMPRWindow, [this, canRunOrthoMPR] {
        if (!canRunOrthoMPR()) return;
        VLSecondaryWindowFactories().runOrthoMPR(*this);
        // The MPR window may have changed how the document shows; its document may be gone.
        if (MCDocument* doc = GetActiveDicomDocument())
            if (MCView* view = doc->GetView()) view->Redraw(false);
    });
    m.OnUpdate(kCmdOrthoMPRWindow, [canRunOrthoMPR](MCCmdUI& ui) { ui.Enable(canRunOrthoMPR()); });
}
