// The destination picker over the remote server table, its C-ECHO against dcmtk's storescp, and
// the transfer window's Cancel; each dialog's picture checked for content.
#include "net/ui/dlgselectcstorescp.h"
#include "net/ui/dlgtransferfiles.h"

#include "app/base/profile.h"
#include "support/shellfixture.h"
#include "app/varlodicomapp.h"
#include "net/netpeers.h"
#include "net/socket.h"
#include "support/qtapptest.h"
#include "ui/smallcontrols.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

// What a closed port on the loopback gives: no node listens there.
const QString kClosedPort =
    QStringLiteral("Failed operation: I cannot connect (%1)    ").arg(WinsockErrorText(10061));

// A picture of the widget in the scratch folder; true when it shows more than one colour.
bool SavedPictureHasContent(QWidget* widget, const QString& path)
{
    // The picture is written and then read back from disk, so the colours counted are those of the
    // saved file and not of the widget in memory. A null grab or a failed save returns false
    // before any pixel is read.
    const QImage image = widget->grab().toImage();
    if (image.isNull() || !image.save(path)) return false;
    const QImage saved(path);
    QSet<QRgb> colours;
    // Every second pixel in both directions is enough: a 300 by 200 picture needs 150 * 100 =
    // 15000 reads.
    for (int y = 0; y < saved.height(); y += 2)
        for (int x = 0; x < saved.width(); x += 2) colours.insert(saved.pixel(x, y));
    // At least five different sampled colours are needed, so a blank window with a plain frame
    // around it does not pass.
    return colours.size() > 4;
}

// Fills the application's global server table with three nodes in a row, a gap at index 3 and one
// more node at index 4. The tests rely on those positions, since a node's index in the picker is
// also its index in the table.
class SelectCStoreScpTest : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        // The table is global and outlives a test, so each slot is emptied first; a leftover at
        // index 3 would close the gap and lengthen the list.
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = MCRemoteServer();
        theApp.RemoteServerTable[0] = {QStringLiteral("NODE1"), QStringLiteral("127.0.0.1"), 104};
        theApp.RemoteServerTable[1] = {QStringLiteral("NODE2"), QStringLiteral("localhost"), 11113};
        theApp.RemoteServerTable[2] = {QStringLiteral("NODE3"), QStringLiteral("127.0.0.1"), 4242};
        // An entry after an empty one is not offered.
        theApp.RemoteServerTable[4] = {QStringLiteral("HIDDEN"), QStringLiteral("127.0.0.1"), 1};
    }
    void TearDown() override
    {
        // Emptied again so that the nodes do not leak into other tests of the same program.
        for (MCRemoteServer& s : theApp.RemoteServerTable) s = MCRemoteServer();
        ShellFixture::TearDown();
    }
};

struct CurrentScpCase {
    const char* name;
    // Value put in the profile before the dialog opens.
    int stored;
    // Index the dialog must open on, both in the combo box and in the server table.
    int shown;
};

class CurrentScpOpening : public SelectCStoreScpTest, public testing::WithParamInterface<CurrentScpCase> {};

}  // namespace

TEST_P(CurrentScpOpening, ListsTheTableAndOpensOnTheStoredNode)
{
    // Written before the dialog is built, because the stored index decides the opening selection.
    theApp.GetProfile().WriteProfileInt(QStringLiteral("Network"), QStringLiteral("Current SCP"), GetParam().stored);
    MCDlgSelectCStoreSCP dlg;
    dlg.OnInitDialog();
    // The list ends at the empty slot 3, so the node at index 4 is not counted. Asserted because
    // the next line reads item 2.
    ASSERT_EQ(dlg.m_cmbAETitle->count(), 3);
    EXPECT_EQ(dlg.m_cmbAETitle->itemText(2), QStringLiteral("NODE3"));
    EXPECT_EQ(dlg.m_nServer, GetParam().shown);
    EXPECT_EQ(dlg.m_cmbAETitle->currentIndex(), GetParam().shown);
    const MCRemoteServer& node = theApp.RemoteServerTable[GetParam().shown];
    EXPECT_EQ(dlg.m_edHost->text(), node.m_strHost);
    EXPECT_EQ(dlg.m_edPort->text(), QString::number(node.m_nPort));
    EXPECT_TRUE(dlg.m_edHost->isReadOnly());
    EXPECT_FALSE(dlg.m_edPort->isEnabled());
}

// A stored index is kept only when it names a listed node. With three nodes 1 stays 1, while 3
// (the empty slot), -1 and 8 all fall back to the first node.
INSTANTIATE_TEST_SUITE_P(Stored, CurrentScpOpening,
                         testing::Values(CurrentScpCase{"second", 1, 1}, CurrentScpCase{"pastTheLastNode", 3, 0},
                                         CurrentScpCase{"negative", -1, 0}, CurrentScpCase{"pastTheTable", 8, 0}),
                         vltest::CaseName());

TEST_F(SelectCStoreScpTest, ChoosingTheThirdNodeAndOKStoresTwo)
{
    MCDlgSelectCStoreSCP dlg;
    dlg.OnInitDialog();
    // Changing the index must refresh both fields. NODE1 and NODE3 share a host, so it is the
    // port, 4242 against 104, that tells them apart.
    dlg.m_cmbAETitle->setCurrentIndex(2);
    EXPECT_EQ(dlg.m_edHost->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dlg.m_edPort->text(), QStringLiteral("4242"));
    dlg.show();
    EXPECT_TRUE(SavedPictureHasContent(&dlg, m_dir.file("selectcstorescp.png")));
    // The dialog's buttons are found by object name: "1" accepts and "2" rejects.
    dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // The default of -1 tells a missing entry from a stored 0.
    EXPECT_EQ(theApp.GetProfile().GetProfileInt(QStringLiteral("Network"), QStringLiteral("Current SCP"), -1), 2);
}

TEST_F(SelectCStoreScpTest, CancelStoresNothing)
{
    theApp.GetProfile().WriteProfileInt(QStringLiteral("Network"), QStringLiteral("Current SCP"), 1);
    MCDlgSelectCStoreSCP dlg;
    dlg.OnInitDialog();
    // The selection moves away from the stored 1, so a dialog that saved on selection or on Cancel
    // would leave 2 in the profile.
    dlg.m_cmbAETitle->setCurrentIndex(2);
    dlg.findChild<QPushButton*>(QStringLiteral("2"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(theApp.GetProfile().GetProfileInt(QStringLiteral("Network"), QStringLiteral("Current SCP"), -1), 1);
}

TEST_F(SelectCStoreScpTest, EchoReportsTheOutcomeOfAStorescpAndOfNoNode)
{
    VL_REQUIRE_TOOL(QStringLiteral("storescp"));
    auto peer = nettest::StartStorescp(QStringLiteral("NODE3"));
    // A failed check inside StartStorescp does not end this test by itself, so it stops here
    // before peer is dereferenced.
    ASSERT_FALSE(HasFailure());
    // Both ports are only known at run time and go into the table before the dialog reads it:
    // NODE3 gets the live peer, NODE1 a port with no listener.
    theApp.RemoteServerTable[2].m_nPort = peer->port;
    theApp.RemoteServerTable[0].m_nPort = nettest::FreeLoopbackPort();
    MCDlgSelectCStoreSCP dlg;
    dlg.OnInitDialog();
    dlg.show();
    // Must exist before the first click: a modal message box would otherwise hold click() until
    // someone answered it. It keeps the texts and icons in the order the boxes appeared.
    vltest::MessageBoxAnswerer answers;
    dlg.m_cmbAETitle->setCurrentIndex(2);
    dlg.m_btnEcho->click();
    dlg.m_cmbAETitle->setCurrentIndex(0);
    dlg.m_btnEcho->click();
    // One box per click; asserted because the lines below index both entries.
    ASSERT_EQ(answers.texts.size(), 2);
    EXPECT_EQ(answers.texts[0], QStringLiteral("Successful operation    "));
    EXPECT_EQ(answers.icons[0], QMessageBox::Information);
    EXPECT_EQ(answers.texts[1], kClosedPort);
    EXPECT_EQ(answers.icons[1], QMessageBox::Critical);
}

TEST(TransferFilesDialog, CancelShowsPleaseWaitOnTheDisabledButtonAndKeepsTheWindow)
{
    vltest::ScratchDir dir;
    MCDlgTransferFiles dlg;
    // Range, position and texts are set before the window exists, so Create has to carry them over
    // to the controls.
    dlg.m_progressSeries.SetRange32(0, 2);
    dlg.m_progressSeries.SetPos(1);
    dlg.m_strSeriesText = QStringLiteral("Sending series 1 from 2...");
    dlg.m_strFileText = QStringLiteral("Sending file 2 from 3...");
    dlg.Create(nullptr);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Transfer Files"));
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1580"))->text(), dlg.m_strSeriesText);
    EXPECT_EQ(dlg.findChild<QLabel*>(QStringLiteral("1442"))->text(), dlg.m_strFileText);
    EXPECT_TRUE(SavedPictureHasContent(&dlg, dir.file("transferfiles.png")));
    QTest::mouseClick(dlg.GetCancelButton(), Qt::LeftButton);
    // The click only raises this flag and changes the button; the window stays up.
    EXPECT_EQ(dlg.m_bCancel, 1);
    EXPECT_EQ(dlg.GetCancelButton()->text(), QStringLiteral("Please Wait..."));
    EXPECT_FALSE(dlg.GetCancelButton()->isEnabled());
    // Escape and the close box do not end the window: the transfer's loop does.
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    // The close request above was refused, so the window has to be taken down explicitly.
    dlg.DestroyWindow();
}
