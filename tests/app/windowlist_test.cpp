// Window > Window List and More Windows over two open series: every column of every row, and
// "Copy to folder..." copying the selected document's files (read back with dcmdump).
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "export/dicomcopies.h"
#include "export/exportcommands.h"
#include "support/openfixture.h"
#include "support/testsupport.h"
#include "ui/dlgwindowlist.h"

using namespace vltest;

namespace {

class FolderHost : public MCDicomCopyHost {
public:
    QString ChooseFolder() override
    {
        ++asked;
        return folder;
    }
    void ShowError(const QString& text) override { errors << text; }
    void Pump() override {}
    QString folder;
    int asked = 0;
    QStringList errors;
};

class WindowListTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        VLRegisterExportCommands();
        SetDicomCopyHost(&m_host);
    }
    void TearDown() override
    {
        SetDicomCopyHost(nullptr);
        OpenFixture::TearDown();
    }
    // Opens the folder's two series; the second opened is the active one.
    void OpenTwoSeries()
    {
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(QDir().mkpath(m_series.path()));
        ASSERT_TRUE(apptest::WriteTwoSeries(m_series.path()));
        theApp.OpenDocumentFile(m_series.path());
        ASSERT_EQ(Documents().size(), 2);
    }
    static QStringList RowTexts(QTableWidget* list, int row)
    {
        QStringList texts;
        for (int c = 0; c < list->columnCount(); ++c)
            texts << (list->item(row, c) ? list->item(row, c)->text() : QString("<no item>"));
        return texts;
    }
    // The texts every row shows when the window list opens through the command's action.
    QList<QStringList> ListedRows(int command)
    {
        QList<QStringList> rows;
        ModalDriver driver({[&](QWidget* w) {
            auto* dialog = qobject_cast<MCDlgWindowList*>(w);
            ASSERT_NE(dialog, nullptr) << (w ? w->metaObject()->className() : "none");
            for (int r = 0; r < dialog->m_list->rowCount(); ++r) rows << RowTexts(dialog->m_list, r);
            dialog->GetButton(2)->click();
        }});
        m_frame->Commands().Action(command)->trigger();
        EXPECT_TRUE(driver.Done());
        return rows;
    }
    // dcmdump's value of a tag in the file.
    static QString Dumped(const QString& path, const char* tag)
    {
        const ToolResult r = RunTool("dcmdump", {"-q", "+P", tag, path});
        const QString line = QString::fromLatin1(r.out);
        const int a = line.indexOf('['), b = line.indexOf(']');
        return a >= 0 && b > a ? line.mid(a + 1, b - a - 1) : QString();
    }

    FolderHost m_host;
    ScratchDir m_series, m_target;
};

}  // namespace

TEST_F(WindowListTest, EveryColumnShowsItsDocumentsTexts)
{
    OpenTwoSeries();
    for (int command : {vlshell::kCmdWindowList, vlshell::kCmdMoreWindows}) {
        SCOPED_TRACE(command);
        const QList<QStringList> rows = ListedRows(command);
        ASSERT_EQ(rows.size(), 2);
        // The active window first, then the other.
        EXPECT_EQ(rows[0], QStringList{"1"} + apptest::kTwoSeriesRowB);
        EXPECT_EQ(rows[1], QStringList{"2"} + apptest::kTwoSeriesRowA);
    }
}

TEST_F(WindowListTest, CopyToFolderCopiesTheSelectedDocumentsFiles)
{
    VL_REQUIRE_TOOL("dcmdump");
    OpenTwoSeries();
    m_host.folder = m_target.path();
    ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgWindowList*>(w);
        ASSERT_NE(dialog, nullptr);
        QPushButton* copy = dialog->GetButton(1702);
        EXPECT_TRUE(copy->isEnabled());
        dialog->m_list->selectRow(1);   // the series of Alpha^Ann, behind the active one
        copy->click();
        EXPECT_TRUE(dialog->isVisible()) << "the list stays open";
        dialog->GetButton(2)->click();
    }});
    m_frame->Commands().Action(vlshell::kCmdWindowList)->trigger();
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(m_host.asked, 1);
    EXPECT_TRUE(m_host.errors.isEmpty()) << m_host.errors.join('|').toStdString();

    const QStringList copied = QDir(m_target.path()).entryList(QDir::Files, QDir::Name);
    // Send To Folder gives its copies valid file IDs: "A1.dcm" is copied as "A1".
    EXPECT_EQ(copied, (QStringList{"A1", "A2", "DICOMDIR"}));
    for (const QString& name : {QString("A1"), QString("A2")}) {
        SCOPED_TRACE(name.toStdString());
        const QString copy = m_target.file(name), source = m_series.path() + '/' + name + ".dcm";
        for (const char* tag : {"0008,0018", "0010,0010", "0020,000e", "0008,0022"})
            EXPECT_EQ(Dumped(copy, tag), Dumped(source, tag)) << tag;
        const ToolResult pixels = RunPython(
            "import sys, pydicom\n"
            "a, b = (pydicom.dcmread(p) for p in sys.argv[1:3])\n"
            "sys.exit(0 if a.PixelData == b.PixelData else 3)\n",
            {copy, source});
        EXPECT_EQ(pixels.exitCode, 0) << pixels.err.constData();
    }
}
