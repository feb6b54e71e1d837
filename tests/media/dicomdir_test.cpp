// The DICOMDIR model against DICOMDIRs written by dcmmkdir, the same record
// sets stored in another order, and hostile Referenced File IDs.
#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

using namespace mediatest;

namespace {

// Stores the records in the reverse order, or shuffled, rewriting every offset
// so the file stays a valid DICOMDIR; pydicom's FileSet then checks it.
const char* const kReorder = R"PY(
import sys, random, pydicom
from pydicom.fileset import FileSet
path, mode = sys.argv[1], sys.argv[2]
ds = pydicom.dcmread(path)
recs = list(ds.DirectoryRecordSequence)
old = [r.seq_item_tell for r in recs]
order = list(range(len(recs)))
if mode == 'reverse':
    order.reverse()
else:
    random.Random(7).shuffle(order)
links = [(r.OffsetOfTheNextDirectoryRecord, r.OffsetOfReferencedLowerLevelDirectoryEntity) for r in recs]
roots = (ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity, ds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity)
for r in recs:
    r.OffsetOfTheNextDirectoryRecord = 0
    r.OffsetOfReferencedLowerLevelDirectoryEntity = 0
ds.DirectoryRecordSequence = pydicom.sequence.Sequence([recs[i] for i in order])
ds.save_as(path, write_like_original=True)
back = pydicom.dcmread(path)
new = {old[order[k]]: r.seq_item_tell for k, r in enumerate(back.DirectoryRecordSequence)}
m = lambda v: new.get(v, 0) if v else 0
for i, r in enumerate(recs):
    r.OffsetOfTheNextDirectoryRecord = m(links[i][0])
    r.OffsetOfReferencedLowerLevelDirectoryEntity = m(links[i][1])
ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity = m(roots[0])
ds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity = m(roots[1])
ds.save_as(path, write_like_original=True)
fs = FileSet(pydicom.dcmread(path))
print(len(fs))
)PY";

// What pydicom's FileSet (which follows the offsets) finds: one line per
// image "patient|studyUID|seriesUID|fileID".
const char* const kListFileSet = R"PY(
import sys, pydicom
from pydicom.fileset import FileSet
fs = FileSet(pydicom.dcmread(sys.argv[1]))
for inst in fs:
    print('%s|%s|%s|%s' % (inst.PatientID, inst.StudyInstanceUID, inst.SeriesInstanceUID, '\\'.join(inst.ReferencedFileID if not isinstance(inst.ReferencedFileID, str) else [inst.ReferencedFileID])))
)PY";

// Flattens the tree to one "patient|study|series|fileID" line per image, in the format
// kListFileSet prints, so both sides compare as plain sets. The model keeps names with '/', the
// peer joins ID components with a backslash, hence the replace. A set hides order and duplicates,
// so callers also check CountImages().
QSet<QString> TreeLines(const CDicomDir& dir)
{
    QSet<QString> lines;
    for (const CDicomDirPatient* p : dir.m_patients)
        for (const CDicomDirStudy* s : p->m_studies)
            for (const CDicomDirSeries* r : s->m_series)
                for (const CDicomDirImage* i : r->m_images)
                    lines.insert(p->m_strPatientID + '|' + s->m_strStudyInstanceUID + '|' + r->m_strSeriesInstanceUID
                                 + '|' + QString(i->m_strFileName).replace('/', '\\'));
    return lines;
}

// The reference answer: pydicom walks the same DICOMDIR on its own and its lines are collected.
// EXPECT is used since ASSERT cannot return from a function with a result; a failed script
// therefore yields a short or empty set, which callers catch by asserting the size.
QSet<QString> PeerLines(const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunPython(kListFileSet, {dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QSet<QString> lines;
    // The output ends with a newline, so the split leaves an empty last piece; it must not become
    // a twelfth line.
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.trimmed().isEmpty())
            lines.insert(QString::fromUtf8(line.trimmed()));
    return lines;
}

// Two patients, three studies, five series (one of them with a second size),
// eleven images, in nested folders.
QList<FileSpec> MixedSet()
{
    QList<FileSpec> files;
    auto add = [&](QString path, QString pid, QString pn, QString study, QString series, QString no, int inst) {
        FileSpec f;
        f.path = path;
        f.patientID = pid;
        f.patientName = pn;
        f.studyUID = study;
        f.seriesUID = series;
        f.seriesNumber = no;
        f.instance = inst;
        files << f;
    };
    // Instance numbers run against the file names here: IM1 is instance 2 and IM2 is instance 1.
    add("P1/ST1/SE1/IM1", "P1", "DOE^JOHN", "1.2.10", "1.2.10.1", "1", 2);
    add("P1/ST1/SE1/IM2", "P1", "DOE^JOHN", "1.2.10", "1.2.10.1", "1", 1);
    add("P1/ST1/SE2/IM1", "P1", "DOE^JOHN", "1.2.10", "1.2.10.2", "2", 1);
    add("P1/ST1/SE2/IM2", "P1", "DOE^JOHN", "1.2.10", "1.2.10.2", "2", 2);
    add("P1/ST2/SE1/IM1", "P1", "DOE^JOHN", "1.2.20", "1.2.20.1", "5", 1);
    add("P2/ST1/SE1/IM1", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 1);
    add("P2/ST1/SE1/IM2", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 2);
    add("P2/ST1/SE1/IM3", "P2", "ROE^JANE", "1.2.30", "1.2.30.1", "3", 3);
    // Series number 1 comes after number 3 in the same study, so a model that kept the path order
    // would fail the check on ordering by number.
    add("P2/ST1/SE2/IM1", "P2", "ROE^JANE", "1.2.30", "1.2.30.2", "1", 1);
    add("P2/ST1/SE2/IM2", "P2", "ROE^JANE", "1.2.30", "1.2.30.2", "1", 2);
    add("P2/ST1/SE2/IM3", "P2", "ROE^JANE", "1.2.30", "1.2.30.2", "1", 3);
    return files;
}

}  // namespace

// One file set is read three times, each time with its records stored differently. Only the
// offsets still tell which record belongs where, so a reader that relied on the stored order would
// build another tree and miss the expected set.
TEST(DicomDir, LoadsWhatDcmmkdirWritesInStoredAndInOtherOrders)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    QString error;
    ASSERT_TRUE(WriteFiles(dir.path(), MixedSet(), &error)) << error.toStdString();
    const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    // Taken once, before any reordering: moving records must not change what the file set
    // contains, so all three modes are held to this one set.
    const QSet<QString> expected = PeerLines(dir.file("DICOMDIR"));
    ASSERT_EQ(expected.size(), 11);

    // "stored" has to come first, because kReorder rewrites the DICOMDIR in place. The shuffle
    // then works on the file already reversed.
    for (const char* mode : {"stored", "reverse", "shuffle"}) {
        SCOPED_TRACE(mode);
        // The QByteArray makes this a comparison of text; two const char* would compare addresses.
        if (QByteArray(mode) != "stored") {
            const vltest::ToolResult r = vltest::RunPython(kReorder, {dir.file("DICOMDIR"), mode});
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            // The script reopens its result with pydicom's FileSet and prints the image count, so
            // a broken rewrite is caught here and not blamed on the model.
            ASSERT_EQ(r.out.trimmed(), "11");
        }
        CDicomDir dd;
        dd.LoadFile(dir.path(), "DICOMDIR");
        // The path goes in without a trailing slash and the model's folder comes back with one;
        // names are appended to it directly.
        EXPECT_EQ(dd.GetFolder(), dir.path() + '/');
        ASSERT_EQ(dd.m_patients.size(), 2u);
        // Needed beside the set comparison below: an image filed twice would leave the set at 11
        // lines but raise this count.
        EXPECT_EQ(dd.CountImages(), 11u);
        EXPECT_EQ(TreeLines(dd), expected);
        // Series by number within a study, whatever the record order.
        for (const CDicomDirPatient* p : dd.m_patients)
            for (const CDicomDirStudy* s : p->m_studies)
                for (size_t i = 1; i < s->m_series.size(); ++i)
                    EXPECT_LE(SeriesNumberValue(s->m_series[i - 1]->m_strSeriesNumber),
                              SeriesNumberValue(s->m_series[i]->m_strSeriesNumber));
        // Every image file is reachable through its full path.
        for (size_t n = 0; CDicomDirSeries* series = dd.GetSeriesAt(n); ++n)
            for (const CDicomDirImage* image : series->m_images)
                EXPECT_TRUE(QFile::exists(image->GetFullPath())) << image->GetFullPath().toStdString();
        // Looks the patient up by ID, since the test does not rely on the order in which the model
        // keeps patients.
        const CDicomDirPatient* p1 = dd.m_patients[0]->m_strPatientID == "P1" ? dd.m_patients[0] : dd.m_patients[1];
        EXPECT_EQ(p1->m_strPatientName, "DOE^JOHN");
        EXPECT_EQ(p1->m_studies.size(), 2u);
        // The arguments are patient, study and series index. The selection must be made before
        // GetSelectedSeries() has anything to return.
        EXPECT_TRUE(dd.SelectSeries(0, 0, 0));
        ASSERT_NE(dd.GetSelectedSeries(), nullptr);
        EXPECT_GT(dd.GetSelectedSeries()->ComputeTotalBytes(), 0u);
    }
}

// Each ID is resolved against a folder holding just dir1/img001. Accepted IDs come back with '/'
// separators and, where a file matches, in the spelling found on disk: "DIR1\IMG001" gives
// "dir1/img001". Trailing space or NUL padding is dropped first. Empty components, "." and "..",
// and a '/' inside a component are refused.
TEST(DicomDir, ReferencedFileIDsStayInsideTheRootAndMatchIgnoringCase)
{
    vltest::ScratchDir dir;
    // Lower case on disk against upper case in most IDs, so a match proves that case is ignored,
    // even on a file system that distinguishes it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("dir1"));
    vltest::WriteFileBytes(dir.file("dir1/img001"), "x");
    struct Case {
        QString id;
        bool ok;
        // The expected result; empty for a refused ID, where the output must stay unfilled.
        QString name;
    } cases[] = {
        {"DIR1\\IMG001", true, "dir1/img001"},
        {"DIR1\\IMG001 ", true, "dir1/img001"},
        {QString("DIR1\\IMG001") + QChar(0), true, "dir1/img001"},
        {"dir1\\IMG001", true, "dir1/img001"},
        {"NEW\\IMG9", true, "NEW/IMG9"},   // not on disk: kept as written
        {"..\\etc\\passwd", false, ""},
        {"DIR1\\..\\..\\X", false, ""},
        {".\\DIR1", false, ""},
        {"\\etc\\passwd", false, ""},
        {"DIR1\\\\IMG001", false, ""},
        {"/etc/passwd", false, ""},
        {"DIR1\\a/../../b", false, ""},
        {"", false, ""},
        {"  ", false, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that a name from an earlier case cannot stand in for one the
        // call failed to set.
        QString name;
        EXPECT_EQ(ResolveReferencedFileID(dir.path() + '/', c.id, name), c.ok) << c.id.toStdString();
        EXPECT_EQ(name, c.name) << c.id.toStdString();
    }
}

// Builds a small DICOMDIR by hand, with all offsets zero, so that the tree can come only from the
// stored order: each record belongs to the nearest preceding record of the level above. The
// patient record's type is written in lower case with a trailing space and must still be
// recognised.
TEST(DicomDir, RecordsWithHostileFileIDsAreSkipped)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    // A DICOMDIR without usable offsets (stored order), three images of which two
    // name files outside the folder; the last ID is NUL padded.
    const char* script = R"PY(
import sys
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
def rec(t, **kw):
    r = Dataset()
    r.OffsetOfTheNextDirectoryRecord = 0
    r.RecordInUseFlag = 0xFFFF
    r.OffsetOfReferencedLowerLevelDirectoryEntity = 0
    r.DirectoryRecordType = t
    for k, v in kw.items(): setattr(r, k, v)
    return r
ds = Dataset()
ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.1.3.10'
ds.file_meta.MediaStorageSOPInstanceUID = '1.2.3.4'
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.FileSetID = 'T'
ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity = 0
ds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity = 0
ds.FileSetConsistencyFlag = 0
img = lambda fid: rec('IMAGE', ReferencedFileID=fid, InstanceNumber=1)
ds.DirectoryRecordSequence = Sequence([
    rec('patient ', PatientName='A^B', PatientID='1'),
    rec('STUDY', StudyInstanceUID='1.2', StudyDate='20240101', StudyID='1'),
    rec('SERIES', SeriesInstanceUID='1.2.1', SeriesNumber=4, Modality='CT'),
    img(['..', 'X']), img(['', 'ETC', 'PASSWD']), img(['IM1']),
    rec('SERIES', SeriesInstanceUID='1.2.2', SeriesNumber=2, Modality='CT'),
    img(['IM2']),
])
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.save_as(sys.argv[1], write_like_original=False)
# NUL padding instead of the space pydicom writes for the last ID
data = bytearray(open(sys.argv[1], 'rb').read())
i = data.rfind(b'IM2 ')
data[i + 3] = 0
open(sys.argv[1], 'wb').write(data)
)PY";
    const vltest::ToolResult r = vltest::RunPython(script, {dir.file("DICOMDIR")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    CDicomDir dd;
    dd.LoadFile(dir.path(), "DICOMDIR");
    ASSERT_EQ(dd.m_patients.size(), 1u);
    // One patient, one study, two series and four images make eight. Records of refused images
    // still count here; they are just not turned into images of the tree.
    ASSERT_EQ(dd.m_records.size(), 8u);
    ASSERT_EQ(dd.m_patients[0]->m_studies.size(), 1u);
    const CDicomDirStudy* study = dd.m_patients[0]->m_studies[0];
    ASSERT_EQ(study->m_series.size(), 2u);
    // Ordered by series number, not by record order.
    EXPECT_EQ(study->m_series[0]->GetSeriesNumber(), "2");
    ASSERT_EQ(study->m_series[0]->m_images.size(), 1u);
    // The NUL padding is gone from the name. No file IM2 exists in the folder either, so the name
    // is kept as the record has it.
    EXPECT_EQ(study->m_series[0]->GetImageFileName(0), "IM2");
    // Series 4 had three image records; "..\X" and the ID with an empty first component are
    // dropped, while IM1 after them is still read. One bad record does not end the series.
    ASSERT_EQ(study->m_series[1]->m_images.size(), 1u);
    EXPECT_EQ(study->m_series[1]->GetImageFileName(0), "IM1");
    EXPECT_EQ(study->m_series[1]->m_images[0]->GetFullPath(), dir.path() + "/IM1");
}

// Neither a file that is not DICOM nor a missing one may leave a partial tree. The same object is
// used for both loads, and callers can still ask for the folder after the first failure.
TEST(DicomDir, UnreadableFileGivesAnEmptyTreeWithTheFolder)
{
    vltest::ScratchDir dir;
    vltest::WriteFileBytes(dir.file("DICOMDIR"), QByteArray(300, '\xff'));
    CDicomDir dd;
    dd.LoadFile(dir.path(), "DICOMDIR");
    EXPECT_TRUE(dd.m_patients.empty());
    EXPECT_EQ(dd.GetFolder(), dir.path() + '/');
    dd.LoadFile(dir.path(), "MISSING");
    EXPECT_TRUE(dd.m_patients.empty());
    EXPECT_EQ(dd.GetSelectedSeries(), nullptr);
}

// Works on a tree built by hand, without any file, to check the ordering, the index limits, the
// edits by file name, and copying and removal. The steps build on each other: the series picked at
// index 2 is filled, selected, edited, copied and finally removed.
TEST(DicomDir, SeriesNumbersOrderNumerically)
{
    CDicomDir dd;
    auto* patient = new CDicomDirPatient(&dd, nullptr);
    dd.m_patients.push_back(patient);
    auto* study = new CDicomDirStudy(patient, nullptr);
    patient->m_studies.push_back(study);
    for (const char* number : {"10", "2", "", "x"}) {
        auto* series = new CDicomDirSeries(study, nullptr);
        // The number must be set before AddSeries(), which uses it to find the place in the study.
        series->m_strSeriesNumber = number;
        study->AddSeries(series);
    }
    // A null series is ignored; the list below still has exactly four entries.
    study->AddSeries(nullptr);
    QStringList order;
    for (const CDicomDirSeries* s : study->m_series)
        order << s->m_strSeriesNumber;
    // By value, not as text, where "10" would come before "2". Texts without a number sort ahead
    // of both, and "" stays before "x", the order in which they were added.
    EXPECT_EQ(order, QStringList({"", "x", "2", "10"}));
    // Leading blanks and a sign are accepted, and reading stops at the first character that is not
    // a digit.
    EXPECT_EQ(SeriesNumberValue("  -3x"), -3);
    EXPECT_EQ(SeriesNumberValue("+12"), 12);
    EXPECT_EQ(SeriesNumberValue("99999999999999999999999"), SeriesNumberValue("99999999999999999999999"));

    // Series without images are never selected; out-of-range getters are empty.
    EXPECT_FALSE(dd.SelectSeries(0, 0, 0));
    EXPECT_EQ(dd.GetSelectedSeries(), nullptr);
    // GetSeriesAt() counts series through the whole tree from 0. Four series give indexes 0 to 3,
    // and the null at 4 is what ends the loops that walk it.
    EXPECT_EQ(dd.GetSeriesAt(3), study->m_series[3]);
    EXPECT_EQ(dd.GetSeriesAt(4), nullptr);
    CDicomDirSeries* s = study->m_series[2];
    s->AddImageRecord("a.dcm", 0, nullptr);
    // Differs from the first name in case only, yet is added as a second image.
    s->AddImageRecord("A.DCM", 0, nullptr);
    EXPECT_TRUE(dd.SelectSeries(0, 0, 2));
    EXPECT_EQ(dd.GetSelectedSeries(), s);
    EXPECT_EQ(s->GetImageFileName(5), QString());
    // An index past the end must be harmless here, as it is for the getter above.
    s->SetImageType(5, "X");
    // Takes out one image, not both names that match when case is ignored.
    s->RemoveImage("a.dcm");
    ASSERT_EQ(s->m_images.size(), 1u);
    EXPECT_EQ(s->GetImageFileName(0), "A.DCM");
    // The image left is "A.DCM", so renaming "a.dcm" works only because the lookup ignores case.
    s->RenameImage("a.dcm", "b.dcm");
    EXPECT_EQ(s->GetImageFileName(0), "b.dcm");

    // Copies keep texts and images, not records; removal resets the selection.
    CDicomDir copy;
    copy.CopyFrom(dd);
    ASSERT_NE(copy.GetSeriesAt(2), nullptr);
    EXPECT_EQ(copy.GetSeriesAt(2)->GetImageFileName(0), "b.dcm");
    EXPECT_EQ(copy.GetSeriesAt(2)->GetRootFolder(), dd.GetFolder());
    CDicomDir one;
    // Takes the one series at index 2 with its patient and study. In the new tree it sits at 0, 0,
    // 0, which is why the selection below uses those indexes.
    one.CopySeriesFrom(dd, 0, 0, 2);
    ASSERT_EQ(one.GetSeriesAt(0) != nullptr, true);
    EXPECT_EQ(one.GetSeriesAt(1), nullptr);
    EXPECT_TRUE(one.SelectSeries(0, 0, 0));
    // This series is the one selected above, so the selection has to be cleared with it.
    dd.RemoveSeries(s);
    EXPECT_EQ(dd.GetSelectedSeries(), nullptr);
}

// With every chain closed into a ring, a reader that just followed the next offsets would never
// finish. The load must end and file each record once, giving the usual 2 patients and 11 images.
TEST(DicomDir, LoopingOffsetsEndAndADicomdirUnderAnotherNameIsNotFiled)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    QString error;
    ASSERT_TRUE(WriteFiles(dir.path(), MixedSet(), &error)) << error.toStdString();
    ASSERT_EQ(vltest::RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")}).exitCode, 0);
    // Every last record of a chain links back to the first of its chain.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
recs = list(ds.DirectoryRecordSequence)
at = {r.seq_item_tell: r for r in recs}
heads = [ds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity] + [r.OffsetOfReferencedLowerLevelDirectoryEntity for r in recs if r.OffsetOfReferencedLowerLevelDirectoryEntity]
for h in heads:
    r = at[h]
    while r.OffsetOfTheNextDirectoryRecord:
        r = at[r.OffsetOfTheNextDirectoryRecord]
    r.OffsetOfTheNextDirectoryRecord = h
ds.save_as(sys.argv[2], write_like_original=True)
)PY", {dir.file("DICOMDIR"), dir.file("LOOPDIR")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    CDicomDir dd;
    dd.LoadFile(dir.path(), "LOOPDIR");
    EXPECT_EQ(dd.m_patients.size(), 2u);
    EXPECT_EQ(dd.CountImages(), 11u);

    // A scan collects LOOPDIR (no extension) but does not file a DICOMDIR object.
    vltest::ScratchDir only;
    // A folder of its own: the first one also holds the image files, which a scan would file and
    // so hide the result.
    ASSERT_TRUE(QFile::copy(dir.file("LOOPDIR"), only.file("LOOPDIR")));
    CDicomDir scanned;
    scanned.ScanFolder(only.path(), false, QString(), false);
    EXPECT_TRUE(scanned.m_patients.empty());
}

namespace {

// Damage at the end of a dcmmkdir DICOMDIR: argv[1] in, argv[2] out, argv[3]
// the mode; prints the Referenced File ID of the last record.
const char* const kDamageLastRecord = R"PY(
import sys, struct, pydicom
src, out, mode = sys.argv[1:4]
records = pydicom.dcmread(src).DirectoryRecordSequence
last = records[-1].seq_item_tell
data = bytearray(open(src, 'rb').read())
if mode == 'cut-value':
    data = data[:len(data) - 1]
elif mode == 'cut-header':
    data = data[:last + 8 + 6]
else:
    length = struct.unpack('<I', data[last + 4:last + 8])[0]
    data[last + 4:last + 8] = struct.pack('<I', length + 100)
open(out, 'wb').write(data)
print('\\'.join(records[-1].ReferencedFileID))
)PY";

struct Damage {
    const char* name;
    // Passed to kDamageLastRecord. Any text other than the two cut modes makes the script add 100
    // to the record's length.
    const char* mode;
    bool lastImageKept;   // the damaged record still names its file
};

// Elements are stored in ascending tag order, so the file ID precedes the record's last value and
// survives the loss of the final byte. "cut-header" keeps the 8 byte item header and 6 bytes of
// the first element, too few for its own 8 byte header, so nothing of the record can be read.
const Damage kDamages[] = {
    {"cut inside the last value", "cut-value", true},
    {"cut inside the last record's first element", "cut-header", false},
    {"last record's length past the file", "raise", true},
};

class DamagedDicomDir : public ::testing::TestWithParam<Damage> {};

}  // namespace

// The records before a last record that runs past the end of the file are
// kept: the tree is the one pydicom finds in the undamaged DICOMDIR, less the
// last image only when its record lost its file ID.
TEST_P(DamagedDicomDir, RecordsBeforeTheDamageAreKept)
{
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    const Damage& d = GetParam();
    vltest::ScratchDir dir;
    QString error;
    ASSERT_TRUE(WriteFiles(dir.path(), MixedSet(), &error)) << error.toStdString();
    ASSERT_EQ(vltest::RunTool("dcmmkdir", {"+r", "+id", dir.path(), "+D", dir.file("DICOMDIR")}).exitCode, 0);
    // Read from the undamaged file, since pydicom is the reference for the content and not for the
    // handling of damage.
    QSet<QString> expected = PeerLines(dir.file("DICOMDIR"));
    ASSERT_EQ(expected.size(), 11);
    const vltest::ToolResult r =
        vltest::RunPython(kDamageLastRecord, {dir.file("DICOMDIR"), dir.file("DAMAGED"), QLatin1String(d.mode)});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Printed with backslashes between the components, the same form as the last field of the
    // expected lines.
    const QString lastID = QString::fromLatin1(r.out.trimmed());
    // The '|' in front ties the match to the whole ID, so exactly the damaged record's line is
    // removed and no longer path with the same ending.
    if (!d.lastImageKept)
        expected.removeIf([&](const QString& line) { return line.endsWith('|' + lastID); });

    CDicomDir dd;
    dd.LoadFile(dir.path(), "DAMAGED");
    EXPECT_EQ(dd.m_patients.size(), 2u);
    // Checked against a fixed number as well, so that a wrong removal from the expected set cannot
    // pass unnoticed.
    EXPECT_EQ(dd.CountImages(), d.lastImageKept ? 11u : 10u);
    EXPECT_EQ(TreeLines(dd), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDicomDir, ::testing::ValuesIn(kDamages), vltest::CaseName{});
