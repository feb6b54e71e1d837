/*
 * Clones one element for export, blanking its text when the caller asks for anonymizing and a
 * process-wide selection callback picks its group and element.
 */
#include "dicom/dicomheader.h"
#include "dicom/dicomvr.h"

#include <atomic>

namespace {
std::atomic<CDicomHeader::ExportSelection> g_selection{nullptr};
}

void CDicomHeader::SetExportSelection(ExportSelection selection) { g_selection = selection; }

bool CDicomHeader::GetTagForExport(size_t index, CDicomTag*& element, bool anonymize) const
{
    element = nullptr;
    if (index >= size())
        return false;
    element = CloneTagAt(index);
    if (!element)
        return false;
    // Loaded once, so the null test and the call use the same pointer even if another thread
    // replaces it.
    const ExportSelection selected = g_selection;
    if (anonymize && selected && selected(element->m_nGroup, element->m_nElement)
        && CDicomVR::IsText(element->GetVR())) {
        static constexpr uint8_t kBlank[2] = {0x20, 0x00};
        element->SetData(kBlank, 2);
        element->PadValue();
    }
    return true;
}
