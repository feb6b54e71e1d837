#pragma once
// Options > Network Setup...: the sheet "DICOM Network" with its one page, the program's own AE
// title and port, the transfer and responder switches, and the eight remote nodes. The nodes
// and the local identity go to the profile on OK, which restarts the network; the two
// asynchronous switches apply at the click and survive Cancel.
#include <QDialog>
#include <QString>

#include "app/base/optionspage.h"
#include "app/base/shellcommands.h"
#include "net/serverlist.h"

class CSysInfo;
class MCListCtrl;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolBar;

class MCPPNetworkSetup : public MCOptionsPage {
    Q_OBJECT
public:
    static constexpr int kResourceId = 704;

    explicit MCPPNetworkSetup(QWidget* parent = nullptr);
    // The addresses peers reach this host at, as "IP Address :" shows them: every IPv4 address of
    // the adapters, in their order, each once and joined by ", ". An adapter without an address
    // (its "0.0.0.0") adds none; empty when no adapter has one.
    static QString HostAddressText(const CSysInfo& info);
    // The local AE title and port a restart could use; false after telling the user.
    bool Validate() override;
    void OnOK() override;

    void OnInsert();
    void OnEdit();
    void OnDelete();
    void OnMoveFirst() { Reorder(vlshell::kCmdMoveFirst); }
    void OnMoveUp() { Reorder(vlshell::kCmdMoveUp); }
    void OnMoveDown() { Reorder(vlshell::kCmdMoveDown); }
    void OnMoveLast() { Reorder(vlshell::kCmdMoveLast); }
    void OnEcho();
    // The selected row, or -1.
    int SelectedRow() const;

    QToolBar* m_wndMoveBar = nullptr;
    QString m_strAETitle;
    int m_nPort = 11112;
    MCServerList m_servers;
    bool m_bBusy = false;
    int m_bAsyncStore = 0;
    int m_bAsyncMove = 0;
    // The responder's "Accept Known Nodes Only" switch.
    int m_bAcceptKnownNodesOnly = 1;
    QString m_strIPAddress;

    QLineEdit* m_edAETitle = nullptr;
    QLineEdit* m_edPort = nullptr;
    QLabel* m_lblIPAddress = nullptr;
    QCheckBox* m_chkAsyncStore = nullptr;
    QCheckBox* m_chkAsyncMove = nullptr;
    QCheckBox* m_chkKnownNodesOnly = nullptr;
    MCListCtrl* m_list = nullptr;
    QPushButton* m_btnInsert = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnEcho = nullptr;

protected:
    void InitPage() override;

private:
    void LoadServers();
    void FillServerList();
    void UpdateButtons();
    void SelectRow(int row);
    // One of the four move commands on the selected row.
    void Reorder(int command);
    // Runs the node dialog over entry; true on OK with entry changed.
    bool RunServerDialog(MCRemoteServer& entry);
};

class MCNetworkSetupSheet : public QDialog {
    Q_OBJECT
public:
    explicit MCNetworkSetupSheet(QWidget* parent = nullptr);
    int DoModal();
    // OK: the page's values are checked and stored; the sheet stays open on a refused value.
    void accept() override;

    QTabWidget* m_tabs = nullptr;
    MCPPNetworkSetup* m_page = nullptr;
};

// Makes Options > Network Setup... (33631) run the sheet over the main window.
void VLRegisterNetworkSetup();
