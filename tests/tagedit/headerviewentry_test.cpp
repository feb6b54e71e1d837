// The program's File Header view for a data set a caller read itself (a file opened without
// an image to show): this subsystem's tag list dialog, captioned, over the caller's elements.
#include "app/base/shelldialogs.h"
#include "dicom/dicomfile.h"
#include "support/qtapptest.h"
#include "tagedit/dlglisttags.h"
#include "tagedit/dlgsqlisttag.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/multieditcommands.h"
#include "tagedit/taglistcontrol.h"

#include <QComboBox>
#include <QPushButton>
#include <QTreeWidgetItem>

namespace {

TEST(HeaderViewEntry, ShowsTheCallersDataSetInTheFileHeaderView)
{
    REQUIRE_EDITOR_FIXTURES();
    const MCShellDialogs saved = VLShellDialogs();
    VLShellDialogs().viewFileHeader = {};
    VLRegisterMultiEditCommands();
    ASSERT_TRUE(VLShellDialogs().viewFileHeader);
    const QString path = vltagtest::EditorFixtures().file("base.dcm");
    CDicomFile header;
    ASSERT_TRUE(header.ReadHeaderOnly(path));
    bool shown = false;
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgListTags*>(w);
        ASSERT_NE(dialog, nullptr) << (w ? w->metaObject()->className() : "none");
        shown = true;
        EXPECT_EQ(dialog->windowTitle(), path);
        EXPECT_EQ(dialog->DataSet(), &header);
        EXPECT_GE(dialog->List()->Model().FindRow(0x0010, 0x0010), 0);
        dialog->reject();
    }});
    VLShellDialogs().viewFileHeader(header, path, nullptr);
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(shown);
    VLShellDialogs() = saved;
}

}  // namespace

namespace {

// The element picker of "From Header...": the File Header view over a copy of the document's
// header, its OK handing back the chosen row; and the read-only sequence view of the dialogs
// below the tag editors, over the sequence element of the caller's data set.
TEST(HeaderViewEntry, PickerHandsBackTheChosenRowAndSequencesOpenReadOnly)
{
    REQUIRE_EDITOR_FIXTURES();
    const MCShellDialogs saved = VLShellDialogs();
    VLRegisterMultiEditCommands();
    ASSERT_TRUE(VLShellDialogs().pickFromHeader);
    ASSERT_TRUE(VLShellDialogs().viewSequence);
    const QString path = vltagtest::EditorFixtures().file("base.dcm");
    CDicomFile header;
    ASSERT_TRUE(header.ReadWholeFile(path));
    int group = -1, element = -1;
    QString value;
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgListTags*>(w);
        ASSERT_NE(dialog, nullptr) << (w ? w->metaObject()->className() : "none");
        EXPECT_EQ(dialog->windowTitle(), path);
        EXPECT_NE(dialog->DataSet(), &header);   // a copy: the view never changes the document
        EXPECT_EQ(dialog->DataSet()->FindTag(0x7FE0, 0x0010), nullptr);
        const int row = dialog->List()->Model().FindRow(0x0010, 0x0010);
        ASSERT_GE(row, 0);
        dialog->List()->clearSelection();
        dialog->List()->topLevelItem(row)->setSelected(true);
        dialog->OnOK();
    }});
    EXPECT_TRUE(VLShellDialogs().pickFromHeader(header, path, false, nullptr, group, element, value));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(group, 0x0010);
    EXPECT_EQ(element, 0x0010);
    ASSERT_NE(header.FindTag(0x0010, 0x0010), nullptr);
    EXPECT_EQ(value.trimmed(), header.FindTag(0x0010, 0x0010)->GetValueText().trimmed());

    CDicomTag* sequence = header.FindTag(0x0008, 0x1115);
    ASSERT_NE(sequence, nullptr);
    ASSERT_GT(sequence->GetItemCount(), 0u);
    bool viewed = false;
    vltest::ModalDriver sequenceDriver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgSQListTag*>(w);
        ASSERT_NE(dialog, nullptr) << (w ? w->metaObject()->className() : "none");
        viewed = true;
        EXPECT_FALSE(dialog->Editor().Editable());
        EXPECT_EQ(dialog->Editor().Sequence(), sequence);
        EXPECT_EQ(dialog->BlockCombo()->count(), int(sequence->GetItemCount()));
        dialog->reject();
    }});
    VLShellDialogs().viewSequence(header, *sequence, nullptr);
    EXPECT_TRUE(sequenceDriver.Done());
    EXPECT_TRUE(viewed);
    VLShellDialogs() = saved;
}

}  // namespace
