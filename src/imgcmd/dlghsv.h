#pragma once
// Image>Adjustments>Hue/Saturation/Value...: a hue shift in degrees and saturation and value
// changes in percent, previewed on the current frame inside its selection.
//
// Set-up by the command: SetDocument, SetStartingImage (the current frame's image) and
// ResetValues (hue, saturation and value 0), then DoModal. After IDOK: GetHue (-180..180),
// GetSaturation and GetValue (-100..100).
#include "imgcmd/adjustdialog.h"

class MCDlgHSV : public MCAdjustDialog {
    Q_OBJECT
public:
    explicit MCDlgHSV(QWidget* parent = nullptr);
    using MCAdjustDialog::ResetValues;

    int32_t GetHue() const { return Value(m_nHue); }
    int32_t GetSaturation() const { return Value(m_nSaturation); }
    int32_t GetValue() const { return Value(m_nValue); }

protected:
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    int m_nHue = 0;
    int m_nSaturation = 0;
    int m_nValue = 0;
};
