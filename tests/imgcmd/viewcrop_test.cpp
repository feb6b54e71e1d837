// Image>Crop of a view: the crop tool's inclusive rectangle as it stands, nothing for a
// rectangle over the whole image, the selection's box when no rectangle is shown.
#include "imgcmd/geometrycommands.h"

#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "view/viewtest.h"

#include <memory>

TEST(ViewCrop, TheToolRectangleIsCutInclusiveAndAWholeOneIsNot)
{
    const struct {
        MCRect rect;
        uint32_t width, height;
    } cases[] = {{{30, 40, 70, 60}, 41, 21}, {{0, 0, 199, 149}, 200, 150}, {{0, 0, 0, 0}, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        auto dv = std::make_unique<viewtest::DocView>(
            viewtest::MakeGrey8(200, 150, [](uint32_t x, uint32_t y) { return uint8_t(x + y); }), 500, 400);
        dv->view->m_bCropShown = true;
        dv->view->m_rcCrop = c.rect;
        vlimgcmd::CropInView(*dv->view);
        EXPECT_FALSE(dv->view->m_bCropShown);
        const MCImage* image = dv->doc->GetCurrentImage();
        EXPECT_EQ(image->GetWidth(), c.width);
        EXPECT_EQ(image->GetHeight(), c.height);
        EXPECT_EQ(dv->doc->GetCurrentFrame()->GetHistoryCount(), c.width == 200 ? 1 : 2);
        if (c.width == 41) {
            EXPECT_EQ(reinterpret_cast<const uint8_t*>(image->GetPixels())[0], 70);
        }
    }
    // Without a rectangle: the bounding box of the selection.
    auto dv = std::make_unique<viewtest::DocView>(
        viewtest::MakeGrey8(200, 150, [](uint32_t, uint32_t) { return uint8_t(5); }), 500, 400);
    dv->doc->SelectRectangle(10, 20, 49, 39);
    const MCRegionRect box = dv->doc->GetCurrentFrame()->m_Selection.box;
    vlimgcmd::CropInView(*dv->view);
    EXPECT_EQ(dv->doc->GetCurrentImage()->GetWidth(), uint32_t(box.right - box.left + 1));
    EXPECT_EQ(dv->doc->GetCurrentImage()->GetHeight(), uint32_t(box.bottom - box.top + 1));
}
