#pragma once
// Image > View Histogram: the grey-level or colour-channel histogram of the current frame, or of
// its selection, with the mean and standard deviation below it (in modality units for grey
// images with a rescale). Everything is computed once when the dialog opens; the channel combo
// only switches what is drawn and printed.
#include <QDialog>
#include <QFrame>
#include <QImage>
#include <array>
#include <cstdint>

class CVarloDICOMDoc;
class MCImage;
class MCRegion;
class QComboBox;
class QLabel;
class QPushButton;

// Bar heights of a 256-bin histogram: the highest bin is flattened before scaling, so the
// second-highest reaches 100 pixels and the highest is cut at 115.
std::array<int, 256> HistogramBarHeights(const uint32_t* counts);
// The display bins of a 16-bit full histogram of range + 1 bins (range = maximum - minimum):
// display bin k samples full bin min(range, trunc((range + 1) / 256 * k + 0.5)).
void SampleDisplayBins(const uint32_t* full, uint32_t range, uint32_t* display);
// The grey-level counts the dialog shows: 256 bins, 16-bit images sampled from their full range.
void DisplayLuminosityHistogram(const MCImage& image, const MCRegion* region, uint32_t* display);

// Control 1183: the histogram picture stretched into the client rectangle.
class MCHistogramPicture : public QFrame {
    Q_OBJECT
public:
    explicit MCHistogramPicture(QWidget* parent);
    void SetPicture(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};

class MCDlgHistogram : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPictureWidth = 260;
    static constexpr int kPictureHeight = 144;
    static constexpr int kBaseline = 115;   // the row the bars stand on

    // region: the frame's selection, or null for the whole image.
    MCDlgHistogram(CVarloDICOMDoc* document, MCImage* image, MCRegion* region, QWidget* parent);
    int DoModal();

    void OnInitDialog();
    void OnChannelChange();
    void FitHistogramControl();
    // The 260 x 144 picture for the selected channel: the field, the scale and the bars.
    QImage RenderHistogram() const;

    CVarloDICOMDoc* m_pDocument = nullptr;
    MCImage* m_pImage = nullptr;
    MCRegion* m_pRegion = nullptr;
    uint32_t m_LuminosityHistogram[256] = {};
    uint32_t m_RedHistogram[256] = {};
    uint32_t m_GreenHistogram[256] = {};
    uint32_t m_BlueHistogram[256] = {};
    double m_dLuminosityMean = 0.0;
    double m_dRedMean = 0.0, m_dGreenMean = 0.0, m_dBlueMean = 0.0;
    double m_dLuminosityStdDev = 0.0;
    double m_dRedStdDev = 0.0, m_dGreenStdDev = 0.0, m_dBlueStdDev = 0.0;

    QComboBox* m_pChannel = nullptr;          // 1008
    MCHistogramPicture* m_pPicture = nullptr;  // 1183
    QLabel* m_pMean = nullptr;                 // 1253
    QLabel* m_pStdDev = nullptr;               // 1254
    QPushButton* m_pOk = nullptr;
    QPushButton* m_pHelp = nullptr;            // 1367

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool IsColorImage() const;
    void ShowStatistics();

    bool m_bInitialised = false;
};
