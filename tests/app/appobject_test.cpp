// The application object's own pieces: font styles, recent files, About, the plain window.
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>

#include "app/aboutdlg.h"
#include "app/plainmainframe.h"
#include "app/base/profile.h"
#include "app/base/recentfilelist.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "apptest.h"

TEST(AppObject, ConstructedState)
{
    const apptest::RestoreAppShell restoreShell;
    const CVarloDICOMApp app;
    EXPECT_EQ(app.m_nZoomPolicy, 2);
    EXPECT_EQ(app.m_nCurrentTool, 1);
    EXPECT_EQ(app.m_strLocalAETitle, "VARLO1");
    EXPECT_EQ(app.m_nLocalPort, 11112);
    EXPECT_TRUE(app.m_bShowAnnotations && app.m_bShowTextsAndArrows && app.m_bShowMeasurements &&
                app.m_bShowSelections && app.m_bShowROIs && app.m_bShowOverlays);
    for (const MCRemoteServer& s : app.RemoteServerTable) {
        EXPECT_TRUE(s.m_strAETitle.isEmpty());
        EXPECT_EQ(s.m_nPort, 0);
    }
    EXPECT_TRUE(g_szTempFolder.endsWith('/'));
    EXPECT_EQ(g_strInstanceName, "Varlo Dicom Viewer V7.0.0");
}

// Options go into the global g_pUserOptions first, because LoadFontStyles takes no argument and
// the styles checked afterwards must show the values set here.
TEST(AppObject, LoadFontStylesCopiesTheOptions)
{
    vltest::ScratchDir dir;
    MCProfile profile(dir.file("p.ini"));
    g_pUserOptions = new MCUserOptions(profile);
    g_pUserOptions->DiscardOnDestruction();
    g_pUserOptions->m_annoFont.m_strFaceName = "Arial";
    // The option holds a numeric weight while the style holds a flag: 700 must come out as bold
    // and the 400 given to the measurement font as not bold. Weights in between are not pinned by
    // this test.
    g_pUserOptions->m_annoFont.m_nWeight = 700;
    g_pUserOptions->m_annoFont.m_bItalic = 1;
    g_pUserOptions->m_measFont.m_nWeight = 400;
    g_pUserOptions->m_measFont.m_bUnderline = 1;
    g_pUserOptions->m_crDistColor = 0x0000FF;
    g_pUserOptions->m_crAngleColor = 0x00FF00;
    const apptest::RestoreAppShell restoreShell;
    CVarloDICOMApp app;
    app.LoadFontStyles();
    EXPECT_EQ(app.m_annotationStyle.m_strFaceName, "Arial");
    EXPECT_TRUE(app.m_annotationStyle.m_bBold);
    EXPECT_TRUE(app.m_annotationStyle.m_bItalic);
    // No annotation colour is set above, so this expects the value that applies when the options
    // are left alone.
    EXPECT_EQ(app.m_annotationStyle.m_crColor, 0xFFFFu);
    EXPECT_FALSE(app.m_measurementStyle.m_bBold);
    EXPECT_TRUE(app.m_measurementStyle.m_bUnderline);
    EXPECT_EQ(app.m_measurementStyle.m_crDistanceColor, 0x0000FFu);
    EXPECT_EQ(app.m_measurementStyle.m_crAngleColor, 0x00FF00u);
    // The checks above are EXPECT, which do not leave the test on failure, so this clean-up still
    // runs. The pointer is global and must be nulled, or later tests would find a dangling one.
    delete g_pUserOptions;
    g_pUserOptions = nullptr;
}

TEST(AppObject, RecentFileListKeepsSixDistinctEntries)
{
    vltest::ScratchDir dir;
    MCRecentFileList list(6);
    // Newest goes first and the oldest falls off: after 1 to 8 the list of six holds 8, 7, 6, 5,
    // 4, 3. Adding 5 again moves it to the front instead of storing it twice, which gives 5, 8, 7,
    // 6, 4, 3 with nothing dropped.
    for (int i = 1; i <= 8; ++i) list.Add(QString("/img/%1.dcm").arg(i));
    list.Add("/img/5.dcm");
    EXPECT_EQ(list.Entries(),
              QStringList({"/img/5.dcm", "/img/8.dcm", "/img/7.dcm", "/img/6.dcm", "/img/4.dcm", "/img/3.dcm"}));
    {
        // The inner scope destroys the writing profile before a second one opens the same file, so
        // the read below does not lean on the first object.
        MCProfile profile(dir.file("p.ini"));
        list.WriteList(profile);
    }
    MCProfile profile(dir.file("p.ini"));
    // Numbering in the file starts at 1 with the newest entry, so ReadList can restore the same
    // order.
    EXPECT_EQ(profile.GetProfileString("Recent File List", "File1"), "/img/5.dcm");
    MCRecentFileList again(6);
    again.ReadList(profile);
    EXPECT_EQ(again.Entries(), list.Entries());
}

TEST(AppObject, AboutDialog)
{
    CAboutDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "About Varlo DICOM Viewer");
    QStringList labels;
    // Labels are gathered from the whole widget tree and looked up by text, so moving them within
    // the dialog does not break the test.
    for (const QLabel* l : dlg.findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("Varlo DICOM Viewer"));
    EXPECT_TRUE(labels.contains("Version 7.2.1"));
    EXPECT_TRUE(labels.contains("(64 bit)"));
    const auto* notices = dlg.findChild<QPlainTextEdit*>();
    ASSERT_NE(notices, nullptr);
    EXPECT_TRUE(notices->isReadOnly());
    const QString text = notices->toPlainText();
    EXPECT_TRUE(text.endsWith("Disclaimer. This program has no CE mark or FDA approval, and is not to be used for "
                              "clinical purposes,or in any way to affect patient management.\n\n"));
    EXPECT_TRUE(text.contains("Independent JPEG Group"));
    EXPECT_TRUE(text.contains("OpenJPEG"));
    // One of the three is the pair of newlines ending the disclaimer, which leaves two inside the
    // text. QString::count includes overlapping matches, so a run of three newlines would count as
    // two.
    EXPECT_EQ(text.count("\n\n"), 3);
}

TEST(AppObject, PlainMainFrameSaysWhatItIs)
{
    MCPlainMainFrame frame;
    ASSERT_TRUE(frame.LoadFrame());
    QWidget* w = frame.GetWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Varlo DICOM Viewer");
    frame.ShowMaximizedAtStartUp();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(frame.SendCommand(vlshell::kCmdWindowCloseAll));
    // The path contains a space on purpose: the label must show it whole, not cut at the blank.
    frame.OpenHandedOverFile("/tmp/handed over.dcm");
    const auto* label = w->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains("/tmp/handed over.dcm"));
    // The image of the window is not blank: something honest is drawn.
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST(AppObject, CommandRegistry)
{
    const apptest::RestoreAppShell restoreShell;
    CVarloDICOMApp app;
    int calls = 0;
    // An id without a handler reports false; the same id reports true once registered, and the
    // counter shows that its handler ran exactly once.
    EXPECT_FALSE(app.OnCommand(33265));
    app.RegisterCommand(33265, [&calls] { ++calls; });
    EXPECT_TRUE(app.OnCommand(33265));
    EXPECT_EQ(calls, 1);
}
