#pragma once
// The view subsystem's docking panes inside a real main frame: documents opened from pictures
// through the document template, the panes made by their registered factories.
#include <QApplication>
#include <QImage>
#include <functional>

#include "app/mainframepanes.h"
#include "support/openfixture.h"
#include "document/varlodicomdoc.h"
#include "view/viewpanes.h"

class ShellPanesTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        VLPaneFactories().clear();
        VLRegisterViewPanes();
        OpenFixture::SetUp();
    }
    void TearDown() override
    {
        OpenFixture::TearDown();
        VLPaneFactories().clear();
        theApp.m_nCurrentTool = 1;
        theApp.m_bRectangleFixed = theApp.m_bCropFixed = theApp.m_bCircleFixed = false;
        theApp.m_rcRectangle = theApp.m_rcCrop = FixedSizeRect(0, 0);
        theApp.m_nCircleRadius = 0;
    }
    // A grey picture of w x h whose pixel (x, y) is value(x, y), opened as a document.
    CVarloDICOMDoc* OpenPicture(const QString& name, int w, int h,
                                const std::function<int(int, int)>& value = [](int, int) { return 90; })
    {
        QImage picture(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = value(x, y);
                picture.setPixel(x, y, qRgb(v, v, v));
            }
        const QString path = m_dir.file(name + ".png");
        EXPECT_TRUE(picture.save(path));
        return apptest::OpenShown(path);
    }
    template <typename Pane>
    Pane* ShowPane(int id)
    {
        m_frame->SendCommand(id);
        QApplication::processEvents();
        return dynamic_cast<Pane*>(m_frame->GetPaneWindow(id));
    }
};
