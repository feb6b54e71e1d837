// Load chain of the image set on fixtures made by pydicom and Qt: single and
// multi-frame files, series of files sorted by instance number with their
// common header, missing files, Cancel, pictures; names from outside text.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/imageset.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"
#include "support/testsupport.h"

#include <QDir>
#include <cstring>
#include <QImage>

using namespace vltest;

namespace {

// Writes CT files with pydicom: argv: folder, count, frames, then the flags.
const char* kMakeSeries = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder, count, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
flags = sys.argv[4:]
study, series, frame_ref = generate_uid(), generate_uid(), generate_uid()
order = list(range(count))
if 'shuffle' in flags:
    import random; random.seed(7); random.shuffle(order)
for n, i in enumerate(order):
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.FrameOfReferenceUID = study, series, frame_ref
    ds.Modality = 'CT'
    ds.PatientName = 'Doe^Jane'
    ds.PatientID = 'P1'
    ds.SeriesDescription = 'Axial'
    if not ('noinstance' in flags and i == 3):
        ds.InstanceNumber = i + 1
    ds.SliceLocation = str(2.5 * i)
    ds.ImagePositionPatient = [0, 0, 2.5 * i]
    ds.PixelSpacing = [0.5, 0.5]
    ds.RescaleIntercept = '-1024'
    ds.RescaleSlope = '1'
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 16, 12
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = '1064', '400'
    px = np.full((frames, 16, 12), 1000 + i, dtype=np.uint16)
    px[:, 0, 0] = 0; px[:, 1, 1] = 2000
    if frames > 1:
        ds.NumberOfFrames = frames
        for f in range(frames): px[f, 2, 2] = 100 + f
    else:
        px = px[0]
    ds.PixelData = px.tobytes()
    ds.save_as('%s/IM%04d.dcm' % (folder, n), write_like_original=False)
)PY";

// Runs the script in the folder and returns the full paths in name order, which is the order of
// writing. With the shuffle flag that differs from instance order, so files[0] need not hold
// instance 1. A failed script is only an EXPECT here, so callers check the size of the list before
// they index it.
QStringList MakeSeries(const ScratchDir& dir, int count, int frames, const QStringList& flags = {})
{
    QStringList args{dir.path(), QString::number(count), QString::number(frames)};
    args += flags;
    const ToolResult r = RunPython(kMakeSeries, args);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    // The names carry a four-digit number, so sorting by text equals sorting by number: IM0002
    // comes before IM0010.
    QStringList files = QDir(dir.path()).entryList({"IM*.dcm"}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f = dir.file(f);
    return files;
}

// The index counts pixels, not bytes, along the rows from the top. In the 12-column fixtures, row
// 2, column 2 is 2 * 12 + 2 = 26, read at byte 52. The image must hold 16-bit pixels and the index
// must lie inside it, because nothing is checked here. The copy avoids a cast of the byte pointer.
uint16_t Pixel16(MCImage* image, size_t index)
{
    uint16_t v = 0;
    std::memcpy(&v, image->GetPixels() + 2 * index, 2);
    return v;
}

// A null header, a missing element and an empty value all give an empty string, so tests for
// absence call FindTag instead. Trimming removes the space that DICOM adds to text of odd length.
QString Text(const CDicomFile* h, uint16_t g, uint16_t e)
{
    const CDicomTag* t = h ? h->FindTag(g, e) : nullptr;
    return t ? t->GetValueText().trimmed() : QString();
}

// Records messages and progress, and cancels after a given number of steps.
class RecordingHost : public MCImageSetHost {
public:
    void ShowError(const QString& text) override { messages << text; }
    double AvailableMemoryMB() override { return memoryMB; }
    // The cancel logic rests on the number of calls, not on the position the loader passes.
    void SetProgress(int position, const QString& text) override
    {
        (void)position;
        lastText = text;
        ++steps;
    }
    // True from the call after the given number of steps: 0 cancels at the first progress report,
    // 5 at the sixth. The default of -1 lets the load run to its end.
    bool IsCancelled() override { return cancelAfter >= 0 && steps > cancelAfter; }
    QStringList messages;
    QString lastText;
    int steps = 0;
    int cancelAfter = -1;
    // Large enough for the fixtures to be decoded at load; a test sets it to 0 to force decoding
    // on demand.
    double memoryMB = 1.0e9;
};

// Declare it after the host, so that it is destroyed first and the loader is not left with a
// pointer to a dead host. It restores null rather than the previous host, so scopes must not be
// nested.
struct HostScope {
    explicit HostScope(MCImageSetHost* h) { SetImageSetHost(h); }
    ~HostScope() { SetImageSetHost(nullptr); }
};

}  // namespace

TEST(ImageSetLoad, SingleAndMultiFrameFiles)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir single, multi;
    const QStringList one = MakeSeries(single, 1, 1);
    const QStringList many = MakeSeries(multi, 1, 5);
    ASSERT_EQ(one.size(), 1);
    ASSERT_EQ(many.size(), 1);

    // One set takes both loads in turn, so the second also shows that the frames and headers of
    // the first are replaced.
    MCImageSet set;
    ASSERT_TRUE(set.LoadDicomFile(one[0]));
    EXPECT_TRUE(set.m_bDicom);
    EXPECT_FALSE(set.m_bSeries);
    EXPECT_EQ(set.GetFileCount(), 1u);
    EXPECT_EQ(set.GetFrameCount(), 1u);
    ASSERT_NE(set.GetFrameImageAt(0), nullptr);
    EXPECT_EQ(set.GetFrameImageAt(0)->GetWidth(), 12u);
    EXPECT_EQ(set.GetFrameImageAt(0)->GetHeight(), 16u);
    ASSERT_NE(set.m_pCommonHeader, nullptr);
    // The common header describes the image but does not carry the pixel data element.
    EXPECT_EQ(set.m_pCommonHeader->FindTag(0x7FE0, 0x0010), nullptr);
    EXPECT_EQ(Text(set.m_pCommonHeader, 0x0010, 0x0010), "Doe^Jane");
    // A position past the last frame gives null rather than the nearest frame.
    EXPECT_EQ(set.GetFrameImageAt(1), nullptr);

    ASSERT_TRUE(set.LoadDicomFile(many[0]));
    EXPECT_EQ(set.GetFrameCount(), 5u);
    ASSERT_EQ(set.m_FrameOrder.size(), 5u);
    // Five frames of one file share file index 0 and differ only in frame index. The script writes
    // 100 + f into row 2, column 2 of frame f, so position 3 must read 103; a wrong frame offset
    // would show at once.
    for (uint32_t p = 0; p < 5; ++p) {
        EXPECT_EQ(set.m_FrameOrder[p].nFrameIndex, p);
        EXPECT_EQ(set.m_FrameOrder[p].nFileIndex, 0);
        MCImage* image = set.GetFrameImageAt(p);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Pixel16(image, 2 * 12 + 2), 100 + p) << "frame " << p;
    }
    EXPECT_EQ(set.GetHeaderOfFrame(4), set.m_FileHeaders[0]);
    // Unlike the image lookup, the header lookup with a position past the end still answers with
    // the header of the one file.
    EXPECT_EQ(set.GetHeaderOfFrame(99), set.m_FileHeaders[0]);
    double row = 0, col = 0;
    EXPECT_TRUE(set.GetPixelSpacing(row, col));
    EXPECT_DOUBLE_EQ(row, 0.5);
}

TEST(ImageSetLoad, NonDicomFilesFailWithoutMessage)
{
    ScratchDir dir;
    RecordingHost host;
    HostScope scope(&host);
    // The extension says DICOM but the bytes do not, so the loader has to decide by content.
    ASSERT_TRUE(WriteFileBytes(dir.file("x.dcm"), QByteArray("not a dicom file at all")));
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(qRgb(200, 10, 30));
    ASSERT_TRUE(picture.save(dir.file("p.png")));

    MCImageSet set;
    EXPECT_FALSE(set.LoadDicomFile(dir.file("x.dcm")));
    EXPECT_FALSE(set.LoadDicomFile(dir.file("p.png")));
    EXPECT_FALSE(set.LoadDicomFile(dir.file("missing.dcm")));
    // A file that is missing or not DICOM gives false and no message, while a DICOM object without
    // pixels is reported, as FileWithoutFramesHoldsNoImage shows.
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(set.GetFrameCount(), 0u);

    // The picture goes in as one non-DICOM frame with the default header.
    QImage read(dir.file("p.png"));
    ASSERT_FALSE(read.isNull());
    ASSERT_TRUE(set.SetSingleImage(new MCImage(read)));
    EXPECT_FALSE(set.m_bDicom);
    // A picture adds a frame but no file, so the file count stays 0 and the frame has no header of
    // its own. Only the common header is filled, with placeholder patient values.
    EXPECT_EQ(set.GetFileCount(), 0u);
    EXPECT_EQ(set.GetFrameCount(), 1u);
    ASSERT_NE(set.GetFrameImageAt(0), nullptr);
    EXPECT_EQ(set.GetFrameImageAt(0)->GetWidth(), 7u);
    EXPECT_EQ(set.GetHeaderOfFrame(0), nullptr);
    EXPECT_EQ(Text(set.m_pCommonHeader, 0x0010, 0x0010), "Anonymous");
    EXPECT_EQ(Text(set.m_pCommonHeader, 0x0010, 0x0020), "000000");
    // Study Date has the form YYYYMMDD, so its length is checked and not its value.
    EXPECT_EQ(Text(set.m_pCommonHeader, 0x0008, 0x0020).size(), 8);
    // A null image is refused, yet the picture held before is dropped: the frame count goes from 1
    // to 0.
    EXPECT_FALSE(set.SetSingleImage(nullptr));
    EXPECT_EQ(set.GetFrameCount(), 0u);
}

// A Secondary Capture without a pixel module is a DICOM object that holds no image.
TEST(ImageSetLoad, FileWithoutFramesHoldsNoImage)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const ToolResult r = RunPython(R"PY(
import sys, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.PatientName = 'No^Pixels'
ds.save_as(sys.argv[1], write_like_original=False)
)PY", {dir.file("empty.dcm")});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    RecordingHost host;
    HostScope scope(&host);
    MCImageSet set;
    EXPECT_FALSE(set.LoadDicomFile(dir.file("empty.dcm")));
    // The comparison is exact, including the four spaces at the end of the message.
    EXPECT_EQ(host.messages, QStringList{"The file holds no image    "});
    // LoadDicomFile returns false here as it does for a file that is not DICOM; this query
    // identifies the refusal for lack of an image.
    EXPECT_TRUE(set.LoadRefusedWithoutImage());
    EXPECT_EQ(set.GetFrameCount(), 0u);
    EXPECT_EQ(set.GetFileCount(), 0u);
}

TEST(ImageSetSeries, FiftyShuffledFilesSortByInstanceNumberWithCommonHeader)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    // The shuffle uses a fixed seed, so the order is the same in each run with the same Python
    // generator.
    const QStringList files = MakeSeries(dir, 50, 1, {"shuffle"});
    ASSERT_EQ(files.size(), 50);
    RecordingHost host;
    HostScope scope(&host);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
    EXPECT_TRUE(set.m_bDicom && set.m_bSeries);
    EXPECT_EQ(set.GetFileCount(), 50u);
    EXPECT_EQ(set.GetFrameCount(), 50u);
    EXPECT_EQ(host.lastText, "Create Images...");
    // Sorting moves the headers themselves, so display position i is file i and the frame order
    // needs no indirection. Pixel 5 lies in row 0 away from the marked pixels and holds 1000 + i,
    // which ties the image to its header: position 7 has instance number 8 and value 1007.
    for (uint32_t i = 0; i < 50; ++i) {
        EXPECT_EQ(Text(set.m_FileHeaders[i], 0x0020, 0x0013), QString::number(i + 1));
        EXPECT_EQ(set.m_FrameOrder[i].nFileIndex, int32_t(i));
        ASSERT_NE(set.GetFrameImageAt(i), nullptr);
        EXPECT_EQ(Pixel16(set.GetFrameImageAt(i), 5), 1000 + i);
    }
    // Common header: what every file shares, not what differs; the frame total.
    const CDicomFile* common = set.m_pCommonHeader;
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(Text(common, 0x0010, 0x0010), "Doe^Jane");
    EXPECT_EQ(Text(common, 0x0008, 0x103E), "Axial");
    EXPECT_NE(common->FindTag(0x0020, 0x000E), nullptr);
    // Instance number, SOP instance UID and slice location differ between the files, so a common
    // value would be false for all but one of them.
    EXPECT_EQ(common->FindTag(0x0020, 0x0013), nullptr);
    EXPECT_EQ(common->FindTag(0x0008, 0x0018), nullptr);
    EXPECT_EQ(common->FindTag(0x0020, 0x1041), nullptr);
    // The single-frame files have no Number of Frames element, so the loader must have added this
    // total itself.
    EXPECT_EQ(Text(common, 0x0028, 0x0008), "50");
    // DICOM values have even length, and an element built by the loader has to keep that rule too.
    EXPECT_EQ(common->FindTag(0x0028, 0x0008)->GetLength() % 2, 0u);
    EXPECT_EQ(Text(set.m_pCommonHeaderCopy, 0x0028, 0x0008), "50");
    EXPECT_EQ(set.m_InitialHeaders.size(), 50u);

    double spacing = 0;
    // The script places the slices at z = 2.5 * i, so neighbours lie 2.5 apart.
    ASSERT_TRUE(set.GetSliceSpacing(spacing));
    EXPECT_DOUBLE_EQ(spacing, 2.5);

    // Display positions map to files by the running frame counts.
    set.m_nCurrentPosition = 37;
    set.UpdateFileIndex();
    EXPECT_EQ(set.m_nCurrentFileIndex, 37);
    EXPECT_EQ(set.GetHeaderOfFrame(37), set.m_FileHeaders[37]);
    for (auto& e : set.m_FrameOrder)
        e.bVisible = 0;
    set.m_FrameOrder[12].bVisible = 1;
    // This getter has a side effect: position 37 is hidden, so the call moves the current position
    // to the first visible one, 12.
    EXPECT_EQ(set.GetCurrentHeader(), set.m_FileHeaders[12]);
    EXPECT_EQ(set.m_nCurrentPosition, 12);
    for (auto& e : set.m_FrameOrder)
        e.bVisible = 0;
    // With no visible frame left there is nothing to move to, and the position stays at 12.
    set.SelectFirstVisibleFrame();
    EXPECT_EQ(set.m_nCurrentPosition, 12);
}

// A single file without an instance number turns off sorting for the whole series, and the files
// stay in the order they were passed. The shuffle is needed here, or sorted and unsorted order
// would look alike.
TEST(ImageSetSeries, FileWithoutInstanceNumberKeepsSeriesOrder)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakeSeries(dir, 6, 1, {"shuffle", "noinstance"});
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    ASSERT_EQ(set.GetFileCount(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(set.m_FileHeaders[size_t(i)]->GetFilePath(), files[i]);
}

TEST(ImageSetSeries, MissingFilesAreCountedAndReported)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    // The list keeps the names of the files removed below, so the loader is asked for files that
    // no longer exist.
    QStringList files = MakeSeries(dir, 10, 1);
    ASSERT_EQ(files.size(), 10);
    QFile::remove(files[2]);
    QFile::remove(files[5]);
    ASSERT_TRUE(WriteFileBytes(files[7], "garbage"));   // present but not DICOM
    RecordingHost host;
    HostScope scope(&host);
    MCImageSet set;
    // A partial series still counts as loaded. Of ten files, two are gone and one is unreadable,
    // which leaves seven; the unreadable one is counted as missing as well, so the report says
    // three.
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    EXPECT_EQ(set.GetFileCount(), 7u);
    EXPECT_EQ(set.GetFrameCount(), 7u);
    EXPECT_EQ(set.GetMissingFileCount(), 3u);
    EXPECT_EQ(host.messages, QStringList{"3 file(s) not found    "});

    // None present: the set is left as it was.
    host.messages.clear();
    const QStringList gone{dir.file("a.dcm"), dir.file("b.dcm")};
    EXPECT_FALSE(set.LoadSeriesFiles(gone));
    EXPECT_EQ(host.messages, QStringList{"DICOM file(s) not found.    "});
    EXPECT_EQ(set.GetFrameCount(), 7u);

    // Present but none readable: emptied, reported.
    host.messages.clear();
    // The message equals the one for absent files, but the outcome for the set differs: here the
    // seven frames loaded before are lost.
    EXPECT_FALSE(set.LoadSeriesFiles({files[7]}));
    EXPECT_EQ(host.messages, QStringList{"DICOM file(s) not found.    "});
    EXPECT_EQ(set.GetFrameCount(), 0u);
}

TEST(ImageSetSeries, CancelStopsTheLoadAndEmptiesTheSet)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakeSeries(dir, 12, 1);
    // The twelve files take one progress step each, so 0 and 5 stop the load during reading, and
    // 14 is reached only while frames are built.
    for (int cancelAfter : {0, 5, 14}) {   // while reading files, and while building frames
        RecordingHost host;
        host.cancelAfter = cancelAfter;
        HostScope scope(&host);
        MCImageSet set;
        EXPECT_FALSE(set.LoadSeriesFiles(files)) << cancelAfter;
        EXPECT_EQ(set.GetFrameCount(), 0u);
        EXPECT_EQ(set.GetFileCount(), 0u);
        EXPECT_EQ(set.m_pCommonHeader, nullptr);
        // A cancel is the user's choice and not a failure, so the loader stays silent.
        EXPECT_TRUE(host.messages.isEmpty());
        // The loader must ask for the cancel after each step and stop there: with 5, the sixth
        // report is the last. A larger count would mean that work went on after the cancel.
        EXPECT_EQ(host.steps, cancelAfter + 1);
    }
}

TEST(ImageSetSeries, SingleFileSeriesKeepsItsHeader)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakeSeries(dir, 1, 3);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    EXPECT_EQ(set.GetFrameCount(), 3u);
    // With one file there is nothing to compare, so the instance number stays in the common
    // header, unlike in the fifty-file series.
    EXPECT_NE(set.m_pCommonHeader->FindTag(0x0020, 0x0013), nullptr);
    EXPECT_EQ(Text(set.m_pCommonHeader, 0x0028, 0x0008), "3");
    double spacing = 0;
    // Three frames in one file give no slice spacing, since there is no second file position to
    // measure against.
    EXPECT_FALSE(set.GetSliceSpacing(spacing));
}

TEST(ImageSetLoad, LargeDatasetModeDecodesOnDemand)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakeSeries(dir, 4, 1);
    RecordingHost host;
    host.memoryMB = 0.0;   // nothing fits: every file is opened for decoding on demand
    HostScope scope(&host);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    // The flag is set by the loader from the memory size the host reports. The frame must still
    // come out right when asked for: the files are unshuffled, so position 3 holds 1000 + 3.
    EXPECT_TRUE(set.m_bLargeDataset);
    EXPECT_EQ(set.GetFrameCount(), 4u);
    MCImage* image = set.GetFrameImageAt(3);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Pixel16(image, 5), 1003);
}

TEST(FileNames, ExtensionComesFromTheLastDotOfTheFileName)
{
    // Dots in folder names do not count, so /data/study.v2/image has no extension. The result
    // includes the dot and is in lower case, and a name that starts with its only dot is all
    // extension.
    const struct {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/data/study.v2/image.TIFF", ".tiff"},
        {"/data/study.v2/image", ""},
        {"/data.x/a.b.jp2", ".jp2"},
        {"image.J2K", ".j2k"},
        {"/a/.hidden", ".hidden"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExtensionOf(QString::fromUtf8(c.path)), QString::fromUtf8(c.ext)) << c.path;
}

TEST(FileNames, NamesFromPatientTextAreSafe)
{
    // Separators, colons and control characters, a null character included, each become an
    // underscore, and so do dots at the start. In ../../etc/passwd the first two dots and the
    // slash give three underscores, while the later pair of dots stays. Empty text gives one
    // underscore, so there is always a name, and letters outside ASCII are kept.
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {"Doe^Jane", "Doe^Jane"},
        {"../../etc/passwd", "___.._etc_passwd"},
        {"..", "__"},
        {".hidden", "_hidden"},
        {"a\\b:c", "a_b_c"},
        {QString("tab\there\nnl") + QChar(0), "tab_here_nl_"},
        {"", "_"},
        {QString::fromUtf8("M\xC3\xBCller"), QString::fromUtf8("M\xC3\xBCller")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeNameComponent(c.in), c.out) << c.in.toStdString();
    // Without a limit argument the name is cut to 64 characters.
    EXPECT_EQ(SafeNameComponent(QString(300, 'x')).size(), 64);
    EXPECT_EQ(SafeNameComponent(QString(10, 'x'), 4), "xxxx");
    // A cut never leaves half of a surrogate pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units, so the text has five. A plain cut at four would keep the
    // first half of the pair; the result therefore ends at three.
    EXPECT_EQ(SafeNameComponent("abc" + emoji, 4), "abc");
}

TEST(ImageSetSave, SeriesAsOneFileGetsNewUidAndFrameCount)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmdump");
    // The result goes to a folder of its own, apart from the source files.
    ScratchDir dir, out;
    const QStringList files = MakeSeries(dir, 4, 1, {"shuffle"});
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    const QString target = out.file("series.dcm");
    ASSERT_TRUE(set.SaveDicomFile(target));
    // pydicom reads what we wrote: four frames in instance order, a UID of its own.
    const ToolResult r = RunPython(R"PY(
import sys, pydicom
ds = pydicom.dcmread(sys.argv[1])
uids = set(pydicom.dcmread(f).SOPInstanceUID for f in sys.argv[2:])
px = ds.pixel_array
print(int(ds.NumberOfFrames), px.shape[0], ds.SOPInstanceUID in uids,
      ds.file_meta.MediaStorageSOPInstanceUID == ds.SOPInstanceUID,
      ' '.join(str(int(px[i, 0, 5])) for i in range(px.shape[0])))
)PY", QStringList{target} + files);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // In order: the frame total, the frames decoded, whether the UID is one of the source UIDs,
    // whether the file meta UID matches the data set, and pixel 5 of each frame. The rising values
    // prove instance order although the files were shuffled.
    EXPECT_EQ(r.out.trimmed(), "4 4 False True 1000 1001 1002 1003");
    const ToolResult d = RunTool("dcmdump", {"-q", "+P", "0028,0008", target});
    EXPECT_EQ(d.exitCode, 0) << d.err.constData();
    EXPECT_TRUE(d.out.contains("[4]")) << d.out.constData();

    MCImageSet empty;
    // An empty set is refused before a file is left on disk.
    EXPECT_FALSE(empty.SaveDicomFile(out.file("none.dcm")));
    EXPECT_FALSE(QFile::exists(out.file("none.dcm")));
}

TEST(ImageSetSeries, SeriesOfAScannedFolderLoadsThroughTheDicomDir)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakeSeries(dir, 5, 1, {"shuffle"});
    CDicomDir source;
    ASSERT_TRUE(source.ScanFolder(dir.path(), false, QString(), false));
    ASSERT_EQ(source.CountImages(), 5u);
    MCImageSet set;
    ASSERT_TRUE(set.LoadFromDicomDir(source, 0, 0, 0, false));
    EXPECT_TRUE(set.m_bSeries);
    EXPECT_EQ(set.GetFrameCount(), 5u);
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Text(set.m_FileHeaders[i], 0x0020, 0x0013), QString::number(i + 1));
    // The set keeps its own directory model with the loaded series selected, and later LoadSeries
    // calls work on that.
    ASSERT_NE(set.m_DicomDir.GetSelectedSeries(), nullptr);
    EXPECT_FALSE(set.m_DicomDir.GetSelectedSeries()->GetFrameOfReferenceUID().isEmpty());
    // The scan found one patient, so index 3 names nothing. The call fails and leaves the loaded
    // series as it was.
    EXPECT_FALSE(set.LoadSeries(3, 0, 0));
    EXPECT_EQ(set.GetFrameCount(), 5u);
}
