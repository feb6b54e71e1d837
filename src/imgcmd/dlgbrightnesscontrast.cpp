#include "imgcmd/dlgbrightnesscontrast.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imgcmd/histogrampicture.h"
#include "imgcmd/processingroad.h"
#include "imgproc/imageprocessor.h"

#include <QGridLayout>
#include <QVBoxLayout>

MCDlgBrightnessContrast::MCDlgBrightnessContrast(QWidget* parent)
    : MCAdjustDialog(QStringLiteral("Brightness - Contrast"), 297, parent)
{
    m_pHistogram = new MCHistogramBox(this);
    // The client area is as wide as the background picture, so it is shown pixel for pixel.
    m_pHistogram->setFixedSize(vlimgcmd::kHistogramPictureWidth, vlimgcmd::kHistogramPictureHeight);
    Body()->addWidget(m_pHistogram, 0, Qt::AlignHCenter);
    auto* grid = new QGridLayout;
    m_nBrightness = AddValue(this, grid, 0, QStringLiteral("Brightness "), 1290, 1291, 1292, -100, 100);
    m_nContrast = AddValue(this, grid, 1, QStringLiteral("Contrast "), 1293, 1295, 1294, -100, 100);
    Body()->addLayout(grid);
    AddPreviewGroup();
}

void MCDlgBrightnessContrast::SetDocument(CVarloDICOMDoc* doc)
{
    m_Counts.clear();
    MCPreviewDialog::SetDocument(doc);
    SetStartingImage(doc ? doc->GetCurrentImage() : nullptr);
    CountStartingImage();
    ResetValues();
    RepaintHistogram();
}

void MCDlgBrightnessContrast::CountStartingImage()
{
    const MCImage* start = m_Preview.GetStartingImage();
    CVarloDICOMDoc* doc = m_Preview.GetDocument();
    if (!start || !doc)
        return;
    MCEditableFrame* frame = doc->GetCurrentFrame();
    const MCRegion* region = frame && vlimgcmd::HasPartialSelection(*frame) ? &frame->m_Selection : nullptr;
    m_Counts = vlimgcmd::LuminosityCounts(*start, region);
}

void MCDlgBrightnessContrast::OnInitDialog()
{
    // A command that set the starting image apart from the document still gets its histogram.
    if (m_Counts.empty())
        CountStartingImage();
    RepaintHistogram();
}

MCImage* MCDlgBrightnessContrast::Compute(MCImageProcessor& engine)
{
    // The engine counts the adjusted pixels over the starting image's range, the size of the
    // histogram made from it.
    std::vector<int32_t> counts(m_Counts.size());
    MCImage* result = engine.BrightnessContrast(int16_t(GetBrightness()), int16_t(GetContrast()),
                                                counts.empty() ? nullptr : counts.data());
    if (result)
        for (size_t i = 0; i < counts.size(); ++i)
            m_Counts[i] = uint32_t(counts[i]);
    return result;
}

void MCDlgBrightnessContrast::AfterPreview() { RepaintHistogram(); }

void MCDlgBrightnessContrast::RepaintHistogram()
{
    m_pHistogram->SetPicture(m_Counts.empty() ? QImage() : vlimgcmd::DrawFlattenedHistogram(m_Counts));
}
