// The General Options sheet: copy-in from the profile, write-back at OK, the controls that act
// at once and survive Cancel, the spins' ranges, the template and dictionary choices.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "app/generaloptions.h"
#include "app/localstore.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "dicom/dictionary.h"
#include "support/shellfixture.h"
#include "support/qtapptest.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"
#include "ui/uitest.h"

namespace {

using vltest::ModalDriver;

// Warnings of the pages' value checks, collected instead of shown.
class WarningShell : public MCUiShell {
public:
    // The text goes into a list and the call returns at once, so a refused OK does not stop the
    // test in a message box.
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }
    QStringList warnings;
};

// Picks path in the file or folder dialog that opens next, noting the folder it opened in.
std::function<void(QWidget*)> Choose(const QString& path, QString* openedIn = nullptr)
{
    // The returned function runs later, inside the dialog's own event loop. It holds a copy of
    // path but only a pointer to openedIn, so that string has to outlive the driver.
    return [path, openedIn](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        if (openedIn) *openedIn = dialog->directory().absolutePath();
        vltest::TypeIntoFileDialog(dialog, path);
        // QFileDialog declares accept as protected, while QDialog has it public. The call is
        // virtual, so the file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    };
}

class GeneralOptionsTest : public apptest::ShellFixture {
protected:
    // The shell and the message handler both refer to members of this fixture, so TearDown has to
    // detach them.
    void SetUp() override
    {
        ShellFixture::SetUp();
        SetUiShell(&m_shell);
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_messages << text; });
    }
    // The sheet goes first, while the options and the shell it works with still exist. The
    // dictionary and the store folders are global, and tests change them, so they are reset too.
    void TearDown() override
    {
        m_sheet.reset();
        VLSetMessageHandler({});
        SetUiShell(nullptr);
        theDicomDictionary.Load();
        theApp.m_strLocalStoreFolder.clear();
        theApp.m_strTransferVaultFolder.clear();
        ShellFixture::TearDown();
    }
    // Loads the options record from a profile holding these "UserOptions" lines.
    void UseProfileText(const QByteArray& lines)
    {
        // The old record was built from the previous profile, so it is deleted before the profile
        // is replaced. The pointer is cleared so that nothing reaches the deleted record in
        // between.
        delete g_pUserOptions;
        g_pUserOptions = nullptr;
        m_ini = m_dir.file("prepared.ini");
        // The INI format of QSettings writes a space in a key as %20, so DB%20Folder in these
        // lines is the key "DB Folder".
        ASSERT_TRUE(vltest::WriteFileBytes(m_ini, "[UserOptions]\n" + lines));
        theApp.UseProfile(std::make_unique<MCProfile>(m_ini));
        g_pUserOptions = new MCUserOptions(theApp.GetProfile());
        g_pUserOptions->DiscardOnDestruction();
    }
    // The sheet is shown without a modal loop, so a test can work its controls directly. m_sheet
    // owns it, and the returned pointer is valid until the next OpenSheet or TearDown.
    MCGeneralOptionsSheet* OpenSheet()
    {
        m_sheet = std::make_unique<MCGeneralOptionsSheet>();
        m_sheet->show();
        return m_sheet.get();
    }
    // Selecting the tab also marks the page as shown. OK takes values only from pages that were
    // shown, so a test must come through here before it expects a page to write.
    void ShowPage(int index) { m_sheet->m_tabs->setCurrentIndex(index); }
    // Creates the folder and returns its path without a trailing slash.
    QString Folder(const char* name)
    {
        QDir().mkpath(m_dir.file(name));
        return m_dir.file(name);
    }

    std::unique_ptr<MCGeneralOptionsSheet> m_sheet;
    WarningShell m_shell;
    QStringList m_messages;
    QString m_ini;
};

// The values are followed the whole way: profile, options record, controls, back into the record
// at OK, and into the file at Save.
TEST_F(GeneralOptionsTest, CopiesInFromTheProfileAndOkWritesTheKeys)
{
    const QString store = Folder("store"), vault = Folder("vault");
    UseProfileText("LineWidth=2\nFontSizeType=0\nFontSizeFactor=30\nDAnnoColor=255\n"
                   "ExtraWin1%20Type=2\nExtraWin2%20Type=7\nShow%20ExtraWindow3=1\n"
                   "SingleInstance=0\nCloseOldFiles=1\nUse%20Sizes%20In%20DICOMDIR=0\n"
                   "DB%20Folder=" + store.toUtf8() + "/\nNet%20Folder=" + vault.toUtf8() + "/\n");
    MCGeneralOptionsSheet* sheet = OpenSheet();
    EXPECT_EQ(sheet->windowTitle(), "General Options");
    MCPPAnnotations* anno = sheet->m_pageAnnotations;
    auto* width = static_cast<QLineEdit*>(anno->Control(1169));
    auto* factor = static_cast<QLineEdit*>(anno->Control(1178));
    EXPECT_EQ(width->text(), "2");
    EXPECT_EQ(factor->text(), "30");
    EXPECT_FALSE(factor->isEnabled());   // absolute size: no factor
    EXPECT_EQ(anno->m_crAnnoColor, 255u);

    ShowPage(1);
    MCPPExtraWindows* extra = sheet->m_pageExtraWindows;
    EXPECT_EQ(extra->m_cbMode[0]->currentText(), "Clone");
    EXPECT_EQ(extra->m_cbMode[1]->currentIndex(), -1);   // 7 is no mode: nothing shown
    // The profile has no type for the third and fourth windows, so these two show the defaults.
    EXPECT_EQ(extra->m_cbMode[2]->currentText(), "Clone");
    EXPECT_EQ(extra->m_cbMode[3]->currentText(), "Document Contents");
    // The keys count windows from 1 and the arrays from 0, so ExtraWindow3 is index 2.
    EXPECT_TRUE(extra->m_chkVisible[2]->isChecked());
    ShowPage(2);
    EXPECT_EQ(static_cast<QLineEdit*>(sheet->m_pageFolderSetup->Control(1741))->text(), store + '/');
    ShowPage(3);
    MCPPOthers* others = sheet->m_pageOthers;
    EXPECT_FALSE(others->m_chkSingleInstance->isChecked());
    EXPECT_TRUE(others->m_chkCloseOldFiles->isChecked());
    EXPECT_FALSE(others->m_chkUseSizes->isChecked());
    EXPECT_TRUE(others->m_chkUseTemplate->isHidden());

    static_cast<MCUpDown*>(anno->Control(1107))->UpButton()->click();   // up: 3
    // Choosing the relative size enables the factor field, and it is saved as FontSizeType=1.
    static_cast<QRadioButton*>(anno->Control(1176))->click();
    EXPECT_TRUE(factor->isEnabled());
    factor->setText("44");
    extra->m_cbMode[3]->setCurrentIndex(1);
    // A click toggles, so this one goes from on to off and the next from off to on, matching the 0
    // and 1 read back below.
    others->m_chkCloseOldFiles->click();
    others->m_chkUseSizes->click();
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    // accept only fills the options record. Save brings it into the profile, so it has to come
    // before the file is read.
    g_pUserOptions->Save();

    // A separate QSettings object reads the keys by their plain names, independent of the options
    // record.
    QSettings fresh(m_ini, QSettings::IniFormat);
    fresh.beginGroup("UserOptions");
    EXPECT_EQ(fresh.value("LineWidth").toInt(), 3);
    EXPECT_EQ(fresh.value("FontSizeType").toInt(), 1);
    EXPECT_EQ(fresh.value("FontSizeFactor").toInt(), 44);
    EXPECT_EQ(fresh.value("DAnnoColor").toInt(), 255);
    EXPECT_EQ(fresh.value("ExtraWin1 Type").toInt(), 2);
    // The combo box had no selection for this value. OK must keep the stored 7 and not replace it
    // with -1 or a default.
    EXPECT_EQ(fresh.value("ExtraWin2 Type").toInt(), 7);   // written back unchanged
    EXPECT_EQ(fresh.value("ExtraWin4 Type").toInt(), 1);
    EXPECT_EQ(fresh.value("Show ExtraWindow3").toInt(), 1);
    EXPECT_EQ(fresh.value("CloseOldFiles").toInt(), 0);
    EXPECT_EQ(fresh.value("Use Sizes In DICOMDIR").toInt(), 1);
    EXPECT_EQ(fresh.value("DB Folder").toString(), store + '/');
    // The store was set up again where the page says.
    EXPECT_TRUE(QFileInfo::exists(store + "/Varlo Local Store DB/" + vlstore::kDsnFileName));
}

// Both values are changed behind the sheet's back. If OK wrote from pages that were never shown,
// the profile's 2 and 0 would overwrite them.
TEST_F(GeneralOptionsTest, PagesNeverOpenedWriteNothing)
{
    UseProfileText("ExtraWin1%20Type=2\nUse%20Sizes%20In%20DICOMDIR=0\n");
    MCGeneralOptionsSheet* sheet = OpenSheet();
    g_pUserOptions->m_nExtraWinType[0] = 0;   // changed while its page was never shown
    g_bUseImageSizesInSeries = true;
    sheet->accept();
    EXPECT_EQ(g_pUserOptions->m_nExtraWinType[0], 0);
    EXPECT_TRUE(g_bUseImageSizesInSeries);
    EXPECT_TRUE(theApp.m_strLocalStoreFolder.isEmpty());   // Folder Setup's OK did not run
    EXPECT_FALSE(sheet->m_pageOthers->WasShown());
}

TEST_F(GeneralOptionsTest, CancelAfterBrowseKeepsTheNewStoreWithItsDsnAndDatabase)
{
    const QString chosen = Folder("new parent");
    UseProfileText("DB%20Folder=" + Folder("old").toUtf8() + "/\n");
    // Choosing a folder must not change the process's current folder, which is compared again at
    // the end.
    const QString cwd = QDir::currentPath();
    MCGeneralOptionsSheet* sheet = OpenSheet();
    ShowPage(2);
    QString openedIn;
    {
        // The driver must exist before the click, because the click returns only after the dialog
        // has closed.
        ModalDriver driver({Choose(chosen, &openedIn)});
        static_cast<QPushButton*>(sheet->m_pageFolderSetup->Control(1742))->click();
        EXPECT_TRUE(driver.Done());
    }
    // The dialog starts in the folder from the profile. absolutePath gives it without the trailing
    // slash that the profile has.
    EXPECT_EQ(openedIn, m_dir.file("old"));
    EXPECT_EQ(static_cast<QLineEdit*>(sheet->m_pageFolderSetup->Control(1741))->text(), chosen + '/');
    sheet->reject();
    // Browse changes the option and sets up the store at once, so Cancel afterwards has nothing to
    // take back.
    EXPECT_EQ(g_pUserOptions->m_strDbFolder, chosen + '/');
    const QString store = chosen + "/Varlo Local Store DB/";
    EXPECT_TRUE(QFileInfo::exists(store + vlstore::kDsnFileName));
    EXPECT_TRUE(QFileInfo::exists(store + vlstore::kDatabaseFileName));
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(GeneralOptionsTest, CancelAfterUncheckingTheDictionaryKeepsTheBuiltInOneLoaded)
{
    const QString dic = m_dir.file("user.dic");
    ASSERT_TRUE(vltest::WriteFileBytes(dic, "0009 0010 LO Test Private Name\n"));
    UseProfileText("UseExtDictionary=1\nExtDictionaryFile=" + dic.toUtf8() + "\n");
    // UseProfileText only fills the options record, so the dictionary file is loaded here by hand
    // to get the state a running program would have.
    ASSERT_TRUE(theDicomDictionary.Load(dic));
    ASSERT_EQ(theDicomDictionary.GetName(0x0009, 0x0010), "Test Private Name");
    MCGeneralOptionsSheet* sheet = OpenSheet();
    ShowPage(3);
    MCPPOthers* others = sheet->m_pageOthers;
    EXPECT_EQ(others->m_edDictionary->toPlainText(), dic);
    // The click empties the field and unloads the user's names immediately, before OK or Cancel.
    others->m_chkUseDictionary->click();
    EXPECT_TRUE(others->m_edDictionary->toPlainText().isEmpty());
    EXPECT_FALSE(others->m_btnDictionary->isEnabled());
    sheet->reject();
    EXPECT_TRUE(theDicomDictionary.GetName(0x0009, 0x0010).isEmpty());
    // A standard name is still found, so the built-in dictionary was loaded again and not just
    // emptied.
    EXPECT_FALSE(theDicomDictionary.GetName(0x0010, 0x0010).isEmpty());
    // The record changes only at OK. After Cancel the option still names the file, although its
    // entries are no longer loaded.
    EXPECT_TRUE(g_pUserOptions->m_bUseExtDictionary);
    EXPECT_EQ(g_pUserOptions->GetExtDictionaryFile(), dic);
}

TEST_F(GeneralOptionsTest, SpinsStayInTheirRangesAndOkRefusesAFactorOutside)
{
    MCGeneralOptionsSheet* sheet = OpenSheet();
    MCPPAnnotations* anno = sheet->m_pageAnnotations;
    auto* width = static_cast<QLineEdit*>(anno->Control(1169));
    auto* factor = static_cast<QLineEdit*>(anno->Control(1178));
    // Each case calls one spin handler through a member pointer, so both fields share the same
    // loop.
    struct Case {
        QLineEdit* edit;
        void (MCPPAnnotations::*spin)(int);
        const char* start;
        int delta;   // -1 up, +1 down, five times
        const char* end;
    };
    // Five steps are enough to run into a limit: width 2 going up stops at 3. A start outside the
    // range is pulled in first: width 9 going down ends at 1, where plain counting would reach 4.
    const Case cases[] = {
        {width, &MCPPAnnotations::OnLineWidthSpin, "2", -1, "3"},
        {width, &MCPPAnnotations::OnLineWidthSpin, "2", +1, "1"},
        {width, &MCPPAnnotations::OnLineWidthSpin, "9", +1, "1"},
        {factor, &MCPPAnnotations::OnFactorSpin, "46", -1, "48"},
        {factor, &MCPPAnnotations::OnFactorSpin, "14", +1, "12"},
        {factor, &MCPPAnnotations::OnFactorSpin, "80", -1, "48"},
    };
    for (const Case& c : cases) {
        c.edit->setText(c.start);
        for (int i = 0; i < 5; ++i) (anno->*c.spin)(c.delta);
        EXPECT_EQ(c.edit->text(), c.end) << "from " << c.start;
    }
    // 49 and 11 lie just outside the limits, 60 is well outside, and x is not a number at all.
    for (const char* bad : {"49", "11", "60", "x"}) {
        factor->setText(bad);
        sheet->accept();
        // A refused OK leaves the sheet open and not accepted, so the same sheet can be tried
        // again with the next value.
        EXPECT_FALSE(sheet->result() == QDialog::Accepted) << bad;
        EXPECT_TRUE(sheet->isVisible()) << bad;
    }
    EXPECT_EQ(m_shell.warnings.value(0), "Please enter an integer between 12 and 48.");
    // None of the refused values reached the record, which still has its default.
    EXPECT_EQ(g_pUserOptions->m_nFontSizeFactor, 40);
    // The upper limit itself is allowed.
    factor->setText("48");
    sheet->accept();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(g_pUserOptions->m_nFontSizeFactor, 48);
}

TEST_F(GeneralOptionsTest, TemplateTakesABareDatasetAndRefusesAText)
{
    VL_REQUIRE_TOOL("dcmconv");
    VL_REQUIRE_PYTHON("pydicom");
    const QString full = m_dir.file("full.dcm"), bare = m_dir.file("series.vdt"), text = m_dir.file("notes.vdt");
    // The script writes a complete file with preamble and header. It is the source from which the
    // bare dataset is made.
    const auto made = vltest::RunPython(
        "import sys\nfrom pydicom.dataset import Dataset, FileMetaDataset\nfrom pydicom.uid import ExplicitVRLittleEndian\n"
        "ds = Dataset(); ds.file_meta = FileMetaDataset(); ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian\n"
        "ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; ds.file_meta.MediaStorageSOPInstanceUID = '1.2.3'\n"
        "ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'; ds.SOPInstanceUID = '1.2.3'; ds.Modality = 'OT'\n"
        "ds.SeriesDescription = 'template'; ds.Rows = 8; ds.Columns = 8\n"
        "ds.is_little_endian = True; ds.is_implicit_VR = False\n"
        "ds.save_as(sys.argv[1], write_like_original=False)\n",
        {full});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The option -F makes dcmconv write the dataset alone, without the file header, and +ti
    // selects implicit VR little endian.
    ASSERT_EQ(vltest::RunTool("dcmconv", {"-F", "+ti", full, bare}).exitCode, 0);
    // A complete file has the letters DICM after its 128-byte preamble. Their absence here proves
    // that the input really is a bare dataset.
    ASSERT_NE(vltest::ReadFileBytes(bare).mid(128, 4), "DICM");
    ASSERT_TRUE(vltest::WriteFileBytes(text, "Series template notes: rows and columns must match.\n"));

    UseProfileText("UseSeriesTemplate=1\n");
    // The folder has to exist for the dialog to be able to open in it.
    QDir().mkpath(theApp.m_strDataFolder + "Templates");
    const QString cwd = QDir::currentPath();
    MCGeneralOptionsSheet* sheet = OpenSheet();
    ShowPage(3);
    MCPPOthers* others = sheet->m_pageOthers;
    ASSERT_TRUE(others->m_btnTemplate->isEnabled());
    QString openedIn;
    {
        // The answers are used in order: the first click picks the dataset, the second the text
        // file.
        ModalDriver driver({Choose(bare, &openedIn), Choose(text)});
        others->m_btnTemplate->click();
        EXPECT_EQ(others->m_edTemplate->toPlainText(), bare);
        others->m_btnTemplate->click();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(openedIn, theApp.m_strDataFolder + "Templates");
    EXPECT_EQ(m_messages, QStringList{"Error in reading file.    "});
    // The refused file leaves the earlier choice in place, and that is what OK stores.
    EXPECT_EQ(others->m_edTemplate->toPlainText(), bare);
    EXPECT_EQ(QDir::currentPath(), cwd);
    sheet->accept();
    EXPECT_EQ(g_pUserOptions->GetSeriesTemplateFile(), bare);
}

TEST_F(GeneralOptionsTest, CommandRunsTheSheetAndOkResetsTheClientBackground)
{
    // This test needs a whole main window, since the command is handled by the frame and changes
    // its central widget.
    CMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    auto* client = qobject_cast<MCBgrWnd*>(frame.centralWidget());
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(frame.Commands().QueryState(vlshell::kCmdGeneralOptions).m_bEnabled);
    // Builds a dialog handler that ends the sheet with OK or Cancel, after checking that the
    // dialog which opened is the options sheet.
    const auto answer = [](bool ok) {
        return [ok](QWidget* w) {
            auto* sheet = qobject_cast<MCGeneralOptionsSheet*>(w);
            ASSERT_NE(sheet, nullptr);
            ok ? sheet->accept() : sheet->reject();
        };
    };
    // Red stands out from the palette's colour, so a reset can be told from no change.
    client->SetBackgroundColor(Qt::red);
    {
        // The first run is cancelled and must leave the red alone. The second ends with OK and
        // brings back the palette's dark colour.
        ModalDriver driver({answer(false), answer(true)});
        EXPECT_TRUE(frame.SendCommand(vlshell::kCmdGeneralOptions));
        EXPECT_EQ(client->GetBackgroundColor(), QColor(Qt::red));
        EXPECT_TRUE(frame.SendCommand(vlshell::kCmdGeneralOptions));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(client->GetBackgroundColor(), frame.palette().color(QPalette::Dark));
}

TEST_F(GeneralOptionsTest, Screenshots)
{
    UseProfileText("UseExtDictionary=1\nExtDictionaryFile=/usr/share/varlo/private.dic\n"
                   "DB%20Folder=" + Folder("store").toUtf8() + "/\n");
    MCGeneralOptionsSheet* sheet = OpenSheet();
    const char* const names[] = {"options_annotations", "options_extra_windows", "options_folder_setup",
                                 "options_others"};
    for (int i = 0; i < 4; ++i) {
        ShowPage(i);
        // Pending layout and paint events are handled first, so that the picture shows the page
        // just selected.
        QApplication::processEvents();
        vluitest::SaveScreenshot(sheet, names[i]);
        // The tab order is checked along with the pictures, because the tests select pages by
        // index.
        EXPECT_EQ(sheet->m_tabs->tabText(i), QStringList({"Annotations", "Extra Windows", "Folder Setup", "Others"})[i]);
    }
}

}  // namespace
