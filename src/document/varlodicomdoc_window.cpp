// Window/level of the document in modality units: the frames keep stored
// values, conversions go through each frame's own data set.
#include "document/varlodicomdoc.h"
#include "ui/waitcursor.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"

#include <QGuiApplication>

namespace {

constexpr int kCmdApplyDefaultWindow = 33080;
constexpr int kCmdUndoWindowLevel = 33082;
constexpr int kCmdRedoWindowLevel = 33083;

// Without a GUI application object there is no keyboard to ask, and the key counts as not held.
// The query reads the state of the keys at this moment, not the one delivered with the last input
// event.
bool CtrlHeld()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

// Without a frame shell there are no panes to update and the call does nothing, so the setters
// work without a main window.
void ShowInPanes(int32_t centre, int32_t width)
{
    if (IVLFrameShell* main = VLFrameShell())
        main->ShowWindowLevel(centre, width);
}

}  // namespace

// The update handlers of undo and redo ask about the current frame's history at the time of the
// call, so their state follows a change of frame without any notification.
void CVarloDICOMDoc::BuildWindowCommands()
{
    MCCommandMap& map = Commands();
    map.On(kCmdApplyDefaultWindow, [this] { OnApplyDefaultWindow(); });
    map.OnUpdate(kCmdApplyDefaultWindow, [this](MCCmdUI& ui) { OnUpdateApplyDefaultWindow(ui); });
    map.On(kCmdUndoWindowLevel, [this] { UndoWindowLevel(); });
    map.OnUpdate(kCmdUndoWindowLevel, [this](MCCmdUI& ui) { ui.Enable(CanUndoWindowLevel()); });
    map.On(kCmdRedoWindowLevel, [this] { RedoWindowLevel(); });
    map.OnUpdate(kCmdRedoWindowLevel, [this](MCCmdUI& ui) { ui.Enable(CanRedoWindowLevel()); });
}

// ---- getters ----------------------------------------------------------------------------

int32_t CVarloDICOMDoc::GetWindowCenter() { return m_WindowLevel.GetWindowCenter(); }
// The document adds nothing to these getters: results are in modality units, and 0 when there is
// no frame at the position.
int32_t CVarloDICOMDoc::GetWindowWidth() { return m_WindowLevel.GetWindowWidth(); }
int32_t CVarloDICOMDoc::GetFrameWindowCenter(uint32_t position) { return m_WindowLevel.GetFrameWindowCenter(position); }
int32_t CVarloDICOMDoc::GetFrameWindowWidth(uint32_t position) { return m_WindowLevel.GetFrameWindowWidth(position); }
int32_t CVarloDICOMDoc::GetDefaultWindowCenter() { return m_WindowLevel.GetDefaultWindowCenter(); }
int32_t CVarloDICOMDoc::GetDefaultWindowWidth() { return m_WindowLevel.GetDefaultWindowWidth(); }
int32_t CVarloDICOMDoc::GetWindowCenterMin() { return m_WindowLevel.GetWindowCenterMin(); }
int32_t CVarloDICOMDoc::GetWindowCenterMax() { return m_WindowLevel.GetWindowCenterMax(); }
int32_t CVarloDICOMDoc::GetWindowWidthMin() { return m_WindowLevel.GetWindowWidthMin(); }
int32_t CVarloDICOMDoc::GetWindowWidthMax() { return m_WindowLevel.GetWindowWidthMax(); }

namespace {
// Scouts convert with their own data set (only in a DICOM set).
const CDicomFile* ScoutHeader(const MCImageSet& set, const CDicomFile* scout)
{
    return set.m_bDicom ? scout : nullptr;
}
}  // namespace

// The scout getters return 0 unless both the frame, which holds the stored limits, and the scout's
// data set are present. Scouts lie outside the display positions, so they cannot go through
// m_WindowLevel and convert here.
int32_t CVarloDICOMDoc::GetScoutCenterMin()
{
    const MCEditableFrame* f = m_ImageSet.m_pScoutFrame;
    if (!f || !m_ImageSet.m_pScout)
        return 0;
    return StoredToModalityCenter(ScoutHeader(m_ImageSet, m_ImageSet.m_pScout), f->m_WindowLevel.nLowestCenter);
}

int32_t CVarloDICOMDoc::GetScoutCenterMax()
{
    const MCEditableFrame* f = m_ImageSet.m_pScoutFrame;
    if (!f || !m_ImageSet.m_pScout)
        return 0;
    return StoredToModalityCenter(ScoutHeader(m_ImageSet, m_ImageSet.m_pScout), f->m_WindowLevel.nHighestCenter);
}

int32_t CVarloDICOMDoc::GetScoutWidthMax()
{
    const MCEditableFrame* f = m_ImageSet.m_pScoutFrame;
    if (!f || !m_ImageSet.m_pScout)
        return 0;
    // Widths use their own conversion, which leaves out the intercept and drops the sign of the
    // slope.
    return StoredToModalityWidth(ScoutHeader(m_ImageSet, m_ImageSet.m_pScout), f->m_WindowLevel.nHighestWidth);
}

int32_t CVarloDICOMDoc::GetScoutCenterMinAt(uint32_t scout)
{
    // The index test must stay first, because it keeps the two array reads after it within slots 0
    // to 2.
    if (scout > 2 || !m_ImageSet.m_pScoutFrames[scout] || !m_ImageSet.m_pScouts[scout])
        return 0;
    return StoredToModalityCenter(ScoutHeader(m_ImageSet, m_ImageSet.m_pScouts[scout]),
                                  m_ImageSet.m_pScoutFrames[scout]->m_WindowLevel.nLowestCenter);
}

int32_t CVarloDICOMDoc::GetScoutCenterMaxAt(uint32_t scout)
{
    if (scout > 2 || !m_ImageSet.m_pScoutFrames[scout] || !m_ImageSet.m_pScouts[scout])
        return 0;
    return StoredToModalityCenter(ScoutHeader(m_ImageSet, m_ImageSet.m_pScouts[scout]),
                                  m_ImageSet.m_pScoutFrames[scout]->m_WindowLevel.nHighestCenter);
}

int32_t CVarloDICOMDoc::GetScoutWidthMaxAt(uint32_t scout)
{
    if (scout > 2 || !m_ImageSet.m_pScoutFrames[scout] || !m_ImageSet.m_pScouts[scout])
        return 0;
    return StoredToModalityWidth(ScoutHeader(m_ImageSet, m_ImageSet.m_pScouts[scout]),
                                 m_ImageSet.m_pScoutFrames[scout]->m_WindowLevel.nHighestWidth);
}

// ---- setters ----------------------------------------------------------------------------

void CVarloDICOMDoc::SetWindowLevel(int centre, int width) { SetWindowLevelEx(centre, width, CtrlHeld()); }

// Control runs from the panes to the frames to the views. Whether the window reaches the whole
// series is decided in m_WindowLevel from m_bWindowToAll and the Ctrl state, which is a parameter
// so that callers can set it without a keyboard.
void CVarloDICOMDoc::SetWindowLevelEx(int32_t centre, int32_t width, bool bCtrlHeld)
{
    // The panes get the pair as requested, not as read back from the frame. At slope 3 and
    // intercept 0 a centre of 100 is stored as 33 and would read back as 99.
    ShowInPanes(centre, width);
    {
        // The inner block ends the wait cursor's life before the views are refreshed.
        MCWaitCursor wait;
        m_WindowLevel.SetWindowLevel(centre, width, m_bWindowToAll, bCtrlHeld);
    }
    RefreshViews();
}

// Unlike SetWindowLevelEx, this does not refresh the views itself and leaves no history entry, so
// many calls in a row do not fill the undo list. A caller that needs a repaint has to ask for it.
void CVarloDICOMDoc::SetCurrentFrameWindowLevel(int32_t centre, int32_t width)
{
    ShowInPanes(centre, width);
    m_WindowLevel.SetCurrentFrameWindowLevel(centre, width);
}

// Writes straight to the scout's frame: no history entry is made, so undo does not cover scouts,
// and the panes keep showing the image's window. The views are refreshed even when there is no
// scout frame.
void CVarloDICOMDoc::SetScoutWindowLevel(int32_t centre, int32_t width)
{
    MCEditableFrame* f = m_ImageSet.m_pScoutFrame;
    if (f) {
        const CDicomFile* h = ScoutHeader(m_ImageSet, m_ImageSet.m_pScout);
        f->SetWindowLevel(ModalityToStoredCenter(h, centre), ModalityToStoredWidth(h, width));
    }
    RefreshViews();
}

void CVarloDICOMDoc::SetScoutWindowLevelAt(uint32_t scout, int32_t centre, int32_t width)
{
    // An index outside 0 to 2 returns without a refresh, while an empty slot within the range
    // still refreshes.
    if (scout > 2)
        return;
    if (MCEditableFrame* f = m_ImageSet.m_pScoutFrames[scout]) {
        const CDicomFile* h = ScoutHeader(m_ImageSet, m_ImageSet.m_pScouts[scout]);
        f->SetWindowLevel(ModalityToStoredCenter(h, centre), ModalityToStoredWidth(h, width));
    }
    RefreshViews();
}

// If the wait for the frames fails, neither the flag nor the index changes, so the series is not
// left half switched.
void CVarloDICOMDoc::SetVOILUT(bool bEnable, uint32_t index)
{
    // Every frame's layer takes the flag.
    if (!m_ImageSet.WaitForAllFrames())
        return;
    {
        MCWaitCursor wait;
        // Enabling needs a VOI LUT in every frame's data set; otherwise the flags stay.
        if (!bEnable || m_ImageSet.AllFramesHaveVOILUT()) {
            // The flag is kept on the set as well as on the layers; the two must change together.
            m_ImageSet.m_bUseVOILUT = bEnable;
            for (MCEditableFrame* f : m_ImageSet.m_Frames)
                if (f && f->m_pLayer)
                    f->m_pLayer->m_bUseVOILUT = bEnable;
        }
        // The index is written even when enabling was refused above. A layer then keeps its old
        // flag but holds the new index.
        for (MCEditableFrame* f : m_ImageSet.m_Frames)
            if (f && f->m_pLayer)
                f->m_pLayer->m_nVOILUTIndex = index;
    }
    // Bitmaps already rendered were made with the old flag and index, so they must be dropped and
    // not just repainted.
    DiscardDisplayBitmaps();
}

// ---- history and default ----------------------------------------------------------------

bool CVarloDICOMDoc::CanUndoWindowLevel() { return m_WindowLevel.CanUndoWindowLevel(); }
bool CVarloDICOMDoc::CanRedoWindowLevel() { return m_WindowLevel.CanRedoWindowLevel(); }

// On failure the panes and views stay untouched. On success the pair is read back from the current
// frame, because the history step does not return the values it restored.
bool CVarloDICOMDoc::UndoWindowLevel()
{
    bool done = false;
    {
        MCWaitCursor wait;
        done = m_WindowLevel.UndoWindowLevel(m_bWindowToAll);
    }
    if (!done)
        return false;
    ShowInPanes(GetWindowCenter(), GetWindowWidth());
    RefreshViews();
    return true;
}

bool CVarloDICOMDoc::RedoWindowLevel()
{
    bool done = false;
    {
        MCWaitCursor wait;
        // The same switch as for setting a window decides whether the other frames step forward
        // too.
        done = m_WindowLevel.RedoWindowLevel(m_bWindowToAll);
    }
    if (!done)
        return false;
    ShowInPanes(GetWindowCenter(), GetWindowWidth());
    RefreshViews();
    return true;
}

// The current frame's default is read in modality units and sent through the normal setter, so it
// follows m_bWindowToAll and Ctrl and can be undone. When it goes to the whole series, the other
// frames get this frame's default and not their own.
void CVarloDICOMDoc::OnApplyDefaultWindow()
{
    const int32_t centre = GetDefaultWindowCenter();
    const int32_t width = GetDefaultWindowWidth();
    SetWindowLevel(centre, width);
    ShowInPanes(centre, width);
}

// The command is enabled when the shown window differs from the default. Both sides pass through
// the same rounding, so pairs that show the same numbers count as equal: at slope 0.1 and
// intercept 0, stored centres 100 and 101 both read 10.
void CVarloDICOMDoc::OnUpdateApplyDefaultWindow(MCCmdUI& ui)
{
    const uint32_t p = VisibleCurrent();
    MCImage* image = m_ImageSet.GetFrameImageAt(p);
    if (!image || !image->GetBlock()) {
        ui.Enable(false);
        return;
    }
    // The block's window as shown, against the default pair in modality units.
    const CDicomFile* h = m_ImageSet.m_bDicom ? m_ImageSet.GetHeaderOfFrame(p) : nullptr;
    const int32_t centre = StoredToModalityCenter(h, GetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowCenter));
    const int32_t width = StoredToModalityWidth(h, GetBlockField<int32_t>(image->GetBlock(), MCBlockOffset::WindowWidth));
    ui.Enable(centre != GetDefaultWindowCenter() || width != GetDefaultWindowWidth());
}
