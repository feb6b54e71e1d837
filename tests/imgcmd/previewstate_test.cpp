// The preview protocol of the processing parameter dialogs, headless over a one-picture document.
#include "imgcmd/previewstate.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "imgproc/imageprocessor.h"
#include "dialogtest.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using dialogtest::SamePixels;

namespace {

MCImage* Ramp8(uint32_t w, uint32_t h)
{
    // Values step by 7 and wrap at 256, so neighbours differ: pixel 36 is 252 and pixel 37 is 3.
    std::vector<uint8_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = uint8_t(i * 7);
    return new MCImage(px.data(), w, h, 8, false, 128, 256);
}

struct PreviewDoc {
    PreviewDoc() { doc.m_ImageSet.SetSingleImage(Ramp8(9, 7)); }
    MCEditableFrame& Frame() { return *doc.GetCurrentFrame(); }
    CVarloDICOMDoc doc;
};

}  // namespace

TEST(PreviewState, EveryPreviewStartsFromTheStartingImageAndCancelRestoresIt)
{
    PreviewDoc d;
    MCImage* start = d.doc.GetCurrentImage();
    const int16_t entries = d.Frame().GetHistoryCount();
    MCPreviewState state;
    state.SetDocument(&d.doc);
    state.SetStartingImage(start);
    // Run by both previews, so the source check also proves that the second does not start from
    // the first one's result.
    const auto invert = [&](MCImageProcessor& e) {
        EXPECT_EQ(e.GetSource(), start);
        return e.Invert();
    };
    ASSERT_TRUE(state.Preview(invert));
    MCImage* first = d.doc.GetCurrentImage();
    EXPECT_NE(first, start);
    // Inverting the first result again would bring back the starting pixels, which the comparison
    // below would catch.
    ASSERT_TRUE(state.Preview(invert));   // not inverted twice: equal to the first result
    std::unique_ptr<MCImage> expected(MCImageProcessor(start).Invert());
    EXPECT_TRUE(SamePixels(d.doc.GetCurrentImage(), expected.get()));
    state.Cancel();
    // The very same image object returns, not a copy, and the previews have added no history
    // entry.
    EXPECT_EQ(d.doc.GetCurrentImage(), start);
    EXPECT_EQ(d.Frame().GetHistoryCount(), entries);
    EXPECT_EQ(state.ComputeCount(), 2);
}

TEST(PreviewState, AcceptComputesOnceWhenNothingWasShownAndLeavesTheResult)
{
    PreviewDoc d;
    MCImage* start = d.doc.GetCurrentImage();
    MCPreviewState state;
    state.SetDocument(&d.doc);
    state.SetStartingImage(start);
    // No preview came before, so Accept has to run the function itself, exactly once.
    state.Accept([](MCImageProcessor& e) { return e.Invert(); });
    EXPECT_EQ(state.ComputeCount(), 1);
    EXPECT_NE(d.doc.GetCurrentImage(), start);
    EXPECT_FALSE(state.HasPreview());   // the frame's history takes it
    // Accept leaves the result in the frame without owning it any longer, so the test records it
    // in the history.
    d.Frame().PushHistory(d.doc.GetCurrentImage(), nullptr);
}

TEST(PreviewState, NoResultShowsTheStartingImageAndNoDocumentDoesNothing)
{
    PreviewDoc d;
    MCImage* start = d.doc.GetCurrentImage();
    MCPreviewState state;
    state.SetDocument(&d.doc);
    state.SetStartingImage(start);
    // A preview is shown first, so that the failing one has something to take back.
    ASSERT_TRUE(state.Preview([](MCImageProcessor& e) { return e.Invert(); }));
    EXPECT_FALSE(state.Preview([](MCImageProcessor&) -> MCImage* { return nullptr; }));
    EXPECT_EQ(d.doc.GetCurrentImage(), start);

    // Without a document the function is not run at all, and the count stays 0.
    MCPreviewState empty;
    EXPECT_FALSE(empty.Preview([](MCImageProcessor& e) { return e.Invert(); }));
    EXPECT_EQ(empty.ComputeCount(), 0);
}

TEST(PreviewState, ALeftOverPreviewIsCancelledWithItsState)
{
    PreviewDoc d;
    MCImage* start = d.doc.GetCurrentImage();
    {
        // The state dies at the end of this block with its preview neither accepted nor cancelled,
        // so its destructor must restore the image.
        MCPreviewState state;
        state.SetDocument(&d.doc);
        state.SetStartingImage(start);
        state.Preview([](MCImageProcessor& e) { return e.Invert(); });
    }
    EXPECT_EQ(d.doc.GetCurrentImage(), start);
}
