// Open Series and Open Study/Series over folders of pydicom files, on the shown main frame.
#include "support/openfixture.h"
#include "app/openmenucommands.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "platform/pathparts.h"
#include "media/ui/dlgopenseries.h"
#include "media/ui/dlgopenstudy.h"
#include "media/ui/dlgstudypreview.h"
#include "media/ui/mediadialogs.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QMap>
#include <QTest>
#include <QTreeView>

using vltest::FilesBelow;

namespace {

// Bytes in one megabyte as the dialogs print it: the tests set totals as multiples of this, so 600
// * kMB plus 500 * kMB must read "1100.00MB".
constexpr uint64_t kMB = 1048576;

class OpenSeriesTest : public apptest::OpenFixture {
protected:
    // The base fixture runs first because the steps after it use m_dir. The image files are
    // written last, into m_src, while m_dst is created but stays empty, so whatever a test later
    // finds there was put there by that test.
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        apptest::OpenFixture::SetUp();
        // The hook reads m_available when it is called, so a test could change the figure while a
        // dialog is open. It captures this, which is why TearDown must clear it before the fixture
        // object is gone.
        CVarloDICOMApp::SetAvailableMemoryMBForTest([this] { return m_available; });
        ASSERT_TRUE(SetCurrentFolderPath(m_dir.path()));
        m_src = m_dir.file("src");
        m_dst = m_dir.file("dst");
        ASSERT_TRUE(QDir().mkpath(m_dst));
        // Two patients, the first with series 2 written before series 1.
        ASSERT_TRUE(apptest::WriteImages(m_src, {"a1 Doe^Jane 1 2 1", "a2 Doe^Jane 1 2 2", "a3 Doe^Jane 1 1 1",
                                                 "b1 Smith^Al 1 1 1"}));
    }
    // Undoes SetUp before the base class does its own clean-up: the process leaves the scratch
    // folder as its current folder, and the memory hook stops pointing at this fixture.
    void TearDown() override
    {
        SetCurrentFolderPath(QDir::homePath());
        CVarloDICOMApp::SetAvailableMemoryMBForTest({});
        apptest::OpenFixture::TearDown();
    }
    // Reads as many cells as the list has columns, so comparing the result with a literal list
    // also checks the number of columns and their order.
    static QStringList Row(const MCListCtrl* list, int row)
    {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->GetItemText(row, c);
        return cells;
    }
    // A question a test does not expect fails it instead of waiting for a click.
    static void NoQuestions(MCSeriesFolderDialog& dlg)
    {
        // Cancel ends the copy run, so an unexpected question gives one failure with its text and
        // does not go on to write files.
        dlg.m_askReplace = [](const QString& text) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return MCReplaceAnswer::Cancel;
        };
    }
    // Makes the selection exactly the given rows; an empty list just clears it. The rows are
    // selected one after another, so the dialog may see partial selections on the way. A row
    // number must exist in the list, because topLevelItem returns null outside it.
    static void Select(MCSeriesFolderDialog& dlg, std::initializer_list<int> rows)
    {
        dlg.m_list->clearSelection();
        for (int r : rows) dlg.m_list->topLevelItem(r)->setSelected(true);
    }

    // In megabytes. The tests choose their totals around this value: 1100 and 1500 exceed it, 500
    // does not.
    double m_available = 1000.0;
    QString m_src, m_dst;
};

TEST_F(OpenSeriesTest, RowsFollowTheTreeAndAnEmptyFolderDisablesAllButClose)
{
    // The folder is passed without a closing slash and the dialog stores it with one; later path
    // expectations rely on that form.
    MCDlgOpenSeries dlg(m_src);
    EXPECT_EQ(dlg.m_strFolder, m_src + '/');
    EXPECT_EQ(dlg.windowTitle(), "Open Series");
    // Four files make three rows because a1 and a2 belong to the same series. The rows are sorted
    // by series within a patient, so SER1 comes before SER2 although its file was written last.
    ASSERT_EQ(dlg.m_list->GetItemCount(), 3);
    EXPECT_EQ(Row(dlg.m_list, 0), QStringList({"Doe^Jane", "STUDY1", "20240102", "SER1", "CT", "1"}));
    EXPECT_EQ(Row(dlg.m_list, 1), QStringList({"Doe^Jane", "STUDY1", "20240102", "SER2", "CT", "2"}));
    EXPECT_EQ(Row(dlg.m_list, 2), QStringList({"Smith^Al", "STUDY1", "20240102", "SER1", "CT", "1"}));
    EXPECT_EQ(dlg.Memory()->Available(), 1000.0);
    EXPECT_EQ(dlg.m_staticAvailable->text(), "1000.00MB");
    // Create DICOMDIR works on the folder as a whole, so it is enabled before a row is selected,
    // while Open needs a selection.
    EXPECT_TRUE(dlg.Button(1618)->isEnabled());
    EXPECT_FALSE(dlg.Button(IDOK)->isEnabled());
    Select(dlg, {1});
    EXPECT_TRUE(dlg.Button(IDOK)->isEnabled());
    EXPECT_TRUE(dlg.Button(1617)->isEnabled());
    EXPECT_TRUE(dlg.Button(1228)->isEnabled());

    vltest::ScratchDir empty;
    MCDlgOpenSeries none(empty.path());
    EXPECT_EQ(none.m_list->GetItemCount(), 0);
    for (int id : {IDOK, 1228, 1617, 1618}) EXPECT_FALSE(none.Button(id)->isEnabled()) << id;
    EXPECT_TRUE(none.Button(IDCANCEL)->isEnabled());
}

TEST_F(OpenSeriesTest, TheRequiredFigureBlinksWhileTheSelectionNeedsTheAvailableMemory)
{
    MCDlgOpenSeries dlg(m_src);
    // The totals are set before the rows are selected, because the figure is worked out when the
    // selection changes. 600 + 500 = 1100 MB is more than the 1000 MB available, so the figure
    // must blink.
    dlg.m_dicomDir.GetSeriesAt(0)->m_nTotalBytes = 600 * kMB;
    dlg.m_dicomDir.GetSeriesAt(1)->m_nTotalBytes = 500 * kMB;
    Select(dlg, {0, 1});
    EXPECT_EQ(dlg.m_staticRequired->text(), "1100.00MB");
    ASSERT_TRUE(dlg.Memory()->IsBlinking());
    EXPECT_EQ(dlg.Memory()->Timer().interval(), 330);
    // Tick is called directly so that the test does not wait for the 330 ms timer. One tick blanks
    // the text and the next one brings it back.
    dlg.Memory()->Tick();
    EXPECT_EQ(dlg.m_staticRequired->text(), "");
    dlg.Memory()->Tick();
    EXPECT_EQ(dlg.m_staticRequired->text(), "1100.00MB");
    // 500 MB fits into 1000 MB, so the blinking must stop and leave the text visible, not caught
    // in its blank phase.
    Select(dlg, {1});
    EXPECT_EQ(dlg.m_staticRequired->text(), "500.00MB");
    EXPECT_FALSE(dlg.Memory()->IsBlinking());
    // An unknown total is computed from the files' estimates, once.
    Select(dlg, {2});
    EXPECT_GT(dlg.m_dicomDir.GetSeriesAt(2)->m_nTotalBytes, 0u);
    EXPECT_FALSE(dlg.Memory()->IsBlinking());
    Select(dlg, {});
    // With no selection the figure is blank, which differs from the "0.00MB" shown for a selected
    // series whose total is zero.
    EXPECT_EQ(dlg.m_staticRequired->text(), "");
}

TEST_F(OpenSeriesTest, CopyingIntoTheOwnFolderIsRefused)
{
    MCDlgOpenSeries dlg(m_src);
    NoQuestions(dlg);
    // Taken before the first attempt, so that the comparison at the end also catches a stray
    // DICOMDIR or a file written under a new name.
    const QSet<QString> before = FilesBelow(m_src);
    // Three spellings of one folder: plain, with a closing slash, and through "..". A comparison
    // of the raw strings would miss at least two of them, so the refusal has to work on normalised
    // paths.
    for (const QString& answer : {m_src, m_src + '/', m_dir.file("src/../src")}) {
        m_messages.clear();
        // The answer is captured by value because the dialog keeps this function after the loop
        // variable has gone.
        dlg.m_browseFolder = [answer](const QString& start) {
            EXPECT_TRUE(start.endsWith("src/"));
            return answer;
        };
        Select(dlg, {0, 1, 2});
        dlg.OnCopyToFolder();
        EXPECT_EQ(m_messages, QStringList({"The source and the destination are the same    "})) << answer.toStdString();
        EXPECT_FALSE(dlg.IsBusy());
    }
    EXPECT_EQ(FilesBelow(m_src), before);
    // Cancel in the browser: nothing.
    m_messages.clear();
    // An empty path stands for a browser that was cancelled; the dialog must neither copy nor
    // report anything.
    dlg.m_browseFolder = [](const QString&) { return QString(); };
    dlg.OnCopyToFolder();
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(OpenSeriesTest, NoForOneTargetStillEndsInSuccess)
{
    MCDlgOpenSeries dlg(m_src);
    // The text is not DICOM and differs from the source file, so a replaced a2 would show in the
    // comparison below.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dst + "/a2", "mine"));
    QStringList questions;
    dlg.m_browseFolder = [this](const QString&) { return m_dst; };
    dlg.m_askReplace = [&questions](const QString& text) {
        questions << text;
        // No skips this one file and lets the run go on. A skipped file does not count as a
        // failure, so the summary still reports success.
        return MCReplaceAnswer::No;
    };
    Select(dlg, {0, 1, 2});
    dlg.OnCopyToFolder();
    EXPECT_EQ(questions, QStringList({"The file a2 already exists.   \nReplace the existing file?"}));
    EXPECT_EQ(m_messages, QStringList({"Series was copied successfully   "}));
    EXPECT_EQ(vltest::ReadFileBytes(m_dst + "/a2"), "mine");
    for (const char* name : {"a1", "a3", "b1"})
        EXPECT_EQ(vltest::ReadFileBytes(m_dst + '/' + name), vltest::ReadFileBytes(m_src + '/' + name)) << name;

    // Cancel in the question stops the run without a summary.
    m_messages.clear();
    // The first run has filled m_dst, so now each of the four targets exists and the first file
    // already raises the question. The selection is still the one made before the first run.
    dlg.m_askReplace = [](const QString&) { return MCReplaceAnswer::Cancel; };
    dlg.OnCopyToFolder();
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_FALSE(dlg.IsBusy());
}

TEST_F(OpenSeriesTest, ACompleteCopyWritesADicomDirThatDcdirdmpWalks)
{
    VL_REQUIRE_TOOL("dcdirdmp");
    MCDlgOpenSeries dlg(m_src);
    // The existing a2 is kept by answering No, so the target folder ends up holding a file that
    // cannot be listed in the DICOMDIR. The copy still counts as complete and the DICOMDIR is
    // written.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dst + "/a2", "mine"));
    dlg.m_browseFolder = [this](const QString&) { return m_dst; };
    dlg.m_askReplace = [](const QString&) { return MCReplaceAnswer::No; };
    Select(dlg, {0, 1, 2});
    dlg.OnCopyToFolder();
    const vltest::ToolResult dump = vltest::RunTool("dcdirdmp", {m_dst + "/DICOMDIR"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    // dcdirdmp names each referenced file on a line "-> ID"; a2 kept its own bytes, no DICOM.
    QSet<QString> ids;
    // Both output streams are searched, so it does not matter which one the tool uses for these
    // lines. For "-> a1", mid(3) leaves "a1".
    for (const QByteArray& line : (dump.out + dump.err).split('\n'))
        if (line.trimmed().startsWith("-> ")) ids << QString::fromLatin1(line.trimmed().mid(3));
    EXPECT_EQ(ids, QSet<QString>({"a1", "a3", "b1"}));
}

TEST_F(OpenSeriesTest, CreateDicomDirWritesTheFolderAndOffersToOpenIt)
{
    QStringList opened, questions;
    // The hook belongs to the global application object and its replacement refers to a local
    // list. It is put back right after the click, before that list goes out of scope; the question
    // handler is cleared for the same reason.
    const auto saved = theApp.Parts().showOpenDicomDirDialog;
    theApp.Parts().showOpenDicomDirDialog = [&opened](const QString& path, bool newStyle) {
        EXPECT_FALSE(newStyle);
        opened << path;
    };
    VLSetQuestionHandler([&questions](const QString& text) {
        questions << text;
        // Answers yes to the offer, which is what leads to the call of showOpenDicomDirDialog.
        return true;
    });
    MCDlgOpenSeries dlg(m_src);
    // No row is selected here: the DICOMDIR covers the folder, not a selection.
    dlg.Button(1618)->click();
    VLSetQuestionHandler({});
    theApp.Parts().showOpenDicomDirDialog = saved;
    EXPECT_EQ(questions, QStringList({"The DICOMDIR created successfully.   \nDo you wish to open it?"}));
    EXPECT_EQ(opened, QStringList({m_src + "/DICOMDIR"}));
    const vltest::ToolResult dump = vltest::RunTool("dcmdump", {"-q", m_src + "/DICOMDIR"});
    EXPECT_EQ(dump.exitCode, 0) << dump.err.constData();
    // The question itself reports the success, so no separate message may appear.
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(OpenSeriesTest, AFailedFirstCopyLeavesEveryLaterTargetUntouched)
{
    MCDlgOpenSeries dlg(m_src);
    // All four targets exist beforehand with known bytes, so a later file that is replaced,
    // removed or asked about would be noticed.
    for (const char* name : {"a1", "a2", "a3", "b1"}) ASSERT_TRUE(vltest::WriteFileBytes(m_dst + '/' + name, "old"));
    int copies = 0, questions = 0;
    dlg.m_browseFolder = [this](const QString&) { return m_dst + '/'; };
    dlg.m_askReplace = [&questions](const QString&) {
        ++questions;
        return MCReplaceAnswer::Yes;
    };
    // Fails the first call and would succeed from the second on. If the run went on after a
    // failure, copies would reach 4 and the check for a single copy would fail.
    dlg.m_copyFile = [&copies](const QString&, const QString&) { return ++copies > 1; };
    Select(dlg, {0, 1, 2});
    dlg.OnCopyToFolder();
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(questions, 1) << "only the first target is asked about";
    EXPECT_EQ(m_messages, QStringList({"Some series/files were not copied   "}));
    EXPECT_EQ(m_icons, QList<MCMessageIcon>({MCMessageIcon::Error}));
    for (const char* name : {"a1", "a2", "a3", "b1"}) EXPECT_EQ(vltest::ReadFileBytes(m_dst + '/' + name), "old") << name;
    // A DICOMDIR is not written after a failed copy, since it would describe files that never
    // arrived.
    EXPECT_FALSE(QFile::exists(m_dst + "/DICOMDIR"));
}

TEST_F(OpenSeriesTest, OpenMakesOneDocumentPerRowInOrderButNotDuringACopy)
{
    MCDlgOpenSeries dlg(m_src);
    NoQuestions(dlg);
    // Open while the copy runs (its queue pumped before each file) does nothing.
    int copies = 0;
    dlg.m_browseFolder = [this](const QString&) { return m_dst; };
    // Clicks Open from inside each copy and then does the real copy, so the run itself completes
    // normally. The count of 4 is 1 + 2 + 1 images over the three selected rows.
    dlg.m_copyFile = [&](const QString& from, const QString& to) {
        ++copies;
        EXPECT_TRUE(dlg.IsBusy());
        dlg.Button(IDOK)->click();
        return CopyFilesWithShell(from, to);
    };
    Select(dlg, {0, 1, 2});
    dlg.OnCopyToFolder();
    EXPECT_EQ(copies, 4);
    EXPECT_TRUE(Documents().isEmpty());
    // Still the folder set in SetUp: neither the copy nor the ignored clicks moved the current
    // folder. A successful Open does move it, as the last check shows.
    EXPECT_EQ(GetCurrentFolderPath(), m_dir.path() + '/');

    // The same click now works because the copy has ended, and the three rows are still selected.
    dlg.Button(IDOK)->click();
    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 3);
    // Images per row in list order: a3 for SER1, a1 and a2 for SER2, then b1. The indices checked
    // below count from 0, so the second series of the first patient has series index 1 and
    // Smith^Al has patient index 1.
    const int frames[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(docs[i]->GetFrameCount(), frames[i]) << i;
    EXPECT_EQ(docs[0]->m_ImageSet.m_nPatientIndex, 0u);
    EXPECT_EQ(docs[1]->m_ImageSet.m_nSeriesIndex, 1u);
    EXPECT_EQ(docs[2]->m_ImageSet.m_nPatientIndex, 1u);
    EXPECT_EQ(GetCurrentFolderPath(), m_src + '/');
}

TEST_F(OpenSeriesTest, PreviewShowsTheCurrentRowsSeriesWithoutAParent)
{
    MCDlgOpenSeries dlg(m_src);
    // Row 1 holds two images (a one-image series is shown as its data set).
    Select(dlg, {0, 1});
    // NoUpdate moves the current row to 1 and leaves both rows selected. Without it the selection
    // would change too, and the test could not tell the focused row from the selected ones.
    dlg.m_list->setCurrentItem(dlg.m_list->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    CDicomDirSeries* shown = nullptr;
    // Starts as the dialog, not null, so the null check at the end passes only if the driver
    // really saw the preview and read its parent.
    QWidget* parent = &dlg;
    // The driver has to be in place before the click, because the click does not return until the
    // modal preview is closed. Rejecting the preview is what lets the test go on.
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* preview = qobject_cast<MCDlgStudyPreview*>(w);
        ASSERT_NE(preview, nullptr);
        shown = preview->m_pSeries;
        parent = preview->parentWidget();
        preview->reject();
    }});
    dlg.Button(1228)->click();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(shown, dlg.m_dicomDir.GetSeriesAt(1)) << "the focused selected row";
    EXPECT_EQ(parent, nullptr);
}

class OpenStudyTest : public OpenSeriesTest {
protected:
    void SetUp() override
    {
        OpenSeriesTest::SetUp();
        // The tree starts at the working folder: the scratch folder, whose own files are none.
        theApp.SetWorkingFolder(m_dir.path() + '/');
    }
    // The dialog shown in a small window (the tree a few rows high) over the working folder.
    MCDlgOpenStudy* ShowAt(const QString& workingFolder)
    {
        theApp.SetWorkingFolder(workingFolder + '/');
        // The main frame is the parent and therefore the owner, so the tests do not delete this
        // dialog.
        auto* dlg = new MCDlgOpenStudy(m_frame.get());
        dlg->resize(700, 300);
        dlg->show();
        // Lets the pending show and layout events run, so that the positions the tests measure are
        // those of the shown window.
        QApplication::processEvents();
        return dlg;
    }
    // Finds the tree by its object name; the result is null if there is no such child, so the
    // tests check it before use.
    static QTreeView* Tree(MCDlgOpenStudy& dlg) { return dlg.findChild<QTreeView*>(QStringLiteral("1237")); }
    // The folder an index of the tree names: its texts from the root down.
    static QString PathOf(QModelIndex index)
    {
        // Walks up to the root and puts each name in front. If the root's own text is "/", then
        // "/", "tmp" and "src" join to "//tmp/src", which cleanPath turns into "/tmp/src".
        QStringList names;
        for (; index.isValid(); index = index.parent()) names.prepend(index.data().toString());
        return QDir::cleanPath(names.join('/'));
    }
    // Compares the exact text of the rows the model currently reports under the parent, and
    // returns an invalid index when none matches.
    static QModelIndex Child(QTreeView* tree, const QModelIndex& parent, const QString& name)
    {
        for (int r = 0; r < tree->model()->rowCount(parent); ++r)
            if (tree->model()->index(r, 0, parent).data().toString() == name) return tree->model()->index(r, 0, parent);
        return {};
    }
    // The whole row must lie inside the viewport; a row cut off at the edge does not count. An
    // invalid index gives false.
    static bool InView(QTreeView* tree, const QModelIndex& index)
    {
        return index.isValid() && tree->viewport()->rect().contains(tree->visualRect(index));
    }
    static QList<QStringList> Rows(const MCListCtrl* list)
    {
        QList<QStringList> rows;
        for (int r = 0; r < list->GetItemCount(); ++r) rows << Row(list, r);
        return rows;
    }
};

TEST_F(OpenStudyTest, HidingKeepsFolderListAndSelectionAndShowingBlinksAgain)
{
    auto* dlg = new MCDlgOpenStudy(m_frame.get());
    EXPECT_EQ(dlg->windowTitle(), "Open Study/Series");
    EXPECT_EQ(dlg->m_strFolder, m_dir.path() + '/');
    EXPECT_EQ(dlg->m_list->GetItemCount(), 0) << "the working folder holds no files of its own";
    // A choice in the tree scans at once and moves the current folder.
    dlg->SelectFolder(m_src);
    EXPECT_EQ(dlg->m_strFolder, m_src + '/');
    EXPECT_EQ(GetCurrentFolderPath(), m_src + '/');
    ASSERT_EQ(dlg->m_list->GetItemCount(), 3);
    dlg->show();
    // Set after the scan of m_src, since the series objects come from that scan, and before the
    // selection, which reads the total. 1500 MB is above the 1000 MB available.
    dlg->m_dicomDir.GetSeriesAt(1)->m_nTotalBytes = 1500 * kMB;
    Select(*dlg, {1});
    EXPECT_EQ(dlg->m_staticRequired->text(), "1500.00MB");
    EXPECT_TRUE(dlg->Memory()->IsBlinking());
    // Cancel hides the window and does not destroy it. The blinking stops while it is hidden and
    // starts again on show, because the selection still needs too much memory.
    dlg->Button(IDCANCEL)->click();
    EXPECT_TRUE(dlg->isHidden());
    EXPECT_FALSE(dlg->Memory()->IsBlinking());
    dlg->show();
    EXPECT_TRUE(dlg->Memory()->IsBlinking());
    EXPECT_EQ(dlg->m_strFolder, m_src + '/');
    EXPECT_EQ(dlg->m_list->GetItemCount(), 3);
    EXPECT_EQ(dlg->SelectedRows(), std::vector<int>({1}));

    // A stored total of 0 shows 0.00MB and does not blink; closing and showing keeps it still.
    Select(*dlg, {0});
    // Unlike Open Series, this dialog does not work out an unknown total when a row is selected:
    // the 0 stays and is shown as a figure.
    EXPECT_EQ(dlg->m_staticRequired->text(), "0.00MB");
    EXPECT_FALSE(dlg->Memory()->IsBlinking());
    dlg->reject();
    dlg->show();
    EXPECT_FALSE(dlg->Memory()->IsBlinking());
    // Outside the file system: the list goes, the folder and Create DICOMDIR stay.
    dlg->OnTreeSelection(QString());
    EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
    EXPECT_EQ(dlg->m_strFolder, m_src + '/');
    EXPECT_TRUE(dlg->Button(1618)->isEnabled());
    EXPECT_FALSE(dlg->Button(IDOK)->isEnabled());
}

TEST_F(OpenStudyTest, ACopyMakesOneMissingSubFolderLevelOnly)
{
    vltest::ScratchDir tree;
    // Doe^Jane's files need one sub-folder, IMG, and Roe^Rick's file needs two, A and B. The name
    // with the backslash has to arrive as one file name and must not be split into a folder and a
    // file.
    ASSERT_TRUE(apptest::WriteImages(tree.path(), {"IMG/0001 Doe^Jane 1 1 1", "IMG/0002 Doe^Jane 1 1 2",
                                                   "A/B/0001 Roe^Rick 2 1 1", "X\\0003 Doe^Jane 1 1 3"}));
    auto* dlg = new MCDlgOpenStudy(m_frame.get());
    // The dialog scans one folder's own files; this tree's names hold sub-folders.
    dlg->m_strFolder = tree.path() + '/';
    dlg->m_dicomDir.ScanFolder(dlg->m_strFolder, true, QString(), false);
    // The scan above went round the dialog, so the list has to be filled from its result by hand.
    dlg->AddSeriesRows();
    ASSERT_EQ(dlg->m_list->GetItemCount(), 2);
    // The order of the two rows is not assumed. The other row is 1 - jane, which turns 0 into 1
    // and 1 into 0.
    const int jane = dlg->m_list->GetItemText(0, 0) == "Doe^Jane" ? 0 : 1;
    dlg->m_browseFolder = [this](const QString&) { return m_dst; };
    NoQuestions(*dlg);

    m_messages.clear();
    // Nothing is selected yet, so this call ends with a message and copies nothing.
    dlg->OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"The series was not found   "}));
    m_messages.clear();
    Select(*dlg, {jane});
    dlg->OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"The series was copied successfully   "}));
    EXPECT_EQ(FilesBelow(m_dst), QSet<QString>({"IMG/0001", "IMG/0002", "X\\0003", "DICOMDIR"}));

    m_messages.clear();
    // Both A and B are missing under the target, one level more than the copy will create. It
    // fails as a whole and leaves no half-made A behind.
    Select(*dlg, {1 - jane});
    dlg->OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"Some files were not copied   "}));
    EXPECT_FALSE(QFileInfo::exists(m_dst + "/A"));
    // With A in place only B is missing, so the same copy now succeeds. The DICOMDIR from the
    // first copy is already there and must not raise a question, which NoQuestions would report.
    ASSERT_TRUE(QDir().mkpath(m_dst + "/A"));
    m_messages.clear();
    dlg->OnCopyToFolder();
    EXPECT_EQ(m_messages, QStringList({"The series was copied successfully   "}));
    EXPECT_TRUE(QFileInfo(m_dst + "/A/B/0001").isFile());
}

TEST_F(OpenStudyTest, TheStartupBoxSetsTheOptionAtOnce)
{
    // Fixes the starting state, so the first click is known to switch the option on.
    g_pUserOptions->m_bOpenStudyDlg = false;
    auto* dlg = new MCDlgOpenStudy(m_frame.get());
    dlg->show();
    EXPECT_FALSE(dlg->m_chkOnStartup->isChecked());
    dlg->m_chkOnStartup->click();
    EXPECT_TRUE(g_pUserOptions->m_bOpenStudyDlg);
    // The default passed is the opposite of the expected value, here and in the check for 0 below.
    // An entry that was never written therefore fails the test.
    EXPECT_EQ(theApp.GetProfile().GetProfileInt(MCUserOptions::SectionName(), "OpenStudyDlg", 0), 1);
    EXPECT_TRUE(dlg->isVisible());
    dlg->m_chkOnStartup->click();
    EXPECT_EQ(theApp.GetProfile().GetProfileInt(MCUserOptions::SectionName(), "OpenStudyDlg", 1), 0);
    // A new window reads the option.
    g_pUserOptions->m_bOpenStudyDlg = true;
    MCDlgOpenStudy second(m_frame.get());
    EXPECT_TRUE(second.m_chkOnStartup->isChecked());
}

// The one window is the main frame's child and goes with it, before the application object;
// the sanitizer build sees a use after free here if it did not.
TEST_F(OpenStudyTest, TheWindowGoesWithTheMainFrame)
{
    VLRegisterMediaDialogs();
    theApp.OnOpenSeries();
    // QPointer turns null when the window is destroyed, which the last check relies on. Looking
    // only among direct children proves that the frame itself is the parent.
    QPointer<QDialog> dialog =
        m_frame->findChild<QDialog*>(QLatin1String(kOpenStudyDialogName), Qt::FindDirectChildrenOnly);
    ASSERT_NE(dialog, nullptr);
    ASSERT_NE(qobject_cast<MCDlgOpenStudy*>(dialog.data()), nullptr);
    EXPECT_TRUE(dialog->isVisible());
    qobject_cast<MCDlgOpenStudy*>(dialog.data())->SelectFolder(m_src);
    // Shown again, the same window.
    dialog->reject();
    theApp.OnOpenSeries();
    // A second window in place of the reused one would make this count 2.
    EXPECT_EQ(m_frame->findChildren<MCDlgOpenStudy*>().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    // Deleting the frame deletes its children, so the dialog must be gone as soon as this returns.
    m_frame.reset();
    EXPECT_TRUE(dialog.isNull());
}

}  // namespace

namespace {

// Every button, label and check box shows its whole text; VL_GRAB_DIR keeps a grab to look at.
void ExpectNothingClipped(QDialog& dlg, const QString& name)
{
    // Sizes are final only after the window has been shown and its layout events have run, so both
    // come before the measuring.
    dlg.show();
    QApplication::processEvents();
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        if (!w->isVisible() || !(qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w)))
            continue;
        EXPECT_GE(w->width(), w->sizeHint().width()) << name.toStdString() << " " << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->sizeHint().height()) << name.toStdString() << " " << w->objectName().toStdString();
        // A child may sit inside another widget, so its corner is first mapped to the dialog's
        // coordinates. This catches a widget that is large enough but reaches over the dialog's
        // edge.
        EXPECT_TRUE(dlg.rect().contains(QRect(w->mapTo(&dlg, QPoint(0, 0)), w->size())));
    }
    if (const QByteArray dir = qgetenv("VL_GRAB_DIR"); !dir.isEmpty())
        dlg.grab().save(QString::fromLocal8Bit(dir) + '/' + name + ".png");
}

}  // namespace

TEST_F(OpenStudyTest, BothDialogsShowTheirTextsWhole)
{
    MCDlgOpenSeries series(m_src);
    // Gives the required figure a long text, "1500.00MB", so the label is measured with more than
    // a blank or a short number.
    series.m_dicomDir.GetSeriesAt(1)->m_nTotalBytes = 1500 * kMB;
    Select(series, {1});
    ExpectNothingClipped(series, "openseries");
    auto* study = new MCDlgOpenStudy(m_frame.get());
    study->SelectFolder(m_src);
    Select(*study, {0});
    ExpectNothingClipped(*study, "openstudy");
}


// The working folder is where the tree starts: selected, in view and listed, before any
// click; Update Tree Contents returns there.
TEST_F(OpenStudyTest, TheTreeStartsAtTheWorkingFolderInView)
{
    MCDlgOpenStudy* dlg = ShowAt(m_src);
    QTreeView* tree = Tree(*dlg);
    ASSERT_NE(tree, nullptr);
    // In Qt the current index and the selection are separate, so a row can be current without
    // being highlighted; both are checked.
    EXPECT_EQ(PathOf(tree->currentIndex()), m_src);
    EXPECT_TRUE(tree->selectionModel()->isSelected(tree->currentIndex()));
    EXPECT_TRUE(InView(tree, tree->currentIndex()));
    EXPECT_EQ(dlg->m_strFolder, m_src + '/');
    EXPECT_EQ(dlg->m_list->GetItemCount(), 3) << "the working folder's series are listed at once";
    // Moves away to an empty folder first, so that the return to m_src and its three rows can only
    // come from the button.
    dlg->SelectFolder(m_dst);
    EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
    dlg->Button(1239)->click();
    EXPECT_EQ(PathOf(tree->currentIndex()), m_src);
    EXPECT_EQ(dlg->m_list->GetItemCount(), 3);
}

// Moving through the tree with the arrow keys lists each folder's series as clicking it
// does; opening a folder low in the view scrolls its rows into view.
TEST_F(OpenStudyTest, KeysListEachFolderAsAClickDoesAndAnOpenedFolderScrollsIntoView)
{
    // A holds one series, B two series in three files, and C nothing. D holds 40 folders, sub00 to
    // sub39, far more than the small view can show.
    const QString root = m_dir.file("tree");
    ASSERT_TRUE(apptest::WriteImages(root, {"A/a1 Doe^Jane 1 1 1", "B/b1 Smith^Al 1 1 1", "B/b2 Smith^Al 1 2 1",
                                            "B/b3 Smith^Al 1 2 2"}));
    ASSERT_TRUE(QDir().mkpath(root + "/C"));
    for (int k = 0; k < 40; ++k) ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/D/sub%1").arg(k, 2, 10, QChar('0'))));
    MCDlgOpenStudy* dlg = ShowAt(root);
    QTreeView* tree = Tree(*dlg);
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(PathOf(tree->currentIndex()), root);
    tree->setFocus();

    // The start folder is open; the keys go down through A, B, C and up again.
    ASSERT_TRUE(tree->isExpanded(tree->currentIndex()));
    // The way back up visits A and B again and overwrites their entries, so the rows kept for them
    // are from the second visit.
    QMap<QString, QList<QStringList>> byKey;
    for (const auto& [key, name] : {std::pair{Qt::Key_Down, "A"}, {Qt::Key_Down, "B"}, {Qt::Key_Down, "C"},
                                    {Qt::Key_Up, "B"}, {Qt::Key_Up, "A"}}) {
        QTest::keyClick(tree, key);
        ASSERT_EQ(PathOf(tree->currentIndex()), root + '/' + name);
        EXPECT_EQ(dlg->m_strFolder, root + '/' + name + '/') << name;
        EXPECT_EQ(GetCurrentFolderPath(), root + '/' + name + '/') << name;
        byKey[name] = Rows(dlg->m_list);
    }
    EXPECT_EQ(byKey["A"], QList<QStringList>({{"Doe^Jane", "STUDY1", "20240102", "SER1", "CT", "1"}}));
    EXPECT_EQ(byKey["B"].size(), 2);
    EXPECT_TRUE(byKey["C"].isEmpty());
    // A click on each folder gives the same rows.
    const QModelIndex top = tree->currentIndex().parent();
    // The keys ended on A, so the clicks begin with C: each click then lands on a folder that is
    // not already current and must cause a new listing.
    for (const char* name : {"C", "B", "A"}) {
        const QModelIndex index = Child(tree, top, name);
        ASSERT_TRUE(index.isValid()) << name;
        // A mouse click needs a point inside the viewport, so the row is scrolled there first.
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(index).center());
        ASSERT_EQ(PathOf(tree->currentIndex()), root + '/' + name);
        EXPECT_EQ(Rows(dlg->m_list), byKey[name]) << name;
    }

    // D, the last row of a small view, opened with the key: it stays in view and its first
    // rows come into view below it.
    const QModelIndex d = Child(tree, top, "D");
    ASSERT_TRUE(d.isValid());
    tree->scrollTo(d, QAbstractItemView::PositionAtBottom);
    tree->setCurrentIndex(d);
    ASSERT_TRUE(InView(tree, d));
    // Taken before D is opened. The check confirms the starting position: were the next row
    // already visible, the later checks would say less about scrolling.
    const QModelIndex below = tree->indexBelow(d);
    EXPECT_FALSE(InView(tree, below)) << "the test needs D at the bottom of the view";
    QTest::keyClick(tree, Qt::Key_Right);
    ASSERT_TRUE(tree->isExpanded(d));
    ASSERT_EQ(tree->model()->rowCount(d), 40);
    EXPECT_TRUE(InView(tree, d));
    for (int r = 0; r < 3; ++r) EXPECT_TRUE(InView(tree, tree->model()->index(r, 0, d))) << r;

    // Closing a folder that holds the selected one, a child or deeper, selects it and lists
    // its series.
    for (const QStringList& held : {QStringList{"B"}, QStringList{"D", "sub05"}}) {
        // The round before has collapsed this folder, so it is opened again.
        tree->expand(top);
        QModelIndex index = top;
        for (const QString& name : held) {
            // Each parent is opened before its child is looked up. For D and sub05 the index goes
            // from the top folder to D and then to sub05.
            tree->expand(index);
            index = Child(tree, index, name);
        }
        ASSERT_TRUE(index.isValid()) << held.join('/').toStdString();
        tree->setCurrentIndex(index);
        ASSERT_EQ(dlg->m_strFolder, root + '/' + held.join('/') + '/');
        // The selected folder would now be hidden, so the selection moves up to the folder that
        // was closed. That one has no files of its own, hence the empty list.
        tree->collapse(top);
        EXPECT_EQ(PathOf(tree->currentIndex()), root) << held.join('/').toStdString();
        EXPECT_EQ(dlg->m_strFolder, root + '/') << held.join('/').toStdString();
        EXPECT_EQ(dlg->m_list->GetItemCount(), 0);
    }
}
