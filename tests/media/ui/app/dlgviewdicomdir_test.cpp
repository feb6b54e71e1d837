// View DICOMDIR / Folder Contents over a document's DICOMDIR, and its document command.
#include "support/openfixture.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "media/ui/dlgviewdicomdir.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdir.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// The tests write DICOM files below the fixture's folder, open them as a document and drive the
// DICOMDIR dialog over that document's m_DicomDir. They select a tree item, then check which
// buttons the selection enables and what a click or double-click does to the document list, the
// document's indices or a destination folder. Because the selection decides the button state, the
// current item is set before a button is checked or clicked. The last test reaches the dialog
// through the document's command instead of building it. The ids below are those dialog.Button()
// takes.
enum { kOpen = 1506, kOpenNew = 361, kCopy = 1617 };

class ViewDicomDirTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        apptest::OpenFixture::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        VLRegisterMediaDialogs();
    }
    CVarloDICOMDoc* OpenMedia()
    {
        // Null comes back both when the media could not be written and when the opened document is
        // of another class, so callers assert on the result before using it.
        if (apptest::WriteMedia(m_dir.path(), "cd").isEmpty()) return nullptr;
        return qobject_cast<CVarloDICOMDoc*>(OpenDicomDirFolderAsDocument(m_dir.path() + "/cd/"));
    }
    bool DocEnabled(CVarloDICOMDoc* doc, int id)
    {
        // Only the enabled state is asked for: the document's handler fills in the MCCmdUI and the
        // command itself does not run.
        MCCmdUI ui(id);
        doc->Commands().OnUpdateCommand(ui);
        return ui.m_bEnabled;
    }
};

}  // namespace

TEST_F(ViewDicomDirTest, AnEmptyDicomdirShowsTheRootOnlyAndNoButton)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(apptest::WriteImages(m_dir.path(), {"one.dcm Doe^Jane 1 1 1"}));
    auto* doc = qobject_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(m_dir.file("one.dcm")));
    ASSERT_NE(doc, nullptr);
    // An image opened by itself gives the document no patients. That is what disables the command,
    // so the dialog is built directly to see its empty state.
    ASSERT_TRUE(doc->m_ImageSet.m_DicomDir.m_patients.empty());
    EXPECT_FALSE(DocEnabled(doc, vlshell::kCmdViewDicomDir));

    MCDlgViewDicomDir dialog(doc);
    dialog.OnInitDialog();
    dialog.show();
    ASSERT_EQ(dialog.Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dialog.Tree()->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(dialog.Tree()->topLevelItem(0)->text(0), "DICOMDIR (empty)");
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0));
    // The root is the current item here, so the buttons are off because of its level and not for
    // want of a selection.
    for (int id : {kOpen, kOpenNew, kCopy}) EXPECT_FALSE(dialog.Button(id)->isEnabled()) << id;
}

TEST_F(ViewDicomDirTest, OpensInThisOrANewDocumentAndEnablesPerLevel)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenMedia();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(DocEnabled(doc, vlshell::kCmdViewDicomDir));
    // A series without images still enables both opens.
    CDicomDirStudy* study = doc->m_ImageSet.m_DicomDir.m_patients[1]->m_studies[0];
    // Added before the dialog is built, so that the tree filled from the model includes it. It
    // goes to the end of the study's list and is looked up below as the last child.
    study->m_series.push_back(new CDicomDirSeries(study, nullptr));

    MCDlgViewDicomDir dialog(doc);
    dialog.OnInitDialog();
    dialog.show();
    QTreeWidgetItem* root = dialog.Tree()->topLevelItem(0);
    struct Row {
        QTreeWidgetItem* item;
        bool open, copy;
    };
    // Second patient, first study, last series: the one appended above. The check for no children
    // confirms that it is the series without images.
    QTreeWidgetItem* empty = root->child(1)->child(0)->child(root->child(1)->child(0)->childCount() - 1);
    ASSERT_EQ(empty->childCount(), 0);
    // Opening needs a series, while copying works from a patient down. So the root enables
    // nothing, a patient, a study or an image only the copy, and a series all three buttons.
    for (const Row& r : {Row{root, false, false}, Row{root->child(0), false, true}, Row{root->child(0)->child(0), false, true},
                         Row{empty, true, true}, Row{root->child(0)->child(0)->child(0)->child(0), false, true}}) {
        dialog.Tree()->setCurrentItem(r.item);
        SCOPED_TRACE(r.item->text(0).toStdString());
        EXPECT_EQ(dialog.Button(kOpen)->isEnabled(), r.open);
        EXPECT_EQ(dialog.Button(kOpenNew)->isEnabled(), r.open);
        EXPECT_EQ(dialog.Button(kCopy)->isEnabled(), r.copy);
    }

    // A double-click on a series opens it in this document.
    QTreeWidgetItem* series = root->child(1)->child(1)->child(1);
    dialog.Tree()->setCurrentItem(series);
    // Copied by value, because GetItemData() points to data held for the tree and the record is
    // still needed after the double-click has been handled.
    const MCTreeDicomDirItem record = *dialog.Tree()->GetItemData(series);
    // The signal is emitted directly, which spares the test any mouse position; the events are
    // then processed before the results are read.
    emit dialog.Tree()->itemDoubleClicked(series, 0);
    QApplication::processEvents();
    // Still one document: the series replaced what this document showed instead of opening
    // another.
    ASSERT_EQ(Documents().size(), 1);
    EXPECT_EQ(doc->m_ImageSet.m_nPatientIndex, uint64_t(record.nPatient));
    EXPECT_EQ(doc->m_ImageSet.m_nStudyIndex, uint64_t(record.nStudy));
    EXPECT_EQ(doc->m_ImageSet.m_nSeriesIndex, uint64_t(record.nSeries));
    EXPECT_EQ(doc->GetFrameCount(), 2);

    // "Open in new window": a second document with the whole DICOMDIR.
    dialog.Tree()->setCurrentItem(root->child(0)->child(1)->child(0));
    // The current item is the first patient's second study, first series, hence patient index 0
    // and study index 1 below.
    dialog.Button(kOpenNew)->click();
    ASSERT_EQ(Documents().size(), 2);
    // All 12 images of the media, not just those of the chosen series, so the new document can
    // still browse the rest.
    EXPECT_EQ(Documents().back()->m_ImageSet.m_DicomDir.CountImages(), 12u);
    EXPECT_EQ(Documents().back()->m_ImageSet.m_nPatientIndex, 0u);
    EXPECT_EQ(Documents().back()->m_ImageSet.m_nStudyIndex, 1u);
}

TEST_F(ViewDicomDirTest, AThirdFileThatCannotBeWrittenStopsTheCopyWithoutDicomdir)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenMedia();
    ASSERT_NE(doc, nullptr);
    // A patient of six images; the third in the model's order meets a folder in its place.
    const CDicomDirPatient* patient = doc->m_ImageSet.m_DicomDir.m_patients[0];
    // The same nesting as the tree: studies, then their series, then their images. The checks
    // below rely on the copy following this order.
    QStringList order;
    for (const CDicomDirStudy* st : patient->m_studies)
        for (const CDicomDirSeries* se : st->m_series)
            for (const CDicomDirImage* im : se->m_images) order << im->GetFileName();
    // Six names are needed, as index 2 is the blocked file and 3 to 5 are the ones that must not
    // be reached.
    ASSERT_EQ(order.size(), 6);
    const QString dst = m_dir.path() + "/dst";
    // A folder bearing the file's name both counts as existing, which raises the replace question,
    // and cannot be overwritten by a file after a Yes. mkpath() also creates dst itself.
    ASSERT_TRUE(QDir().mkpath(dst + '/' + order[2]));

    MCDlgViewDicomDir dialog(doc);
    dialog.OnInitDialog();
    dialog.show();
    dialog.Tree()->setCurrentItem(dialog.Tree()->topLevelItem(0)->child(0));
    int questions = 0;
    // The steps answer the modal windows in the order they come up: first the folder selection,
    // then the replace question.
    vltest::ModalDriver driver({[&](QWidget* w) {
                                    auto* fd = qobject_cast<QFileDialog*>(w);
                                    ASSERT_NE(fd, nullptr);
                                    fd->setDirectory(dst);
                                    // Accepting is put off to the event loop so that the directory
                                    // just set can take effect. The cast is needed because
                                    // accept() is protected in QFileDialog but public in QDialog.
                                    QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
                                },
                                [&](QWidget* w) {   // the replace question of the third file
                                    auto* box = qobject_cast<QMessageBox*>(w);
                                    ASSERT_NE(box, nullptr);
                                    ++questions;
                                    EXPECT_EQ(box->text(), "The file " + order[2] +
                                                               " already exists.   \nReplace the existing file?");
                                    box->button(QMessageBox::Yes)->click();
                                }});
    dialog.Button(kCopy)->click();
    QApplication::processEvents();
    // The first two files meet nothing in dst and raise no question, and after the third fails no
    // further file is tried.
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(m_messages, QStringList({"Some files were not copied   "}));
    // Files copied before the failure stay in place; only the rest and the DICOMDIR are left out.
    EXPECT_TRUE(QFileInfo(dst + '/' + order[0]).isFile());
    EXPECT_TRUE(QFileInfo(dst + '/' + order[1]).isFile());
    for (int i = 3; i < 6; ++i) EXPECT_FALSE(QFileInfo::exists(dst + '/' + order[i])) << i;
    EXPECT_FALSE(QFileInfo::exists(dst + "/DICOMDIR"));
    // The dialog must leave its busy state on the failure path too.
    EXPECT_FALSE(dialog.IsBusy());
}

TEST_F(ViewDicomDirTest, TheDocumentCommandRunsTheDialog)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    CVarloDICOMDoc* doc = OpenMedia();
    ASSERT_NE(doc, nullptr);
    QString title;
    int items = 0;
    // The driver has to exist before the command runs, since OnCommand() returns only when the
    // dialog has closed. Everything to be checked is read inside the step, while the dialog still
    // exists, and its last click ends the modal loop.
    vltest::ModalDriver driver({[&](QWidget* w) {
        title = w->windowTitle();
        if (auto* tree = w->findChild<MCTreeDicomDir*>("1476")) items = int(tree->m_items.size());
        if (auto* close = w->findChild<QPushButton*>("2")) close->click();
    }});
    ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdViewDicomDir));
    EXPECT_EQ(title, "View DICOMDIR/Folder Contents");
    // Root, patients, studies, series and images: 27 items. Images are included here, unlike in
    // the main frame's pane, which stops at the series.
    EXPECT_EQ(items, 1 + 2 + 4 + 8 + 12);
    EXPECT_EQ(Documents().size(), 1);   // the document keeps its frames and stays
}
