// A document filled with a series of a DICOMDIR or scanned folder: order and
// common header, missing files, Cancel, titles and path names from hostile
// patient text, navigation through DICOMDIRs written by dcmmkdir, localizer
// series and Open Scout File. Fixtures written by pydicom.
#include "app/base/appmessages.h"
#include "app/base/commandregistry.h"
#include "dicom/dicomfile.h"
#include "document/dlgopenscout.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "media/dicomdir.h"
#include "support/testsupport.h"
#include "ui/dlgwait.h"
#include "support/qtapptest.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <functional>

using namespace vltest;

namespace {

// argv: folder, JSON list of files. Every key is optional; see the defaults.
const char* kWriter = R"PY(
import sys, os, json, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for n, f in enumerate(json.loads(sys.argv[2])):
    g = lambda k, d: f.get(k, d)
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    mod = g('modality', 'CT')
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2' if mod == 'CT' else '1.2.840.10008.5.1.4.1.1.4'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.5.%d.%d' % (n + 1, g('instance', 1))
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.ImageType = g('imagetype', 'ORIGINAL\\PRIMARY\\AXIAL').split('\\')
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'A1'; ds.StudyID = '7'
    ds.Modality = mod
    ds.PatientName = g('patient', 'Doe^Jane'); ds.PatientID = g('pid', 'P1')
    ds.PatientBirthDate = '19700101'; ds.PatientSex = 'F'
    ds.StudyInstanceUID = g('study', '1.2.3.1'); ds.StudyDescription = g('studydesc', 'HEAD')
    ds.SeriesInstanceUID = g('series', '1.2.3.1.1'); ds.SeriesNumber = g('seriesno', 1)
    ds.SeriesDescription = g('desc', 'Axial')
    ds.FrameOfReferenceUID = g('frameref', '1.2.3.9')
    if 'instance' in f: ds.InstanceNumber = f['instance']
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    px = np.full(64, g('value', 100), dtype=np.uint16); px[0] = 0; px[1] = g('value', 100) * 2
    ds.PixelData = px.tobytes()
    full = os.path.join(folder, f['path'])
    os.makedirs(os.path.dirname(full), exist_ok=True)
    ds.save_as(full, write_like_original=False)
)PY";

// Passes the list to the script as compact JSON in a single argument. Returns false when Python
// fails, so callers wrap it in ASSERT_TRUE and stop before scanning a folder that lacks its files.
bool WriteFiles(const QString& folder, const QJsonArray& files)
{
    const ToolResult r =
        RunPython(kWriter, {folder, QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact))});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and would
    // not compile in a function returning bool. The script's error output goes into the failure
    // text.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// Takes the fields by value and adds the path, replacing a "path" already among them. The path is
// the one key the writer script reads without a default; whatever else is left out gets the
// script's value, e.g. patient Doe^Jane and modality CT.
QJsonObject File(const QString& path, QJsonObject fields = {})
{
    fields["path"] = path;
    return fields;
}

// Records the image set's messages and can cancel through the caller's wait dialog.
class RecordingHost : public MCImageSetHost {
public:
    void ShowError(const QString& text) override { messages << text; }
    // One thousand million MB, far more than the 8 x 8 images here could need, so a comparison
    // with free memory cannot influence a result.
    double AvailableMemoryMB() override { return 1.0e9; }
    // Counts its calls and sets the dialog's cancel flag once the count exceeds cancelAfter: with
    // 5, calls 1 to 5 pass and call 6 cancels; with 0, the first call cancels. Without a dialog it
    // just counts.
    void Pump() override
    {
        ++pumps;
        if (dialog && cancelAfter >= 0 && pumps > cancelAfter)
            dialog->m_bCancelled = 1;
    }
    QStringList messages;
    // Not owned. The test that sets it has to keep the dialog alive for as long as the load can
    // pump.
    MCDlgWaitForDICOMDIR* dialog = nullptr;
    // A negative value turns cancelling off, so tests that don't set it load to the end.
    int cancelAfter = -1;
    int pumps = 0;
};

// Installs the recording host and the message handler for its own lifetime. Both hold pointers
// into this object, so it must stay where it was built, and a test declares it before the load
// whose messages it wants to see.
struct Scope {
    Scope()
    {
        SetImageSetHost(&host);
        VLSetMessageHandler([this](const QString& t, MCMessageIcon) { shown << t; });
    }
    ~Scope()
    {
        // Both registrations are undone here, before the members are destroyed, so that no later
        // test reports into a dead host or list.
        SetImageSetHost(nullptr);
        VLSetMessageHandler({});
    }
    // Errors of the image set arrive here and the document's message boxes in the list below.
    // Keeping them apart lets a test tell which route a message took.
    RecordingHost host;
    QStringList shown;   // the document's own message boxes
};

// Asks the document's update handler for the state of a command without running the command, so a
// test can check a menu state and stay on the same series.
bool Enabled(CVarloDICOMDoc& doc, int id)
{
    MCCmdUI ui(id);
    doc.Commands().OnUpdateCommand(ui);
    return ui.m_bEnabled;
}

// Gives an empty string for a null header, a missing element and a blank value alike. Tests that
// need to know an element is absent therefore call FindTag themselves. Trimming removes the
// padding DICOM adds to reach an even length.
QString Text(const CDicomHeader* h, uint16_t g, uint16_t e)
{
    const CDicomTag* t = h ? h->FindTag(g, e) : nullptr;
    return t ? t->GetValueText().trimmed() : QString();
}

// Deletes a document unless it closed itself (then its deferred deletion runs).
void Dispose(QPointer<CVarloDICOMDoc>& doc)
{
    // Pending deferred deletions run first. A document that closed itself is then gone, the
    // QPointer has become null, and the delete below does nothing; a document still open is
    // deleted there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete doc.data();
}

using vltest::ModalDriver;

// Builds a step for ModalDriver. The path is captured by value because the step runs later, inside
// the modal loop, when the caller's string may no longer exist.
std::function<void(QWidget*)> ChooseFile(const QString& path)
{
    return [path](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        // The folder is set first because the edit field receives just the bare file name, which
        // the dialog resolves against its current directory.
        fd->setDirectory(QFileInfo(path).absolutePath());
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit"))
            edit->setText(QFileInfo(path).fileName());
        // QFileDialog declares accept() protected while QDialog has it public, so the call goes
        // through the base class. It is virtual, so the file dialog's own version still runs and
        // takes up the typed name.
        static_cast<QDialog*>(fd)->accept();
    };
}

}  // namespace

TEST(DocumentSeries, FiftyFilesLoadSortedWithCommonHeader)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    QJsonArray files;
    // File names run against the instance numbers, so the scan's name order is not the result.
    for (int i = 0; i < 50; ++i)
        files.append(File(QString("F%1.dcm").arg(i, 2, 10, QChar('0')),
                          {{"instance", (i * 17) % 50 + 1}, {"value", 100 + (i * 17) % 50}}));
    // Since 17 and 50 share no factor, the formula gives the instance numbers 1 to 50 once each:
    // F00 gets 1, F01 gets 18, F02 gets 35 and F03 gets 2. The pixel value is the instance number
    // plus 99, so it runs from 100 to 149.
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    Scope scope;
    QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
    // The three zeros choose patient, study and series, and the result is 1 for success and 0 for
    // a load that failed. No wait dialog is passed. With the final false the document gets no
    // other series to move to, which the disabled commands below confirm.
    ASSERT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, false), 1);
    MCImageSet& set = doc->m_ImageSet;
    // Fatal, because frames 0 and 49 are fetched further down by position.
    ASSERT_EQ(set.GetFrameCount(), 50u);
    EXPECT_TRUE(scope.host.messages.isEmpty());

    // Our order against pydicom's reading of the same files.
    QStringList ours;
    for (const CDicomFile* f : set.m_FileHeaders)
        ours << f->GetFilePath();
    // The script receives our order as its arguments and sorts it by instance number. The numbers
    // are distinct, so the output does not depend on the order passed in, and any misplaced file
    // makes the lists differ.
    const ToolResult r = RunPython(R"PY(
import sys, pydicom
for p in sorted(sys.argv[1:], key=lambda p: int(pydicom.dcmread(p, stop_before_pixels=True).InstanceNumber)):
    print(p)
)PY", ours);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The script prints one path per line; skipping empty parts drops the piece after the last
    // newline.
    EXPECT_EQ(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), ours);

    // Common header: shared elements stay, per-file ones go, the frame count is the series'.
    const CDicomFile* common = set.m_pCommonHeader;
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(Text(common, 0x0010, 0x0010), "Doe^Jane");
    // Instance Number and, below, SOP Instance UID differ from file to file, so neither can stand
    // in a header that speaks for all fifty.
    EXPECT_EQ(common->FindTag(0x0020, 0x0013), nullptr);
    EXPECT_EQ(common->FindTag(0x0008, 0x0018), nullptr);
    // Number of Frames is not written to the files at all, so the 50 can come only from the load
    // itself.
    EXPECT_EQ(Text(common, 0x0028, 0x0008), "50");
    EXPECT_EQ(Text(set.m_pCommonHeaderCopy, 0x0028, 0x0008), "50");

    // Finishing: wand tolerance of a 16-bit grey image, one set of window limits for all frames.
    EXPECT_EQ(doc->m_nWandTolerance, 100);
    // The states are copied from the first and last frame in sorted order, whose pixel values are
    // 100 and 149. Their differing pixel ranges give them different windows, while the highest
    // limits must be equal.
    const MCWindowLevelState first = set.GetFrameAt(0)->m_WindowLevel;
    const MCWindowLevelState last = set.GetFrameAt(49)->m_WindowLevel;
    EXPECT_EQ(first.nHighestCenter, last.nHighestCenter);
    EXPECT_EQ(first.nHighestWidth, last.nHighestWidth);
    // The writer sets the second pixel to twice the file's value, so the brightest pixel of the
    // series is 2 * 149 = 298. The shared limit has to reach it even on the first frame, whose own
    // maximum is 200.
    EXPECT_GE(first.nHighestCenter, 2 * 149);
    EXPECT_NE(first.nCenter, last.nCenter);   // the frames keep their own windows

    // Patient name and series description, joined by a dash. The path name is the scanned folder
    // followed by the same text, so it names no file that was written.
    EXPECT_EQ(doc->GetTitle(), "Doe^Jane - Axial");
    EXPECT_EQ(doc->GetPathName(), model.GetFolder() + "Doe^Jane - Axial");
    EXPECT_EQ(doc->GetThumbnails().size(), 50u);

    // Copied without the whole DICOMDIR: one patient, study and series, nowhere to go.
    for (int id = 33485; id <= 33496; ++id)
        EXPECT_FALSE(Enabled(*doc, id)) << id;
    // View DICOMDIR comes from the media dialogs, which this program does not register.
    EXPECT_FALSE(doc->Commands().HasCommandHandler(33484));
    Dispose(doc);
}

// The instance numbers run 4, 3, 2, 1 over T0 to T3, so the files sort as T3, T2, T1, T0. Types
// handed out by position in the sorted list would give T0's record the type of T3.
TEST(DocumentSeries, RecordsWithoutImageTypeLearnEachTheirOwnFilesType)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    QJsonArray files;
    // Instance numbers against the names, so the files sort away from their records.
    const char* const types[] = {"ORIGINAL\\PRIMARY\\AXIAL", "DERIVED\\SECONDARY\\MPR", "ORIGINAL\\PRIMARY\\LOCALIZER",
                                 "DERIVED\\PRIMARY\\REFORMATTED"};
    for (int i = 0; i < 4; ++i)
        files.append(File(QString("T%1.dcm").arg(i), {{"instance", 4 - i}, {"imagetype", types[i]}}));
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    // Points into the model, which keeps ownership. Blanking the types here changes what the load
    // below starts from.
    CDicomDirSeries* scanned = model.m_patients[0]->m_studies[0]->m_series[0];
    ASSERT_EQ(scanned->GetImageCount(), 4u);
    for (size_t k = 0; k < 4; ++k)
        scanned->SetImageType(k, QString());
    Scope scope;
    MCImageSet set;
    ASSERT_TRUE(set.LoadFromDicomDir(model, 0, 0, 0, false));
    // The series is taken from the image set's own directory, not from the scanned model, because
    // that is where the learned types are expected.
    const CDicomDirSeries* series = set.m_DicomDir.GetSelectedSeries();
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->GetImageCount(), 4u);
    // Each record's file is read again on its own and its type compared with the record's, so the
    // check holds whatever order the records are in. The test for emptiness rules out a match of
    // two blanks.
    for (size_t k = 0; k < 4; ++k) {
        const QString path = series->GetImage(k)->GetFullPath();
        CDicomHeader header;
        ASSERT_TRUE(header.ReadHeaderOnly(path));
        EXPECT_EQ(series->GetImageType(k), header.GetImageType()) << path.toStdString();
        EXPECT_FALSE(series->GetImageType(k).isEmpty());
    }
}

// Files are removed after the scan, so the model still lists ten records while the disk has fewer.
// Three missing files cost three frames and one message; with all ten missing the load returns 0.
TEST(DocumentSeries, MissingFilesAreCountedAndAllMissingClosesTheNewDocument)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    QJsonArray files;
    for (int i = 0; i < 10; ++i)
        files.append(File(QString("IM%1").arg(i), {{"instance", i + 1}}));
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    for (int i : {1, 4, 8})
        ASSERT_TRUE(QFile::remove(dir.file(QString("IM%1").arg(i))));
    Scope scope;
    QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
    ASSERT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
    EXPECT_EQ(doc->m_ImageSet.GetFrameCount(), 7u);
    // Comparing the whole list shows that the three missing files share a single message. The
    // trailing blanks belong to the text.
    EXPECT_EQ(scope.host.messages, QStringList{"3 file(s) not found    "});
    Dispose(doc);

    // Three of the files are already gone, so remove() returns false for them and its result is
    // not checked.
    for (int i = 0; i < 10; ++i)
        QFile::remove(dir.file(QString("IM%1").arg(i)));
    // Without this the first load's message would still be in the list compared below.
    scope.host.messages.clear();
    doc = new CVarloDICOMDoc;
    EXPECT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 0);
    EXPECT_EQ(scope.host.messages, QStringList{"DICOM file(s) not found.    "});
    // The document closes through a deferred deletion, which does not happen until these events
    // are delivered; the QPointer would still be set without this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(doc.isNull()) << "a document left without frames closes itself";
    Dispose(doc);
}

// Twelve files are loaded three times. Cancelling at the first or sixth pump falls into the
// reading of files, at the sixteenth into the making of frames, since reading is expected to have
// used up its pumps by then.
TEST(DocumentSeries, CancelInTheWaitDialogStopsTheLoadAndClosesTheDocument)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    QJsonArray files;
    for (int i = 0; i < 12; ++i)
        files.append(File(QString("IM%1").arg(i), {{"instance", i + 1}}));
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    for (int cancelAfter : {0, 5, 15}) {   // while reading the files, and while making frames
        // A new scope for each round starts the pump count at zero and the message list empty, so
        // cancelAfter means the same in all three.
        Scope scope;
        MCDlgWaitForDICOMDIR dialog;
        ASSERT_TRUE(dialog.Create());
        scope.host.dialog = &dialog;
        scope.host.cancelAfter = cancelAfter;
        QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
        EXPECT_EQ(doc->LoadSeries(model, 0, 0, 0, &dialog, true), 0) << cancelAfter;
        // A cancelled load returns 0 like one without files, but it must stay silent: the user
        // asked for it.
        EXPECT_TRUE(scope.host.messages.isEmpty());
        // The load reported through the dialog's second text, up to the step it stopped at.
        EXPECT_TRUE(dialog.m_strText2.startsWith(cancelAfter < 12 ? "Open File" : "Create Images..."))
            << dialog.m_strText2.toStdString();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(doc.isNull()) << cancelAfter;
        Dispose(doc);
        dialog.DestroyWindow();
    }
}

// The series differ in what they offer for a title: a blank series description falls back to the
// study's, two blank ones leave the patient's name, and a single image gives its file name.
TEST(DocumentSeries, TitlesAndPathNamesFromPatientText)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    // Leading dots, a slash, a tab and characters that Windows forbids in file names, so that an
    // unfiltered title would change the folder or make an unusable name.
    const QString hostile = "..Evil/Na\tme:<x>*?|\"";
    QJsonArray files;
    // Series 1: two images, hostile name, description of spaces: the study description follows.
    files.append(File("A1", {{"instance", 1}, {"patient", hostile}, {"pid", "X"}, {"desc", "   "},
                             {"studydesc", "Chest/Abdomen"}}));
    files.append(File("A2", {{"instance", 2}, {"patient", hostile}, {"pid", "X"}, {"desc", "   "},
                             {"studydesc", "Chest/Abdomen"}}));
    // Series 2: two images, blank descriptions: the patient's name alone.
    files.append(File("B1", {{"instance", 1}, {"series", "1.2.3.1.2"}, {"seriesno", 2}, {"desc", ""},
                             {"studydesc", ""}}));
    files.append(File("B2", {{"instance", 2}, {"series", "1.2.3.1.2"}, {"seriesno", 2}, {"desc", ""},
                             {"studydesc", ""}}));
    // Series 3: one image: its file name.
    files.append(File("C1", {{"instance", 1}, {"series", "1.2.3.1.3"}, {"seriesno", 3}}));
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    const QString root = model.GetFolder();

    // Patient, study and series index of the patient's series with that many images.
    auto find = [&model](const QString& patient, size_t images) {
        // Looks for the name first and then for the image count, and returns the first match. The
        // count matters for Doe^Jane, who has one series of two images and one of a single image.
        for (size_t p = 0; p < model.m_patients.size(); ++p) {
            const CDicomDirPatient* pat = model.m_patients[p];
            if (pat->GetPatientName() != patient)
                continue;
            for (size_t st = 0; st < pat->m_studies.size(); ++st)
                for (size_t r = 0; r < pat->m_studies[st]->m_series.size(); ++r)
                    if (pat->m_studies[st]->m_series[r]->GetImageCount() == images)
                        return std::array<size_t, 3>{p, st, r};
        }
        ADD_FAILURE() << "no series of " << patient.toStdString();
        return std::array<size_t, 3>{0, 0, 0};
    };
    Scope scope;
    const struct {
        QString patient;
        QString title;
    } cases[] = {
        {hostile, SafeNameComponent(hostile + " - Chest/Abdomen", 128)},
        {"Doe^Jane", "Doe^Jane"},
    };
    for (const auto& c : cases) {
        const auto at = find(c.patient, 2);
        QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
        ASSERT_EQ(doc->LoadSeries(model, at[0], at[1], at[2], nullptr, true), 1);
        EXPECT_EQ(doc->GetTitle(), c.title);
        // The folder is cut off before the forbidden characters are looked for, because its own
        // separators are legitimate.
        const QString tail = doc->GetPathName().mid(root.size());
        EXPECT_TRUE(doc->GetPathName().startsWith(root));
        for (QChar bad : QStringLiteral("\\/:<>*\"?|\t"))
            EXPECT_FALSE(tail.contains(bad)) << tail.toStdString();
        EXPECT_FALSE(tail.startsWith('.'));
        Dispose(doc);
    }
    // The expected title was built with SafeNameComponent, so matching it proves little if that
    // function lets something through. These checks look at its result directly.
    EXPECT_FALSE(cases[0].title.contains('/'));
    EXPECT_FALSE(cases[0].title.startsWith('.'));

    // One image: the title is its relative file name; a path name already set stays.
    const auto single = find("Doe^Jane", 1);
    QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
    // Set before the load, to show that a path name is derived only while there is none.
    doc->SetPathName("/kept/path");
    ASSERT_EQ(doc->LoadSeries(model, single[0], single[1], single[2], nullptr, true), 1);
    EXPECT_EQ(doc->GetTitle(), "C1");
    EXPECT_EQ(doc->GetPathName(), "/kept/path");
    Dispose(doc);
}

namespace {

// Four patients; patient 2 has two studies, its first study three series (one of one image).
QJsonArray NavigationFiles()
{
    QJsonArray files;
    // Raised for each file over all the calls, so the 14 files get the distinct pixel values 101
    // to 114.
    int n = 0;
    auto add = [&](int patient, int study, int series, int images) {
        for (int i = 0; i < images; ++i)
            files.append(File(QString("P%1/S%2/R%3/I%4").arg(patient).arg(study).arg(series).arg(i),
                              {{"patient", QString("PAT%1^X").arg(patient)},
                               {"pid", QString("ID%1").arg(patient)},
                               {"study", QString("1.2.%1.%2").arg(patient + 1).arg(study + 1)},
                               {"series", QString("1.2.%1.%2.%3").arg(patient + 1).arg(study + 1).arg(series + 1)},
                               {"seriesno", series + 1},
                               {"desc", QString("SER%1").arg(series + 1)},
                               {"instance", i + 1},
                               {"value", 100 + ++n}}));
    };
    add(0, 0, 0, 2);
    add(1, 0, 0, 2);
    add(2, 0, 0, 2);
    add(2, 0, 1, 1);
    add(2, 0, 2, 3);
    add(2, 1, 0, 2);
    add(3, 0, 0, 2);
    return files;
}

}  // namespace

TEST(DocumentSeries, NavigatesADicomDirWrittenByDcmmkdir)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir dir;
    ASSERT_TRUE(WriteFiles(dir.path(), NavigationFiles()));
    // The options make dcmmkdir search the folder with its subfolders and write the result to the
    // named DICOMDIR.
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    CDicomDir model;
    model.LoadFile(dir.path(), "DICOMDIR");
    ASSERT_EQ(model.m_patients.size(), 4u);
    // The patients' positions as dcmmkdir stored them.
    int index[4] = {-1, -1, -1, -1};
    // The digit in the name, the 2 in PAT2^X, tells which patient was made, and the array maps it
    // to the position in the model. Positions are what LoadSeries and the commands work with.
    for (size_t p = 0; p < 4; ++p)
        index[model.m_patients[p]->GetPatientName().mid(3, 1).toInt()] = int(p);
    const size_t p2 = size_t(index[2]);
    ASSERT_EQ(model.m_patients[p2]->m_studies.size(), 2u);

    Scope scope;
    QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
    // A position in the model, not the number in a patient's name; the same goes for the literal
    // patient indexes in the expected results below.
    const size_t last = 3;
    ASSERT_EQ(doc->LoadSeries(model, last, 0, 0, nullptr, true), 1);
    MCImageSet& set = doc->m_ImageSet;
    // Reads the image set's current indexes at each call, so it follows the document through all
    // the steps. It refers to the document's member and must not be used after Dispose.
    auto at = [&set] { return std::array<uint64_t, 3>{set.m_nPatientIndex, set.m_nStudyIndex, set.m_nSeriesIndex}; };
    // On the last patient First and Previous are available, Next and Last are not.
    EXPECT_TRUE(Enabled(*doc, 33485));
    EXPECT_TRUE(Enabled(*doc, 33486));
    EXPECT_FALSE(Enabled(*doc, 33487));
    EXPECT_FALSE(Enabled(*doc, 33488));
    EXPECT_FALSE(doc->Commands().HasCommandHandler(33484));

    // Previous Patient on patient 3 opens the first series of patient 2.
    ASSERT_TRUE(doc->Commands().OnCommand(33486));
    // A change of patient starts at the first study and series, whatever was shown before.
    EXPECT_EQ(at(), (std::array<uint64_t, 3>{2, 0, 0}));
    EXPECT_TRUE(doc->GetTitle().startsWith(model.m_patients[2]->GetPatientName())) << doc->GetTitle().toStdString();
    EXPECT_EQ(doc->GetPathName().left(model.GetFolder().size()), model.GetFolder());

    // Patient 2: the study made with three series (S0) and the other one (S1).
    size_t s3 = 0;
    // Stops at the study with three series and has no bound of its own, so the files must include
    // such a study. As two studies were asserted above, 1 minus its index is the other one.
    while (model.m_patients[p2]->m_studies[s3]->m_series.size() != 3)
        ++s3;
    const size_t s1 = 1 - s3;
    using Pos = std::array<uint64_t, 3>;
    ASSERT_TRUE(doc->OpenDicomDirSeries(p2, s3, 0));
    // The steps build on each other: each starts where the one before it ended, so rows cannot be
    // reordered or removed without changing the expected positions that follow.
    const struct {
        int command;
        bool enabled;
        Pos after;
    } seriesSteps[] = {
        {33495, true, {p2, s3, 1}},    // Next Series
        {33496, true, {p2, s3, 2}},    // Last Series
        {33495, false, {p2, s3, 2}},   // Next Series on the last: disabled, no wrap into the next study
        {33494, true, {p2, s3, 1}},    // Previous Series
        {33493, true, {p2, s3, 0}},    // First Series
        {33493, false, {p2, s3, 0}},   // First Series on the first: nothing
    };
    for (const auto& s : seriesSteps) {
        EXPECT_EQ(Enabled(*doc, s.command), s.enabled) << s.command;
        // The command is sent even when it is disabled, which shows that the handler itself holds
        // its position and does not depend on the menu state.
        doc->Commands().OnCommand(s.command);
        EXPECT_EQ(at(), s.after) << s.command;
    }
    // The study steps use plain positions 0 and 1, so they hold whichever of the two studies was
    // stored first.
    ASSERT_TRUE(doc->OpenDicomDirSeries(p2, 0, 0));
    const struct {
        int command;
        Pos after;
    } studySteps[] = {
        {33491, {p2, 1, 0}},   // Next Study
        {33491, {p2, 1, 0}},   // Next Study on the last study: nothing
        {33490, {p2, 0, 0}},   // Previous Study
        {33492, {p2, 1, 0}},   // Last Study
        {33489, {p2, 0, 0}},   // First Study
        {33488, {3, 0, 0}},    // Last Patient
        {33485, {0, 0, 0}},    // First Patient
        {33486, {0, 0, 0}},    // Previous Patient on patient 0: nothing
        {33487, {1, 0, 0}},    // Next Patient
    };
    for (const auto& s : studySteps) {
        doc->Commands().OnCommand(s.command);
        EXPECT_EQ(at(), s.after) << s.command;
        // The position alone could change without images; a frame count above zero shows that the
        // series was really loaded.
        EXPECT_GT(set.GetFrameCount(), 0u);
    }
    ASSERT_TRUE(doc->OpenDicomDirSeries(0, 0, 0));
    // At the very first position the First and Previous commands of patient, study and series are
    // all off. The twelve numbers run in fours: 33485 to 33488 for patients, 33489 to 33492 for
    // studies, 33493 to 33496 for series.
    for (int id : {33485, 33486, 33489, 33490, 33493, 33494})
        EXPECT_FALSE(Enabled(*doc, id)) << id;

    // One-image series: the relative file name is the title.
    ASSERT_TRUE(doc->OpenDicomDirSeries(p2, s3, 1));
    EXPECT_EQ(doc->GetTitle(), QString("P2/S0/R1/I0"));

    // A series whose files are gone: the message, and the document keeps the series it shows.
    ASSERT_TRUE(doc->OpenDicomDirSeries(p2, s3, 2));
    // Kept for the comparison after the failed load, together with the position and the three
    // frames.
    const QString shownTitle = doc->GetTitle();
    for (const char* name : {"P2/S1/R0/I0", "P2/S1/R0/I1"})
        ASSERT_TRUE(QFile::remove(dir.file(name)));
    scope.host.messages.clear();
    // Unlike a new document, which closes when its files are missing, one that already shows a
    // series reports the error and stays as it was.
    EXPECT_FALSE(doc->OpenDicomDirSeries(p2, s1, 0));
    EXPECT_EQ(scope.host.messages, QStringList{"DICOM file(s) not found.    "});
    EXPECT_EQ(at(), (Pos{p2, s3, 2}));
    EXPECT_EQ(set.GetFrameCount(), 3u);
    EXPECT_EQ(doc->GetTitle(), shownTitle);
    Dispose(doc);
}

namespace {

// Collects files that leave patient and study at the writer's defaults, so they all fall into one
// study. Series, frame of reference and image type are what the scout search is tested on.
struct StudyFiles {
    QJsonArray files;
    void Add(const QString& path, const QString& series, int seriesNo, const QString& desc, const QString& frameRef,
             const QString& modality, int instance, const QString& imageType = "ORIGINAL\\PRIMARY\\AXIAL")
    {
        files.append(File(path, {{"series", series},
                                 {"seriesno", seriesNo},
                                 {"desc", desc},
                                 {"frameref", frameRef},
                                 {"modality", modality},
                                 {"instance", instance},
                                 {"imagetype", imageType}}));
    }
};

// Returns the position of a series in the first study, as scan order need not follow the series
// numbers. If there is none, a failure is recorded and 0 returned.
size_t SeriesByNumber(const CDicomDir& model, const QString& number)
{
    const CDicomDirStudy* study = model.m_patients.at(0)->m_studies.at(0);
    for (size_t r = 0; r < study->m_series.size(); ++r)
        if (study->m_series[r]->GetSeriesNumber() == number)
            return r;
    ADD_FAILURE() << "no series " << number.toStdString();
    return 0;
}

// A dash for a null pointer keeps the comparison from crashing and shows an empty slot plainly in
// the failure text.
QString ScoutName(const CDicomFile* f) { return f ? QFileInfo(f->GetFilePath()).fileName() : QString("-"); }

}  // namespace

TEST(DocumentSeries, ScoutsComeFromALocalizerSeriesOfTheStudy)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir ct, mr;
    StudyFiles c;
    c.Add("AX1", "1.2.3.1.1", 1, "Axial", "1.2.3.901", "CT", 1);
    c.Add("AX2", "1.2.3.1.1", 1, "Axial", "1.2.3.901", "CT", 2);
    c.Add("SC1", "1.2.3.1.2", 2, "SCOUT views", "1.2.3.902", "CT", 1);   // other frame of reference
    c.Add("SC2", "1.2.3.1.2", 2, "SCOUT views", "1.2.3.901", "CT", 2);
    c.Add("SC3", "1.2.3.1.2", 2, "SCOUT views", "1.2.3.901", "CT", 3);
    ASSERT_TRUE(WriteFiles(ct.path(), c.files));
    CDicomDir ctModel;
    ASSERT_TRUE(ctModel.ScanFolder(ct.path(), false, QString(), false));

    Scope scope;
    MCImageSet set;
    // The final true asks for a localizer search. SC1 lies in another frame of reference and is
    // passed over, so SC2, the first image that shares the axial series' frame, becomes the scout.
    ASSERT_TRUE(set.LoadFromDicomDir(ctModel, 0, 0, SeriesByNumber(ctModel, "1"), true));
    EXPECT_EQ(ScoutName(set.m_pScout), "SC2");
    EXPECT_NE(set.m_pScoutFrame, nullptr);
    // The localizer series itself, "scout" in any capitals, looks for no other.
    ASSERT_TRUE(set.LoadFromDicomDir(ctModel, 0, 0, SeriesByNumber(ctModel, "2"), true));
    // The same image set is loaded again, so this also shows that the scout of the earlier load is
    // cleared.
    EXPECT_EQ(set.m_pScout, nullptr);

    StudyFiles m;
    for (int i = 1; i <= 2; ++i)
        m.Add(QString("MR%1").arg(i), "1.2.3.1.1", 1, "T2 tse", "1.2.3.903", "MR", i);
    // A localizer series with only two images in the frame of reference, then one with three;
    // its description is empty, so its first image's type tells.
    m.Add("LA1", "1.2.3.1.5", 5, "Survey LOCALIZER", "1.2.3.903", "MR", 1);
    m.Add("LA2", "1.2.3.1.5", 5, "Survey LOCALIZER", "1.2.3.904", "MR", 2);
    m.Add("LA3", "1.2.3.1.5", 5, "Survey LOCALIZER", "1.2.3.903", "MR", 3);
    for (int i = 1; i <= 4; ++i)
        m.Add(QString("LB%1").arg(i), "1.2.3.1.6", 6, "", "1.2.3.903", "MR", i, "ORIGINAL\\PRIMARY\\TOPOGRAM");
    ASSERT_TRUE(WriteFiles(mr.path(), m.files));
    CDicomDir mrModel;
    ASSERT_TRUE(mrModel.ScanFolder(mr.path(), false, QString(), false));
    MCImageSet mrSet;
    // An MR series wants three scouts. Series 5 offers just LA1 and LA3 in the right frame of
    // reference, so the search goes on to series 6, where the first three of four matching images
    // are taken.
    ASSERT_TRUE(mrSet.LoadFromDicomDir(mrModel, 0, 0, SeriesByNumber(mrModel, "1"), true));
    EXPECT_EQ(ScoutName(mrSet.m_pScouts[0]), "LB1");
    EXPECT_EQ(ScoutName(mrSet.m_pScouts[1]), "LB2");
    EXPECT_EQ(ScoutName(mrSet.m_pScouts[2]), "LB3");

    // Straight through LoadLocalizer: two matches fill two slots and report false.
    MCImageSet partial;
    // Loaded without the search, so the slots are empty when LoadLocalizer is called directly.
    ASSERT_TRUE(partial.LoadFromDicomDir(mrModel, 0, 0, SeriesByNumber(mrModel, "1"), false));
    CDicomDirSeries* first = mrModel.m_patients[0]->m_studies[0]->GetSeries(SeriesByNumber(mrModel, "5"));
    EXPECT_FALSE(partial.LoadLocalizer(first));
    // Matches are packed from slot 0 on: LA3 moves into slot 1 although it is the third image of
    // its series.
    EXPECT_EQ(ScoutName(partial.m_pScouts[0]), "LA1");
    EXPECT_EQ(ScoutName(partial.m_pScouts[1]), "LA3");
    EXPECT_EQ(partial.m_pScouts[2], nullptr);
    EXPECT_FALSE(partial.LoadLocalizer(nullptr));

    // Out-of-range slots change nothing and do not take the file.
    auto* stray = new CDicomFile;
    // The slots are 0 to 2, so 3 is the first value outside. The file still belongs to the test
    // afterwards, and the delete below would free it twice if a slot had taken it.
    for (uint32_t bad : {3u, 255u})
        partial.SetScoutAt(stray, bad);
    EXPECT_EQ(ScoutName(partial.m_pScouts[0]), "LA1");
    delete stray;
}

// The files are written as MONOCHROME2 with one sample of 16 bits. The common header and both file
// headers must change to three samples of 8 bits, while the copy of the common header keeps the
// original description.
TEST(DocumentSeries, HeadersTurnRgb)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    ASSERT_TRUE(WriteFiles(dir.path(), {File("A", {{"instance", 1}}), File("B", {{"instance", 2}})}));
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    MCImageSet set;
    ASSERT_TRUE(set.LoadFromDicomDir(model, 0, 0, 0, false));
    set.SetHeadersToRgb();
    for (const CDicomFile* h : {set.m_pCommonHeader, set.m_FileHeaders[0], set.m_FileHeaders[1]}) {
        EXPECT_EQ(Text(h, 0x0028, 0x0004), "RGB");
        EXPECT_EQ(h->FindTag(0x0028, 0x0002)->GetIntValue(), 3);
        EXPECT_EQ(h->FindTag(0x0028, 0x0100)->GetIntValue(), 8);
    }
    EXPECT_EQ(Text(set.m_pCommonHeaderCopy, 0x0028, 0x0004), "MONOCHROME2");
}

// A CT document takes the chosen file as its single scout after one dialog; an MR document shows a
// second dialog that asks which of its panes the scout is for.
TEST(DocumentSeries, OpenScoutFileOnCtAndMrDocuments)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    ASSERT_TRUE(WriteFiles(dir.path(), {File("CT1", {{"instance", 1}}), File("CT2", {{"instance", 2}}),
                                        File("MR1", {{"instance", 1}, {"modality", "MR"}, {"series", "1.2.3.1.7"}}),
                                        File("SCOUT", {{"instance", 1}, {"series", "1.2.3.1.8"}})}));
    ASSERT_TRUE(WriteFileBytes(dir.file("notdicom.txt"), "plain text, not DICOM"));
    Scope scope;

    QPointer<CVarloDICOMDoc> ct = new CVarloDICOMDoc;
    EXPECT_FALSE(Enabled(*ct, 33515));   // no document data yet
    ASSERT_TRUE(ct->OnOpenDocument(dir.file("CT1")));
    EXPECT_TRUE(Enabled(*ct, 33515));
    {
        // The driver has to exist before the command is sent, because the command does not return
        // until its dialogs are closed. Its steps are given in the order the dialogs appear.
        ModalDriver driver({ChooseFile(dir.file("SCOUT"))});
        ct->Commands().OnCommand(33515);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(ScoutName(ct->m_ImageSet.m_pScout), "SCOUT");
    {
        ModalDriver driver({ChooseFile(dir.file("notdicom.txt"))});
        ct->Commands().OnCommand(33515);
        EXPECT_TRUE(driver.Done());
    }
    // This message goes through the document's message handler, not the image set's host, so it is
    // looked for in the scope's own list.
    EXPECT_EQ(scope.shown, QStringList{"Unknown file format   "});
    EXPECT_EQ(ScoutName(ct->m_ImageSet.m_pScout), "SCOUT") << "the previous scout stays";
    Dispose(ct);

    QPointer<CVarloDICOMDoc> mr = new CVarloDICOMDoc;
    ASSERT_TRUE(mr->OnOpenDocument(dir.file("MR1")));
    {
        ModalDriver driver({ChooseFile(dir.file("SCOUT")), [](QWidget* w) {
                                auto* pick = qobject_cast<MCDlgOpenScout*>(w);
                                ASSERT_NE(pick, nullptr);
                                // The first pane is preselected. The step picks the second one, so
                                // that a scout in slot 1 proves the choice was used and not the
                                // default.
                                EXPECT_TRUE(pick->GetButton(0)->isChecked());
                                pick->GetButton(1)->setChecked(true);
                                static_cast<QDialog*>(pick)->accept();
                            }});
        mr->Commands().OnCommand(33515);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(mr->m_ImageSet.m_pScouts[0], nullptr);
    EXPECT_EQ(ScoutName(mr->m_ImageSet.m_pScouts[1]), "SCOUT");
    {   // Cancel in the pane dialog: nothing is opened.
        ModalDriver driver({ChooseFile(dir.file("CT2")), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }});
        mr->Commands().OnCommand(33515);
        EXPECT_TRUE(driver.Done());
    }
    // CT2 was already chosen in the file dialog when the pane dialog was rejected. Slot 0 is where
    // the preselected pane would have put it.
    EXPECT_EQ(mr->m_ImageSet.m_pScouts[0], nullptr);
    EXPECT_EQ(mr->m_ImageSet.m_pScouts[2], nullptr);
    Dispose(mr);
}

TEST(DocumentSeries, FileIdsLeavingTheDicomDirFolderAreNotRead)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    ScratchDir outer;
    // The file set lies one level down, so that a parent reference from it leads to a folder the
    // test controls.
    const QString root = outer.file("MEDIA");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(WriteFiles(root, {File("IMG/I1", {{"instance", 1}}), File("IMG/I2", {{"instance", 2}}),
                                  File("IMG/I3", {{"instance", 3}})}));
    // A DICOM file of the same series beside the file set, not in it.
    ASSERT_TRUE(WriteFiles(outer.path(), {File("OUTSIDE", {{"instance", 4}, {"value", 999}})}));
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", root, "+D", root + "/DICOMDIR"});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    // The second image record is pointed out of the folder by pydicom.
    const ToolResult patch = RunPython(R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
images = [r for r in ds.DirectoryRecordSequence if r.DirectoryRecordType == 'IMAGE']
images[1].ReferencedFileID = ['..', 'OUTSIDE']
ds.save_as(sys.argv[1])
)PY", {root + "/DICOMDIR"});
    // Fatal, since with an unpatched DICOMDIR the series would simply load its three images and
    // the test would say nothing about the folder limit.
    ASSERT_EQ(patch.exitCode, 0) << patch.err.constData();
    CDicomDir model;
    model.LoadFile(root, "DICOMDIR");
    Scope scope;
    QPointer<CVarloDICOMDoc> doc = new CVarloDICOMDoc;
    // The load still succeeds: one unacceptable record drops its image and leaves the rest of the
    // series usable.
    ASSERT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
    // Two of three records remain. OUTSIDE exists, is valid DICOM and has the same series UID, so
    // it is left out for where it lies and not because it is missing or foreign.
    EXPECT_EQ(doc->m_ImageSet.GetFileCount(), 2u);
    // The slash is part of the prefix; without it a neighbouring folder whose name merely begins
    // with MEDIA would pass as well.
    for (const CDicomFile* f : doc->m_ImageSet.m_FileHeaders)
        EXPECT_TRUE(f->GetFilePath().startsWith(root + '/')) << f->GetFilePath().toStdString();
    EXPECT_TRUE(doc->GetPathName().startsWith(root + '/'));
    Dispose(doc);
}
