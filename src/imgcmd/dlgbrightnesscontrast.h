#pragma once
// Image>Adjustments>Brightness/Contrast...: brightness and contrast in percent, previewed on
// the current frame inside its selection, with the histogram of the selected pixels following
// the preview.
//
// Set-up by the command: SetDocument (the document; its current image becomes the starting
// image, its selection's pixels are counted, brightness and contrast return to 0), then
// DoModal. After IDOK: GetBrightness and GetContrast (-100..100).
#include "imgcmd/adjustdialog.h"

#include <cstdint>
#include <vector>

class MCDlgBrightnessContrast : public MCAdjustDialog {
    Q_OBJECT
public:
    explicit MCDlgBrightnessContrast(QWidget* parent = nullptr);
    void SetDocument(CVarloDICOMDoc* doc);

    int32_t GetBrightness() const { return Value(m_nBrightness); }
    int32_t GetContrast() const { return Value(m_nContrast); }
    // One count per value from the starting image's minimum to its maximum (256 below 16 bits).
    const std::vector<uint32_t>& Histogram() const { return m_Counts; }

protected:
    void OnInitDialog() override;
    MCImage* Compute(MCImageProcessor& engine) override;
    void AfterPreview() override;

private:
    void CountStartingImage();
    void RepaintHistogram();

    int m_nBrightness = 0;
    int m_nContrast = 0;
    std::vector<uint32_t> m_Counts;
    MCHistogramBox* m_pHistogram = nullptr;
};
