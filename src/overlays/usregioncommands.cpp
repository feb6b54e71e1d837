/*
 * Steps through the ultrasound regions of the current header and opens their details.
 * BuildUSRegionCommands binds each command to a handler and an enabling test; the four stepping
 * handlers pass a small rule to StepRegion, which applies it to the header's region index and
 * refreshes the views. The index is stored in the header, so it belongs to that header and not to
 * a view.
 */
#include "overlays/usregioncommands.h"

#include "app/base/commandregistry.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "overlays/dlgusregiondetails.h"
#include "view/varlodicomview.h"

namespace {
constexpr int kCmdFirstRegion = 33449;
constexpr int kCmdLastRegion = 33450;
constexpr int kCmdNextRegion = 33451;
constexpr int kCmdPreviousRegion = 33452;
constexpr int kCmdUSRegionDetails = 33454;

// Moves the current index of the header's list by rule, then redraws (also when nothing moved,
// so outlines and region-unit labels follow the header of the current position).
template <typename Rule>
void StepRegion(CVarloDICOMDoc& doc, Rule rule)
{
    CDicomHeader* header = USRegionHeader(doc);
    if (!header) return;
    MCUSRegionList& list = header->m_USRegions;
    // The rule changes the index in place and nothing clamps it afterwards, so each rule checks
    // its own bounds against the unsigned count.
    rule(list.m_nCurrent, static_cast<uint64_t>(list.GetCount()));
    doc.RefreshViews();
}
}  // namespace

CDicomHeader* USRegionHeader(CVarloDICOMDoc& doc)
{
    return doc.IsUltrasound() ? doc.GetCurrentHeader() : nullptr;
}

void OnEnableFirstRegion(CVarloDICOMDoc& doc)
{
    StepRegion(doc, [](uint64_t& c, uint64_t n) {
        if (n >= 1) c = 0;
    });
}

void OnEnablePreviousRegion(CVarloDICOMDoc& doc)
{
    StepRegion(doc, [](uint64_t& c, uint64_t n) {
        // The second test refuses a step that would still land outside the list: with three
        // regions, index 3 goes back to 2, but 7 stays.
        if (c > 0 && c - 1 < n) --c;
    });
}

void OnEnableNextRegion(CVarloDICOMDoc& doc)
{
    StepRegion(doc, [](uint64_t& c, uint64_t n) {
        // An empty list must be ruled out first, because n - 1 would wrap to the largest value and
        // let the index grow.
        if (n > 0 && c < n - 1) ++c;
    });
}

void OnEnableLastRegion(CVarloDICOMDoc& doc)
{
    StepRegion(doc, [](uint64_t& c, uint64_t n) {
        if (n >= 1) c = n - 1;
    });
}

bool CanEnableFirstPreviousRegion(CVarloDICOMDoc& doc)
{
    const CDicomHeader* h = USRegionHeader(doc);
    return h && h->m_USRegions.GetCount() >= 2 && h->m_USRegions.m_nCurrent > 0;
}

bool CanEnableNextLastRegion(CVarloDICOMDoc& doc)
{
    const CDicomHeader* h = USRegionHeader(doc);
    // The count is tested before the subtraction, so count - 1 is not formed for an empty list.
    return h && h->m_USRegions.GetCount() >= 2 && h->m_USRegions.m_nCurrent < h->m_USRegions.GetCount() - 1;
}

bool CanViewUSRegionDetails(CVarloDICOMDoc& doc)
{
    const CDicomHeader* h = USRegionHeader(doc);
    return h && h->m_USRegions.GetCount() >= 1;
}

void OnViewUSRegionDetails(CVarloDICOMDoc& doc)
{
    if (!doc.IsUltrasound()) return;
    CVarloDICOMView* view = doc.GetDicomView();
    MCDlgUSRegionDetails dlg(doc.GetCurrentHeader(), view, view);
    dlg.exec();
}

void BuildUSRegionCommands(CVarloDICOMDoc& doc)
{
    MCCommandMap& m = doc.Commands();
    // The stored handlers keep this plain pointer, so they may run only while the document exists.
    CVarloDICOMDoc* d = &doc;
    m.On(kCmdFirstRegion, [d] { OnEnableFirstRegion(*d); });
    m.On(kCmdPreviousRegion, [d] { OnEnablePreviousRegion(*d); });
    m.On(kCmdNextRegion, [d] { OnEnableNextRegion(*d); });
    m.On(kCmdLastRegion, [d] { OnEnableLastRegion(*d); });
    m.On(kCmdUSRegionDetails, [d] { OnViewUSRegionDetails(*d); });
    for (int id : {kCmdFirstRegion, kCmdPreviousRegion})
        m.OnUpdate(id, [d](MCCmdUI& ui) { ui.Enable(CanEnableFirstPreviousRegion(*d)); });
    for (int id : {kCmdNextRegion, kCmdLastRegion})
        m.OnUpdate(id, [d](MCCmdUI& ui) { ui.Enable(CanEnableNextLastRegion(*d)); });
    m.OnUpdate(kCmdUSRegionDetails, [d](MCCmdUI& ui) { ui.Enable(CanViewUSRegionDetails(*d)); });
}
