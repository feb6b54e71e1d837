#pragma once
// The compressor question of a movie: uncompressed frames or Motion JPEG with a quality.
#include <QDialog>

struct MCAviCompressOptions;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

class MCDlgAviCompress : public QDialog {
    Q_OBJECT
public:
    // Shows options' choice; OK stores the choice back.
    explicit MCDlgAviCompress(MCAviCompressOptions& options, QWidget* parent = nullptr);
    void accept() override;

    QComboBox* m_pCompressor;
    QSlider* m_pQuality;
    QSpinBox* m_pQualityValue;
    QLabel* m_pQualityLabel;

private:
    void EnableQuality();
    MCAviCompressOptions& m_options;
};

// Runs the dialog over the shell's main window; false after Cancel (options unchanged).
bool RunAviCompressDialog(MCAviCompressOptions& options);
