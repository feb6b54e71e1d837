/*
 * Turns a list of FileSpec values into DICOM image files by running a pydicom script. WriteFiles
 * packs each spec into one argument with its fields joined by '|', and the script splits it again
 * in the same order, so both sides have to change together.
 */
#include "mediafixtures.h"

namespace mediatest {

namespace {
// Each argument must split into exactly twelve fields, or the unpacking raises an error and ends
// the run. Python salts hash() of a string per process by default, so the SOP Instance UIDs can
// differ between runs and tests should not expect fixed values. Any modality but CT gets the MR
// storage class.
const char* const kWriter = R"PY(
import sys, os
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for spec in sys.argv[2:]:
    (path, pn, pid, stuid, seuid, seno, inst, rows, cols, mod, thick, desc) = spec.split('|')
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2' if mod == 'CT' else '1.2.840.10008.5.1.4.1.1.4'
    ds.file_meta.MediaStorageSOPInstanceUID = seuid + '.' + inst + '.' + str(abs(hash(path)) % 100000)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SpecificCharacterSet = 'ISO_IR 100'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.StudyDate = '20240102'
    ds.StudyTime = '101010'
    ds.AccessionNumber = 'A1'
    ds.Modality = mod
    ds.StudyDescription = desc
    ds.SeriesDescription = 'S' + seno
    ds.PatientName = pn
    ds.PatientID = pid
    ds.PatientBirthDate = '19700101'
    ds.PatientSex = 'M'
    ds.StudyInstanceUID = stuid
    ds.SeriesInstanceUID = seuid
    ds.StudyID = '7'
    ds.SeriesNumber = seno
    ds.InstanceNumber = inst
    if thick:
        ds.SliceThickness = thick
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = int(rows)
    ds.Columns = int(cols)
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.PixelData = (np.arange(int(rows) * int(cols), dtype=np.uint16) % 4096).tobytes()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    full = os.path.join(folder, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    ds.save_as(full, write_like_original=False)
)PY";
}  // namespace

// The script stops at the first file that fails, so files written before it stay in the folder. An
// empty list writes nothing.
bool WriteFiles(const QString& folder, const QList<FileSpec>& files, QString* error)
{
    QStringList args{folder};
    // No field may contain '|'. An empty slice thickness still takes its place between two
    // separators, and the script then leaves the attribute out.
    for (const FileSpec& f : files)
        args << QStringList{f.path, f.patientName, f.patientID, f.studyUID, f.seriesUID, f.seriesNumber,
                            QString::number(f.instance), QString::number(f.rows), QString::number(f.columns),
                            f.modality, f.sliceThickness, f.studyDescription}
                    .join('|');
    const vltest::ToolResult r = vltest::RunPython(kWriter, args);
    // Filled on success too, so it may hold mere warnings; the return value alone tells whether
    // the run failed.
    if (error)
        *error = QString::fromLocal8Bit(r.err);
    return r.exitCode == 0;
}

}  // namespace mediatest
