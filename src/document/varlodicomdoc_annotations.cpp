// The document's layer over the frames' annotation lists: adds from the tools, selection
// with the style it hands to the application, and the edits of the selected annotations,
// on the current frame or, with the annotation switch on, on every display position's frame.
#include "document/varlodicomdoc.h"

#include "app/base/commandregistry.h"
#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "app/base/toolstate.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "frame/annotation.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "ui/colordialog.h"

namespace {

// The hit area and text box a freshly added copy needs, from its own font's extent.
void FitAddedAnnotation(MCAnnotationObject& o)
{
    // The extent is measured from the object's own font, so the caller must already have copied
    // font, size and text into it.
    const QSize extent = o.GetTextExtent();
    switch (o.m_nType) {
    case kAnnotationText:
    case kAnnotationAngle:
        // Only the size matters here: the box starts at 0,0, and the position is not part of it.
        o.m_rcText = {0, 0, extent.width(), extent.height()};
        break;
    case kAnnotationArrow:
        // An arrow shows no text, so its hit quad has the fixed width 20 instead of one taken from
        // the font. With any other number of points the quad is left as it was.
        if (o.GetPointCount() == 2) MCAnnotationObject::ComputeLineQuad(o.m_Points[0], o.m_Points[1], 20, o.m_HitQuad);
        break;
    case kAnnotationDistance:
        // The quad grows with the text height and the cast drops the fraction: a height of 16
        // gives 19.2, so 19.
        if (o.GetPointCount() == 2)
            MCAnnotationObject::ComputeLineQuad(o.m_Points[0], o.m_Points[1], int32_t(1.2 * extent.height()),
                                                o.m_HitQuad);
        break;
    default:
        break;
    }
}

// A missing point reads as 0,0, so AddToFrame can ask for two or three points without checking how
// many the caller's object holds.
QPoint PointOf(const MCAnnotationObject& o, int i)
{
    return i < o.GetPointCount() ? o.m_Points[size_t(i)] : QPoint(0, 0);
}

// The selected annotation's style becomes the application's current style.
void TakeOverStyle(const MCAnnotationObject& o)
{
    const MCAnnotationFont* f = o.m_pFont;
    // Weight 400 is regular and anything above it counts as bold. Without a font bold is false,
    // while face, italic and underline of the application's style stay unchanged.
    const bool bold = f && f->m_nWeight > 400;
    switch (o.m_nType) {
    case kAnnotationText: {
        MCAnnotationStyle& s = AppShell().m_annotationStyle;
        if (f) {
            s.m_strFaceName = f->m_strFaceName;
            s.m_bItalic = f->m_bItalic != 0;
            s.m_bUnderline = f->m_bUnderline != 0;
        }
        // Size and colour live on the annotation itself, not on its font, so they are taken over
        // even when it has no font.
        s.m_nHeight = o.m_nFontSize;
        s.m_bBold = bold;
        s.m_crColor = RGBToColorRef(o.m_nColor);
        break;
    }
    case kAnnotationArrow:
        // Arrows share the text style but pass on only their colour. The font settings last taken
        // from a text annotation survive selecting an arrow.
        AppShell().m_annotationStyle.m_crColor = RGBToColorRef(o.m_nColor);
        break;
    case kAnnotationDistance:
    case kAnnotationAngle: {
        MCMeasurementStyle& s = AppShell().m_measurementStyle;
        if (f) {
            s.m_strFaceName = f->m_strFaceName;
            s.m_bItalic = f->m_bItalic != 0;
            s.m_bUnderline = f->m_bUnderline != 0;
        }
        s.m_nHeight = o.m_nFontSize;
        s.m_bBold = bold;
        (o.m_nType == kAnnotationDistance ? s.m_crDistanceColor : s.m_crAngleColor) = RGBToColorRef(o.m_nColor);
        break;
    }
    default:
        // An unknown kind changes no style, so the font panes need no refresh either.
        return;
    }
    if (IVLFrameShell* main = VLFrameShell()) main->RefreshFontPanes();
}

}  // namespace

bool CVarloDICOMDoc::AnnotationsToAllFrames() const { return m_bAnnotationsToAll; }

// Runs f on each frame an edit applies to. The switch is read at the time of the call, positions
// without a frame are skipped, and with the switch off and no current frame nothing happens. The
// edits below rely on this for their null checks, since f receives a reference.
template <typename F>
void CVarloDICOMDoc::ForAnnotationScope(F&& f)
{
    if (AnnotationsToAllFrames()) {
        for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
            if (MCEditableFrame* frame = m_ImageSet.GetFrameAt(p)) f(*frame);
        return;
    }
    if (MCEditableFrame* frame = GetCurrentFrame()) f(*frame);
}

int32_t CVarloDICOMDoc::GetAnnotationCount() { return MCEditableFrame::GetAnnotationCount(GetCurrentFrame()); }

int32_t CVarloDICOMDoc::GetAnnotationCountAt(uint32_t position)
{
    // A position past the last frame counts as having no annotations.
    return position < m_ImageSet.m_nFrameCount ? MCEditableFrame::GetAnnotationCount(m_ImageSet.GetFrameAt(position))
                                               : 0;
}

// Searches the current frame only. Copies of one annotation in several frames share an id, so the
// same id gives a different object after the current frame changes. CurrentAnnotationObject widens
// the search to the other frames.
MCAnnotationObject* CVarloDICOMDoc::FindAnnotation(int32_t id)
{
    MCEditableFrame* frame = GetCurrentFrame();
    if (!frame) return nullptr;
    const MCAnnotationList& list = frame->m_Annotations;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (MCAnnotationObject* o = list.GetAt(i); o && o->m_nId == id) return o;
    return nullptr;
}

// ---- adding -----------------------------------------------------------------------------------

namespace {

// One frame's add: a new object of the kind pushed by the list, made a copy of the caller's.
MCAnnotationObject* AddToFrame(MCEditableFrame& frame, const MCAnnotationObject& a)
{
    // A frame without a layer takes no annotations. The callers treat the null result as nothing
    // added and select nothing.
    if (!frame.m_pLayer) return nullptr;
    MCAnnotationList& list = frame.m_Annotations;
    MCAnnotationObject* o = nullptr;
    switch (a.m_nType) {
    case kAnnotationText: o = list.AddText(a.m_strText); break;
    case kAnnotationArrow: o = list.AddArrow(PointOf(a, 0), PointOf(a, 1)); break;
    case kAnnotationDistance: o = list.AddDistance(PointOf(a, 0), PointOf(a, 1)); break;
    case kAnnotationAngle: o = list.AddAngle(PointOf(a, 0), PointOf(a, 1), PointOf(a, 2)); break;
    default: return nullptr;
    }
    if (!o) return nullptr;
    // The order matters: the list creates the object, Assign brings over the caller's content, and
    // the fit comes last because it measures the copy's font and points. The id is set explicitly
    // so that copies in different frames carry the same one, which is how SelectAnnotation and
    // DeleteAnnotation find them together.
    o->Assign(a);
    o->m_nId = a.m_nId;
    o->m_nUSRegion = a.m_nUSRegion;
    FitAddedAnnotation(*o);
    return o;
}

}  // namespace

// Handles all four kinds in spite of its name, because AddToFrame chooses by m_nType. The arrow,
// distance and angle versions just forward here.
void CVarloDICOMDoc::AddTextAnnotation(const MCAnnotationObject& annotation, bool allFrames)
{
    if (allFrames) {
        // Each copy is selected as it is added. With the annotation switch on, the copies added
        // earlier stay selected because they have the same id as the newest one.
        for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
            if (MCEditableFrame* frame = m_ImageSet.GetFrameAt(p))
                if (MCAnnotationObject* o = AddToFrame(*frame, annotation)) SelectAnnotation(frame, o);
        RefreshViews();
        return;
    }
    if (MCEditableFrame* frame = GetCurrentFrame())
        if (MCAnnotationObject* o = AddToFrame(*frame, annotation)) SelectAnnotation(frame, o);
    RefreshViews();
}

void CVarloDICOMDoc::AddTextAnnotationToFrame(MCEditableFrame* frame, const MCAnnotationObject& a)
{
    // A null frame ends the call before the refresh. With a frame the views are refreshed even if
    // nothing could be added.
    if (!frame) return;
    if (MCAnnotationObject* o = AddToFrame(*frame, a)) SelectAnnotation(frame, o);
    RefreshViews();
}

void CVarloDICOMDoc::AddArrowAnnotationToFrame(MCEditableFrame* f, const MCAnnotationObject& a) { AddTextAnnotationToFrame(f, a); }
void CVarloDICOMDoc::AddDistanceMeasurementToFrame(MCEditableFrame* f, const MCAnnotationObject& a) { AddTextAnnotationToFrame(f, a); }
void CVarloDICOMDoc::AddAngleMeasurementToFrame(MCEditableFrame* f, const MCAnnotationObject& a) { AddTextAnnotationToFrame(f, a); }

// These three take their scope from the annotation switch, whereas the caller of AddTextAnnotation
// passes the scope itself.
void CVarloDICOMDoc::AddArrowAnnotation(const MCAnnotationObject& a) { AddTextAnnotation(a, AnnotationsToAllFrames()); }
void CVarloDICOMDoc::AddDistanceMeasurement(const MCAnnotationObject& a) { AddTextAnnotation(a, AnnotationsToAllFrames()); }
void CVarloDICOMDoc::AddAngleMeasurement(const MCAnnotationObject& a) { AddTextAnnotation(a, AnnotationsToAllFrames()); }

// ---- selecting --------------------------------------------------------------------------------

void CVarloDICOMDoc::SelectAnnotation(MCEditableFrame* frame, MCAnnotationObject* annotation)
{
    // Becomes true only if the annotation really is in this frame's list. Style takeover and the
    // pass over the other frames both depend on it.
    bool selected = false;
    if (frame) {
        const MCAnnotationList& list = frame->m_Annotations;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            MCAnnotationObject* o = list.GetAt(i);
            if (!o) continue;
            // Compares pointers, not ids, so at most this one object is selected. A null
            // annotation matches nothing and therefore deselects the whole frame.
            o->m_bSelected = o == annotation;
            selected = selected || o == annotation;
        }
        if (selected) TakeOverStyle(*annotation);
    }
    // Brings the rest of the image set into line. With the switch off, every other object is
    // deselected; with it on, those with the same id are selected. For id 7 in three frames, that
    // leaves one selected object or three. When the annotation is null or not in the frame, this
    // pass is skipped and the other frames keep their selection.
    if (annotation && selected) {
        const bool toAll = AnnotationsToAllFrames();
        for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p) {
            MCEditableFrame* other = m_ImageSet.GetFrameAt(p);
            if (!other) continue;
            const MCAnnotationList& list = other->m_Annotations;
            for (int32_t i = 0; i < list.GetCount(); ++i)
                if (MCAnnotationObject* o = list.GetAt(i); o && o != annotation)
                    o->m_bSelected = toAll && o->m_nId == annotation->m_nId;
        }
    }
    // The current annotation is remembered as id, kind and colour, not as a pointer, so it has to
    // be looked up again before use. It is recorded even if the annotation was not found in the
    // given frame.
    if (annotation)
        m_CurrentAnnotation = {annotation->m_nId, annotation->m_nType, annotation->m_nColor};
    else
        m_CurrentAnnotation = {};
}

void CVarloDICOMDoc::SelectFirstAnnotationOfType(int32_t type)
{
    // The match found at this position is later looked up in GetCurrentFrame's list, so the two
    // must mean the same frame.
    const uint32_t current = VisibleCurrent();
    MCAnnotationObject* found = nullptr;
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p) {
        MCEditableFrame* frame = m_ImageSet.GetFrameAt(p);
        if (!frame) continue;
        const MCAnnotationList& list = frame->m_Annotations;
        // Each frame is first cleared and then gets its own first match selected, independent of
        // ids.
        MCAnnotationObject* first = nullptr;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            MCAnnotationObject* o = list.GetAt(i);
            if (!o) continue;
            o->m_bSelected = false;
            if (!first && o->m_nType == type) first = o;
        }
        if (first) first->m_bSelected = true;
        if (p == current) found = first;
    }
    // If the current frame has a match, SelectAnnotation narrows the selection to it, plus its
    // copies by id when the switch is on. If it has none, the current annotation is reset, but the
    // first matches in the other frames stay selected.
    SelectAnnotation(GetCurrentFrame(), found);
}

// ---- editing the selected annotations ---------------------------------------------------------

void CVarloDICOMDoc::ReplaceSelectedAnnotations(const MCAnnotationObject& edited)
{
    // One measurement serves all frames, because the same edited text and font go into each of
    // them.
    const QSize extent = edited.GetTextExtent();
    ForAnnotationScope([&](MCEditableFrame& f) { f.m_Annotations.ReplaceSelected(edited, extent.width(), extent.height()); });
    RefreshViews();
}

void CVarloDICOMDoc::DeleteAnnotation(int32_t id)
{
    // Works by id, not by selection, so with the switch on the copies in all frames go together.
    ForAnnotationScope([&](MCEditableFrame& f) { f.m_Annotations.Remove(id); });
    RefreshViews();
}

namespace {

// First in list order; null when nothing is selected.
MCAnnotationObject* FirstSelected(const MCAnnotationList& list)
{
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (MCAnnotationObject* o = list.GetAt(i); o && o->m_bSelected) return o;
    return nullptr;
}

}  // namespace

void CVarloDICOMDoc::SetAnnotationFontFace(const QString& face)
{
    ForAnnotationScope([&](MCEditableFrame& f) {
        // Stays 0 by 0 when the frame has no selection.
        QSize extent(0, 0);
        if (const MCAnnotationObject* first = FirstSelected(f.m_Annotations)) {
            // The new face is tried on a probe so that its extent is known before the list is
            // changed. This relies on the probe having its own font; a shared one would alter the
            // selected annotation right here. The extent of the first selected annotation is
            // passed on for the frame's whole selection.
            MCAnnotationObject probe(first);
            if (probe.m_pFont) probe.m_pFont->m_strFaceName = face.left(MCAnnotationFont::kMaxFaceLength);
            extent = probe.GetTextExtent();
        }
        f.m_Annotations.SetSelectedFontFace(face, extent.width(), extent.height());
    });
    RefreshViews();
}

void CVarloDICOMDoc::SetAnnotationFontSize(int32_t size)
{
    ForAnnotationScope([&](MCEditableFrame& f) {
        QSize extent(0, 0);
        if (const MCAnnotationObject* first = FirstSelected(f.m_Annotations)) {
            MCAnnotationObject probe(first);
            // The size belongs to the object, so unlike the face it can be tried without checking
            // for a font.
            probe.m_nFontSize = size;
            extent = probe.GetTextExtent();
        }
        f.m_Annotations.SetSelectedFontSize(size, extent.width(), extent.height());
    });
    RefreshViews();
}

void CVarloDICOMDoc::SetSelectedAnnotationOffset(int32_t x, int32_t y)
{
    // This and the two point setters below do not refresh the views; the caller has to do that
    // after moving.
    ForAnnotationScope([&](MCEditableFrame& f) { f.m_Annotations.SetSelectedOffset(x, y); });
}

void CVarloDICOMDoc::SetSelectedAnnotationEnds(QPoint p0, QPoint p1)
{
    ForAnnotationScope([&](MCEditableFrame& f) { f.m_Annotations.SetSelectedEnds(p0, p1); });
}

void CVarloDICOMDoc::SetSelectedAngleVertices(QPoint p0, QPoint p1, QPoint p2)
{
    ForAnnotationScope([&](MCEditableFrame& f) { f.m_Annotations.SetSelectedVertices(p0, p1, p2); });
}

// ---- commands ---------------------------------------------------------------------------------

namespace {

// Values of m_nCurrentTool that OnAnnotationColor and UpdateAnnotationFlag test to choose between
// the measurement and the annotation style.
constexpr int kToolDistance = 14;
constexpr int kToolAngle = 15;
constexpr int kToolText = 17;
constexpr int kToolArrow = 18;

// The toolbars and font panes follow the annotations' new state.
void RefreshAnnotationToolbars()
{
    if (IVLFrameShell* main = VLFrameShell()) main->SendCommand(vlshell::kCmdRefreshFrameToolbars);
}

bool HasFlag(const MCAnnotationFont& f, int flag)
{
    // The numbers are AnnotationFlag values cast to int: 0 for bold, 1 for italic, anything else
    // underline. Reordering that enum would mix up the button states. The bold limit is the same
    // as in TakeOverStyle.
    return flag == 0 ? f.m_nWeight > 400 : flag == 1 ? f.m_bItalic != 0 : f.m_bUnderline != 0;
}

}  // namespace

void CVarloDICOMDoc::BuildAnnotationCommands()
{
    using namespace vlshell;
    // The handlers capture this, so the map must not run them once the document is gone.
    MCCommandMap& map = Commands();
    map.On(kCmdAnnotationsApplyToAll, [this] { OnApplyAnnotationsToAll(); });
    map.OnUpdate(kCmdAnnotationsApplyToAll, [this](MCCmdUI& ui) { OnUpdateApplyAnnotationsToAll(ui); });
    map.On(kCmdAnnotationColor, [this] { OnAnnotationColor(); });
    map.On(kCmdAnnotationBold, [this] { OnAnnotationBold(); });
    map.On(kCmdAnnotationItalic, [this] { OnAnnotationItalic(); });
    map.On(kCmdAnnotationUnderline, [this] { OnAnnotationUnderline(); });
    map.OnUpdate(kCmdAnnotationBold, [this](MCCmdUI& ui) { OnUpdateAnnotationBold(ui); });
    map.OnUpdate(kCmdAnnotationItalic, [this](MCCmdUI& ui) { OnUpdateAnnotationItalic(ui); });
    map.OnUpdate(kCmdAnnotationUnderline, [this](MCCmdUI& ui) { OnUpdateAnnotationUnderline(ui); });
    map.On(kCmdAnnotationUndo, [this] { OnUndoAnnotation(); });
    map.On(kCmdAnnotationRedo, [this] { OnRedoAnnotation(); });
    map.OnUpdate(kCmdAnnotationUndo, [this](MCCmdUI& ui) { OnUpdateUndoAnnotation(ui); });
    map.OnUpdate(kCmdAnnotationRedo, [this](MCCmdUI& ui) { OnUpdateRedoAnnotation(ui); });
}

MCAnnotationObject* CVarloDICOMDoc::CurrentAnnotationObject()
{
    const int32_t id = m_CurrentAnnotation.id;
    // Id 0 stands for no current annotation, as after SelectAnnotation with null.
    if (id == 0) return nullptr;
    // The current frame comes first because copies share the id, and the one on display should win
    // over one at an earlier position.
    if (MCAnnotationObject* o = FindAnnotation(id)) return o;
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p) {
        const MCEditableFrame* frame = m_ImageSet.GetFrameAt(p);
        if (!frame) continue;
        for (int32_t i = 0; i < frame->m_Annotations.GetCount(); ++i)
            if (MCAnnotationObject* o = frame->m_Annotations.GetAt(i); o && o->m_nId == id) return o;
    }
    return nullptr;
}

void CVarloDICOMDoc::OnApplyAnnotationsToAll()
{
    m_bAnnotationsToAll = !m_bAnnotationsToAll;
    if (g_pUserOptions) g_pUserOptions->m_bApplyAnnotationsToAll = m_bAnnotationsToAll;
    // Must follow the flip, since SelectAnnotation reads the switch. Turning it on extends the
    // selection to the copies with the same id, turning it off clears them.
    SelectAnnotation(GetCurrentFrame(), CurrentAnnotationObject());
    // Undo and redo step through the frames the switch covers. The redo states are dropped in all
    // frames, whichever way the switch went.
    for (uint32_t p = 0; p < m_ImageSet.m_nFrameCount; ++p)
        if (MCEditableFrame* frame = m_ImageSet.GetFrameAt(p)) frame->m_Annotations.TruncateRedoStates();
    RefreshViews();
}

void CVarloDICOMDoc::OnUpdateApplyAnnotationsToAll(MCCmdUI& ui)
{
    ui.Enable(m_ImageSet.m_nFrameCount > 1);
    ui.SetCheck(m_bAnnotationsToAll);
}

void CVarloDICOMDoc::OnAnnotationColor()
{
    const int tool = AppShell().m_nCurrentTool;
    MCAnnotationStyle& a = AppShell().m_annotationStyle;
    MCMeasurementStyle& m = AppShell().m_measurementStyle;
    // Points at the colour setting that belongs to the current tool, with text and arrow sharing
    // one. It is null for any other tool, and the code below then leaves the styles alone.
    uint32_t* style = tool == kToolDistance                        ? &m.m_crDistanceColor
                      : tool == kToolAngle                         ? &m.m_crAngleColor
                      : tool == kToolText || tool == kToolArrow    ? &a.m_crColor
                                                                   : nullptr;
    QWidget* owner = VLFrameWindow();
    MCEditableFrame* frame = GetCurrentFrame();
    // Without a frame there is nothing to recolour, so the dialog edits the tool's colour
    // directly, and for other tools it does not open.
    if (!frame) {
        if (style) MCColorDialog::PickColor(owner, *style);
        return;
    }
    uint32_t color = 0;
    if (style) {
        const int32_t kind = m_CurrentAnnotation.type;
        // The dialog opens with the current annotation's colour only if its kind fits the tool.
        // With the distance tool and an angle as current annotation, it opens with the distance
        // colour instead.
        const bool own = tool == kToolDistance ? kind == kAnnotationDistance
                         : tool == kToolAngle  ? kind == kAnnotationAngle
                                               : kind == kAnnotationText || kind == kAnnotationArrow;
        color = own ? RGBToColorRef(m_CurrentAnnotation.color) : *style;
    }
    // The dialog works on a local value, so a cancelled choice leaves annotations and style
    // untouched.
    if (!MCColorDialog::PickColor(owner, color)) return;
    // Annotations hold the colour as RGB, the styles and the dialog as a colour ref, so each
    // crossing needs a conversion.
    const uint32_t annotationColor = ColorRefToRGB(color);
    frame->m_Annotations.SetSelectedColor(annotationColor);
    // The next dialog starts from the colour the current annotation now has.
    if (const MCAnnotationObject* o = FindAnnotation(m_CurrentAnnotation.id); o && o->m_bSelected)
        m_CurrentAnnotation.color = annotationColor;
    RefreshViews();
    if (style) {
        *style = color;
        RefreshViews();
    }
    RefreshAnnotationToolbars();
}

void CVarloDICOMDoc::ToggleAnnotationFlag(AnnotationFlag flag)
{
    ForAnnotationScope([&](MCEditableFrame& f) {
        const MCAnnotationList& list = f.m_Annotations;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            MCAnnotationObject* o = list.GetAt(i);
            // Arrows are not excluded by kind here; having a font is what counts.
            if (!o || !o->m_bSelected || !o->m_pFont) continue;
            MCAnnotationFont& font = *o->m_pFont;
            switch (flag) {
            // Each annotation flips from its own state, so in a mixed selection bold and regular
            // ones swap. Only exactly 400 turns to 800; a weight of 700 goes to 400 and reaches
            // 800 on the next toggle.
            case AnnotationFlag::Bold: font.m_nWeight = font.m_nWeight == 400 ? 800 : 400; break;
            case AnnotationFlag::Italic: font.m_bItalic = font.m_bItalic ? 0 : 1; break;
            case AnnotationFlag::Underline: font.m_bUnderline = font.m_bUnderline ? 0 : 1; break;
            }
            // Bold and italic change the text's width, so the box is measured again after the flag
            // is set.
            const QSize extent = o->GetTextExtent();
            o->m_rcText = {0, 0, extent.width(), extent.height()};
        }
    });
    RefreshViews();
    RefreshAnnotationToolbars();
}

void CVarloDICOMDoc::UpdateAnnotationFlag(MCCmdUI& ui, AnnotationFlag flag)
{
    const int which = static_cast<int>(flag);
    if (const MCEditableFrame* frame = GetCurrentFrame()) {
        const MCAnnotationList& list = frame->m_Annotations;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const MCAnnotationObject* o = list.GetAt(i);
            // The first selected annotation that is not an arrow decides the button, even if
            // others in the selection differ. One without a font shows as unchecked.
            if (o && o->m_bSelected && o->m_nType != kAnnotationArrow) {
                ui.SetCheck(o->m_pFont && HasFlag(*o->m_pFont, which));
                return;
            }
        }
    }
    // With no such annotation the button shows the style of the current tool. For other tools the
    // check state is not touched.
    const int tool = AppShell().m_nCurrentTool;
    if (tool == kToolDistance || tool == kToolAngle) {
        const MCMeasurementStyle& s = AppShell().m_measurementStyle;
        ui.SetCheck(which == 0 ? s.m_bBold : which == 1 ? s.m_bItalic : s.m_bUnderline);
    } else if (tool == kToolText || tool == kToolArrow) {
        const MCAnnotationStyle& s = AppShell().m_annotationStyle;
        ui.SetCheck(which == 0 ? s.m_bBold : which == 1 ? s.m_bItalic : s.m_bUnderline);
    }
}

void CVarloDICOMDoc::OnAnnotationBold() { ToggleAnnotationFlag(AnnotationFlag::Bold); }
void CVarloDICOMDoc::OnAnnotationItalic() { ToggleAnnotationFlag(AnnotationFlag::Italic); }
void CVarloDICOMDoc::OnAnnotationUnderline() { ToggleAnnotationFlag(AnnotationFlag::Underline); }
void CVarloDICOMDoc::OnUpdateAnnotationBold(MCCmdUI& ui) { UpdateAnnotationFlag(ui, AnnotationFlag::Bold); }
void CVarloDICOMDoc::OnUpdateAnnotationItalic(MCCmdUI& ui) { UpdateAnnotationFlag(ui, AnnotationFlag::Italic); }
void CVarloDICOMDoc::OnUpdateAnnotationUnderline(MCCmdUI& ui) { UpdateAnnotationFlag(ui, AnnotationFlag::Underline); }

void CVarloDICOMDoc::OnUndoAnnotation()
{
    // Each frame has its own history, so with the switch on every frame steps back by one of its
    // own states.
    ForAnnotationScope([](MCEditableFrame& f) { f.m_Annotations.UndoState(); });
    RefreshViews();
    RefreshAnnotationToolbars();
}

void CVarloDICOMDoc::OnRedoAnnotation()
{
    ForAnnotationScope([](MCEditableFrame& f) { f.m_Annotations.RedoState(); });
    RefreshViews();
    RefreshAnnotationToolbars();
}

void CVarloDICOMDoc::OnUpdateUndoAnnotation(MCCmdUI& ui)
{
    const MCEditableFrame* frame = GetCurrentFrame();
    // Only the current frame's history decides whether the command is enabled, even when the
    // switch is on. An index below 0 means there is no state left to undo.
    ui.Enable(frame && frame->m_Annotations.GetStateIndex() >= 0);
}

void CVarloDICOMDoc::OnUpdateRedoAnnotation(MCCmdUI& ui)
{
    const MCEditableFrame* frame = GetCurrentFrame();
    const MCAnnotationList* list = frame ? &frame->m_Annotations : nullptr;
    // Redo needs a state after the current one: with three states, index 1 enables it and index 2,
    // the last, does not. At index -1 a single state is enough.
    ui.Enable(list && list->GetStateCount() > 0 && list->GetStateIndex() < list->GetStateCount() - 1);
}
