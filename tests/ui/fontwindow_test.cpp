/*
 * Runs the font face combo, the font size combo and the window list dialog against hosts that
 * record each request instead of acting on it. The combos find their host through the global set
 * by SetUiShell, so a FontShellScope has to live for as long as a combo may report a choice; the
 * dialog is handed its host by pointer. Tests work the widgets, then compare the recorded lists,
 * which shows both what was sent and how often.
 */
#include "ui/dialogids.h"
#include "ui/dlgwindowlist.h"
#include "ui/fontcombo.h"
#include "ui/uishell.h"
#include "uitest.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// The lists keep call order and duplicates, so a size check also catches a face or size sent
// twice. MainWindow() gives null until a test sets main.
struct FontShell : MCUiShell {
    QWidget* main = nullptr;
    QStringList faces;
    QList<int> sizes;
    QWidget* MainWindow() const override { return main; }
    void ApplyFontFaceForCurrentTool(const QString& face) override { faces.append(face); }
    void ApplyFontSizeForCurrentTool(int size) override { sizes.append(size); }
};
struct FontShellScope {
    // The destructor body runs before the shell member goes away, so the global never points at a
    // dead shell. Declare the scope before the widgets: locals die in reverse order, and the
    // widgets then go while the shell is still registered.
    FontShell shell;
    FontShellScope() { SetUiShell(&shell); }
    ~FontShellScope() { SetUiShell(nullptr); }
};
}  // namespace

TEST(FontCombo, ListsOutlineFacesAndSelectsIgnoringCase)
{
    MCFontCombo combo;
    // An empty list would let the loop pass without a single check and make last -1.
    ASSERT_GT(combo.count(), 0);
    for (int i = 0; i < combo.count(); ++i) {
        EXPECT_TRUE(QFontDatabase::isSmoothlyScalable(combo.itemText(i))) << combo.itemText(i).toStdString();
        EXPECT_FALSE(QFontDatabase::isBitmapScalable(combo.itemText(i))) << combo.itemText(i).toStdString();
    }
    const int last = combo.count() - 1;
    combo.setCurrentIndex(0);
    // The lowered name can match only if the comparison ignores case. An unknown face and a null
    // string must then leave that selection alone.
    combo.SelectFace(combo.itemText(last).toLower());
    EXPECT_EQ(combo.currentIndex(), last);
    combo.SelectFace(QStringLiteral("no such face at all"));
    EXPECT_EQ(combo.currentIndex(), last);
    combo.SelectFace(QString());
    EXPECT_EQ(combo.currentIndex(), last);
}

TEST(FontCombo, CloseUpAppliesTheFaceAndFocusesTheMainWindow)
{
    FontShellScope scope;
    QWidget main;
    main.setFocusPolicy(Qt::StrongFocus);
    auto* combo = new MCFontCombo(&main);
    combo->resize(200, 26);
    main.resize(300, 100);
    main.show();
    QApplication::setActiveWindow(&main);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    scope.shell.main = &main;

    combo->setFocus();
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    // Highlights a row in the open list without choosing it yet. The min keeps the row valid on
    // systems with few fonts: with two faces it is row 1, with three or more it is row 2.
    combo->view()->setCurrentIndex(combo->model()->index(std::min(2, combo->count() - 1), 0));
    combo->OnTimer();   // the preview tip follows the highlighted face
    ASSERT_NE(combo->GetTip(), nullptr);
    EXPECT_TRUE(combo->GetTip()->isVisible());
    EXPECT_EQ(combo->GetTip()->GetFace(), combo->view()->currentIndex().data().toString());
    const QPoint firstPos = combo->GetTip()->pos();
    combo->OnTimer();
    EXPECT_EQ(combo->GetTip()->pos(), firstPos);   // same face: the tip stays
    vluitest::SaveScreenshot(combo->GetTip(), QStringLiteral("fonttip"));

    // Return chooses the highlighted row and closes the list; pending events are run before the
    // record is read.
    QTest::keyClick(combo->view(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(scope.shell.faces.size(), 1);
    EXPECT_EQ(scope.shell.faces.first(), combo->currentText());
    EXPECT_FALSE(combo->GetTip()->isVisible());
    // The focus goes back to the main window (it gets it when it is active again).
    EXPECT_EQ(main.focusWidget(), &main);

    // Without a selection only the focus moves.
    combo->setCurrentIndex(-1);
    combo->showPopup();
    combo->hidePopup();
    QApplication::processEvents();
    EXPECT_EQ(scope.shell.faces.size(), 1);

    // With the tip turned off it never shows.
    combo->m_bShowTip = false;
    combo->showPopup();
    // A highlighted row and an OnTimer() call brought up the tip earlier in this test, so the flag
    // alone has to hold it back here.
    combo->view()->setCurrentIndex(combo->model()->index(0, 0));
    combo->OnTimer();
    EXPECT_FALSE(combo->GetTip()->isVisible());
    combo->hidePopup();
}

TEST(SizeCombo, SelectsByNumberAndAppliesOnCloseUp)
{
    FontShellScope scope;
    MCSizeCombo combo;
    combo.LimitText(4);
    for (const char* s : {"8", "10", "12", "", "14"})
        combo.addItem(QString::fromLatin1(s));
    // The indexes are 0 for "8", 1 for "10", 2 for "12" and 3 for the blank entry. EntrySize reads
    // a blank as 0, yet SelectSize(0) must stay on index 1 and not jump to index 3.
    combo.setCurrentIndex(1);
    combo.SelectSize(0);
    EXPECT_EQ(combo.currentIndex(), 1);
    combo.SelectSize(12);
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.SelectSize(99);
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.show();
    // Closing without a new choice still applies the current entry, here 12 at index 2, and
    // applies it once.
    combo.showPopup();
    combo.hidePopup();
    QApplication::processEvents();
    EXPECT_EQ(scope.shell.sizes, QList<int>{12});
    // Starts at -1 so that the 0 checked below must have been written by EntrySize.
    int size = -1;
    EXPECT_TRUE(MCSizeCombo::EntrySize(QString(), &size));
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(MCSizeCombo::EntrySize(QStringLiteral("12pt"), &size));
}

// ---------------------------------------------------------------- window list

namespace {
// The frame pointers serve as identities only. The second argument of PreviewFrame is dropped, so
// nothing here checks it.
struct FakeFrames : MCWindowListHost {
    std::vector<MCWindowListEntry> entries;
    QList<QWidget*> activated, previewed, copied;
    std::vector<MCWindowListEntry> CollectFrames() override { return entries; }
    void ActivateFrame(QWidget* f) override { activated.append(f); }
    void PreviewFrame(QWidget* f, QWidget*) override { previewed.append(f); }
    void CopyFrameToFolder(QWidget* f) override { copied.append(f); }
};
}  // namespace

TEST(WindowList, ListsFramesAndButtonsFollowTheSelection)
{
    QWidget a, b, c;
    FakeFrames host;
    MCWindowListEntry dicom;
    // The eight fields fill columns 1 to 8; column 0 holds the running number, which makes the
    // nine columns checked below.
    dicom.frame = &a;
    dicom.hasDocument = dicom.hasDicom = dicom.hasView = true;
    dicom.fields = {QStringLiteral("DOE^JANE"), QStringLiteral("P001"), QStringLiteral("A17"),
                    QStringLiteral("CT Thorax"), QStringLiteral("20240105"), QStringLiteral("Axial 1.0"),
                    QStringLiteral("20240105"), QStringLiteral("101530")};
    MCWindowListEntry bitmap;
    bitmap.frame = &b;
    bitmap.hasDocument = bitmap.hasView = true;
    // For an entry not marked as DICOM the title is expected in column 1, with column 2 blank.
    bitmap.title = QStringLiteral("photo.bmp");
    MCWindowListEntry empty;
    empty.frame = &c;
    host.entries = {dicom, bitmap, empty};

    MCDlgWindowList dlg(&host);
    // The steps are registered before DoModal(), which blocks until the dialog ends, and they run
    // while it is open. The click on button 2 at their end is what lets DoModal() return.
    vluitest::WhenModal([&] {
        QTableWidget* list = dlg.m_list;
        ASSERT_EQ(list->rowCount(), 3);
        ASSERT_EQ(list->columnCount(), 9);
        EXPECT_EQ(list->horizontalHeaderItem(1)->text(), QStringLiteral("Patient Name"));
        EXPECT_EQ(list->horizontalHeaderItem(8)->text(), QStringLiteral("Acquisition Time"));
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(list->item(r, 0)->text(), QString::number(r + 1));
        EXPECT_EQ(list->item(0, 1)->text(), QStringLiteral("DOE^JANE"));
        EXPECT_EQ(list->item(0, 8)->text(), QStringLiteral("101530"));
        EXPECT_EQ(list->item(1, 1)->text(), QStringLiteral("photo.bmp"));
        EXPECT_TRUE(list->item(1, 2)->text().isEmpty());
        EXPECT_TRUE(list->item(2, 1)->text().isEmpty());

        // Row 0 starts selected.
        EXPECT_TRUE(dlg.GetButton(1)->isEnabled());
        EXPECT_TRUE(dlg.GetButton(1228)->isEnabled());
        EXPECT_TRUE(dlg.GetButton(1702)->isEnabled());
        vluitest::SaveScreenshot(&dlg, QStringLiteral("dlgwindowlist"));
        // Both clicks fall on row 0, so previewed and copied must each hold &a exactly once.
        QTest::mouseClick(dlg.GetButton(1228), Qt::LeftButton);
        QTest::mouseClick(dlg.GetButton(1702), Qt::LeftButton);

        // Row 1 has a document and a view but no DICOM mark: button 1 stays usable while 1228 and
        // 1702 go off.
        list->selectRow(1);
        EXPECT_TRUE(dlg.GetButton(1)->isEnabled());
        EXPECT_FALSE(dlg.GetButton(1228)->isEnabled());
        EXPECT_FALSE(dlg.GetButton(1702)->isEnabled());
        QTest::keyClick(&dlg, Qt::Key_Return);   // Enter activates and keeps the list open
        EXPECT_TRUE(dlg.isVisible());

        list->clearSelection();
        EXPECT_FALSE(dlg.GetButton(1)->isEnabled());
        QTest::mouseClick(dlg.GetButton(2), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // &b comes from the Enter key on row 1; button 1 is never clicked.
    EXPECT_EQ(host.activated, QList<QWidget*>{&b});
    EXPECT_EQ(host.previewed, QList<QWidget*>{&a});
    EXPECT_EQ(host.copied, QList<QWidget*>{&a});
}

TEST(WindowList, NoDocumentsLeavesOnlyDone)
{
    FakeFrames host;
    MCDlgWindowList dlg(&host);
    // Shown without DoModal(), so the state can be read directly. Button 2 has to work even with
    // no rows, being the button that ended the modal run in the test above.
    dlg.show();
    EXPECT_EQ(dlg.m_list->rowCount(), 0);
    for (int id : {1, 1228, 1702})
        EXPECT_FALSE(dlg.GetButton(id)->isEnabled()) << id;
    EXPECT_TRUE(dlg.GetButton(2)->isEnabled());
}
