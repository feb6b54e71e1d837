// The histogram dialog: the drawn bars (a pixel check of the picture), the 16-bit display bins,
// and the mean and standard deviation beside numpy over the same pixels, whole image or
// selection, in modality units for grey images with a rescale; colour images offer four channels.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "document/dlghistogram.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "support/pythonsuite.h"
#include "support/testprofile.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

// Pixels of the column of bin b, rows 0 to the baseline, drawn in colour c.
int BarPixels(const QImage& picture, int bin, QRgb c)
{
    int n = 0;
    for (int y = 0; y <= MCDlgHistogram::kBaseline; ++y)
        if (picture.pixel(2 + bin, y) == c) ++n;
    return n;
}

// The picture as the dialog shows it: the client rectangle of control 1183.
QImage Shown(MCDlgHistogram& dlg)
{
    QWidget* control = dlg.findChild<QWidget*>("1183");
    EXPECT_TRUE(control);
    if (!control) return QImage();
    const QRect client = static_cast<QFrame*>(control)->contentsRect();
    EXPECT_EQ(client.size(), QSize(MCDlgHistogram::kPictureWidth, MCDlgHistogram::kPictureHeight));
    return control->grab(client).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(Histogram, ZerosAndOne255DrawBarsOf115And100Pixels)
{
    std::vector<uint8_t> px(64 * 64, 0);
    px[1234] = 255;
    MCImage image(px.data(), 64, 64, 8, false, 128, 256);
    MCDlgHistogram dlg(nullptr, &image, nullptr, nullptr);
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.m_pChannel->count(), 1);
    EXPECT_EQ(dlg.m_pChannel->itemText(0), "Luminosity");
    const QImage picture = Shown(dlg);
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(BarPixels(picture, 0, black), 115);
    EXPECT_EQ(BarPixels(picture, 255, black), 100);
    for (int b = 1; b < 255; ++b) ASSERT_EQ(BarPixels(picture, b, black), 0) << b;
    // The bars stand on the baseline: bin 255 fills rows 16 to 115.
    EXPECT_EQ(picture.pixel(257, 16), black);
    EXPECT_NE(picture.pixel(257, 15), black);
    EXPECT_EQ(dlg.m_pMean->text(), "Mean Value: 0.06");
    EXPECT_EQ(dlg.m_pStdDev->text(), "Std. Deviation: 3.98");

    QDir().mkpath(SourceDir() + "/build/main/screenshots");
    dlg.grab().save(SourceDir() + "/build/main/screenshots/histogram_dialog.png");
}

TEST(Histogram, SixteenBitDisplayBinsSampleSingleFullBins)
{
    // 0..4095 once each, value 16k a further k times, 128 more zeros to fill 256 x 144: display bin
    // k shows 1 + k when it samples full bin 16k (a sum of 16 bins would show 16 + k).
    std::vector<uint16_t> px;
    for (uint16_t v = 0; v < 4096; ++v) px.push_back(v);
    for (uint16_t k = 0; k < 256; ++k) px.insert(px.end(), k, uint16_t(16 * k));
    px.resize(256 * 144, 0);
    MCImage image(px.data(), 256, 144, 16, false, 0, 0);
    MCDlgHistogram dlg(nullptr, &image, nullptr, nullptr);
    dlg.OnInitDialog();
    EXPECT_EQ(dlg.m_LuminosityHistogram[0], 129u);
    for (uint32_t k = 1; k < 256; ++k) ASSERT_EQ(dlg.m_LuminosityHistogram[k], 1 + k) << k;
}

TEST(Histogram, ABlockWhoseRangeFieldsLieLeavesTheBinsEmpty)
{
    std::vector<uint16_t> px(16 * 16, 7);
    MCImage image(px.data(), 16, 16, 16, false, 0, 0);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Minimum, -2000000000);
    SetBlockField<int32_t>(image.GetBlock(), MCBlockOffset::Maximum, 2000000000);
    uint32_t bins[256];
    DisplayLuminosityHistogram(image, nullptr, bins);
    for (uint32_t b : bins) ASSERT_EQ(b, 0u);
}

// A signed CT with slope 2 and intercept -1024, an OT with slope -0.5 (the deviation stays
// positive) and an RGB picture; numpy's statistics of each beside it in a text file.
const char* kFixtures = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
out = sys.argv[1]
def base(modality):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.Rows = 48; ds.Columns = 64
    return ds
rng = np.random.default_rng(7)
lines = []
for name, modality, slope, intercept in (('ct', 'CT', 2, -1024), ('ot', 'OT', -0.5, 100)):
    ds = base(modality)
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 1
    ds.RescaleSlope = str(slope); ds.RescaleIntercept = str(intercept)
    px = rng.integers(-300, 2500, size=(48, 64)).astype(np.int16)
    ds.PixelData = px.tobytes()
    ds.save_as(out + '/' + name + '.dcm', write_like_original=False)
    v = px.astype(np.float64) * slope + intercept
    sel = v[10:31, 5:41]   # rows 10..30, columns 5..40
    lines.append('%s %.9f %.9f %.9f %.9f' % (name, v.mean(), v.std(), sel.mean(), sel.std()))
ds = base('OT')
ds.SamplesPerPixel = 3; ds.PhotometricInterpretation = 'RGB'; ds.PlanarConfiguration = 0
ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
rgb = rng.integers(0, 256, size=(48, 64, 3)).astype(np.uint8)
ds.PixelData = rgb.tobytes()
ds.save_as(out + '/rgb.dcm', write_like_original=False)
f = rgb.astype(np.float32)
lum = np.minimum(np.trunc(np.float32(0.299) * f[..., 0] + np.float32(0.587) * f[..., 1]
                          + np.float32(0.114) * f[..., 2] + np.float32(0.5)), 255).astype(np.float64)
stats = [lum] + [rgb[..., c].astype(np.float64) for c in range(3)]
lines.append('rgb ' + ' '.join('%.9f %.9f' % (s.mean(), s.std()) for s in stats))
open(out + '/stats.txt', 'w').write('\n'.join(lines) + '\n')
)PY";

class HistogramStats : public PythonFixtureSuite<HistogramStats> {
public:
    static const char* Script() { return kFixtures; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        vltest::UseTestProfile(m_dir);
        QFile f(s_dir->file("stats.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 2) continue;
            std::vector<double>& values = m_numpy[fields[0].toStdString()];
            for (qsizetype i = 1; i < fields.size(); ++i) values.push_back(fields[i].toDouble());
        }
    }
    void TearDown() override
    {
        vltest::DropTestProfile();
    }
    // Runs View Histogram on the document, reading the dialog while it is up.
    void RunCommand(CVarloDICOMDoc& doc, QString& mean, QString& deviation)
    {
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<MCDlgHistogram*>(QApplication::activeModalWidget());
            if (!dlg) return;
            mean = dlg->m_pMean->text();
            deviation = dlg->m_pStdDev->text();
            dlg->accept();
        });
        EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdViewHistogram));
    }

    ScratchDir m_dir;
    std::map<std::string, std::vector<double>> m_numpy;
};

TEST_F(HistogramStats, GreyImagesShowNumpysMeanAndDeviationInModalityUnits)
{
    if (FixturesMissing()) return;
    for (const char* name : {"ct", "ot"}) {
        SCOPED_TRACE(name);
        const std::vector<double>& np = m_numpy[name];
        ASSERT_EQ(np.size(), 4u);
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(s_dir->file(QString(name) + ".dcm")));
        {
            MCDlgHistogram dlg(&doc, doc.GetCurrentImage(), nullptr, nullptr);
            dlg.OnInitDialog();
            EXPECT_NEAR(dlg.m_dLuminosityMean, np[0], 1e-6);
            EXPECT_NEAR(dlg.m_dLuminosityStdDev, np[1], 1e-6);
        }
        // The command passes the selection: the rectangle's pixels alone.
        QString mean, deviation;
        doc.SelectRectangle(5, 10, 40, 30);
        RunCommand(doc, mean, deviation);
        EXPECT_EQ(mean, QString::asprintf("Mean Value: %.2f", np[2]));
        EXPECT_EQ(deviation, QString::asprintf("Std. Deviation: %.2f", np[3]));
        // A selection of the whole image is no selection.
        doc.SelectRectangle(0, 0, 63, 47);
        RunCommand(doc, mean, deviation);
        EXPECT_EQ(mean, QString::asprintf("Mean Value: %.2f", np[0]));
        EXPECT_EQ(deviation, QString::asprintf("Std. Deviation: %.2f", np[1]));
    }
}

TEST_F(HistogramStats, AColourImageOffersFourChannels)
{
    if (FixturesMissing()) return;
    const std::vector<double>& np = m_numpy["rgb"];
    ASSERT_EQ(np.size(), 8u);
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(s_dir->file("rgb.dcm")));
    MCDlgHistogram dlg(&doc, doc.GetCurrentImage(), nullptr, nullptr);
    dlg.show();
    QApplication::processEvents();
    ASSERT_EQ(dlg.m_pChannel->count(), 4);
    EXPECT_EQ(dlg.m_pChannel->itemText(1), "Red Channel");
    EXPECT_EQ(dlg.m_pChannel->itemText(3), "Blue Channel");
    const double means[] = {dlg.m_dLuminosityMean, dlg.m_dRedMean, dlg.m_dGreenMean, dlg.m_dBlueMean};
    const double deviations[] = {dlg.m_dLuminosityStdDev, dlg.m_dRedStdDev, dlg.m_dGreenStdDev, dlg.m_dBlueStdDev};
    const QRgb pens[] = {qRgb(0, 0, 0), qRgb(192, 0, 0), qRgb(0, 128, 0), qRgb(0, 0, 192)};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(means[c], np[2 * c], 1e-6);
        EXPECT_NEAR(deviations[c], np[2 * c + 1], 1e-6);
        dlg.m_pChannel->setCurrentIndex(c);
        QApplication::processEvents();
        EXPECT_EQ(dlg.m_pMean->text(), QString::asprintf("Mean Value: %.2f", np[2 * c]));
        // Every channel is drawn in its own pen: some bin reaches 100 pixels in it.
        const QImage picture = Shown(dlg);
        int tallest = 0;
        for (int b = 0; b < 256; ++b) tallest = std::max(tallest, BarPixels(picture, b, pens[c]));
        EXPECT_GE(tallest, 100);
    }
    dlg.grab().save(SourceDir() + "/build/main/screenshots/histogram_dialog_rgb.png");
}

}  // namespace
