#pragma once
// Filter>Subtraction...: another frame of the document as the mask image, an x and a y offset
// and the direction of the subtraction, previewed on the current frame over the whole image
// (the selection does not limit it).
//
// Set-up by the command: SetDocument and SetStartingImage (the current frame's image), then
// DoModal. After IDOK: GetMaskPosition (a display position), GetOffsetX, GetOffsetY and
// GetInvert (mask image minus current image). A mask frame the engine cannot subtract (another
// size or depth) gives no preview: the frame keeps showing its starting image.
#include "imgcmd/dialogvalues.h"
#include "imgcmd/previewstate.h"

class MCEditDisabled;
class MCUpDown;
class QCheckBox;
class QLineEdit;

class MCDlgSubtraction : public MCPreviewDialog {
    Q_OBJECT
public:
    explicit MCDlgSubtraction(QWidget* parent = nullptr);

    uint32_t GetMaskPosition() const { return m_Values.maskPosition; }
    int32_t GetOffsetX() const { return m_Values.offsetX; }
    int32_t GetOffsetY() const { return m_Values.offsetY; }
    bool GetInvert() const { return m_Values.invert; }

protected:
    void showEvent(QShowEvent* event) override;
    void ReadValues() override;
    MCImage* Compute(MCImageProcessor& engine) override;

private:
    uint32_t FrameCount() const;
    void WriteFields();
    void OnMaskEdited();

    vlimgcmd::MCSubtractionValues m_Values;
    bool m_bInitialised = false;
    QLineEdit* m_edMask = nullptr;
    MCEditDisabled* m_edOffsetX = nullptr;
    MCEditDisabled* m_edOffsetY = nullptr;
    QCheckBox* m_chkInvert = nullptr;
};
