#pragma once
// The 4D player's small cine options: frame time or frames per second, the size of the
// exported movie frames and the resampling method.
#include <QDialog>

class MCImage;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class MCDlgCineOptionsSmall : public QDialog {
    Q_OBJECT
public:
    // image gives the actual size; scale is the zoom of the player's first tile.
    MCDlgCineOptionsSmall(const MCImage* image, double scale, QWidget* parent = nullptr);
    // The same with the image size given directly.
    MCDlgCineOptionsSmall(int imageWidth, int imageHeight, double scale, QWidget* parent = nullptr);
    int DoModal();
    // Runs the start-up steps without showing the dialog (done by DoModal and on first show).
    void OnInitDialog();

    double m_dFrameTime = 0;
    double m_dFramesPerSecond = 0;
    double m_dInitialFrameTime = 0;
    int m_nSizeMode = 2;   // 0 actual, 1 scaled, 2 user defined
    bool m_bConstrain = true;
    int m_nResample = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nWidthPercent = 100, m_nHeightPercent = 100;

    int m_nActualWidth = 0, m_nActualHeight = 0;
    int m_nScaledWidth = 0, m_nScaledHeight = 0, m_nScaledWidthPercent = 100, m_nScaledHeightPercent = 100;
    int m_nUserWidth = 0, m_nUserHeight = 0, m_nUserWidthPercent = 100, m_nUserHeightPercent = 100;

    // Controls by their ids: 1124 frame time, 1155 fps, 1162, 1067, 1171, 1054, 1068,
    // 1027/1005 width/height, 1029/1006 percents, 1166 Initial Values, 1367 Help.
    QWidget* Control(int id) const;
    QLineEdit* m_editFrameTime = nullptr;
    QLineEdit* m_editFps = nullptr;
    QComboBox* m_comboTimeMode = nullptr;
    QComboBox* m_comboSizeMode = nullptr;
    QCheckBox* m_checkConstrain = nullptr;
    QComboBox* m_comboResample = nullptr;
    QLabel* m_labelResample = nullptr;
    QSpinBox* m_spinWidth = nullptr;
    QSpinBox* m_spinHeight = nullptr;
    QSpinBox* m_spinWidthPercent = nullptr;
    QSpinBox* m_spinHeightPercent = nullptr;
    QPushButton* m_btnInitial = nullptr;

    // Handlers, callable from tests.
    void OnTimeModeChanged();
    void OnFrameTimeChanged();
    void OnFramesPerSecondChanged();
    void OnInitialValues();
    void OnSizeModeChanged();
    void OnHeightChanged();
    void OnHeightPercentChanged();
    void OnWidthChanged();
    void OnWidthPercentChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void Construct(int w, int h, double scale);
    void BuildControls();
    void ReadValues();
    void ShowValues();
    void UpdateInitialButton();
    void EnableSizeControls(bool sizes, bool resample);

    bool m_bInitialised = false;
    bool m_bShowing = false;
};
