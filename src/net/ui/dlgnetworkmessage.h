#pragma once
// "Network Log": the log text the network keeps for one connection, refreshed on request and
// copied to the clipboard as it is shown.
#include <QDialog>
#include <QString>

class QPlainTextEdit;

class MCDlgNetworkMessage : public QDialog {
    Q_OBJECT
public:
    static constexpr int kResourceId = 730;

    explicit MCDlgNetworkMessage(int connection, QWidget* parent = nullptr);
    int DoModal();   // IDOK

    void OnRefresh();
    void OnCopyToClipboard();

    int m_nConnection = 0;
    QString m_strLog;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void ShowLog();

    bool m_bInitialised = false;
    QPlainTextEdit* m_edit = nullptr;
};

// Sets the main frame's hook that opens a connection's log from its Network Status row.
void VLRegisterNetworkDialogs();
