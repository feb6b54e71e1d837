// The view inside the shell: opened through the document template into a child frame of a
// main frame, it takes the child's edit or tile mode on reset, and its wheel reaches the
// document's frame commands through the child frame's route.
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "view/viewtest.h"
#include "support/testprofile.h"

using namespace viewtest;

namespace {

TEST(ViewShell, ChildFrameModesAndWheel)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    ASSERT_TRUE(WriteMultiFrame(dir.file("mf.dcm"), 6, 40, 30));
    vltest::UseTestProfile(dir);
    {
        MCDocumentFactories factories;
        factories.createDocument = [] { return CVarloDICOMDoc::CreateObject(); };
        factories.createView = [] { return new CVarloDICOMView; };
        auto main = std::make_unique<CMainFrame>();
        ASSERT_TRUE(main->LoadFrame());
        main->resize(900, 700);
        main->show();
        MCDocTemplate templ(factories);
        MCDocument* doc = templ.OpenDocumentFile(dir.file("mf.dcm"), true);
        ASSERT_NE(doc, nullptr);
        QApplication::processEvents();
        auto* view = qobject_cast<CVarloDICOMView*>(doc->GetView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->m_nLayoutSet, 0);
        EXPECT_TRUE(view->FrameScrollBar()->isHidden());

        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        QWheelEvent next(at, view->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &next);
        EXPECT_EQ(doc->GetCurrentFrameIndex(), 1);
        EXPECT_EQ(view->GetFirstFrame(), 1);

        main->OnTileWindow();
        QApplication::processEvents();
        EXPECT_EQ(view->m_nLayoutSet, 1);
        EXPECT_GT(view->GetCurrentTileCount(), 1);
        EXPECT_FALSE(view->FrameScrollBar()->isHidden());
        EXPECT_EQ(view->FrameScrollBar()->maximum(), 5);
        EXPECT_EQ(view->FrameScrollBar()->value(), 1);
        main.reset();
    }
    vltest::DropTestProfile();
}

}  // namespace
