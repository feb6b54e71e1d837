// The program's help: the pages the build puts beside the program, the context id of every
// Help button and help command, and the page each one opens.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <set>

#include "app/base/cineoptionsdlg.h"
#include "app/base/cinerateoptionsdlg.h"
#include "app/customizeinfodlg.h"
#include "app/customwindowsdlg.h"
#include "app/exttoolsdlg.h"
#include "app/mainframe.h"
#include "app/mouseoptionsdlg.h"
#include "app/base/shellcommands.h"
#include "batch/dlganonymizeforcdr.h"
#include "batch/dlganonymizingoptions.h"
#include "batch/dlgbatchanon.h"
#include "batch/dlgbatchanonwithtemplate.h"
#include "batch/dlgbatchconvert.h"
#include "batch/dlgbatchconverttoavi.h"
#include "batch/dlgbatchexportheaders.h"
#include "batch/dlgbatchsaveframes.h"
#include "batch/dlgsetrectangles.h"
#include "dicom/dicomheader.h"
#include "document/dlgfileinfo.h"
#include "document/dlgpalettes.h"
#include "document/dlgpixelspacing.h"
#include "document/dlgselectionparams.h"
#include "export/dlgprintpreview.h"
#include "imgcmd/dlgbrightnesscontrast.h"
#include "imgcmd/dlgcanvassize.h"
#include "imgcmd/dlgcurves.h"
#include "imgcmd/dlgcustommask.h"
#include "imgcmd/dlgdiscoloration.h"
#include "imgcmd/dlggamma.h"
#include "imgcmd/dlghsv.h"
#include "imgcmd/dlgrotate.h"
#include "imgcmd/dlgsimplemask.h"
#include "imgcmd/dlgsliders.h"
#include "imgcmd/dlgthresholding.h"
#include "media/ui/dlgcreatedicomdir.h"
#include "media/ui/dlgopenbyheader.h"
#include "media/ui/dlgopendicomdir.h"
#include "media/ui/dlgopendicomdirnew.h"
#include "media/ui/dlgopenfrominternet.h"
#include "media/ui/dlgopenlargedataset.h"
#include "media/ui/dlgopenstudy.h"
#include "media/ui/dlgsearch.h"
#include "overlays/dlgaddannotation.h"
#include "support/shellfixture.h"
#include "tagedit/dlgcomparefiles.h"
#include "tagedit/dlgdicomedit.h"
#include "tagedit/dlgdicommultiedit.h"
#include "tagedit/dlgeditdicomdir.h"
#include "tagedit/dlgeditdictionary.h"
#include "tagedit/dlgexternalviewer.h"
#include "tagedit/dlglisttags.h"
#include "ui/dlgimagesize.h"
#include "ui/dlgselectcolor.h"
#include "ui/helptopics.h"
#include "ui/uishell.h"
#include "valueedit/dlghexeditor.h"
#include "valueedit/dlghexviewer.h"
#include "valueedit/dlgpickers.h"
#include "valueedit/dlguidgenerator.h"

namespace {

// The closing slash matters, because page names are appended to this string directly. It is built
// during static initialization, so BuildDir() has to work before any fixture exists.
const QString kHelpDir = vltest::BuildDir() + QStringLiteral("/src/app/help/");

// Catches the pages the help opens instead of the desktop's browser.
class HelpTest : public apptest::ShellFixture {
protected:
    void SetUp() override
    {
        // The shell fixture comes up first, then the help is pointed at the built pages and the
        // recording opener. A derived fixture that creates windows must do so after this, so that
        // no help request can reach the desktop's browser.
        ShellFixture::SetUp();
        vlhelp::SetFolder(kHelpDir);
        // The opener captures this, so it must not outlive the test object. Returning true reports
        // the page as opened.
        vlhelp::SetOpener([this](const QUrl& url) {
            m_urls.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // The opener is dropped before the fixture goes away, since it writes into m_urls of this
        // object.
        vlhelp::SetOpener(nullptr);
        vlhelp::SetFolder(QString());
        ShellFixture::TearDown();
    }
    // Gives the last page recorded, or an empty string when nothing was opened, so a comparison
    // with Page() fails instead of reading an empty vector.
    QString PageOpened() const { return m_urls.empty() ? QString() : m_urls.back().toLocalFile(); }
    // Makes the name absolute in the form the tests compare with a URL's local path. It doesn't
    // look at the disk, so a match says nothing about the file being there; tests check that
    // separately.
    static QString Page(const QString& name) { return QFileInfo(kHelpDir + name).absoluteFilePath(); }
    static QString Index() { return Page(QStringLiteral("index.html")); }

    // Holds the URLs in the order they were opened. Tests that make several requests clear it
    // before each one, so a size of 1 proves that this request opened exactly one page.
    std::vector<QUrl> m_urls;
};

// Returns bare file names sorted by name, without the folder. A missing folder gives an empty list
// rather than an error, so callers check the list before they loop over it.
QStringList HelpPages()
{
    return QDir(kHelpDir).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

// Checks the index in both directions: every page has a link, and every link leads to a file.
TEST(HelpPages, StandBesideTheProgramAndTheIndexListsEveryTopic)
{
    const QStringList pages = HelpPages();
    ASSERT_TRUE(pages.contains(QStringLiteral("index.html"))) << kHelpDir.toStdString();
    // A lower bound rather than an exact count, so adding a topic doesn't break the test while a
    // nearly empty folder does.
    ASSERT_GT(pages.size(), 50);
    EXPECT_TRUE(QFileInfo::exists(kHelpDir + "help.css"));
    QFile index(kHelpDir + "index.html");
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(index.readAll());
    std::set<QString> linked;
    // The captured text is later used as a file name just as it stands. A link to a web address or
    // one with a # fragment would therefore fail the last loop, and a stylesheet reference is
    // checked like any other link.
    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    for (auto it = href.globalMatch(text); it.hasNext();) linked.insert(it.next().captured(1));
    for (const QString& page : pages) {
        // The index doesn't have to link to itself.
        if (page == QLatin1String("index.html")) continue;
        EXPECT_TRUE(linked.count(page)) << page.toStdString() << " is missing from the index";
    }
    for (const QString& target : linked) EXPECT_TRUE(QFileInfo::exists(kHelpDir + target)) << target.toStdString();
}

// Passes all the pages to a single xmllint run and expects it to finish silently.
TEST(HelpPages, EveryPageIsWellFormedHtml)
{
    const QStringList pages = HelpPages();
    ASSERT_FALSE(pages.isEmpty());
    // With --noout the parsed document isn't printed, so whatever does come out is a diagnostic.
    QStringList args{QStringLiteral("--html"), QStringLiteral("--noout")};
    for (const QString& page : pages) args << kHelpDir + page;
    QProcess lint;
    // Parser messages go to standard error. Merging the channels lets the one readAll() below
    // collect them.
    lint.setProcessChannelMode(QProcess::MergedChannels);
    lint.start(QStringLiteral("xmllint"), args);
    ASSERT_TRUE(lint.waitForStarted()) << "xmllint (libxml2-utils) is needed";
    // The minute covers all the pages together, as they share one process.
    ASSERT_TRUE(lint.waitForFinished(60000));
    const QString output = QString::fromUtf8(lint.readAll());
    EXPECT_EQ(lint.exitCode(), 0) << output.toStdString();
    // Checked besides the exit code, so that a message printed by a run that still returns 0 fails
    // the test too.
    EXPECT_TRUE(output.isEmpty()) << output.toStdString();
}

TEST_F(HelpTest, PageNamesByContextAndUnknownIdsOpenTheIndex)
{
    // The offset picks the kind of page and the rest is its number: 0x20000 + 340 gives
    // dialog-340, and 98489 is 0x10000 + 32953, so it gives command-32953. Zero, negative numbers
    // and ids without a page fall back to the index.
    const struct {
        int context;
        const char* page;
    } rows[] = {
        {0x20000 + 340, "dialog-340.html"},
        {0x10000 + 32808, "command-32808.html"},
        {98489, "command-32953.html"},
        {0, "index.html"},
        {0x20000 + 9999, "index.html"},   // no such dialog
        {0x10000 + 1, "index.html"},      // no such command
        {7, "index.html"},
        {-5, "index.html"},
    };
    for (const auto& row : rows) {
        m_urls.clear();
        // The fallback counts as success as well: Show() returns true for the unknown ids too.
        EXPECT_TRUE(vlhelp::Show(row.context)) << row.context;
        // This has to stop the test on failure, because front() below is undefined on an empty
        // vector.
        ASSERT_EQ(m_urls.size(), 1u);
        EXPECT_TRUE(m_urls.front().isLocalFile());
        EXPECT_EQ(PageOpened(), Page(QString::fromLatin1(row.page))) << row.context;
        EXPECT_TRUE(QFileInfo::exists(PageOpened()));
    }
}

TEST_F(HelpTest, WithoutInstalledPagesTheUserIsToldAndNothingOpens)
{
    vltest::ScratchDir empty;
    // Replaces the folder chosen in SetUp() with one that has no pages; TearDown() resets it.
    vlhelp::SetFolder(empty.path());
    // The timer is set before Show() because the message box runs its own event loop and blocks
    // the call. The timer fires inside that loop and closes the box; without it the test would
    // hang there.
    QTimer::singleShot(0, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    // The context is one that has a page in the built help, so the failure comes from the empty
    // folder and not from the id. The recording opener must not be reached at all.
    EXPECT_FALSE(vlhelp::Show(0x20000 + 340));
    EXPECT_TRUE(m_urls.empty());
}

// The main frame's help commands: F1, Help > Help Topics and the framework's help commands.
class MainFrameHelpTest : public HelpTest {
protected:
    void SetUp() override
    {
        HelpTest::SetUp();
        m_frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_frame->LoadFrame());
        m_frame->show();
        m_frame->activateWindow();
        // activateWindow() is only a request to the window system, which may ignore or delay it.
        // Setting the active window in Qt directly gives the key tests a known state.
        QApplication::setActiveWindow(m_frame.get());
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The frame is destroyed while the help redirection and the shell fixture are still in
        // place, the reverse of the order in SetUp().
        m_frame.reset();
        HelpTest::TearDown();
    }
    // Finds a command by the id in its action's data, under the top menu whose title matches once
    // the & mnemonic is removed. Only direct entries are searched, not submenus. An action without
    // data reads as 0, so 0 is not a usable id here. Returns null if nothing matches.
    QAction* MenuAction(const QString& menuTitle, int id)
    {
        for (QAction* top : m_frame->menuBar()->actions())
            if (top->menu() && QString(top->text()).remove('&') == menuTitle)
                for (QAction* a : top->menu()->actions())
                    if (a->data().toInt() == id) return a;
        return nullptr;
    }
    std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(MainFrameHelpTest, HelpTopicsFromTheMenuOpensTheIndex)
{
    QAction* topics = MenuAction(QStringLiteral("Help"), vlshell::kCmdHelpFinder);
    ASSERT_NE(topics, nullptr);
    // Brings the enabled states up to date first; trigger() on a disabled action does nothing, and
    // no page would be recorded.
    m_frame->UpdateCommandUI();
    EXPECT_TRUE(topics->isEnabled());
    topics->trigger();
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(PageOpened(), Index());
}

TEST_F(MainFrameHelpTest, F1InTheMainWindowOpensTheIndex)
{
    QTest::keyClick(m_frame.get(), Qt::Key_F1);
    QApplication::processEvents();
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(PageOpened(), Index());
}

TEST_F(MainFrameHelpTest, FrameworkHelpCommandsAndTheLevelWindowHelpOpenTheirPages)
{
    // Three framework ids lead to the index, while the level-window help has a topic page of its
    // own.
    const struct {
        int id;
        const char* page;
    } rows[] = {{57669, "index.html"},
                {57670, "index.html"},
                {57671, "index.html"},
                {vlshell::kCmdHelpLevelWindow, "command-32953.html"}};
    for (const auto& row : rows) {
        m_urls.clear();
        EXPECT_TRUE(m_frame->SendCommand(row.id)) << row.id;
        ASSERT_EQ(m_urls.size(), 1u) << row.id;
        EXPECT_EQ(PageOpened(), Page(QString::fromLatin1(row.page))) << row.id;
    }
}

TEST_F(MainFrameHelpTest, F1InADialogOpensThatDialogsTopic)
{
    // The dialog is a child of the frame but lives on the stack, so it is destroyed at the end of
    // the test, before TearDown() deletes the frame.
    MCDlgExtTools dialog(m_frame.get());
    dialog.show();
    // The second half depends on this: ShowContextHelp() takes no argument and has to find the
    // dialog from what is active.
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    QTest::keyClick(&dialog, Qt::Key_F1);
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(PageOpened(), Page(QStringLiteral("dialog-340.html")));
    // The framework's help command on what is active does the same.
    m_urls.clear();
    vlhelp::ShowContextHelp();
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(PageOpened(), Page(QStringLiteral("dialog-340.html")));
}

// Every dialog with a Help button: each such button opens the dialog's own existing page.
struct DialogRow {
    const char* name;
    // Builds the dialog only when its row is reached, so one dialog is alive at a time. The caller
    // takes ownership of the result.
    std::function<QDialog*()> make;
    // A bare file name, turned into a full path by Page().
    const char* page;
};

TEST_F(HelpTest, EveryHelpButtonOfEveryDialogOpensItsTopic)
{
    // Being static, it can be used by the lambdas without a capture, and it outlives the dialogs
    // that are given its address.
    static CDicomHeader header;
    // Some dialogs take their page from what they are constructed with. MCDlgRadius gets 0x10000
    // plus a command id and opens that command's page, and MCDlgHexEditor opens a different page
    // when its second argument is true. When adding a dialog with a Help button, add a row here.
    const DialogRow rows[] = {
        {"Image Size", [] { return new MCDlgImageSizeSmall; }, "dialog-34431.html"},
        {"Select Color", [] { return new MCDlgSelectColor; }, "dialog-353.html"},
        {"Mouse Options", [] { return new MCDlgMouseOptions; }, "dialog-479.html"},
        {"External Tools", [] { return new MCDlgExtTools; }, "dialog-340.html"},
        {"Edit External Tool", [] { return new MCDlgEditExtTools; }, "dialog-341.html"},
        {"Cine Options", [] { return new MCDlgCineOptions; }, "dialog-179.html"},
        {"Cine Options (4D)", [] { return new MCDlgCineOptionsSmall(64, 64, 1.0); }, "dialog-722.html"},
        {"Default Annotations", [] { return new MCDlgCustomizeInfo; }, "dialog-448.html"},
        {"Level-Window Presets", [] { return new MCDlgCustomWindows; }, "dialog-254.html"},
        {"Pixel Spacing", [] { return new MCDlgPSpacingSThickness; }, "dialog-274.html"},
        {"File Information", [] { return new MCDlgFileInfo; }, "dialog-418.html"},
        {"Print Preview", [] { return new MCDlgPrintPreview; }, "dialog-301.html"},
        {"Create DICOMDIR", [] { return new MCDlgCreateDICOMDIR; }, "dialog-612.html"},
        {"Open Study", [] { return new MCDlgOpenStudy; }, "dialog-427.html"},
        {"Search Files", [] { return new MCDlgSearch; }, "dialog-158.html"},
        {"Search Series", [] { return new MCDlgSearchForTag; }, "dialog-468.html"},
        {"Open File by Header", [] { return new MCDlgOpenByHeader; }, "dialog-382.html"},
        {"Open From Internet", [] { return new MCDlgOpenFromInternet; }, "dialog-386.html"},
        {"Multi-File Editor", [] { return new MCDlgDicomMultiEdit; }, "dialog-734.html"},
        {"Compare Files", [] { return new MCDlgCompareFiles; }, "dialog-387.html"},
        {"Edit DICOM File", [] { return new MCDlgDicomEdit; }, "dialog-625.html"},
        {"Edit Dictionary", [this] { return new MCDlgEditDictionary(m_dir.file("dict.txt")); }, "dialog-459.html"},
        {"Edit DICOMDIR", [] { return new MCDlgEditDICOMDIR(&header); }, "dialog-462.html"},
        {"List Tags", [] { return new MCDlgListTags(nullptr); }, "command-32808.html"},
        {"External Viewer", [] { return new MCDlgExternalViewer(&header); }, "dialog-538.html"},
        {"Batch Convert", [] { return new MCDlgBatchConvert; }, "dialog-322.html"},
        {"Anonymizing Options", [] { return new MCDlgAnonymizingOptions; }, "dialog-229.html"},
        {"Batch Anonymize", [] { return new MCDlgBatchAnon; }, "dialog-321.html"},
        {"Batch Anonymize Template", [] { return new MCDlgBatchAnonWithTemplate; }, "dialog-531.html"},
        {"Batch Export Headers", [] { return new MCDlgBatchExportHeaders; }, "dialog-445.html"},
        {"Batch Save Frames", [] { return new MCDlgBatchSaveFrames; }, "dialog-529.html"},
        {"Batch To Movie", [] { return new MCDlgBatchConvertToAVI; }, "dialog-735.html"},
        {"Set Rectangles", [] { return new MCDlgSetRectangles; }, "dialog-134.html"},
        {"Anonymize for CD-R", [] { return new MCDlgAnonymizeForCDR; }, "dialog-716.html"},
        {"Curves", [] { return new MCDlgCurves; }, "dialog-367.html"},
        {"Custom Mask", [] { return new MCDlgCustomMask; }, "dialog-273.html"},
        {"Custom Rotate", [] { return new MCDlgRotate; }, "dialog-473.html"},
        {"Canvas Size", [] { return new MCDlgCanvasSize(1); }, "dialog-308.html"},
        {"Discoloration", [] { return new MCDlgDiscolorationFactors; }, "dialog-334.html"},
        {"Threshold", [] { return new MCDlgThresholding; }, "dialog-296.html"},
        {"Simple Mask", [] { return new MCDlgSimpleMask; }, "dialog-351.html"},
        {"HSV", [] { return new MCDlgHSV; }, "dialog-368.html"},
        {"Brightness Contrast", [] { return new MCDlgBrightnessContrast; }, "dialog-297.html"},
        {"Gamma", [] { return new MCDlgGammaMono; }, "dialog-357.html"},
        {"Gamma Colour", [] { return new MCDlgGammaColor; }, "dialog-358.html"},
        {"Median", [] { return new MCDlgRadius(0x10000 + vlshell::kCmdFilterMedianMask); }, "command-32920.html"},
        {"Dust and Scratches",
         [] { return new MCDlgRadiusThreshold(0x10000 + vlshell::kCmdFilterDustAndScratches); }, "command-33074.html"},
        {"Unsharp Mask", [] { return new MCDlgRadiusAmountThreshold; }, "command-32929.html"},
        {"Edge Enhancement", [] { return new MCDlgAmount; }, "command-33079.html"},
        {"Factor", [] { return new MCDlgFactor; }, "dialog-355.html"},
        {"Feather", [] { return new MCDlgFeather; }, "dialog-253.html"},
        {"Expand", [] { return new MCDlgPixels(0x10000 + 32946); }, "command-32946.html"},
        {"Physical Delta", [] { return new MCDlgPhysicalDelta; }, "dialog-319.html"},
        {"Hex Viewer", [] { return new MCDlgHexViewer; }, "dialog-34430.html"},
        {"Hex Editor", [] { return new MCDlgHexEditor(nullptr, false, true); }, "dialog-34428.html"},
        {"Hex Editor (value)", [] { return new MCDlgHexEditor(nullptr, true, true); }, "topic-231036.html"},
        {"UID Generator", [] { return new MCDlgUIDGenerator; }, "dialog-34434.html"},
        {"Insert Tag", [] { return new MCDlgTagInsert; }, "dialog-34432.html"},
        {"Modality", [] { return new MCDlgTagModality; }, "dialog-34421.html"},
        {"Transfer Syntax", [] { return new MCDlgTagTransferSyntax; }, "dialog-34423.html"},
        {"Pixel Module", [] { return new MCDlgPixelModule; }, "dialog-34433.html"},
        {"SQ Size", [] { return new MCDlgSQSize; }, "dialog-34435.html"},
        {"Add Annotation", [] { return new MCDlgAddAnnotation(nullptr, nullptr); }, "dialog-149.html"},
        {"Palettes", [] { return new MCDlgPalettes(0, nullptr, nullptr); }, "dialog-235.html"},
        {"Open DICOMDIR", [] { return new MCDlgOpenDicomdir(QStringLiteral("/tmp/"), nullptr); }, "dialog-461.html"},
        {"Open DICOMDIR by series", [] { return new MCDlgOpenDicomdirNew(QStringLiteral("/tmp/"), nullptr); },
         "dialog-713.html"},
        {"Open Large Dataset", [] { return new MCDlgOpenLargeDataset(QStringLiteral("/tmp/"), nullptr); },
         "dialog-699.html"},
    };
    for (const DialogRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QDialog> dialog(row.make());
        std::vector<QAbstractButton*> helps;
        // Buttons are recognized by their text, with the & removed, at any depth in the dialog.
        // The dialog is never shown, so isVisible() would be false for all of them; isHidden() is
        // true only for those hidden explicitly.
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (QString(b->text()).remove('&').startsWith(QLatin1String("Help")) && !b->isHidden()) helps.push_back(b);
        // Without this a dialog whose button was renamed would pass with an empty loop.
        ASSERT_FALSE(helps.empty()) << "no Help button";
        for (QAbstractButton* help : helps) {
            m_urls.clear();
            // click() works on a dialog that isn't shown, but does nothing on a disabled button,
            // which then shows up as a count of 0.
            help->click();
            EXPECT_EQ(m_urls.size(), 1u) << "the Help button does nothing";
            // Goes on to the next button, so one dead button doesn't keep the remaining ones and
            // the later dialogs from being checked.
            if (m_urls.empty()) continue;
            EXPECT_EQ(PageOpened(), Page(QString::fromLatin1(row.page)));
            EXPECT_TRUE(QFileInfo::exists(PageOpened()));
        }
    }
}

// The contexts the document windows, the statistics dialogs and the sheets pass (their own
// tests catch the ids): each has its page.
TEST_F(HelpTest, ContextsOfDocumentDialogsAndWindowsHaveTheirPages)
{
    // Some ids are written as a sum and some as one hexadecimal number, with the same meaning:
    // 0x180B9 is 0x10000 + 32953.
    const int contexts[] = {0x20000 + 319,   0x20000 + 419,   0x20000 + 250,   0x20000 + 426,   0x20000 + 425,
                            0x20000 + 578,   0x1800E,         0x18010,         0x10000 + 33616, 0x10000 + 33664,
                            0x180B2,         0x180B3,         0x18292,         0x18340,         0x10000 + 33073,
                            0x10000 + 32919, 0x10000 + 32921, 0x10000 + 32926, 0x180B9};
    for (int context : contexts) {
        m_urls.clear();
        // Goes through the shell interface instead of calling vlhelp::Show(), so the forwarding
        // between them is covered too.
        UiShell().ShowHelp(context);
        ASSERT_EQ(m_urls.size(), 1u) << context;
        // Needed beside the next check, which compares with PageName() and would also pass if that
        // name were the index.
        EXPECT_NE(PageOpened(), Index()) << context;
        EXPECT_EQ(PageOpened(), Page(vlhelp::PageName(context))) << context;
        EXPECT_TRUE(QFileInfo::exists(PageOpened())) << context;
    }
}

TEST_F(MainFrameHelpTest, F1OnAHighlightedMenuCommandOpensItsTopic)
{
    QMenu* menu = nullptr;
    QAction* tool = nullptr;
    // Searches the menus without knowing the title and keeps both the action and the menu that
    // holds it. The loops don't stop at a match, so the last one found is used.
    for (QAction* top : m_frame->menuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->data().toInt() == vlshell::kCmdToolLevelWindow) {
                    menu = top->menu();
                    tool = a;
                }
    // One check covers both pointers, as they are set together.
    ASSERT_NE(tool, nullptr);
    // popup() returns at once, whereas exec() would block until the menu closed.
    menu->popup(m_frame->mapToGlobal(QPoint(20, 20)));
    QApplication::processEvents();
    // Highlights the command without running it. The key then goes to the menu, not to the frame,
    // where F1 opens the index.
    menu->setActiveAction(tool);
    QTest::keyClick(menu, Qt::Key_F1);
    QApplication::processEvents();
    ASSERT_EQ(m_urls.size(), 1u);
    EXPECT_EQ(PageOpened(), Page(QStringLiteral("command-32953.html")));
    // Asking for help also has to close the menu.
    EXPECT_FALSE(menu->isVisible());
}

}  // namespace
