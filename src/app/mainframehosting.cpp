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
constexpr int kExtraWindowStep = 20;

bool KnownMode(int mode) { return mode >= 0 && mode <= 2; }
}  // namespace

MCSecondaryWindowFactories& VLSecondaryWindowFactories()
{
    static MCSecondaryWindowFactories factories;
    return factories;
}

QRect VLHostedWindowRect(const QRect& desktop, int index)
{
    // In the desktop's own terms: right and bottom exclusive, the quarter taken of the right edge.
    const int top = desktop.top() + 4 + kExtraWindowStep * index;
    const int right = desktop.left() + desktop.width() - 4;
    const int left = right - right / 4;
    const int bottom = (desktop.top() + desktop.height()) / 2 + kExtraWindowStep * index;
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

QString VLHostedWindowName(int index)
{
    return index == 0 ? QStringLiteral("Localizer") : QStringLiteral("ExtraWindow%1").arg(index);
}

QRect VLClampToArea(const QRect& outer, const QRect& area)
{
    if (area.isEmpty()) return outer;
    const int w = std::min(outer.width(), area.width()), h = std::min(outer.height(), area.height());
    const int x = std::clamp(outer.left(), area.left(), area.left() + area.width() - w);
    const int y = std::clamp(outer.top(), area.top(), area.top() + area.height() - h);
    return QRect(x, y, w, h);
}

namespace {
QMargins FrameMarginsOf(const QWidget* window)
{
    if (const QWindow* handle = window ? window->windowHandle() : nullptr) {
        const QMargins own = handle->frameMargins();
        if (!own.isNull()) return own;
    }
    const CMainFrame* main = VLMainFrame();
    const QWindow* mainHandle = main && main != window ? main->windowHandle() : nullptr;
    return mainHandle ? mainHandle->frameMargins() : QMargins();
}

const QScreen* ScreenMostUnder(const QRect& rect)
{
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(rect);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best ? best : QGuiApplication::primaryScreen();
}
}  // namespace

QRect VLRectInsideScreen(const QWidget* window, const QRect& inner)
{
    const QMargins margins = FrameMarginsOf(window);
    const QRect outer = inner.marginsAdded(margins);
    const QScreen* screen = ScreenMostUnder(outer);
    if (!screen) return inner;
    const QRect placed = VLClampToArea(outer, screen->availableGeometry()).marginsRemoved(margins);
    return placed.isValid() ? placed : inner;
}

void VLPlaceWindowInside(QWidget* window, const QRect& inner)
{
    if (!window || !inner.isValid()) return;
    window->setGeometry(VLRectInsideScreen(window, inner));
}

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
