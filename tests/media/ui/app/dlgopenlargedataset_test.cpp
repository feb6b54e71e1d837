// Open Large Dataset over a dcmmkdir DICOMDIR of pydicom files, in the shell's shown main frame
// with a faked amount of available memory.
#include "support/openfixture.h"
#include "support/recordingshell.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "media/ui/dlgopenlargedataset.h"
#include "media/ui/mediadialogs.h"
#include "media/ui/treedicomdir.h"
#include "ui/dialogids.h"
#include "app/base/memoryindicator.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

VL_WIDGET_TEST_APPLICATION("test_mediaui");

using apptest::OpenFixture;
using F = MCLargeDatasetField;

namespace {

// Each test sets m_availableMB if it needs another amount, calls MakeDialog() with a size per file
// and then works the dialog by clicks and typed keys. Amounts and sizes are round numbers, so that
// every proposal and figure can be worked out by hand. Errors and help requests end up in m_shell
// instead of in message boxes.
class LargeDatasetDialogTest : public OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        SetUiShell(&m_shell);
        // The fake reads the member whenever it is asked, so a test can still set the amount after
        // SetUp. It captures this fixture and therefore must be removed in TearDown.
        CVarloDICOMApp::SetAvailableMemoryMBForTest([this] { return m_availableMB; });
    }
    void TearDown() override
    {
        // The dialog goes first, while the fake, the shell and the frame it was built with still
        // exist.
        m_dialog.reset();
        CVarloDICOMApp::SetAvailableMemoryMBForTest({});
        SetUiShell(nullptr);
        OpenFixture::TearDown();
    }

    // Patient A: series 1 of ten images, series 2 of three; patient B: one series of two. The
    // images count fileMB each in the dialog's model.
    bool MakeDialog(double fileMB)
    {
        QStringList entries;
        // For i = 3 this gives "A/S1/I03 Alpha^A 1 1 3". The file number has two digits so that
        // I10 sorts after I09 and not after I1.
        for (int i = 1; i <= 10; ++i) entries << QString("A/S1/I%1 Alpha^A 1 1 %2").arg(i, 2, 10, QChar('0')).arg(i);
        for (int i = 1; i <= 3; ++i) entries << QString("A/S2/I%1 Alpha^A 1 2 %1").arg(i);
        for (int i = 1; i <= 2; ++i) entries << QString("B/S1/I%1 Beta^B 1 1 %1").arg(i);
        m_root = m_dir.path() + "/CD/";
        if (!QDir().mkpath(m_root) || !apptest::WriteImages(m_root, entries)) return false;
        const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", m_root, "+D", m_root + "DICOMDIR"});
        EXPECT_EQ(mk.exitCode, 0) << mk.err.constData();
        if (mk.exitCode != 0 || !m_file.ReadWholeFile(m_root + "DICOMDIR")) return false;
        m_dialog = std::make_unique<MCDlgOpenLargeDataset>(m_root, &m_file, m_frame->GetWindow());
        // The dialog asks this function for the keys held down, so Click() can set them without a
        // real keyboard.
        m_dialog->m_keyboardModifiers = [this] { return m_keys; };
        if (!m_dialog->OnInitDialog()) return false;
        // The sizes are overwritten after OnInitDialog(), which builds the model, and before
        // anything is selected. The total of each series is set to 0, so that no sum of the real
        // file sizes remains.
        for (CDicomDirPatient* p : m_dialog->m_DicomDir.m_patients)
            for (CDicomDirStudy* s : p->m_studies)
                for (CDicomDirSeries* r : s->m_series) {
                    for (CDicomDirImage* image : r->m_images) image->m_nEstimatedBytes = uint64_t(fileMB * 1048576.0);
                    r->m_nTotalBytes = 0;
                }
        const auto& patients = m_dialog->m_DicomDir.m_patients;
        for (size_t p = 0; p < patients.size(); ++p)
            if (patients[p]->m_strPatientName.startsWith("Alpha")) m_a = int(p);
        m_dialog->show();
        QApplication::processEvents();
        return true;
    }
    // Finds an item by the indices of its record. Indices below the wanted level are ignored:
    // Item(2, m_a, 0, 0) is a study whatever the series argument says, and level 0 ignores them
    // all.
    QTreeWidgetItem* Item(int level, int patient, int study, int series, int image = 0)
    {
        MCTreeDicomDir* tree = m_dialog->Tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const MCTreeDicomDirItem* r = tree->GetItemData(*it);
            if (r && r->nLevel == level && (level == 0 || r->nPatient == patient) && (level < 2 || r->nStudy == study) &&
                (level < 3 || r->nSeries == series) && (level < 4 || r->nImage == image))
                return *it;
        }
        // The function returns a value, so it cannot use a fatal assertion; it reports the failure
        // and leaves the null pointer to Click(), which stops there.
        ADD_FAILURE() << "no item " << level << " " << patient << " " << study << " " << series << " " << image;
        return nullptr;
    }
    // A click on the item as the user makes it, with the keys held.
    void Click(QTreeWidgetItem* item, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        ASSERT_NE(item, nullptr);
        MCTreeDicomDir* tree = m_dialog->Tree();
        // Opens the parents and scrolls the item into view, because an item that is not visible
        // has no rectangle to click.
        tree->scrollToItem(item);
        QApplication::processEvents();
        // The keys are given twice: here for the dialog, which asks m_keyboardModifiers, and in
        // the click for the tree itself.
        m_keys = keys;
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, tree->visualItemRect(item).center());
        m_keys = Qt::NoModifier;
        // Makes sure that the click hit the wanted item and not a neighbour.
        ASSERT_EQ(tree->currentItem(), item);
    }
    // Replaces the edit's text by typing, key by key.
    void Type(F field, const QString& text)
    {
        // Each key changes the text by itself, so the dialog may correct the value in the middle
        // of typing. The old text is selected first and the first key replaces it; for an empty
        // text Backspace deletes the selection.
        QLineEdit* edit = m_dialog->FieldEdit(field);
        ASSERT_TRUE(edit->isEnabled());
        edit->setFocus();
        edit->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, text);
    }
    // A click on the radio button's circle.
    void ClickRadio(int id)
    {
        auto* radio = Child<QRadioButton>(id);
        ASSERT_NE(radio, nullptr);
        // The button may be wider than its circle and text, and a click beside them has no effect,
        // so the point lies near the left edge.
        QTest::mouseClick(radio, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio->height() / 2));
        ASSERT_TRUE(radio->isChecked()) << id;
    }
    QString Text(F field) { return m_dialog->FieldEdit(field)->text(); }
    template <typename W>
    W* Child(int id)
    {
        // The controls carry their id as object name. The result is null if no child of type W has
        // that name.
        return m_dialog->findChild<W*>(QString::number(id));
    }
    // The patient, study and series of the document's DICOMDIR.
    static QList<QStringList> SeriesFiles(const CVarloDICOMDoc* doc)
    {
        QList<QStringList> result;
        const CDicomDir& dd = doc->m_ImageSet.m_DicomDir;
        EXPECT_EQ(dd.m_patients.size(), 1u);
        // With any other shape the list stays empty, so that the caller's comparison fails instead
        // of reading past the end.
        if (dd.m_patients.size() != 1 || dd.m_patients[0]->m_studies.size() != 1) return result;
        for (const CDicomDirSeries* s : dd.m_patients[0]->m_studies[0]->m_series) {
            QStringList files;
            for (const CDicomDirImage* image : s->m_images) files << image->GetFileName();
            result << files;
        }
        return result;
    }
    // Gives the names at the listed positions, counted from 0, of one of patient A's series, read
    // from the dialog's own model. They are the expected side for SeriesFiles().
    QStringList DialogFiles(int series, std::initializer_list<int> positions)
    {
        QStringList files;
        const CDicomDirSeries* s = m_dialog->m_DicomDir.m_patients[size_t(m_a)]->m_studies[0]->m_series[size_t(series)];
        for (int p : positions) files << s->GetImageFileName(size_t(p));
        return files;
    }

    vltest::RecordingShell m_shell;
    double m_availableMB = 400.0;
    int m_a = 0;   // the patient with the series of ten images
    Qt::KeyboardModifiers m_keys = Qt::NoModifier;
    QString m_root;
    CDicomFile m_file;
    std::unique_ptr<MCDlgOpenLargeDataset> m_dialog;
};

}  // namespace

// Selects a study, a series and an image in turn and checks what the dialog proposes, which fields
// it opens and what memory it shows in each of the three modes.
TEST_F(LargeDatasetDialogTest, SeriesProposalsAndControlsFollowTheSelection)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    m_availableMB = 250.0;
    ASSERT_TRUE(MakeDialog(100.0));
    EXPECT_EQ(m_dialog->AvailableLabel()->text(), "250.00MB");
    auto* open = Child<QPushButton>(1506);
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->isEnabled());

    Click(Item(2, m_a, 0, 0));   // a study: nothing to open
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(m_dialog->FieldEdit(F::kFrom)->isEnabled());

    Click(Item(3, m_a, 0, 0));   // ten files of 100 MB, two fit
    EXPECT_TRUE(open->isEnabled());
    EXPECT_EQ(Text(F::kFrom), "0");
    EXPECT_EQ(Text(F::kTo), "9");
    // With 250MB available, two files of 100MB fit. Steps of 6 from 0 to 9 take positions 0 and 6,
    // which are two files.
    EXPECT_EQ(Text(F::kRangeStep), "6");
    EXPECT_EQ(Text(F::kSubSeriesSize), "2");
    EXPECT_EQ(Text(F::kSubSeriesStep), "1");
    // Steps of 5 through ten files take positions 0 and 5, again two files.
    EXPECT_EQ(Text(F::kSubsetStep), "5");
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "200.00MB");   // positions 0 and 6
    EXPECT_FALSE(m_dialog->Memory().IsBlinking());
    EXPECT_TRUE(m_dialog->FieldEdit(F::kFrom)->isEnabled());
    EXPECT_TRUE(m_dialog->FieldEdit(F::kFrom)->hasFocus());
    EXPECT_EQ(m_dialog->FieldEdit(F::kFrom)->selectedText(), "0");
    // The range mode is active, so the fields of the sub-series mode are closed. The next click
    // turns this round and moves the focus along.
    EXPECT_FALSE(m_dialog->FieldEdit(F::kSubSeriesSize)->isEnabled());
    EXPECT_TRUE(Child<QLineEdit>(1691)->isEnabled());
    EXPECT_FALSE(m_dialog->PreviewBitmap().isNull());
    EXPECT_EQ(m_dialog->PreviewBitmap().size(), QSize(128, 128));

    ClickRadio(1677);   // sub-series
    EXPECT_FALSE(m_dialog->FieldEdit(F::kFrom)->isEnabled());
    EXPECT_TRUE(m_dialog->FieldEdit(F::kSubSeriesSize)->isEnabled());
    EXPECT_TRUE(m_dialog->FieldEdit(F::kSubSeriesSize)->hasFocus());
    // A sub-series of two files at 100MB each.
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "200.00MB");

    ClickRadio(1675);   // complete series
    // All ten files at 100MB, four times what is available.
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "1000.00MB");
    EXPECT_FALSE(m_dialog->Memory().IsBlinking());                  // no blinking here

    Click(Item(4, m_a, 0, 0, 4));   // an image: its number, no image-number edit
    EXPECT_EQ(Child<QLineEdit>(1691)->text(), "4");
    EXPECT_FALSE(Child<QLineEdit>(1691)->isEnabled());
    EXPECT_TRUE(open->isEnabled());

    // "Calculate memory required" off: no figure, and the profile keeps it.
    QTest::mouseClick(Child<QCheckBox>(1604), Qt::LeftButton);
    EXPECT_TRUE(m_dialog->RequiredLabel()->text().isEmpty());
    EXPECT_EQ(theApp.GetProfile().GetProfileInt("Settings", "Calculate Memory", 1), 0);
    QTest::mouseClick(Child<QPushButton>(1367), Qt::LeftButton);
    EXPECT_EQ(m_shell.help, QList<int>{HelpContextOfDialog(699)});
    EXPECT_TRUE(m_shell.errors.isEmpty()) << m_shell.errors.join('|').toStdString();
}

// Ctrl+click on an image sets From and Shift+click sets To, both as positions counted from 0. The
// dialog remembers the series last used, and the range lives only as long as that series does.
TEST_F(LargeDatasetDialogTest, CtrlAndShiftClicksSetFromAndTo)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ASSERT_TRUE(MakeDialog(1.0));
    Click(Item(4, m_a, 0, 0, 3), Qt::ControlModifier);
    EXPECT_EQ(Text(F::kFrom), "3");
    EXPECT_EQ(Text(F::kTo), "9");
    Click(Item(4, m_a, 0, 0, 7), Qt::ShiftModifier);
    EXPECT_EQ(Text(F::kFrom), "3");
    EXPECT_EQ(Text(F::kTo), "7");
    // Positions 3 to 7 are five files of 1MB. With 400MB available no thinning is needed.
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "5.00MB");
    Click(Item(4, m_a, 0, 0, 5));   // a plain click in the same series keeps both
    EXPECT_EQ(Text(F::kFrom), "3");
    EXPECT_EQ(Text(F::kTo), "7");
    Click(Item(4, m_a, 0, 1, 1));   // another series: its whole range
    EXPECT_EQ(Text(F::kFrom), "0");
    EXPECT_EQ(Text(F::kTo), "2");
    Click(Item(4, m_a, 0, 0, 6), Qt::ShiftModifier);
    Click(Item(1, m_a, 0, 0));      // a patient forgets the last series
    // If the series were still remembered, To would be the 6 of the last Shift+click; 9 shows that
    // the range began anew.
    Click(Item(4, m_a, 0, 0, 2), Qt::ControlModifier);
    EXPECT_EQ(Text(F::kFrom), "2");
    EXPECT_EQ(Text(F::kTo), "9");
}

// Four files of 1MB fit here. Values that are too large are corrected while typing, and an empty
// field is reported through the shell or replaced, depending on the selected item.
TEST_F(LargeDatasetDialogTest, TypedValuesAreCorrectedAndMissingOnesReported)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    m_availableMB = 4.0;
    ASSERT_TRUE(MakeDialog(1.0));
    Click(Item(3, m_a, 0, 0));
    // Steps of 3 from 0 to 9 take positions 0, 3, 6 and 9, the four files that fit.
    EXPECT_EQ(Text(F::kRangeStep), "3");
    Type(F::kFrom, "12");   // "1", then 12 above To
    EXPECT_EQ(Text(F::kFrom), "9");
    // The corrected value is selected, so the next key typed replaces it.
    EXPECT_EQ(m_dialog->FieldEdit(F::kFrom)->selectedText(), "9");
    // From and To are both 9, so one file is left and nothing has to be skipped.
    EXPECT_EQ(Text(F::kRangeStep), "1");
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "1.00MB");
    Type(F::kFrom, "0");
    Type(F::kRangeStep, "2");   // the widest range of four files thinned by 2
    // Four files in steps of 2 are positions 0, 2, 4 and 6. To may go up to 7, since 8 would be a
    // fifth file.
    EXPECT_EQ(Text(F::kTo), "7");
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "4.00MB");
    EXPECT_TRUE(m_shell.errors.isEmpty());

    Type(F::kFrom, "");
    EXPECT_EQ(m_shell.errors, QStringList{"Please select \"From\" and \"To\" files    "});
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "10.00MB");   // the series' size stays

    ClickRadio(1677);
    m_shell.errors.clear();
    Type(F::kSubSeriesSize, "");   // on a series item an empty size becomes 1
    EXPECT_EQ(Text(F::kSubSeriesSize), "1");
    EXPECT_TRUE(m_shell.errors.isEmpty());
    Type(F::kSubSeriesSize, "25");
    EXPECT_EQ(Text(F::kSubSeriesSize), "10");
    // The size of 25 was cut to the ten images of the series. Steps of 3 take four of them, which
    // is what fits.
    EXPECT_EQ(Text(F::kSubSeriesStep), "3");
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "4.00MB");
    Click(Item(4, m_a, 0, 0, 1));   // an image item: the size is taken as typed
    Type(F::kSubSeriesSize, "");
    EXPECT_EQ(Text(F::kSubSeriesSize), "");
    EXPECT_EQ(m_shell.errors, QStringList{"Please select number of files    "});
}

// Opens the same series twice, once split into sub-series and once as a thinned range. Each
// document gets a cut-down copy of the directory, while the dialog and its own model stay as they
// were.
TEST_F(LargeDatasetDialogTest, OpenMakesDocumentsOfThePrunedCopyAndStaysOpen)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ASSERT_TRUE(MakeDialog(1.0));
    Click(Item(3, m_a, 0, 0));
    ClickRadio(1677);
    Type(F::kSubSeriesSize, "4");
    QTest::mouseClick(Child<QPushButton>(1506), Qt::LeftButton);
    ASSERT_EQ(Documents().size(), 1);
    const CVarloDICOMDoc* subSeries = Documents().front();
    // Ten files in groups of four give 4, 4 and 2: the last sub-series holds what is left over.
    EXPECT_EQ(SeriesFiles(subSeries),
              (QList<QStringList>{DialogFiles(0, {0, 1, 2, 3}), DialogFiles(0, {4, 5, 6, 7}), DialogFiles(0, {8, 9})}));
    EXPECT_EQ(subSeries->GetFrameCount(), 4);   // the first sub-series is loaded

    ClickRadio(1676);
    Type(F::kFrom, "2");
    Type(F::kTo, "8");
    Type(F::kRangeStep, "3");
    QTest::mouseClick(Child<QPushButton>(1506), Qt::LeftButton);
    ASSERT_EQ(Documents().size(), 2);
    // The order of the open documents is not assumed; the new one is whichever is not the first.
    const CVarloDICOMDoc* range = Documents().back() == subSeries ? Documents().front() : Documents().back();
    // Steps of 3 from 2 to 8 take positions 2, 5 and 8.
    EXPECT_EQ(SeriesFiles(range), QList<QStringList>{DialogFiles(0, {2, 5, 8})});
    EXPECT_EQ(range->GetFrameCount(), 3);

    // The dialog's own tree is whole; a missing value opens nothing; busy, Open and Close do nothing.
    EXPECT_EQ(m_dialog->m_DicomDir.CountImages(), 15u);
    Type(F::kTo, "");
    // Emptying the field has already reported an error, so the list is cleared to see the one
    // caused by Open.
    m_shell.errors.clear();
    QTest::mouseClick(Child<QPushButton>(1506), Qt::LeftButton);
    EXPECT_EQ(m_shell.errors, QStringList{"Please select \"From\" and \"To\" files    "});
    EXPECT_EQ(Documents().size(), 2);
    EXPECT_FALSE(m_dialog->IsBusy());
    // All values are valid again, so from here on only the busy flag can hold the buttons back.
    Type(F::kTo, "9");
    m_dialog->m_bBusy = 1;
    QTest::mouseClick(Child<QPushButton>(1506), Qt::LeftButton);
    QTest::mouseClick(Child<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(Documents().size(), 2);
    EXPECT_TRUE(m_dialog->isVisible());
    m_dialog->m_bBusy = 0;
    QTest::mouseClick(Child<QPushButton>(IDCANCEL), Qt::LeftButton);
    EXPECT_FALSE(m_dialog->isVisible());
}

// No file of 100MB fits into 50MB, but the proposals go down to one file and not to none, so the
// dialog can still open something.
TEST_F(LargeDatasetDialogTest, LessThanOneFileFitsStillOpensOneFile)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    m_availableMB = 50.0;
    ASSERT_TRUE(MakeDialog(100.0));
    Click(Item(3, m_a, 0, 0));
    EXPECT_EQ(Text(F::kSubSeriesSize), "1");
    EXPECT_EQ(Text(F::kSubsetStep), "10");
    EXPECT_EQ(m_dialog->RequiredLabel()->text(), "100.00MB");
    EXPECT_EQ(m_dialog->AvailableLabel()->text(), "50.00MB");
    Type(F::kRangeStep, "4");
    // One file in steps of 4 covers positions 0 to 3, since 4 would be a second file.
    EXPECT_EQ(Text(F::kTo), "3");
    QTest::mouseClick(Child<QPushButton>(1506), Qt::LeftButton);
    ASSERT_EQ(Documents().size(), 1);
    EXPECT_EQ(SeriesFiles(Documents().front()), QList<QStringList>{DialogFiles(0, {0})});
}

// Goes the whole way from the menu command over the file choice to the registered dialog, which
// the driver rejects.
TEST_F(LargeDatasetDialogTest, TheOpenCommandRunsTheRegisteredDialog)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    const QString dicomdir = apptest::WriteMedia(m_dir.path(), "cd");
    ASSERT_FALSE(dicomdir.isEmpty());
    VLRegisterMediaDialogs();
    QString title;
    int items = 0;
    // The first handler answers the file dialog with the DICOMDIR, the second one looks at the
    // dialog that follows. Done() below tells whether both had their turn.
    vltest::ModalDriver driver({apptest::Choose(m_dir.path() + "/cd", "DICOMDIR"), [&](QWidget* w) {
                                    auto* dialog = qobject_cast<MCDlgOpenLargeDataset*>(w);
                                    ASSERT_NE(dialog, nullptr);
                                    title = dialog->windowTitle();
                                    items = int(dialog->Tree()->m_items.size());
                                    dialog->reject();
                                }});
    EXPECT_TRUE(Run(vlshell::kCmdOpenLargeDataset));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(title, "Open Large Dataset");
    EXPECT_EQ(items, 1 + 2 + 4 + 8 + 12);   // root, patients, studies, series, images
    // Without a file or a root folder the dialog does not run.
    EXPECT_EQ(MCDlgOpenLargeDataset(QString(), &m_file).DoModal(), -1);
    EXPECT_EQ(MCDlgOpenLargeDataset(m_dir.path() + '/', nullptr).DoModal(), -1);
}

TEST_F(LargeDatasetDialogTest, TextsAreNotClipped)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ASSERT_TRUE(MakeDialog(1.0));
    // A series is selected so that the proposals and memory figures are filled in before the sizes
    // are measured.
    Click(Item(3, m_a, 0, 0));
    QApplication::processEvents();
    // Every text has the room it asks for.
    for (QWidget* w : m_dialog->findChildren<QWidget*>()) {
        // Hidden widgets are left out. Of the rest, labels and buttons are the ones whose minimum
        // size hint follows from their text.
        if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w))) continue;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
    }
    // The picture is written to disk only if the environment variable names a folder; the checks
    // above do not depend on it.
    const QImage shot = m_dialog->grab().toImage();
    if (const QByteArray dir = qgetenv("VL_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/openlargedataset.png");
}
