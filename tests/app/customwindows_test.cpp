// The "Window Presets" dialog (rows inserted, edited, moved, deleted; Apply Window; OK and
// Cancel against the file) and the presets drop-down that follows the list.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QApplication>
#include <QWindow>
#include <QPushButton>
#include <QTest>

#include "app/base/appmessages.h"
#include "app/base/controllevelwindow.h"
#include "app/customwindowsdlg.h"
#include "app/base/mdidocument.h"
#include "app/varlodicomapp.h"
#include "app/windowpresets.h"
#include "support/testsupport.h"
#include "valueedit/dragdroplist.h"
#include "valueedit/editvalue.h"

using vltest::ScratchDir;

namespace {

// Drives the presets dialog through its list, buttons and handlers, while the fixture swaps the
// global preset list and data folder for three rows and a scratch folder. The dialog fills its
// rows from theApp.WindowPresets when it is built, so that list has to be set first. Edits stay in
// the rows until accept() puts them into the global list and writes the file; reject() leaves both
// alone. Messages land in m_messages, where a test can compare them. The drop-down test feeds the
// same global list to a menu control instead.
constexpr int kFirst = 33291, kUp = 33292, kDown = 33290, kLast = 33293;

// Takes the place of the active document and records each centre and width pair, so a test sees
// both the values and how many calls were made.
class WindowDoc : public MCDocument {
public:
    void SetWindowLevel(int centre, int width) override { calls.push_back({centre, width}); }
    std::vector<std::pair<int, int>> calls;
};

class CustomWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_savedFolder = theApp.m_strDataFolder;
        m_savedPresets = theApp.WindowPresets;
        theApp.m_strDataFolder = m_dir.path() + "/";
        // Each width is ten times its centre, so a row alone shows whether its cells stayed
        // together.
        theApp.WindowPresets = {{"A", 1, 10}, {"B", 2, 20}, {"C", 3, 30}};
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_messages << text; });
    }
    void TearDown() override
    {
        // The handler captures this fixture, so it has to go before the fixture is destroyed; a
        // later message would otherwise write into a dead object.
        VLSetMessageHandler({});
        theApp.m_strDataFolder = m_savedFolder;
        theApp.WindowPresets = m_savedPresets;
    }
    static QStringList Names(const MCDlgCustomWindows& dlg)
    {
        // Names from top to bottom, so one comparison checks the number of rows as well as their
        // order.
        QStringList names;
        for (int r = 0; r < dlg.m_list->GetItemCount(); ++r) names << dlg.m_list->GetItemText(r, 0);
        return names;
    }
    static void Select(MCDlgCustomWindows& dlg, std::initializer_list<int> rows)
    {
        // Selecting adds to what is already selected, so the old selection is cleared first. The
        // row numbers must exist: topLevelItem() gives null for one outside the list.
        dlg.m_list->clearSelection();
        for (int r : rows) dlg.m_list->topLevelItem(r)->setSelected(true);
    }
    // Built anew at each call, so it follows a test that changes the data folder.
    QString PresetsFile() const { return WindowPresetsFilePath(theApp.GetDataFolder()); }

    ScratchDir m_dir;
    QString m_savedFolder;
    std::vector<MCWindowPreset> m_savedPresets;
    QStringList m_messages;
};

}  // namespace

TEST_F(CustomWindows, MovesStopAtTheEnds)
{
    MCDlgCustomWindows dlg;
    ASSERT_EQ(Names(dlg), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(dlg.m_list->GetItemText(1, 1), "2");
    EXPECT_EQ(dlg.m_list->GetItemText(1, 2), "20");
    struct Case {
        int row, command;
        QStringList want;
    };
    // A move takes the row out and closes the gap; it does not swap two rows. Row 2 moved first
    // turns A, B, C into C, A, B, where a swap with row 0 would give C, B, A.
    const Case cases[] = {
        {0, kUp, {"A", "B", "C"}},    {0, kFirst, {"A", "B", "C"}}, {2, kDown, {"A", "B", "C"}},
        {2, kLast, {"A", "B", "C"}},  {0, kDown, {"B", "A", "C"}},  {2, kUp, {"A", "C", "B"}},
        {2, kFirst, {"C", "A", "B"}}, {0, kLast, {"B", "C", "A"}},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case starts from A, B, C again, because no dialog here is
        // accepted and the global list stays as it was.
        MCDlgCustomWindows d;
        Select(d, {c.row});
        d.OnMove(c.command);
        EXPECT_EQ(Names(d), c.want) << c.row << " " << c.command;
        // The moved row keeps its values and stays selected.
        const QList<QTreeWidgetItem*> sel = d.m_list->selectedItems();
        ASSERT_EQ(sel.size(), 1);
        // Row C, for example, has to read 3 and 30 wherever it lands; a move that carried the name
        // alone would break the factor of ten.
        EXPECT_EQ(sel.first()->text(2).toInt(), sel.first()->text(1).toInt() * 10);
    }
    dlg.m_list->clearSelection();
    dlg.OnMove(kDown);   // nothing selected: nothing moves
    EXPECT_EQ(Names(dlg), (QStringList{"A", "B", "C"}));
}

TEST_F(CustomWindows, InsertEditDeleteAndOkSave)
{
    MCDlgCustomWindows dlg;
    // The cell editor can take keyboard focus only in an active window, so the dialog is shown and
    // activated before a row is inserted.
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.OnInsertRow();
    ASSERT_EQ(dlg.m_list->GetItemCount(), 4);
    EXPECT_EQ(dlg.m_list->selectedItems(), QList<QTreeWidgetItem*>{dlg.m_list->topLevelItem(3)});
    EXPECT_EQ(dlg.m_list->GetItemText(3, 1), "0");
    // The name cell of the new row is being edited; a typed name lands in it.
    ASSERT_NE(dlg.m_list->Editor(), nullptr);
    EXPECT_EQ(dlg.m_list->EditRow(), 3);
    EXPECT_EQ(dlg.m_list->EditColumn(), 0);
    // Removes the text the editor opened with, so that what is typed next is the whole name.
    dlg.m_list->Editor()->clear();
    QTest::keyClicks(dlg.m_list->Editor(), "Wide ");
    // keyClicks() simulates keys for Latin characters, so this character is put in as text.
    dlg.m_list->Editor()->insert(QString::fromUtf8("日"));
    QTest::keyClick(dlg.m_list->Editor(), Qt::Key_Return);
    EXPECT_EQ(dlg.m_list->GetItemText(3, 0), QString::fromUtf8("Wide 日"));
    // 40000 is above 32767 and -1000 is below zero, so neither a signed nor an unsigned 16-bit
    // field could carry both values through the save.
    dlg.m_list->SetItemText(3, 1, "-1000");
    dlg.m_list->SetItemText(3, 2, "40000");
    // Level and Window as the list holds them: not-a-number and empty read as 0.
    dlg.m_list->SetItemText(0, 1, "abc");
    dlg.m_list->SetItemText(0, 2, "");
    // Row 1 is deleted below, so this text does not reach the saved list; PresetCellValues checks
    // how such text is read.
    dlg.m_list->SetItemText(1, 1, " 12x");
    // Rows 1 and 2 are B and C. Removing one shifts the numbers of the rows below it, and the
    // deletion still has to hit both and spare the new row.
    Select(dlg, {1, 2});
    EXPECT_TRUE(dlg.m_btnDelete->isEnabled());
    dlg.OnDeleteRows();
    EXPECT_EQ(Names(dlg), (QStringList{"A", QString::fromUtf8("Wide 日")}));
    // The selected rows are gone and no other row takes over the selection, so there is nothing
    // left to delete.
    EXPECT_FALSE(dlg.m_btnDelete->isEnabled());

    QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(m_messages.isEmpty());
    // The list in use and the file agree, the unmappable character as '?'.
    for (const auto& presets : {theApp.WindowPresets, LoadWindowPresetsFile(PresetsFile())}) {
        // The list in memory must hold the '?' too, not the character typed, so that the names in
        // use are the ones a later load of the file gives.
        ASSERT_EQ(presets.size(), 2u);
        EXPECT_EQ(presets[0].m_strName, "A");
        EXPECT_EQ(presets[0].m_nCenter, 0);
        EXPECT_EQ(presets[0].m_nWidth, 0);
        EXPECT_EQ(presets[1].m_strName, "Wide ?");
        EXPECT_EQ(presets[1].m_nCenter, -1000);
        EXPECT_EQ(presets[1].m_nWidth, 40000);
    }
}

TEST_F(CustomWindows, PresetCellValues)
{
    // Leading space and a sign are accepted, reading stops at the first character that is not a
    // digit, and text without a number gives 0. A number out of range is held at the limit instead
    // of wrapping: 99999999999 becomes 2147483647.
    const std::pair<const char*, int32_t> cases[] = {{"", 0},        {"abc", 0},          {"12x", 12}, {" -5", -5},
                                                     {"+7", 7},      {"99999999999", INT32_MAX},
                                                     {"-99999999999", INT32_MIN}};
    for (const auto& [text, want] : cases) EXPECT_EQ(PresetCellValue(text), want) << text;
}

TEST_F(CustomWindows, AllRowsDeletedGiveTheBuiltinPresetsAtNextStart)
{
    MCDlgCustomWindows dlg;
    Select(dlg, {0, 1, 2});
    dlg.OnDeleteRows();
    dlg.accept();
    // For the rest of this run the list is really empty; the built-in presets come back only
    // through loading the file.
    EXPECT_TRUE(theApp.WindowPresets.empty());
    EXPECT_EQ(QFile(PresetsFile()).size(), 24);
    // The file exists but holds no preset, and loading it gives the nine built-in ones instead of
    // an empty list.
    EXPECT_EQ(LoadWindowPresetsFile(PresetsFile()).size(), 9u);
}

TEST_F(CustomWindows, ApplyWindowThenCancelKeepsListAndFile)
{
    // The file is written first so that there are bytes to compare after Cancel; without it an
    // unwanted write would only show as a new file.
    ASSERT_TRUE(SaveWindowPresetsFile(PresetsFile(), theApp.WindowPresets));
    const QByteArray before = vltest::ReadFileBytes(PresetsFile());
    WindowDoc doc;
    MCDlgCustomWindows dlg;
    // The dialog asks this function for its target. doc is declared before dlg, so it outlives the
    // dialog that may call it.
    dlg.m_activeDocument = [&doc] { return &doc; };
    Select(dlg, {1, 2});
    EXPECT_FALSE(dlg.m_btnApply->isEnabled());   // two rows
    Select(dlg, {1});
    EXPECT_TRUE(dlg.m_btnApply->isEnabled());
    dlg.m_list->SetItemText(1, 1, "-1000");
    dlg.m_list->SetItemText(1, 2, "40000");
    QTest::mouseClick(dlg.m_btnApply, Qt::LeftButton);
    // Apply takes the numbers from the cells as edited, not the saved 2 and 20, and calls the
    // document exactly once.
    EXPECT_EQ(doc.calls, (std::vector<std::pair<int, int>>{{-1000, 40000}}));
    dlg.m_list->SetItemText(0, 0, "Changed");
    dlg.reject();
    // Neither the renamed cell nor the values already applied to the document may reach the global
    // list.
    EXPECT_EQ(theApp.WindowPresets[0].m_strName, "A");
    EXPECT_EQ(theApp.WindowPresets[1].m_nCenter, 2);
    EXPECT_EQ(vltest::ReadFileBytes(PresetsFile()), before);

    MCDlgCustomWindows none;
    none.m_activeDocument = [] { return nullptr; };
    Select(none, {0});
    // The function was replaced after the dialog was built, so the buttons are worked out again.
    // One row is selected, which leaves the missing document as the reason for the disabled
    // button.
    none.UpdateButtons();
    EXPECT_FALSE(none.m_btnApply->isEnabled());
}

TEST_F(CustomWindows, FailedSaveKeepsTheNewListAndSaysSo)
{
    // Neither folder in this path exists, so the presets file cannot be created there.
    theApp.m_strDataFolder = m_dir.file("missing/folder") + "/";
    MCDlgCustomWindows dlg;
    Select(dlg, {0});
    dlg.OnDeleteRows();
    dlg.accept();
    EXPECT_EQ(m_messages, QStringList{"I can't create the file!    "});
    // A and its deletion show the order of things: the two remaining rows are taken into use even
    // though writing them fails.
    EXPECT_EQ(theApp.WindowPresets.size(), 2u);
    EXPECT_FALSE(QFile::exists(PresetsFile()));
}

TEST_F(CustomWindows, DropDownListsThePresetsAndFollowsAChange)
{
    QMenu menu;
    std::vector<int> chosen;
    auto* control = new CControlLevelWindow(&menu, [&chosen](int id) { chosen.push_back(id); });
    QAction* after = menu.addAction("after");
    // Hidden actions are left out, because the control has a placeholder action that must not
    // count as an entry.
    auto items = [&menu] {
        QStringList texts;
        for (QAction* a : menu.actions())
            if (a->isVisible()) texts << a->text();
        return texts;
    };
    // The entries are built when the menu is about to show, so the signal has to be sent before
    // they can be listed or triggered.
    emit menu.aboutToShow();
    EXPECT_EQ(items(), (QStringList{"A", "B", "C", "after"}));
    menu.actions()[2]->trigger();
    EXPECT_EQ(chosen, std::vector<int>{36001});
    theApp.WindowPresets = {{"Z", 5, 6}};
    emit menu.aboutToShow();
    // Opening the menu again replaces the old entries instead of adding to them, and the new one
    // still stands ahead of the action that was added after the control.
    EXPECT_EQ(items(), (QStringList{"Z", "after"}));
    EXPECT_FALSE(control->Placeholder()->isVisible());
    EXPECT_EQ(menu.actions().last(), after);
    // Only the ids the main frame handles are listed.
    control->Expand(std::vector<MCWindowPreset>(500, MCWindowPreset{"p", 0, 0}));
    // One of the 402 visible entries is "after", so 401 come from the control although 500 presets
    // were given.
    EXPECT_EQ(items().size(), 402);
}

// Writes the dialog's picture when VL_SCREENSHOT_DIR names a folder.
TEST_F(CustomWindows, Screenshot)
{
    const QString folder = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    // Without the variable the test passes and does nothing, so an ordinary run leaves no picture
    // behind.
    if (folder.isEmpty()) return;
    MCDlgCustomWindows dlg;
    Select(dlg, {1});
    dlg.show();
    QTest::qWait(20);
    const QString out = QDir(folder).filePath("window_presets.png");
    EXPECT_TRUE(dlg.grab().save(out));
}

// Enter in a cell's editor ends that edit: the dialog stays open with the value in its cell,
// and only OK saves it.
TEST_F(CustomWindows, EnterInACellEndsTheEditNotTheDialog)
{
    MCDlgCustomWindows dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    struct Case {
        int row, column;
        const char* typed;
        const char* shown;
    };
    // Row 3 is the one the Insert button adds below the three presets. The last case goes back to
    // an older row, so the rule is not tied to new rows.
    const Case cases[] = {{3, 0, "Lung", "Lung"}, {3, 1, "-600", "-600"}, {3, 2, "1500", "1500"}, {0, 2, "77", "77"}};
    QTest::mouseClick(dlg.m_btnInsert, Qt::LeftButton);
    for (const Case& c : cases) {
        // Insert has already opened the editor on the new row's name; the other cells have to be
        // opened here.
        if (!(c.row == 3 && c.column == 0)) {
            dlg.m_list->SetEditCell(c.row, c.column);
            dlg.m_list->BeginCellEdit();
        }
        MCEditValue* edit = dlg.m_list->Editor();
        ASSERT_NE(edit, nullptr) << c.typed;
        ASSERT_TRUE(edit->hasFocus()) << c.typed;
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // Return and the keypad's Enter in turn.
        if (c.column % 2)
            QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(edit, Qt::Key_Return);
        // Lets queued work run first, so that a pending close of the dialog or removal of the
        // editor would show in the checks below.
        QApplication::processEvents();
        EXPECT_TRUE(dlg.isVisible()) << c.typed;
        // Rejected is also the result of a dialog that has not ended, so this shows that accept()
        // did not run; the visibility check above rules out a cancel.
        EXPECT_EQ(dlg.result(), QDialog::Rejected) << c.typed;
        EXPECT_EQ(dlg.m_list->Editor(), nullptr) << c.typed;
        EXPECT_EQ(dlg.m_list->GetItemText(c.row, c.column), c.shown);
    }
    EXPECT_FALSE(QFile::exists(PresetsFile()));
    QTest::mouseClick(dlg.m_btnOK, Qt::LeftButton);
    const std::vector<MCWindowPreset> saved = LoadWindowPresetsFile(PresetsFile());
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].m_nWidth, 77);
    EXPECT_EQ(saved[3].m_strName, "Lung");
    EXPECT_EQ(saved[3].m_nCenter, -600);
    EXPECT_EQ(saved[3].m_nWidth, 1500);
}

// A double click on a cell, through the window as the windowing system delivers it, opens its
// editor; what is typed then lands in the cell and Enter ends that edit, not the dialog.
TEST_F(CustomWindows, DoubleClickedCellTakesTheTypedValueAndEnterKeepsTheDialog)
{
    MCDlgCustomWindows dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    // Events sent to the window go through Qt's own search for the widget under the pointer or
    // with the focus, which sending them straight to the list would bypass.
    QWindow* window = dlg.windowHandle();
    // The row is selected by the first double click: the next one, on another of its cells,
    // is a press on a selected row.
    for (int column : {2, 1}) {
        const QRect cell = dlg.m_list->visualRect(dlg.m_list->model()->index(1, column));
        // visualRect() is in the coordinates of the list's viewport, while the window expects
        // positions relative to the dialog.
        const QPoint at = dlg.m_list->viewport()->mapTo(&dlg, cell.center());
        QCursor::setPos(dlg.mapToGlobal(at));
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QApplication::processEvents();
        ASSERT_NE(dlg.m_list->Editor(), nullptr) << column;
        ASSERT_TRUE(dlg.m_list->Editor()->hasFocus()) << column;
        // The key goes to the window and reaches the editor only if the editor holds the focus.
        QTest::keyClick(window, Qt::Key_4);
        QTest::keyClick(window, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_TRUE(dlg.isVisible()) << column;
        EXPECT_EQ(dlg.m_list->Editor(), nullptr) << column;
        // The cells held 20 and 2, so a plain "4" means that typing replaced the old text;
        // appending would have left 204 or 24.
        EXPECT_EQ(dlg.m_list->GetItemText(1, column), "4") << column;
    }
    EXPECT_FALSE(QFile::exists(PresetsFile()));
}
