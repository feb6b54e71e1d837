#pragma once
// "Select C-STORE SCP": the remote node a send goes to, chosen among the configured servers and
// testable with a C-ECHO first. "Network" / "Current SCP" keeps the choice, which the
// query/retrieve dialog shares.
#include <QDialog>
#include <QString>

class MCEditDisabled;
class QComboBox;
class QLineEdit;
class QPushButton;

class MCDlgSelectCStoreSCP : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResource = 706;
    static constexpr int kPort = 1001;
    static constexpr int kAETitle = 1646;
    static constexpr int kEcho = 1698;
    static constexpr int kHost = 1724;

    explicit MCDlgSelectCStoreSCP(QWidget* parent = nullptr);

    // IDOK: m_nServer names the node in RemoteServerTable; IDCANCEL.
    int DoModal();
    int exec() override;
    void OnInitDialog();
    void OnSelChange();
    void OnOK();
    void OnEcho();
    // true: controls into members; false: members into controls.
    void UpdateData(bool bSaveAndValidate = true);

    int m_nPort = 0;
    int m_nServer = 0;
    QString m_strHost;
    QComboBox* m_cmbAETitle = nullptr;
    MCEditDisabled* m_edHost = nullptr;
    QLineEdit* m_edPort = nullptr;
    QPushButton* m_btnEcho = nullptr;

private:
    void ShowServer();
    bool m_bInitialised = false;
    bool m_bBusy = false;   // an echo runs: the other handlers return at once
};
