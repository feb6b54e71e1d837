// The compressor question: the quality follows the Motion JPEG choice, OK hands the choice
// back, Cancel leaves the record alone. Screenshots go to /tmp/vl_avi_shots when it exists.
#include "export/dlgavicompress.h"

#include "export/aviwriter.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace {

// The result of save is ignored, so a picture that can't be written doesn't fail a test.
void Shot(QWidget& w, const char* name)
{
    const QDir shots(QStringLiteral("/tmp/vl_avi_shots"));
    if (shots.exists())
        w.grab().save(shots.filePath(QLatin1String(name)));
}

TEST(DlgAviCompress, QualityFollowsTheMotionJpegChoice)
{
    MCAviCompressOptions options;
    // The dialog gets the caller's record and OK writes into it, so options has to outlive the
    // dialog.
    MCDlgAviCompress dialog(options);
    dialog.show();
    EXPECT_EQ(dialog.m_pCompressor->currentIndex(), 0);
    EXPECT_FALSE(dialog.m_pQuality->isEnabled());
    Shot(dialog, "avi_compress_uncompressed.png");
    dialog.m_pCompressor->setCurrentIndex(1);
    EXPECT_TRUE(dialog.m_pQuality->isEnabled());
    // Set in the number box and read from the slider, which shows that the two are linked.
    dialog.m_pQualityValue->setValue(70);
    EXPECT_EQ(dialog.m_pQuality->value(), 70);
    Shot(dialog, "avi_compress_mjpeg.png");
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(options.codec, MCAviCompressOptions::kMotionJpeg);
    EXPECT_EQ(options.quality, 70);
}

TEST(DlgAviCompress, CancelKeepsTheRecord)
{
    MCAviCompressOptions options;
    options.quality = 55;
    // The driver is in place before the call, since RunAviCompressDialog returns only once its
    // dialog is closed.
    vltest::ModalDriver driver({[](QWidget* w) {
        // The choice changes before the reject, so a dialog that wrote to the record at once would
        // fail here.
        w->findChild<QComboBox*>()->setCurrentIndex(1);
        static_cast<QDialog*>(w)->reject();
    }});
    EXPECT_FALSE(RunAviCompressDialog(options));
    EXPECT_EQ(options.codec, MCAviCompressOptions::kUncompressed);
    EXPECT_EQ(options.quality, 55);
    vltest::ModalDriver ok({[](QWidget* w) {
        w->findChild<QComboBox*>()->setCurrentIndex(1);
        w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }});
    EXPECT_TRUE(RunAviCompressDialog(options));
    EXPECT_EQ(options.codec, MCAviCompressOptions::kMotionJpeg);
    // The record's own 55 comes back through OK: the dialog starts from the record's quality, and
    // changing the compressor doesn't reset it.
    EXPECT_EQ(options.quality, 55);
}

}  // namespace
