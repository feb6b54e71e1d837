#pragma once
// The "Image Size" dialog: the current size of an image and a new size in
// pixels or percent, optionally keeping the proportions, and the resampling.
// It only computes the numbers; the caller resizes.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class MCUpDown;

class MCDlgImageSizeSmall : public QDialog {
    Q_OBJECT
public:
    // Sizes stay within what an image's rows and columns can hold, percentages
    // within 1 .. kMaxPercent; nothing wraps below 1.
    static constexpr quint32 kMaxSize = 65535;
    static constexpr quint32 kMaxPercent = 10000;

    explicit MCDlgImageSizeSmall(QWidget* parent = nullptr);
    // IDOK with a new size; IDCANCEL after Cancel or when the size did not change.
    int DoModal();

    // Exchanged with the controls, in this order.
    int m_bConstrain = 1;
    quint32 m_nHeightPercent = 0;
    quint32 m_nWidthPercent = 0;
    quint32 m_nWidth = 0;
    quint32 m_nHeight = 0;
    int m_nResample = 0;   // 0 nearest neighbour, 1 bilinear, 2 bicubic

    double m_dBytesPerPixel = 3.0;
    float m_fAspect = 0.0f;
    quint32 m_nOrigWidth = 0;
    quint32 m_nOrigHeight = 0;

    // true: controls into members (false when a number did not parse, after the
    // warning); false: members into controls.
    bool UpdateData(bool bSaveAndValidate = true);

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    enum Rule { WidthEdit, HeightEdit, WidthPercentEdit, HeightPercentEdit };
    void OnInitDialog();
    void Apply(Rule rule, int spinChange);
    void ShowNewSize();

    bool m_bInitialised = false;
    bool m_bExchanging = false;
    QGroupBox* m_grpCurrent = nullptr;
    QGroupBox* m_grpNew = nullptr;
    QLabel* m_lblWidth = nullptr;
    QLabel* m_lblHeight = nullptr;
    QLineEdit* m_edWidth = nullptr;
    QLineEdit* m_edWidthPercent = nullptr;
    QLineEdit* m_edHeight = nullptr;
    QLineEdit* m_edHeightPercent = nullptr;
    QComboBox* m_cbResample = nullptr;
    QCheckBox* m_chkConstrain = nullptr;
    // The resource texts the numbers are appended to.
    QString m_strWidth, m_strHeight, m_strCurrentSize, m_strNewSize;
};
