#pragma once
// The live preview of a processing parameter dialog, kept out of the widget so it is tested
// headless. The command sets the document and the starting image (the current frame's image,
// owned by the frame's history) before the dialog runs; every Preview computes afresh from the
// starting image and shows the result on the current frame; OK leaves the last preview there
// (computed then if none was shown) for the command to record; Cancel puts the starting image
// back and deletes the preview.
//
// How a dialog uses it: derive from MCPreviewDialog (below), build the controls, connect the
// Preview button to OnPreview(), and override
//   ReadValues()     - controls into the parameter members (the reading data exchange);
//   Compute(engine)  - the operation with those members, a new image or null;
//   AfterPreview()   - optional: controls that follow the preview (histograms...).
// Call SetSelectionUse(false) for an operation that ignores the selection, SetWaitCursor(false)
// to preview without the wait cursor. OK and Esc/Cancel run the protocol through accept() and
// reject(). The command then calls vlimgcmd::FinishPreviewedCommand (processingroad.h).
#include <QDialog>
#include <functional>

class CVarloDICOMDoc;
class MCImage;
class MCImageProcessor;
class MCRegion;

class MCPreviewState {
public:
    // The operation on an engine over the starting image: a new image, or null for none.
    using Compute = std::function<MCImage*(MCImageProcessor& engine)>;

    MCPreviewState() = default;
    // A state left neither accepted nor cancelled cancels, so the frame never keeps a
    // preview that nothing owns.
    ~MCPreviewState();
    MCPreviewState(const MCPreviewState&) = delete;
    MCPreviewState& operator=(const MCPreviewState&) = delete;

    void SetDocument(CVarloDICOMDoc* doc) { m_pDocument = doc; }
    void SetStartingImage(MCImage* image)
    {
        m_pStartingImage = image;
        m_bClosed = false;
    }
    CVarloDICOMDoc* GetDocument() const { return m_pDocument; }
    MCImage* GetStartingImage() const { return m_pStartingImage; }
    MCImage* GetPreviewImage() const { return m_pPreviewImage; }
    bool HasPreview() const { return m_pPreviewImage != nullptr; }

    // Whether the engine gets the current frame's selection (looked up afresh at each preview)
    // or none, so that the whole image is processed.
    void SetSelectionUse(bool use) { m_bUseSelection = use; }
    // A fixed selection instead of the frame's (null: none); overrides SetSelectionUse.
    void SetSelection(MCRegion* region)
    {
        m_pFixedRegion = region;
        m_bFixedRegion = true;
    }
    void SetWaitCursor(bool show) { m_bWaitCursor = show; }

    // Computes the preview from the starting image and shows it on the current frame. Without
    // a document or a starting image nothing happens. When the operation gives no image the
    // frame shows the starting image. False when no preview image exists afterwards.
    bool Preview(const Compute& compute);
    // OK: previews when no preview exists yet; the preview stays on the frame, and the frame's
    // history takes it once the command records it.
    void Accept(const Compute& compute);
    // Cancel: the starting image back on the frame, views refreshed, preview deleted.
    void Cancel();
    // How many times the operation ran (for the tests of "computed once").
    int ComputeCount() const { return m_nComputed; }

private:
    // The current frame shows the starting image again.
    void RestoreStartingImage();

    CVarloDICOMDoc* m_pDocument = nullptr;
    MCImage* m_pStartingImage = nullptr;
    MCImage* m_pPreviewImage = nullptr;
    MCRegion* m_pFixedRegion = nullptr;
    bool m_bFixedRegion = false;
    bool m_bUseSelection = true;
    bool m_bWaitCursor = true;
    bool m_bClosed = false;
    int m_nComputed = 0;
};

// The QDialog side of the protocol.
class MCPreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit MCPreviewDialog(QWidget* parent = nullptr);

    void SetDocument(CVarloDICOMDoc* doc) { m_Preview.SetDocument(doc); }
    void SetStartingImage(MCImage* image) { m_Preview.SetStartingImage(image); }
    MCPreviewState& PreviewState() { return m_Preview; }
    // IDOK or IDCANCEL.
    int DoModal();

    // The Preview button (1228).
    void OnPreview();
    // OK and Cancel of the protocol.
    void accept() override;
    void reject() override;

protected:
    virtual void ReadValues() {}
    virtual MCImage* Compute(MCImageProcessor& engine) = 0;
    virtual void AfterPreview() {}

    MCPreviewState m_Preview;

private:
    MCPreviewState::Compute Operation();
};
