#pragma once
// The custom rotation's angle (0 to 90 whole degrees), direction and scaling method; the
// method is kept in the profile ("Settings", "Rotate Scaling Method") by OK.
#include <QDialog>
#include <cstdint>

class QComboBox;
class QLineEdit;
class QRadioButton;

class MCDlgRotate : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgRotate(QWidget* parent = nullptr);
    int DoModal();

    uint32_t m_nAngle = 0;
    int m_nDirection = 0;   // 0 "Rotate Right", 1 "Rotate Left"
    int m_nMethod = 0;      // 0 nearest neighbour, 1 bilinear, 2 bicubic

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnAngleEdited();
    void OnSpin(int delta);
    // The angle held to 90, written back with the whole text selected.
    void ShowAngle();

    bool m_bInitialised = false;
    QLineEdit* m_edAngle = nullptr;
    QRadioButton* m_rbLeft = nullptr;
    QRadioButton* m_rbRight = nullptr;
    QComboBox* m_cbMethod = nullptr;
};
