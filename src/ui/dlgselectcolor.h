#pragma once
// The "Select Color" grey value picker: a pixel value chosen with a slider and
// up-down arrows inside the caller's range, with a swatch of the colour the
// active image shows that value in.
#include <QDialog>
#include <QRgb>

class QSlider;
class MCEditDisabled;
class MCUpDown;
class QPushButton;

class MCDlgSelectColor : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgSelectColor(QWidget* parent = nullptr);
    int DoModal();   // IDOK or IDCANCEL; after IDOK m_nValue is the choice

    long m_nValue = 0;
    int m_nMin = 0;
    int m_nMax = 0;

    // The colour of m_nValue in the active document; black without one.
    QRgb GetSwatchColor();
    // false: the member into the edit; true: the edit into the member.
    bool UpdateData(bool bSaveAndValidate = true);

    QSlider* GetSlider() const { return m_slider; }
    MCUpDown* GetSpin() const { return m_spin; }
    MCEditDisabled* GetEdit() const { return m_edit; }
    QPushButton* GetSwatch() const { return m_swatch; }

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnInitDialog();
    void OnSpin(int change);
    void OnSliderMoved(int pos);
    long Clamp(long v) const;

    bool m_bInitialised = false;
    bool m_bExchanging = false;
    QPushButton* m_swatch = nullptr;
    QSlider* m_slider = nullptr;
    MCEditDisabled* m_edit = nullptr;
    MCUpDown* m_spin = nullptr;
};
