// The subtraction dialog driven offscreen over a three-frame file pydicom writes: the mask
// position's wrap and clamp, unbounded offsets, the whole-image preview and a mask frame the
// engine cannot subtract.
#include "imgcmd/dlgsubtraction.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "imgcmdfixtures.h"
#include "support/testsupport.h"
#include "dialogtest.h"
#include "ui/smallcontrols.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace vltest;
using namespace dialogtest;

namespace {

// Opens the subtraction dialog on the last frame of a three-frame file and works its spins, fields
// and buttons. SetUp leaves the document, the starting image and the shown dialog ready, and each
// test begins with mask position 0 and offsets 0. Expected pictures come straight from the
// engine's Subtract on the starting image and are compared with the document's current image after
// a preview. The tests end with Cancel or OK, which must either put back the starting image or
// keep the one shown.
class SubtractionDialog : public ImgCmdFixtureSuite<SubtractionDialog> {
protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        doc = std::make_unique<CVarloDICOMDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(File("mf3.dcm")));
        // The position is chosen before the image is fetched, since GetCurrentImage follows it.
        doc->m_ImageSet.m_nCurrentPosition = 2;
        start = doc->GetCurrentImage();
        dialog = std::make_unique<MCDlgSubtraction>();
        dialog->SetDocument(doc.get());
        dialog->SetStartingImage(start);
        dialog->show();
    }
    void Click(const char* spin, bool up, int times = 1) { ClickSpin(dialog.get(), spin, up, times); }
    // The qualification is needed: this member hides the free function of the same name, so a
    // plain call would look no further than the class.
    void Press(const char* id) { dialogtest::Press(dialog.get(), id); }
    QString Text(const char* id) { return Child<QLineEdit>(dialog.get(), id)->text(); }

    std::unique_ptr<CVarloDICOMDoc> doc;
    MCImage* start = nullptr;
    // Declared after the document and so destroyed before it, as the dialog holds a pointer to it.
    std::unique_ptr<MCDlgSubtraction> dialog;
};

}  // namespace

// With three frames the positions are 0 to 2. Stepping down from 0 wraps to 2, but stepping up
// from 2 stays there.
TEST_F(SubtractionDialog, MaskPositionWrapsFromZeroToTheLastAndStopsThere)
{
    EXPECT_EQ(Text("1630"), QStringLiteral("0"));
    Click("1626", false);
    EXPECT_EQ(Text("1630"), QStringLiteral("2"));
    EXPECT_EQ(dialog->GetMaskPosition(), 2u);
    Click("1626", true);
    EXPECT_EQ(Text("1630"), QStringLiteral("2"));
    Click("1626", false);
    EXPECT_EQ(Text("1630"), QStringLiteral("1"));
    // A position typed beyond the last frame shows the last one at once.
    QLineEdit* mask = Child<QLineEdit>(dialog.get(), "1630");
    mask->selectAll();
    // The digits arrive one by one: 1 is a valid position, and only the 7 makes it 17, which is
    // then cut to 2.
    QTest::keyClicks(mask, QStringLiteral("17"));
    EXPECT_EQ(Text("1630"), QStringLiteral("2"));
    EXPECT_EQ(dialog->GetMaskPosition(), 2u);
    Press("2");
}

TEST_F(SubtractionDialog, NegativeOffsetsPreviewTheWholeImageAndOkKeepsWhatWasShown)
{
    // A partial selection on the current frame does not limit the subtraction.
    MCRegionRect r{0, 0, 2, 2};
    doc->GetCurrentFrame()->m_Selection.Reset(8, 6);
    doc->GetCurrentFrame()->m_Selection.SetRectangle(r);
    doc->GetCurrentFrame()->m_Selection.CountPixels();
    Click("1612", false, 3);
    // One step down and three up pass through -1 and end at 2, so the offset crosses zero without
    // stopping.
    Click("1613", false);
    Click("1613", true, 3);
    EXPECT_EQ(Text("1168"), QStringLiteral("-3"));
    EXPECT_EQ(Text("1610"), QStringLiteral("2"));
    QTest::mouseClick(Child<QCheckBox>(dialog.get(), "1604"), Qt::LeftButton);
    Press("1228");
    // This engine is built without the frame's selection, so a match shows that the preview covers
    // the whole picture and not just the 2 x 2 corner.
    std::unique_ptr<MCImage> expected(MCImageProcessor(start).Subtract(doc->GetImageAt(0), -3, 2, true));
    ASSERT_TRUE(expected);
    MCImage* shown = doc->GetCurrentImage();
    EXPECT_NE(shown, start);
    EXPECT_TRUE(SamePixels(shown, expected.get()));
    dialog->grab().save(QStringLiteral("/tmp/x/subtraction.png"));
    EXPECT_TRUE(dialog->grab().save(ScratchDir().file(QStringLiteral("subtraction.png"))));
    // Fields changed after the preview: OK keeps the image shown and reads the new values.
    Click("1612", true);
    Press("1");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(doc->GetCurrentImage(), shown);
    // The getters follow the fields, -3 + 1 = -2, while the picture shown was still computed with
    // -3. The two differ when a field is changed after the last preview.
    EXPECT_EQ(dialog->GetOffsetX(), -2);
    EXPECT_EQ(dialog->GetOffsetY(), 2);
    EXPECT_TRUE(dialog->GetInvert());
    doc->GetCurrentFrame()->PushHistory(shown, nullptr);
}

// Here the frame being shown is also the mask. After the first preview it displays the difference,
// so a repeat gives the same picture only if both operands come from the starting image.
TEST_F(SubtractionDialog, TheCurrentFrameItselfAsMaskAndCancelRestores)
{
    Click("1626", false);   // position 2, the current frame
    Press("1228");
    std::unique_ptr<MCImage> expected(MCImageProcessor(start).Subtract(start, 0, 0, false));
    EXPECT_TRUE(SamePixels(doc->GetCurrentImage(), expected.get()));
    Press("1228");   // again: from the starting image, not from the shown difference
    EXPECT_TRUE(SamePixels(doc->GetCurrentImage(), expected.get()));
    // Counted after the previews: Cancel must add no entry to the history.
    const int16_t entries = doc->GetCurrentFrame()->GetHistoryCount();
    Press("2");
    EXPECT_EQ(doc->GetCurrentImage(), start);
    EXPECT_EQ(doc->GetCurrentFrame()->GetHistoryCount(), entries);
}

// Frame 1 is replaced by a 4 x 4 picture, which does not match the 8 x 6 starting image. The
// preview then yields nothing, and the frame keeps what it had.
TEST_F(SubtractionDialog, AMaskFrameOfAnotherSizeLeavesTheStartingImage)
{
    std::vector<uint16_t> px(16, 7);
    auto* small = new MCImage(px.data(), 4, 4, 16, false, 7, 1);
    MCEditableFrame* other = doc->GetFrameAt(1);
    ASSERT_TRUE(other->SetImage(small));
    other->PushHistory(small, nullptr);
    Click("1626", true);   // position 1
    Press("1228");
    EXPECT_EQ(doc->GetCurrentImage(), start);
    EXPECT_FALSE(dialog->PreviewState().HasPreview());
    Press("1");
    // The dialog is accepted even though there is no result, so a caller has to compare the images
    // and not rely on the return value.
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(doc->GetCurrentImage(), start);
}
