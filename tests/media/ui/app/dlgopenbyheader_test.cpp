// Open By Header over pydicom files: the working folder at start, listing by topic and hide
// switch, preview and memory figures, opening a document, and the header text export
// checked against pydicom's reading of the same file.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QDir>
#include <QFileInfo>

#include "support/openfixture.h"
#include "support/recordingshell.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "media/ui/dlgopenbyheader.h"
#include "media/ui/mediadialogs.h"
#include "platform/pathparts.h"
#include "ui/dialogids.h"
#include "ui/dirtreectrl.h"
#include "ui/listctrl.h"
#include "app/base/memoryindicator.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

VL_WIDGET_TEST_APPLICATION("test_mediaui");

using vltest::ModalDriver;

namespace {

// A function static: the fixtures are set up at the first call and shared by the tests after it.
// Tests must therefore leave this folder unchanged, which is why exports go to a scratch folder.
const vltest::ScriptFixtures& Fixtures()
{
    static vltest::ScriptFixtures f("tests/data/make_openbyheader_fixtures.py");
    return f;
}

class OpenByHeaderTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so the failure has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Fixtures().made());
        m_folder = Fixtures().path();
        // Set before the dialog is initialised, because the dialog opens its tree on this folder.
        // The shell and the memory figure below are also in place by then.
        theApp.SetWorkingFolder(m_folder + '/');
        SetUiShell(&m_shell);
        // The lambda reads the member at each call, so a test can change the available memory
        // while the dialog is open. It holds this fixture's pointer and must be removed in
        // TearDown.
        CVarloDICOMApp::SetAvailableMemoryMBForTest([this] { return m_availableMB; });
        m_dlg = std::make_unique<MCDlgOpenByHeader>(m_frame.get());
        m_dlg->OnInitDialog();
    }
    void TearDown() override
    {
        // The dialog goes first, while the shell, the memory hook and its parent frame still
        // exist.
        m_dlg.reset();
        CVarloDICOMApp::SetAvailableMemoryMBForTest({});
        SetUiShell(nullptr);
        OpenFixture::TearDown();
    }

    // Selects the entry below the working folder's item, as a click in the tree does.
    void Select(const QString& name)
    {
        QTreeWidgetItem* folder = m_dlg->Tree()->currentItem();
        ASSERT_NE(folder, nullptr);
        // The current item is either the folder or an entry in it, so one step up is enough and
        // selections can follow one another. It does not work after the tree's root was selected,
        // since the root has no parent.
        if (m_dlg->Tree()->GetItemPath(folder) != m_folder) folder = folder->parent();
        for (int i = 0; i < folder->childCount(); ++i)
            if (folder->child(i)->text(0) == name) {
                // The dialog loads the file within this call, so callers check the list and
                // preview right after it.
                m_dlg->Tree()->setCurrentItem(folder->child(i));
                return;
            }
        // This ends only Select; the calling test goes on with the old selection.
        FAIL() << "no tree item " << name.toStdString();
    }
    // The (group,element) of every listed row.
    QStringList Tags() const
    {
        QStringList tags;
        for (int r = 0; r < m_dlg->TagList()->GetItemCount(); ++r)
            tags << m_dlg->TagList()->GetItemText(r, 0) + ',' + m_dlg->TagList()->GetItemText(r, 1);
        return tags;
    }
    template <class T>
    T* Control(int id) const
    {
        // Controls carry their decimal id as object name. An id that is absent or of another type
        // gives null, which the callers use unchecked.
        return m_dlg->findChild<T*>(QString::number(id));
    }
    QString Required() const { return Control<QLabel>(MCDlgOpenByHeader::IDC_MEMORY_REQUIRED)->text(); }
    QString Available() const { return Control<QLabel>(MCDlgOpenByHeader::IDC_MEMORY_AVAILABLE)->text(); }
    // Open and Export must be enabled or disabled together; the check is made on each call and the
    // shared state returned.
    bool FileButtonsEnabled() const
    {
        const bool open = Control<QPushButton>(IDOK)->isEnabled();
        EXPECT_EQ(open, Control<QPushButton>(MCDlgOpenByHeader::IDC_EXPORT_TEXT)->isEnabled());
        return open;
    }
    // One fixed format for each grab, so two grabs compare by their pixels.
    QImage PreviewImage() const { return m_dlg->Preview()->GetBitmap().toImage().convertToFormat(QImage::Format_RGB32); }
    // The top-level (group,element) list that dcmdump reads from the file, in its order.
    QStringList DcmdumpTags(const QString& path) const
    {
        const vltest::ToolResult r = vltest::RunTool("dcmdump", {"-q", "+L", path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList tags;
        // The nine characters after the bracket are the tag: "(0008,103e)" gives 0008,103e, put in
        // upper case because the list shows 0008,103E.
        for (const QByteArray& line : r.out.split('\n'))
            if (line.startsWith('(') && !line.startsWith("(fffe,"))   // nested lines are indented
                tags << QString::fromLatin1(line.mid(1, 9)).toUpper();
        return tags;
    }

    vltest::RecordingShell m_shell;
    QString m_folder;
    // In megabytes; 4096.0 shows as "4096.00MB".
    double m_availableMB = 4096.0;
    std::unique_ptr<MCDlgOpenByHeader> m_dlg;
};

}  // namespace

TEST_F(OpenByHeaderTest, StartsOnTheWorkingFolderWithNothingKept)
{
    EXPECT_EQ(m_dlg->windowTitle(), QStringLiteral("Open File"));
    EXPECT_EQ(m_dlg->Tree()->GetItemPath(m_dlg->Tree()->currentItem()), m_folder);
    EXPECT_EQ(m_dlg->KeptFile(), nullptr);
    EXPECT_EQ(m_dlg->TagList()->GetItemCount(), 0);
    EXPECT_FALSE(FileButtonsEnabled());
    EXPECT_TRUE(Control<QCheckBox>(MCDlgOpenByHeader::IDC_SHOW_PREVIEW)->isChecked());
    EXPECT_EQ(m_dlg->Tabs()->count(), 5);
    EXPECT_EQ(m_dlg->Tabs()->tabText(4), QStringLiteral("Image"));
    EXPECT_EQ(m_dlg->Tabs()->currentIndex(), 0);
    // The preview switch is on, but without a file there is just the placeholder to show.
    EXPECT_EQ(PreviewImage(), MCPreviewButton::PlaceholderBitmap());
    EXPECT_EQ(Available(), QStringLiteral("4096.00MB"));
    EXPECT_EQ(Required(), QString());
    const QStringList columns = {"Group", "Element", "Tag Description", "VR", "Length", "Value"};
    for (int c = 0; c < columns.size(); ++c)
        EXPECT_EQ(m_dlg->TagList()->headerItem()->text(c), columns[c]);
    // Switching tabs without a kept file lists nothing.
    m_dlg->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(m_dlg->TagList()->GetItemCount(), 0);
}

TEST_F(OpenByHeaderTest, AnImageListsEveryElementInFileOrder)
{
    VL_REQUIRE_TOOL("dcmdump");
    Select("image.001");
    ASSERT_NE(m_dlg->KeptFile(), nullptr);
    EXPECT_TRUE(FileButtonsEnabled());
    // The first-frame read holds the pixels as the frame image, not as an element.
    QStringList expected = DcmdumpTags(m_folder + "/image.001");
    // Checks that the pixel data is the last element and drops it from the expected list in one
    // step.
    EXPECT_EQ(expected.takeLast(), QStringLiteral("7FE0,0010"));
    // Joined into one string, so a failure prints both lists in full.
    EXPECT_EQ(Tags().join(' ').toStdString(), expected.join(' ').toStdString());
    // The patient's name decoded under ISO_IR 100, the private group's length as stored.
    const int name = int(Tags().indexOf("0010,0010"));
    // Tags() has one entry per row, so the index is also the row number; -1 would mean the element
    // is missing.
    ASSERT_GE(name, 0);
    EXPECT_EQ(m_dlg->TagList()->GetItemText(name, 2), QStringLiteral("Patient's Name"));
    EXPECT_EQ(m_dlg->TagList()->GetItemText(name, 3), QStringLiteral("PN"));
    // "Müller^Hans" is 11 characters, padded with a blank to the even length DICOM asks for. In
    // ISO_IR 100 the ü is one byte, so the length is 12; the decoded text in UTF-8 would take 13.
    EXPECT_EQ(m_dlg->TagList()->GetItemText(name, 4), QStringLiteral("12"));
    EXPECT_EQ(m_dlg->TagList()->GetItemText(name, 5), QString::fromUtf8("Müller^Hans "));
    EXPECT_NE(PreviewImage(), MCPreviewButton::PlaceholderBitmap());
}

// Which rows each tab shows of image.001, with the hide switches off and on.
TEST_F(OpenByHeaderTest, TabsAndHideSwitchesFilterTheList)
{
    Select("image.001");
    ASSERT_NE(m_dlg->KeptFile(), nullptr);
    struct Case { int tab; bool zero; bool priv; QStringList tags; };
    const QStringList patient = {"0008,0050", "0010,0010", "0010,0020", "0010,0030", "0010,0040"};
    // No element here is empty or private, so the same list is expected with both switches on.
    const QStringList study = {"0008,0020", "0008,0021", "0008,0030", "0008,1030", "0008,103E",
                               "0020,000D", "0020,000E", "0020,0010", "0032,4000"};
    const QStringList physician = {"0008,0090", "0008,0092", "0008,1070", "0032,1032"};
    const QStringList image = {"0008,0008", "0008,0023", "0008,0033", "0020,0013", "0028,0002", "0028,0004",
                               "0028,0010", "0028,0011", "0028,0100", "0028,0101", "0028,0102", "0028,0103"};
    const Case cases[] = {
        {1, false, false, patient},
        {1, true, false, {"0008,0050", "0010,0010", "0010,0020", "0010,0040"}},
        {2, false, false, study},
        {2, true, true, study},
        {3, false, false, physician},
        {3, true, false, {"0008,0090", "0008,1070", "0032,1032"}},
        {4, false, true, image},
    };
    QCheckBox* zero = Control<QCheckBox>(MCDlgOpenByHeader::IDC_HIDE_ZERO_LENGTH);
    QCheckBox* priv = Control<QCheckBox>(MCDlgOpenByHeader::IDC_HIDE_PRIVATE);
    for (const Case& c : cases) {
        m_dlg->Tabs()->setCurrentIndex(c.tab);
        // The switches keep their state from case to case, so they are clicked only when they
        // differ. A click runs the dialog's handler as a user's would, whereas setChecked sends no
        // clicked signal.
        if (zero->isChecked() != c.zero) zero->click();
        if (priv->isChecked() != c.priv) priv->click();
        EXPECT_EQ(Tags().join(' ').toStdString(), c.tags.join(' ').toStdString()) << "tab " << c.tab << " zero " << c.zero << " private " << c.priv;
    }
    // On "All" with both switches on: the private groups 0009 and 0029 and the empty elements go.
    m_dlg->Tabs()->setCurrentIndex(0);
    // The last case left the private switch on and this one off, so one click gives both.
    zero->click();
    ASSERT_TRUE(zero->isChecked() && priv->isChecked());
    const QStringList all = Tags();
    for (const char* gone : {"0009,0010", "0009,1001", "0009,1002", "0029,1010", "0010,0030", "0008,0092"})
        EXPECT_FALSE(all.contains(gone)) << gone;
    EXPECT_TRUE(all.contains("0010,0010"));
    // Shows the private elements again while the empty ones stay hidden. (0009,1002) is both
    // private and empty, so it needs both switches off to come back.
    priv->click();
    EXPECT_TRUE(Tags().contains("0029,1010"));
    EXPECT_FALSE(Tags().contains("0009,1002"));   // empty, so still hidden
    zero->click();
    EXPECT_TRUE(Tags().contains("0009,1002"));
    EXPECT_TRUE(Tags().contains("0010,0030"));
}

TEST_F(OpenByHeaderTest, FoldersAndOtherFilesListNothing)
{
    // A file is kept first, so the checks below show that it is dropped and its list, preview and
    // memory figure cleared.
    Select("image.001");
    ASSERT_NE(m_dlg->KeptFile(), nullptr);
    // A FIFO would block a reader that opened it: it is passed over like a folder.
    for (const char* name : {"notdicom.txt", "sub", "pipe"}) {
        Select(name);
        EXPECT_EQ(m_dlg->KeptFile(), nullptr) << name;
        EXPECT_EQ(m_dlg->TagList()->GetItemCount(), 0) << name;
        EXPECT_FALSE(FileButtonsEnabled()) << name;
        EXPECT_EQ(PreviewImage(), MCPreviewButton::PlaceholderBitmap()) << name;
        EXPECT_EQ(Required(), QString()) << name;
    }
    // The root is a folder too.
    m_dlg->Tree()->setCurrentItem(m_dlg->Tree()->topLevelItem(0));
    EXPECT_EQ(m_dlg->SelectedPath(), QStringLiteral("/"));
    EXPECT_EQ(m_dlg->TagList()->GetItemCount(), 0);
}

TEST_F(OpenByHeaderTest, ShowPreviewReloadsWithOrWithoutTheThumbnail)
{
    Select("image.001");
    const QImage thumbnail = PreviewImage();
    ASSERT_NE(thumbnail, MCPreviewButton::PlaceholderBitmap());
    // The image is 16 x 16, so the thumbnail is an enlarged one.
    EXPECT_EQ(thumbnail.size(), QSize(128, 128));
    // Each click loads the selected file again: off brings back the placeholder but keeps the
    // list, and on must give the very same thumbnail.
    Control<QCheckBox>(MCDlgOpenByHeader::IDC_SHOW_PREVIEW)->click();
    EXPECT_EQ(PreviewImage(), MCPreviewButton::PlaceholderBitmap());
    ASSERT_NE(m_dlg->KeptFile(), nullptr);   // read again, list and all
    EXPECT_GT(m_dlg->TagList()->GetItemCount(), 40);
    Control<QCheckBox>(MCDlgOpenByHeader::IDC_SHOW_PREVIEW)->click();
    EXPECT_EQ(PreviewImage(), thumbnail);
}

TEST_F(OpenByHeaderTest, RequiredMemoryBlinksWhenNotBelowTheAvailable)
{
    // 16 x 16 x 2 bytes + 16 x 16 x 3 for display + the file's length.
    const double required = (16 * 16 * 2 + 16 * 16 * 3 + QFileInfo(m_folder + "/image.001").size()) / 1048576.0;
    Select("image.001");
    EXPECT_EQ(Required(), QString::asprintf("%.2fMB", required));
    EXPECT_FALSE(m_dlg->Memory().IsBlinking());

    // Exactly the amount needed is the limit, and it already counts as too little. The refresh has
    // to come before the selection, which compares the two figures.
    m_availableMB = required;
    m_dlg->Memory().RefreshAvailable();
    Select("IMG");
    EXPECT_TRUE(m_dlg->Memory().IsBlinking());
    EXPECT_EQ(m_dlg->Memory().Timer().interval(), 330);
    // Ticks by hand from here: a real one on a loaded machine would race them.
    m_dlg->Memory().Timer().stop();
    // Starts from the shown text: if a tick has already hidden it, one more brings it back. The
    // next two ticks then hide it and show it again.
    if (Required().isEmpty()) m_dlg->Memory().Tick();
    m_dlg->Memory().Tick();
    EXPECT_EQ(Required(), QString());
    m_dlg->Memory().Tick();
    EXPECT_EQ(Required(), QString::asprintf("%.2fMB", required));
    // The next selection stops it, and so does closing.
    Select("notdicom.txt");
    EXPECT_FALSE(m_dlg->Memory().IsBlinking());
    Select("IMG");
    ASSERT_TRUE(m_dlg->Memory().IsBlinking());
    // Shown first, since the last check could not tell a closed dialog from one that was never
    // open.
    m_dlg->show();
    Control<QPushButton>(IDCANCEL)->click();
    EXPECT_FALSE(m_dlg->Memory().IsBlinking());
    EXPECT_FALSE(m_dlg->isVisible());
}

TEST_F(OpenByHeaderTest, OpenFileOpensADocumentAndStaysOpen)
{
    m_dlg->show();
    Select("image.001");
    // Changed after the selection, so the new figure below can only come from opening the file.
    m_availableMB = 1000.5;
    Control<QPushButton>(IDOK)->click();
    const QList<CVarloDICOMDoc*> docs = Documents();
    // Guards docs[0] and shows that one click opens one document.
    ASSERT_EQ(docs.size(), 1);
    EXPECT_EQ(docs[0]->GetPathName(), m_folder + "/image.001");
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(Available(), QStringLiteral("1000.50MB"));
    // focusWidget is the dialog's own focus child, so this holds even when the window is not the
    // active one.
    EXPECT_EQ(m_dlg->focusWidget(), m_dlg->TagList());
    m_dlg->hide();
}

TEST_F(OpenByHeaderTest, HelpShowsTheDialogsTopic)
{
    Control<QPushButton>(MCDlgOpenByHeader::IDC_HELP_BUTTON)->click();
    // Comparing the whole list also shows that help was asked for just once.
    EXPECT_EQ(m_shell.help, QList<int>{0x20000 + 382});
}

// The export of image.001: proposed as image-Header.txt in the file's folder, then checked
// line by line against pydicom's reading of the file.
TEST_F(OpenByHeaderTest, ExportWritesTheHeaderTextBesideTheFile)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir out;
    const QString target = out.file("exported.txt");
    Select("image.001");
    QString proposed, folder, filter;
    // Must exist before the click: the click does not return until the file dialog is closed, and
    // the driver is what closes it.
    ModalDriver driver({[&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // Name, folder and filter are read before the lines below replace the folder and the name.
        proposed = fd->findChild<QLineEdit*>("fileNameEdit")->text();
        folder = fd->directory().absolutePath();
        filter = fd->selectedNameFilter();
        fd->setDirectory(out.path());
        vltest::TypeIntoFileDialog(fd, target);
        // Accepted from a zero timer, so this step returns before the dialog closes. The cast is
        // needed because accept is protected in QFileDialog and public in QDialog.
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    }});
    Control<QPushButton>(MCDlgOpenByHeader::IDC_EXPORT_TEXT)->click();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(proposed, QStringLiteral("image-Header.txt"));
    EXPECT_EQ(folder, m_folder);
    EXPECT_EQ(filter, QStringLiteral("Text Files (*.txt)"));
    ASSERT_TRUE(QFile::exists(target));
    EXPECT_TRUE(m_shell.errors.isEmpty());

    // The kept file is the first-frame read, whose pixels are the frame image: no (7FE0,0010).
    const vltest::ToolResult check =
        vltest::RunTool("/usr/bin/python3", {vltest::SourceDir() + "/tests/data/check_header_text.py",
                                             "--without-pixel-data", target, m_folder + "/image.001"});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();

}

TEST_F(OpenByHeaderTest, ANameWithoutADotProposesItWhole)
{
    Select("IMG");
    QString proposed;
    ModalDriver driver({[&](QWidget* w) {
        proposed = w->findChild<QLineEdit*>("fileNameEdit")->text();
        static_cast<QDialog*>(w)->reject();
    }});
    Control<QPushButton>(MCDlgOpenByHeader::IDC_EXPORT_TEXT)->click();
    EXPECT_TRUE(driver.Done());
    // Nothing is cut off here, whereas image.001 loses its ending and becomes image-Header.txt.
    EXPECT_EQ(proposed, QStringLiteral("IMG-Header.txt"));
    // Cancelling the file dialog is not an error and brings no message.
    EXPECT_TRUE(m_shell.errors.isEmpty());
}

// A disk that fills while the text is written: the message, and the file that was there
// before is left as it was.
TEST_F(OpenByHeaderTest, AFailedExportSaysSoAndKeepsTheOldFile)
{
    vltest::ScratchDir out;
    const QString target = out.file("old.txt");
    ASSERT_TRUE(vltest::WriteFileBytes(target, "before"));
    Select("image.001");
    ModalDriver driver({[&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // The target exists, and a question about overwriting would be a second dialog, for which
        // the driver has no step.
        fd->setOption(QFileDialog::DontConfirmOverwrite, true);
        fd->setDirectory(out.path());
        vltest::TypeIntoFileDialog(fd, target);
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    }});
    // The text of more than 40 elements runs well past 100 bytes, so the writing starts and then
    // fails.
    ASSERT_TRUE(vltest::UnderFileSizeLimit(100, [&] {
        m_dlg->OnExportText();
        return true;
    }));
    EXPECT_TRUE(driver.Done());
    // The blanks at the end belong to the message and are compared too.
    EXPECT_EQ(m_shell.errors, QStringList{QStringLiteral("I cannot create file!    ")});
    EXPECT_EQ(vltest::ReadFileBytes(target), QByteArray("before"));
    // No partly written or temporary file stays behind in the folder.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"old.txt"});
}

TEST_F(OpenByHeaderTest, TheShellCommandRunsTheDialog)
{
    // Emptied first, so the entry checked below can only come from the registration.
    VLShellDialogs() = MCShellDialogs();
    VLRegisterMediaDialogs();
    ASSERT_TRUE(bool(VLShellDialogs().openByHeader));
    // The command opens a dialog of its own, apart from m_dlg, and blocks until this step rejects
    // it.
    ModalDriver driver({[](QWidget* w) {
        EXPECT_NE(qobject_cast<MCDlgOpenByHeader*>(w), nullptr);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Open File"));
        static_cast<QDialog*>(w)->reject();
    }});
    EXPECT_TRUE(Run(vlshell::kCmdOpenByHeader));
    EXPECT_TRUE(driver.Done());
}
