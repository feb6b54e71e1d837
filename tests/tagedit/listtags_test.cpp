// The File Header view: a document's header without group 7FE0, the preselection across tabs,
// what OK hands back, the viewers a double click opens, the export name from the document.
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "tagedit/dlglisttags.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"

namespace {

using vltagtest::FakeFactory;

const vltest::ScriptFixtures& Fixtures() { return vltagtest::EditorFixtures(); }

// googletest builds a new fixture object for each test, so m_f starts with no recorded calls and
// no scripted answers. A test that compares m_f.calls as a whole relies on that.
class ListTags : public testing::Test {
protected:
    // The check sits in SetUp because googletest does not run a test body after a skip or a fatal
    // failure raised here, so the tests can open the fixture files without asking again.
    void SetUp() override { REQUIRE_EDITOR_FIXTURES(); }
    // Gives the first selected row, or -1 when nothing is selected.
    static int SelectedRow(const MCDlgListTags& dialog)
    {
        const std::vector<int> rows = dialog.List()->SelectedRows();
        return rows.empty() ? -1 : rows.front();
    }
    // Selects one row as a user would. The row found in the model is used directly as the index of
    // the tree's top-level item, so the tag must be listed on the current tab. The ASSERT ends
    // this helper alone; the calling test carries on with its old selection.
    static void Select(MCDlgListTags& dialog, uint16_t group, uint16_t element)
    {
        const int row = dialog.List()->Model().FindRow(group, element);
        ASSERT_GE(row, 0);
        dialog.List()->clearSelection();
        dialog.List()->topLevelItem(row)->setSelected(true);
    }
    FakeFactory m_f;
};

TEST_F(ListTags, DocumentHeaderWithoutPixelDataPreselectionAndExportName)
{
    CVarloDICOMDoc doc;
    const QString path = Fixtures().file("base.dcm");
    ASSERT_TRUE(doc.OnOpenDocument(path));
    ASSERT_NE(doc.GetCurrentHeader(), nullptr);
    // The header the document keeps holds a group 7FE0 element the view must leave out.
    CDicomTag pixelGroup(0x7FE0, 0x0020, 4, "abcd");
    pixelGroup.SetVR(QStringLiteral("OB"));
    // Both extra elements go into the header before the dialog is built, so the dialog meets them
    // when it fills its list.
    doc.GetCurrentHeader()->InsertTag(&pixelGroup);
    // Texts of 128 bytes or more show as "(Long Size Data)"; 200 numbers give a long cell.
    QByteArray numbers;
    // The length 2 is given explicitly; bytes 39 30 read as 0x3039, which is 12345. The value is
    // 200 * 2 = 400 bytes, and its five-digit numbers alone make 1000 characters of text, well
    // past the 511 tested below.
    for (int i = 0; i < 200; ++i) numbers.append("\x39\x30", 2);   // 12345 little endian
    const CDicomTag many(0x0018, 0x1310, uint32_t(numbers.size()), numbers.constData());
    doc.GetCurrentHeader()->InsertTag(&many);
    MCDlgListTags dialog(nullptr, &doc, false, &m_f);
    dialog.SetCaption(doc.GetPathName());
    // The picked group and element are input as well as output: set before OnInitDialog they name
    // the row to preselect, and OnOK later overwrites them with the choice.
    dialog.m_nPickedGroup = 0x0010;
    dialog.m_nPickedElement = 0x0010;
    dialog.OnInitDialog();
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), path);
    const MCTagListModel& model = dialog.List()->Model();
    for (int row = 0; row < model.RowCount(); ++row) EXPECT_NE(model.RowTexts(row)[0], QStringLiteral("7FE0"));

    // The preselected row follows the tabs: All, Patient, not on Study, All again.
    QTabBar* tabs = dialog.findChild<QTabBar*>(QStringLiteral("1011"));
    const int patientRow = model.FindRow(0x0010, 0x0010);
    EXPECT_EQ(SelectedRow(dialog), patientRow);
    vltagtest::SaveScreenshot(&dialog, "listtags.png");
    // Each pair is a tab index and whether the row should be selected there. The row number is
    // looked up again on each tab because the tabs list different elements. Returning to tab 0
    // after tab 2, where nothing is selected, shows that the preselection outlives a tab without
    // the element.
    for (const auto& [tab, selected] : {std::pair{1, true}, {2, false}, {0, true}}) {
        tabs->setCurrentIndex(tab);
        EXPECT_EQ(SelectedRow(dialog) >= 0, selected) << "tab " << tab;
        if (selected) {
            EXPECT_EQ(SelectedRow(dialog), model.FindRow(0x0010, 0x0010)) << "tab " << tab;
        }
    }

    // The export is named after the document's path.
    m_f.onFile = [](const TagFileDialogRequest&, QString*) { return false; };
    // The scripted file dialog answers false, as a cancelled one does, so the check is on the
    // proposed name alone: base.dcm gives base-Header.txt.
    dialog.OnExportToText();
    EXPECT_EQ(m_f.calls, QStringList{QStringLiteral("save base-Header.txt")});

    // OK with a long value: cut at 511 characters, with its tag.
    Select(dialog, 0x0018, 0x1310);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const QString cell = model.RowTexts(model.FindRow(0x0018, 0x1310))[kTagColValue];
    // Guards the next check: with a cell of 511 characters or fewer, left(511) would be the whole
    // text and would prove nothing about the cut.
    ASSERT_GT(cell.size(), 511);
    EXPECT_EQ(dialog.m_strPickedValue, cell.left(511));
    EXPECT_EQ(dialog.m_nPickedGroup, 0x0018);
    EXPECT_EQ(dialog.m_nPickedElement, 0x1310);
}

// View > File Header: enabled with a current header, it runs the view captioned with the path.
TEST_F(ListTags, ViewFileHeaderCommandOfTheDocument)
{
    CVarloDICOMDoc empty;
    BuildViewFileHeaderCommand(empty);
    MCCmdUI none(vlshell::kCmdViewFileHeader);
    // The command is known even without a header, so the update is handled and returns true; it is
    // the enabled flag that tells the two documents apart.
    ASSERT_TRUE(empty.Commands().OnUpdateCommand(none));
    EXPECT_FALSE(none.m_bEnabled);

    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixtures().file("base.dcm")));
    BuildViewFileHeaderCommand(doc);
    MCCmdUI ui(vlshell::kCmdViewFileHeader);
    ASSERT_TRUE(doc.Commands().OnUpdateCommand(ui));
    EXPECT_TRUE(ui.m_bEnabled);
    QString caption;
    int rows = 0;
    // The driver has to exist before OnCommand, which stays inside the modal dialog until the
    // driver's step clicks Cancel. If the list is not found, rows stays 0 and the last check fails
    // instead of crashing.
    vltest::ModalDriver driver({[&](QWidget* w) {
        caption = w->windowTitle();
        if (auto* list = w->findChild<MCTagListControl*>(QStringLiteral("1010"))) rows = list->GetItemCount();
        QTest::mouseClick(w->findChild<QPushButton*>(QString::number(IDCANCEL)), Qt::LeftButton);
    }});
    EXPECT_TRUE(doc.Commands().OnCommand(vlshell::kCmdViewFileHeader));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(caption, doc.GetPathName());
    EXPECT_GT(rows, 20);
}

TEST_F(ListTags, OkWithoutSelectionKeepsThePicks)
{
    CDicomFile file;
    ASSERT_TRUE(file.ReadHeaderOnly(Fixtures().file("base.dcm")));
    MCDlgListTags dialog(nullptr, &m_f);
    dialog.SetDataSet(&file);
    dialog.OnInitDialog();
    dialog.OnOK();
    // -1 marks "nothing picked": no preselection was set and no row was selected, so OK has
    // nothing to hand back.
    EXPECT_EQ(dialog.m_nPickedGroup, -1);
    EXPECT_EQ(dialog.m_nPickedElement, -1);
    EXPECT_TRUE(dialog.m_strPickedValue.isEmpty());

    MCDlgListTags empty(nullptr, &m_f);
    empty.OnInitDialog();
    empty.show();
    EXPECT_EQ(empty.List()->GetItemCount(), 0);
    // isVisible() is false for any child of a window that is not shown, so without the show()
    // above this check would pass whatever the dialog did with the button.
    EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("1165"))->isVisible());
    vltagtest::SaveScreenshot(&empty, "listtags-empty.png");
}

TEST_F(ListTags, DoubleClickOpensTheReadOnlyViewerOfTheVR)
{
    CDicomFile file;
    ASSERT_TRUE(file.ReadHeaderOnly(Fixtures().file("base.dcm")));
    CDicomTag unknownSequence(0x0011, 0x1010);
    unknownSequence.SetVR(QStringLiteral("UN"));
    // An element of VR UN with undefined length and an item is expected to open as a sequence,
    // while the UN element below, with a defined length of 4 bytes, is expected to open as hex.
    unknownSequence.m_Value.m_nLongLength = CTagData::kUndefinedLength;
    unknownSequence.AddItem(new CDicomTag(0xFFFE, 0xE000));
    CDicomTag unknownBytes(0x0011, 0x1011, 4, "abcd");
    unknownBytes.SetVR(QStringLiteral("UN"));
    CDicomTag emptySequence(0x0008, 0x1140);
    for (const CDicomTag* t : {&unknownSequence, &unknownBytes, &emptySequence}) file.InsertTag(t);
    MCDlgListTags dialog(nullptr, &m_f);
    dialog.SetDataSet(&file);
    dialog.OnInitDialog();

    // Expected calls by element: sequences with items, a sequence without any, raw bytes, binary
    // and text numbers, and last three plain text values for which no viewer opens.
    const struct {
        uint16_t group, element;
        const char* call;   // empty: nothing opens
    } cases[] = {
        {0x0008, 0x1115, "sequence view"},
        {0x0011, 0x1010, "sequence view"},
        {0x0008, 0x1140, "message The sequence is empty.    "},
        {0x0011, 0x1011, "hexview "},
        {0x0002, 0x0001, "hexview File Meta Information Version"},
        {0x0028, 0x0010, "numbers US"},
        {0x0020, 0x0013, "numbers IS"},
        {0x0010, 0x0010, ""},
        {0x0008, 0x0020, ""},
        {0x0008, 0x0070, ""},
    };
    for (const auto& c : cases) {
        m_f.calls.clear();
        Select(dialog, c.group, c.element);
        dialog.OnTagListDblClk();
        // The calls are joined, so an empty expectation matches only an empty record, and a
        // second, unwanted viewer would show up after a '|'.
        EXPECT_EQ(m_f.calls.join('|'), QString::fromLatin1(c.call)) << std::hex << c.group << "," << c.element;
    }
}

}  // namespace
