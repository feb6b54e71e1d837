// The application's open routes with the real document and view: folders and
// DICOMDIRs (written by dcmmkdir) series by series, plain files through the
// template, the series-by-index entries, and File > Open with its working folder.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "app/base/appmessages.h"
#include "app/childframe.h"
#include "app/base/commandregistry.h"
#include "app/imagesethost.h"
#include "app/mainframe.h"
#include "app/base/mdidocument.h"
#include "app/opendocuments.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "app/base/filedialog.h"
#include "view/varlodicomview.h"

using namespace vltest;

namespace {

// One image of study 1 (see apptest::WriteImages).
QString Spec(const QString& path, int seriesNo, int instance, const QString& patient = "Doe^Jane")
{
    return QString("%1 %2 1 %3 %4").arg(path, patient).arg(seriesNo).arg(instance);
}

bool Write(const QString& folder, const QStringList& files)
{
    return apptest::WriteImages(folder, files);
}

using vltest::ModalDriver;
using apptest::Choose;

class OpenDocumentsTest : public apptest::OpenFixture {
protected:
    QString WorkingFolderKey()
    {
        return theApp.GetProfile().GetProfileString("Settings", "Current Working Directory", "<none>");
    }
};

}  // namespace

TEST_F(OpenDocumentsTest, FolderOpensOneDocumentPerSeriesOfItsOwnFiles)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path(), {Spec("A1", 1, 1), Spec("A2", 1, 2), Spec("B1", 2, 1), Spec("B2", 2, 2),
                                   Spec("B3", 2, 3), Spec("sub/C1", 3, 1), Spec("sub/C2", 3, 2)}));
    ASSERT_TRUE(WriteFileBytes(dir.file("notes.txt"), "not an image"));
    MCDocument* last = theApp.OpenDocumentFile(dir.path());
    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 2);   // the sub-folder's series is not scanned
    EXPECT_EQ(docs[0]->GetFrameCount(), 2);
    EXPECT_EQ(docs[1]->GetFrameCount(), 3);
    EXPECT_EQ(docs[0]->GetTitle(), "Doe^Jane - SER1");
    EXPECT_EQ(docs[1]->GetTitle(), "Doe^Jane - SER2");
    EXPECT_EQ(last, docs[1]) << "the last series opened is the active document" << (last ? last->GetTitle().toStdString() : "none");
    // Each document got the whole model: it can step to the other series.
    MCCmdUI next(33495);
    docs[0]->Commands().OnUpdateCommand(next);
    EXPECT_TRUE(next.m_bEnabled);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();

    // A folder named with a trailing '/' goes to the template, which cannot load it.
    EXPECT_EQ(theApp.OpenDocumentFile(dir.path() + '/'), nullptr);
    EXPECT_EQ(Documents().size(), 2);
    // A folder without DICOM files: no document, the active one is returned.
    ScratchDir empty;
    EXPECT_EQ(theApp.OpenDocumentFile(empty.path()), docs[1]);
    EXPECT_EQ(Documents().size(), 2);
}

TEST_F(OpenDocumentsTest, DicomDirOpensEverySeriesAndSeriesByIndex)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path(), {Spec("P1/S1/I1", 1, 1), Spec("P1/S1/I2", 1, 2), Spec("P1/S2/I1", 2, 1),
                                   Spec("P2/S1/I1", 1, 1, "Roe^Rick"), Spec("P2/S1/I2", 1, 2, "Roe^Rick")}));
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    // The file name is matched without regard to case.
    ASSERT_TRUE(QFile::rename(dir.file("DICOMDIR"), dir.file("dicomdir")));
    MCDocument* last = theApp.OpenDocumentFile(dir.file("dicomdir"));
    QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 3);
    EXPECT_EQ(last, docs[2]);
    int frames = 0;
    for (CVarloDICOMDoc* d : docs)
        frames += d->GetFrameCount();
    EXPECT_EQ(frames, 5);
    ASSERT_TRUE(QFile::rename(dir.file("dicomdir"), dir.file("DICOMDIR")));

    CDicomDir model;
    model.LoadFile(dir.path(), "DICOMDIR");
    ASSERT_EQ(model.m_patients.size(), 2u);
    EXPECT_EQ(OpenDicomDirSeriesByIndex(model, 3), nullptr);   // three series: 0 to 2
    EXPECT_EQ(Documents().size(), 3);
    auto* second = qobject_cast<CVarloDICOMDoc*>(OpenDicomDirSeriesByIndex(model, 1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_ImageSet.m_nSeriesIndex + second->m_ImageSet.m_nStudyIndex
                  + second->m_ImageSet.m_nPatientIndex,
              1u);
    auto* first = qobject_cast<CVarloDICOMDoc*>(OpenDicomDirFolderAsDocument(dir.path() + '/'));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_ImageSet.m_nPatientIndex, 0u);
    EXPECT_EQ(first->m_ImageSet.m_nSeriesIndex, 0u);
    EXPECT_EQ(Documents().size(), 5);
    // No DICOMDIR in the folder: nothing to load, the new document closed itself.
    ScratchDir none;
    EXPECT_EQ(OpenDicomDirFolderAsDocument(none.path() + '/'), nullptr);
    EXPECT_EQ(Documents().size(), 5);
}

// The command line's routes to the dialogs of a later part: a DICOMDIR (browser) and a folder
// (Open Series over the working folder) open their series until those dialogs exist.
TEST_F(OpenDocumentsTest, DicomDirBrowserAndFolderRoutesOpenTheSeries)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path(), {Spec("S1/I1", 1, 1), Spec("S1/I2", 1, 2), Spec("S2/I1", 2, 1)}));
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    theApp.ShowOpenDicomDirDialog(dir.file("DICOMDIR"), false);
    EXPECT_EQ(Documents().size(), 2);
    EXPECT_TRUE(m_messages.isEmpty()) << m_messages.join('|').toStdString();
    // A file that is not a DICOMDIR, whatever its name.
    ScratchDir other;
    ASSERT_TRUE(WriteFileBytes(other.file("DICOMDIR"), "not a DICOMDIR"));
    theApp.ShowOpenDicomDirDialog(other.file("DICOMDIR"), false);
    EXPECT_EQ(m_messages, QStringList{"Invalid DICOMDIR file.      "});
    EXPECT_EQ(Documents().size(), 2);

    theApp.SetWorkingFolder(dir.path() + "/S1/");
    ASSERT_TRUE(VLAppCommands().OnCommand(31120));
    EXPECT_EQ(Documents().size(), 3);
    EXPECT_EQ(Documents().back()->GetFrameCount(), 2);
}

TEST_F(OpenDocumentsTest, PlainFileGoesThroughTheTemplate)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    ASSERT_TRUE(Write(dir.path(), {Spec("one.dcm", 1, 1)}));
    auto* doc = qobject_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(dir.file("one.dcm")));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPathName(), dir.file("one.dcm"));
    EXPECT_FALSE(doc->m_ImageSet.m_bSeries);
    EXPECT_EQ(theApp.OpenDocumentFile(dir.file("missing.dcm")), nullptr);
    EXPECT_EQ(Documents().size(), 1);
}

TEST_F(OpenDocumentsTest, FileOpenStoresTheWorkingFolderAndOpensWhatWasChosen)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir dir, media;
    ASSERT_TRUE(Write(dir.path(), {Spec("X1", 1, 1)}));
    ASSERT_TRUE(WriteFileBytes(dir.file("junk.bin"), QByteArray(100, 'j')));
    ASSERT_TRUE(Write(media.path(), {Spec("D1/I1", 1, 1), Spec("D1/I2", 2, 1)}));
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", media.path(), "+D", media.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();

    {   // Cancel: nothing changes.
        ModalDriver driver({Choose(dir.path(), QString())});
        ASSERT_TRUE(VLAppCommands().OnCommand(57601));
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(WorkingFolderKey(), "<none>");
    {   // A file that cannot be opened: the message, and the folder is remembered all the same.
        ModalDriver driver({Choose(dir.path(), "junk.bin")});
        theApp.OnFileOpen();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(m_messages, QStringList{QString("Could not open file: \"%1\"    ").arg(dir.file("junk.bin"))});
    EXPECT_EQ(WorkingFolderKey(), dir.path() + '/');
    EXPECT_EQ(theApp.GetWorkingFolder(), dir.path() + '/');
    EXPECT_TRUE(Documents().isEmpty());
    {   // One DICOMDIR: every series of it (no browser is built into this program).
        ModalDriver driver({Choose(media.path(), "DICOMDIR")});
        theApp.OnFileOpen();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(Documents().size(), 2);
    EXPECT_EQ(WorkingFolderKey(), media.path() + '/');
    {   // The dialog starts in the working folder; a DICOMDIR and a file: the file opens first.
        ModalDriver driver({[&](QWidget* w) {
            auto* fd = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(fd, nullptr);
            EXPECT_EQ(fd->directory().absolutePath(), media.path());
            EXPECT_EQ(fd->fileMode(), QFileDialog::ExistingFiles);
            EXPECT_EQ(fd->nameFilters().size(), 8);
            Choose(media.path(), QString("\"DICOMDIR\" \"%1\"").arg(media.file("D1/I1")))(w);
        }});
        theApp.OnFileOpen();
        EXPECT_TRUE(driver.Done());
    }
    const QList<CVarloDICOMDoc*> docs = Documents();
    ASSERT_EQ(docs.size(), 5);
    EXPECT_EQ(docs[2]->GetPathName(), media.file("D1/I1"));
    EXPECT_TRUE(docs[3]->m_ImageSet.m_bSeries);
    EXPECT_TRUE(docs[4]->m_ImageSet.m_bSeries);
    EXPECT_EQ(m_messages.size(), 1);
}

// Files whose frames cannot be built (tests/data/make_unsupported_pixels.py) open no
// document: File > Open shows the loader's one message and no "Could not open file"
// after it; a folder of them gives one such message per series.
TEST_F(OpenDocumentsTest, UnsupportedPixelDataGivesOneMessageAndNoDocument)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("gdcmconv");
    ScratchDir dir;
    const ToolResult made =
        RunTool("/usr/bin/python3", {SourceDir() + "/tests/data/make_unsupported_pixels.py", dir.path()}, 120000);
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    QFile casesFile(dir.file("cases.json"));
    ASSERT_TRUE(casesFile.open(QIODevice::ReadOnly));
    const QJsonArray cases = QJsonDocument::fromJson(casesFile.readAll()).array();
    ASSERT_EQ(cases.size(), 6);
    VLInstallImageSetHost();   // the image set's messages reach the message handler
    struct Restore {
        ~Restore() { SetImageSetHost(nullptr); }
    } restore;
    auto refusal = [](const QJsonValue& c) {
        return QStringLiteral("The pixel data of this file cannot be shown: %1.    ").arg(c["reason"].toString());
    };
    for (const QJsonValue& c : cases) {
        const QString name = c["file"].toString();
        SCOPED_TRACE(name.toStdString());
        m_messages.clear();
        {
            ModalDriver driver({Choose(dir.path(), name)});
            theApp.OnFileOpen();
            EXPECT_TRUE(driver.Done());
        }
        EXPECT_EQ(m_messages, QStringList{refusal(c)});
        EXPECT_TRUE(Documents().isEmpty());
        EXPECT_TRUE(m_frame->ChildFrames().isEmpty());
    }
    // A folder of only such files: each series it makes of them gives one of those
    // messages and no document.
    ScratchDir folder;
    QStringList refusals;
    for (const QJsonValue& c : cases) {
        ASSERT_TRUE(QFile::copy(dir.file(c["file"].toString()), folder.file(c["file"].toString())));
        refusals << refusal(c);
    }
    m_messages.clear();
    EXPECT_EQ(theApp.OpenDocumentFile(folder.path()), nullptr);
    EXPECT_FALSE(m_messages.isEmpty());
    for (const QString& m : m_messages)
        EXPECT_TRUE(refusals.contains(m)) << m.toStdString();
    EXPECT_TRUE(Documents().isEmpty());
}

TEST(FileDialogFilter, PairsBecomeNameFiltersAndAllFilesTakesNamesWithoutADot)
{
    const QStringList filters = MCFileDialog::ParseFilter(QString::fromLatin1(kOpenFileFilter));
    ASSERT_EQ(filters.size(), 8);
    EXPECT_EQ(filters[0], "All Files (*.*) (*)");
    EXPECT_EQ(filters[2], "JPEG Files (*.jpg,*.jpe,*.jpeg) (*.jpg *.jpe *.jpeg)");
    EXPECT_EQ(filters[3], " \t\t\t\t\t\t\t\tPhotoshop Files (*.psd) (*.psd)");
    EXPECT_EQ(filters[7], "JPEG2000 Files (*.jp2,j2k) (*.jp2 *.j2k)");
    EXPECT_EQ(MCFileDialog::ParseFilter("All Files (*.*)|*.*||"), QStringList{"All Files (*.*) (*)"});
    EXPECT_TRUE(MCFileDialog::ParseFilter("").isEmpty());
    EXPECT_EQ(MCFileDialog::ParseFilter("Odd|"), QStringList{"Odd (*)"});
}
