// The dictionary editor: its file read and written back, checked with the program's own
// dictionary reader, and the in-place cell editors of its list.
#include "tagedit/dictionarylist.h"
#include "tagedit/dlgeditdictionary.h"

#include "app/base/shelldialogs.h"
#include "dicom/dictionary.h"
#include "tagedit/dictionarycommands.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "valueedit/valuetest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

VL_WIDGET_TEST_APPLICATION("test_tagedit");

using vlvaluetest::RecordingShell;

namespace {

// Joins the four cells with '|' so that a whole list compares in one expectation. Empty cells keep
// their separators: a row just inserted reads "0|0||". The round trip test splits these strings
// again, so its descriptions must not contain a '|'.
QStringList ListRows(const MCDictionaryList* list)
{
    QStringList rows;
    for (int r = 0; r < list->GetItemCount(); ++r)
        rows << QStringList{list->GetItemText(r, 0), list->GetItemText(r, 1), list->GetItemText(r, 2),
                            list->GetItemText(r, 3)}
                    .join(QLatin1Char('|'));
    return rows;
}

// Appends a row by writing the cells directly, without a cell editor. That is how the tests hand
// the save step a lower-case VR, a missing VR or a description with line breaks.
void AddRow(MCDictionaryList* list, const QString& group, const QString& element, const QString& vr, const QString& descr)
{
    const int r = list->InsertItem(list->GetItemCount(), group);
    list->SetItemText(r, 1, element);
    list->SetItemText(r, 2, vr);
    list->SetItemText(r, 3, descr);
}

// A dialog open on the file, shown and active so that its editors get and lose the focus.
struct OpenDialog {
    // OnInitDialog is called by hand because the dialog is shown, not run modally. Qt gives a
    // widget the keyboard focus only in the active window, so without the wait the tests that
    // commit a cell by moving the focus would be unreliable. A timeout is an EXPECT because
    // gtest's ASSERT macros cannot be used in a constructor.
    explicit OpenDialog(const QString& path) : dialog(path)
    {
        dialog.OnInitDialog();
        dialog.show();
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    MCDictionaryList* list() const { return dialog.GetList(); }
    MCDlgEditDictionary dialog;
};

// The pictures go to a fixed folder under the system's temporary directory, not into a ScratchDir,
// and nothing here removes them. mkpath also succeeds when the folder already exists.
QString ShotFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/vltest-screenshots/tagedit");
    QDir().mkpath(folder);
    return folder;
}

// One dictionary in three forms. The file contents are bytes, so line ends and Windows-1252
// characters are compared exactly, while the listed rows are text.
struct RoundTrip {
    const char* name;
    QByteArray file;        // the file as it is before the editor opens it
    // Numbers are hexadecimal in upper case without leading zeros or prefix: 0010 and 0x0010 both
    // show as 10, and 7fe1 shows as 7FE1.
    QStringList listed;     // group|element|VR|description, as the list shows them
    QByteArray saved;       // the file after Save with the rows unchanged
};

class DictionaryRoundTrip : public testing::TestWithParam<RoundTrip> {};

// One character more than the 128 that the list and the saved file keep of a description.
const QByteArray kLong129(129, 'd');

// Duplicates are matched by the tag's value, not its spelling: "10 10" and "0010 0x0010" are one
// tag, and the later line gives VR and name. Sorting is numeric, so 9 precedes 11, which as text
// would come first. The definitions end at the first blank line, even one of spaces only: the "13
// 10" line after it is not listed, yet it is written back byte for byte. A line before the blank
// one that is no tag is dropped by the save.
INSTANTIATE_TEST_SUITE_P(
    Files, DictionaryRoundTrip,
    testing::Values(
        RoundTrip{"OneDefinition", "10 10 PN Patient's Name\r\n", {"10|10|PN|Patient's Name"}, "10 10 PN Patient's Name\r\n"},
        RoundTrip{"LaterDuplicateWins", "10 10 PN First\r\n0010 0x0010 LO Second name\r\n", {"10|10|LO|Second name"},
                  "10 10 LO Second name\r\n"},
        RoundTrip{"SortedByTag", "11 10 LO Eleven\r\n9 10 LO Nine\r\n", {"9|10|LO|Nine", "11|10|LO|Eleven"},
                  "9 10 LO Nine\r\n11 10 LO Eleven\r\n"},
        RoundTrip{"GroupLengthDropped", "9 0 UL Length\r\n9 10 LO Nine\r\n", {"9|10|LO|Nine"}, "9 10 LO Nine\r\n"},
        RoundTrip{"LowerCaseVR", "7fe1 1a ob private bytes\n", {"7FE1|1A|OB|private bytes"}, "7FE1 1A OB private bytes\r\n"},
        RoundTrip{"DescriptionFromItsOwnWord", "10 10 PN P\r\n", {"10|10|PN|P"}, "10 10 PN P\r\n"},
        RoundTrip{"LongDescriptionCut", "9 10 LO " + kLong129 + "\r\n", {"9|10|LO|" + QString(128, 'd')},
                  "9 10 LO " + QByteArray(128, 'd') + "\r\n"},
        RoundTrip{"Windows1252", "9 10 LO Gr\xFC\xDF \x80\r\n", {QString::fromUtf8("9|10|LO|Grüß €")},
                  "9 10 LO Gr\xFC\xDF \x80\r\n"},
        RoundTrip{"LinesAfterTheBlankOneKept", "9 10 LO Nine\r\n11 10 LO Eleven\r\n   \r\n13 10 LO Thirteen\r\nnotes\r\n",
                  {"9|10|LO|Nine", "11|10|LO|Eleven"},
                  "9 10 LO Nine\r\n11 10 LO Eleven\r\n   \r\n13 10 LO Thirteen\r\nnotes\r\n"},
        RoundTrip{"NotATagSkipped", "# my tags\r\n9 10 LO Nine\r\n", {"9|10|LO|Nine"}, "9 10 LO Nine\r\n"},
        RoundTrip{"Empty", "", {}, ""}),
    vltest::CaseName());

// Checks one save in two ways: the bytes against the expected file, then the meaning, by loading
// that file with CDicomDictionary and looking up every listed tag.
TEST_P(DictionaryRoundTrip, ListsAndSavesTheDefinitionsTheProgramReads)
{
    const RoundTrip& c = GetParam();
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, c.file));
    RecordingShell shell;
    MCDlgEditDictionary dialog(path);
    // The dialog is never shown here: OnInitDialog fills the list and accept() saves it, which is
    // all the round trip needs.
    dialog.OnInitDialog();
    EXPECT_EQ(ListRows(dialog.GetList()), c.listed);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join(';').toStdString();
    EXPECT_EQ(vltest::ReadFileBytes(path), c.saved);
    // The program's own reader takes the saved rows with the names the list showed.
    CDicomDictionary dictionary;
    ASSERT_TRUE(dictionary.Load(path));
    // For the Empty case this loop has nothing to check; what counts there is that the reader
    // accepts an empty file.
    for (const QString& row : c.listed) {
        const QStringList cells = row.split(QLatin1Char('|'));
        // The cells are hexadecimal, hence base 16: "11" is 0x0011, not eleven.
        const uint16_t group = uint16_t(cells[0].toUInt(nullptr, 16));
        const uint16_t element = uint16_t(cells[1].toUInt(nullptr, 16));
        // The program keeps 127 characters of a name (its entries' fixed field).
        EXPECT_EQ(dictionary.GetName(group, element), cells[3].left(127)) << row.toStdString();
        EXPECT_EQ(dictionary.GetVR(group, element), cells[2]) << row.toStdString();
    }
}

// The rows go in out of order and in need of repair, and the saved bytes show what the save does
// to them: it sorts, drops, cuts and joins, while the list itself is given the raw values.
TEST(MCDlgEditDictionary, SavesTheRowsAsTheListHoldsThem)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("new.txt"));
    // The old definition must vanish with the rows, but the blank line and what follows it never
    // were rows, so they stay although the list is emptied.
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 LO Old\r\n\r\nkept\r\n"));
    RecordingShell shell;
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    list->DeleteAllItems();
    AddRow(list, QStringLiteral("11"), QStringLiteral("10"), QStringLiteral("SH"), QStringLiteral("Eleven"));
    AddRow(list, QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("lo"), QStringLiteral("Nine"));
    // The group length row has no VR, which would keep the dialog open for another tag. Here the
    // save is accepted, because a row with element 0 is left out instead of being refused.
    AddRow(list, QStringLiteral("9"), QStringLiteral("0"), QString(), QStringLiteral("group length"));
    // Of the 130 characters 128 reach the file, the same limit as for a description read from one.
    AddRow(list, QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("PN"), QString(130, 'n'));
    // Each line break, whether "\r\n" or "\n", becomes a single space. Kept as it is, it would
    // split the definition over several lines of the file, and the rest would no longer belong to
    // it.
    AddRow(list, QStringLiteral("9"), QStringLiteral("14"), QStringLiteral("LT"), QStringLiteral("two\r\nlines\nhere"));
    vltest::ScratchDir shots;
    open.dialog.grab().save(ShotFolder() + QStringLiteral("/editdictionary.png"));
    QTest::mouseClick(open.dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(open.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(vltest::ReadFileBytes(path), "9 10 LO Nine\r\n9 12 PN " + QByteArray(128, 'n') +
                                               "\r\n9 14 LT two lines here\r\n11 10 SH Eleven\r\n\r\nkept\r\n");
}

// A row that lacks its VR stops the save before anything is written, and the user gets the chance
// to complete it.
TEST(MCDlgEditDictionary, RefusesARowWithoutAVRAndStaysOpen)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 LO Nine\r\n"));
    RecordingShell shell;
    OpenDialog open(path);
    open.dialog.OnInsertRow();
    ASSERT_NE(open.list()->Editor(), nullptr);
    // OnInsertRow leaves an editor open on the new row. It is closed before the cells are set
    // directly, so that no pending edit takes part in the save; column 2, the VR, stays empty on
    // purpose.
    open.list()->CloseCellEdit();
    open.list()->SetItemText(1, 0, QStringLiteral("11"));
    open.list()->SetItemText(1, 1, QStringLiteral("10"));
    open.list()->SetItemText(1, 3, QStringLiteral("No VR"));
    open.dialog.accept();
    // The four trailing spaces belong to the message text.
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("I:Please insert a VR    ")});
    EXPECT_TRUE(open.dialog.isVisible());
    // The refused row becomes the current one, which shows the user where the VR is missing.
    EXPECT_EQ(open.list()->currentItem(), open.list()->topLevelItem(1));
    EXPECT_EQ(vltest::ReadFileBytes(path), "9 10 LO Nine\r\n");
}

TEST(MCDlgEditDictionary, AMissingFileIsReportedAndNotCreated)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("missing.dic"));
    RecordingShell shell;
    MCDlgEditDictionary dialog(path);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.GetList()->GetItemCount(), 0);
    // Gives the save something to write; with an empty list the absence of a file afterwards would
    // prove little.
    AddRow(dialog.GetList(), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("LO"), QStringLiteral("Nine"));
    dialog.accept();
    // Rejected is also the result a QDialog starts with, so this says that accept() did not go
    // through to Accepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // One message in all, although the file is missing both when the dialog opens and when it
    // saves.
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:%1 could not be opened!").arg(path)});
    EXPECT_FALSE(QFileInfo::exists(path));
    // Hidden entries are listed too, so a temporary file left behind would be noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

TEST(MCDlgEditDictionary, AFailedSaveLeavesTheFileAsItWas)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    const QByteArray before = "9 10 LO Nine\r\n\r\nnotes\r\n";
    ASSERT_TRUE(vltest::WriteFileBytes(path, before));
    RecordingShell shell;
    MCDlgEditDictionary dialog(path);
    dialog.OnInitDialog();
    // Each row takes at least 70 bytes in the file, for example "11 1 LO ", 60 times 'x' and the
    // line end. The 400 rows thus need 28,000 bytes or more, far above the limit of 4096, and the
    // write is sure to fail part of the way.
    for (int e = 1; e <= 400; ++e)
        AddRow(dialog.GetList(), QStringLiteral("11"), QString::number(e, 16), QStringLiteral("LO"), QString(60, 'x'));
    // The disk fills half-way through the new content.
    EXPECT_TRUE(vltest::UnderFileSizeLimit(4096, [&] {
        dialog.accept();
        return true;
    }));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(shell.messages, QStringList{QStringLiteral("E:%1 could not be opened!").arg(path)});
    // The old content survives whole, including the notes after the blank line, so a failed save
    // costs the user nothing that was in the file.
    EXPECT_EQ(vltest::ReadFileBytes(path), before);
    // The half-written new content must not stay in the folder under another name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("user.dic")});
}

TEST(MCDlgEditDictionary, DeleteRowFollowsTheSelection)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 LO Nine\r\n11 10 LO Eleven\r\n"));
    OpenDialog open(path);
    // The button that deletes the selected rows. It is enabled only while a row is selected, so it
    // starts disabled, and it is disabled again after the deletion because the remaining row does
    // not become selected by itself.
    auto* remove = open.dialog.findChild<QPushButton*>(QStringLiteral("1087"));
    EXPECT_FALSE(remove->isEnabled());
    open.list()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(ListRows(open.list()), QStringList{QStringLiteral("11|10|LO|Eleven")});
    EXPECT_FALSE(remove->isEnabled());
}

TEST(MCDlgEditDictionary, ANewFileGetsTheRowTypedIntoItsCells)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("fresh.txt"));
    // The file must exist, if only empty: a missing one is reported as an error and is not
    // created.
    ASSERT_TRUE(vltest::WriteFileBytes(path, QByteArray()));
    RecordingShell shell;
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    EXPECT_EQ(list->GetItemCount(), 0);
    QTest::mouseClick(open.dialog.findChild<QPushButton*>(QStringLiteral("1133")), Qt::LeftButton);
    ASSERT_NE(list->Editor(), nullptr);
    // The new row's group cell starts as "0" and the row ends up with "9", so the first key has to
    // replace the old text and not add to it.
    QTest::keyClicks(list->Editor(), QStringLiteral("9"));
    // A double click on a cell opens its editor; the one open before commits as it loses the focus.
    auto doubleClick = [&](int column) {
        // visualRect gives viewport coordinates, which the mouse events below take as they are,
        // while the cursor needs global ones. The cursor is moved as well so that code asking for
        // its position finds the same cell as the events.
        const QPoint at = list->visualRect(list->model()->index(0, column)).center();
        QCursor::setPos(list->viewport()->mapToGlobal(at));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(list->m_nEditColumn, column);
        return list->Editor();
    };
    QTest::keyClicks(doubleClick(MCDictionaryList::kElement), QStringLiteral("10"));
    auto* combo = qobject_cast<QComboBox*>(doubleClick(MCDictionaryList::kVR));
    ASSERT_NE(combo, nullptr);
    // findText gives -1 for a missing code, which would leave the drop-down without a choice; the
    // row check below would then fail.
    combo->setCurrentIndex(combo->findText(QStringLiteral("LO")));
    QTest::keyClicks(doubleClick(MCDictionaryList::kDescription), QStringLiteral("Nine"));
    QTest::keyClick(list->Editor(), Qt::Key_Return);   // ends the edit, not the dialog
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_TRUE(open.dialog.isVisible());
    EXPECT_EQ(ListRows(list), QStringList{QStringLiteral("9|10|LO|Nine")});
    QTest::mouseClick(open.dialog.findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    EXPECT_EQ(open.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(vltest::ReadFileBytes(path), "9 10 LO Nine\r\n");
    EXPECT_TRUE(shell.messages.isEmpty());
}

// ---- the list's cell editors ------------------------------------------------------------------

TEST(MCDictionaryList, CommitsEachCellWhenItsEditorLosesTheFocus)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    // XX is not a known VR but is listed as it stands, which the drop-down check further down
    // depends on.
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 XX Nine\r\n"));
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    // Opens the cell's editor, replaces its text and moves the focus to the list. The editor must
    // be gone as soon as setFocus returns, without a turn of the event loop.
    auto type = [&](int column, const QString& keys) {
        list->StartCellEdit(0, column);
        auto* edit = qobject_cast<QLineEdit*>(list->Editor());
        EXPECT_NE(edit, nullptr);
        if (!edit)
            return;
        EXPECT_TRUE(edit->hasFocus());
        edit->selectAll();
        QTest::keyClicks(edit, keys);
        list->setFocus(Qt::OtherFocusReason);   // the loss of focus ends the edit
        EXPECT_EQ(list->Editor(), nullptr);
    };
    // Typed tags are brought to the same form as those read from a file: "0010" ends as 10 and
    // "0x0011" as 11.
    type(MCDictionaryList::kElement, QStringLiteral("0010"));
    type(MCDictionaryList::kGroup, QStringLiteral("0x0011"));
    // The per cent sign has to come through as plain text, which fails if the description is ever
    // used as a format string.
    type(MCDictionaryList::kDescription, QStringLiteral("100% sure"));

    // The VR cell's drop-down offers the 26 codes and, for a VR not among them, starts at AE.
    list->StartCellEdit(0, MCDictionaryList::kVR);
    auto* combo = qobject_cast<QComboBox*>(list->Editor());
    ASSERT_NE(combo, nullptr);
    QStringList codes;
    for (int i = 0; i < combo->count(); ++i)
        codes << combo->itemText(i);
    // The codes are not in alphabetical order: UT is among them, yet SQ comes last. Choose an
    // entry by its text, not by a position worked out from the alphabet.
    EXPECT_EQ(codes.size(), kKnownVRCount);
    EXPECT_EQ(codes.first(), "AE");
    EXPECT_EQ(codes.last(), "SQ");
    EXPECT_EQ(combo->currentText(), "AE");
    open.dialog.grab().save(ShotFolder() + QStringLiteral("/editdictionary_vr.png"));
    combo->setCurrentIndex(combo->findText(QStringLiteral("UT")));
    list->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(ListRows(list), QStringList{QStringLiteral("11|10|UT|100% sure")});
}

// Enter in any cell's editor, the VR drop-down included, ends that edit only: the cell keeps
// what was typed or chosen and the dialog stays open without saving.
TEST(MCDictionaryList, EnterInEveryCellEndsTheEditNotTheDialog)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 XX Nine\r\n"));
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    struct Case {
        int column;
        const char* typed;   // typed into an edit, or the VR chosen in the drop-down
        Qt::Key key;
    };
    // The VR cell comes twice, so that both Enter keys are tried on the drop-down: UT with
    // Key_Return, then LO with Key_Enter. The later one shows in the final row.
    const Case cases[] = {{MCDictionaryList::kGroup, "11", Qt::Key_Return},
                          {MCDictionaryList::kElement, "20", Qt::Key_Enter},
                          {MCDictionaryList::kVR, "UT", Qt::Key_Return},
                          {MCDictionaryList::kVR, "LO", Qt::Key_Enter},
                          {MCDictionaryList::kDescription, "Eleven", Qt::Key_Return}};
    for (const Case& c : cases) {
        list->StartCellEdit(0, c.column);
        QWidget* editor = list->Editor();
        ASSERT_NE(editor, nullptr) << c.typed;
        // QTest sends keys straight to the widget it is given, focused or not. Without this check
        // the test could pass although a user's typing would go elsewhere.
        ASSERT_TRUE(editor->hasFocus()) << c.typed;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            combo->setCurrentIndex(combo->findText(QString::fromLatin1(c.typed)));
        } else {
            static_cast<QLineEdit*>(editor)->selectAll();
            QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        }
        // Qt reports the keypad's Enter as Key_Enter with the keypad modifier and the main one as
        // Key_Return without it, so the events match those of a real keyboard.
        QTest::keyClick(editor, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        // Lets queued work run first, so that a dialog closing with a delay would be noticed by
        // the checks that follow.
        QApplication::processEvents();
        EXPECT_TRUE(open.dialog.isVisible()) << c.typed;
        EXPECT_EQ(list->Editor(), nullptr) << c.typed;
        EXPECT_EQ(list->GetItemText(0, c.column), QString::fromLatin1(c.typed));
    }
    EXPECT_EQ(ListRows(list), QStringList{QStringLiteral("11|20|LO|Eleven")});
    // The file still has the XX it started with: none of the Enter keys reached the OK button and
    // saved.
    EXPECT_EQ(vltest::ReadFileBytes(path), "9 10 XX Nine\r\n");
}

TEST(MCDictionaryList, AnEmptiedTagCellDeletesItsRowAndAnEmptiedDescriptionIsKept)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 LO Nine\r\n11 10 LO Eleven\r\n13 10 LO Thirteen\r\n"));
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    auto* remove = open.dialog.findChild<QPushButton*>(QStringLiteral("1087"));
    // The selected row will be deleted through its cell and not through the button, so the
    // button's state has to follow that deletion too.
    list->topLevelItem(0)->setSelected(true);
    ASSERT_TRUE(remove->isEnabled());
    // Each pass edits row 0, but not the same definition. Emptying the description keeps the row
    // of tag 9 10, emptying its group deletes it, and 11 10 moves up to row 0. Emptying that row's
    // element deletes it as well, which leaves only 13 10.
    for (int column : {int(MCDictionaryList::kDescription), int(MCDictionaryList::kGroup), int(MCDictionaryList::kElement)}) {
        list->StartCellEdit(0, column);
        auto* edit = qobject_cast<QLineEdit*>(list->Editor());
        ASSERT_NE(edit, nullptr);
        edit->clear();
        list->OnCellEditDone();
    }
    EXPECT_EQ(ListRows(list), QStringList{QStringLiteral("13|10|LO|Thirteen")});
    // Whatever selection is left after the deletions, the button must agree with it.
    EXPECT_EQ(remove->isEnabled(), !list->selectedItems().isEmpty());
}

TEST(MCDictionaryList, InsertRowEditsTheNewRowsGroupAndScrollingClosesTheEditor)
{
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    // Elements 1 to 3C, in hexadecimal as the file has them. Sixty rows are meant to exceed the
    // visible part of the list, since without a scroll range the page step below would move
    // nothing.
    QByteArray many;
    for (int e = 1; e <= 60; ++e)
        many += "9 " + QByteArray::number(e, 16) + " LO Name\r\n";
    ASSERT_TRUE(vltest::WriteFileBytes(path, many));
    OpenDialog open(path);
    MCDictionaryList* list = open.list();
    open.dialog.OnInsertRow();
    ASSERT_EQ(list->GetItemCount(), 61);
    EXPECT_EQ(ListRows(list).last(), "0|0||");
    // Rows count from 0, so the 61st row, added at the end, has index 60.
    EXPECT_EQ(list->m_nEditRow, 60);
    EXPECT_EQ(list->m_nEditColumn, int(MCDictionaryList::kGroup));
    ASSERT_NE(list->Editor(), nullptr);
    QTest::keyClicks(list->Editor(), QStringLiteral("2001"));
    // Inserting has brought the last row into view, so there is room to move one page up.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(list->Editor(), nullptr);
    EXPECT_EQ(ListRows(list).last(), "0|0||");   // closed by the scroll, not committed
}

}  // namespace

namespace {

// Create and Edit Dictionary run the editor through the shell's entry once it is registered.
TEST(DictionaryCommands, TheShellsEditorEntryRunsTheEditorOnThePath)
{
    // The shell's editDictionary entry can be called only once this has filled it, hence the check
    // that follows.
    VLRegisterDictionaryCommands();
    ASSERT_TRUE(bool(VLShellDialogs().editDictionary));
    vltest::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("user.dic"));
    ASSERT_TRUE(vltest::WriteFileBytes(path, "9 10 lo Nine\n"));
    QString title;
    QStringList rows;
    // The driver has to exist before the editor is started, because that call does not return
    // until the dialog is closed, which is what the click on "1" in here does.
    vltest::ModalDriver driver({[&](QWidget* w) {
        title = w->windowTitle();
        // If the list is not found, the rows stay empty and the comparison below fails, but OK is
        // still clicked, so the test cannot hang in the modal dialog.
        if (auto* list = w->findChild<MCDictionaryList*>(QStringLiteral("1010")))
            rows = ListRows(list);
        w->findChild<QPushButton*>(QStringLiteral("1"))->click();
    }});
    VLShellDialogs().editDictionary(path, nullptr);
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, "Edit Dictionary");
    EXPECT_EQ(rows, QStringList{QStringLiteral("9|10|LO|Nine")});
    // The save normalises the line too: "lo" becomes LO and the bare "\n" becomes "\r\n".
    EXPECT_EQ(vltest::ReadFileBytes(path), "9 10 LO Nine\r\n");
}

}  // namespace
