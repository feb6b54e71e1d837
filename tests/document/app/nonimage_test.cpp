// DICOM files that hold no image (a Basic Text SR, an RT Plan, an image whose pixel module
// lacks Rows or Pixel Data; tests/data/make_non_image_objects.py) opened with File > Open: the
// message says the file holds no image and the header view shows the file's own header; files
// that are no DICOM object keep their old messages, and no document is left behind.
#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/imagesethost.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/opendocuments.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/shelldialogs.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "dicom/dicomheader.h"
#include "dicom/dicomtag.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <utility>

using namespace vltest;

namespace {

QString Text(const CDicomHeader& header, uint16_t group, uint16_t element)
{
    const CDicomTag* tag = header.FindTag(group, element);
    return tag ? tag->GetValueText().trimmed().remove(QChar(0)) : QString();
}

struct HeaderShown {
    QString caption;
    QString patient;
    QString sopClass;
};

class NonImageOpen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir;
        if (RunPython("import pydicom, numpy").exitCode != 0)
            return;
        const ToolResult r =
            RunTool("/usr/bin/python3", {SourceDir() + "/tests/data/make_non_image_objects.py", s_dir->path()}, 60000);
        if (r.exitCode != 0) {
            s_error = r.err.toStdString();
            return;
        }
        QFile cases(s_dir->file("cases.json"));
        if (cases.open(QIODevice::ReadOnly))
            s_cases = QJsonDocument::fromJson(cases.readAll()).array();
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        ASSERT_EQ(s_cases.size(), 4) << s_error;
        vltest::UseTestProfile(m_scratch);
        VLRegisterOpenDocumentCommands(VLAppCommands());
        m_main = std::make_unique<CMainFrame>();
        ASSERT_TRUE(m_main->LoadFrame());
        m_main->show();
        theApp.m_pDocTemplate = std::make_unique<MCDocTemplate>(
            MCDocumentFactories{[] { return CVarloDICOMDoc::CreateObject(); }, {}, {}});
        VLInstallImageSetHost();   // the loader's messages take the program's message route
        VLSetMessageHandler([this](const QString& text, MCMessageIcon icon) {
            m_messages << text;
            m_icons << icon;
        });
        m_savedDialogs = VLShellDialogs();
        VLShellDialogs().viewFileHeader = [this](CDicomHeader& header, const QString& caption, QWidget* owner) {
            EXPECT_EQ(owner, m_main.get());
            m_headers.push_back({caption, Text(header, 0x0010, 0x0010), Text(header, 0x0008, 0x0016)});
        };
    }
    void TearDown() override
    {
        VLShellDialogs() = m_savedDialogs;
        VLSetMessageHandler({});
        SetImageSetHost(nullptr);
        apptest::CloseMainFrame(m_main);
        vltest::DropTestProfile();
    }
    // File > Open from its menu action, the file's name typed into the file dialog.
    void OpenWithTheMenu(const QString& path)
    {
        ModalDriver driver({[path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(dialog, nullptr);
            dialog->setDirectory(QFileInfo(path).absolutePath());
            if (auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit")) edit->setText(QFileInfo(path).fileName());
            QTimer::singleShot(0, dialog, [dialog] { static_cast<QDialog*>(dialog)->accept(); });
        }});
        QAction* open = m_main->Commands().Action(vlshell::kCmdFileOpen);
        ASSERT_NE(open, nullptr);
        open->trigger();
        EXPECT_TRUE(driver.Done());
    }

    static inline ScratchDir* s_dir = nullptr;
    static inline QJsonArray s_cases;
    static inline std::string s_error;
    ScratchDir m_scratch;
    std::unique_ptr<CMainFrame> m_main;
    MCShellDialogs m_savedDialogs;
    QStringList m_messages;
    QList<MCMessageIcon> m_icons;
    std::vector<HeaderShown> m_headers;
};

TEST_F(NonImageOpen, AFileWithoutAnImageSaysSoAndShowsItsHeader)
{
    for (const QJsonValue& c : s_cases) {
        const QString path = s_dir->file(c["file"].toString());
        SCOPED_TRACE(path.toStdString());
        m_messages.clear();
        m_icons.clear();
        m_headers.clear();
        OpenWithTheMenu(path);
        EXPECT_EQ(m_messages.join('|').toStdString(), "The file holds no image    ");
        EXPECT_EQ(m_icons, QList<MCMessageIcon>{MCMessageIcon::Error});
        EXPECT_EQ(m_headers.size(), 1u);
        if (m_headers.size() == 1) {
            EXPECT_EQ(m_headers[0].caption, path);
            // The header is the file's own, as pydicom reads it.
            EXPECT_EQ(m_headers[0].patient, c["patient"].toString());
            EXPECT_EQ(m_headers[0].sopClass, c["sop"].toString());
        }
        EXPECT_TRUE(m_main->ChildFrames().isEmpty());
    }
}

TEST_F(NonImageOpen, AFileThatIsNoDicomKeepsItsMessageAndShowsNoHeader)
{
    // Bytes that read as no data set, and a data set that names no object.
    const std::pair<const char*, QString> cases[] = {
        {"junk.bin", QStringLiteral("Could not open file: \"%1\"    ").arg(s_dir->file("junk.bin"))},
        {"noise.dcm", QStringLiteral("Could not open file: \"%1\"    ").arg(s_dir->file("noise.dcm"))},
        {"bare.dcm", QStringLiteral("Unknown file format    ")},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        m_messages.clear();
        m_headers.clear();
        OpenWithTheMenu(s_dir->file(name));
        EXPECT_EQ(m_messages.join('|'), message);
        EXPECT_TRUE(m_headers.empty());
        EXPECT_TRUE(m_main->ChildFrames().isEmpty());
    }
    // A complete image still opens, with no message and no header view.
    m_messages.clear();
    OpenWithTheMenu(s_dir->file("image.dcm"));
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    EXPECT_TRUE(m_headers.empty());
    EXPECT_EQ(m_main->ChildFrames().size(), 1);
}

}  // namespace
