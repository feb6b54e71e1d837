// The File Editor dialog: its states from start through load, edit and save, the question
// before another file replaces unsaved edits, the text export, and opening it from the menu.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <QPushButton>
#include <QSettings>
#include <QtTest/QTest>

#include "app/mainframe.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomfile.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/dlgsqlisttag.h"
#include "tagedit/editorfixtures.h"
#include "tagedit/tageditcommands.h"
#include "tagedit/taglistcontrol.h"
#include "ui/dialogids.h"
#include "support/testprofile.h"

namespace {

using vltagtest::Answer;
using vltagtest::FakeFactory;
using vltagtest::Yes;

// Shared ground for the dialog tests: each works on copies in a scratch folder, so the shared
// fixture files keep their content, and the dialog's prompts can be answered through the hooks of
// a FakeFactory.
class FileEditorDialog : public testing::Test {
protected:
    // QSettings::setPath affects only QSettings objects created afterwards, so the redirect has to
    // happen here, before a test seeds settings or builds a dialog.
    void SetUp() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_profile.path()); }
    // Returns the path even when the copy fails; the failed expectation is recorded and the test
    // runs on.
    QString Copy(const char* fixture, const QString& name)
    {
        const QString path = m_dir.file(name);
        // QFile::copy refuses to overwrite, so an earlier file of the same name has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(vltagtest::EditorFixtures().file(fixture), path));
        return path;
    }
    // Installs a file prompt that accepts the given path. It replaces any earlier onFile handler,
    // and it captures the path by value because the handler runs after this call has returned.
    static void Choose(FakeFactory& f, const QString& path)
    {
        f.onFile = [path](const TagFileDialogRequest&, QString* chosen) {
            *chosen = path;
            return true;
        };
    }
    // Buttons carry their numeric id as object name. The id must belong to an existing button,
    // since the result of findChild is used unchecked.
    static bool Enabled(MCDlgDicomEdit& d, int id) { return d.findChild<QPushButton*>(QString::number(id))->isEnabled(); }
    // Makes one tag the only selected row, as the edit command works on the selection. The tag
    // must be present at the top level of the list.
    static void SelectRow(MCDlgDicomEdit& d, uint16_t group, uint16_t element)
    {
        MCTagListControl* list = d.List();
        list->clearSelection();
        list->topLevelItem(list->Model().FindRow(group, element))->setSelected(true);
    }
    // Reads the name back from disk with a separate CDicomFile, so it shows what was really
    // written and not what the dialog holds in memory. The marker text keeps a failed decode from
    // passing as an empty name.
    static QString NameIn(const QString& path)
    {
        CDicomFile file;
        return file.OpenAndDecode(path, false) ? file.GetPatientName() : QStringLiteral("(unreadable)");
    }

    vltest::ScratchDir m_profile;
    vltest::ScratchDir m_dir;
};

// Empty at start with the recent files newest first; a browsed file loads with Save off; an
// edit turns Save on; Save writes "copy of ..." and loads what it wrote.
TEST_F(FileEditorDialog, StatesFollowLoadEditAndSave)
{
    REQUIRE_EDITOR_FIXTURES();
    const QString file = Copy("base.dcm", QStringLiteral("study.dcm"));
    {
        // The inner block matters: the QSettings destructor flushes the entries to the INI file
        // before the dialog below is built and reads them.
        QSettings p(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvenrud"),
                    QStringLiteral("Varlo DICOM Viewer"));
        p.setValue(QStringLiteral("Recent DICOM File/URL1"), QStringLiteral("/old/one.dcm"));
        // The higher number is the more recent file, so URL2 is expected at index 0 of the combo.
        p.setValue(QStringLiteral("Recent DICOM File/URL2"), QStringLiteral("/old/two.dcm"));
    }
    FakeFactory f;
    // The factory is declared before the dialog, so it is destroyed after it and the pointer stays
    // valid for the dialog's whole life.
    MCDlgDicomEdit dialog(nullptr, &f);
    dialog.show();
    QApplication::processEvents();
    QComboBox* combo = dialog.FileCombo();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("/old/two.dcm"));
    // Index -1 means that no entry is current: recent files are offered, but none is taken as
    // chosen.
    EXPECT_EQ(combo->currentIndex(), -1);
    // The casts give the braced list one element type; mixed enum and integer ids would not
    // deduce.
    for (int id : {int(MCDlgDicomEdit::IDC_EDIT_TAG), int(MCDlgDicomEdit::IDC_INSERT_TAG),
                   int(MCDlgDicomEdit::IDC_DELETE_TAG), int(MCDlgDicomEdit::IDC_EXPORT), IDOK})
        EXPECT_FALSE(Enabled(dialog, id)) << id;
    for (int id : {int(MCDlgDicomEdit::IDC_BROWSE), int(MCDlgDicomEdit::IDC_UID_GENERATOR), IDCANCEL,
                   int(MCDlgDicomEdit::IDC_HELP)})
        EXPECT_TRUE(Enabled(dialog, id)) << id;

    Choose(f, file);
    dialog.OnBrowse();
    EXPECT_EQ(combo->currentText(), file);
    EXPECT_EQ(dialog.Editor().CurrentPath(), file);
    EXPECT_TRUE(Enabled(dialog, MCDlgDicomEdit::IDC_EXPORT));
    EXPECT_FALSE(Enabled(dialog, IDOK));
    // A loose bound: it proves the list was filled without tying the test to the fixture's exact
    // number of tags.
    EXPECT_GT(dialog.List()->GetItemCount(), 20);

    // (0010,0010) is Patient's Name, the value NameIn reads back after the save.
    SelectRow(dialog, 0x0010, 0x0010);
    f.onValue = Answer(QStringLiteral("Edited^Name"));
    dialog.OnEditTag();
    EXPECT_TRUE(Enabled(dialog, IDOK));
    vltagtest::SaveScreenshot(&dialog, "fileeditor.png");

    const QString copy = m_dir.file(QStringLiteral("copy of study.dcm"));
    // Replaces the browse handler, and must be in place before OnSave asks for a target. Capturing
    // by reference is fine because the locals outlive the call.
    f.onFile = [&](const TagFileDialogRequest& r, QString* chosen) {
        EXPECT_FALSE(r.open);
        EXPECT_EQ(r.fileName, QStringLiteral("copy of study.dcm"));
        EXPECT_EQ(r.folder, m_dir.path() + '/');
        EXPECT_EQ(r.filter, QStringLiteral("All Files (*.*)|*.*||"));
        *chosen = copy;
        return true;
    };
    dialog.OnSave();
    // After saving, the copy is the current file, so later edits go on from it and Save is off
    // until the next change.
    EXPECT_EQ(dialog.Editor().CurrentPath(), copy);
    EXPECT_EQ(combo->currentText(), copy);
    EXPECT_FALSE(Enabled(dialog, IDOK));
    EXPECT_EQ(NameIn(copy), QStringLiteral("Edited^Name"));
    // The source file still has its old name, so the save touched only the copy.
    EXPECT_EQ(NameIn(file), QStringLiteral("Editor^Test"));
}

// One answer to the question and its expected result. In the table chosenLoaded equals !yes ||
// saveCompletes: "YesCancelled" gives false || false, so the first file stays.
struct LeaveCase {
    const char* name;
    bool yes;
    bool saveCompletes;
    bool chosenLoaded;
};

class FileEditorLeave : public FileEditorDialog, public testing::WithParamInterface<LeaveCase> {};

// "Save the current file?": No drops the edits; Yes with a save that completes writes them and
// then loads the file the user chose; Yes with a cancelled save keeps the file and its edits.
TEST_P(FileEditorLeave, AnotherFileAsksAboutUnsavedEdits)
{
    REQUIRE_EDITOR_FIXTURES();
    const LeaveCase& c = GetParam();
    // Both fixtures hold the same patient name, so the path tells which file is loaded and the
    // name tells whether the edit survived.
    const QString first = Copy("base.dcm", QStringLiteral("first.dcm"));
    const QString second = Copy("implicit.dcm", QStringLiteral("second.dcm"));
    const QString written = m_dir.file(QStringLiteral("written.dcm"));
    FakeFactory f;
    MCDlgDicomEdit dialog(nullptr, &f);
    Choose(f, first);
    dialog.OnBrowse();
    SelectRow(dialog, 0x0010, 0x0010);
    f.onValue = Answer(QStringLiteral("Unsaved^Edit"));
    dialog.OnEditTag();
    ASSERT_TRUE(dialog.Editor().Changed());

    dialog.FileCombo()->addItem(second);
    // Only makes the entry current; the selection handler is called explicitly below, once the
    // answers are installed.
    dialog.FileCombo()->setCurrentIndex(dialog.FileCombo()->count() - 1);
    f.onAsk = [&](const QString& text) {
        // The four trailing spaces are part of the expected text.
        EXPECT_EQ(text, QStringLiteral("Save the current file?    "));
        return c.yes;
    };
    // A path is filled in even for the cancelled save. Code that ignored the false result would
    // then create the file, and the existence check below would catch it.
    f.onFile = [&](const TagFileDialogRequest&, QString* chosen) {
        *chosen = written;
        return c.saveCompletes;
    };
    dialog.OnFileComboSelChange();
    EXPECT_TRUE(f.calls.contains(QStringLiteral("ask Save the current file?    ")));
    EXPECT_EQ(dialog.Editor().CurrentPath(), c.chosenLoaded ? second : first);
    // After a cancelled save the combo must go back to the first file, although the second had
    // been made current.
    EXPECT_EQ(dialog.FileCombo()->currentText(), dialog.Editor().CurrentPath());
    EXPECT_EQ(dialog.Editor().Changed(), !c.chosenLoaded);
    EXPECT_EQ(dialog.Editor().DataSet()->GetPatientName(),
              c.chosenLoaded ? QStringLiteral("Editor^Test") : QStringLiteral("Unsaved^Edit"));
    EXPECT_EQ(QFile::exists(written), c.yes && c.saveCompletes);
    if (QFile::exists(written)) {
        EXPECT_EQ(NameIn(written), QStringLiteral("Unsaved^Edit"));
    }
    const QStringList recent = dialog.Editor().ComboEntries();
    // A saved file joins the recent entries; with No or a cancelled save nothing was written, so
    // nothing may be listed.
    EXPECT_EQ(recent.contains(written), QFile::exists(written));
    EXPECT_EQ(NameIn(first), QStringLiteral("Editor^Test"));
}

// In the "No" row saveCompletes plays no part in the result: the edits are dropped and the written
// file must not exist.
INSTANTIATE_TEST_SUITE_P(Answers, FileEditorLeave,
                         testing::Values(LeaveCase{"No", false, false, true},
                                         LeaveCase{"YesSaved", true, true, true},
                                         LeaveCase{"YesCancelled", true, false, false}),
                         vltest::CaseName());

// The export proposes "<name>-Header.txt" beside the file (the text before the last dot, the
// whole name when there is none or it leads) and writes the expected UTF-16 text.
TEST_F(FileEditorDialog, ExportProposesTheHeaderTextName)
{
    VL_REQUIRE_PYDICOM();
    const QString made = m_dir.file(QStringLiteral("made.dcm"));
    const vltest::ToolResult run = vltest::RunTool(
        QStringLiteral("/usr/bin/python3"), {vltest::SourceDir() + QStringLiteral("/tests/data/make_dump_fixture.py"), made});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    FakeFactory f;
    MCDlgDicomEdit dialog(nullptr, &f);
    // In "CT1.dcm" the last dot is at index 3, leaving "CT1"; "scan" has no dot and ".hidden" has
    // it at index 0, so both keep the whole name.
    const struct {
        const char* file;
        const char* proposed;
    } cases[] = {{"CT1.dcm", "CT1-Header.txt"}, {"scan", "scan-Header.txt"}, {".hidden", ".hidden-Header.txt"}};
    // One dialog serves all cases. Nothing is edited, so moving on to the next file leaves no
    // unsaved changes to ask about.
    for (const auto& c : cases) {
        const QString path = m_dir.file(QString::fromLatin1(c.file));
        ASSERT_TRUE(QFile::copy(made, path));
        Choose(f, path);
        dialog.OnBrowse();
        ASSERT_TRUE(dialog.Editor().DataSet()) << c.file;
        // The chosen name differs from the proposed one, so the comparison also shows that the
        // export follows the user's choice.
        const QString text = m_dir.file(QString::fromLatin1(c.file) + QStringLiteral(".out"));
        f.onFile = [&](const TagFileDialogRequest& r, QString* chosen) {
            EXPECT_EQ(r.fileName, QString::fromLatin1(c.proposed));
            EXPECT_EQ(r.folder, m_dir.path() + '/');
            EXPECT_EQ(r.filter, QStringLiteral("Text Files (*.txt)|*.txt||"));
            *chosen = text;
            return true;
        };
        dialog.OnExportToText();
        // Comparing raw bytes makes encoding and line endings count. All cases are copies of one
        // file, so one expected text fits them all.
        EXPECT_EQ(vltest::ReadFileBytes(text),
                  vltest::ReadFileBytes(vltest::SourceDir() + QStringLiteral("/tests/data/dump_expected.txt")))
            << c.file;
    }
}

// The shell's command 33536 stands in the Utilities menu and opens the editor modally, empty.
TEST_F(FileEditorDialog, OpensFromTheUtilitiesMenu)
{
    vltest::UseTestProfile(m_dir);
    VLRegisterTagEditCommands();
    {
        // The block ends the frame's life before the test profile is dropped.
        CMainFrame frame;
        ASSERT_TRUE(apptest::LoadShown(frame, QSize(1200, 800)));
        QMenu* utilities = frame.FindMenu({QStringLiteral("&Utilities")});
        ASSERT_TRUE(utilities);
        QAction* command = nullptr;
        for (QAction* a : utilities->actions())
            if (a->text().startsWith(QStringLiteral("DICOM &File Editor"))) command = a;
        ASSERT_TRUE(command);
        // Emits the signal Qt sends before a menu opens, so handlers that refresh the actions run
        // before the enabled state is checked.
        QMetaObject::invokeMethod(utilities, "aboutToShow");
        EXPECT_TRUE(command->isEnabled());
        QString title, name;
        // Stays -1 if the opened window is not the editor, which keeps "never read" apart from an
        // empty list.
        int rows = -1;
        // The driver has to exist before trigger(), which blocks in the modal dialog until the
        // Cancel click in this step closes it.
        vltest::ModalDriver driver({[&](QWidget* w) {
            title = w->windowTitle();
            name = w->objectName();
            if (auto* d = qobject_cast<MCDlgDicomEdit*>(w)) rows = d->List()->GetItemCount();
            vltagtest::SaveScreenshot(w, "fileeditor-from-menu.png");
            QTest::mouseClick(w->findChild<QPushButton*>(QString::number(IDCANCEL)), Qt::LeftButton);
        }});
        command->trigger();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(title, QStringLiteral("DICOM Editor"));
        EXPECT_EQ(name, QStringLiteral("625"));
        EXPECT_EQ(rows, 0);
    }
    vltest::DropTestProfile();
}

// With the real dialogs, editing a sequence opens "SQ Tag List" on a copy: Cancel leaves the
// data set alone; a block inserted there and OK reach it.
TEST_F(FileEditorDialog, SequenceEditsGoThroughTheSqTagList)
{
    REQUIRE_EDITOR_FIXTURES();
    const QString file = Copy("base.dcm", QStringLiteral("study.dcm"));
    MCDlgDicomEdit dialog;
    dialog.show();
    ASSERT_EQ(dialog.Editor().Load(file, &dialog), DicomEditLoad::Loaded);
    // Looks the sequence up anew on each call, so no pointer is kept across an edit.
    auto blocks = [&] { return dialog.Editor().DataSet()->FindTag(0x0008, 0x1115)->GetItemCount(); };
    // Cancel goes first, so both passes start from three blocks and an unchanged data set; the
    // other order would leave four blocks and the changed flag set.
    for (bool ok : {false, true}) {
        SelectRow(dialog, 0x0008, 0x1115);
        int combo = -1;
        vltest::ModalDriver driver({[&](QWidget* w) {
            auto* sq = qobject_cast<MCDlgSQListTag*>(w);
            ASSERT_TRUE(sq);
            EXPECT_EQ(sq->windowTitle(), QStringLiteral("SQ Tag List"));
            QTest::mouseClick(sq->findChild<QPushButton*>(QString::number(MCDlgSQListTag::IDC_INSERT_BLOCK)),
                              Qt::LeftButton);
            // Read before the closing click, while the dialog is still open.
            combo = sq->BlockCombo()->currentIndex();
            QTest::mouseClick(sq->findChild<QPushButton*>(QString::number(ok ? IDOK : IDCANCEL)), Qt::LeftButton);
        }});
        dialog.OnEditTag();
        EXPECT_TRUE(driver.Done());
        EXPECT_EQ(combo, 3);   // the new, fourth block is shown
        EXPECT_EQ(blocks(), ok ? 4u : 3u);
        EXPECT_EQ(dialog.Editor().Changed(), ok);
    }
}

// A file dropped on the file combo is listed there and loaded.
TEST_F(FileEditorDialog, DroppedFileLoads)
{
    REQUIRE_EDITOR_FIXTURES();
    const QString file = Copy("base.dcm", QStringLiteral("dropped.dcm"));
    FakeFactory f;
    MCDlgDicomEdit dialog(nullptr, &f);
    dialog.show();
    QApplication::processEvents();
    // QDropEvent keeps only a pointer to the mime data, so this object must outlive the event.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Qt hands a drop only to the target of a running drag: the combo's filter takes it here.
    QObject& filter = dialog;
    // eventFilter is public in QObject and virtual, so the call through the base reference reaches
    // the dialog's own filter. True means the drop was consumed.
    EXPECT_TRUE(filter.eventFilter(dialog.FileCombo(), &drop));
    EXPECT_EQ(dialog.Editor().CurrentPath(), file);
    EXPECT_TRUE(dialog.Editor().DataSet());
    EXPECT_EQ(dialog.FileCombo()->currentText(), file);
    // An empty call log shows that the drop loaded the file without a file prompt or a question.
    EXPECT_TRUE(f.calls.isEmpty()) << f.calls.join('\n').toStdString();
}

}  // namespace
