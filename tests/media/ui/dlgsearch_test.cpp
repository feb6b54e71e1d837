// The two search dialogs offscreen over the pydicom tree of the search tests: rows and columns,
// the enabling of the buttons, "Close" during a search, the tag search's value editing.
#include "media/ui/dlgsearch.h"

#include "app/base/appshell.h"
#include "app/base/launcherfactories.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "media/searchtree.h"
#include "media/ui/mediadialogs.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "ui/smallcontrols.h"
#include "valueedit/dlgtagnumber.h"
#include "valueedit/editvalue.h"

#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Exercises both search dialogs as a user would, by typing, clicking and selecting rows, over a
// small tree of DICOM files that a Python script generates for the suite. Before each test the
// fixture gives the shared application shell a scratch profile and makes the tree the working
// folder, which is where the dialogs start searching. A search runs inside the click on its
// button, so results can be checked on the next line, and anything meant to happen during it must
// be queued first. Test bodies return early when the files could not be generated.
VL_WIDGET_TEST_APPLICATION("test_mediaui");

namespace {

// The class passes itself to its base as a template argument, which lets the base find Script
// without a virtual call.
class SearchDialogs : public vltest::PythonFixtureSuite<SearchDialogs> {
public:
    static const char* Script() { return kSearchTreeScript; }

protected:
    void SetUp() override
    {
        // The base goes first, because Tree reads the folder it provides.
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        AppShell().UseProfile(std::make_unique<MCProfile>(m_profile.file("profile.ini")));
        AppShell().SetWorkingFolder(Tree());
        // The preview hook is static and so outlives a test. It is cleared here and in TearDown,
        // since a test may install a lambda that refers to its own local variables. With no hook
        // the Preview button stays disabled.
        MCDlgSearchBase::s_fnShowPreview = nullptr;
    }
    void TearDown() override { MCDlgSearchBase::s_fnShowPreview = nullptr; }

    // Ends in a slash, so that file names can be appended directly and the text equals what the
    // folder field shows.
    static QString Tree() { return s_dir->path() + QStringLiteral("/tree/"); }
    // Reads one column from top to bottom, so comparisons check the order of the rows as well as
    // their content.
    static QStringList Column(const MCFileList& list, int column)
    {
        QStringList texts;
        for (int r = 0; r < list.topLevelItemCount(); ++r) texts << list.topLevelItem(r)->text(column);
        return texts;
    }
    static QStringList Headings(const MCFileList& list)
    {
        QStringList texts;
        for (int c = 0; c < list.columnCount(); ++c) texts << list.headerItem()->text(c);
        return texts;
    }
    static void Shot(QWidget& w, const char* name)
    {
        // Pictures are written only when the environment variable names a folder; an ordinary run
        // saves nothing.
        const QString dir = qEnvironmentVariable("VL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) w.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
    }

    vltest::ScratchDir m_profile;
};

TEST_F(SearchDialogs, SearchForFilesListsTheMatchesAndOpensOnlyWithASelection)
{
    if (FixturesMissing()) return;
    MCDlgSearch dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Search for files");
    EXPECT_EQ(dlg.m_edtFolder->text(), Tree());
    EXPECT_TRUE(dlg.m_chkSubdirs->isChecked());
    EXPECT_FALSE(dlg.m_chkLoadIcons->isVisible());
    EXPECT_FALSE(dlg.m_btnOpen->isEnabled());
    EXPECT_FALSE(dlg.m_btnPreview->isEnabled());
    EXPECT_TRUE(dlg.m_btnSearch->isEnabled());
    EXPECT_EQ(Headings(*dlg.m_list),
              (QStringList{"Patient Name", "ID", "Study Date", "Modality", "Frames", "File Name"}));

    // The pattern ignores case and the star takes any ending, so "smith*" finds both Smith^John
    // and Smithson^Al.
    QTest::keyClicks(dlg.m_edits[0], QStringLiteral("smith*"));
    dlg.m_btnSearch->click();
    EXPECT_EQ(dlg.m_edtStatus->text(), "Finished!");
    EXPECT_EQ(Column(*dlg.m_list, 0), (QStringList{"Smith^John", "Smithson^Al", "Smith^Anna"}));
    EXPECT_EQ(Column(*dlg.m_list, 5), (QStringList{"a.dcm", "d.dcm", "e.dcm"}));
    EXPECT_EQ(Column(*dlg.m_list, 2), (QStringList{"20240101", "20250101", "20240315"}));
    EXPECT_EQ(dlg.m_list->GetRowPath(2), Tree() + "sub/e.dcm");

    // A date range narrows the same search; a second search starts from an empty list.
    QTest::keyClicks(dlg.m_edits[4], QStringLiteral("20240101"));
    // The two date fields bound the range, and the dotted form is accepted too. The study of
    // 20250101 drops out, while the one of 20240101, equal to the lower bound, stays.
    QTest::keyClicks(dlg.m_edits[5], QStringLiteral("2024.12.31"));
    dlg.m_btnSearch->click();
    EXPECT_EQ(Column(*dlg.m_list, 5), (QStringList{"a.dcm", "e.dcm"}));
    EXPECT_EQ(dlg.m_list->GetRowCount(), 2);
    Shot(dlg, "search_for_files.png");

    // Row 1 is now e.dcm, since d.dcm left the list. Selecting it puts its full path into the
    // status field.
    dlg.m_list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(dlg.m_edtStatus->text(), Tree() + "sub/e.dcm");
    EXPECT_TRUE(dlg.m_btnOpen->isEnabled());
    EXPECT_FALSE(dlg.m_btnPreview->isEnabled()) << "no Series Preview is linked in";
    dlg.m_list->clearSelection();
    EXPECT_FALSE(dlg.m_btnOpen->isEnabled());
}

TEST_F(SearchDialogs, CloseDuringASearchStopsItAndASecondCloses)
{
    if (FixturesMissing()) return;
    MCDlgSearch dlg;
    dlg.show();
    // Pressed while the first file is examined: the walk ends after that file.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.m_btnClose->click(); });
    dlg.m_btnSearch->click();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.m_list->m_nExamined, 1);
    // The file examined before the stop keeps its row.
    EXPECT_EQ(Column(*dlg.m_list, 5), QStringList{"a.dcm"});
    EXPECT_EQ(dlg.m_edtStatus->text(), "Finished!");
    dlg.m_btnClose->click();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST_F(SearchDialogs, SearchForTagNeedsAValidTagAndAnEmptyValueListsEveryHolder)
{
    if (FixturesMissing()) return;
    MCDlgSearchForTag dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "Search in files for tag");
    for (QPushButton* b : {dlg.m_btnValue, dlg.m_btnOpen, dlg.m_btnSearch, dlg.m_btnPreview, dlg.m_btnClear})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_EQ(Headings(*dlg.m_list).front(), "Value");

    QTest::keyClicks(dlg.m_edtGroup, QStringLiteral("0010"));
    EXPECT_FALSE(dlg.m_btnSearch->isEnabled());
    QTest::keyClicks(dlg.m_edtElement, QStringLiteral("0x1"));
    EXPECT_FALSE(dlg.m_btnSearch->isEnabled()) << "an incomplete 0x form is no number";
    EXPECT_FALSE(dlg.m_btnValue->isEnabled());
    // setText replaces the unfinished "0x1", whereas more key clicks would have been added to it.
    dlg.m_edtElement->setText(QStringLiteral("0010"));
    EXPECT_TRUE(dlg.m_btnSearch->isEnabled());
    EXPECT_TRUE(dlg.m_btnValue->isEnabled());

    dlg.m_btnSearch->click();
    // An empty value asks only whether the tag is there. Four files hold the patient name
    // (0010,0010), one fewer than hold Rows in the next test.
    EXPECT_EQ(Column(*dlg.m_list, 0), (QStringList{"Smith^John", "Doe^Jane", "Smithson^Al", "Smith^Anna"}));
    // The Value column comes first here, so the file name stands in column 6 and not in column 5
    // as in the other dialog.
    EXPECT_EQ(Column(*dlg.m_list, 6), (QStringList{"a.dcm", "b.dcm", "d.dcm", "e.dcm"}));
    EXPECT_EQ(dlg.m_list->m_nGroup, -1) << "the list forgets the element after the search";
    Shot(dlg, "search_for_tag.png");
}

TEST_F(SearchDialogs, TheValueEditorOfTheVRGivesTheSearchValue)
{
    if (FixturesMissing()) return;
    MCDlgSearchForTag dlg;
    dlg.show();
    // Rows (0028,0010) is US: its number dialog opens.
    dlg.m_edtGroup->setText(QStringLiteral("0028"));
    dlg.m_edtElement->setText(QStringLiteral("0010"));
    {
        // The click on the Value button blocks in the editor's modal loop, so the driver with its
        // step must exist beforehand. The button named "1" is the editor's OK.
        vltest::ModalDriver driver({[](QWidget* w) {
            auto* us = qobject_cast<MCDlgTagUS*>(w);
            ASSERT_NE(us, nullptr);
            qobject_cast<QLineEdit*>(us->ValueEdit())->setText(QStringLiteral("4"));
            us->findChild<QPushButton*>(QStringLiteral("1"))->click();
        }});
        dlg.m_btnValue->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dlg.m_edtValue->text(), "4");
    EXPECT_TRUE(dlg.m_btnClear->isEnabled());
    dlg.m_btnSearch->click();
    EXPECT_EQ(dlg.m_list->GetRowCount(), 5);
    // The Value column shows what each file holds, here 4 rows in all five files.
    EXPECT_EQ(Column(*dlg.m_list, 0), (QStringList{"4", "4", "4", "4", "4"}));

    // Cancel keeps the value; Clear empties it; a new tag empties it too.
    {
        vltest::ModalDriver driver({[](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        dlg.m_btnValue->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(dlg.m_strValue, "4");
    dlg.m_btnClear->click();
    EXPECT_EQ(dlg.m_edtValue->text(), "");
    // Puts a value in directly, so there is something to lose. The element must really change,
    // from 0010 to 0011, because a line edit does not report a text equal to its present one.
    dlg.m_strValue = QStringLiteral("X");
    dlg.m_edtElement->setText(QStringLiteral("0011"));
    EXPECT_EQ(dlg.m_strValue, "");
}

TEST_F(SearchDialogs, PreviewShowsTheFirstSelectedFile)
{
    if (FixturesMissing()) return;
    QString previewed;
    // Records the patient name while the call lasts, so the test need not keep the file object.
    MCDlgSearchBase::s_fnShowPreview = [&previewed](CDicomFile& file, QWidget*) { previewed = file.GetPatientName(); };
    MCDlgSearch dlg;
    dlg.show();
    dlg.m_btnSearch->click();
    ASSERT_EQ(dlg.m_list->GetRowCount(), 5);
    // Row 3 is selected before row 1 on purpose: the preview must take the first file in list
    // order, not the one selected first.
    dlg.m_list->topLevelItem(3)->setSelected(true);
    dlg.m_list->topLevelItem(1)->setSelected(true);
    EXPECT_TRUE(dlg.m_btnPreview->isEnabled());
    dlg.m_btnPreview->click();
    EXPECT_EQ(previewed, "Doe^Jane");
}

TEST_F(SearchDialogs, TheSearchCommandsMakeTheirDialogs)
{
    if (FixturesMissing()) return;
    VLRegisterMediaDialogs();
    const MCDialogFactory files = VLLauncherFactories().value(vlshell::kCmdSearchForFiles);
    const MCDialogFactory tag = VLLauncherFactories().value(vlshell::kCmdSearchForTag);
    // Both factories must exist before they are called below. The casts then prove that each
    // command makes its own kind of dialog.
    ASSERT_TRUE(files && tag);
    EXPECT_NE(dynamic_cast<MCDlgSearch*>(files(nullptr).get()), nullptr);
    EXPECT_NE(dynamic_cast<MCDlgSearchForTag*>(tag(nullptr).get()), nullptr);
}

}  // namespace
