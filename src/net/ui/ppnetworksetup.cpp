/*
 * Edits this computer's network settings and the list of remote nodes on an options page, and
 * shows that page in a dialog of its own. InitPage loads the profile into members and controls;
 * the list's buttons then change m_servers, and the rows are rebuilt from it. The list, title,
 * port and known-nodes setting stay in the page until OnOK writes them and calls on the shell to
 * start the network and load the server list. The two asynchronous options differ, as a click sets
 * them at once. Validate has to succeed before OnOK is called.
 */
#include "net/ui/ppnetworksetup.h"

#include "app/base/frameshell.h"
#include "app/base/movetoolbar.h"
#include "app/base/profile.h"
#include "app/base/sysinfo.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "net/ui/dlginsertserver.h"
#include "net/ui/echotest.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/uishell.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const QString kNetwork = QStringLiteral("Network");

QPushButton* Button(QWidget* parent, const QString& text, int id)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // In a dialog, an auto-default button that has the focus takes the Enter key away from OK.
    button->setAutoDefault(false);
    return button;
}
}  // namespace

MCPPNetworkSetup::MCPPNetworkSetup(QWidget* parent) : MCOptionsPage(parent)
{
    setObjectName(QString::number(kResourceId));

    auto* local = new QGroupBox(QStringLiteral("This Computer"), this);
    m_edAETitle = Named(new QLineEdit(local), 1003);
    m_edAETitle->setMaxLength(kAETitleMax);
    m_edAETitle->setMinimumWidth(150);
    m_edPort = Named(new QLineEdit(local), 1004);
    // Five characters are enough for the highest port number, 65535.
    m_edPort->setMaxLength(5);
    m_edPort->setMaximumWidth(70);
    m_lblIPAddress = Named(new QLabel(local), 1755);
    m_lblIPAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_chkAsyncStore = Named(new QCheckBox(QStringLiteral("Use asynchronous C-STORE transfers"), local), 1723);
    m_chkAsyncMove = Named(new QCheckBox(QStringLiteral("Use asynchronous C-MOVE transfers"), local), 1724);
    m_chkKnownNodesOnly =
        Named(new QCheckBox(QStringLiteral("Accept associations from known nodes only"), local), 1725);
    auto* gl = new QGridLayout(local);
    gl->addWidget(new QLabel(QStringLiteral("AE Title"), local), 0, 0);
    gl->addWidget(m_edAETitle, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("Port"), local), 0, 2);
    gl->addWidget(m_edPort, 0, 3);
    gl->addWidget(new QLabel(QStringLiteral("IP Address :"), local), 1, 0);
    gl->addWidget(m_lblIPAddress, 1, 1, 1, 4);
    gl->addWidget(m_chkAsyncStore, 2, 0, 1, 5);
    gl->addWidget(m_chkAsyncMove, 3, 0, 1, 5);
    gl->addWidget(m_chkKnownNodesOnly, 4, 0, 1, 5);
    gl->setColumnStretch(4, 1);

    auto* remote = new QGroupBox(QStringLiteral("DICOM Servers"), this);
    m_list = Named(new MCListCtrl(remote), 1643);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setSectionsClickable(false);
    m_list->header()->setSectionsMovable(false);
    // Room for the four columns with a host name of some length.
    m_list->setMinimumWidth(25 + 140 + 140 + 50 + 4);
    auto* frame = Named(new QFrame(remote), 1173);
    m_wndMoveBar = VLCreateMoveToolbar(frame, [this](int id) { Reorder(id); });
    // This page's tips name the list's entries as elements.
    const std::pair<int, const char*> tips[] = {{vlshell::kCmdMoveFirst, "Move element in first position"},
                                                {vlshell::kCmdMoveUp, "Move element up"},
                                                {vlshell::kCmdMoveDown, "Move element down"},
                                                {vlshell::kCmdMoveLast, "Move element in last position"}};
    // The actions are found by their command number as object name; a command the bar does not
    // have is passed over.
    for (const auto& [id, tip] : tips)
        if (auto* action = m_wndMoveBar->findChild<QAction*>(QString::number(id))) action->setToolTip(QString::fromLatin1(tip));
    m_btnInsert = Button(remote, QStringLiteral("Insert..."), 1133);
    m_btnEdit = Button(remote, QStringLiteral("Edit..."), 1361);
    m_btnDelete = Button(remote, QStringLiteral("Delete"), 1087);
    m_btnEcho = Button(remote, QStringLiteral("Echo"), 1698);
    auto* gr = new QGridLayout(remote);
    gr->addWidget(m_list, 0, 0, 5, 1);
    gr->addWidget(frame, 0, 1, 5, 1);
    int row = 0;
    // The four buttons take grid rows 0 to 3; row 4 below them takes the spare height and so keeps
    // them at the top.
    for (QPushButton* b : {m_btnInsert, m_btnEdit, m_btnDelete, m_btnEcho}) gr->addWidget(b, row++, 2);
    gr->setRowStretch(4, 1);
    gr->setColumnStretch(0, 1);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(local);
    outer->addWidget(remote, 1);

    connect(m_btnInsert, &QPushButton::clicked, this, &MCPPNetworkSetup::OnInsert);
    connect(m_btnEdit, &QPushButton::clicked, this, &MCPPNetworkSetup::OnEdit);
    connect(m_btnDelete, &QPushButton::clicked, this, &MCPPNetworkSetup::OnDelete);
    connect(m_btnEcho, &QPushButton::clicked, this, &MCPPNetworkSetup::OnEcho);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &MCPPNetworkSetup::UpdateButtons);
    // Echo's rule reads the title but is applied only when the selection or the list changes.
    connect(m_edAETitle, &QLineEdit::textChanged, this, [this](const QString& text) { m_strAETitle = text; });
    // The signal is clicked and not toggled, because setChecked in InitPage emits only the latter:
    // loading the page does not write the options back.
    connect(m_chkAsyncStore, &QCheckBox::clicked, this, [this](bool on) {
        m_bAsyncStore = on ? 1 : 0;
        if (g_pUserOptions) g_pUserOptions->m_bUseAsynchronousCStore = m_bAsyncStore == 1;
    });
    connect(m_chkAsyncMove, &QCheckBox::clicked, this, [this](bool on) {
        m_bAsyncMove = on ? 1 : 0;
        if (g_pUserOptions) g_pUserOptions->m_bUseAsynchronousCMove = m_bAsyncMove == 1;
    });
}

QString MCPPNetworkSetup::HostAddressText(const CSysInfo& info)
{
    // The first adapter alone is often one without an address (a bridge, a link that is down).
    QStringList addresses;
    for (int n = 0; n < info.GetAdapterCount(); ++n) {
        for (int m = 0; m < info.GetAdapterAddressCount(n); ++m) {
            const QString address = info.GetIpAddress(n, m);
            if (!address.isEmpty() && address != QLatin1String("0.0.0.0") && !addresses.contains(address))
                addresses << address;
        }
    }
    return addresses.join(QStringLiteral(", "));
}

void MCPPNetworkSetup::InitPage()
{
    MCProfile& profile = AppShell().GetProfile();
    m_strAETitle = profile.GetProfileString(kNetwork, QStringLiteral("Client AE Title"), QStringLiteral("VARLO1"));
    m_nPort = profile.GetProfileInt(kNetwork, QStringLiteral("Client Port"), 11112);
    // With nothing stored the page starts with known nodes only. Any stored value other than 0
    // counts as on, which the comparison with 1 further down relies on.
    m_bAcceptKnownNodesOnly = profile.GetProfileInt(kNetwork, QStringLiteral("Accept Known Nodes Only"), 1) != 0;
    if (g_pUserOptions) {
        m_bAsyncStore = g_pUserOptions->m_bUseAsynchronousCStore ? 1 : 0;
        m_bAsyncMove = g_pUserOptions->m_bUseAsynchronousCMove ? 1 : 0;
    }
    CSysInfo info;
    info.Refresh();
    m_strIPAddress = HostAddressText(info);

    m_edAETitle->setText(m_strAETitle);
    m_edPort->setText(QString::number(m_nPort));
    m_lblIPAddress->setText(m_strIPAddress);
    m_chkAsyncStore->setChecked(m_bAsyncStore == 1);
    m_chkAsyncMove->setChecked(m_bAsyncMove == 1);
    m_chkKnownNodesOnly->setChecked(m_bAcceptKnownNodesOnly == 1);
    LoadServers();
    // The columns are set up before FillServerList runs, since it writes texts into columns 1 to
    // 3.
    m_list->InsertColumn(0, QStringLiteral("#"), 25);
    m_list->InsertColumn(1, QStringLiteral("AE Title"), 140);
    m_list->InsertColumn(2, QStringLiteral("IP / Hostname"), 90);
    m_list->InsertColumn(3, QStringLiteral("Port"), 50);
    m_list->SetGridLines();
    // The page is wider than the columns: the host takes what is left, so names show whole.
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    FillServerList();
}

void MCPPNetworkSetup::LoadServers()
{
    const MCProfile& profile = AppShell().GetProfile();
    QStringList values;
    // The profile keys count from 1 while the list counts from 0: Server1 becomes values[0]. Each
    // slot is read, so a text's place in values always tells its key.
    for (int n = 1; n <= MCServerList::kSize; ++n)
        values << profile.GetProfileString(kNetwork, QStringLiteral("Server%1").arg(n));
    m_servers.Load(values);
}

// Rebuilds all rows so that row n shows m_servers.At(n); the other methods rely on this when they
// use the selected row as an index into m_servers. The old items are gone afterwards, so a caller
// that wants a selection has to set it after this call.
void MCPPNetworkSetup::FillServerList()
{
    m_list->DeleteAllItems();
    for (int n = 0; n < m_servers.Count(); ++n) {
        const MCRemoteServer& server = m_servers.At(n);
        const int row = m_list->InsertItem(n, QString::number(n + 1));
        m_list->SetItemText(row, 1, server.m_strAETitle);
        m_list->SetItemText(row, 2, server.m_strHost);
        m_list->SetItemText(row, 3, QString::number(server.m_nPort));
    }
    // The rows have just been replaced, so the buttons are matched here to whatever is selected
    // now.
    UpdateButtons();
}

// The list allows a single selection, so the first selected item is the only one. The result is -1
// when nothing is selected, which callers must test before using it as an index.
int MCPPNetworkSetup::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
}

void MCPPNetworkSetup::UpdateButtons()
{
    const bool selected = SelectedRow() >= 0;
    m_btnDelete->setEnabled(selected);
    m_btnEdit->setEnabled(selected);
    // This computer's title is sent as the calling AE title of the echo, so the test needs one as
    // well as a selected node.
    m_btnEcho->setEnabled(selected && !m_strAETitle.isEmpty());
}

// topLevelItem gives null for an index outside the list, so the call does nothing when, for
// example, the last remaining entry was just deleted.
void MCPPNetworkSetup::SelectRow(int row)
{
    QTreeWidgetItem* item = m_list->topLevelItem(row);
    if (!item) return;
    m_list->setCurrentItem(item);
    item->setSelected(true);
}

// entry is both the input and the result: it fills the dialog's fields and is overwritten only
// after OK. On Cancel it keeps its values, and false tells the caller not to store it.
bool MCPPNetworkSetup::RunServerDialog(MCRemoteServer& entry)
{
    MCDlgInsertServer dialog(this);
    dialog.m_strAETitle = entry.m_strAETitle;
    dialog.m_strHost = entry.m_strHost;
    dialog.m_nPort = entry.m_nPort;
    if (dialog.DoModal() != IDOK) return false;
    entry = {dialog.m_strAETitle, dialog.m_strHost, dialog.m_nPort};
    return true;
}

void MCPPNetworkSetup::OnInsert()
{
    if (m_bBusy) return;
    // Tested before the dialog opens, so that nobody types in a server for which there is no room.
    if (m_servers.IsFull()) {
        UiShell().ShowInformation(this, QStringLiteral("The program supports up to eight servers.\n"
                                                       "Please remove a server before add a new one.    "));
    } else {
        MCRemoteServer entry;
        if (RunServerDialog(entry)) m_servers.Insert(entry);
        FillServerList();
    }
    m_list->setFocus();
}

void MCPPNetworkSetup::OnEdit()
{
    if (m_bBusy) return;
    const int row = SelectedRow();
    if (row < 0 || row >= m_servers.Count()) return;
    // The dialog works on a copy, so m_servers changes only through Replace, after OK.
    MCRemoteServer entry = m_servers.At(row);
    if (RunServerDialog(entry)) m_servers.Replace(row, entry);
    FillServerList();
    m_list->setFocus();
}

void MCPPNetworkSetup::OnDelete()
{
    if (m_bBusy) return;
    const int row = SelectedRow();
    if (row < 0 || row >= m_servers.Count()) return;
    // Delete names the row to select next. It is applied after the rebuild, because the rebuild
    // discards the items and any selection on them.
    const int next = m_servers.Delete(row);
    FillServerList();
    SelectRow(next);
    m_list->setFocus();
}

// Turns a toolbar command into a target row and moves the selected entry there. With row 2
// selected among five entries, last is 4 and the targets are 0 for first, 1 for up, 3 for down and
// 4 for last. The target is not clamped here: up on row 0 passes -1 to Move, and a false from Move
// leaves rows and selection untouched.
void MCPPNetworkSetup::Reorder(int command)
{
    const int row = SelectedRow();
    const int last = m_servers.Count() - 1;
    if (row < 0) return;
    int target = row;
    switch (command) {
    case vlshell::kCmdMoveFirst: target = 0; break;
    case vlshell::kCmdMoveUp: target = row - 1; break;
    case vlshell::kCmdMoveDown: target = row + 1; break;
    case vlshell::kCmdMoveLast: target = last; break;
    default: return;
    }
    if (!m_servers.Move(row, target)) return;
    FillServerList();
    // The selection follows the entry, so repeated clicks carry the same one further.
    SelectRow(target);
}

void MCPPNetworkSetup::OnEcho()
{
    if (m_bBusy) return;
    // The title is taken from the edit as it stands, so a new one can be tried before it is stored
    // with OK.
    m_strAETitle = m_edAETitle->text();
    const int row = SelectedRow();
    if (row < 0 || row >= m_servers.Count()) return;
    const MCRemoteServer server = m_servers.At(row);
    // Until the echo returns, the flag turns away Insert, Edit, Delete, a second Echo and OnOK.
    m_bBusy = true;
    RunEchoTest(this, m_strAETitle, server.m_strAETitle, server.m_strHost, server.m_nPort);
    m_bBusy = false;
}

// Checks the title, then the port; an empty text from a check means that it has no objection. Only
// the first refusal is shown, with its field focused and selected for retyping, so two wrong
// fields take two attempts.
bool MCPPNetworkSetup::Validate()
{
    // A local variable receives the number, so m_nPort is left alone until OnOK reads the field
    // again.
    int port = 0;
    const std::pair<QLineEdit*, QString> checks[] = {{m_edAETitle, CheckAETitle(m_edAETitle->text())},
                                                     {m_edPort, CheckPort(m_edPort->text(), port)}};
    for (const auto& [edit, refusal] : checks) {
        if (refusal.isEmpty()) continue;
        UiShell().ShowWarning(this, refusal);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    return true;
}

void MCPPNetworkSetup::OnOK()
{
    if (m_bBusy) return;
    m_strAETitle = m_edAETitle->text();
    // Here the call serves to set m_nPort from the text; its refusal is not looked at, because
    // Validate has already dealt with it.
    CheckPort(m_edPort->text(), m_nPort);
    m_bAsyncStore = m_chkAsyncStore->isChecked() ? 1 : 0;
    m_bAsyncMove = m_chkAsyncMove->isChecked() ? 1 : 0;
    m_bAcceptKnownNodesOnly = m_chkKnownNodesOnly->isChecked() ? 1 : 0;
    // The warning only informs: the settings are stored whichever port was chosen.
    if (const QString warning = PrivilegedPortWarning(m_nPort); !warning.isEmpty()) UiShell().ShowWarning(this, warning);

    if (g_pUserOptions) {
        g_pUserOptions->m_bUseAsynchronousCStore = m_bAsyncStore == 1;
        g_pUserOptions->m_bUseAsynchronousCMove = m_bAsyncMove == 1;
    }
    MCProfile& profile = AppShell().GetProfile();
    profile.WriteProfileString(kNetwork, QStringLiteral("Client AE Title"), m_strAETitle);
    profile.WriteProfileInt(kNetwork, QStringLiteral("Client Port"), m_nPort);
    profile.WriteProfileInt(kNetwork, QStringLiteral("Accept Known Nodes Only"), m_bAcceptKnownNodesOnly);
    // Entry n goes to the key numbered n + 1, matching what LoadServers reads, so the order of the
    // list survives.
    const QStringList values = m_servers.Values();
    for (int n = 0; n < values.size(); ++n)
        profile.WriteProfileString(kNetwork, QStringLiteral("Server%1").arg(n + 1), values[n]);
    // Both calls follow the writes, so that anything they read from the profile is already the new
    // value.
    AppShell().StartNetwork();
    AppShell().LoadServerList();
}

// ---------------------------------------------------------------------------------------------
MCNetworkSetupSheet::MCNetworkSetupSheet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("DICOM Network"));
    m_tabs = new QTabWidget(this);
    // The page needs no parent here, because addTab hands it to the tab widget, which deletes it
    // with the dialog.
    m_page = new MCPPNetworkSetup;
    m_tabs->addTab(m_page, QStringLiteral("Network Setup"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QString::number(IDOK));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QString::number(IDCANCEL));
    // The accepted signal goes to this class's own accept, which can refuse to close; Cancel goes
    // straight to reject and stores nothing from the page.
    connect(buttons, &QDialogButtonBox::accepted, this, &MCNetworkSetupSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_tabs);
    outer->addWidget(buttons);
}

int MCNetworkSetupSheet::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCNetworkSetupSheet::accept()
{
    // A page that was not shown holds no input from the user, so it is neither checked nor written
    // to the profile.
    if (m_page->WasShown()) {
        // Returning here keeps the dialog open, with the focus on the refused field.
        if (!m_page->Validate()) return;
        m_page->OnOK();
    }
    QDialog::accept();
}

void VLRegisterNetworkSetup()
{
    AppShell().RegisterCommand(vlshell::kCmdNetworkSetup, [] {
        // Each command builds a new sheet, so list changes dropped with Cancel do not turn up at
        // the next opening.
        MCNetworkSetupSheet sheet(VLFrameWindow());
        sheet.DoModal();
    });
}
