// The series-list DICOMDIR browser over a dcmmkdir DICOMDIR of pydicom files: rows opened as
// documents of their own, Cancel between rows, clicks (not keys) driving buttons and memory.
#include "support/openfixture.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdir.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/sliderbutton.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

// One patient, one study, three series of 1, 2 and 1 images.
class OpenDicomdirNewTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        apptest::OpenFixture::SetUp();
        VL_REQUIRE_TOOL("dcmmkdir");
        VL_REQUIRE_PYDICOM();
        // Without a closing slash, unlike the root in the tree browser's tests; the slash is added
        // where the dialog is built.
        m_root = m_dir.path() + "/cd";
        ASSERT_TRUE(QDir().mkpath(m_root));
        // Each entry gives the file's path, the patient name and the study, series and image
        // numbers. Only the second series has two files, which the tests for the slider, the
        // memory and the preview rely on.
        ASSERT_TRUE(apptest::WriteImages(m_root, {"PA/ST1/SE1/I1 Doe^Jane 1 1 1", "PA/ST1/SE2/I1 Doe^Jane 1 2 1",
                                                  "PA/ST1/SE2/I2 Doe^Jane 1 2 2", "PA/ST1/SE3/I1 Doe^Jane 1 3 1"}));
        const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", m_root, "+D", m_root + "/DICOMDIR"});
        ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
        ASSERT_TRUE(m_file.ReadWholeFile(m_root + "/DICOMDIR"));
        m_dialog = std::make_unique<MCDlgOpenDicomdirNew>(m_root + '/', &m_file);
        ASSERT_TRUE(m_dialog->OnInitDialog());
        // The tests click at real positions in the list, so the dialog needs its proper size and
        // has to be shown before a row has a place to click.
        m_dialog->resize(m_dialog->sizeHint());
        m_dialog->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        m_dialog.reset();
        CVarloDICOMApp::SetAvailableMemoryMBForTest({});
        apptest::OpenFixture::TearDown();
    }
    // Goes from the root over the first patient to its first study, the deepest level of this
    // tree.
    QTreeWidgetItem* StudyItem() { return m_dialog->m_pTree->topLevelItem(0)->child(0)->child(0); }
    QTreeWidget* List() { return m_dialog->m_pList; }
    // Sends a real mouse click to the middle of the row, since the dialog treats clicks and keys
    // differently. The position is relative to the viewport, so the event goes there, and the row
    // must be visible.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTreeWidget* list = List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                          list->visualItemRect(list->topLevelItem(row)).center());
    }

    QString m_root;
    CDicomFile m_file;
    std::unique_ptr<MCDlgOpenDicomdirNew> m_dialog;
};

}  // namespace

// Opens two rows that are not neighbours and checks that each becomes a document with a directory
// of its own, cut down to that one series.
TEST_F(OpenDicomdirNewTest, RowsOneAndThreeOpenTwoDocumentsOfTheirOwnSeries)
{
    // Only patients and studies in the tree; the study fills the list.
    QTreeWidgetItem* study = StudyItem();
    ASSERT_NE(study, nullptr);
    EXPECT_EQ(study->childCount(), 0);
    EXPECT_FALSE(m_dialog->m_pOpenSeries->isEnabled());
    m_dialog->m_pTree->setCurrentItem(study);
    ASSERT_EQ(List()->topLevelItemCount(), 3);
    EXPECT_EQ(List()->topLevelItem(1)->text(0), "2");
    // dcmmkdir writes no series description into the records.
    EXPECT_EQ(List()->topLevelItem(1)->text(1).toStdString(), "No description, (CT, Files: 2, Path: PA/ST1/SE2/)");

    ClickRow(0);
    // Ctrl adds the third row and leaves the second one out.
    ClickRow(2, Qt::ControlModifier);
    ASSERT_EQ(m_dialog->SelectedSeries().size(), 2u);
    EXPECT_TRUE(m_dialog->m_pOpenSeries->isEnabled());
    QStringList texts;
    // The hook runs after each opened series, while the wait window still shows its text. The
    // texts count the selected series and not the rows: the third row is "2 From 2".
    m_dialog->m_afterSeriesOpened = [&](MCDlgWaitForDICOMDIR& wait) { texts << wait.m_strText1; };
    m_dialog->m_pOpenSeries->click();
    EXPECT_EQ(texts, QStringList({"Open Series 1 From 2", "Open Series 2 From 2"}));
    EXPECT_FALSE(m_dialog->IsBusy());

    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 2);
    // RowSeries() follows the rows of the list, so 0 and 2 are the two clicked ones. The documents
    // are expected in the same order.
    const QStringList uids = {m_dialog->RowSeries()[0]->GetSeriesInstanceUID(),
                              m_dialog->RowSeries()[2]->GetSeriesInstanceUID()};
    for (int i = 0; i < 2; ++i) {
        const CDicomDir& own = docs[i]->m_ImageSet.m_DicomDir;
        // Every size is asserted before element 0 is used in the next line. One patient, one study
        // and one series are left, whereas the tree browser hands over the whole directory.
        ASSERT_EQ(own.m_patients.size(), 1u);
        ASSERT_EQ(own.m_patients[0]->m_studies.size(), 1u);
        ASSERT_EQ(own.m_patients[0]->m_studies[0]->m_series.size(), 1u);
        EXPECT_EQ(own.m_patients[0]->m_studies[0]->m_series[0]->GetSeriesInstanceUID(), uids[i]);
        EXPECT_EQ(own.CountImages(), 1u);
        EXPECT_EQ(docs[i]->m_ImageSet.m_nFrameCount, 1u);
    }

    // A patient selected after the study keeps the rows, but Open Series then does nothing.
    m_dialog->m_pTree->setCurrentItem(study->parent());
    EXPECT_EQ(List()->topLevelItemCount(), 3);
    // The handler is called directly, so that it has to refuse by itself whatever the state of the
    // button.
    m_dialog->OnOpenSeries();
    EXPECT_EQ(Documents().size(), 2);
}

TEST_F(OpenDicomdirNewTest, CancelStopsBeforeTheNextRow)
{
    m_dialog->m_pTree->setCurrentItem(StudyItem());
    ClickRow(0);
    // Shift extends the selection from the first row to the third, which makes three series to
    // open.
    ClickRow(2, Qt::ShiftModifier);
    ASSERT_EQ(m_dialog->SelectedSeries().size(), 3u);
    QStringList texts;
    // Presses Cancel as soon as the first series is open. The loop has to notice it before the
    // second one: a single text is recorded and the document already opened stays.
    m_dialog->m_afterSeriesOpened = [&](MCDlgWaitForDICOMDIR& wait) {
        texts << wait.m_strText1;
        ASSERT_NE(wait.GetCancelButton(), nullptr);
        wait.GetCancelButton()->click();
    };
    m_dialog->OnOpenSeries();
    EXPECT_EQ(texts, QStringList({"Open Series 1 From 3"}));
    EXPECT_EQ(Documents().size(), 1);
    EXPECT_FALSE(m_dialog->IsBusy());
}

// The memory figure and the slider's range belong to the last click. Moving the selection by keys
// must leave them alone, even when other rows are then selected.
TEST_F(OpenDicomdirNewTest, KeysChangeNothingUntilAClickAndTwoSeriesSumTheirMemory)
{
    m_dialog->m_pTree->setCurrentItem(StudyItem());
    ClickRow(0);
    const double first = m_dialog->Memory()->Required();
    ASSERT_GT(first, 0.0);
    EXPECT_EQ(m_dialog->m_pRequired->text(), MCMemoryIndicator::FormatMB(first));
    // The slider counts images from 0, so its maximum is the number of images less one: 0 for the
    // first row, 1 for the second.
    EXPECT_EQ(m_dialog->m_pImageNumber->m_nMaximum, 0);
    ClickRow(1);
    const double second = m_dialog->Memory()->Required();
    EXPECT_GT(second, first);   // two images of the same size
    EXPECT_EQ(m_dialog->m_pImageNumber->m_nMaximum, 1);

    // Back to row 1 by keyboard, extended to row 2: the figures stay those of row 2 alone.
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_Up);
    // Up has gone to the first row and Shift+Down takes in the second again. Two series are now
    // selected, but the figures still come from the click on the second row alone.
    QTest::keyClick(List(), Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(m_dialog->SelectedSeries().size(), 2u);
    EXPECT_EQ(m_dialog->Memory()->Required(), second);
    EXPECT_EQ(m_dialog->m_pImageNumber->m_nMaximum, 1);
    QTest::keyClick(List(), Qt::Key_Down);
    // The first Down moves to the third row. This one finds no further row, so a single series
    // stays selected.
    QTest::keyClick(List(), Qt::Key_Down);
    EXPECT_EQ(m_dialog->SelectedSeries().size(), 1u);
    EXPECT_EQ(m_dialog->Memory()->Required(), second);

    // A click: rows 1 and 2 sum; with less memory available than that the figure blinks.
    CVarloDICOMApp::SetAvailableMemoryMBForTest([&] { return first + second; });
    // The fake returns first + second, the same amount that the two clicked rows require. The
    // figure is expected to blink at this point already, and to stop when the second row alone is
    // clicked.
    m_dialog->Memory()->RefreshAvailable();
    ClickRow(0);
    ClickRow(1, Qt::ControlModifier);
    ASSERT_EQ(m_dialog->SelectedSeries().size(), 2u);
    // Compared as doubles with a small tolerance, because the sum may be built up in another order
    // than here.
    EXPECT_DOUBLE_EQ(m_dialog->Memory()->Required(), first + second);
    EXPECT_EQ(m_dialog->m_pRequired->text(), MCMemoryIndicator::FormatMB(first + second));
    EXPECT_TRUE(m_dialog->Memory()->IsBlinking());
    m_dialog->Memory()->Tick();
    EXPECT_TRUE(m_dialog->m_pRequired->text().isEmpty());
    m_dialog->Memory()->Tick();
    EXPECT_FALSE(m_dialog->m_pRequired->text().isEmpty());
    ClickRow(1);
    EXPECT_FALSE(m_dialog->Memory()->IsBlinking());

    // Calculating switched off: no figure, and the profile keeps the choice.
    QCheckBox* calculate = nullptr;
    // The check box is found by its caption, so a changed text needs a change here too.
    for (QCheckBox* box : m_dialog->findChildren<QCheckBox*>())
        if (box->text() == "Calculate memory required") calculate = box;
    ASSERT_NE(calculate, nullptr);
    calculate->click();
    EXPECT_TRUE(m_dialog->m_pRequired->text().isEmpty());
    // The default of 1 makes sure that the 0 was stored and is not just an absent entry.
    EXPECT_EQ(theApp.GetProfile().GetProfileInt("Settings", "Calculate Memory", 1), 0);
}

TEST_F(OpenDicomdirNewTest, ThePreviewShowsTheChosenImageOfTheCurrentRow)
{
    m_dialog->m_pTree->setCurrentItem(StudyItem());
    // Taken with a study selected but no row clicked, when no image is chosen yet. The checks
    // below use it as the picture for "nothing to show".
    const QImage placeholder = m_dialog->m_preview.toImage();
    ClickRow(1);
    EXPECT_NE(m_dialog->m_preview.toImage(), placeholder);
    const QImage firstImage = m_dialog->m_preview.toImage();
    // Raises the slider's own signal with the value 1, the second image counted from 0, so the
    // connection to the dialog is tested as well.
    emit m_dialog->m_pImageNumber->sliderMessage(MSG_SLIDER_VALUE, 1, 1691);
    EXPECT_EQ(m_dialog->m_pImageNumber->text(), "1");
    EXPECT_NE(m_dialog->m_preview.toImage(), firstImage);   // the second file has other pixel values
    m_dialog->m_pShowPreview->click();
    EXPECT_EQ(m_dialog->m_preview.toImage(), placeholder);
    // Switching the preview on again must bring the image back without another click on the row.
    m_dialog->m_pShowPreview->click();
    EXPECT_NE(m_dialog->m_preview.toImage(), placeholder);
}

TEST_F(OpenDicomdirNewTest, CopyToFolderTakesTheSelectedRowsAndRefusesTheOwnFolder)
{
    // Replaces the folder dialog with a preset answer, so the copy runs without a second modal
    // window. The base constructors are taken over as they are.
    struct Dialog : MCDlgOpenDicomdirNew {
        using MCDlgOpenDicomdirNew::MCDlgOpenDicomdirNew;
        QString folder;
        QString ChooseFolder() override { return folder; }
    };
    Dialog dialog(m_root + '/', &m_file);
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.m_pTree->setCurrentItem(dialog.m_pTree->topLevelItem(0)->child(0)->child(0));
    auto* list = dialog.m_pList;
    // Selected by code and not by clicks: copying goes by the selected rows.
    list->topLevelItem(1)->setSelected(true);
    list->topLevelItem(2)->setSelected(true);
    // The dialog's root ends with a slash and this folder does not; both must still be taken for
    // the same place.
    dialog.folder = m_root;
    dialog.OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"The source and the destination are the same    "}));

    m_messages.clear();
    dialog.folder = m_dir.path() + "/copy";
    ASSERT_TRUE(QDir().mkpath(dialog.folder));
    dialog.OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"Series was copied successfully   "}));
    // %P prints each path relative to the folder searched. The doubled backslash passes \n on to
    // find, which turns it into the line break itself.
    const vltest::ToolResult find = vltest::RunTool("find", {dialog.folder, "-type", "f", "-printf", "%P\\n"});
    QStringList files = QString::fromUtf8(find.out).split('\n', Qt::SkipEmptyParts);
    files.removeAll("DICOMDIR");
    files.sort();
    // The subfolders are kept, and the file of the first series, which was not selected, is not
    // there.
    EXPECT_EQ(files, QStringList({"PA/ST1/SE2/I1", "PA/ST1/SE2/I2", "PA/ST1/SE3/I1"}));
    // The new DICOMDIR there lists the three copies (dcmdump's reading).
    VL_REQUIRE_TOOL("dcmdump");
    // Prints only the referenced file element, which occurs once for each image record, so three
    // hits mean three images.
    const vltest::ToolResult dump = vltest::RunTool("dcmdump", {"+P", "0004,1500", dialog.folder + "/DICOMDIR"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    EXPECT_EQ(dump.out.count("ReferencedFileID"), 3) << dump.out.constData();
    EXPECT_FALSE(dialog.IsBusy());
}

TEST_F(OpenDicomdirNewTest, OpenManySeriesShowsTheSeriesListAndOpenDicomDirTheTree)
{
    MCStartupParts& parts = theApp.Parts();
    // theApp outlives this test, so the registered function is kept and put back at the end. It is
    // cleared first to show that the registration really fills it.
    const auto saved = parts.showOpenDicomDirDialog;
    parts.showOpenDicomDirDialog = {};
    VLRegisterMediaDialogs();
    ASSERT_TRUE(parts.showOpenDicomDirDialog);
    // The flag chooses the browser: true gives the list of series, false the tree.
    for (bool bNewStyle : {true, false}) {
        QString shown;
        vltest::ModalDriver driver({[&](QWidget* w) {
            // The class name tells the two dialogs apart without casting the window. Closing it
            // ends the modal loop so that the next round can start.
            shown = w->metaObject()->className();
            w->close();
        }});
        theApp.ShowOpenDicomDirDialog(m_root + "/DICOMDIR", bNewStyle);
        EXPECT_EQ(shown.toStdString(), bNewStyle ? "MCDlgOpenDicomdirNew" : "MCDlgOpenDicomdir");
    }
    // Not a DICOMDIR: the message, no dialog.
    const QString notDicomDir = m_dir.path() + "/DICOMDIR";
    ASSERT_TRUE(vltest::WriteFileBytes(notDicomDir, "not a DICOMDIR"));
    theApp.ShowOpenDicomDirDialog(notDicomDir, true);
    // No driver is waiting here, so the message has to come instead of a dialog.
    EXPECT_EQ(m_messages, QStringList({"Invalid DICOMDIR file.      "}));
    parts.showOpenDicomDirDialog = saved;
}
