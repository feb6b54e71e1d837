/*
 * Thresholds the image between two limits, with a histogram of the chosen channel that shows where
 * they lie. ReadValues collects the widgets into m_Limits, m_nMode, m_nChannel and m_nZoom, and
 * WriteFields puts limits, mode and channel back. Each limit change passes through OnLimitEvent as
 * read, change, write and repaint, which keeps boxes, sliders and picture in agreement. Compute
 * picks the engine call from the stored values, and AfterPreview counts the histograms anew. The
 * starting image must be set before the first show, or the dialog ends itself with -1.
 */
#include "imgcmd/dlgthresholding.h"

#include "imgcmd/dialogrows.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/waitcursor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

using namespace vlimgcmd;

namespace {
// The index is the channel number throughout: kPens, m_Bins and the switch in Compute use the same
// order, so a change here has to be made in all of them.
const char* const kChannels[] = {"Luminosity", "Red Channel", "Green Channel", "Blue Channel"};
// The index is the mode number handed to the engine, so the order is not just a matter of layout.
const char* const kModes[] = {"Keep Values", "Apply Window", "Black and White", "Stretch"};
const QColor kPens[] = {QColor(0, 0, 0), QColor(192, 0, 0), QColor(0, 128, 0), QColor(0, 0, 192)};

QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    return b;
}
}  // namespace

MCDlgThresholding::MCDlgThresholding(QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Threshold"));
    setObjectName(QStringLiteral("296"));

    auto* channel = new QGroupBox(QStringLiteral("Channel:"), this);
    m_cbChannel = new QComboBox(channel);
    m_cbChannel->setObjectName(QStringLiteral("1008"));
    m_cbChannel->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_cbChannel->setMinimumContentsLength(14);
    m_pHistogram = new MCHistogramBox(channel);
    // The client area is exactly the background picture, so it is shown pixel for pixel.
    m_pHistogram->setFixedSize(kHistogramPictureWidth, kHistogramPictureHeight);
    auto* channelBox = new QVBoxLayout(channel);
    channelBox->addWidget(m_cbChannel, 0, Qt::AlignLeft);
    channelBox->addWidget(m_pHistogram, 0, Qt::AlignHCenter);

    auto* limits = new QGroupBox(QStringLiteral("Limits"), this);
    auto* limitGrid = new QGridLayout(limits);
    const MCValueRow lower = AddValueRow(limits, limitGrid, 0, QStringLiteral("Lower Limit"), 1287, 1286, 1107);
    const MCValueRow upper = AddValueRow(limits, limitGrid, 1, QStringLiteral("Upper Limit"), 1288, 1289, 1108);
    m_slLower = lower.slider;
    m_edLower = lower.edit;
    m_spLower = lower.spin;
    m_slUpper = upper.slider;
    m_edUpper = upper.edit;
    m_spUpper = upper.spin;
    m_edLower->setFixedWidth(64);
    m_edUpper->setFixedWidth(64);

    auto* between = new QGroupBox(QStringLiteral("Between Limits"), this);
    auto* betweenGrid = new QGridLayout(between);
    for (int i = 0; i < 4; ++i) {
        m_rbMode[size_t(i)] = new QRadioButton(QString::fromLatin1(kModes[i]), between);
        m_rbMode[size_t(i)]->setObjectName(QString::number(1300 + i));
        // Fills two columns row by row: mode 2 (Black and White) goes to row 1, column 0.
        betweenGrid->addWidget(m_rbMode[size_t(i)], i / 2, i % 2);
    }

    auto* zoom = new QGroupBox(QStringLiteral("Zoom"), this);
    m_slZoom = new QSlider(Qt::Horizontal, zoom);
    m_slZoom->setObjectName(QStringLiteral("1262"));
    m_slZoom->setRange(1, 99);
    (new QVBoxLayout(zoom))->addWidget(m_slZoom);

    m_btnOk = Button(this, "OK", "1");
    m_btnOk->setDefault(true);
    QPushButton* cancel = Button(this, "Cancel", "2");
    QPushButton* preview = Button(this, "Preview", "1228");
    QPushButton* help = AddHelpButton(this, HelpContextOfDialog(296));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {m_btnOk, cancel, preview, help})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(limits);
    right->addWidget(between);
    right->addWidget(zoom);
    right->addStretch();
    auto* root = new QHBoxLayout(this);
    root->addWidget(channel);
    root->addLayout(right);
    root->addLayout(buttons);

    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &MCDlgThresholding::OnPreview);
    // activated fires for a choice by the user and not for setCurrentIndex, so WriteFields does
    // not start this. Moving the focus to OK keeps later arrow keys from changing the channel.
    connect(m_cbChannel, &QComboBox::activated, this, [this] {
        ReadValues();
        m_btnOk->setFocus();
        RepaintHistogram();
    });
    // The four limit controls differ only in the rule they pass; OnLimitEvent does the rest.
    connect(m_spLower, &MCUpDown::deltaPos, this, [this](int d) { OnLimitEvent([d](MCThresholdLimits& l) { l.SpinLower(d); }); });
    connect(m_spUpper, &MCUpDown::deltaPos, this, [this](int d) { OnLimitEvent([d](MCThresholdLimits& l) { l.SpinUpper(d); }); });
    connect(m_slLower, &QSlider::valueChanged, this,
            [this](int v) { OnLimitEvent([v](MCThresholdLimits& l) { l.SlideLower(v); }); });
    connect(m_slUpper, &QSlider::valueChanged, this,
            [this](int v) { OnLimitEvent([v](MCThresholdLimits& l) { l.SlideUpper(v); }); });
    // While the handle is dragged nothing is redrawn; a drag from 10 to 60 costs one repaint, at
    // the release.
    connect(m_slZoom, &QSlider::sliderReleased, this, [this] {
        ReadValues();
        RepaintHistogram();
    });
    // The keyboard moves the zoom without a release.
    connect(m_slZoom, &QSlider::valueChanged, this, [this] {
        if (!m_slZoom->isSliderDown()) {
            ReadValues();
            RepaintHistogram();
        }
    });
}

void MCDlgThresholding::showEvent(QShowEvent* event)
{
    MCPreviewDialog::showEvent(event);
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
}

void MCDlgThresholding::OnInitDialog()
{
    const MCImage* start = m_Preview.GetStartingImage();
    if (!start || !start->GetBlock()) {
        // Queued, because the dialog is still inside its show event; done then runs from the event
        // loop, when the showing is over.
        QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
        return;
    }
    MCWaitCursor wait;
    // Settled before anything else, since the channel list, the counting and the repaint all
    // depend on it.
    m_bColour = MCImage::IsColor(start->GetBlock());
    {
        const QSignalBlocker block(m_cbChannel);
        m_cbChannel->clear();
        // An image without colour offers Luminosity alone, which keeps the channel at 0.
        for (int i = 0; i < (m_bColour ? 4 : 1); ++i)
            m_cbChannel->addItem(QString::fromLatin1(kChannels[i]));
    }
    ComputeHistograms(*start);
    const MCImageHeader h = MCImageHeader::Read(start->GetBlock());
    // The limits start from the minimum and maximum in the image header. WriteFields has to come
    // next, before any ReadValues, because the widgets do not hold these values yet.
    m_Limits.Reset(h.minimum, h.maximum);
    WriteFields();
    ApplyAutomaticZoom();
    RepaintHistogram();
    m_btnOk->setFocus();
}

void MCDlgThresholding::ComputeHistograms(const MCImage& image)
{
    // Luminosity is counted for every image, as the automatic zoom relies on it; the other three
    // sets are filled for colour images only.
    m_Bins[0] = DisplayBins(LuminosityCounts(image, m_pSelection));
    const MCImageBlock* block = image.GetBlock();
    if (m_bColour && block) {
        RedHistogram(block, m_pSelection, m_Bins[1].data());
        GreenHistogram(block, m_pSelection, m_Bins[2].data());
        BlueHistogram(block, m_pSelection, m_Bins[3].data());
    }
}

void MCDlgThresholding::ApplyAutomaticZoom()
{
    bool enabled = true;
    // Taken from the luminosity bins whichever channel is shown, and it replaces a zoom the user
    // has set.
    m_nZoom = AutomaticZoom(m_Bins[0], enabled);
    // Unblocked, the new position would cause a repaint of its own before the one that the callers
    // make next.
    const QSignalBlocker block(m_slZoom);
    m_slZoom->setRange(1, 99);
    m_slZoom->setValue(m_nZoom);
    m_slZoom->setEnabled(enabled);
}

void MCDlgThresholding::ReadValues()
{
    long value = 0;
    // The boxes and not the slider positions are the source of the limits; slider moves arrive
    // through SlideLower and SlideUpper. Text that does not parse leaves the last number in place.
    if (ParseSignedText(m_edLower->text(), &value))
        m_Limits.m_nLowerText = value;
    if (ParseSignedText(m_edUpper->text(), &value))
        m_Limits.m_nUpperText = value;
    for (int i = 0; i < 4; ++i)
        if (m_rbMode[size_t(i)]->isChecked())
            m_nMode = i;
    // An empty combo box reports -1, which becomes channel 0.
    m_nChannel = std::max(0, m_cbChannel->currentIndex());
    m_nZoom = m_slZoom->value();
}

void MCDlgThresholding::WriteFields()
{
    // Both setRange and setValue can emit valueChanged, which would start another OnLimitEvent in
    // the middle of this update.
    const QSignalBlocker b1(m_slLower), b2(m_slUpper), b3(m_edLower), b4(m_edUpper), b5(m_cbChannel);
    // Each slider ends at the other's limit, so the two cannot cross: for an image range of 0 to
    // 4095 with limits 100 and 900, the lower slider runs 0 to 900 and the upper 100 to 4095. The
    // range goes first, or the old one could cut the new value.
    m_slLower->setRange(m_Limits.Minimum(), m_Limits.Upper());
    m_slLower->setValue(m_Limits.Lower());
    m_slUpper->setRange(m_Limits.Lower(), m_Limits.Maximum());
    m_slUpper->setValue(m_Limits.Upper());
    // The boxes get back the same fields that ReadValues fills, so a read after a write changes
    // nothing.
    m_edLower->setText(QString::number(m_Limits.m_nLowerText));
    m_edUpper->setText(QString::number(m_Limits.m_nUpperText));
    for (int i = 0; i < 4; ++i) {
        const QSignalBlocker b(m_rbMode[size_t(i)]);
        // Qt ignores unchecking the checked button of an exclusive group; the old mode goes off
        // when the loop checks the new one.
        m_rbMode[size_t(i)]->setChecked(i == m_nMode);
    }
    m_cbChannel->setCurrentIndex(m_nChannel);
}

template <typename Rule>
void MCDlgThresholding::OnLimitEvent(Rule rule)
{
    // Reading first lets the rule work on the limits the boxes show now, and it runs before the
    // write so that both sliders get ranges that fit the result.
    ReadValues();
    rule(m_Limits);
    WriteFields();
    RepaintHistogram();
}

void MCDlgThresholding::RepaintHistogram()
{
    // Without colour only the first bins are filled, so other channel numbers are not used; with
    // colour the clamp keeps the index inside the four-entry tables.
    const int channel = m_bColour ? std::clamp(m_nChannel, 0, 3) : 0;
    m_pHistogram->SetPicture(DrawThresholdHistogram(m_Bins[size_t(channel)], kPens[channel], m_nZoom, m_Limits));
}

MCImage* MCDlgThresholding::Compute(MCImageProcessor& engine)
{
    const int32_t low = m_Limits.Lower(), high = m_Limits.Upper();
    switch (m_nChannel) {
    case 1: return engine.ThresholdRed(low, high, m_nMode);
    case 2: return engine.ThresholdGreen(low, high, m_nMode);
    case 3: return engine.ThresholdBlue(low, high, m_nMode);
    // Takes channel 0, and so every image without colour.
    default: return engine.Threshold(low, high, m_nMode);
    }
}

void MCDlgThresholding::AfterPreview()
{
    // The histograms follow the thresholded image; the limits keep the starting image's range.
    const MCImage* shown = m_Preview.GetPreviewImage() ? m_Preview.GetPreviewImage() : m_Preview.GetStartingImage();
    // With no preview image the starting image is counted, which brings its histograms back. With
    // neither, the old bins stay.
    if (shown)
        ComputeHistograms(*shown);
    ApplyAutomaticZoom();
    RepaintHistogram();
}
