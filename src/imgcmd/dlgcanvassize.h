#pragma once
// Image>Resize>Canvas Size...: the new canvas in pixels, millimetres, centimetres or inches
// or as percentages of the current size, and where the old image sits on it. The command
// reads m_nNewWidth, m_nNewHeight and m_nAnchor after OK.
#include <QDialog>
#include <QString>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class MCDlgCanvasSize : public QDialog {
    Q_OBJECT
public:
    MCDlgCanvasSize(int frameCount, QWidget* parent = nullptr);
    int DoModal();

    // Pixels per unit ("pixels", "mm", "cm", "inches").
    static double PixelsPerUnit(int unit);
    // A pixel count shown in a unit: itself, else cut (not rounded) to three decimals.
    static double ShowInUnit(uint32_t pixels, int unit);
    // A value typed in a unit, in pixels (rounded half up).
    static uint32_t PixelsOf(double value, int unit);

    int m_nFrameCount = 1;
    uint32_t m_nCurrentWidth = 0;
    uint32_t m_nCurrentHeight = 0;
    float m_fAspect = 0.0f;
    uint32_t m_nNewWidth = 0;
    uint32_t m_nNewHeight = 0;
    double m_dWidth = 0.0;
    double m_dHeight = 0.0;
    uint32_t m_nWidthPercent = 100;
    uint32_t m_nHeightPercent = 100;
    int m_nWidthUnit = 0;
    int m_nHeightUnit = 0;
    int m_nAnchor = 4;
    bool m_bConstrain = true;
    bool m_bApplyToAll = false;
    double m_dPixelsPerMm = 2.83;
    double m_dBytesPerPixel = 3.0;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    enum Change { WidthValue, HeightValue, WidthPercent, HeightPercent };
    void OnInitDialog();
    // The controls' numbers into the members; false when one does not parse.
    bool ReadControls(QLineEdit* skip = nullptr);
    void WriteControls(QLineEdit* skip = nullptr);
    // The other values of a change whose primary value is set.
    void Follow(Change change);
    void OnChange(Change change, QLineEdit* typed);
    void OnSpin(Change change, int delta);
    void OnUnitChanged(bool width);
    void ShowEstimate();
    void SetAnchor(int anchor);

    bool m_bInitialised = false;
    QString m_strWidth, m_strHeight, m_strCurrent, m_strNew;
    QGroupBox* m_grpCurrent = nullptr;
    QGroupBox* m_grpNew = nullptr;
    QLabel* m_lblWidth = nullptr;
    QLabel* m_lblHeight = nullptr;
    QLineEdit* m_edWidth = nullptr;
    QLineEdit* m_edHeight = nullptr;
    QLineEdit* m_edWidthPercent = nullptr;
    QLineEdit* m_edHeightPercent = nullptr;
    QComboBox* m_cbWidthUnit = nullptr;
    QComboBox* m_cbHeightUnit = nullptr;
    QComboBox* m_cbAnchor = nullptr;
    std::array<QRadioButton*, 9> m_rbAnchor{};
    QCheckBox* m_chkConstrain = nullptr;
    QCheckBox* m_chkApplyToAll = nullptr;
};
