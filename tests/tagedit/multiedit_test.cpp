// The Multi-File Editor: the common data set of a dcmmkdir series against pydicom, the save
// into every file checked by dcmdump, pydicom and dciodvfy, the files it must not touch, and
// the dialog driven offscreen.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "support/testsupport.h"
#include "tagedit/dlgdicommultiedit.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/multiedit.h"
#include "tagedit/seriesfixtures.h"
#include "tagedit/tagdispatch.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"

#include <sys/stat.h>

namespace {

using vltagtest::Answer;
using vltagtest::FakeFactory;
using vltagtest::InsertAnswer;

const vltest::ScriptFixtures& Series() { return vltagtest::SeriesFixtures(); }
using vltagtest::SeriesNames;

// Each test works on its own copy of the series under m_root, because saving rewrites the files in
// place. The shared fixtures stay as they were and serve as the source to compare against.
class MultiEdit : public testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SERIES_FIXTURES();
        // The trailing slash matters: file names are appended to m_root directly throughout the
        // tests.
        m_root = m_dir.path() + QStringLiteral("/series/");
        QDir().mkpath(m_root);
        QStringList files = SeriesNames();
        files << QStringLiteral("DICOMDIR");
        for (const QString& name : files)
            ASSERT_TRUE(QFile::copy(Series().path() + QStringLiteral("/series/") + name, m_root + name));
    }

    // The series through the DICOMDIR model, as Browse... reads it.
    bool LoadThroughDicomdir(MCMultiFileEditor& editor)
    {
        CDicomFile dir;
        if (!dir.ReadWholeFile(m_root + QStringLiteral("DICOMDIR"))) return false;
        CDicomDir model;
        model.LoadFromDataset(m_root, dir);
        return editor.LoadSeriesFiles(model, 0, 0, 0, nullptr);
    }

    // Writes each tag as four-digit upper-case hex, so 0x7fe0 and 0x0010 become "7FE0,0010". The
    // zero padding makes the text sort agree with the numeric tag order.
    static QStringList CommonTags(const CDicomHeader& set)
    {
        QStringList tags;
        for (const CDicomTag* t : set)
            tags << QStringLiteral("%1,%2").arg(t->GetGroup(), 4, 16, QChar('0')).arg(t->GetElement(), 4, 16, QChar('0')).toUpper();
        tags.sort();
        return tags;
    }

    vltest::ScratchDir m_dir;
    QString m_root;
    FakeFactory m_f;
};

TEST_F(MultiEdit, CommonSetIsWhatPydicomFindsEqualInEveryFile)
{
    MCMultiFileEditor editor(m_f);
    ASSERT_TRUE(LoadThroughDicomdir(editor)) << m_f.calls.join('\n').toStdString();
    EXPECT_EQ(editor.FilePaths().size(), 10);
    // Skipping empty parts drops the one that a final line break would leave. The lines are not
    // sorted here, so common.txt has to be in the order CommonTags gives.
    QStringList expected = QString::fromLatin1(vltest::ReadFileBytes(Series().path() + QStringLiteral("/common.txt")))
                               .split('\n', Qt::SkipEmptyParts);
    // Comparing the joined strings also checks for duplicates and makes a failure print both whole
    // sets.
    EXPECT_EQ(CommonTags(*editor.Common()).join(u' ').toStdString(), expected.join(u' ').toStdString());
    EXPECT_EQ(editor.List().RowCount(), int(expected.size()));
    EXPECT_FALSE(editor.Changed());
}

// Change Patient's Name, delete a listed element, insert one, Save: each file differs from its
// source in exactly those elements and its group lengths.
TEST_F(MultiEdit, SaveCarriesTheEditsIntoEveryFileAndNothingElse)
{
    MCMultiFileEditor editor(m_f);
    ASSERT_TRUE(LoadThroughDicomdir(editor));
    MCTagListModel& list = editor.List();
    m_f.onValue = Answer(QStringLiteral("Changed^Name"));
    ASSERT_TRUE(EditTagRow(list, m_f, nullptr, {list.FindRow(0x0010, 0x0010)}));
    m_f.onAsk = vltagtest::Yes();
    ASSERT_TRUE(DeleteTagRows(list, m_f, nullptr, {list.FindRow(0x0008, 0x1030)}));
    // The answers are replaced before the insertion: InsertTagByDialog asks for a tag and then a
    // value, and the old answer would have put "Changed^Name" into the new element.
    m_f.onInsert = InsertAnswer(0x0010, 0x4000, "LT");
    m_f.onValue = Answer(QStringLiteral("inserted into all"));
    InsertTagByDialog(list, m_f, nullptr);
    ASSERT_TRUE(editor.Changed());

    // Save returns the paths it could not write, so an empty list means that no file failed.
    EXPECT_TRUE(editor.Save(nullptr).isEmpty()) << m_f.calls.join('\n').toStdString();
    EXPECT_FALSE(editor.Changed());
    QStringList saved;
    for (const QString& name : SeriesNames()) {
        const QString source = Series().path() + QStringLiteral("/series/") + name;
        const QString path = m_root + name;
        saved << path;
        // The three edited elements are left out of the general comparison and checked by
        // themselves: two by their new value, the deleted one by its absence.
        const vltest::ToolResult check = vltest::RunTool(
            QStringLiteral("/usr/bin/python3"),
            {vltest::SourceDir() + QStringLiteral("/tests/tagedit/check_saved.py"), source, path, "--skip", "(0010,0010)",
             "--skip", "(0008,1030)", "--skip", "(0010,4000)", "--expect", "(0010,0010)=Changed^Name", "--expect",
             "(0010,4000)=inserted into all", "--absent", "(0008,1030)"});
        EXPECT_EQ(check.exitCode, 0) << name.toStdString() << ": " << check.out.toStdString() << check.err.toStdString();
        // Errors are counted against the source file, so faults the fixture already had do not
        // fail the test.
        const QStringList newErrors = vltest::NewDciodvfyErrors(path, source);
        EXPECT_TRUE(newErrors.isEmpty()) << name.toStdString() << ": " << newErrors.join('\n').toStdString();
    }
    // Group lengths legitimately change with the edits, so they are checked by a script of their
    // own, over all the saved files in one run.
    const vltest::ToolResult lengths = vltest::RunTool(
        QStringLiteral("/usr/bin/python3"),
        QStringList{vltest::SourceDir() + QStringLiteral("/tests/tagedit/check_grouplengths.py")} + saved);
    EXPECT_EQ(lengths.exitCode, 0) << lengths.out.toStdString() << lengths.err.toStdString();
}

// A file gone since loading is skipped, a read-only one is named and kept byte for byte, and
// IDs that lead out of the DICOMDIR's folder ("..", a link out) are never read nor written.
TEST_F(MultiEdit, FilesItMayNotWriteStayAsTheyAre)
{
    const QString outside = m_dir.file(QStringLiteral("X"));
    const QString linked = m_dir.file(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::copy(m_root + QStringLiteral("IMG4"), outside));
    ASSERT_TRUE(QFile::copy(m_root + QStringLiteral("IMG4"), linked));
    // QFile::link takes the target first: LINK lies inside the series folder and points to a file
    // one level above it.
    ASSERT_TRUE(QFile::link(linked, m_root + QStringLiteral("LINK")));
    // The IDs of the first two records, replaced in place (same length, offsets unchanged).
    QByteArray dicomdir = vltest::ReadFileBytes(m_root + QStringLiteral("DICOMDIR"));
    // replace() changes all occurrences, so each ID must be found exactly once, or other bytes of
    // the DICOMDIR would change too.
    ASSERT_EQ(dicomdir.count("IMG0"), 1);
    ASSERT_EQ(dicomdir.count("IMG1"), 1);
    // The C++ literal "..\\X" is four characters, two dots, a backslash and X, just as long as
    // IMG0. A backslash separates the components of a DICOM file ID, so this one leads to X in the
    // folder above the series.
    dicomdir.replace("IMG0", "..\\X").replace("IMG1", "LINK");
    ASSERT_TRUE(vltest::WriteFileBytes(m_root + QStringLiteral("DICOMDIR"), dicomdir));

    MCMultiFileEditor editor(m_f);
    ASSERT_TRUE(LoadThroughDicomdir(editor)) << m_f.calls.join('\n').toStdString();
    QStringList inside;
    for (int n = 2; n < 10; ++n) inside << m_root + QStringLiteral("IMG%1").arg(n);
    // Both altered records are dropped at loading and the other eight, IMG2 to IMG9, keep their
    // order.
    EXPECT_EQ(editor.FilePaths(), inside);

    const QByteArray outsideBytes = vltest::ReadFileBytes(outside);
    const QByteArray readOnlyBytes = vltest::ReadFileBytes(m_root + QStringLiteral("IMG3"));
    // The file is removed after loading, so it is still in the editor's list and Save itself has
    // to notice that it is gone.
    ASSERT_TRUE(QFile::remove(m_root + QStringLiteral("IMG2")));
    ASSERT_EQ(::chmod(QFile::encodeName(m_root + QStringLiteral("IMG3")).constData(), 0444), 0);

    MCTagListModel& list = editor.List();
    m_f.onValue = Answer(QStringLiteral("Changed^Name"));
    ASSERT_TRUE(EditTagRow(list, m_f, nullptr, {list.FindRow(0x0010, 0x0010)}));
    // Cleared so that the count below covers the messages of Save alone.
    m_f.calls.clear();
    // The missing IMG2 is not reported as a failure; the read-only IMG3 is.
    EXPECT_EQ(editor.Save(nullptr), QStringList{m_root + QStringLiteral("IMG3")});
    ASSERT_EQ(m_f.calls.size(), 1);
    EXPECT_TRUE(m_f.calls[0].startsWith(QStringLiteral("error ")) && m_f.calls[0].contains(QStringLiteral("IMG3")))
        << m_f.calls[0].toStdString();
    // One file that could not be written is enough to keep the changed flag, although others were
    // saved.
    EXPECT_TRUE(editor.Changed());
    EXPECT_EQ(vltest::ReadFileBytes(m_root + QStringLiteral("IMG3")), readOnlyBytes);
    EXPECT_EQ(vltest::ReadFileBytes(outside), outsideBytes);
    // Both outside files were copied from IMG4, so the one set of bytes serves for either.
    EXPECT_EQ(vltest::ReadFileBytes(linked), outsideBytes);
    // Comparing the target's bytes would not notice a link replaced by a regular file, so the link
    // itself is checked.
    EXPECT_TRUE(QFileInfo(m_root + QStringLiteral("LINK")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(m_root + QStringLiteral("IMG2")));
    // IMG4 comes right after the failed file and IMG9 is the last, so together they show that Save
    // went on past the failure to the end.
    for (const char* name : {"IMG4", "IMG9"}) {
        CDicomFile written;
        ASSERT_TRUE(written.ReadHeaderOnly(m_root + QString::fromLatin1(name)));
        EXPECT_EQ(written.FindTag(0x0010, 0x0010)->GetValueText(QString()).trimmed(), QStringLiteral("Changed^Name"));
    }
}

TEST_F(MultiEdit, NoExistingFileIsReportedBeforeAnyProgress)
{
    MCMultiFileEditor editor(m_f);
    int progress = 0;
    // None of the names exists under m_root, so loading must fail with a single message before the
    // progress callback runs, and leave no common set behind.
    EXPECT_FALSE(editor.LoadFiles(m_root, {"GONE1", "GONE2"}, nullptr, [&](int, int, const QString&) { ++progress; }));
    EXPECT_EQ(progress, 0);
    EXPECT_EQ(m_f.calls, QStringList{QStringLiteral("error DICOM file(s) not found.    ")});
    EXPECT_EQ(editor.Common(), nullptr);
}

// The dialog: Browse... through the file dialog and the series picker, a new series clears the
// changed flag, a file that is no DICOMDIR empties the list; offscreen screenshot.
TEST_F(MultiEdit, DialogLoadsEditsAndReloads)
{
    int picks = 0;
    // Takes the place of the series picker: it counts its calls, chooses the first patient, study
    // and series through the three pointers and returns true for a confirmed choice.
    MCDlgDicomMultiEdit dialog(nullptr, &m_f, [&](CDicomDir&, QWidget*, int* p, int* st, int* se) {
        ++picks;
        *p = *st = *se = 0;
        return true;
    });
    QString chosen = m_root + QStringLiteral("DICOMDIR");
    // chosen is captured by reference, so assigning to it later changes which file the next click
    // on Browse... picks.
    m_f.onFile = [&](const TagFileDialogRequest& r, QString* path) {
        EXPECT_EQ(r.filter, QStringLiteral("DICOMDIR Files |DICOMDIR||"));
        *path = chosen;
        return true;
    };
    dialog.show();
    auto* save = dialog.findChild<QPushButton*>(QString::number(IDOK));
    auto* insert = dialog.findChild<QPushButton*>(QStringLiteral("1384"));
    auto* browse = dialog.findChild<QPushButton*>(QStringLiteral("1427"));
    ASSERT_TRUE(save && insert && browse);
    // Insert needs a loaded data set and Save needs a change, so the two buttons become enabled at
    // different moments.
    EXPECT_FALSE(insert->isEnabled());
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(picks, 1);
    EXPECT_GT(dialog.List()->GetItemCount(), 30);
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("1691"))->text(), chosen);

    MCTagListModel& list = dialog.List()->Model();
    m_f.onValue = Answer(QStringLiteral("Changed^Name"));
    // OnEditTag takes no row; it works on the list's own state, so the row is made current first.
    dialog.List()->setCurrentItem(dialog.List()->topLevelItem(list.FindRow(0x0010, 0x0010)));
    dialog.OnEditTag();
    EXPECT_TRUE(save->isEnabled());
    vltagtest::SaveScreenshot(&dialog, "multiedit.png");

    QTest::mouseClick(browse, Qt::LeftButton);   // the same series again: nothing changed yet
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(dialog.Editor().Changed());

    // IMG0 is a readable DICOM image but no DICOMDIR, which tests the refusal of the content and
    // not of a missing file.
    chosen = m_root + QStringLiteral("IMG0");
    m_f.calls.clear();
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_TRUE(m_f.calls.contains(QStringLiteral("error Invalid DICOMDIR file      ")));
    EXPECT_EQ(dialog.List()->GetItemCount(), 0);
    EXPECT_FALSE(insert->isEnabled());
    // The path field keeps the last DICOMDIR that loaded, although the list is now empty.
    EXPECT_EQ(dialog.findChild<QLineEdit*>(QStringLiteral("1691"))->text(), m_root + QStringLiteral("DICOMDIR"));
    // Still two: the refused file never got as far as the series picker.
    EXPECT_EQ(picks, 2);
}

}  // namespace
