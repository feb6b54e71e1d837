/*
 * Builds DICOM fixtures on disk and brings a real main frame, with a document template behind it,
 * up and down around a test. The writers pass a Python script and its arguments to a child
 * process, and a nonzero exit becomes a test failure as well as a false or empty result. The
 * window functions share one piece of state, the application's document template. ShowMainFrame
 * installs it, OpenShown opens through it, and CloseDocuments drops it before the frame goes.
 */
#include "support/openfixture.h"

#include <QDir>

namespace apptest {

namespace {
// argv: folder, then "path patient study series instance" per image.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for n, entry in enumerate(sys.argv[2:]):
    path, patient, study, series, instance = entry.split()
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.7.%d' % (n + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.PatientName = patient; ds.PatientID = patient[:8]; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'F'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.8.%d.%s' % (len(patient), study)
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'A' + study; ds.StudyID = study
    ds.StudyDescription = 'STUDY' + study
    ds.SeriesInstanceUID = ds.StudyInstanceUID + '.' + series; ds.SeriesNumber = int(series)
    ds.SeriesDescription = 'SER' + series; ds.Modality = 'CT'; ds.InstanceNumber = int(instance)
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = (np.arange(64, dtype=np.uint16) * (n + 1)).tobytes()
    full = os.path.join(folder, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    ds.save_as(full, write_like_original=False)
)PY";

// argv: folder, which must exist because the script does not create it. After its file key, each
// tuple holds the texts in the order of kTwoSeriesRowA and kTwoSeriesRowB, so a change here must
// be made there too. Pixels count up from 100 * s + i, which makes the four images differ: A1
// starts at 0, A2 at 1, B1 at 100 and B2 at 101.
const char* kTwoSeriesWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
series = [('A', 'Alpha^Ann', 'PA-1', 'ACC-A', 'HEAD', '20230405', 'AXIAL', '20230406', '101112'),
          ('B', 'Beta^Bob', 'PB-2', 'ACC-B', 'KNEE', '20220102', 'SAGITTAL', '20220103', '090807')]
for s, (key, name, pid, acc, study, sdate, desc, adate, atime) in enumerate(series):
    for i in range(2):
        ds = Dataset(); ds.file_meta = FileMetaDataset()
        ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
        ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.71.%d.%d' % (s + 1, i + 1)
        ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
        ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
        ds.PatientName = name; ds.PatientID = pid; ds.AccessionNumber = acc
        ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.72.%d' % (s + 1)
        ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.73.%d' % (s + 1)
        ds.StudyDescription = study; ds.StudyDate = sdate; ds.StudyTime = '080000'; ds.StudyID = str(s + 1)
        ds.SeriesDescription = desc; ds.SeriesNumber = s + 1; ds.Modality = 'CT'; ds.InstanceNumber = i + 1
        ds.AcquisitionDate = adate; ds.AcquisitionTime = atime
        ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'; ds.Rows = ds.Columns = 8
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
        ds.PixelData = (np.arange(64, dtype=np.uint16) + 100 * s + i).tobytes()
        ds.save_as(os.path.join(folder, '%s%d.dcm' % (key, i + 1)), write_like_original=False)
)PY";
}  // namespace

bool LoadShown(CMainFrame& frame, const QSize& size)
{
    if (!frame.LoadFrame()) return false;
    frame.resize(size);
    frame.show();
    QApplication::processEvents();
    return true;
}

std::unique_ptr<CMainFrame> ShowMainFrame(const QSize& size)
{
    auto frame = std::make_unique<CMainFrame>();
    if (!LoadShown(*frame, size)) {
        ADD_FAILURE() << "the main frame did not load";
        return nullptr;
    }
    // Installed only once the frame has loaded, so a failed load leaves the application's template
    // as it was.
    theApp.m_pDocTemplate = std::make_unique<MCDocTemplate>(
        MCDocumentFactories{[] { return CVarloDICOMDoc::CreateObject(); }, [] { return new CVarloDICOMView; }, {}});
    return frame;
}

void CloseDocuments(CMainFrame* frame)
{
    theApp.m_pDocTemplate.reset();
    if (frame)
        for (CChildFrame* f : frame->ChildFrames()) f->close();
    // Handles what the closes have posted, so that deletions requested meanwhile are queued before
    // the next line.
    QApplication::processEvents();
    // processEvents leaves deferred deletions pending when no event loop is running, as in a test
    // body, so they are sent explicitly; the null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pointer is null afterwards, so a second call, or one after a failed ShowMainFrame, does no
// harm.
void CloseMainFrame(std::unique_ptr<CMainFrame>& frame)
{
    CloseDocuments(frame.get());
    frame.reset();
}

// Needs the template in place, since it is dereferenced unchecked. The result is null when opening
// gives no document or one of another class.
CVarloDICOMDoc* OpenShown(const QString& path)
{
    auto* doc = qobject_cast<CVarloDICOMDoc*>(theApp.m_pDocTemplate->OpenDocumentFile(path, true));
    QApplication::processEvents();
    return doc;
}

// Compared as text, so the dates and times stay in DICOM's undelimited form. The extern
// declarations in the header give these const lists external linkage.
const QStringList kTwoSeriesRowA = {"Alpha^Ann", "PA-1", "ACC-A", "HEAD", "20230405", "AXIAL", "20230406", "101112"};
const QStringList kTwoSeriesRowB = {"Beta^Bob", "PB-2", "ACC-B", "KNEE", "20220102", "SAGITTAL", "20220103", "090807"};

bool WriteTwoSeries(const QString& folder)
{
    const vltest::ToolResult r = vltest::RunPython(kTwoSeriesWriter, {folder});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// The script splits each entry at white space, so a path in it cannot contain a space, though
// folder can. Missing subfolders are created. Instance UIDs are numbered from 1 in each call, so
// images of two calls share them.
bool WriteImages(const QString& folder, const QStringList& entries)
{
    const vltest::ToolResult r = vltest::RunPython(kWriter, QStringList{folder} + entries);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

QString WriteMedia(const QString& folder, const QString& sub)
{
    const QString root = sub.isEmpty() ? folder : folder + '/' + sub;
    QStringList entries;
    // Series 1 gets one image and series 2 gets two, so 2 x 2 x 3 = 12 entries. The last one for
    // the first patient is "PD/ST2/SE2/I2 Doe^Jane 2 2 2". Path parts stay short, upper case and
    // without extension because a DICOMDIR's file IDs allow only such names. Another patient needs
    // a new initial, or its files would overwrite these.
    for (const char* patient : {"Doe^Jane", "Roe^Rick"})
        for (int study = 1; study <= 2; ++study)
            for (int series = 1; series <= 2; ++series)
                for (int image = 1; image <= (series == 2 ? 2 : 1); ++image)
                    entries << QString("P%1/ST%2/SE%3/I%4 %5 %2 %3 %4")
                                   .arg(QString(patient).left(1))
                                   .arg(study)
                                   .arg(series)
                                   .arg(image)
                                   .arg(patient);
    if (!QDir().mkpath(root) || !WriteImages(root, entries))
        return QString();
    // Searches root recursively and takes the file IDs relative to it, so the DICOMDIR has to lie
    // in root itself for them to resolve.
    const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", root, "+D", root + "/DICOMDIR"});
    EXPECT_EQ(mk.exitCode, 0) << mk.err.constData();
    return mk.exitCode == 0 ? root + "/DICOMDIR" : QString();
}

}  // namespace apptest
