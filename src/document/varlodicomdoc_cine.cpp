// Cine commands of the document. The player steps on a timer of the event
// loop; the document only starts it, feeds it positions and restores the tool
// and the view's layout when it ends. Nothing waits on the call stack, so a
// document closed between two steps takes its player with it.
#include "document/varlodicomdoc.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/toolstate.h"
#include "app/base/appshell.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "view/varlodicomview.h"

#include <QPointer>

namespace {
constexpr int kCineTool = 16;
constexpr int kPanTool = 1;

// The one document whose player runs: the tool is application-wide, so starting
// another document's cine ends this one's.
QPointer<CVarloDICOMDoc> g_pPlaying;
}  // namespace

void CVarloDICOMDoc::BuildCineCommands()
{
    using namespace vlshell;
    MCCommandMap& map = Commands();
    const std::pair<int, int> plays[] = {{kCmdCinePlay, MCCinePlayer::kPlay},
                                         {kCmdCineReverse, MCCinePlayer::kReverse},
                                         {kCmdCineLoop, MCCinePlayer::kLoop},
                                         {kCmdCineSweep, MCCinePlayer::kSweep},
                                         {kCmdCineFastForward, MCCinePlayer::kFastForward}};
    for (const auto& [id, mode] : plays) {
        map.On(id, [this, mode = mode] { StartCine(mode); });
        map.OnUpdate(id, [this, mode = mode](MCCmdUI& ui) { OnUpdateCine(ui, mode); });
    }
    map.On(kCmdCineRewind, [this] { OnCineRewind(); });
    map.OnUpdate(kCmdCineRewind, [this](MCCmdUI& ui) { OnUpdateCineRewind(ui); });
}

double CVarloDICOMDoc::GetFrameTime() const
{
    // The field, not the element: Cine Options sets the field whether or not it writes the element.
    const CDicomFile* common = m_ImageSet.m_pCommonHeader;
    return common ? common->m_dFrameTime : 0.0;
}

void CVarloDICOMDoc::StartCine(int mode, bool startTimer)
{
    if (!m_ImageSet.m_pCommonHeader || m_ImageSet.m_nFrameCount < 2)
        return;
    if (g_pPlaying && g_pPlaying != this)
        g_pPlaying->CinePlayer().Stop();
    g_pPlaying = this;
    SetCinePlaying(mode);
    CVarloDICOMView* view = GetDicomView();
    m_nCineSavedLayout = view && view->m_nLayoutSet == 1 ? view->GetCurrentLayoutIndex() : 0;
    if (view) {
        view->SelectLayout(0);
        if (mode == MCCinePlayer::kPlay)
            view->Redraw(false);
        else
            view->update();
    }
    VisibleCurrent();
    if (!m_pCinePlayer->Start(mode, GetFrameTime(), startTimer)) {
        g_pPlaying = nullptr;
        SelectPanTool();
    }
}

void CVarloDICOMDoc::OnCinePlay() { StartCine(MCCinePlayer::kPlay); }
void CVarloDICOMDoc::OnCineReverse() { StartCine(MCCinePlayer::kReverse); }
void CVarloDICOMDoc::OnCineLoop() { StartCine(MCCinePlayer::kLoop); }
void CVarloDICOMDoc::OnCineSweep() { StartCine(MCCinePlayer::kSweep); }
void CVarloDICOMDoc::OnCineFastForward() { StartCine(MCCinePlayer::kFastForward); }
void CVarloDICOMDoc::OnCineRewind() { OnFirstFrame(); }

void CVarloDICOMDoc::OnUpdateCine(MCCmdUI& ui, int mode)
{
    ui.Enable(m_ImageSet.m_pCommonHeader && m_ImageSet.m_nFrameCount > 1);
    if (AppShell().m_nCurrentTool != kCineTool)
        AppShell().m_nCineMode = 0;
    ui.SetCheck(AppShell().m_nCineMode == mode);
}

void CVarloDICOMDoc::OnUpdateCineRewind(MCCmdUI& ui)
{
    ui.Enable(m_ImageSet.m_pCommonHeader && m_ImageSet.m_nFrameCount > 1);
}

// ---- the player's target ----------------------------------------------------------------

int32_t CVarloDICOMDoc::CineFrameCount()
{
    // Any other tool ends playback (a click in the view selects the Pan tool).
    if (AppShell().m_nCurrentTool != kCineTool)
        return 0;
    return static_cast<int32_t>(m_ImageSet.m_nFrameCount);
}

int32_t CVarloDICOMDoc::CineCurrentPosition() { return static_cast<int32_t>(VisibleCurrent()); }

void CVarloDICOMDoc::CineSetPosition(int32_t position)
{
    if (position < 0 || uint32_t(position) >= m_ImageSet.m_nFrameCount)
        return;
    m_ImageSet.m_nCurrentPosition = position;
    m_ImageSet.UpdateFileIndex();
    OnCurrentFrameChanged();
}

void CVarloDICOMDoc::CinePrepareFrame(int32_t position)
{
    if (position >= 0)
        m_ImageSet.GetDisplayBitmap(uint32_t(position));
}

void CVarloDICOMDoc::CineStopped(bool reachedEnd)
{
    if (g_pPlaying == this)
        g_pPlaying = nullptr;
    if (m_bClosing) {
        if (AppShell().m_nCurrentTool == kCineTool)
            AppShell().m_nCurrentTool = kPanTool;
        return;
    }
    if (reachedEnd || AppShell().m_nCurrentTool == kCineTool)
        SelectPanTool();
    if (CVarloDICOMView* view = GetDicomView())
        view->SelectLayout(m_nCineSavedLayout);
}
