// A folder scan files together what its records would show alike: names and texts compared as
// decoded under each file's character set and trimmed of their padding, so files that differ
// only so share a patient, study or series, and any other difference keeps them apart.
#include "media/dicomdir.h"
#include "support/testsupport.h"

#include <QDir>
#include <QStringList>

namespace {

// Each file: its character set, patient name and ID, study UID and description, series UID
// and number, instance number. F01 to F09 scan in name order.
const char* const kWrite = R"PY(
import os, sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
SC = '1.2.840.10008.5.1.4.1.1.7'
files = [
    ('F01', 'ISO_IR 100', 'Müller^Hans', 'P1', '1.2.9.1', 'Schädel', '1.2.9.1.1', '1', 2),
    ('F02', 'ISO_IR 192', 'Müller^Hans', 'P1', '1.2.9.1', 'Schädel', '1.2.9.1.1', '1', 3),
    ('F03', 'ISO_IR 100', 'Müller^Hans   ', 'P1', '1.2.9.1', 'Schädel  ', '1.2.9.1.2', '2', 1),
    ('F04', 'ISO_IR 192', 'Muller^Hans', 'P1', '1.2.9.2', 'Schädel', '1.2.9.2.1', '1', 1),
    ('F05', 'ISO_IR 100', 'Müller^Hans', 'P1', '1.2.9.3', 'Schädel', '1.2.9.3.1', '1', 1),
    ('F06', 'ISO_IR 192', 'Müller^Hans', 'P2', '1.2.9.5', 'Schädel', '1.2.9.5.1', '1', 1),
    ('F07', None, 'SMITH^J', 'S1', '1.2.9.4', 'HEAD', '1.2.9.4.1', '1', 1),
    ('F08', None, 'SMITH^J  ', 'S1 ', '1.2.9.4', 'HEAD  ', '1.2.9.4.1', '1', 2),
    ('F09', 'ISO_IR 100', 'Müller^Hans', 'P1', '1.2.9.1', 'Schädel', '1.2.9.1.1', '1', 1),
]
for n, (name, charset, pn, pid, study, desc, series, number, instance) in enumerate(files):
    uid = '1.2.9.99.%d' % (n + 1)
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = SC
    ds.file_meta.MediaStorageSOPInstanceUID = uid
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.is_little_endian, ds.is_implicit_VR = True, False
    if charset:
        ds.SpecificCharacterSet = charset
    ds.SOPClassUID, ds.SOPInstanceUID = SC, uid
    ds.PatientName, ds.PatientID = pn, pid
    ds.StudyInstanceUID, ds.StudyDescription, ds.StudyDate, ds.StudyID = study, desc, '20240102', '1'
    ds.SeriesInstanceUID, ds.SeriesNumber, ds.InstanceNumber, ds.Modality = series, number, instance, 'OT'
    ds.SamplesPerPixel, ds.PhotometricInterpretation, ds.Rows, ds.Columns = 1, 'MONOCHROME2', 2, 2
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
    ds.PixelData = bytes(4)
    ds.save_as(os.path.join(sys.argv[1], name), write_like_original=False)
)PY";

// The saved DICOMDIR's records as pydicom reads them, one line each, in stored order.
const char* const kRecords = R"PY(
import sys
import pydicom
for r in pydicom.dcmread(sys.argv[1]).DirectoryRecordSequence:
    kind = r.DirectoryRecordType
    if kind == 'PATIENT':
        print('PATIENT', str(r.PatientName), r.PatientID)
    elif kind == 'STUDY':
        print('STUDY', r.StudyInstanceUID, r.get('StudyDescription', ''))
    elif kind == 'SERIES':
        print('SERIES', r.SeriesInstanceUID, r.SeriesNumber)
    else:
        fid = r.ReferencedFileID
        print(kind, '/'.join([fid] if isinstance(fid, str) else list(fid)))
)PY";

// Lists the tree depth first, one line per record, in the same format that kRecords prints. One
// expected list can therefore check both the tree in memory and the saved file.
QStringList Tree(const CDicomDir& dir)
{
    QStringList lines;
    for (const CDicomDirPatient* patient : dir.m_patients) {
        // Blanks are not trimmed here, so padding left in a name or ID would show up as a
        // difference.
        lines << QStringLiteral("PATIENT %1 %2").arg(patient->m_strPatientName, patient->m_strPatientID);
        for (const CDicomDirStudy* study : patient->m_studies) {
            lines << QStringLiteral("STUDY %1 %2").arg(study->m_strStudyInstanceUID, study->m_strStudyDescription);
            for (const CDicomDirSeries* series : study->m_series) {
                lines << QStringLiteral("SERIES %1 %2").arg(series->m_strSeriesInstanceUID, series->m_strSeriesNumber);
                for (size_t i = 0; i < series->m_images.size(); ++i)
                    lines << QStringLiteral("IMAGE ") + series->GetImageFileName(i);
            }
        }
    }
    return lines;
}

}  // namespace

// Scans the nine files into a tree with the size flag on and off, then scans once more, saves, and
// has pydicom read the records back. All three results must match the same list.
TEST(ScanIdentity, FilesDifferingOnlyInCharacterSetOrPaddingShareTheirRecords)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // The script holds non-ASCII names, so its bytes are decoded explicitly as UTF-8 before it is
    // passed on.
    const vltest::ToolResult written = vltest::RunPython(QString::fromUtf8(kWrite), {dir.path()});
    ASSERT_EQ(written.exitCode, 0) << written.err.constData();
    // F01 and F02 store the ü as one byte and as two bytes, yet share a series. F09 is scanned
    // last but comes first there, as images follow their instance numbers 1, 2, 3. F03 differs
    // from F01 by padding and joins the study as a second series. F04 has a plain u and F06
    // another ID, so each is a patient of its own. F05 comes after F04 in the scan but still goes
    // to the first patient.
    const QStringList expected = {
        QStringLiteral("PATIENT Müller^Hans P1"),
        QStringLiteral("STUDY 1.2.9.1 Schädel"),
        QStringLiteral("SERIES 1.2.9.1.1 1"),
        QStringLiteral("IMAGE F09"), QStringLiteral("IMAGE F01"), QStringLiteral("IMAGE F02"),
        QStringLiteral("SERIES 1.2.9.1.2 2"),
        QStringLiteral("IMAGE F03"),
        QStringLiteral("STUDY 1.2.9.3 Schädel"),
        QStringLiteral("SERIES 1.2.9.3.1 1"),
        QStringLiteral("IMAGE F05"),
        QStringLiteral("PATIENT Muller^Hans P1"),
        QStringLiteral("STUDY 1.2.9.2 Schädel"),
        QStringLiteral("SERIES 1.2.9.2.1 1"),
        QStringLiteral("IMAGE F04"),
        QStringLiteral("PATIENT Müller^Hans P2"),
        QStringLiteral("STUDY 1.2.9.5 Schädel"),
        QStringLiteral("SERIES 1.2.9.5.1 1"),
        QStringLiteral("IMAGE F06"),
        QStringLiteral("PATIENT SMITH^J S1"),
        QStringLiteral("STUDY 1.2.9.4 HEAD"),
        QStringLiteral("SERIES 1.2.9.4.1 1"),
        QStringLiteral("IMAGE F07"), QStringLiteral("IMAGE F08"),
    };
    // The fixture images are all 2 by 2, and the same tree is expected under both settings.
    for (const bool sizes : {true, false}) {
        // This is a global that outlives the loop, so it has to be set before each scan.
        g_bUseSizesInDicomDir = sizes;
        CDicomDir scanned;
        ASSERT_TRUE(scanned.ScanFolder(dir.path(), false, QString(), false));
        // Joined into one text, a mismatch prints both whole trees, which shows where a file went
        // astray.
        EXPECT_EQ(Tree(scanned).join(u'\n'), expected.join(u'\n')) << "sizes " << sizes;
    }
    // The last round leaves the flag false. It is set back to true for the scan below and for
    // tests that run later in the same process.
    g_bUseSizesInDicomDir = true;

    // The records written for the tree, as an independent reader sees them.
    CDicomDir scanned;
    // A new object is needed because those in the loop are gone. The folder still holds only the
    // nine fixture files, since nothing has been saved yet.
    ASSERT_TRUE(scanned.ScanFolder(dir.path(), false, QString(), false));
    // Comes after all the scans, so none of them meets the DICOMDIR that this call puts in the
    // folder.
    ASSERT_TRUE(scanned.Save());
    const vltest::ToolResult records = vltest::RunPython(QString::fromUtf8(kRecords), {dir.file("DICOMDIR")});
    ASSERT_EQ(records.exitCode, 0) << records.err.constData();
    // The script prints records in stored order, so this also checks that each parent is written
    // before its children. Skipping empty parts drops the piece after the final newline.
    EXPECT_EQ(QString::fromUtf8(records.out).split(u'\n', Qt::SkipEmptyParts).join(u'\n'), expected.join(u'\n'));
}
