/*
 * Writes small CT images, and whole media with a DICOMDIR, for tests that need real files on disk.
 * Each image is described by one string of five fields separated by spaces, which a pydicom script
 * splits and turns into a file. WriteMedia builds such strings for a fixed tree, passes them to
 * WriteImages and then has dcmmkdir index the result. A failing tool is recorded as a test failure
 * without ending the test, so callers must also check the returned value.
 */
#include "openfixture.h"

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
}  // namespace

bool WriteImages(const QString& folder, const QStringList& entries)
{
    // A field must not contain a space, or the script's split gives the wrong number of parts. SOP
    // Instance UIDs follow the position in the list and start at 1 in every call, so images from
    // two calls share UIDs.
    const vltest::ToolResult r = vltest::RunPython(kWriter, QStringList{folder} + entries);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

QString WriteMedia(const QString& folder, const QString& sub)
{
    // An empty sub puts the media straight into folder.
    const QString root = sub.isEmpty() ? folder : folder + '/' + sub;
    QStringList entries;
    // Series 1 has one image and series 2 has two, so a study has 3 and the two patients with two
    // studies each have 12 in 8 series. The first entry is "PD/ST1/SE1/I1 Doe^Jane 1 1 1". The
    // short upper-case path parts suit the file IDs a DICOMDIR may hold.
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
    // The images must exist by now, as dcmmkdir scans root for them, subfolders included.
    const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", root, "+D", root + "/DICOMDIR"});
    EXPECT_EQ(mk.exitCode, 0) << mk.err.constData();
    return mk.exitCode == 0 ? root + "/DICOMDIR" : QString();
}

}  // namespace apptest
