// The four slider dialogs driven offscreen: the preview protocol over each, the radius and
// threshold limits, the spin clamps, the help context and a look at each.
#include "imgcmd/dlgsliders.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "dialogtest.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/smallcontrols.h"

#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

using namespace vltest;
using dialogtest::Press;
using dialogtest::SamePixels;

namespace {

// Runs the slider dialogs over small noise pictures, first all four through the same preview, OK
// and Cancel steps and then one by one for their own limits. A table of factories supplies a fresh
// dialog for each pass, and the spins are worked with real mouse clicks. Expected pictures come
// from the dialog's own Run on an engine built over the starting image, so they use the values the
// dialog holds at that moment. The operation, the document and the starting image are set before
// the dialog is shown.
MCImage* Noise8(uint32_t w, uint32_t h, uint8_t low = 0, uint8_t high = 255)
{
    std::vector<uint8_t> px(size_t(w) * h);
    // A fixed seed gives the same pixels on every run.
    uint32_t s = 12345;
    for (uint8_t& p : px) {
        s = s * 1103515245u + 12345u;
        // The span includes both ends: for 20 and 220 the remainder runs from 0 to 200 and the
        // value from 20 to 220. The upper bits of the state are used because the low bits of such
        // a generator repeat after few steps.
        p = uint8_t(low + (s >> 16) % (uint32_t(high - low) + 1));
    }
    // Forces both ends of the range into the picture, since noise alone might miss them. The
    // picture therefore needs at least two pixels.
    px[0] = low;
    px[1] = high;
    return new MCImage(px.data(), w, h, 8, false, 128, 256);
}

// One row of the table: a label for failure messages, a factory, and the operation that the
// preview and OK tests store in the dialog before use.
struct Kind {
    const char* name;
    std::function<std::unique_ptr<MCDlgSliders>()> make;
    int operation;
};

const std::vector<Kind>& Kinds()
{
    // Built once and returned by reference, so the loops can hold references to its rows.
    static const std::vector<Kind> kinds = {
        {"Radius/Median", [] { return std::make_unique<MCDlgRadius>(0x10000 + 32920); }, 3},
        {"RadiusThreshold/Dust", [] { return std::make_unique<MCDlgRadiusThreshold>(0x10000 + 33074); }, 1},
        {"RadiusAmountThreshold", [] { return std::make_unique<MCDlgRadiusAmountThreshold>(); }, 0},
        {"Amount", [] { return std::make_unique<MCDlgAmount>(); }, 0},
    };
    return kinds;
}

// Clicks the real button, so that each step takes the same path as a user's click.
void Up(MCUpDown* spin, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(spin->UpButton(), Qt::LeftButton);
}
void Down(MCUpDown* spin, int times = 1)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(spin->DownButton(), Qt::LeftButton);
}
// The first value the dialog has: a step changes what the filter computes.
MCSliderValue FirstValue(const MCDlgSliders& d) { return d.Slider(MCSliderValue::Radius) ? MCSliderValue::Radius : MCSliderValue::Amount; }

// Holds the document for one pass of a loop, so every dialog kind starts with a fresh frame and
// history.
struct Doc {
    explicit Doc(MCImage* image) { doc.m_ImageSet.SetSingleImage(image); }
    CVarloDICOMDoc doc;
};

}  // namespace

// Two previews with a changed value between them, then Cancel. The frame must show the same image
// object as at the start, with no trace in its history.
TEST(SliderDialogs, PreviewChangePreviewCancelLeavesTheStartingImageAndNoEntry)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Doc d(Noise8(30, 28));
        MCImage* start = d.doc.GetCurrentImage();
        MCEditableFrame* frame = d.doc.GetCurrentFrame();
        const int16_t entries = frame->GetHistoryCount();
        std::unique_ptr<MCDlgSliders> dlg = k.make();
        // Set before the starting image, because the first threshold depends on it: operation 0
        // starts at the image's whole value range and operation 1 at 0.
        dlg->m_nOperation = k.operation;
        dlg->SetDocument(&d.doc);
        dlg->SetStartingImage(start);
        dlg->show();
        Press(dlg.get(), "1228");
        EXPECT_NE(d.doc.GetCurrentImage(), start);
        // One step changes a value, so the second preview has something new to compute and the
        // count reaches 2.
        Up(dlg->Spin(FirstValue(*dlg)));
        Press(dlg.get(), "1228");
        // The second preview is computed from the starting image, not from the first preview.
        MCImageProcessor engine(start, &frame->m_Selection);
        // Run reads the dialog's present values, that is, those after the step. A filter applied
        // on top of the first preview would give other pixels.
        std::unique_ptr<MCImage> expected(dlg->Run(engine));
        EXPECT_TRUE(SamePixels(d.doc.GetCurrentImage(), expected.get()));
        EXPECT_EQ(dlg->PreviewState().ComputeCount(), 2);
        Press(dlg.get(), "2");
        EXPECT_FALSE(dlg->isVisible());
        EXPECT_EQ(d.doc.GetCurrentImage(), start);
        EXPECT_EQ(frame->GetHistoryCount(), entries);
    }
}

// OK with no preview before it has to compute the picture itself, exactly once, with the values
// set by the two steps.
TEST(SliderDialogs, OkWithoutPreviewComputesOnceAndKeepsTheResult)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Doc d(Noise8(30, 28));
        MCImage* start = d.doc.GetCurrentImage();
        std::unique_ptr<MCDlgSliders> dlg = k.make();
        dlg->m_nOperation = k.operation;
        dlg->SetDocument(&d.doc);
        dlg->SetStartingImage(start);
        dlg->show();
        Up(dlg->Spin(FirstValue(*dlg)), 2);
        Press(dlg.get(), "1");
        EXPECT_EQ(dlg->result(), QDialog::Accepted);
        EXPECT_EQ(dlg->PreviewState().ComputeCount(), 1);
        MCImage* shown = d.doc.GetCurrentImage();
        // Stops here if nothing was computed, as the comparison below would then test the wrong
        // image.
        ASSERT_NE(shown, start);
        MCImageProcessor engine(start, &d.doc.GetCurrentFrame()->m_Selection);
        std::unique_ptr<MCImage> expected(dlg->Run(engine));
        EXPECT_TRUE(SamePixels(shown, expected.get()));
        d.doc.GetCurrentFrame()->PushHistory(shown, nullptr);   // the command's part
    }
}

// The expected limits fit half the shorter side, rounded down, less one, and no more than 12: a
// side of 25 gives 12 - 1 = 11, while 40 would give 19 and is held at 12.
TEST(SliderDialogs, RadiusLimitsFollowTheShorterSide)
{
    struct Case {
        uint32_t w, h;
        int32_t max;
    };
    for (const Case& c : {Case{5, 5, 1}, Case{6, 40, 2}, Case{25, 400, 11}, Case{40, 300, 12}, Case{26, 26, 12}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        // No document holds this image, so the test owns it. It is declared before the dialog and
        // therefore outlives it.
        std::unique_ptr<MCImage> image(Noise8(c.w, c.h));
        EXPECT_EQ(MCSliderParams::MaximumRadius(image.get()), c.max);
        MCDlgRadius dlg(0);
        dlg.SetStartingImage(image.get());
        dlg.show();
        EXPECT_EQ(dlg.Slider(MCSliderValue::Radius)->maximum(), c.max);
        EXPECT_EQ(dlg.Slider(MCSliderValue::Radius)->minimum(), 1);
        // Twenty clicks exceed the largest limit of 12, so the value must stop there by itself.
        // The thirty clicks down do the same for the lower end.
        Up(dlg.Spin(MCSliderValue::Radius), 20);
        EXPECT_EQ(dlg.m_Values.radius, c.max);
        EXPECT_EQ(dlg.ValueBox(MCSliderValue::Radius)->text(), QString::number(c.max));
        Down(dlg.Spin(MCSliderValue::Radius), 30);
        EXPECT_EQ(dlg.m_Values.radius, 1);
        dlg.reject();
    }
    // With no image there is no range, and the limits are 0.
    EXPECT_EQ(MCSliderParams::MaximumRadius(nullptr), 0);
    EXPECT_EQ(MCSliderParams::MaximumThreshold(nullptr), 0);
}

// Steps the spins past their ends and checks the value, the slider and the box together, since all
// three must agree wherever the slider can show the value.
TEST(SliderDialogs, SpinsClampAndTheSlidersFollow)
{
    std::unique_ptr<MCImage> image(Noise8(30, 28, 20, 220));
    // The limit is the value range the block header records.
    MCImageHeader header = MCImageHeader::Read(image->GetBlock());
    header.minimum = 20;
    header.maximum = 220;
    header.Write(image->GetBlock());
    MCDlgRadiusThreshold local(0);
    local.m_nOperation = 0;
    local.SetStartingImage(image.get());
    local.show();
    // Local Averaging starts at the largest threshold, the value range of the image.
    EXPECT_EQ(local.m_Values.maxThreshold, 200);
    EXPECT_EQ(local.m_Values.threshold, 200);
    Up(local.Spin(MCSliderValue::Threshold), 3);
    EXPECT_EQ(local.m_Values.threshold, 200);
    EXPECT_EQ(local.Slider(MCSliderValue::Threshold)->value(), 200);
    Down(local.Spin(MCSliderValue::Threshold), 2);
    EXPECT_EQ(local.m_Values.threshold, 198);
    EXPECT_EQ(local.Slider(MCSliderValue::Threshold)->value(), 198);
    EXPECT_EQ(local.ValueBox(MCSliderValue::Threshold)->text(), QStringLiteral("198"));
    local.reject();

    // The same class and image with operation 1 start at the other end, at 0, and a step down must
    // not go below it.
    MCDlgRadiusThreshold dust(0);
    dust.m_nOperation = 1;
    dust.SetStartingImage(image.get());
    dust.show();
    EXPECT_EQ(dust.m_Values.threshold, 0);
    Down(dust.Spin(MCSliderValue::Threshold));
    EXPECT_EQ(dust.m_Values.threshold, 0);
    // A slider moved reads every slider into its value; it computes no preview.
    dust.Slider(MCSliderValue::Radius)->setValue(3);
    EXPECT_EQ(dust.m_Values.radius, 3);
    EXPECT_EQ(dust.ValueBox(MCSliderValue::Radius)->text(), QStringLiteral("3"));
    EXPECT_EQ(dust.PreviewState().ComputeCount(), 0);
    dust.reject();

    // The unsharp amount has no upper limit although its slider stops at 500.
    MCDlgRadiusAmountThreshold unsharp;
    unsharp.SetStartingImage(image.get());
    unsharp.show();
    EXPECT_EQ(unsharp.m_Values.amount, 100);
    EXPECT_EQ(unsharp.Slider(MCSliderValue::Amount)->maximum(), 500);
    // Written straight into the value, so the slider has not been told of it. The spin must step
    // from the value itself.
    unsharp.m_Values.amount = 499;
    Up(unsharp.Spin(MCSliderValue::Amount), 3);
    // 499 + 3 = 502. The slider can show no more than 500, and that clamped position must not be
    // read back, or the value would fall to 500.
    EXPECT_EQ(unsharp.m_Values.amount, 502);
    EXPECT_EQ(unsharp.ValueBox(MCSliderValue::Amount)->text(), QStringLiteral("502"));
    EXPECT_EQ(unsharp.Slider(MCSliderValue::Amount)->value(), 500);
    unsharp.m_Values.amount = 1;
    Down(unsharp.Spin(MCSliderValue::Amount), 3);
    EXPECT_EQ(unsharp.m_Values.amount, 0);
    unsharp.reject();

    MCDlgAmount edge;
    edge.SetStartingImage(image.get());
    edge.show();
    EXPECT_EQ(edge.m_Values.amount, 50);
    EXPECT_EQ(edge.Slider(MCSliderValue::Amount)->maximum(), 100);
    // Sixty steps from 50 would reach 110, so here the limit of 100 does hold, unlike for the
    // unsharp amount.
    Up(edge.Spin(MCSliderValue::Amount), 60);
    EXPECT_EQ(edge.m_Values.amount, 100);
    edge.reject();
}

// Help is offered only when a context is given. The last part uses a dialog with no document and
// no image.
TEST(SliderDialogs, HelpContextZeroHidesHelpAndTheTitleIsTheCommands)
{
    MCDlgRadius none(0);
    none.show();
    EXPECT_FALSE(none.HelpButton()->isVisible());
    none.reject();
    MCDlgRadius smoothing(98609);
    // The title is set before the dialog is shown and must then appear as the window title.
    smoothing.m_strTitle = QStringLiteral("Smoothing");
    smoothing.show();
    EXPECT_TRUE(smoothing.HelpButton()->isVisible());
    EXPECT_EQ(smoothing.windowTitle(), QStringLiteral("Smoothing"));
    smoothing.reject();
    EXPECT_EQ(MCDlgRadiusAmountThreshold().m_nHelpContext, 0x10000 + 32929);
    EXPECT_EQ(MCDlgAmount().m_nHelpContext, 0x10000 + 33079);
    // Without a document or a starting image Preview and OK do nothing to any frame.
    MCDlgAmount alone;
    alone.show();
    Press(&alone, "1228");
    Press(&alone, "1");
    EXPECT_EQ(alone.PreviewState().ComputeCount(), 0);
    // OK still ends as accepted although nothing was computed, so acceptance alone does not prove
    // that there is a new picture.
    EXPECT_EQ(alone.result(), QDialog::Accepted);
}

// Checks the layout of each dialog by its geometry. The saved picture is for looking at: its save
// result is not tested, so a folder that cannot be written does not fail the test.
TEST(SliderDialogs, EachLooksLikeADialog)
{
    std::unique_ptr<MCImage> image(Noise8(30, 28));
    for (const Kind& k : Kinds()) {
        std::unique_ptr<MCDlgSliders> dlg = k.make();
        dlg->SetStartingImage(image.get());
        dlg->show();
        const QImage shot = dlg->grab().toImage();
        const QString file = QStringLiteral("/tmp/vl_slider_%1.png").arg(dlg->objectName());
        shot.save(file);
        // Every row's slider, box and spin and the button column fit in the dialog.
        EXPECT_GE(shot.width(), 250) << k.name;
        EXPECT_LE(shot.height(), 260) << k.name;
        // Not every dialog has all three values. Spin returns null for one it lacks, and that row
        // is skipped.
        for (MCSliderValue v : {MCSliderValue::Radius, MCSliderValue::Threshold, MCSliderValue::Amount})
            if (dlg->Spin(v)) {
                EXPECT_LE(dlg->Spin(v)->height(), dlg->ValueBox(v)->height() + 4) << k.name;
            }
        // The search also finds nested children, whose positions are relative to their own parent.
        // They are mapped to the dialog first, and hidden ones are left out because they take up
        // no visible room.
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            if (w->isVisible()) {
                EXPECT_TRUE(dlg->rect().contains(QRect(w->mapTo(dlg.get(), QPoint(0, 0)), w->size())))
                    << k.name << w->objectName().toStdString();
            }
        }
        dlg->reject();
    }
}
