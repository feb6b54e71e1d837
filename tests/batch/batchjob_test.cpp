// The run shared by the batch jobs that write beside each file, and the header export and
// frame splitter on it, over fixtures of pydicom and dcmcjpeg; outputs checked with dcmdump,
// pydicom (check_header_text.py, check_split_frames.py) and dcmdjpeg.
#include "batch/batchfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include "batchjobtest.h"
#include "ui/uishell.h"

namespace {

using jobtest::CancellingHost;
using jobtest::CopyFolder;

// One row of the name table: source and frame go into the two naming functions, header and
// frameFile are the full paths expected back, folder included.
struct NameCase {
    const char* name;
    const char* source;
    int frame;
    const char* header;
    const char* frameFile;
};

// GoogleTest finds this through argument lookup, so it must stay in the namespace of NameCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class BatchJobNames : public testing::TestWithParam<NameCase> {};

// For "/d/ct.0001.dcm" the cut falls at ".dcm" and the inner dot stays, giving
// "ct.0001-Header.txt". The leadingDot row is the exception: the sole dot of ".scan" starts the
// name, so nothing is cut off.
TEST_P(BatchJobNames, HeaderAndFrameFilesTakeTheNameUpToItsLastDot)
{
    const NameCase& c = GetParam();
    EXPECT_EQ(BatchHeaderFileName(c.source), QString::fromUtf8(c.header));
    EXPECT_EQ(SplitFrameFileName(c.source, c.frame), QString::fromUtf8(c.frameFile));
}

// The frame number is padded to at least three digits: 1 gives 001, 12 gives 012, while 1200 keeps
// its four digits.
const NameCase kNames[] = {
    {"dotted", "/d/ct.0001.dcm", 1, "/d/ct.0001-Header.txt", "/d/ct.0001-frame001.dcm"},
    {"noExtension", "/d/IM0001", 12, "/d/IM0001-Header.txt", "/d/IM0001-frame012.dcm"},
    {"leadingDot", "/d/.scan", 999, "/d/.scan-Header.txt", "/d/.scan-frame999.dcm"},
    {"fourDigits", "/d/e/x.y", 1200, "/d/e/x-Header.txt", "/d/e/x-frame1200.dcm"},
};
INSTANTIATE_TEST_SUITE_P(Table, BatchJobNames, testing::ValuesIn(kNames), vltest::CaseName());

// Stands in as the global shell for the life of a test and keeps each message with its kind in
// front, so a test can tell an error from an information. Declare it before the run. The
// destructor leaves no shell set rather than the previous one, so two of these must not overlap.
class RecordingShell : public MCUiShell {
public:
    RecordingShell() { SetUiShell(this); }
    ~RecordingShell() override { SetUiShell(nullptr); }
    void ShowError(QWidget*, const QString& text) override { messages << "error: " + text; }
    void ShowInformation(QWidget*, const QString& text) override { messages << "information: " + text; }
    QStringList messages;
};

// Only files that IsBatchImageFile accepts are collected. With the defaults the overwrite prompt
// is on but has no asker, so a test that expects no question needs no extra check: the fallback in
// jobtest::Options fails it.
MCBatchJobResult RunJob(const QString& folder, const MCBatchJobFileOp& op, MCBatchJobHost& host, bool prompt = true,
                        MCOverwritePrompt::Asker asker = {}, bool sub = true)
{
    return RunBatchJob(jobtest::Options(folder, &IsBatchImageFile, prompt, std::move(asker), sub), op, host);
}

// The values dcmdump prints for the tags (gggg,eeee lower case) of a file.
QMap<QString, QString> Dump(const QString& file, const QStringList& tags)
{
    QStringList args{QStringLiteral("-q")};
    for (const QString& t : tags)
        args << QStringLiteral("+P") << t;
    args << file;
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdump"), args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QMap<QString, QString> values;
    // The second group takes bracketed text, the third a name that dcmdump prints after an equals
    // sign. "(0028,0008) IS [3]" gives 3 and "(0002,0010) UI =LittleEndianExplicit" gives
    // LittleEndianExplicit. A bare number has neither form, does not match and is left out of the
    // map; Printed reads those.
    static const QRegularExpression line(QStringLiteral(R"(^\(([0-9a-f]{4},[0-9a-f]{4})\) \w\w (?:\[([^\]]*)\]|=(\S+)))"));
    for (const QByteArray& l : r.out.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(l));
        if (m.hasMatch())
            values[m.captured(1)] = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    }
    return values;
}

// The reference must hold native pixels, so a compressed source needs another file here. The
// outputs go to the script in the order given, which the callers keep as frame order.
void ExpectPixelsOfFrames(const QString& reference, const QStringList& outputs)
{
    const vltest::ToolResult r = vltest::RunTool(
        QStringLiteral("/usr/bin/python3"),
        QStringList{vltest::SourceDir() + "/tests/data/check_split_frames.py", reference} + outputs);
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
}

// Frame numbers start at 1 while the list starts at 0, so the file of frame k is at index k - 1.
QStringList FrameFiles(const QString& source, int count)
{
    QStringList out;
    for (int k = 1; k <= count; ++k)
        out << SplitFrameFileName(source, k);
    return out;
}

TEST(BatchHeaderExport, WritesUtf16TextBesideEveryImageFileWithoutPixelData)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("jobs"));
    // Taken before the run, so that ExpectFilesBelow can tell the outputs from the fixture's own
    // files. Taken afterwards, it would hide a stray file.
    const QSet<QString> before = vltest::FilesBelow(top);
    CancellingHost host;
    const MCBatchJobResult r = RunJob(top, BatchHeaderExportOp(nullptr), host);
    // List comparison heeds order, so the entries stand as the run must visit them: the folder's
    // own files first, then sub. IM0001 shows that a file without an extension is collected too.
    const QStringList sources = {top + "IM0001",     top + "color.dcm", top + "ct.0001.dcm",
                                 top + "jpegll.dcm", top + "multi.dcm", top + "sub/inner.dcm"};
    EXPECT_EQ(r.files, sources);
    EXPECT_EQ(r.processed, sources);
    EXPECT_EQ(host.listed, sources);
    EXPECT_TRUE(shell.messages.isEmpty()) << shell.messages.join('\n').toStdString();
    EXPECT_FALSE(QFile::exists(top + "notes-Header.txt"));
    for (const QString& source : sources) {
        const QString text = BatchHeaderFileName(source);
        // FF FE is the byte order mark of little-endian UTF-16. Checking the raw bytes catches a
        // text written in another encoding, which reading it as a string might hide.
        EXPECT_TRUE(vltest::ReadFileBytes(text).startsWith("\xFF\xFE")) << text.toStdString();
        const vltest::ToolResult check = vltest::RunTool(
            QStringLiteral("/usr/bin/python3"),
            {vltest::SourceDir() + "/tests/data/check_header_text.py", "--without-pixel-data", text, source});
        EXPECT_EQ(check.exitCode, 0) << source.toStdString() << "\n" << check.out.constData() << check.err.constData();
    }
    EXPECT_TRUE(QFile::exists(top + "ct.0001-Header.txt"));
    QStringList texts;
    for (const QString& source : sources)
        texts << BatchHeaderFileName(source);
    jobtest::ExpectFilesBelow(top, before, texts);
}

// f1-Header.txt is itself collected as a source here, since the copy holds DICOM data. The prompt
// is on without an asker, so the clash must be settled without a question, and f2 must still be
// processed after f1 is passed over.
TEST(BatchHeaderExport, OutputNamingACollectedSourceIsNeverWritten)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("five"));
    // A DICOM file under the name f1's text would take.
    ASSERT_TRUE(QFile::copy(top + "f2.dcm", top + "f1-Header.txt"));
    const QByteArray before = vltest::ReadFileBytes(top + "f1-Header.txt");
    CancellingHost host;
    const MCBatchJobResult r = RunJob(top, BatchHeaderExportOp(nullptr), host, true);
    EXPECT_EQ(vltest::ReadFileBytes(top + "f1-Header.txt"), before);
    EXPECT_FALSE(r.processed.contains(top + "f1.dcm"));
    EXPECT_TRUE(r.processed.contains(top + "f2.dcm"));
}

// The prompt is off, so the name already taken raises no question and the run reaches the point of
// creating the file. A failed file is missing from processed, but the four after it are there.
TEST(BatchHeaderExport, ATextThatCannotBeCreatedIsReportedAndTheRunGoesOn)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("five"));
    ASSERT_TRUE(QDir().mkpath(top + "f1-Header.txt"));   // a folder stands where the text would go
    const QSet<QString> before = vltest::FilesBelow(top);
    CancellingHost host;
    const MCBatchJobResult r = RunJob(top, BatchHeaderExportOp(nullptr), host, false);
    // The whole list is compared, so this also demands exactly one message. The blanks at the end
    // are part of the text.
    EXPECT_EQ(shell.messages, QStringList{"error: I cannot create file!    "});
    EXPECT_EQ(r.processed, (QStringList{top + "f2.dcm", top + "f3.dcm", top + "f4.dcm", top + "f5.dcm"}));
    EXPECT_TRUE(QFileInfo(top + "f1-Header.txt").isDir());
    jobtest::ExpectFilesBelow(top, before, {top + "f2-Header.txt", top + "f3-Header.txt", top + "f4-Header.txt",
                                            top + "f5-Header.txt"});
}

// Sub-folders are off, so sub/inner.dcm must get no frame files; the final file check would show
// them as extra.
TEST(BatchSaveFrames, EachFrameFileHasOneFrameItsNumberAndANewUidInBothPlaces)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("jobs"));
    const QSet<QString> before = vltest::FilesBelow(top);
    CancellingHost host;
    const MCBatchJobResult r = RunJob(top, BatchSaveFramesOp(), host, true, {}, false);
    EXPECT_EQ(r.processed, (QStringList{top + "IM0001", top + "color.dcm", top + "ct.0001.dcm", top + "jpegll.dcm",
                                        top + "multi.dcm"}));
    // What the frame files of one source must show. The syntax is the source's own: the frames of
    // jpegll.dcm stay JPEG lossless, so their pixels are compared with multi.dcm instead.
    struct Source {
        QString file;
        int frames;
        QString reference;   // native pixels of the same frames
        QString syntax;
    };
    const QList<Source> split = {
        {top + "multi.dcm", 3, top + "multi.dcm", "LittleEndianExplicit"},
        {top + "color.dcm", 2, top + "color.dcm", "LittleEndianExplicit"},
        {top + "jpegll.dcm", 3, top + "multi.dcm", "JPEGLossless:Non-hierarchical-1stOrderPrediction"},
        {top + "ct.0001.dcm", 1, top + "ct.0001.dcm", "LittleEndianExplicit"},
    };
    // In order: number of frames, instance number, SOP instance UID, the same UID in the file meta
    // header, and transfer syntax.
    const QStringList tags = {"0028,0008", "0020,0013", "0008,0018", "0002,0003", "0002,0010"};
    // Shared by all sources in the table, so a UID used again for a frame of another source is
    // caught as well as one repeated within a file.
    QSet<QString> uids;
    // IM0001 is not in the table below, but its single frame file is written too and must be among
    // the expected files.
    QStringList written = FrameFiles(top + "IM0001", 1);
    for (const Source& s : split) {
        written << FrameFiles(s.file, s.frames);
        // The assertion that follows matters: with an empty source UID the later check that each
        // frame's UID differs from it would prove nothing.
        const QString sourceUid = Dump(s.file, tags).value("0008,0018");
        ASSERT_FALSE(sourceUid.isEmpty());
        const QStringList outputs = FrameFiles(s.file, s.frames);
        // Looks one past the last frame: for multi.dcm with 3 frames, multi-frame004.dcm must not
        // exist.
        EXPECT_FALSE(QFile::exists(SplitFrameFileName(s.file, s.frames + 1)));
        for (int k = 1; k <= s.frames; ++k) {
            const QMap<QString, QString> v = Dump(outputs[k - 1], tags);
            EXPECT_EQ(v.value("0028,0008"), "1") << outputs[k - 1].toStdString();
            EXPECT_EQ(v.value("0020,0013"), QString::number(k));
            EXPECT_EQ(v.value("0002,0003"), v.value("0008,0018"));
            EXPECT_NE(v.value("0008,0018"), sourceUid);
            EXPECT_EQ(v.value("0002,0010"), s.syntax);
            EXPECT_FALSE(uids.contains(v.value("0008,0018")));
            uids.insert(v.value("0008,0018"));
        }
        ExpectPixelsOfFrames(s.reference, outputs);
    }
    jobtest::ExpectFilesBelow(top, before, written);
}

// The value dcmdump prints for a top-level tag (gggg,eeee lower case), brackets removed; empty
// when absent.
QString Printed(const QString& file, const QString& tag)
{
    const vltest::ToolResult r = vltest::RunTool(QStringLiteral("dcmdump"), {"-q", "+P", tag, file});
    const QString first = QString::fromLatin1(r.out.split('\n').value(0));
    if (!first.startsWith('(' + tag + ')'))
        return QString();
    // For a nine-character tag this skips 15 characters: two brackets, the tag, a blank, the two
    // letters of the VR and another blank. "(0054,0010) US 1 # 2, 1 ..." leaves "1 # 2, 1 ...",
    // and cutting at " #" leaves "1".
    QString value = first.mid(tag.size() + 6);   // "(gggg,eeee) VR "
    value = value.left(value.indexOf(QStringLiteral(" #"))).trimmed();
    if (value.startsWith('[') && value.endsWith(']'))
        value = value.mid(1, value.size() - 2);
    return value;
}

// dciodvfy finds no error in a frame file that its source did not have: the multi-frame
// elements a single frame cannot have are gone or cut to the frame's own value.
TEST(BatchSaveFrames, FrameFilesKeepNoMultiFrameElementOfOtherFrames)
{
    REQUIRE_JOB_FIXTURES();
    VL_REQUIRE_TOOL("dciodvfy");
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("mframe"));
    CancellingHost host;
    const MCBatchJobResult r = RunJob(top, BatchSaveFramesOp(), host, true, {}, false);
    EXPECT_EQ(r.processed.size(), 4);
    // values must return one entry for each of the tags, in the same order, because the loop below
    // pairs them by index. An empty entry means the element must be absent, as Printed returns an
    // empty string then.
    struct Case {
        const char* file;
        QStringList tags;   // dcmdump's values per frame, k from 1
        std::function<QStringList(int)> values;
    };
    // The us.dcm row shows a vector cut to the frame's own entry: frames 1, 2 and 3 keep 0, 40 and
    // 50. In the nm.dcm row the double backslash is one character in the value, DICOM's separator
    // between two values. enh.dcm lists no tags because its groups are checked by the script
    // further down.
    const Case cases[] = {
        {"sc.dcm", {"0028,0009", "0018,1063"}, [](int) { return QStringList{"", ""}; }},
        // Each frame's detector is detector 1 of 1, with its own item.
        {"nm.dcm", {"0028,0009", "0054,0010", "0054,0020", "0054,0021"},
         [](int) { return QStringList{"(0054,0010)\\(0054,0020)", "1", "1", "1"}; }},
        {"us.dcm", {"0028,0009", "0018,1065"},
         [](int k) { return QStringList{"(0018,1065)", QStringList{"0", "40", "50"}[k - 1]}; }},
        {"enh.dcm", {}, [](int) { return QStringList(); }},
    };
    for (const Case& c : cases) {
        const QString source = top + QLatin1String(c.file);
        for (int k = 1; k <= 3; ++k) {
            const QString frame = SplitFrameFileName(source, k);
            SCOPED_TRACE(frame.toStdString());
            const QStringList added = vltest::NewDciodvfyErrors(frame, source);
            EXPECT_TRUE(added.isEmpty()) << added.join('\n').toStdString();
            const QStringList want = c.values(k);
            for (qsizetype i = 0; i < c.tags.size(); ++i)
                EXPECT_EQ(Printed(frame, c.tags[i]), want[i]) << c.tags[i].toStdString();
        }
        ExpectPixelsOfFrames(source, FrameFiles(source, 3));
    }
    // The detector item and the functional groups of the frame itself.
    const vltest::ToolResult items = vltest::RunPython(
        "import sys, pydicom\n"
        "top = sys.argv[1]\n"
        "for k in (1, 2, 3):\n"
        "    nm = pydicom.dcmread(top + 'nm-frame%03d.dcm' % k)\n"
        "    focal = [float(d.FocalDistance) for d in nm.DetectorInformationSequence]\n"
        "    assert focal == [200.0 if k == 2 else 100.0], (k, focal)\n"
        "    enh = pydicom.dcmread(top + 'enh-frame%03d.dcm' % k)\n"
        "    groups = enh.PerFrameFunctionalGroupsSequence\n"
        "    assert len(groups) == 1 and groups[0].FrameContentSequence[0].InStackPositionNumber == k, k\n"
        "print('OK')\n",
        {top});
    EXPECT_EQ(items.out.trimmed(), "OK") << items.err.constData();
}

TEST(BatchSaveFrames, TwelveHundredFramesNumberWithThreeThenFourDigits)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, QStringLiteral("big"));
    CancellingHost host;
    RunJob(top, BatchSaveFramesOp(), host);
    // %03d sets a least width, so 999 and 1000 follow each other without a change of format. The
    // comparison covers the source and all 1200 frame files, so a missing or extra one fails.
    QSet<QString> expected{QStringLiteral("big.dcm")};
    for (int k = 1; k <= 1200; ++k)
        expected << QString::asprintf("big-frame%03d.dcm", k);
    EXPECT_EQ(vltest::FilesBelow(top), expected);
    EXPECT_TRUE(QFile::exists(top + "big-frame999.dcm"));
    EXPECT_TRUE(QFile::exists(top + "big-frame1000.dcm"));
    const QMap<QString, QString> last = Dump(top + "big-frame1200.dcm", {"0020,0013", "0028,0008"});
    EXPECT_EQ(last.value("0020,0013"), "1200");
    EXPECT_EQ(last.value("0028,0008"), "1");
}

// Existing outputs that are no DICOM files (so not sources): f1's first and f3's second frame.
QString FiveWithOldOutputs(const vltest::ScratchDir& dir)
{
    const QString top = CopyFolder(dir, QStringLiteral("five"));
    // The old files belong to two different sources, so an answer given at f1 has to be remembered
    // until f3 for a single question to suffice. Their plain text shows later whether they were
    // replaced.
    vltest::WriteFileBytes(top + "f1-frame001.dcm", "old one");
    vltest::WriteFileBytes(top + "f3-frame002.dcm", "old three");
    return top;
}

TEST(BatchSaveFrames, NoToAllCarriesAcrossFiles)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    const QString top = FiveWithOldOutputs(dir);
    QStringList asked;
    CancellingHost host;
    // The asker replies by setting fields of the prompt it is handed. The "to all" field is what
    // must keep the question from coming again at f3-frame002.dcm.
    const MCBatchJobResult r = RunJob(top, BatchSaveFramesOp(), host, true, [&](const QString& text, MCOverwritePrompt& a) {
        asked << text;
        a.m_bNo = 1;
        a.m_bNoToAll = 1;
    });
    EXPECT_EQ(asked, QStringList{QStringLiteral("File %1 exists! \nOverwrite existing file?").arg(top + "f1-frame001.dcm")});
    EXPECT_EQ(vltest::ReadFileBytes(top + "f1-frame001.dcm"), "old one");
    EXPECT_EQ(vltest::ReadFileBytes(top + "f3-frame002.dcm"), "old three");
    EXPECT_EQ(r.processed.size(), 5);   // a source is listed whatever happened to its frames
    // The refusal covers existing files alone: f3's first frame had no old file, so it is written
    // although its second is kept.
    EXPECT_EQ(Dump(top + "f3-frame001.dcm", {"0020,0013"}).value("0020,0013"), "1");
}

TEST(BatchSaveFrames, YesToAllCarriesAcrossFiles)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    const QString top = FiveWithOldOutputs(dir);
    int asked = 0;
    CancellingHost host;
    RunJob(top, BatchSaveFramesOp(), host, true, [&](const QString&, MCOverwritePrompt& a) {
        ++asked;
        a.m_bNo = 0;
        a.m_bYes = 1;
        a.m_bYesToAll = 1;
    });
    EXPECT_EQ(asked, 1);
    // The old text was no DICOM file, so reading an instance number from this name proves that it
    // was replaced.
    EXPECT_EQ(Dump(top + "f1-frame001.dcm", {"0020,0013"}).value("0020,0013"), "1");
    EXPECT_EQ(Dump(top + "f3-frame002.dcm", {"0020,0013"}).value("0020,0013"), "2");
    ExpectPixelsOfFrames(top + "f3.dcm", FrameFiles(top + "f3.dcm", 2));
}

TEST(BatchSaveFrames, AFrameFileThatIsASourceIsNeverWritten)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    const QString top = CopyFolder(dir, QStringLiteral("five"));
    // The copy is DICOM and so becomes a source of the same run. Its own frames take names such as
    // f1-frame001-frame001.dcm, while f1's first frame would land on the copy itself.
    ASSERT_TRUE(QFile::copy(top + "f5.dcm", top + "f1-frame001.dcm"));
    const QByteArray before = vltest::ReadFileBytes(top + "f1-frame001.dcm");
    CancellingHost host;
    RunJob(top, BatchSaveFramesOp(), host, true);   // the asker fails the test when asked
    EXPECT_EQ(vltest::ReadFileBytes(top + "f1-frame001.dcm"), before);
    EXPECT_TRUE(QFile::exists(top + "f1-frame002.dcm"));
}

// op is a function that makes the job rather than the job itself, so nothing is built while the
// static table is set up and each test gets a fresh one. outputs gives the files one finished
// source must leave.
struct CancelCase {
    const char* name;
    std::function<MCBatchJobFileOp()> op;
    std::function<QStringList(const QString& source)> outputs;
};

void PrintTo(const CancelCase& c, std::ostream* os) { *os << c.name; }

class BatchJobCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(BatchJobCancel, AfterTheSecondOfFiveFilesOnlyTheirOutputsExistWhole)
{
    REQUIRE_JOB_FIXTURES();
    vltest::ScratchDir dir;
    RecordingShell shell;
    const QString top = CopyFolder(dir, QStringLiteral("five"));
    const QSet<QString> before = vltest::FilesBelow(top);
    // Cancelled turns true once two files have been listed. The run must finish f2 and stop before
    // f3, so the outputs of f1 and f2 are complete and f3 to f5 have none.
    CancellingHost host(2);
    const MCBatchJobResult r = RunJob(top, GetParam().op(), host);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.processed, (QStringList{top + "f1.dcm", top + "f2.dcm"}));
    jobtest::ExpectFilesBelow(top, before, GetParam().outputs(top + "f1.dcm") + GetParam().outputs(top + "f2.dcm"));
}

const CancelCase kCancel[] = {
    {"headers", [] { return BatchHeaderExportOp(nullptr); },
     [](const QString& s) { return QStringList{BatchHeaderFileName(s)}; }},
    {"frames", [] { return BatchSaveFramesOp(); }, [](const QString& s) { return FrameFiles(s, 2); }},
};
INSTANTIATE_TEST_SUITE_P(Jobs, BatchJobCancel, testing::ValuesIn(kCancel), vltest::CaseName());

TEST(BatchJob, NothingToDoWhenNoFileIsTaken)
{
    vltest::ScratchDir dir;
    RecordingShell shell;
    // A plain text file is not taken as an image, so the run collects nothing. No fixtures are
    // needed, which is why the requirement check is absent here.
    vltest::WriteFileBytes(dir.file("notes.txt"), "text");
    CancellingHost host;
    const MCBatchJobResult r = RunJob(dir.path() + '/', BatchSaveFramesOp(), host);
    EXPECT_TRUE(r.nothingToDo);
    EXPECT_EQ(shell.messages, QStringList{"information: Nothing to do      "});
}

}  // namespace
