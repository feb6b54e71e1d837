// The network log window: its title and text from the log store, Refresh, Copy to clipboard,
// and opening it from a Network Status row of the main frame.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "net/netlog.h"
#include "net/ui/dlgnetworkmessage.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"

namespace {

// Gives null when the window holds no text box of that object name, which is why the modal driver
// in the last test checks the result before it reads the text.
QPlainTextEdit* Edit(QWidget* dialog)
{
    return dialog->findChild<QPlainTextEdit*>("1715");
}

// The assertion's return leaves only this function, so after a missing button the calling test
// still runs on with its own checks.
void Click(QWidget* dialog, const char* id)
{
    // Buttons are found by object name, here the control's number as text, so a changed number
    // breaks the lookup and not the build.
    auto* button = dialog->findChild<QPushButton*>(id);
    ASSERT_TRUE(button) << id;
    QTest::mouseClick(button, Qt::LeftButton);
}

// More than one colour: something was drawn.
bool HasContent(const QImage& image)
{
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first) return true;
    return false;
}

}  // namespace

TEST(NetworkLogWindow, ShowsRefreshesAndCopiesTheConnectionsLog)
{
    vltest::ScratchDir dir;
    // The text is stored before the window is built, since the window takes what the store holds
    // at that moment and follows later changes only through Refresh.
    theNetLog.SetText(7001, "SCP connection log\r\n# Connected with peer 127.0.0.1\r\n\r\n");
    MCDlgNetworkMessage dialog(7001);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Network Log (Socket ID:7001)");
    ASSERT_TRUE(Edit(&dialog));
    // The store keeps CR LF line ends, while the text box gives single LFs back, so the two sides
    // differ by design.
    EXPECT_EQ(Edit(&dialog)->toPlainText(), QString("SCP connection log\n# Connected with peer 127.0.0.1\n\n"));
    EXPECT_TRUE(Edit(&dialog)->isReadOnly());

    // The log grows while the window is open; Refresh shows it and Copy takes what is shown.
    const QString grown = "SCP connection log\r\n# Connected with peer 127.0.0.1\r\n\r\n# Connection is closed \r\n";
    theNetLog.SetText(7001, grown);
    EXPECT_FALSE(Edit(&dialog)->toPlainText().contains("closed"));
    Click(&dialog, "1239");
    EXPECT_TRUE(Edit(&dialog)->toPlainText().endsWith("# Connection is closed \n"));
    // A known text goes in first, so that a Copy which did nothing would be noticed. The copied
    // text has its CR LF ends again, although the box shows LF alone.
    QGuiApplication::clipboard()->setText("before");
    Click(&dialog, "1702");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), grown);

    const QImage shot = dialog.grab().toImage();
    ASSERT_TRUE(shot.save(dir.file("networklog.png")));
    // The picture is read back from disk, so this covers the written file as well as the drawing.
    EXPECT_TRUE(HasContent(QImage(dir.file("networklog.png"))));
    QDir().mkpath(vltest::SourceDir() + "/build/main/screenshots");
    shot.save(vltest::SourceDir() + "/build/main/screenshots/net_log.png");
    Click(&dialog, "1");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(NetworkLogWindow, EmptyLogCopiesAnEmptyText)
{
    MCDlgNetworkMessage dialog(7999);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(Edit(&dialog)->toPlainText(), "");
    // Copying an empty log must replace the clipboard: a Copy that skipped empty text would leave
    // "before" here.
    QGuiApplication::clipboard()->setText("before");
    Click(&dialog, "1702");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

TEST(NetworkLogWindow, OpensFromANetworkStatusRow)
{
    vltest::ScratchDir dir;
    vltest::UseTestProfile(dir);
    // The hooks are shared by the whole process, so they are emptied before registering and again
    // at the end, after the inner block has destroyed the frame.
    VLPaneHooks() = {};
    VLRegisterNetworkDialogs();
    {
        CMainFrame frame;
        ASSERT_TRUE(apptest::LoadShown(frame, QSize(1200, 800)));
        // Two connections are listed, so that opening the wrong row's log would show in the title
        // and text.
        for (uint32_t n : {7u, 8u}) {
            MCSocketData row;
            row.m_nConnection = n;
            row.m_strService = "C-ECHO";
            row.m_strRole = "SCU";
            frame.m_networkRows.push_back(row);
        }
        theNetLog.SetText(7, "the log of seven\r\n");
        frame.SendCommand(vlshell::kPaneNetworkStatus);
        QApplication::processEvents();
        frame.RebuildNetworkStatusList();
        auto* list = frame.findChild<QTableWidget*>("729");
        ASSERT_TRUE(list);
        ASSERT_EQ(list->rowCount(), 2);
        // The list's order is not assumed: the row of connection 7 is looked up by its first cell.
        const int row = list->item(0, 0)->text() == "7" ? 0 : 1;

        QString title, text;
        QWidget* parent = nullptr;
        // The driver has to exist before the click, because a modal window holds the click until
        // it is closed. The lambda closes it with button 1 and keeps what it saw for the checks
        // afterwards.
        vltest::ModalDriver driver({[&](QWidget* w) {
            title = w->windowTitle();
            if (QPlainTextEdit* edit = Edit(w)) text = edit->toPlainText();
            parent = w->parentWidget();
            Click(w, "1");
        }});
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 2)).center());
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(title, "Network Log (Socket ID:7)");
        EXPECT_EQ(text, "the log of seven\n");
        EXPECT_EQ(parent, &frame);
        EXPECT_TRUE(list->selectedItems().isEmpty());
    }
    VLPaneHooks() = {};
    vltest::DropTestProfile();
}
