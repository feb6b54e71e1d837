/*
 * Asks for a movie's compressor and quality. RunAviCompressDialog lets the dialog work on a copy
 * of the caller's options; accept() writes the controls into that copy, which reaches the caller
 * after OK.
 */
#include "export/dlgavicompress.h"

#include "export/aviwriter.h"
#include "ui/uishell.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

MCDlgAviCompress::MCDlgAviCompress(MCAviCompressOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options)
{
    setWindowTitle(QStringLiteral("Video Compression"));
    m_pCompressor = new QComboBox(this);
    m_pCompressor->addItems({QStringLiteral("Full Frames (Uncompressed)"), QStringLiteral("Motion JPEG")});
    m_pCompressor->setCurrentIndex(options.codec == MCAviCompressOptions::kMotionJpeg ? 1 : 0);
    m_pQualityLabel = new QLabel(QStringLiteral("Compression Quality:"), this);
    m_pQuality = new QSlider(Qt::Horizontal, this);
    m_pQuality->setRange(1, 100);
    m_pQualityValue = new QSpinBox(this);
    m_pQualityValue->setRange(1, 100);
    // The slider takes the clamped value, so 0 becomes 1 and 150 becomes 100. The spin box is set
    // by hand because the two are not connected yet.
    m_pQuality->setValue(std::clamp(options.quality, 1, 100));
    m_pQualityValue->setValue(m_pQuality->value());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Compressor:"), this), 0, 0);
    grid->addWidget(m_pCompressor, 0, 1, 1, 2);
    grid->addWidget(m_pQualityLabel, 1, 0);
    grid->addWidget(m_pQuality, 1, 1);
    grid->addWidget(m_pQualityValue, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);

    // The two connections do not loop: setValue with the value already held emits no valueChanged.
    connect(m_pQuality, &QSlider::valueChanged, m_pQualityValue, &QSpinBox::setValue);
    connect(m_pQualityValue, &QSpinBox::valueChanged, m_pQuality, &QSlider::setValue);
    connect(m_pCompressor, &QComboBox::currentIndexChanged, this, &MCDlgAviCompress::EnableQuality);
    connect(buttons, &QDialogButtonBox::accepted, this, &MCDlgAviCompress::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MCDlgAviCompress::reject);
    // The compressor was selected before its signal was connected, so the first enabling is done
    // here.
    EnableQuality();
}

void MCDlgAviCompress::EnableQuality()
{
    const bool jpeg = m_pCompressor->currentIndex() == 1;
    m_pQualityLabel->setEnabled(jpeg);
    m_pQuality->setEnabled(jpeg);
    m_pQualityValue->setEnabled(jpeg);
}

// Stores the choice before the dialog closes. The quality is stored for uncompressed frames too,
// so it is kept for a later change to Motion JPEG.
void MCDlgAviCompress::accept()
{
    m_options.codec = m_pCompressor->currentIndex() == 1 ? MCAviCompressOptions::kMotionJpeg
                                                        : MCAviCompressOptions::kUncompressed;
    m_options.quality = m_pQualityValue->value();
    QDialog::accept();
}

bool RunAviCompressDialog(MCAviCompressOptions& options)
{
    MCAviCompressOptions chosen = options;
    MCDlgAviCompress dialog(chosen, UiShell().MainWindow());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    options = chosen;
    return true;
}
