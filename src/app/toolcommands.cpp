/*
 * Connects the tool, zoom policy and display toggle commands to the state kept in theApp.
 * VLRegisterToolCommands walks three tables and gives each row a run handler that changes the
 * state and an update handler that works out the check mark, and where needed the enabling, from
 * that same state. After a change the main frame applies the tool, or the visible views are
 * repainted. The font helpers use the current tool to decide which text style a new face or size
 * goes to. Without a main frame the state still changes and the display steps are skipped.
 */
#include "app/toolcommands.h"
#include "app/frameoptionsbridge.h"

#include "app/base/commandregistry.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"

namespace {
using namespace vlshell;

enum class Show { None, Selections, Measurements, TextsAndArrows };

// A row with a subMode of 0 or more must belong to tool 21 or tool 11: the value goes to
// m_nZoomMode for tool 21 and to m_nTransformMode for any other tool.
struct ToolCommand {
    int id;
    int tool;
    int subMode;   // -1 leaves the sub-mode as it is
    Show show;
};

// Tool commands: the tool they select and the display toggle they switch on.
constexpr ToolCommand kToolCommands[] = {
    {kCmdToolPan, 1, -1, Show::None},
    {kCmdToolLevelWindow, 2, -1, Show::None},
    {kCmdToolRectangle, 3, -1, Show::Selections},
    {kCmdToolPolygon, 4, -1, Show::Selections},
    {kCmdToolCircle, 5, -1, Show::Selections},
    {kCmdToolEllipse, 6, -1, Show::Selections},
    {kCmdToolFreeHand, 7, -1, Show::Selections},
    {kCmdToolMagicWand, 8, -1, Show::Selections},
    {kCmdToolEyedropper, 9, -1, Show::Selections},
    {kCmdToolCrop, 10, -1, Show::None},
    {kCmdToolTransform, 11, -1, Show::None},
    {kCmdTransformFree, 11, 0, Show::None},
    {kCmdTransformSkew, 11, 1, Show::None},
    {kCmdTransformDistort, 11, 2, Show::None},
    {kCmdTransformPerspective, 11, 3, Show::None},
    {kCmdToolColorPicker, 12, -1, Show::None},
    {kCmdToolProfile, 13, -1, Show::None},
    {kCmdToolDistance, 14, -1, Show::Measurements},
    {kCmdToolAngle, 15, -1, Show::Measurements},
    {kCmdToolAnnotationText, 17, -1, Show::TextsAndArrows},
    {kCmdToolAnnotationArrow, 18, -1, Show::TextsAndArrows},
    {kCmdToolMoveAnnotation, 19, -1, Show::None},
    {kCmdToolEraseAnnotation, 20, -1, Show::None},
    {kCmdToolZoom, 21, -1, Show::None},
    {kCmdToolZoomInOut, 21, 0, Show::None},
    {kCmdToolZoomWindow, 21, 1, Show::None},
    {kCmdToolDynamicZoom, 21, 2, Show::None},
    {kCmdToolAreaMove, 22, -1, Show::None},
};

void AfterToolChange()
{
    if (CMainFrame* main = VLMainFrame()) main->ApplyCurrentTool();
}

MCDocument* ActiveDicomDocument()
{
    CMainFrame* main = VLMainFrame();
    return main ? main->GetActiveDicomDocument() : nullptr;
}

MCDocument* ActiveDocument()
{
    CMainFrame* main = VLMainFrame();
    return main ? main->ActiveViewDocument() : nullptr;
}

void RunToolCommand(const ToolCommand& c)
{
    CVarloDICOMApp& app = theApp;
    // Refused before any state is written, so the tool in use stays selected. UpdateToolCommand
    // greys the item under the same condition; keep the two tests alike.
    if (c.id == kCmdToolCrop) {
        MCDocument* doc = ActiveDocument();
        if (doc && doc->IsLargeDataset()) return;
    }
    app.m_nCurrentTool = c.tool;
    // The row {kCmdToolZoomWindow, 21, 1} sets m_nZoomMode to 1 and {kCmdTransformSkew, 11, 1}
    // sets m_nTransformMode to 1, while kCmdToolZoom with -1 keeps the zoom mode used last.
    if (c.subMode >= 0) (c.tool == 21 ? app.m_nZoomMode : app.m_nTransformMode) = c.subMode;
    // A toggle is only switched on here, so what the user draws with the tool is visible. Changing
    // to another tool does not switch it off again.
    switch (c.show) {
    case Show::Selections: app.m_bShowSelections = true; break;
    case Show::Measurements: app.m_bShowMeasurements = true; break;
    case Show::TextsAndArrows: app.m_bShowTextsAndArrows = true; break;
    case Show::None: break;
    }
    AfterToolChange();
}

void UpdateToolCommand(const ToolCommand& c, MCCmdUI& ui)
{
    const CVarloDICOMApp& app = theApp;
    bool checked = app.m_nCurrentTool == c.tool;
    // With tool 21 and zoom mode 1, both kCmdToolZoom and kCmdToolZoomWindow are checked, but
    // kCmdToolZoomInOut, which needs mode 0, is not.
    if (c.subMode >= 0) checked = checked && (c.tool == 21 ? app.m_nZoomMode : app.m_nTransformMode) == c.subMode;
    if (c.id == kCmdToolCrop) {
        MCDocument* doc = ActiveDocument();
        // Returns early so that the check mark is cleared even when tool 10 is still current from
        // another document.
        if (doc && doc->IsLargeDataset()) {
            ui.Enable(false);
            ui.SetCheck(false);
            return;
        }
    }
    // Only the four transform kinds depend on a current image; the plain kCmdToolTransform row has
    // -1 and is not disabled here.
    if (c.tool == 11 && c.subMode >= 0) {
        MCDocument* doc = ActiveDicomDocument();
        ui.Enable(doc && doc->HasCurrentImage());
    }
    ui.SetCheck(checked);
}

struct ZoomPolicyCommand {
    int id;
    int policy;
};
constexpr ZoomPolicyCommand kZoomPolicies[] = {
    {kCmdZoomPolicyNone, 0}, {kCmdZoomPolicyKeep, 1}, {kCmdZoomPolicyFitAlways, 2},
    {kCmdZoomPolicyEnlarge, 3}, {kCmdZoomPolicyShrink, 4},
};

struct ToggleCommand {
    int id;
    // A pointer to member lets one pair of handlers serve all the rows: theApp.*(toggle) is the
    // flag of that row.
    bool CVarloDICOMApp::*toggle;
    int disabledFirst;   // tool range that disables the item (0 none)
    int disabledLast;
};
constexpr ToggleCommand kToggles[] = {
    {kCmdShowAnnotations, &CVarloDICOMApp::m_bShowAnnotations, 0, 0},
    {kCmdShowTextsAndArrows, &CVarloDICOMApp::m_bShowTextsAndArrows, 17, 18},
    {kCmdShowMeasurements, &CVarloDICOMApp::m_bShowMeasurements, 14, 15},
    {kCmdShowSelections, &CVarloDICOMApp::m_bShowSelections, 3, 9},
    {kCmdShowROIs, &CVarloDICOMApp::m_bShowROIs, 0, 0},
    {kCmdShowOverlays, &CVarloDICOMApp::m_bShowOverlays, 0, 0},
};
}  // namespace

void VLRegisterToolCommands(MCCommandMap& map)
{
    for (const ToolCommand& c : kToolCommands) {
        map.On(c.id, [c] { RunToolCommand(c); });
        map.OnUpdate(c.id, [c](MCCmdUI& ui) { UpdateToolCommand(c, ui); });
    }
    for (const ZoomPolicyCommand& z : kZoomPolicies) {
        map.On(z.id, [z] {
            theApp.m_nZoomPolicy = z.policy;
            if (z.policy == 1) {
                // Keep Zoom lasts for this run only: the stored choice stays.
                if (CMainFrame* main = VLMainFrame()) main->RememberActiveZoom();
            } else if (g_pUserOptions) {
                // InitInstance copies this field to theApp.m_nZoomPolicy at the next start.
                // Choosing 3 and then Keep Zoom leaves 3 stored.
                g_pUserOptions->m_nZoomPolicy = z.policy;
            }
        });
        map.OnUpdate(z.id, [z](MCCmdUI& ui) { ui.SetCheck(theApp.m_nZoomPolicy == z.policy); });
    }
    for (const ToggleCommand& t : kToggles) {
        map.On(t.id, [t] {
            bool& value = theApp.*(t.toggle);
            value = !value;
            if (t.id == kCmdShowOverlays) {
                VLSyncFrameOptions();
                if (CMainFrame* main = VLMainFrame()) main->DiscardAllDisplayBitmaps();
            } else {
                RefreshVisibleViews();
            }
        });
        map.OnUpdate(t.id, [t](MCCmdUI& ui) {
            const int tool = theApp.m_nCurrentTool;
            // The ranges match the tools that switch the same flag on, so their drawings cannot be
            // hidden from the menu while such a tool is current. With tool 5, Show Selections (3
            // to 9) is disabled; with tool 10 it is enabled. A disabledFirst of 0 ends the test at
            // once, so that item stays enabled.
            ui.Enable(!(t.disabledFirst && tool >= t.disabledFirst && tool <= t.disabledLast));
            ui.SetCheck(theApp.*(t.toggle));
        });
    }
}

void RefreshVisibleViews()
{
    CMainFrame* main = VLMainFrame();
    if (!main) return;
    for (MCView* v : main->VisibleViews()) v->update();
}

void VLAppOnIdle()
{
    // No row of kToolCommands selects tool 16, so once one of those commands has changed the tool,
    // the next idle pass resets the mode.
    if (theApp.m_nCurrentTool != 16) theApp.m_nCineMode = 0;
}

namespace {
// The three cases of the font boxes: measurement tools, the text tool, anything else.
template <class SetMeasurement, class SetAnnotation, class ApplyToDocument>
void ApplyFontForCurrentTool(SetMeasurement setMeasurement, SetAnnotation setAnnotation, ApplyToDocument apply)
{
    CMainFrame* main = VLMainFrame();
    MCDocument* doc = main ? main->ActiveViewDocument() : nullptr;
    const int tool = theApp.m_nCurrentTool;
    // With a document, tool 14 or 15 changes the measurement style and the document, and tool 17
    // the annotation style and the document. Other cases, such as tool 18 or tool 14 with no
    // document open, set both styles and leave the documents alone.
    if (doc && (tool == 14 || tool == 15)) {
        setMeasurement();
        apply(doc);
    } else if (doc && tool == 17) {
        setAnnotation();
        apply(doc);
    } else {
        setMeasurement();
        setAnnotation();
    }
}
}  // namespace

void ApplyFontFaceForCurrentTool(const QString& face)
{
    ApplyFontForCurrentTool([&] { theApp.m_measurementStyle.m_strFaceName = face; },
                            [&] { theApp.m_annotationStyle.m_strFaceName = face; },
                            [&](MCDocument* doc) { doc->SetAnnotationFontFace(face); });
}

void ApplyFontSizeForCurrentTool(int height)
{
    ApplyFontForCurrentTool([&] { theApp.m_measurementStyle.m_nHeight = height; },
                            [&] { theApp.m_annotationStyle.m_nHeight = height; },
                            [&](MCDocument* doc) { doc->SetAnnotationFontSize(height); });
}

