/*
 * Runs an operation on a kept starting image and swaps its result in and out of the current frame.
 * The state owns the preview image until Accept gives it up, while the starting image stays with
 * the history. The dialog reads its controls before each run, so the operation sees their current
 * values.
 */
#include "imgcmd/previewstate.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "ui/waitcursor.h"

#include <memory>
#include <optional>

MCPreviewState::~MCPreviewState()
{
    if (!m_bClosed)
        Cancel();
}

// Needs a document; the callers test for one first.
void MCPreviewState::RestoreStartingImage()
{
    if (MCEditableFrame* frame = m_pDocument->GetCurrentFrame())
        frame->SetImage(m_pStartingImage);
}

bool MCPreviewState::Preview(const Compute& compute)
{
    if (!m_pDocument || !m_pStartingImage || !compute)
        return false;
    std::optional<MCWaitCursor> wait;
    if (m_bWaitCursor)
        wait.emplace();
    MCEditableFrame* frame = m_pDocument->GetCurrentFrame();
    MCRegion* region = m_bFixedRegion ? m_pFixedRegion : (m_bUseSelection && frame ? &frame->m_Selection : nullptr);
    MCImage* result = nullptr;
    {
        MCImageProcessor engine(m_pStartingImage, region);
        // The frame may still point at the old preview, so it gets the starting image back before
        // that preview is deleted.
        if (m_pPreviewImage) {
            RestoreStartingImage();
            delete m_pPreviewImage;
            m_pPreviewImage = nullptr;
        }
        result = compute(engine);
        ++m_nComputed;
    }
    // An operation must not hand back its own source: the history owns that one.
    if (result == m_pStartingImage)
        result = nullptr;
    m_pPreviewImage = result;
    if (m_pPreviewImage && frame)
        frame->SetImage(m_pPreviewImage);
    wait.reset();
    m_pDocument->RefreshViews();
    return m_pPreviewImage != nullptr;
}

void MCPreviewState::Accept(const Compute& compute)
{
    if (!m_pPreviewImage)
        Preview(compute);
    // From here the frame shows the preview and the command records it into the history.
    m_pPreviewImage = nullptr;
    // Keeps the destructor from cancelling; SetStartingImage opens the state again.
    m_bClosed = true;
}

void MCPreviewState::Cancel()
{
    m_bClosed = true;
    if (!m_pPreviewImage)
        return;
    if (m_pDocument) {
        RestoreStartingImage();
        m_pDocument->RefreshViews();
    }
    delete m_pPreviewImage;
    m_pPreviewImage = nullptr;
}

MCPreviewDialog::MCPreviewDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
}

int MCPreviewDialog::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// The lambda keeps this, so it must not outlive the dialog.
MCPreviewState::Compute MCPreviewDialog::Operation()
{
    return [this](MCImageProcessor& engine) { return Compute(engine); };
}

void MCPreviewDialog::OnPreview()
{
    ReadValues();
    if (m_Preview.GetDocument() && m_Preview.GetStartingImage()) {
        m_Preview.Preview(Operation());
        // Runs even when the operation gave no image, so an override must cope with a null
        // preview.
        AfterPreview();
    }
}

void MCPreviewDialog::accept()
{
    ReadValues();
    m_Preview.Accept(Operation());
    QDialog::accept();
}

void MCPreviewDialog::reject()
{
    m_Preview.Cancel();
    QDialog::reject();
}
