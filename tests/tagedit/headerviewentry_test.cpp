// The program's File Header view for a data set a caller read itself (a file opened without
// an image to show): this subsystem's tag list dialog, captioned, over the caller's elements.
#include "app/shelldialogs.h"
#include "dicom/dicomfile.h"
#include "support/qtapptest.h"
#include "tagedit/dlglisttags.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/multieditcommands.h"
#include "tagedit/taglistcontrol.h"

#include <QPushButton>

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
