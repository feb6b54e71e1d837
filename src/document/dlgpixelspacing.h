#pragma once
// "Pixel spacing and slice thickness" (dialog 274): the calibration the user types in place of
// the header's. The caller fills the three values and the three header values; "From Header"
// puts the header values back and is enabled only while a value differs from its header value.
#include <QDialog>

class QLineEdit;
class QPushButton;

class MCDlgPSpacingSThickness : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgPSpacingSThickness(QWidget* parent = nullptr);
    int DoModal();   // IDOK or IDCANCEL
    // false: the values into the edits; true: the edits into the values (false on a bad number).
    bool UpdateData(bool bSaveAndValidate = true);

    QLineEdit* GetHorizontalEdit() const { return m_editHorizontal; }
    QLineEdit* GetVerticalEdit() const { return m_editVertical; }
    QLineEdit* GetThicknessEdit() const { return m_editThickness; }
    QPushButton* GetFromHeaderButton() const { return m_btnFromHeader; }

    double m_dHorizontalSpacing = 1.0;   // column spacing, mm per pixel
    double m_dVerticalSpacing = 1.0;     // row spacing
    double m_dSliceThickness = 0.5;      // mm
    double m_dHeaderHorizontalSpacing = 1.0;
    double m_dHeaderVerticalSpacing = 1.0;
    double m_dHeaderSliceThickness = 0.5;

protected:
    void showEvent(QShowEvent* event) override;
    void accept() override;

private:
    void OnEditChanged();
    void OnFromHeader();
    void EnableFromHeader();

    bool m_bInitialised = false;
    bool m_bFilling = false;
    QLineEdit* m_editHorizontal = nullptr;
    QLineEdit* m_editVertical = nullptr;
    QLineEdit* m_editThickness = nullptr;
    QPushButton* m_btnFromHeader = nullptr;
};
