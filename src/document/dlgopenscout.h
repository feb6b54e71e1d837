#pragma once
// "Open scout/localizer image": which of the three localizer panes of an MR
// document a scout file goes to.
#include <QDialog>

class QRadioButton;

class MCDlgOpenScout : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgOpenScout(QWidget* parent = nullptr);
    // IDOK or IDCANCEL; after IDOK m_nPane is the chosen pane.
    int DoModal();

    // false: the member into the buttons; true: the buttons into the member.
    void UpdateData(bool bSaveAndValidate = true);
    QRadioButton* GetButton(int pane) const { return pane >= 0 && pane < 3 ? m_buttons[pane] : nullptr; }

    int m_nPane = 0;   // 0 to 2

protected:
    void accept() override;

private:
    QRadioButton* m_buttons[3] = {};
};
