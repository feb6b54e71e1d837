// The DICOMDIR tree control and the main frame's DICOMDIR pane.
#include "app/mainframepanes.h"
#include "support/openfixture.h"
#include "app/base/shellcommands.h"
#include "media/dicomdir.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdir.h"
#include "media/ui/treedicomdirpane.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

// The first test fills the tree control from a model built by hand; the second follows the main
// frame's pane over documents opened from a media folder. The control gives each item a record
// pointing back into the model, and the pane swaps its model as the active document changes. In
// the pane test a selected series leads through a question box to a new document, so events are
// processed between a step and its checks.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

namespace {

// Counts the item itself and everything below it, so a root without children gives 1.
int CountItems(QTreeWidgetItem* item)
{
    int n = 1;
    for (int i = 0; i < item->childCount(); ++i) n += CountItems(item->child(i));
    return n;
}

}  // namespace

TEST(TreeDicomDir, ItemsCarryRecordsIconsAndOnlyTheRootIsExpanded)
{
    CDicomDir dd;
    dd.m_strFolder = "/cd/";
    // Passing the parent to a constructor does not put the node in the parent's list; each
    // push_back does that. AddImageRecord() below needs no such second step.
    auto* p = new CDicomDirPatient(&dd, nullptr);
    dd.m_patients.push_back(p);
    auto* s = new CDicomDirStudy(p, nullptr);
    p->m_studies.push_back(s);
    auto* r = new CDicomDirSeries(s, nullptr);
    s->m_series.push_back(r);
    for (const char* f : {"A/1", "A/2", "A/3"}) r->AddImageRecord(f, 0, nullptr);

    MCTreeDicomDir tree;
    tree.SetDicomDir(&dd, true, true);
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree.topLevelItem(0);
    // Root, patient, study, series and three images make 7, and the tree keeps one record for each
    // item.
    EXPECT_EQ(CountItems(root), 7);
    EXPECT_EQ(tree.m_items.size(), 7u);
    EXPECT_TRUE(root->isExpanded());
    QTreeWidgetItem* series = root->child(0)->child(0)->child(0);
    EXPECT_FALSE(root->child(0)->isExpanded());
    ASSERT_NE(tree.GetItemData(series), nullptr);
    // The record points to the model's own node, not to a copy, so the model must outlive the
    // tree. Here dd is declared first and is therefore destroyed last.
    EXPECT_EQ(tree.GetItemData(series)->pNode, r);
    // Image numbers count from 0 within the series: the third child has number 2.
    EXPECT_EQ(tree.GetItemData(series->child(2))->nImage, 2);
    for (int level = 0; level < 5; ++level) EXPECT_FALSE(tree.LevelIcon(level).pixmap(16, 16).isNull()) << level;

    tree.setCurrentItem(series);
    EXPECT_EQ(tree.GetSelectedItemData()->nLevel, 3);
    // Without a model: no items, no records.
    tree.SetDicomDir(nullptr, true, true);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    EXPECT_TRUE(tree.m_items.empty());
    EXPECT_EQ(tree.GetSelectedItemData(), nullptr);
}

class DicomDirPaneTest : public apptest::OpenFixture {};

TEST_F(DicomDirPaneTest, FollowsTheActiveDocumentAndOpensASelectedSeries)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    const QString dicomdir = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(dicomdir.isEmpty());
    VLRegisterMediaDialogs();
    ASSERT_TRUE(VLPaneFactories().contains(vlshell::kPaneDicomDir));

    MCDocument* first = OpenDicomDirFolderAsDocument(m_dir.path() + "/cd/");
    ASSERT_NE(first, nullptr);
    m_frame->SendCommand(vlshell::kPaneDicomDir);
    QApplication::processEvents();
    auto* pane = dynamic_cast<MCTreeDicomDirPane*>(m_frame->GetPaneWindow(vlshell::kPaneDicomDir));
    ASSERT_NE(pane, nullptr);
    // Series shown, images not: root, 2 patients, 4 studies, 8 series.
    ASSERT_EQ(pane->topLevelItemCount(), 1);
    EXPECT_EQ(CountItems(pane->topLevelItem(0)), 15);

    // Yes opens the series in a new window, which the pane then shows.
    QTreeWidgetItem* series = pane->topLevelItem(0)->child(1)->child(0)->child(1);
    ASSERT_EQ(pane->GetItemData(series)->nLevel, 3);
    // Set up before the selection changes, because selecting a series is what raises the question.
    vltest::ModalDriver driver({[](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Open in new window?    \n(press no to open it in the same window)");
        box->button(QMessageBox::Yes)->click();
    }});
    pane->setCurrentItem(series);
    // Waits in steps of 20 ms, at most 200 of them or about 4 seconds, until the question is
    // answered and the second document is there. Either condition alone could be met too early.
    for (int i = 0; i < 200 && (!driver.Done() || Documents().size() < 2); ++i) QTest::qWait(20);
    ASSERT_EQ(Documents().size(), 2);
    auto* second = Documents().back();
    EXPECT_EQ(second->m_ImageSet.m_nPatientIndex, 1u);
    EXPECT_EQ(second->m_ImageSet.m_nSeriesIndex, 1u);
    EXPECT_EQ(second->m_ImageSet.m_DicomDir.CountImages(), 12u);   // the whole DICOMDIR kept
    // The pane keeps no selection once the series has been opened.
    EXPECT_EQ(pane->GetSelectedItem(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(pane->GetDocument(), second);

    // No documents left: an empty tree.
    for (CChildFrame* f : m_frame->ChildFrames()) f->close();
    QApplication::processEvents();
    // processEvents() alone does not carry out deleteLater() requests made at this level, so the
    // deferred deletions are sent explicitly before the pane is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(pane->topLevelItemCount(), 0);
    EXPECT_EQ(pane->GetDicomDir(), nullptr);
}
