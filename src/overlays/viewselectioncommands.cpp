/*
 * Fills a view's command map with the commands for selections, windowing, statistics, annotations
 * and measurement units. BuildViewSelectionCommands binds ids to handlers and enabling tests;
 * plain document operations go through its onDoc helper, the others through the functions before
 * it. Handlers ask the view for its document when they run and do nothing without one. Annotation
 * commands start from SelectedOfKind, change a frame's list and redraw; edits, colours and fonts
 * also select the object again by its id. The stored handlers hold the view's address, so they may
 * run only while the view exists.
 */
#include "overlays/viewselectioncommands.h"

#include <QFontDialog>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/appshell.h"
#include "document/dlgselectionparams.h"
#include "document/varlodicomdoc.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "overlays/dlgaddannotation.h"
#include "overlays/dlgstatsinfo.h"
#include "ui/colordialog.h"
#include "ui/dialogids.h"
#include "ui/pumpmessages.h"
#include "view/varlodicomview.h"

namespace {

constexpr int kCmdSelectAll = 32934;
constexpr int kCmdInvert = 32936;
constexpr int kCmdFeather = 32937;
constexpr int kCmdPreviousSelection = 32938;
constexpr int kCmdNextSelection = 32939;
constexpr int kCmdSelectionInfo = 32943;
constexpr int kCmdSimilar = 32944;
constexpr int kCmdGrow = 32945;
constexpr int kCmdExpand = 32946;
constexpr int kCmdContract = 32947;
constexpr int kCmdWindowX1 = 32948;
constexpr int kCmdWindowX15 = 32949;
constexpr int kCmdWindowX2 = 32950;
constexpr int kCmdWindowCustom = 32951;
constexpr int kCmdTraceContour = 33426;
constexpr int kCmdSmartGrow = 33446;
constexpr int kCmdSmartSimilar = 33447;
constexpr int kCmdAddInterior = 33448;
constexpr int kCmdSurround = 33600;
constexpr int kCmdCurrentSelectionInfo = 33277;

constexpr int kCmdTextEdit = 33232;
constexpr int kCmdTextDelete = 33233;
constexpr int kCmdTextToAll = 33234;
constexpr int kCmdArrowColor = 33235;
constexpr int kCmdArrowDelete = 33236;
constexpr int kCmdArrowToAll = 33237;
constexpr int kCmdMeasureColor = 33238;
constexpr int kCmdMeasureFont = 33239;
constexpr int kCmdMeasureDelete = 33240;
constexpr int kCmdMeasureToAll = 33241;

constexpr int kCmdUnitsMillimeters = 33355;
constexpr int kCmdUnitsCentimeters = 33347;
constexpr int kCmdUnitsPixels = 33348;
constexpr int kCmdUnitsUSRegion = 33689;

// Reaches the views through the main frame, not just the one the command came from. Without a main
// frame it does nothing.
void RestartOutlines()
{
    if (IVLFrameShell* main = VLFrameShell()) main->UpdateSelectionAnimationInAllViews();
}

// Dialogs belong to the main window when there is one, otherwise to the top-level window holding
// the view, so they have a parent either way.
QWidget* DialogOwner(CVarloDICOMView& view)
{
    QWidget* main = VLFrameWindow();
    return main ? main : view.window();
}

// The selected annotation when its kind is one of kinds, else null.
MCAnnotationObject* SelectedOfKind(CVarloDICOMView& view, std::initializer_list<int32_t> kinds)
{
    // The document is tested here first, so a caller that gets an object back may use the view's
    // document without testing it again.
    MCAnnotationObject* o = view.GetDocument() ? view.GetSelectedAnnotation() : nullptr;
    if (!o) return nullptr;
    for (int32_t k : kinds)
        if (o->m_nType == k) return o;
    return nullptr;
}

void WindowFromSelection(CVarloDICOMView& view, double factor)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    if (!doc) return;
    // A hidden current frame gives way to the first visible one; a visible one stays.
    const uint32_t position = doc->VisibleCurrent();
    // Fetched after VisibleCurrent, which may have changed the current frame, so that position and
    // selection belong together.
    MCEditableFrame* frame = doc->GetCurrentFrame();
    if (!frame) return;
    const int32_t min = doc->GetRegionMinimum(position, &frame->m_Selection);
    const int32_t max = doc->GetRegionMaximum(position, &frame->m_Selection);
    int32_t centre = 0;
    int32_t width = 0;
    WindowFromSelectionLevels(min, max, factor, centre, width);
    doc->SetWindowLevel(centre, width);
    if (IVLFrameShell* main = VLFrameShell()) main->ShowWindowLevel(centre, width);
}

// The statistics dialogs read pixels under the mouse: the wand and the eyedropper would act on
// clicks inside them, so the Pan tool takes over first.
template <typename Plain, typename Ultrasound>
void ShowSelectionStatistics(CVarloDICOMView& view)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    if (!doc) return;
    if (AppShell().m_nCurrentTool == 8 || AppShell().m_nCurrentTool == 9) {
        if (IVLFrameShell* main = VLFrameShell()) {
            main->SendCommand(vlshell::kCmdToolPan);
            // Lets the pending messages of the tool change run before the modal dialog starts its
            // own event loop.
            PumpMessages();
        }
    }
    if (doc->IsUltrasound()) {
        Ultrasound dlg(&view, doc);
        dlg.exec();
    } else {
        Plain dlg(&view, doc);
        dlg.exec();
    }
}

void EditTextAnnotation(CVarloDICOMView& view)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    const MCAnnotationObject* selected = SelectedOfKind(view, {kAnnotationText});
    if (!selected) return;
    MCDlgAddAnnotation dlg(DialogOwner(view), doc);
    // The dialog edits its own copy, so cancelling leaves the annotation as it was.
    dlg.m_annotation.Assign(*selected);
    // The id has to survive the edit, because the replaced object is looked up by it below.
    dlg.m_annotation.m_nId = selected->m_nId;
    dlg.m_annotation.m_nUSRegion = selected->m_nUSRegion;
    dlg.m_strTitle = QStringLiteral("Edit Annotation");
    if (dlg.exec() != QDialog::Accepted) return;
    const int32_t id = dlg.m_annotation.m_nId;
    // The choice stays on the document: DeleteTextAnnotation later reads the same flag to decide
    // between the current frame and all frames.
    doc->m_bAnnotationsToAll = dlg.m_bApplyToAllFrames;
    doc->ReplaceSelectedAnnotations(dlg.m_annotation);
    // Selects by id instead of using the old pointer, which may no longer be valid once the
    // annotations have been replaced.
    doc->SelectAnnotation(doc->GetCurrentFrame(), doc->FindAnnotation(id));
    view.Redraw(false);
}

void RemoveSelectedAnnotations(MCEditableFrame* frame)
{
    if (!frame) return;
    // Ids are gathered first and removed afterwards, so the index loop does not run over a list
    // that is changing. Removing entry 0 during the loop could move entry 1 into its place and
    // skip it.
    std::vector<int32_t> ids;
    const MCAnnotationList& list = frame->m_Annotations;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (const MCAnnotationObject* o = list.GetAt(i); o && o->m_bSelected) ids.push_back(o->m_nId);
    for (int32_t id : ids) frame->m_Annotations.Remove(id);
}

void DeleteTextAnnotation(CVarloDICOMView& view)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    if (!SelectedOfKind(view, {kAnnotationText})) return;
    if (doc->m_bAnnotationsToAll) {
        // On each frame this removes what is marked selected in that frame's own list; the object
        // selected in the view only allows the command to start.
        for (int p = 0; p < doc->GetFrameCount(); ++p) RemoveSelectedAnnotations(view.GetFrameAt(p));
    } else {
        RemoveSelectedAnnotations(doc->GetCurrentFrame());
    }
    view.Redraw(false);
}

// Works on the current frame alone, whatever the document's all-frames flag says, so copies that
// AddToAllFrames put on other frames stay there.
void DeleteOnCurrentFrame(CVarloDICOMView& view, std::initializer_list<int32_t> kinds)
{
    const MCAnnotationObject* selected = SelectedOfKind(view, kinds);
    MCEditableFrame* frame = selected ? view.GetDocument()->GetCurrentFrame() : nullptr;
    if (!frame) return;
    frame->m_Annotations.Remove(selected->m_nId);
    view.Redraw(false);
}

void AddToAllFrames(CVarloDICOMView& view, std::initializer_list<int32_t> kinds)
{
    const MCAnnotationObject* selected = SelectedOfKind(view, kinds);
    if (!selected) return;
    CVarloDICOMDoc* doc = view.GetDocument();
    // The current frame already holds the selected object and is skipped, or it would get a second
    // copy on top of the first. Positions without a frame are passed over.
    const MCEditableFrame* current = doc->GetCurrentFrame();
    for (int p = 0; p < doc->GetFrameCount(); ++p)
        if (MCEditableFrame* frame = view.GetFrameAt(p); frame && frame != current)
            frame->m_Annotations.AddCopy(*selected);
    view.Redraw(false);
}

void ChooseAnnotationColor(CVarloDICOMView& view, std::initializer_list<int32_t> kinds)
{
    const MCAnnotationObject* selected = SelectedOfKind(view, kinds);
    if (!selected) return;
    CVarloDICOMDoc* doc = view.GetDocument();
    // Kept before the dialog opens, so that the object can be found again after the colour change
    // without relying on the old pointer.
    const int32_t id = selected->m_nId;
    // The dialog works with COLORREF values, which hold red in the lowest byte, so the colour is
    // converted on the way in and back again on the way out.
    MCColorDialog dlg(RGBToColorRef(selected->m_nColor), DialogOwner(view));
    if (dlg.DoModal() != IDOK) return;
    MCEditableFrame* frame = doc->GetCurrentFrame();
    if (!frame) return;
    // The mask keeps the 24 colour bits and clears the top byte.
    frame->m_Annotations.SetSelectedColor(ColorRefToRGB(dlg.GetColor()) & 0xFFFFFFu);
    doc->SelectAnnotation(frame, doc->FindAnnotation(id));
    view.Redraw(false);
}

// The font dialog shows the annotation's size as points and hands it back unchanged, so the
// display resolution a pixel height would go through twice cancels out.
void ChooseMeasurementFont(CVarloDICOMView& view)
{
    const MCAnnotationObject* selected = SelectedOfKind(view, {kAnnotationDistance, kAnnotationAngle});
    if (!selected) return;
    CVarloDICOMDoc* doc = view.GetDocument();
    // Starts from the application's default font, which is what the dialog shows, apart from the
    // size, for an annotation without a font of its own.
    QFont font;
    if (const MCAnnotationFont* f = selected->m_pFont) {
        if (!f->m_strFaceName.isEmpty()) font.setFamily(f->m_strFaceName);
        // Qt takes weights from 1 to 1000, so a stored 0 goes in as 1.
        font.setWeight(QFont::Weight(std::clamp(f->m_nWeight, 1, 1000)));
        font.setItalic(f->m_bItalic != 0);
        font.setUnderline(f->m_bUnderline != 0);
    }
    // Qt refuses point sizes of 0 or less; the default size stays in that case.
    if (selected->m_nFontSize > 0) font.setPointSize(selected->m_nFontSize);
    QFontDialog dlg(font, DialogOwner(view));
    dlg.setOption(QFontDialog::DontUseNativeDialog);
    HideFontDialogEffects(dlg);
    if (dlg.exec() != QDialog::Accepted) return;
    MCEditableFrame* frame = doc->GetCurrentFrame();
    if (!frame) return;
    const QFont chosen = dlg.selectedFont();
    // All changes go into a copy that replaces the selected object in one step, together with its
    // new text extent.
    MCAnnotationObject copy(*selected);
    // A font whose size was set in pixels reports -1 points, so the pixel size stands in. If
    // neither is positive, the annotation keeps its old size.
    const int size = chosen.pointSize() > 0 ? chosen.pointSize() : chosen.pixelSize();
    if (size > 0) copy.m_nFontSize = size;
    // The writes below go through m_pFont, so an annotation without a font gets one first.
    if (!copy.m_pFont) copy.SetFont(QString(), 0.0, copy.m_nColor);
    copy.m_pFont->m_nWeight = chosen.weight();
    copy.m_pFont->m_bItalic = chosen.italic() ? 1 : 0;
    copy.m_pFont->m_bUnderline = chosen.underline() ? 1 : 0;
    // A longer face name is cut to the limit, not refused.
    copy.m_pFont->m_strFaceName = chosen.family().left(MCAnnotationFont::kMaxFaceLength);
    // Measured only now, because the extent depends on the size, weight, style and face set above.
    const QSize extent = copy.GetTextExtent();
    frame->m_Annotations.ReplaceSelected(copy, extent.width(), extent.height());
    doc->SelectAnnotation(frame, doc->FindAnnotation(copy.m_nId));
    view.Redraw(false);
}

// Units are 0 for millimetres, 1 for centimetres, 2 for pixels and 3 for region units. Callers
// check whether a unit suits the document before they come here.
void SetUnits(CVarloDICOMView& view, int32_t units)
{
    view.SetMeasurementUnits(units);
    if (QWidget* parent = view.parentWidget()) parent->update();
}

bool IsUltrasound(CVarloDICOMView& view)
{
    CVarloDICOMDoc* doc = view.GetDocument();
    return doc && doc->IsUltrasound();
}

// Region units need an ultrasound document as well as regions in the current header. Both the
// command and its update handler ask this, since the answer can change with the current frame.
bool CanUseUSRegionUnits(CVarloDICOMView& view) { return IsUltrasound(view) && view.CurrentHeaderHasUSRegions(); }

}  // namespace

void WindowFromSelectionLevels(int32_t min, int32_t max, double factor, int32_t& centre, int32_t& width)
{
    // Widened before subtracting, because the distance between two int32_t values can exceed 32
    // bits.
    const int64_t span = int64_t(max) - min;
    // Half the span from min always lies between the two levels, so it fits the cast: -100 and 299
    // give a span of 399 and a centre of 99.
    centre = static_cast<int32_t>(min + span / 2);
    // The + 1 counts both end levels, so -100 to 299 is 400 wide, or 600 at factor 1.5, and a
    // selection of one single value still gets width 1 at factor 1. Fractions are cut: 5 levels at
    // 1.5 give 7.
    width = static_cast<int32_t>(std::trunc(double(span + 1) * factor));
}

void BuildViewSelectionCommands(CVarloDICOMView& view)
{
    MCCommandMap& m = view.Commands();
    CVarloDICOMView* v = &view;
    // A document command: runs on the view's document, then restarts outlines and repaints as asked.
    const auto onDoc = [&m, v](int id, void (CVarloDICOMDoc::*run)(), bool restart, bool repaint) {
        // The stored handler copies the view pointer, the member function and both flags. The map
        // reference serves only while the commands are being built, so no local of this function
        // is used later.
        m.On(id, [v, run, restart, repaint] {
            CVarloDICOMDoc* doc = v->GetDocument();
            if (!doc) return;
            (doc->*run)();
            if (restart) RestartOutlines();
            if (repaint) v->Redraw(false);
        });
    };
    const auto enableWhen = [&m, v](int id, bool (CVarloDICOMDoc::*test)()) {
        m.OnUpdate(id, [v, test](MCCmdUI& ui) {
            CVarloDICOMDoc* doc = v->GetDocument();
            ui.Enable(doc && (doc->*test)());
        });
    };

    m.On(kCmdSelectAll, [v] {
        CVarloDICOMDoc* doc = v->GetDocument();
        const MCImage* image = doc ? doc->GetCurrentImage() : nullptr;
        if (!image) return;
        // The corners are inclusive, hence the - 1: a 512 x 512 image is selected from 0,0 to
        // 511,511.
        doc->SelectRectangle(0, 0, int32_t(image->GetWidth()) - 1, int32_t(image->GetHeight()) - 1);
        v->UpdateToolPanes();
        v->Redraw(false);
    });
    m.OnUpdate(kCmdSelectAll, [v](MCCmdUI& ui) {
        CVarloDICOMDoc* doc = v->GetDocument();
        ui.Enable(doc && doc->HasCurrentImage());
    });
    // Asks for the outline restart alone, without the repaint that the other document commands
    // request.
    onDoc(vlshell::kCmdDeselect, &CVarloDICOMDoc::Deselect, true, false);
    onDoc(kCmdInvert, &CVarloDICOMDoc::InvertSelection, true, true);
    enableWhen(kCmdInvert, &CVarloDICOMDoc::CanInvertSelection);
    onDoc(kCmdFeather, &CVarloDICOMDoc::FeatherSelection, false, true);
    // These four restart the outlines and repaint, while the five in the next loop only repaint.
    // Entries of one list must share the same member function type, which is why undo and redo,
    // with their results, are bound separately.
    for (auto [id, run] : {std::pair{kCmdSimilar, &CVarloDICOMDoc::SelectSimilar},
                           std::pair{kCmdSmartSimilar, &CVarloDICOMDoc::SelectSmartSimilar},
                           std::pair{kCmdGrow, &CVarloDICOMDoc::GrowSelection},
                           std::pair{kCmdSmartGrow, &CVarloDICOMDoc::SmartGrowSelection}})
        onDoc(id, run, true, true);
    for (auto [id, run] : {std::pair{kCmdExpand, &CVarloDICOMDoc::ExpandSelection},
                           std::pair{kCmdContract, &CVarloDICOMDoc::ContractSelection},
                           std::pair{kCmdTraceContour, &CVarloDICOMDoc::TraceSelectionContour},
                           std::pair{kCmdSurround, &CVarloDICOMDoc::SurroundSelection},
                           std::pair{kCmdAddInterior, &CVarloDICOMDoc::AddSelectionInterior}})
        onDoc(id, run, false, true);
    // Undo and redo answer whether they moved; the view repaints either way.
    for (auto [id, step] : {std::pair{kCmdPreviousSelection, &CVarloDICOMDoc::UndoSelection},
                            std::pair{kCmdNextSelection, &CVarloDICOMDoc::RedoSelection}})
        m.On(id, [v, step] {
            CVarloDICOMDoc* doc = v->GetDocument();
            if (!doc) return;
            (doc->*step)();
            RestartOutlines();
            v->Redraw(false);
        });
    // Undo and redo depend on the selection history and not on a present selection, so they have
    // tests of their own and are missing from the HasSelection list below.
    enableWhen(kCmdPreviousSelection, &CVarloDICOMDoc::CanUndoSelection);
    enableWhen(kCmdNextSelection, &CVarloDICOMDoc::CanRedoSelection);

    for (auto [id, factor] : {std::pair{kCmdWindowX1, 1.0}, std::pair{kCmdWindowX15, 1.5}, std::pair{kCmdWindowX2, 2.0}})
        m.On(id, [v, factor] { WindowFromSelection(*v, factor); });
    m.On(kCmdWindowCustom, [v] {
        if (!v->GetDocument()) return;
        MCDlgFactor dlg(DialogOwner(*v));
        if (dlg.DoModal() == IDOK) WindowFromSelection(*v, dlg.m_dFactor);
    });
    for (int id : {vlshell::kCmdDeselect, kCmdFeather, kCmdSimilar, kCmdSmartSimilar, kCmdGrow, kCmdSmartGrow,
                   kCmdExpand, kCmdContract, kCmdTraceContour, kCmdSurround, kCmdAddInterior, kCmdWindowX1,
                   kCmdWindowX15, kCmdWindowX2, kCmdWindowCustom})
        enableWhen(id, &CVarloDICOMDoc::HasSelection);

    // The first dialog type serves ordinary documents, the second ultrasound ones. This command is
    // enabled by kept selections; the one after it needs a current selection on at least one
    // frame.
    m.On(kCmdSelectionInfo, [v] { ShowSelectionStatistics<MCDlgROIInfo, MCDlgUSROIInfo>(*v); });
    m.OnUpdate(kCmdSelectionInfo, [v](MCCmdUI& ui) {
        CVarloDICOMDoc* doc = v->GetDocument();
        ui.Enable(doc && doc->GetKeptSelectionCount() != 0);
    });
    m.On(kCmdCurrentSelectionInfo,
         [v] { ShowSelectionStatistics<MCDlgSelectionInfo, MCDlgUSSelectionInfo>(*v); });
    enableWhen(kCmdCurrentSelectionInfo, &CVarloDICOMDoc::AnyFrameHasSelection);

    // Popups over a selected annotation.
    const std::initializer_list<int32_t> text = {kAnnotationText};
    const std::initializer_list<int32_t> arrow = {kAnnotationArrow};
    const std::initializer_list<int32_t> measurement = {kAnnotationDistance, kAnnotationAngle};
    m.On(kCmdTextEdit, [v] { EditTextAnnotation(*v); });
    m.On(kCmdTextDelete, [v] { DeleteTextAnnotation(*v); });
    m.On(kCmdTextToAll, [v] { AddToAllFrames(*v, {kAnnotationText}); });
    m.On(kCmdArrowColor, [v] { ChooseAnnotationColor(*v, {kAnnotationArrow}); });
    m.On(kCmdArrowDelete, [v] { DeleteOnCurrentFrame(*v, {kAnnotationArrow}); });
    m.On(kCmdArrowToAll, [v] { AddToAllFrames(*v, {kAnnotationArrow}); });
    m.On(kCmdMeasureColor, [v] { ChooseAnnotationColor(*v, {kAnnotationDistance, kAnnotationAngle}); });
    m.On(kCmdMeasureFont, [v] { ChooseMeasurementFont(*v); });
    m.On(kCmdMeasureDelete, [v] { DeleteOnCurrentFrame(*v, {kAnnotationDistance, kAnnotationAngle}); });
    m.On(kCmdMeasureToAll, [v] { AddToAllFrames(*v, {kAnnotationDistance, kAnnotationAngle}); });
    const auto enableFor = [&m, v](std::initializer_list<int> ids, std::initializer_list<int32_t> kinds, bool toAll) {
        // Copied into a vector because the stored update handlers outlive the array behind an
        // initializer_list. The command handlers above write their kinds inside the lambda, which
        // avoids the same problem.
        const std::vector<int32_t> wanted(kinds);
        for (int id : ids)
            m.OnUpdate(id, [v, wanted, toAll](MCCmdUI& ui) {
                const MCAnnotationObject* o = v->GetDocument() ? v->GetSelectedAnnotation() : nullptr;
                const bool kind = o && std::find(wanted.begin(), wanted.end(), o->m_nType) != wanted.end();
                // Copying to all frames needs a second frame to copy to. A matching kind already
                // implies a document, so the frame count can be read without another test.
                ui.Enable(kind && (!toAll || v->GetDocument()->GetFrameCount() > 1));
            });
    };
    enableFor({kCmdTextEdit, kCmdTextDelete}, text, false);
    enableFor({kCmdTextToAll}, text, true);
    enableFor({kCmdArrowColor, kCmdArrowDelete}, arrow, false);
    enableFor({kCmdArrowToAll}, arrow, true);
    enableFor({kCmdMeasureColor, kCmdMeasureFont, kCmdMeasureDelete}, measurement, false);
    enableFor({kCmdMeasureToAll}, measurement, true);

    // Measurement units: ultrasound documents measure in pixels or region units only.
    for (auto [id, units] : {std::pair{kCmdUnitsMillimeters, 0}, std::pair{kCmdUnitsCentimeters, 1}}) {
        // The document type is tested when the command runs as well as in the update handler, so
        // an ultrasound document keeps its unit even if the command arrives while its menu entry
        // is disabled.
        m.On(id, [v, units] {
            if (!IsUltrasound(*v)) SetUnits(*v, units);
        });
        m.OnUpdate(id, [v, units](MCCmdUI& ui) {
            ui.Enable(!IsUltrasound(*v));
            ui.SetCheck(v->m_nMeasurementUnits == units);
        });
    }
    // Pixels need no calibration, so this unit is offered without a test and its update handler
    // sets only the check mark.
    m.On(kCmdUnitsPixels, [v] { SetUnits(*v, 2); });
    m.OnUpdate(kCmdUnitsPixels, [v](MCCmdUI& ui) { ui.SetCheck(v->m_nMeasurementUnits == 2); });
    m.On(kCmdUnitsUSRegion, [v] {
        if (CanUseUSRegionUnits(*v)) SetUnits(*v, 3);
    });
    // The check mark follows the view's stored unit even when the entry is disabled, for example
    // after moving to a header without regions.
    m.OnUpdate(kCmdUnitsUSRegion, [v](MCCmdUI& ui) {
        ui.Enable(CanUseUSRegionUnits(*v));
        ui.SetCheck(v->m_nMeasurementUnits == 3);
    });
}
