// Every item of the main frame's menus, with a DICOM document open and with none, is enabled
// or greyed by an update rule of its own: none is grey only because nothing handles it.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "app/base/commandregistry.h"
#include "app/base/shellinterfaces.h"
#include "app/varlodicomapp.h"
#include "support/openfixture.h"

using namespace apptest;

namespace {

class MenuWalk : public OpenFixture {
protected:
    void SetUp() override
    {
        VLRegisterStartupParts(theApp.Parts());
        OpenFixture::SetUp();
    }
    void TearDown() override
    {
        OpenFixture::TearDown();
        theApp.Parts() = MCStartupParts{};
    }
    // "Menu > Item (id)" of every item that is grey without an update rule along the route.
    QStringList GreyWithoutARule()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList found;
        std::function<void(const QMenu*, const QString&)> walk = [&](const QMenu* menu, const QString& path) {
            for (QAction* a : menu->actions()) {
                if (a->isSeparator()) continue;
                const QString here = path + " > " + QString(a->text()).remove('&');
                if (a->menu()) {
                    walk(a->menu(), here);
                    continue;
                }
                bool isId = false;
                const int id = a->data().toInt(&isId);
                if (!isId || m_frame->Commands().QueryState(id).m_bEnabled) continue;
                MCCmdUI ui(id);
                bool ruled = false;
                for (IVLCommandTarget* t : m_frame->CommandRoute())
                    if (t && t->OnUpdateCommand(ui)) {
                        ruled = true;
                        break;
                    }
                if (!ruled) found << QStringLiteral("%1 (%2)").arg(here).arg(id);
            }
        };
        for (const QAction* a : m_frame->menuBar()->actions())
            if (a->menu()) walk(a->menu(), QString(a->text()).remove('&'));
        return found;
    }
};

}  // namespace

TEST_F(MenuWalk, NoItemIsGreyOnlyBecauseNothingHandlesIt)
{
    QStringList grey = GreyWithoutARule();
    EXPECT_TRUE(grey.isEmpty()) << "without a document:\n" << qPrintable(grey.join('\n'));
    vltest::ScratchDir scratch;
    ASSERT_TRUE(WriteImages(scratch.file("s"), {"a1 Doe^Jane 1 1 1", "a2 Doe^Jane 1 1 2"}));
    ASSERT_NE(theApp.OpenDocumentFile(scratch.file("s")), nullptr);
    grey = GreyWithoutARule();
    EXPECT_TRUE(grey.isEmpty()) << "with a DICOM document:\n" << qPrintable(grey.join('\n'));
}
