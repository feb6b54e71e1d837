/*
 * Counts the pixel values of an image or a selection into 256 bins and draws them as bars with
 * their statistics. The command picks image and region and runs the dialog; its first show event
 * fills the histogram arrays, means and deviations. RenderHistogram and ShowStatistics then only
 * choose among these stored results by the combo's index, so a channel switch never goes back to
 * the pixels. Document, image and region are held as plain pointers and must last as long as the
 * dialog.
 */
#include "document/dlghistogram.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/base/frameshell.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/region.h"
#include "imaging/mcimage.h"
#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "ui/waitcursor.h"

namespace {

constexpr int kDialogId = 250;
// Bin b is drawn in column 2 + b, so the 256 bins leave two free columns on each side of the
// 260-pixel picture.
constexpr int kBarLeft = 2;
// The largest 16-bit range: a block whose fields claim more is not trusted with an allocation.
constexpr int64_t kMaxRange16 = 65535;

// Bitmap 291 drawn anew: a grey field, the scale's axis and ticks, and a black-to-white ramp
// below the row the bars stand on.
QImage HistogramField()
{
    QImage field(MCDlgHistogram::kPictureWidth, MCDlgHistogram::kPictureHeight, QImage::Format_RGB32);
    field.fill(QColor(192, 192, 192));
    QPainter p(&field);
    // One row below the bars' foot, so that bars drawn later do not cover the axis.
    const int axis = MCDlgHistogram::kBaseline + 1;
    p.setPen(QColor(64, 64, 64));
    p.drawLine(kBarLeft, axis, kBarLeft + 255, axis);
    // A tick every 16 values, longer at multiples of 64. The last step, 256, is pulled back to 255
    // so that its tick stands under the last bin.
    for (int b = 0; b <= 256; b += 16) {
        const int x = kBarLeft + std::min(b, 255);
        p.drawLine(x, axis, x, axis + (b % 64 == 0 ? 6 : 3));
    }
    for (int b = 0; b < 256; ++b) {
        p.setPen(QColor(b, b, b));
        p.drawLine(kBarLeft + b, axis + 10, kBarLeft + b, MCDlgHistogram::kPictureHeight - 5);
    }
    return field;
}

void ClearBins(uint32_t* bins) { std::fill(bins, bins + 256, 0u); }

}  // namespace

// Heights come from the original counts; only the scale is found on a changed copy. With 1000 in
// bin 0, 200 in bin 5 and 50 in bin 9 the scale is 200, and the bars are 115, 100 and 25 pixels
// high.
std::array<int, 256> HistogramBarHeights(const uint32_t* counts)
{
    std::array<uint32_t, 256> copy{};
    std::copy(counts, counts + 256, copy.begin());
    uint32_t m = 0;
    // The first pass overwrites the highest bin with its neighbour's count, so the second pass
    // finds the highest of the rest and leaves it in m. Bin 255 has no right neighbour and uses
    // bin 254.
    for (int pass = 0; pass < 2; ++pass) {
        const auto top = std::max_element(copy.begin(), copy.end());   // the lowest index wins ties
        m = *top;
        const std::ptrdiff_t i = top - copy.begin();
        *top = copy[std::size_t(i == 255 ? 254 : i + 1)];
    }
    // Zero when at most one bin is filled; 1 avoids the division by zero.
    if (m == 0) m = 1;
    std::array<int, 256> heights{};
    for (int b = 0; b < 256; ++b) {
        const uint32_t c = counts[b];
        const float scaled = float(c) / float(m) * 100.0f + 0.5f;
        // Compared as a float before the conversion, because a huge count over a small scale would
        // not fit an int.
        int h = scaled > 115.0f ? 115 : int(scaled);
        // A bin that is not empty stays visible: 1 out of 1000 scales to 0.6, which would be cut
        // to 0.
        if (h == 0 && c != 0) h = 1;
        heights[std::size_t(b)] = h;
    }
    return heights;
}

void SampleDisplayBins(const uint32_t* full, uint32_t range, uint32_t* display)
{
    // One is added in double, where a range at the top of uint32_t does not wrap to zero.
    const double step = (double(range) + 1.0) / 256.0;
    for (int k = 0; k < 256; ++k) {
        const double at = std::trunc(step * k + 0.5);
        // For range 4095 the step is 16 and bin 255 reads full bin 4080. For range 99 the step is
        // 0.390625 and bin 255 comes to 100, one past the end, which the minimum pulls back to 99.
        display[k] = full[std::min<uint32_t>(range, uint32_t(at))];
    }
}

void DisplayLuminosityHistogram(const MCImage& image, const MCRegion* region, uint32_t* display)
{
    // Cleared first, so that the early returns below leave an empty histogram instead of old
    // counts.
    ClearBins(display);
    const MCImageBlock* block = image.GetBlock();
    if (!block) return;
    // Other depths are counted straight into the 256 display bins.
    if (image.GetBitsPerPixel() != 16) {
        image.LuminosityHistogram(block, region, display);
        return;
    }
    // One counter per value of the block's range (16-bit blocks of any kind count so), sized from
    // the block's fields, which are checked first.
    const int64_t mn = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
    // Held in 64 bits so that the subtraction below cannot overflow, whatever the two fields
    // contain.
    const int64_t mx = GetBlockField<int32_t>(block, MCBlockOffset::Maximum);
    if (mx < mn || mx - mn > kMaxRange16) return;
    // Values from -1024 to 3071 give the range 4095 and so 4096 counters.
    const auto range = uint32_t(mx - mn);
    std::vector<uint32_t> full(std::size_t(range) + 1);
    image.LuminosityHistogram(block, region, full.data());
    SampleDisplayBins(full.data(), range, display);
}

// ---- the picture control -----------------------------------------------------------------------

MCHistogramPicture::MCHistogramPicture(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("1183"));
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    // Comes after the frame style and line width, because frameWidth depends on them.
    setFixedSize(MCDlgHistogram::kPictureWidth + 2 * frameWidth(), MCDlgHistogram::kPictureHeight + 2 * frameWidth());
}

void MCHistogramPicture::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void MCHistogramPicture::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_picture.isNull()) return;
    QPainter p(this);
    // Drawn inside the frame only; the picture is scaled when the contents rectangle has another
    // size.
    p.drawImage(contentsRect(), m_picture, m_picture.rect());
}

// ---- the dialog ------------------------------------------------------------------------------

MCDlgHistogram::MCDlgHistogram(CVarloDICOMDoc* document, MCImage* image, MCRegion* region, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_pDocument(document), m_pImage(image), m_pRegion(region)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Histogram"));
    auto* group = new QGroupBox(QStringLiteral("Channel:"), this);
    m_pChannel = new QComboBox(group);
    m_pChannel->setObjectName(QStringLiteral("1008"));
    m_pChannel->setEditable(false);
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(m_pChannel);
    groupLayout->addStretch();
    m_pPicture = new MCHistogramPicture(this);
    m_pMean = new QLabel(this);
    m_pMean->setObjectName(QStringLiteral("1253"));
    m_pMean->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pStdDev = new QLabel(this);
    m_pStdDev->setObjectName(QStringLiteral("1254"));
    m_pStdDev->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pOk = new QPushButton(QStringLiteral("OK"), this);
    m_pOk->setObjectName(QString::number(IDOK));
    m_pOk->setDefault(true);
    m_pHelp = new QPushButton(QStringLiteral("Help..."), this);
    m_pHelp->setObjectName(QStringLiteral("1367"));

    auto* texts = new QHBoxLayout;
    texts->addWidget(m_pMean);
    texts->addStretch();
    texts->addWidget(m_pStdDev);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pOk);
    buttons->addWidget(m_pHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(m_pPicture, 0, Qt::AlignHCenter);
    layout->addLayout(texts);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(m_pOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pHelp, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(kDialogId)); });
    // Selection change and close-up both redraw.
    connect(m_pChannel, &QComboBox::currentIndexChanged, this, [this] {
        if (m_bInitialised) OnChannelChange();
    });
    // Picking the entry already shown raises only this signal, while a new choice raises both, so
    // OnChannelChange must bear being run twice.
    connect(m_pChannel, &QComboBox::activated, this, [this] {
        if (m_bInitialised) OnChannelChange();
    });
}

// Accepting returns QDialog::Accepted, so this comparison needs IDOK to have that same value.
int MCDlgHistogram::DoModal() { return exec() == IDOK ? IDOK : IDCANCEL; }

void MCDlgHistogram::showEvent(QShowEvent* event)
{
    // Only the first show computes; hiding and showing the dialog again keeps the results.
    if (!m_bInitialised) OnInitDialog();
    QDialog::showEvent(event);
}

bool MCDlgHistogram::IsColorImage() const
{
    return m_pImage && m_pImage->GetBlock() && MCImage::IsColor(m_pImage->GetBlock());
}

void MCDlgHistogram::OnInitDialog()
{
    // Set before the combo is filled, so adding the first entry already runs OnChannelChange while
    // the results are still zero. The explicit redraw at the end replaces what that drew.
    m_bInitialised = true;
    MCWaitCursor wait;
    const MCImageBlock* block = m_pImage ? m_pImage->GetBlock() : nullptr;
    m_pChannel->clear();
    // Without pixels the counts and statistics keep their zeros.
    if (!block) {
        m_pChannel->addItem(QStringLiteral("Luminosity"));
    } else if (IsColorImage()) {
        m_pChannel->addItems({QStringLiteral("Luminosity"), QStringLiteral("Red Channel"),
                              QStringLiteral("Green Channel"), QStringLiteral("Blue Channel")});
        DisplayLuminosityHistogram(*m_pImage, m_pRegion, m_LuminosityHistogram);
        RedHistogram(block, m_pRegion, m_RedHistogram);
        GreenHistogram(block, m_pRegion, m_GreenHistogram);
        BlueHistogram(block, m_pRegion, m_BlueHistogram);
        m_dLuminosityMean = m_pImage->LuminosityMean(block, m_pRegion);
        m_dRedMean = RedMean(block, m_pRegion);
        m_dGreenMean = GreenMean(block, m_pRegion);
        m_dBlueMean = BlueMean(block, m_pRegion);
        m_dLuminosityStdDev = m_pImage->LuminosityStdDev(block, m_pRegion);
        m_dRedStdDev = m_pImage->RedStdDev(block, m_pRegion);
        m_dGreenStdDev = m_pImage->GreenStdDev(block, m_pRegion);
        m_dBlueStdDev = m_pImage->BlueStdDev(block, m_pRegion);
    } else {
        m_pChannel->addItem(QStringLiteral("Luminosity"));
        DisplayLuminosityHistogram(*m_pImage, m_pRegion, m_LuminosityHistogram);
        m_dLuminosityMean = m_pImage->LuminosityMean(block, m_pRegion);
        m_dLuminosityStdDev = m_pImage->LuminosityStdDev(block, m_pRegion);
        const CDicomFile* frameHeader =
            m_pDocument ? m_pDocument->GetHeaderOfFrame(uint32_t(m_pDocument->GetCurrentFrameIndex())) : nullptr;
        if (frameHeader && frameHeader->m_bRescalePresent) {
            const CDicomFile* current = m_pDocument->GetCurrentHeader();
            // The current header is preferred when it has a rescale; otherwise the one of the
            // frame serves, which is known to have it.
            const CDicomFile* h = current && current->m_bRescalePresent ? current : frameHeader;
            // A zero slope would turn every mean into the bare intercept, so it counts as 1.
            const double slope = h->m_dRescaleSlope == 0.0 ? 1.0 : h->m_dRescaleSlope;
            // A stored mean of 1100 with slope 1 and intercept -1024 is shown as 76.00. The
            // intercept shifts the mean but not the deviation, and the bins stay in stored values.
            m_dLuminosityMean = slope * m_dLuminosityMean + h->m_dRescaleIntercept;
            // A deviation is never negative, whatever the slope's sign.
            m_dLuminosityStdDev = std::fabs(slope) * m_dLuminosityStdDev;
        }
    }
    // The index is usually 0 already, and then no signal comes, so text and picture are set
    // directly.
    m_pChannel->setCurrentIndex(0);
    ShowStatistics();
    m_pPicture->SetPicture(RenderHistogram());
    FitHistogramControl();
}

void MCDlgHistogram::ShowStatistics()
{
    double mean = m_dLuminosityMean, deviation = m_dLuminosityStdDev;
    // Only a colour image has the further entries; index 0 and an empty combo's -1 both keep the
    // luminosity values.
    if (IsColorImage()) {
        switch (m_pChannel->currentIndex()) {
        case 1: mean = m_dRedMean, deviation = m_dRedStdDev; break;
        case 2: mean = m_dGreenMean, deviation = m_dGreenStdDev; break;
        case 3: mean = m_dBlueMean, deviation = m_dBlueStdDev; break;
        default: break;
        }
    }
    m_pMean->setText(QString::asprintf("Mean Value: %.2f", mean));
    m_pStdDev->setText(QString::asprintf("Std. Deviation: %.2f", deviation));
}

void MCDlgHistogram::OnChannelChange()
{
    // Focus leaves the combo, so the next arrow key does not switch the channel again.
    m_pOk->setFocus();
    m_pPicture->SetPicture(RenderHistogram());
    MCWaitCursor wait;
    ShowStatistics();
}

void MCDlgHistogram::FitHistogramControl()
{
    const QRect r = m_pPicture->geometry();
    // Both frame edges together. Adding them to the picture width makes the contents exactly 260
    // pixels wide, one for each picture column; the move keeps the control centred where it was.
    const int border = r.width() - m_pPicture->contentsRect().width();
    const int width = kPictureWidth + border;
    m_pPicture->setFixedSize(width, r.height());
    m_pPicture->move(r.left() + (r.width() - width) / 2, r.top());
}

QImage MCDlgHistogram::RenderHistogram() const
{
    const uint32_t* counts = m_LuminosityHistogram;
    QColor pen(0, 0, 0);
    if (IsColorImage()) {
        switch (m_pChannel->currentIndex()) {
        case 1: counts = m_RedHistogram, pen = QColor(192, 0, 0); break;
        case 2: counts = m_GreenHistogram, pen = QColor(0, 128, 0); break;
        case 3: counts = m_BlueHistogram, pen = QColor(0, 0, 192); break;
        default: break;
        }
    }
    QImage picture = HistogramField();
    QPainter p(&picture);
    p.setPen(QPen(pen, 1));
    const std::array<int, 256> heights = HistogramBarHeights(counts);
    for (int b = 0; b < 256; ++b) {
        // A height of 1 gives a single pixel on row 115, and the largest, 115, reaches up to row
        // 1.
        const int h = heights[std::size_t(b)];
        // h pixels from the baseline up, as a line that leaves out its end point draws them.
        if (h > 0) p.drawLine(kBarLeft + b, kBaseline, kBarLeft + b, kBaseline - h + 1);
    }
    return picture;
}

// ---- the command --------------------------------------------------------------------------------

void CVarloDICOMDoc::OnViewHistogram()
{
    MCImage* image = GetCurrentImage();
    if (!image) return;
    // The frame at the current position as it is, not first made visible.
    MCEditableFrame* frame = GetFrameAt(uint32_t(std::max(0, m_ImageSet.m_nCurrentPosition)));
    MCRegion* region = nullptr;
    if (frame) {
        MCRegion& s = frame->m_Selection;
        // An empty selection and one covering the whole image both count as no region. The product
        // is taken in 64 bits because a large image could overflow an int.
        if (s.pointCount >= 1 && int64_t(s.pixelCount) != int64_t(image->GetWidth()) * image->GetHeight())
            region = &s;
    }
    // The region points into the frame itself, so a frame must stay alive until DoModal returns.
    MCDlgHistogram dlg(this, image, region, VLFrameWindow());
    dlg.DoModal();
}
