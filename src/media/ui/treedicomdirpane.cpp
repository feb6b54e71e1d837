/*
 * Connects the DICOMDIR tree to the main frame. The frame hands the active document to
 * SetDocument, which shows that document's model; a selected series goes back to the host through
 * OnSelectionChanged, which may replace this tree or its document on the way. The pane owns
 * neither host nor document.
 */
#include "media/ui/treedicomdirpane.h"

#include "app/base/frameshell.h"
#include "app/base/panehooks.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"

MCTreeDicomDirPane::MCTreeDicomDirPane(CMainFrame* host, QWidget* parent) : MCTreeDicomDir(parent), m_pHost(host)
{
    setObjectName(QString::number(kControlId));
    setFrameShape(QFrame::StyledPanel);
    // Queued: opening a series replaces this tree's items, which must not happen inside the
    // tree's own selection processing.
    connect(this, &QTreeWidget::itemSelectionChanged, this, &MCTreeDicomDirPane::OnSelectionChanged,
            Qt::QueuedConnection);
}

void MCTreeDicomDirPane::SetDocument(MCDocument* document)
{
    // Drops the link to the previous document, whose later end would otherwise empty the tree of
    // the current one.
    disconnect(m_documentGone);
    auto* dicom = qobject_cast<CVarloDICOMDoc*>(document);
    m_pDocument = dicom;
    if (dicom) {
        // A document that goes takes its model with it: the tree must not keep pointing there.
        m_documentGone = connect(dicom, &QObject::destroyed, this, [this] { SetDicomDir(nullptr, true, true); });
        // Images are left out, so series are the deepest level and the one OnSelectionChanged acts
        // on.
        SetDicomDir(&dicom->m_ImageSet.m_DicomDir, true, false);
    } else {
        SetDicomDir(nullptr, true, true);
    }
}

void MCTreeDicomDirPane::OnSelectionChanged()
{
    if (m_bHandling || !m_pHost || !m_pDocument || !m_pDicomDir) return;
    const MCTreeDicomDirItem* record = GetSelectedItemData();
    if (!record || record->nLevel != 3) return;
    // A copy, because the host's call may refill the tree and destroy the record.
    const MCTreeDicomDirItem chosen = *record;
    QPointer<MCTreeDicomDirPane> self(this);
    m_bHandling = true;
    IVLFrameShell* host = VLFrameShellOf(m_pHost);
    if (!host) return;
    const MCDicomDirChoice done = host->OnDicomDirSeriesSelected(
        *m_pDicomDir, size_t(chosen.nPatient), size_t(chosen.nStudy), size_t(chosen.nSeries));
    // The pane itself may have been deleted during the call; from here on members can be touched
    // only if it still exists.
    if (!self) return;
    m_bHandling = false;
    if (done == MCDicomDirChoice::Cancelled) return;
    // Clearing the selection lets the same series be chosen again, as a click on an already
    // selected item signals no change. Signals are blocked so that the clearing does not queue
    // this handler once more. After Cancelled the selection stays.
    blockSignals(true);
    clearSelection();
    setCurrentItem(nullptr);
    blockSignals(false);
}

void VLRegisterDicomDirPane()
{
    QHash<int, MCPaneFactory>& factories = VLPaneFactories();
    if (factories.contains(vlshell::kPaneDicomDir)) return;
    factories[vlshell::kPaneDicomDir] = {
        [](CMainFrame* host, QWidget* parent) -> QWidget* { return new MCTreeDicomDirPane(host, parent); },
        [](QWidget* window, MCDocument* document) {
            if (auto* pane = dynamic_cast<MCTreeDicomDirPane*>(window)) pane->SetDocument(document);
        }};
}
