// Options > Network Setup...: the node list's insert, edit, delete and moves, the eight-node
// limit, the refused titles, hosts and ports, OK restarting the listener (reached by echoscu),
// Cancel keeping all but the asynchronous switches, and the page's echo with the typed title.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "app/mainframe.h"
#include "support/netappfixture.h"
#include "app/base/shellcommands.h"
#include "app/base/sysinfo.h"
#include "net/netpeers.h"
#include "net/socket.h"
#include "net/ui/dlginsertserver.h"
#include "net/ui/ppnetworksetup.h"
#include "support/qtapptest.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "ui/uishell.h"

namespace {

// What a closed port on the loopback gives: no node listens there.
const QString kClosedPort =
    QStringLiteral("Failed operation: I cannot connect (%1)    ").arg(WinsockErrorText(10061));

// The messages of the page and its dialogs, taken instead of shown.
class RecordingShell : public MCUiShell {
public:
    // The overrides return at once, so a click that ends in a message needs no modal driver. The
    // prefix lets a test check the kind of message along with its text.
    void ShowWarning(QWidget*, const QString& text) override { messages << "warning: " + text; }
    void ShowError(QWidget*, const QString& text) override { messages << "error: " + text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << "information: " + text; }
    // Grows over the whole test, whichever dialog the message came from. A test that compares the
    // whole list after an earlier message has to clear it first.
    QStringList messages;
};

// Fills the insert dialog that opens next and presses OK (or Cancel), noting what it showed.
std::function<void(QWidget*)> FillNode(const QString& ae, const QString& host, const QString& port, bool ok = true,
                                       QStringList* shown = nullptr)
{
    // The strings are captured by copy because the handler runs later, when the arguments of
    // FillNode are gone. Only the pointer shown is copied, so its list must outlive the dialog.
    return [=](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgInsertServer*>(w);
        // A failed ASSERT leaves only this handler; the test itself goes on.
        ASSERT_NE(dialog, nullptr);
        // Read before the lines below overwrite the fields, so it holds what the dialog was opened
        // with.
        if (shown) *shown = {dialog->m_edAETitle->text(), dialog->m_edHost->text(), dialog->m_edPort->text()};
        dialog->m_edAETitle->setText(ae);
        dialog->m_edHost->setText(host);
        dialog->m_edPort->setText(port);
        // Buttons carry their dialog id in decimal as object name: "1" is IDOK and "2" is
        // IDCANCEL.
        QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "1" : "2"), Qt::LeftButton);
    };
}

// Opens the sheet with show() instead of a modal loop, so a test can work on the page step by step
// from its own code. Messages go to m_shell; only dialogs that the page itself opens need a
// ModalDriver.
class NetworkSetupPage : public apptest::NetAppFixture {
protected:
    void SetUp() override
    {
        NetAppFixture::SetUp();
        SetUiShell(&m_shell);
    }
    void TearDown() override
    {
        // The sheet is destroyed while the shell and the base fixture's state still exist. The
        // shell pointer is then cleared, because m_shell dies with the fixture object.
        m_sheet.reset();
        SetUiShell(nullptr);
        NetAppFixture::TearDown();
    }
    void SetServers(const QStringList& values)
    {
        // The first value goes to Server1, the next to Server2 and so on. Call this before Open(),
        // as the rows are expected to come from these values.
        for (int n = 0; n < values.size(); ++n)
            theApp.GetProfile().WriteProfileString("Network", QString("Server%1").arg(n + 1), values[n]);
    }
    MCPPNetworkSetup* Open()
    {
        // The new sheet is built before the assignment destroys the previous one. The page
        // returned belongs to m_sheet, so a pointer from an earlier Open() is dead after the next
        // call.
        m_sheet = std::make_unique<MCNetworkSetupSheet>();
        m_sheet->show();
        // Select() clicks at a row's position on the screen, so the pending show and layout events
        // are handled first.
        QApplication::processEvents();
        return m_sheet->m_page;
    }
    // The rows as "AE host port", after checking the running numbers.
    QStringList Rows() const
    {
        QStringList rows;
        MCListCtrl* list = m_sheet->m_page->m_list;
        for (int r = 0; r < list->GetItemCount(); ++r) {
            // Column 0 is checked here and left out of the result: a row "1", "A", "h1", "1"
            // becomes "A h1 1". An insert, move or delete that failed to renumber the rows is thus
            // reported by each test that calls Rows().
            EXPECT_EQ(list->GetItemText(r, 0), QString::number(r + 1));
            rows << QStringList{list->GetItemText(r, 1), list->GetItemText(r, 2), list->GetItemText(r, 3)}.join(' ');
        }
        return rows;
    }
    void Select(int row)
    {
        MCListCtrl* list = m_sheet->m_page->m_list;
        // A real click on the viewport runs the same selection handling as a user's. The row must
        // exist, since topLevelItem() gives null past the end.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->topLevelItem(row)).center());
    }
    void Click(int id) { QTest::mouseClick(m_sheet->findChild<QPushButton*>(QString::number(id)), Qt::LeftButton); }
    void Move(int command)
    {
        // trigger() does nothing on a disabled action. A move that is greyed out and one that is
        // carried out without effect therefore look the same to the tests.
        m_sheet->m_page->m_wndMoveBar->findChild<QAction*>(QString::number(command))->trigger();
    }
    // The tests use 1003 for the page's own AE title and 1004 for its port.
    QLineEdit* Edit(int id) const { return m_sheet->findChild<QLineEdit*>(QString::number(id)); }
    // The section "Network" as the profile's file holds it.
    QMap<QString, QString> NetworkSection()
    {
        // Without the flush the file could lack values that the profile still holds in memory.
        theApp.GetProfile().Flush();
        QFile file(theApp.GetProfile().FileName());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QMap<QString, QString> keys;
        bool inSection = false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            // Each section header switches the flag, so keys of other sections are passed over.
            // Only the key is percent-decoded: a line Client%20Port=11112 gives the key "Client
            // Port" with the value "11112". The value starts after the first '=' and may contain
            // more of them.
            if (line.startsWith('[')) inSection = line.trimmed() == "[Network]";
            else if (inSection && line.contains('='))
                keys[QUrl::fromPercentEncoding(line.left(line.indexOf('=')))] =
                    QString::fromUtf8(line.mid(line.indexOf('=') + 1));
        }
        return keys;
    }
    // echoscu's exit code, our responder answering on this thread meanwhile.
    static int Echoscu(const QStringList& args)
    {
        // The option -to limits echoscu's wait for the connection to 10 seconds. An exit code of 0
        // means the echo succeeded; the tests take other codes as refused or not reachable.
        return nettest::RunToolPumping("echoscu", args + QStringList{"-to", "10"}, 20000).exitCode;
    }

    // Declared before m_sheet so that it is destroyed after it: members go in reverse order.
    RecordingShell m_shell;
    std::unique_ptr<MCNetworkSetupSheet> m_sheet;
};

}  // namespace

TEST_F(NetworkSetupPage, NodesAreInsertedEditedDeletedAndMoved)
{
    // The second value lacks its port: it is not shown, and OK leaves it out.
    SetLocal("SETUPAE", nettest::FreeLoopbackPort());
    SetServers({"/A /h1 /1", "/B /h2", "/C /h3 /3"});
    MCPPNetworkSetup* page = Open();
    // C comes from Server3 but is row 2: the skipped value leaves no gap in the running numbers,
    // which Rows() checks.
    EXPECT_EQ(Rows(), QStringList({"A h1 1", "C h3 3"}));
    // Nothing is selected after opening, so delete (1087), edit (1361) and echo (1698) have no row
    // to work on.
    for (int id : {1087, 1361, 1698}) EXPECT_FALSE(m_sheet->findChild<QPushButton*>(QString::number(id))->isEnabled());
    {
        // The handlers are queued before the clicks because a click on Insert returns only when
        // its dialog has closed. They are used in order, and the third presses Cancel, so X must
        // not appear among the rows.
        vltest::ModalDriver driver({FillNode("D", "h4", "104"), FillNode("E", "h5", "105"), FillNode("X", "hx", "9", false)});
        Click(1133);
        Click(1133);
        Click(1133);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(Rows(), QStringList({"A h1 1", "C h3 3", "D h4 104", "E h5 105"}));

    // Each entry starts from the order the one before left, so entries cannot be reordered or
    // dropped alone. From A C D E, moving row 1 last gives A D E C; the four edge moves change
    // nothing; then row 2 (E) goes first, row 0 (E) goes down, and row 2 (E) goes up, which ends
    // in A D E C.
    const struct {
        int row;
        int command;
        int selected;   // -1: nothing moved, the order stays
        QStringList after;
    } moves[] = {
        {1, vlshell::kCmdMoveLast, 3, {"A h1 1", "D h4 104", "E h5 105", "C h3 3"}},
        {0, vlshell::kCmdMoveUp, -1, {}},
        {0, vlshell::kCmdMoveFirst, -1, {}},
        {3, vlshell::kCmdMoveDown, -1, {}},
        {3, vlshell::kCmdMoveLast, -1, {}},
        {2, vlshell::kCmdMoveFirst, 0, {"E h5 105", "A h1 1", "D h4 104", "C h3 3"}},
        {0, vlshell::kCmdMoveDown, 1, {"A h1 1", "E h5 105", "D h4 104", "C h3 3"}},
        {2, vlshell::kCmdMoveUp, 1, {"A h1 1", "D h4 104", "E h5 105", "C h3 3"}},
    };
    for (const auto& m : moves) {
        // The entries with -1 have no order of their own; they are compared with this one.
        const QStringList before = Rows();
        Select(m.row);
        Move(m.command);
        EXPECT_EQ(Rows(), m.selected < 0 ? before : m.after) << m.row << " " << m.command;
        // The selection follows the moved node to its new row, or stays where it was if nothing
        // moved.
        EXPECT_EQ(page->SelectedRow(), m.selected < 0 ? m.row : m.selected) << m.row << " " << m.command;
    }

    // Edit shows the node, OK stores the change, Cancel keeps it.
    QStringList shown;
    {
        vltest::ModalDriver driver({FillNode("E2", "h6", "106", true, &shown), FillNode("Z", "hz", "1", false)});
        // Row 2 is E after the moves. Selecting it again before the second Edit keeps the test
        // independent of whether the selection survives an edit.
        Select(2);
        Click(1361);
        Select(2);
        Click(1361);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(shown, QStringList({"E", "h5", "105"}));
    EXPECT_EQ(Rows(), QStringList({"A h1 1", "D h4 104", "E2 h6 106", "C h3 3"}));

    // Deleting the last row selects the new last row.
    Select(3);
    Click(1087);
    EXPECT_EQ(Rows(), QStringList({"A h1 1", "D h4 104", "E2 h6 106"}));
    EXPECT_EQ(page->SelectedRow(), 2);
    // The other case of the selection rule: deleting row 0 keeps index 0, which is now D, whereas
    // deleting row 3 of four moved the selection to row 2.
    Select(0);
    Click(1087);
    EXPECT_EQ(Rows(), QStringList({"D h4 104", "E2 h6 106"}));
    EXPECT_EQ(page->SelectedRow(), 0);

    Click(IDOK);
    EXPECT_FALSE(m_sheet->isVisible());
    const QMap<QString, QString> network = NetworkSection();
    // OK writes all eight keys, with an empty value for each unused place. Server3 held "/C /h3
    // /3" at the start, so if it were not blanked the deleted node would come back. The default
    // "missing" tells an absent key from an empty one.
    const QString expected[8] = {"/D /h4 /104", "/E2 /h6 /106", "", "", "", "", "", ""};
    for (int n = 0; n < 8; ++n) EXPECT_EQ(network.value(QString("Server%1").arg(n + 1), "missing"), expected[n]) << n;
    // OK brings the table in memory up to date as well. It counts from 0, so index 1 is Server2
    // and index 2 is the first blank place.
    EXPECT_EQ(theApp.RemoteServerTable[1].m_strAETitle, "E2");
    EXPECT_EQ(theApp.RemoteServerTable[1].m_nPort, 106);
    EXPECT_TRUE(theApp.RemoteServerTable[2].m_strAETitle.isEmpty());
}

TEST_F(NetworkSetupPage, DeletingTheOnlyRowLeavesAnEmptyListAndEchoNeedsATitle)
{
    SetServers({"/ONLY /h /1", "/NEXT /h /2"});
    MCPPNetworkSetup* page = Open();
    auto* echo = m_sheet->findChild<QPushButton*>("1698");
    // The echo's rule is applied when the selection changes, not when the title does.
    Edit(1003)->clear();
    Select(0);
    // Edit needs only a selected row, while echo also needs a title in field 1003.
    EXPECT_TRUE(m_sheet->findChild<QPushButton*>("1361")->isEnabled());
    EXPECT_FALSE(echo->isEnabled());
    Edit(1003)->setText("TYPED");
    EXPECT_FALSE(echo->isEnabled());
    Select(1);
    // The same title as two lines above; only the new selection made the page apply the rule
    // again.
    EXPECT_TRUE(echo->isEnabled());
    Click(1087);
    Select(0);
    Click(1087);
    EXPECT_EQ(Rows(), QStringList());
    // -1 stands for no selection, and the three buttons are disabled again as on an empty page.
    EXPECT_EQ(page->SelectedRow(), -1);
    for (int id : {1087, 1361, 1698}) EXPECT_FALSE(m_sheet->findChild<QPushButton*>(QString::number(id))->isEnabled());
}

TEST_F(NetworkSetupPage, EightNodesShowTheLimitAndOpenNoDialog)
{
    QStringList values;
    for (int n = 1; n <= 8; ++n) values << QString("/S%1 /127.0.0.1 /%1").arg(n);
    SetServers(values);
    Open();
    SetUiShell(nullptr);   // the real message box, answered as a user would
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The message box blocks inside the click, so its handler has to be waiting before
    // Click(1133).
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr) << "a dialog other than the message opened";
        text = box->text();
        icon = box->icon();
        box->accept();
    }});
    Click(1133);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(text, "The program supports up to eight servers.\nPlease remove a server before add a new one.    ");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(Rows().size(), 8);
}

TEST_F(NetworkSetupPage, InsertDialogRefusesNodesTheProfileCouldNotGiveBack)
{
    // Bad input is stopped in two stages. An empty field, or a port that is 0 or no number, keeps
    // OK disabled; a bad title or host, or a port such as -104 or 65536, is refused with a warning
    // when OK is pressed. The accepted rows include the limits: 16 characters, port 1 and port
    // 65535. A space must be refused because it separates the parts of the stored "/title /host
    // /port".
    const struct {
        const char* ae;
        const char* host;
        const char* port;
        bool okEnabled;
        const char* refused;   // the start of the warning; null: accepted
    } cases[] = {
        {"PACS", "127.0.0.1", "104", true, nullptr},
        {"ABCDEFGHIJKLMNOP", "pacs.example.org", "65535", true, nullptr},
        {"P", "h", "1", true, nullptr},
        {"MY PACS", "h", "104", true, "The AE title"},
        {"MY\\PACS", "h", "104", true, "The AE title"},
        {"R\xC3\x96NTGEN", "h", "104", true, "The AE title"},
        {"PACS", "pacs host", "104", true, "Please enter a host"},
        {"PACS", "h", "65536", true, "Please enter a port"},
        {"PACS", "h", "-104", true, "Please enter a port"},
        {"PACS", "h", "0", false, nullptr},
        {"PACS", "h", "abc", false, nullptr},
        {"", "h", "104", false, nullptr},
        {"PACS", "", "104", false, nullptr},
    };
    for (const auto& c : cases) {
        // The list is cleared for each case because the checks below count exactly one message or
        // none.
        m_shell.messages.clear();
        MCDlgInsertServer dialog;
        dialog.show();
        // The table holds UTF-8 bytes, and one title has a letter outside ASCII that takes two of
        // them.
        dialog.m_edAETitle->setText(QString::fromUtf8(c.ae));
        dialog.m_edHost->setText(c.host);
        dialog.m_edPort->setText(c.port);
        auto* ok = dialog.findChild<QPushButton*>("1");
        EXPECT_EQ(ok->isEnabled(), c.okEnabled) << c.ae << " " << c.host << " " << c.port;
        if (!c.okEnabled) continue;
        QTest::mouseClick(ok, Qt::LeftButton);
        if (c.refused) {
            ASSERT_EQ(m_shell.messages.size(), 1) << c.ae << " " << c.host << " " << c.port;
            EXPECT_TRUE(m_shell.messages[0].startsWith(QString("warning: ") + c.refused)) << m_shell.messages[0].toStdString();
            // A refusal leaves the dialog open, so the user can correct the entry.
            EXPECT_TRUE(dialog.isVisible());
        } else {
            EXPECT_EQ(m_shell.messages, QStringList()) << c.ae;
            // The dialog was opened with show(), so its outcome is read from result() and from the
            // members a caller would use.
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.ae;
            EXPECT_EQ(dialog.m_strAETitle, QString::fromUtf8(c.ae));
            EXPECT_EQ(dialog.m_strHost, c.host);
            EXPECT_EQ(dialog.m_nPort, QByteArray(c.port).toInt());
        }
    }
    // A 17th character cannot be typed.
    MCDlgInsertServer dialog;
    dialog.show();
    // The seventeenth letter, Q, is dropped and A to P stay.
    QTest::keyClicks(dialog.m_edAETitle, "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(dialog.m_edAETitle->text(), "ABCDEFGHIJKLMNOP");
}

TEST_F(NetworkSetupPage, PageRefusesAnUnusableOwnTitleOrPortAndStoresNothing)
{
    SetLocal("SETUPAE", 11112);
    Open();
    const struct {
        const char* ae;
        const char* port;
        const char* refused;
    } cases[] = {{"MY AE", "11112", "The AE title"}, {"", "11112", "The AE title"}, {"SETUPAE", "70000", "Please enter a port"},
                 {"SETUPAE", "0", "Please enter a port"}, {"SETUPAE", "port", "Please enter a port"}};
    // Both fields are set in each case, so nothing carries over from the one before. All cases use
    // the same sheet, which works only because a refused OK leaves it open.
    for (const auto& c : cases) {
        m_shell.messages.clear();
        Edit(1003)->setText(c.ae);
        Edit(1004)->setText(c.port);
        Click(IDOK);
        EXPECT_TRUE(m_sheet->isVisible()) << c.ae << " " << c.port;
        // One press gives one message, even though the page has two fields to check.
        ASSERT_EQ(m_shell.messages.size(), 1);
        EXPECT_TRUE(m_shell.messages[0].startsWith(QString("warning: ") + c.refused)) << m_shell.messages[0].toStdString();
    }
    EXPECT_EQ(NetworkSection().value("Client Port"), "11112");
    // An accepted OK writes all eight Server keys, blank ones included. That Server1 is absent
    // shows that the refused ones did not get as far as writing.
    EXPECT_FALSE(NetworkSection().contains("Server1"));
    EXPECT_FALSE(theApp.m_listener.IsListening());
}

TEST_F(NetworkSetupPage, OkRestartsTheListenerOnTheNewPortWithTheResponderSwitch)
{
    VL_REQUIRE_TOOL("echoscu");
    const int oldPort = nettest::FreeLoopbackPort();
    SetLocal("SETUPAE", oldPort);
    // ECHOSCU is the calling title echoscu uses when no -aet is given, so the calls below without
    // that option come from a known node.
    SetServers({"/ECHOSCU /127.0.0.1 /104"});
    theApp.StartNetwork();
    theApp.LoadServerList();
    // Proves that the old port answers before the change; without this the later failure on that
    // port would mean nothing.
    ASSERT_EQ(Echoscu({"-aec", "SETUPAE", "127.0.0.1", QString::number(oldPort)}), 0);

    const int newPort = nettest::FreeLoopbackPort();
    ASSERT_NE(newPort, oldPort);
    MCPPNetworkSetup* page = Open();
    // The switch has to be on here for the refusal of STRANGER below to be a test of it.
    EXPECT_TRUE(page->m_chkKnownNodesOnly->isChecked());
    Edit(1004)->setText(QString::number(newPort));
    Click(IDOK);
    ASSERT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(m_shell.messages, QStringList());
    EXPECT_EQ(NetworkSection().value("Client Port"), QString::number(newPort));
    EXPECT_EQ(NetworkSection().value("Accept Known Nodes Only"), "1");
    EXPECT_EQ(Echoscu({"-aec", "SETUPAE", "127.0.0.1", QString::number(newPort)}), 0);
    // The listener must have moved, not been joined by a second one: the new port answers and the
    // old one does not.
    EXPECT_NE(Echoscu({"-aec", "SETUPAE", "127.0.0.1", QString::number(oldPort)}), 0) << "the old port still answers";
    EXPECT_NE(Echoscu({"-aet", "STRANGER", "-aec", "SETUPAE", "127.0.0.1", QString::number(newPort)}), 0);

    // The switch off and a new title: an unknown caller is answered as the new title.
    page = Open();
    // The page belongs to a second sheet, as Open() destroyed the first. The box starts ticked,
    // because the first OK stored "1", so one click turns the switch off.
    page->m_chkKnownNodesOnly->click();
    Edit(1003)->setText("SETUPAE2");
    Click(IDOK);
    EXPECT_EQ(NetworkSection().value("Accept Known Nodes Only"), "0");
    EXPECT_EQ(NetworkSection().value("Client AE Title"), "SETUPAE2");
    EXPECT_EQ(theApp.GetClientAETitle(), "SETUPAE2");
    // The same caller on the same port was refused above; the switch and the called title are what
    // changed.
    EXPECT_EQ(Echoscu({"-aet", "STRANGER", "-aec", "SETUPAE2", "127.0.0.1", QString::number(newPort)}), 0);
}

TEST_F(NetworkSetupPage, CancelKeepsEverythingButTheAsynchronousSwitches)
{
    SetLocal("SETUPAE", 11112);
    SetServers({"/A /h1 /1"});
    theApp.LoadServerList();
    // Values still waiting in memory are written out first, so that they do not look like a change
    // made by Cancel when the bytes are compared.
    theApp.GetProfile().Flush();
    const QByteArray before = vltest::ReadFileBytes(theApp.GetProfile().FileName());
    // click() toggles, so the expectations below hold only if both switches start on.
    ASSERT_TRUE(g_pUserOptions->m_bUseAsynchronousCStore && g_pUserOptions->m_bUseAsynchronousCMove);

    MCPPNetworkSetup* page = Open();
    page->m_chkAsyncMove->click();
    EXPECT_FALSE(g_pUserOptions->m_bUseAsynchronousCMove) << "the switch applies at the click";
    page->m_chkKnownNodesOnly->click();
    Edit(1003)->setText("OTHER");
    Edit(1004)->setText("11113");
    {
        vltest::ModalDriver driver({FillNode("NEW", "h", "5")});
        Click(1133);
        EXPECT_TRUE(driver.Done());
    }
    Select(0);
    // Row 0 is A, which leaves NEW as the only row. Cancel thus has both an insert and a delete to
    // discard.
    Click(1087);
    Click(IDCANCEL);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_FALSE(g_pUserOptions->m_bUseAsynchronousCMove);
    EXPECT_TRUE(g_pUserOptions->m_bUseAsynchronousCStore);
    // Anything Cancel had written to the profile would reach the file here and show in the
    // comparison.
    theApp.GetProfile().Flush();
    EXPECT_EQ(vltest::ReadFileBytes(theApp.GetProfile().FileName()), before);
    // The table still holds what LoadServerList() read: A in the first place and nothing in the
    // second.
    EXPECT_EQ(theApp.RemoteServerTable[0].m_strAETitle, "A");
    EXPECT_TRUE(theApp.RemoteServerTable[1].m_strAETitle.isEmpty());
    EXPECT_FALSE(theApp.m_listener.IsListening());

    // Unticked at the click, ticked again at the click.
    page = Open();
    // The new page shows the switch as it was left, so Cancel did not put it back.
    EXPECT_FALSE(page->m_chkAsyncMove->isChecked());
    page->m_chkAsyncMove->click();
    page->m_chkAsyncStore->click();
    // The sheet is still open and OK has not been pressed; both options have already changed, one
    // on and one off.
    EXPECT_TRUE(g_pUserOptions->m_bUseAsynchronousCMove);
    EXPECT_FALSE(g_pUserOptions->m_bUseAsynchronousCStore);
}

TEST_F(NetworkSetupPage, EchoCallsWithTheTitleTypedOnThePage)
{
    VL_REQUIRE_TOOL("storescp");
    nettest::PeerProcess peer;
    ASSERT_TRUE(peer.Start("storescp", [&](const QList<int>& ports) {
        // With -d storescp logs each association, including the caller's title, which is read back
        // below. The port comes from the helper.
        return QStringList{"-d", "-aet", "PEERAE", "-od", peer.dir.path(), QString::number(ports[0])};
    })) << peer.Failure().toStdString();
    const int port = peer.port;
    SetLocal("STOREDAE", 11112);
    // Both nodes use the loopback, but nothing listens on the second one's port.
    SetServers({QString("/PEERAE /127.0.0.1 /%1").arg(port),
                QString("/NOBODY /127.0.0.1 /%1").arg(nettest::FreeLoopbackPort())});
    Open();
    // The typed title differs from the stored STOREDAE, so the peer's log tells which of the two
    // was sent.
    Edit(1003)->setText("TYPEDAE");
    Select(0);
    Click(1698);
    EXPECT_EQ(m_shell.messages, QStringList{"information: Successful operation    "});
    // The log comes from another process and may arrive after the echo has returned, so it is
    // waited for. Only then does the absence of STOREDAE mean anything.
    EXPECT_TRUE(QTest::qWaitFor([&] { return peer.Output().contains("Calling Application Name:    TYPEDAE"); }, 5000))
        << peer.Output().toStdString();
    EXPECT_FALSE(peer.Output().contains("STOREDAE"));

    m_shell.messages.clear();
    Select(1);
    Click(1698);
    EXPECT_EQ(m_shell.messages, QStringList{"error: " + kClosedPort});
    // The echo stores nothing.
    EXPECT_EQ(NetworkSection().value("Client AE Title"), "STOREDAE");
}

TEST_F(NetworkSetupPage, CommandOpensTheSheetAndScreenshots)
{
    ASSERT_TRUE(m_frame->LoadFrame());
    // Registered before the state is asked for and the command is sent.
    VLRegisterNetworkSetup();
    EXPECT_TRUE(m_frame->Commands().QueryState(vlshell::kCmdNetworkSetup).m_bEnabled);
    QString title;
    int pages = 0;
    // The command shows the sheet modally, so SendCommand() returns only after this handler has
    // rejected it.
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* sheet = qobject_cast<MCNetworkSetupSheet*>(w);
        ASSERT_NE(sheet, nullptr);
        title = sheet->windowTitle();
        pages = sheet->m_tabs->count();
        sheet->reject();
    }});
    EXPECT_TRUE(m_frame->SendCommand(vlshell::kCmdNetworkSetup));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, "DICOM Network");
    EXPECT_EQ(pages, 1);

    SetServers({"/CONQUESTSRV1 /127.0.0.1 /5678", "/ORTHANC /pacs.example.org /4242", "/ARCHIVE /10.1.2.3 /104"});
    Open();
    EXPECT_EQ(m_sheet->m_page->m_wndMoveBar->findChild<QAction*>("33291")->toolTip(), "Move element in first position");
    EXPECT_EQ(m_sheet->m_page->m_wndMoveBar->findChild<QAction*>("33293")->toolTip(), "Move element in last position");
    Select(1);
    QApplication::processEvents();
    const QString shots = vltest::SourceDir() + "/build/main/screenshots";
    QDir().mkpath(shots);
    const QImage sheet = m_sheet->grab().toImage();
    // The copy in the test's own folder must succeed. The one in the build tree is for looking at,
    // and a failure to save it goes unnoticed.
    ASSERT_TRUE(sheet.save(m_dir.file("net_setup.png")));
    sheet.save(shots + "/net_setup.png");

    MCDlgInsertServer dialog;
    dialog.m_strAETitle = "ORTHANC";
    dialog.m_strHost = "pacs.example.org";
    dialog.m_nPort = 4242;
    // DoModal() blocks, so the members and this handler are set before it. The handler lets the
    // dialog lay itself out, takes the picture and rejects, which DoModal() reports as IDCANCEL.
    vltest::ModalDriver shot({[&](QWidget* w) {
        QApplication::processEvents();
        const QImage image = w->grab().toImage();
        EXPECT_TRUE(image.save(m_dir.file("net_insert_server.png")));
        image.save(shots + "/net_insert_server.png");
        static_cast<QDialog*>(w)->reject();
    }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(shot.Done());
    EXPECT_FALSE(QImage(m_dir.file("net_insert_server.png")).isNull());
}

// "IP Address :" names the host's addresses: every adapter's, an adapter without one (shown by the
// adapter list as 0.0.0.0) giving none.
TEST(NetworkSetupAddresses, EveryAdapterAddressButNone)
{
    // Each pair is an address and its mask.
    auto adapter = [](std::vector<std::pair<QByteArray, QByteArray>> addresses) {
        MCAdapterInfo a;
        a.m_description = "eth";
        a.m_addresses = std::move(addresses);
        return a;
    };
    const struct {
        const char* label;
        std::vector<MCAdapterInfo> adapters;
        QString shown;
    } cases[] = {
        {"no adapter", {}, ""},
        {"first adapter without address",
         {adapter({{"0.0.0.0", "0.0.0.0"}}), adapter({{"10.1.2.3", "255.0.0.0"}})},
         "10.1.2.3"},
        {"two adapters, one with two addresses",
         {adapter({{"192.168.7.9", "255.255.255.0"}}), adapter({{"10.1.2.3", "255.0.0.0"}, {"10.9.9.9", "255.0.0.0"}})},
         "192.168.7.9, 10.1.2.3, 10.9.9.9"},
        {"an address twice", {adapter({{"10.1.2.3", "255.0.0.0"}}), adapter({{"10.1.2.3", "255.0.0.0"}})}, "10.1.2.3"},
        {"only adapters without address", {adapter({{"0.0.0.0", "0.0.0.0"}})}, ""},
    };
    for (const auto& c : cases) {
        CSysInfo info;
        // The adapters are set by hand, so the result does not depend on the machine running the
        // test.
        info.m_adapters = c.adapters;
        EXPECT_EQ(MCPPNetworkSetup::HostAddressText(info), c.shown) << c.label;
    }
}

TEST_F(NetworkSetupPage, IpAddressShowsTheHostsAddresses)
{
    QStringList host;
    // The expected list is taken from Qt: IPv4 only, no loopback, each address once.
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !host.contains(a.toString()))
            host << a.toString();
    Open();
    // On a host without addresses the label is empty. Without SkipEmptyParts that would give one
    // empty entry instead of none.
    const QStringList shown = m_sheet->m_page->m_lblIPAddress->text().split(", ", Qt::SkipEmptyParts);
    EXPECT_FALSE(shown.contains("0.0.0.0"));
    // Compared as sets, because Qt and the adapter list need not agree on the order.
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), QSet<QString>(host.begin(), host.end()))
        << shown.join(' ').toStdString() << " / " << host.join(' ').toStdString();
}
