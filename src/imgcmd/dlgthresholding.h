#pragma once
// Image>Adjustments>Threshold...: the histogram of the current frame inside the selection for
// the luminosity or one colour channel, with the lower and upper limits marked on it, what
// happens between them, and the preview on the current frame.
//
// Set-up by the command: SetDocument, SetStartingImage (the current frame's image) and
// SetSelection (the frame's selection when it holds a partial mask, else none), then DoModal.
// After IDOK: GetLowerLimit, GetUpperLimit, GetMode (0 keep values, 1 apply window, 2 black
// and white, 3 stretch) and GetChannel (0 luminosity, 1 red, 2 green, 3 blue). Without a
// starting image the dialog ends at once with -1 (DoModal answers IDCANCEL).
#include "imgcmd/previewstate.h"
#include "imgcmd/thresholdlimits.h"

#include <array>

class MCEditDisabled;
class MCHistogramBox;
class MCRegion;
class MCUpDown;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSlider;

class MCDlgThresholding : public MCPreviewDialog {
    Q_OBJECT
public:
    explicit MCDlgThresholding(QWidget* parent = nullptr);

    // The selection the histograms count (null: every pixel).
    void SetSelection(MCRegion* region) { m_pSelection = region; }

    int32_t GetLowerLimit() const { return m_Limits.Lower(); }
    int32_t GetUpperLimit() const { return m_Limits.Upper(); }
    int GetMode() const { return m_nMode; }
    int GetChannel() const { return m_nChannel; }
    // The bins the box shows for a channel (0 luminosity .. 3 blue).
    const vlimgcmd::MCHistogramBins& Bins(int channel) const { return m_Bins[size_t(channel)]; }

protected:
    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;
    void AfterPreview() override;

private:
    void OnInitDialog();
    void ComputeHistograms(const MCImage& image);
    void ApplyAutomaticZoom();
    void WriteFields();
    void RepaintHistogram();
    // Reads the fields, runs one limit rule, shows the fields and the histogram.
    template <typename Rule>
    void OnLimitEvent(Rule rule);

    MCRegion* m_pSelection = nullptr;
    bool m_bInitialised = false;
    vlimgcmd::MCThresholdLimits m_Limits;
    std::array<vlimgcmd::MCHistogramBins, 4> m_Bins{};
    bool m_bColour = false;
    int m_nMode = 0;
    int m_nChannel = 0;
    int m_nZoom = 1;

    QComboBox* m_cbChannel = nullptr;
    MCHistogramBox* m_pHistogram = nullptr;
    QSlider* m_slLower = nullptr;
    QSlider* m_slUpper = nullptr;
    MCEditDisabled* m_edLower = nullptr;
    MCEditDisabled* m_edUpper = nullptr;
    MCUpDown* m_spLower = nullptr;
    MCUpDown* m_spUpper = nullptr;
    std::array<QRadioButton*, 4> m_rbMode{};
    QSlider* m_slZoom = nullptr;
    QPushButton* m_btnOk = nullptr;
};
