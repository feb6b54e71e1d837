#pragma once
// The small modal dialogs that ask for the one parameter of a selection command: the
// factor of Window From Selection, the feather width, the pixel count of Expand, Contract,
// Trace Contour and Surround, and the two physical deltas of the ultrasound statistics.
// Each only returns its value; the caller acts on it after OK.
#include <QDialog>

class MCEditDisabled;
class MCUpDown;
class QLineEdit;
class QPushButton;
class QSlider;

// A value on a slider with its read-only edit and up-down arrows. The slider counts in
// steps of 1 / m_dStepsPerUnit; the value is kept between the slider's limits.
class MCDlgSliderValue : public QDialog {
    Q_OBJECT
public:
    int DoModal();   // IDOK or IDCANCEL
    // false: the value into the edit; true: the edit into the value.
    bool UpdateData(bool bSaveAndValidate = true);

    QSlider* GetSlider() const { return m_slider; }
    MCUpDown* GetSpin() const { return m_spin; }
    MCEditDisabled* GetEdit() const { return m_edit; }
    QPushButton* GetHelpButton() const { return m_help; }

protected:
    struct Ids {
        int resource, slider, edit, spin;
    };
    MCDlgSliderValue(QWidget* parent, const QString& caption, const QString& group, const Ids& ids,
                     int sliderMin, int sliderMax, int stepsPerUnit);
    void showEvent(QShowEvent* event) override;
    void accept() override;
    // The help context of the Help button; 0 hides it.
    virtual int HelpContext() const;
    // The caller's member as the dialog opens, and the value after OK back into it.
    virtual double InitialValue() const = 0;
    virtual void StoreValue(double v) = 0;

    double m_dValue = 0.0;

private:
    void OnInitDialog();
    void OnSpin(int change);
    void OnSliderMoved(int pos);
    double Clamp(double v) const;
    QString Format(double v) const;

    int m_nResource;
    int m_nSliderMin, m_nSliderMax, m_nStepsPerUnit;
    bool m_bInitialised = false;
    bool m_bExchanging = false;
    QSlider* m_slider = nullptr;
    MCEditDisabled* m_edit = nullptr;
    MCUpDown* m_spin = nullptr;
    QPushButton* m_help = nullptr;
};

// Dialog 355 "Factor": 0.5 to 2.0 in tenths, default 1.0.
class MCDlgFactor : public MCDlgSliderValue {
    Q_OBJECT
public:
    explicit MCDlgFactor(QWidget* parent = nullptr);
    double m_dFactor = 1.0;

protected:
    double InitialValue() const override { return m_dFactor; }
    void StoreValue(double v) override { m_dFactor = v; }
};

// Dialog 253 "Feather": 0 to 100 pixels, default 10.
class MCDlgFeather : public MCDlgSliderValue {
    Q_OBJECT
public:
    explicit MCDlgFeather(QWidget* parent = nullptr);
    int m_nPixels = 10;

protected:
    double InitialValue() const override { return m_nPixels; }
    void StoreValue(double v) override { m_nPixels = static_cast<int>(v); }
};

// Dialog 354 "Pixels": 0 to 20 pixels, default 1; Help opens the creator's context and is
// hidden for context 0.
class MCDlgPixels : public MCDlgSliderValue {
    Q_OBJECT
public:
    explicit MCDlgPixels(int helpContext, QWidget* parent = nullptr);
    int m_nPixels = 1;

protected:
    double InitialValue() const override { return m_nPixels; }
    void StoreValue(double v) override { m_nPixels = static_cast<int>(v); }
    int HelpContext() const override { return m_nHelpContext; }

private:
    int m_nHelpContext;
};

// Dialog 548 "Physical Delta": two reals in centimetres preset by the caller; Help has no action.
class MCDlgPhysicalDelta : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgPhysicalDelta(QWidget* parent = nullptr);
    int DoModal();   // IDOK or IDCANCEL
    bool UpdateData(bool bSaveAndValidate = true);
    QLineEdit* GetEditX() const { return m_editX; }
    QLineEdit* GetEditY() const { return m_editY; }

    double m_dPhysicalDeltaX = 0.0;
    double m_dPhysicalDeltaY = 0.0;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    bool m_bInitialised = false;
    QLineEdit* m_editX = nullptr;
    QLineEdit* m_editY = nullptr;
};
