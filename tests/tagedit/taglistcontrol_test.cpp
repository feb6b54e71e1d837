// The list widget over the model: rows and colours mirrored, tabs and hide switches refill it,
// an edit rewrites its row in place and keeps the selection.
#include "tagedit/taglistcontrol.h"

#include "dicom/dicomheader.h"
#include "support/qtapptest.h"
#include "tagedit/tagedittest.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTabBar>
#include <QVBoxLayout>

// The steps share one list, so each must leave the state the next one counts on: both hide
// switches are clicked back and the tab returns to kTopicAll before the edit looks up its row.
TEST(TagListControl, MirrorsTheModelAndFollowsTabsSwitchesAndEdits)
{
    VL_REQUIRE_TAGLIST_TOOLS();
    vltest::ScratchDir dir;
    const QString path = dir.file("list.dcm");
    ASSERT_TRUE(vltagtest::MakeListFixture(path, true));
    auto file = vltagtest::ReadFixture(path);
    ASSERT_TRUE(file);

    // Declared after file, so it is destroyed first: the list it owns is gone before the data set
    // that the model was given is freed.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // Made without a parent. Adding it to the window's layout below reparents it, so the window
    // deletes it.
    auto* list = new MCTagListControl;
    QTabBar* tabs = list->TabBar(&window);
    layout->addWidget(tabs);
    layout->addWidget(list);
    auto* switches = new QHBoxLayout;
    switches->addWidget(list->HideZeroLengthBox(&window));
    switches->addWidget(list->HidePrivateBox(&window));
    layout->addLayout(switches);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(3), QStringLiteral("Physician"));
    EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Tag Description"));
    EXPECT_EQ(list->columnWidth(2), 230);
    list->Model().SetDataSet(file.get());
    list->Fill();
    const MCTagListModel& model = list->Model();
    ASSERT_EQ(list->topLevelItemCount(), model.RowCount());
    for (int row = 0; row < model.RowCount(); ++row)
        for (int column = 0; column < kTagListColumnCount; ++column) {
            ASSERT_EQ(list->topLevelItem(row)->text(column), model.RowTexts(row)[column]);
            const TagCellColours colours = model.CellColours(row, column);
            const QVariant fg = list->topLevelItem(row)->data(column, Qt::ForegroundRole);
            // A cell in the default colour must hold no foreground data at all, not a copy of the
            // default colour.
            EXPECT_EQ(fg.isValid(), !colours.useDefault);
            if (!colours.useDefault) {
                EXPECT_EQ(fg.value<QColor>(), colours.text);
            }
        }
    EXPECT_TRUE(window.grab().save(dir.file("taglist.png")));

    // A tab refills the list and gives it the focus.
    QSignalSpy selection(list, &MCTagListControl::tagSelectionChanged);
    // The topic constants double as tab indexes, so their values must follow the order of the
    // tabs.
    tabs->setCurrentIndex(kTopicPatient);
    EXPECT_EQ(list->topLevelItemCount(), 5);
    EXPECT_EQ(list->Model().Tab(), kTopicPatient);
    EXPECT_TRUE(list->hasFocus());
    // The refill may signal more than once, so the check sets a lower bound and no exact count.
    EXPECT_GE(selection.count(), 1);
    tabs->setCurrentIndex(kTopicAll);
    const int all = list->topLevelItemCount();
    // Passing nullptr is meant to return the box made above, not a new one. The first click hides
    // three rows, the second brings them back.
    list->HidePrivateBox(nullptr)->click();
    EXPECT_EQ(list->topLevelItemCount(), all - 3);
    list->HidePrivateBox(nullptr)->click();
    list->HideZeroLengthBox(nullptr)->click();
    EXPECT_EQ(list->topLevelItemCount(), all - 1);
    list->HideZeroLengthBox(nullptr)->click();

    // An edit rewrites its row in place: the selection stays.
    const int name = model.FindRow(0x0010, 0x0010);
    list->topLevelItem(name)->setSelected(true);
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{name});
    EXPECT_EQ(list->ButtonStates(), (TagButtonStates{true, true}));
    CDicomTag changed(0x0010, 0x0010, QStringLiteral("Roe^Richard"), QString());
    // Fill is not called here: the commit alone has to reach the row, because a fill would drop
    // the selection checked below.
    list->Model().CommitReplacement(changed);
    // The cell text ends in a space that the committed text lacks, so the comparison has to
    // include it.
    EXPECT_EQ(list->topLevelItem(name)->text(kTagColValue), QStringLiteral("Roe^Richard "));
    EXPECT_EQ(list->SelectedRows(), std::vector<int>{name});
    // A fill leaves nothing selected.
    list->Fill();
    EXPECT_TRUE(list->SelectedRows().empty());
    EXPECT_EQ(list->ButtonStates(), TagButtonStates{});

    QSignalSpy activated(list, &MCTagListControl::tagRowActivated);
    // Emitted by hand, so no mouse position is involved. The row number must arrive as the
    // argument.
    emit list->itemDoubleClicked(list->topLevelItem(2), 0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toInt(), 2);
}
