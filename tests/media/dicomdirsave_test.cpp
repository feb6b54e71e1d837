// Writing a DICOMDIR from a scanned tree: read by dcmdump, dcdirdmp, dciodvfy and pydicom's
// FileSet, compared with dcmmkdir's, the record rules on small trees, and replacing the
// old file (read-only, a write failing half-way).
#include "dicom/dicomfile.h"
#include "media/dicomdir.h"
#include "mediafixtures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <sys/stat.h>

using namespace mediatest;

namespace {

// Runs make_fileset.py to fill dir with DICOM files, and returns false when the script fails so
// that the caller can stop with ASSERT_TRUE. The check in here is an EXPECT because gtest's ASSERT
// macros return without a value and so do not compile in a function returning bool.
bool MakeFileSet(const QString& dir, bool lower)
{
    QStringList args{vltest::SourceDir() + "/tests/data/make_fileset.py", dir};
    if (lower)
        args << "--lower";
    const vltest::ToolResult r = vltest::RunTool("/usr/bin/python3", args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// The scanned tree as "patientID|studyID|seriesNumber|fileID" lines.
QSet<QString> TreeLines(const CDicomDir& dir)
{
    // A set, so the comparisons made with it ignore the order of the tree. The file names have '/'
    // turned into '\', the separator of components in a DICOM file ID, to match what the outside
    // readers print. The walk tests no pointer, so the tree must not hold null entries.
    QSet<QString> lines;
    for (const CDicomDirPatient* p : dir.m_patients)
        for (const CDicomDirStudy* s : p->m_studies)
            for (const CDicomDirSeries* r : s->m_series)
                for (const CDicomDirImage* i : r->m_images)
                    lines.insert(p->m_strPatientID + '|' + s->m_strStudyID + '|' + r->m_strSeriesNumber + '|'
                                 + QString(i->m_strFileName).replace('/', '\\'));
    return lines;
}

// dcdirdmp's walk (on standard error) in the same form.
QSet<QString> DcdirdmpLines(const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunTool("dcdirdmp", {"-showrecordinfo", dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QSet<QString> lines;
    // A file line names no parent, so the patient, study and series last seen are carried from
    // line to line and joined to it. This works because the dump lists a record before the records
    // below it.
    QString patient, study, series;
    for (const QByteArray& raw : (r.out + r.err).split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        // The second word is the record type. The patient ID is taken from the end of the line,
        // the study ID and series number from the third word. An ID with a space in it would be
        // cut here and no longer match TreeLines.
        if (words.size() >= 3 && words[1] == "PATIENT")
            patient = words.last();
        else if (words.size() >= 3 && words[1] == "STUDY")
            study = words[2];
        else if (words.size() >= 3 && words[1] == "SERIES")
            series = words[2];
        else if (line.startsWith("-> "))
            lines.insert(patient + '|' + study + '|' + series + '|' + line.mid(3));
    }
    return lines;
}

// dcmdump's reading: every record's "# offset=$N" with its type and links, and the root
// offsets; checks that each link names the record it must (next of the same level under the
// same parent, lower the record right after at the level below).
void ExpectDcmdumpOffsetsLinkRecords(const QString& dicomdir, size_t expectedRecords)
{
    const vltest::ToolResult r = vltest::RunTool("dcmdump", {dicomdir});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    struct Rec {
        // The links start at -1, a value no comparison below expects: a missing link is written as
        // 0 and a present one as an offset. A link that dcmdump did not print therefore fails the
        // check instead of passing as "none".
        QString type;
        qint64 offset = -1, next = -1, lower = -1;
    };
    std::vector<Rec> recs;
    qint64 first = -1, last = -1;
    // The first pattern finds the line that opens a record and takes its type, the second the
    // offset dcmdump notes for it, the third the four offset elements: 1200 and 1202 for the first
    // and last root record, 1400 for the next record and 1420 for the lower level.
    const QRegularExpression item(R"(\"Directory Record\" (\S+))"), offset(R"(offset=\$(\d+))"),
        up(R"(^\s*\(0004,(1200|1202|1400|1420)\) up (\d+))");
    for (const QByteArray& raw : r.out.split('\n')) {
        const QString line = QString::fromLatin1(raw);
        // The opening line of a record must be seen first, because the offset and link lines that
        // follow are stored in the record pushed last. Offsets printed before any record are
        // ignored.
        if (const auto m = item.match(line); m.hasMatch())
            recs.push_back({m.captured(1)});
        else if (const auto o = offset.match(line); o.hasMatch() && !recs.empty())
            recs.back().offset = o.captured(1).toLongLong();
        else if (const auto u = up.match(line); u.hasMatch()) {
            const qint64 v = u.captured(2).toLongLong();
            const QString e = u.captured(1);
            // 1200 and 1202 belong to the file as a whole, not to a record, and go to the two
            // locals.
            if (e == "1200") {
                first = v;
            } else if (e == "1202") {
                last = v;
            } else if (!recs.empty()) {
                (e == "1400" ? recs.back().next : recs.back().lower) = v;
            }
        }
    }
    // A fatal failure in this helper returns from the helper alone; the calling test carries on
    // with its next check.
    ASSERT_EQ(recs.size(), expectedRecords) << r.out.constData();
    // The position in this list is the depth of a record. An unknown type gives -1, which the
    // ASSERT_GE in the loop stops on.
    const QStringList levels{"PATIENT", "STUDY", "SERIES", "IMAGE"};
    auto level = [&](size_t i) { return levels.indexOf(recs[i].type); };
    EXPECT_EQ(first, recs.empty() ? 0 : recs[0].offset);
    qint64 lastPatient = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(level(i), 0);
        if (level(i) == 0) lastPatient = recs[i].offset;
        qint64 next = 0, lower = 0;
        // Looks ahead for the next record of the same depth and gives up at a shallower one, where
        // the parent ends. In PATIENT, STUDY, SERIES, IMAGE, PATIENT the study meets the second
        // patient first and keeps next 0, while the first patient passes over the three deeper
        // records and gets the second patient's offset.
        for (size_t j = i + 1; j < recs.size() && level(j) >= level(i); ++j)
            if (level(j) == level(i)) { next = recs[j].offset; break; }
        // Records are stored depth first, so a first child can only be the very next record. An
        // IMAGE, or a record followed by one at its own or a higher level, keeps lower 0.
        if (i + 1 < recs.size() && level(i + 1) == level(i) + 1) lower = recs[i + 1].offset;
        EXPECT_EQ(recs[i].next, next);
        EXPECT_EQ(recs[i].lower, lower);
    }
    // The root's last offset points to the last PATIENT record, not to the last record in the
    // file.
    EXPECT_EQ(last, lastPatient);
}

// pydicom's FileSet, with its warnings as errors: every instance loads from the path its
// record names, holds the record's SOP instance UID and belongs to its series. Lines
// "patientID|studyID|seriesNumber|fileID".
const char* const kFileSetCheck = R"PY(
import sys, warnings
warnings.simplefilter('error', UserWarning)
import pydicom
from pydicom.fileset import FileSet
fs = FileSet(pydicom.dcmread(sys.argv[1]))
for inst in fs:
    ds = inst.load()
    assert ds.SOPInstanceUID == inst.ReferencedSOPInstanceUIDInFile, inst.path
    assert ds.SOPClassUID == inst.ReferencedSOPClassUIDInFile, inst.path
    assert ds.SeriesInstanceUID == inst.SeriesInstanceUID, inst.path
    fid = inst.ReferencedFileID
    fid = '\\'.join(fid) if not isinstance(fid, str) else fid
    print('%s|%s|%s|%s' % (inst.PatientID, inst.StudyID, inst.SeriesNumber, fid))
)PY";

// Runs a script with the DICOMDIR as its argument and collects the printed lines as a set, so the
// order of the records does not count. A failing assert inside the script shows up as a non-zero
// exit code, with the Python traceback as the message.
QSet<QString> PythonLines(const char* script, const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunPython(script, {dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QSet<QString> lines;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.trimmed().isEmpty())
            lines.insert(QString::fromUtf8(line.trimmed()));
    return lines;
}

// Per IMAGE record "seriesUID|fileID|class|instance|syntax".
const char* const kImageRefs = R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
series = ''
for r in ds.DirectoryRecordSequence:
    if r.DirectoryRecordType == 'SERIES':
        series = r.SeriesInstanceUID
    elif r.DirectoryRecordType == 'IMAGE':
        fid = r.ReferencedFileID
        fid = '\\'.join(fid) if not isinstance(fid, str) else fid
        print('|'.join([series, fid, r.ReferencedSOPClassUIDInFile, r.ReferencedSOPInstanceUIDInFile,
                        r.ReferencedTransferSyntaxUIDInFile]))
)PY";

// Every record in order: "TYPE" and, for images, the raw file ID bytes in hex and the two UIDs.
const char* const kRawRecords = R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
for r in ds.DirectoryRecordSequence:
    t = r.DirectoryRecordType
    if t == 'IMAGE':
        raw = r.get_item(0x00041500).value
        print('IMAGE %s %s %s' % (raw.hex(), r.ReferencedSOPClassUIDInFile, r.ReferencedTransferSyntaxUIDInFile))
    else:
        print(t)
)PY";

// Returns a list and not a set, since the order of the records is part of what the caller
// compares.
QStringList RawRecords(const QString& dicomdir)
{
    const vltest::ToolResult r = vltest::RunPython(kRawRecords, {dicomdir});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts);
}


}  // namespace

TEST(DicomDirSave, PeersReadWhatWeWriteOverFileSets)
{
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dcdirdmp");
    VL_REQUIRE_TOOL("dciodvfy");
    VL_REQUIRE_TOOL("dcmmkdir");
    VL_REQUIRE_PYDICOM();
    // dcmmkdir of the upper-case set is the reference for both sets.
    vltest::ScratchDir reference;
    ASSERT_TRUE(MakeFileSet(reference.path(), false));
    const QString theirs = reference.file("THEIRS");
    // +r descends into sub-folders, +id names the folder to read and +D the file to write.
    const vltest::ToolResult mk = vltest::RunTool("dcmmkdir", {"+r", "+id", reference.path(), "+D", theirs});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();

    for (const bool lower : {false, true}) {
        SCOPED_TRACE(lower ? "lower-case names" : "upper-case names");
        vltest::ScratchDir dir;
        ASSERT_TRUE(MakeFileSet(dir.path(), lower));
        CDicomDir scanned;
        ASSERT_TRUE(scanned.ScanFolder(dir.path(), true, QString(), false));
        // Guards the comparisons below: with an empty scan, the sets could agree without proving
        // anything.
        ASSERT_EQ(scanned.CountImages(), 7u);
        ASSERT_TRUE(scanned.Save());
        const QString ours = dir.file("DICOMDIR");
        const QSet<QString> tree = TreeLines(scanned);

        ExpectDcmdumpOffsetsLinkRecords(ours, 16);   // 2 patients, 3 studies, 4 series, 7 images
        EXPECT_EQ(DcdirdmpLines(ours), tree);
        EXPECT_EQ(PythonLines(kFileSetCheck, ours), tree);
        // The round trip: our own reader must get back from the written file the same tree that
        // was scanned.
        CDicomDir loaded;
        loaded.LoadFile(dir.path(), "DICOMDIR");
        EXPECT_EQ(TreeLines(loaded), tree);

        const QStringList added = vltest::NewDciodvfyErrors(ours, theirs);
        if (lower) {
            // File IDs are code strings, which allow upper-case letters, digits, space and
            // underscore but no lower-case letters. Errors must therefore appear here, which also
            // shows that the validator looked at the names.
            EXPECT_FALSE(added.isEmpty());   // the lower-case file IDs
            // Each invalid character, and the summary line they cause.
            for (const QString& e : added)
                EXPECT_TRUE(e.contains("Character invalid")
                            || e == "Error - Dicom dataset contains invalid data values for Value Representations")
                    << e.toStdString();
        } else {
            // Only this set can be compared image by image, as the reference holds upper-case file
            // IDs. The two sets are generated separately, so the script must give the same UIDs on
            // both runs.
            EXPECT_TRUE(added.isEmpty()) << added.join('\n').toStdString();
            // The same file IDs, SOP and syntax UIDs per series as dcmmkdir.
            EXPECT_EQ(PythonLines(kImageRefs, ours), PythonLines(kImageRefs, theirs));
        }
    }
}

// One folder per case, scanned, then changed (files spoiled or removed) before Save.
TEST(DicomDirSave, RecordsFollowTheTreeAndLeaveOutWhatCannotBeNamed)
{
    VL_REQUIRE_PYDICOM();
    // Writes files from "path|patientID|seriesUID|meta|sopclass" lines on stdin; meta 0 is a
    // bare implicit-VR data set, sopclass 0 drops (0008,0016) (and the meta group's copy).
    const char* writer = R"PY(
import sys, os
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian
root = sys.argv[1]
for n, line in enumerate(sys.stdin.read().splitlines()):
    path, pid, series, meta, sop = line.split('|')
    ds = Dataset()
    ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.SOPInstanceUID = '1.2.3.4.%d' % n
    ds.PatientName = 'N^' + pid
    ds.PatientID = pid
    ds.StudyInstanceUID = '1.2.3.' + pid[-1]
    ds.StudyID = 'S' + pid
    ds.StudyDate = '20240101'
    ds.StudyTime = '1010'
    ds.SeriesInstanceUID = series
    ds.SeriesNumber = series.split('.')[-1]
    ds.Modality = 'OT'
    ds.InstanceNumber = n + 1
    ds.Rows = 2
    ds.Columns = 2
    if sop == '0':
        del ds.SOPClassUID
    full = os.path.join(root.encode(), path.encode('utf-8'))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    if meta == '1':
        ds.file_meta = FileMetaDataset()
        if sop == '1':
            ds.file_meta.MediaStorageSOPClassUID = ds.SOPClassUID
        ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
        ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds.is_implicit_VR = False
        ds.is_little_endian = True
        ds.save_as(full.decode('utf-8', 'surrogateescape'), write_like_original=False)
    else:
        ds.is_implicit_VR = True
        ds.is_little_endian = True
        ds.save_as(full.decode('utf-8', 'surrogateescape'), write_like_original=True)
)PY";
    const QString sc = "1.2.840.10008.5.1.4.1.1.7", explicitLE = "1.2.840.10008.1.2.1";
    struct Case {
        const char* name;
        QStringList files;
        QStringList spoil;        // written over with junk after the scan
        QStringList expected;     // RawRecords
    };
    // Gives the same lower-case hex without separators as Python's bytes.hex(), so "A\IM1 "
    // becomes 415c494d3120.
    auto hex = [](const QByteArray& b) { return QString::fromLatin1(b.toHex()); };
    // File IDs are padded to even length: "IMG01" has 5 characters and gets a space, "CT1\IM0001"
    // has 10 and gets none. Of the odd names, "X\Y" would read as two components, \x01 is a
    // control character and the UTF-8 bytes c4 81 are a letter Windows-1252 lacks, while c3 a9
    // becomes the single byte e9. In the last case B/IM1 is the one image of its series and C/IM1
    // the one of patient P2, so the series, and the whole of P2, go with them.
    const Case cases[] = {
        {"one series of two images",
         {"A/IM1|P1|1.2.9.1|1|1", "A/IM2|P1|1.2.9.1|1|1"},
         {},
         {"PATIENT", "STUDY", "SERIES", "IMAGE " + hex("A\\IM1 ") + ' ' + sc + ' ' + explicitLE,
          "IMAGE " + hex("A\\IM2 ") + ' ' + sc + ' ' + explicitLE}},
        {"file IDs: two components, odd length padded with a space",
         {"CT1/IM0001|P1|1.2.9.1|1|1", "IMG01|P1|1.2.9.1|1|1"},
         {},
         {"PATIENT", "STUDY", "SERIES", "IMAGE " + hex("CT1\\IM0001") + ' ' + sc + ' ' + explicitLE,
          "IMAGE " + hex("IMG01 ") + ' ' + sc + ' ' + explicitLE}},
        {"no meta: the syntax it was read in; no SOP class: left out",
         {"IM1|P1|1.2.9.1|0|1", "IM2|P1|1.2.9.1|0|0"},
         {},
         {"PATIENT", "STUDY", "SERIES", "IMAGE " + hex("IM1 ") + ' ' + sc + " 1.2.840.10008.1.2"}},
        {"names a file ID cannot hold are left out, Windows-1252 ones kept",
         {QString::fromUtf8("X\\Y|P1|1.2.9.1|1|1"), QString::fromUtf8("C\x01|P1|1.2.9.1|1|1"),
          QString::fromUtf8("\xc4\x81|P1|1.2.9.1|1|1"), QString::fromUtf8("\xc3\xa9|P1|1.2.9.1|1|1")},
         {},
         {"PATIENT", "STUDY", "SERIES", "IMAGE " + hex("\xe9 ") + ' ' + sc + ' ' + explicitLE}},
        {"an unreadable series, study and patient leave no record",
         {"A/IM1|P1|1.2.9.1|1|1", "B/IM1|P1|1.2.9.2|1|1", "C/IM1|P2|1.2.8.1|1|1", "D/IM1|P3|1.2.7.1|1|1"},
         {"B/IM1", "C/IM1"},
         {"PATIENT", "STUDY", "SERIES", "IMAGE " + hex("A\\IM1 ") + ' ' + sc + ' ' + explicitLE, "PATIENT", "STUDY",
          "SERIES", "IMAGE " + hex("D\\IM1 ") + ' ' + sc + ' ' + explicitLE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vltest::ScratchDir dir;
        // The file lines go to the script on standard input, one per line, so a path in a case
        // cannot contain a line break or '|'.
        const vltest::ToolResult w =
            vltest::RunTool("/usr/bin/python3", {"-c", writer, dir.path()}, 60000, c.files.join('\n').toUtf8());
        ASSERT_EQ(w.exitCode, 0) << w.err.constData();
        CDicomDir tree;
        ASSERT_TRUE(tree.ScanFolder(dir.path(), true, QString(), false));
        // Spoiled after the scan, so the tree still lists these files and Save itself has to find
        // out that they cannot be read.
        for (const QString& name : c.spoil)
            ASSERT_TRUE(vltest::WriteFileBytes(dir.file(name), "not DICOM"));
        ASSERT_TRUE(tree.Save());
        const QStringList records = RawRecords(dir.file("DICOMDIR"));
        EXPECT_EQ(records, c.expected) << records.join('\n').toStdString();
    }
}

TEST(DicomDirSave, FileStartsWithPreambleAndMetaGroup)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    FileSpec f;
    f.path = "IM1";
    ASSERT_TRUE(WriteFiles(dir.path(), {f}));
    CDicomDir tree;
    ASSERT_TRUE(tree.ScanFolder(dir.path(), false, QString(), false));
    ASSERT_TRUE(tree.Save());
    const QByteArray bytes = vltest::ReadFileBytes(dir.file("DICOMDIR"));
    ASSERT_GT(bytes.size(), 150);
    EXPECT_EQ(bytes.left(128), QByteArray(128, '\0'));
    EXPECT_EQ(bytes.mid(128, 4), "DICM");
    // The length is passed because the literal holds zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(bytes.mid(132, 6), QByteArray("\x02\x00\x00\x00UL", 6));
    // The group length element takes 12 bytes (tag 4, VR 2, length 2, value 4), so the version
    // element starts at 132 + 12 = 144. Its OB header has two reserved bytes and a four-byte
    // length, 12 bytes in all, which puts the value at 156.
    EXPECT_EQ(bytes.mid(144, 12), QByteArray("\x02\x00\x01\x00OB\x00\x00\x02\x00\x00\x00", 12));
    EXPECT_EQ(bytes.mid(156, 2), QByteArray("\x00\x01", 2));
    // Of the instance UID just the prefix is checked, so the rest may differ from run to run. If
    // the script fails, its output does not match and the error text is shown.
    const vltest::ToolResult r = vltest::RunPython(
        "import sys, pydicom\nd = pydicom.dcmread(sys.argv[1])\n"
        "print(d.file_meta.MediaStorageSOPClassUID, d.file_meta.TransferSyntaxUID, d.FileSetID,"
        " d.file_meta.MediaStorageSOPInstanceUID.startswith('1.2.276.0.7230010.3.1.4.'))\n",
        {dir.file("DICOMDIR")});
    EXPECT_EQ(r.out.trimmed(), "1.2.840.10008.1.3.10 1.2.840.10008.1.2.1 HALVENRUD True") << r.err.constData();
}

TEST(DicomDirSave, ReplacesTheOldFileWholeOrNotAtAll)
{
    VL_REQUIRE_PYDICOM();
    vltest::ScratchDir dir;
    QList<FileSpec> files;
    for (int i = 1; i <= 6; ++i) {
        FileSpec f;
        f.path = QString("SE/IM%1").arg(i);
        f.instance = i;
        files << f;
    }
    ASSERT_TRUE(WriteFiles(dir.path(), files));
    CDicomDir tree;
    ASSERT_TRUE(tree.ScanFolder(dir.path(), true, QString(), false));
    const QString target = dir.file("DICOMDIR");
    const QByteArray old = "an old DICOMDIR";
    ASSERT_TRUE(vltest::WriteFileBytes(target, old));
    // Mode 0444 makes the system refuse an ordinary user who opens the old file for writing.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);

    // Read-only: replaced, mode kept.
    ASSERT_TRUE(tree.Save());
    // Kept as the reference for the failing save: its size sets the limit, and its bytes must
    // still be there afterwards.
    const QByteArray written = vltest::ReadFileBytes(target);
    EXPECT_EQ(written.mid(128, 4), "DICM");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // Failing half-way: false, the old file byte for byte, no temporary left.
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
    // The same tree needs about written.size() bytes again, so half of that lets the write begin
    // and then fail.
    EXPECT_FALSE(vltest::UnderFileSizeLimit(written.size() / 2, [&] { return tree.Save(); }));
    EXPECT_EQ(vltest::ReadFileBytes(target), written);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);

    // No root: refused.
    CDicomDir noRoot;
    EXPECT_FALSE(noRoot.Save());
}
