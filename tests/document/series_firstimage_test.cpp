// A series opened for decoding on demand shows its first image after reading
// every file's header and decoding that one file; the others learn their
// window and value range behind it. Once they are in, the document is the one
// a load that decoded every file first gives: the same frames, windows, shared
// limits (pydicom's value range of the files), headers and pixels.
#include "dicom/dicomfile.h"
#include "document/dlglevelwindow.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "media/dicomdir.h"
#include "pixeldata/backgroundframes.h"
#include "pixeldata/framebuild.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTest>
#include <QPointer>
#include <cstring>
#include <limits>

using namespace vltest;

namespace {

// argv: folder, count. 64 x 64 12-bit files whose ranges differ, instance numbers running
// against the file names, half of them without a window (their default comes from the range),
// one with elements after its pixel data. Prints the stored minimum and maximum over all files.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder, count = sys.argv[1], int(sys.argv[2])
y, x = np.mgrid[0:64, 0:64]
lo, hi = 1 << 30, -1
for i in range(count):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.61.%d' % (i + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'; ds.PatientName = 'Behind^Series'; ds.PatientID = 'B1'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.61'; ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.61.0'
    ds.SeriesNumber = 1; ds.SeriesDescription = 'Axial'; ds.InstanceNumber = count - i
    ds.ImagePositionPatient = [0, 0, float(count - i)]; ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 64
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept = '-1024'; ds.RescaleSlope = '1'
    if i % 2:
        ds.WindowCenter = '40'; ds.WindowWidth = '400'
    px = ((x * 5 + y * 3 + i * 37) % (300 + 90 * i) + 20 * i).astype(np.uint16)
    lo, hi = min(lo, int(px.min())), max(hi, int(px.max()))
    ds.PixelData = px.tobytes()
    if i == 3:
        ds.add_new(0x7FE10010, 'LO', 'BEHIND')
        ds.add_new(0x7FE11001, 'LO', 'after the pixels')
    ds.save_as(os.path.join(folder, 'S%03d.dcm' % i), write_like_original=False)
print(lo, hi)
)PY";

class Host : public MCImageSetHost {
public:
    void ShowError(const QString& text) override { messages << text; }
    double AvailableMemoryMB() override { return 0.0; }   // nothing fits: decoded on demand
    QStringList messages;
};

struct Load {
    QPointer<CVarloDICOMDoc> doc;
    MCImageSet* set = nullptr;
};

Load Open(const CDicomDir& model)
{
    Load load;
    load.doc = new CVarloDICOMDoc;
    EXPECT_EQ(load.doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
    load.set = &load.doc->m_ImageSet;
    return load;
}

void Dispose(Load& load)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete load.doc.data();
}

// Same elements, in the same order, alike (tag, VR, length, value bytes).
void ExpectSameElements(const CDicomHeader& a, const CDicomHeader& b, const char* what)
{
    ASSERT_EQ(a.GetTagCount(), b.GetTagCount()) << what;
    for (size_t t = 0; t < a.GetTagCount(); ++t)
        EXPECT_TRUE(TagsEqual(a.GetTagAt(t), b.GetTagAt(t))) << what << " element " << t;
}

void ExpectSameFileFacts(const CDicomFile& a, const CDicomFile& b, const char* what)
{
    EXPECT_EQ(a.m_nDecodedMin, b.m_nDecodedMin) << what;
    EXPECT_EQ(a.m_nDecodedMax, b.m_nDecodedMax) << what;
    EXPECT_EQ(a.m_Window.nCenter, b.m_Window.nCenter) << what;
    EXPECT_EQ(a.m_Window.nWidth, b.m_Window.nWidth) << what;
    EXPECT_EQ(a.m_Window.nLowestCenter, b.m_Window.nLowestCenter) << what;
    EXPECT_EQ(a.m_Window.nHighestCenter, b.m_Window.nHighestCenter) << what;
    EXPECT_EQ(a.m_Window.nHighestWidth, b.m_Window.nHighestWidth) << what;
    EXPECT_EQ(a.m_bOnDemand, b.m_bOnDemand) << what;
    EXPECT_EQ(a.m_bHeaderOnly, b.m_bHeaderOnly) << what;
    ExpectSameElements(a, b, what);
}

}  // namespace

TEST(SeriesFirstImage, DecodesOneFileBeforeItAndEndsAsAWholeLoad)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    constexpr int kCount = 24;
    const ToolResult made = RunPython(kWriter, {dir.path(), QString::number(kCount)});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QStringList range = QString::fromUtf8(made.out).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(range.size(), 2);
    const int lowest = range[0].toInt(), highest = range[1].trimmed().toInt();
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    Host host;
    SetImageSetHost(&host);
    const uint64_t threshold = MCImageSet::s_nFileFactsBehindBytes;

    // Every file's frame decoded before the first image, as a small series still opens.
    MCImageSet::s_nFileFactsBehindBytes = std::numeric_limits<uint64_t>::max();
    const uint64_t start = NativeFramesBuilt();
    Load whole = Open(model);
    ASSERT_TRUE(whole.set && whole.set->m_bLargeDataset);
    ASSERT_EQ(whole.set->GetFrameCount(), uint32_t(kCount));
    ASSERT_NE(whole.set->GetDisplayBitmap(0), nullptr);
    const uint64_t wholeBuilt = NativeFramesBuilt() - start;

    // Behind the first image, with the workers held so that nothing else decodes meanwhile.
    MCImageSet::s_nFileFactsBehindBytes = 1;
    MCBackgroundFileFacts::HoldWorkers(true);
    const uint64_t before = NativeFramesBuilt();
    Load behind = Open(model);
    ASSERT_TRUE(behind.set);
    ASSERT_NE(behind.set->GetDisplayBitmap(0), nullptr);
    // What the whole load decoded for the first file and its display, and for the file with
    // elements after its pixels (read whole as before), none of the others'.
    EXPECT_EQ(NativeFramesBuilt() - before, wholeBuilt - (kCount - 2));
    EXPECT_TRUE(behind.set->IsDecodingFrames());
    EXPECT_EQ(behind.set->GetFileCount(), uint32_t(kCount));
    ASSERT_EQ(behind.set->GetFrameCount(), uint32_t(kCount));
    EXPECT_EQ(behind.set->GetHeaderOfFrame(0)->FindTag(0x0020, 0x0013)->GetIntValue(), 1);

    // The level-window controls ask for the limits while the workers still wait: they get
    // the series' own, pydicom's range of all files in modality units.
    EXPECT_EQ(behind.doc->GetWindowCenterMin(), lowest - 1024);
    EXPECT_EQ(behind.doc->GetWindowCenterMax(), highest - 1024);
    EXPECT_FALSE(behind.set->IsDecodingFrames());
    MCBackgroundFileFacts::HoldWorkers(false);
    EXPECT_EQ(whole.doc->GetWindowCenterMin(), lowest - 1024);
    EXPECT_EQ(whole.doc->GetWindowCenterMax(), highest - 1024);
    EXPECT_EQ(behind.doc->GetWindowWidthMax(), whole.doc->GetWindowWidthMax());

    for (uint32_t p = 0; p < uint32_t(kCount); ++p) {
        SCOPED_TRACE(p);
        const MCEditableFrame* a = whole.set->GetFrameAt(p);
        const MCEditableFrame* b = behind.set->GetFrameAt(p);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->m_nImageWidth, b->m_nImageWidth);
        EXPECT_EQ(a->m_nImageHeight, b->m_nImageHeight);
        EXPECT_EQ(std::memcmp(&a->m_WindowLevel, &b->m_WindowLevel, sizeof a->m_WindowLevel), 0);
        MCImage* ia = whole.set->GetFrameImageAt(p);
        MCImage* ib = behind.set->GetFrameImageAt(p);
        ASSERT_TRUE(ia && ib);
        ASSERT_EQ(ia->GetWidth(), ib->GetWidth());
        ASSERT_EQ(ia->GetHeight(), ib->GetHeight());
        const MCImageHeader ha = MCImageHeader::Read(ia->GetBlock());
        const MCImageHeader hb = MCImageHeader::Read(ib->GetBlock());
        ASSERT_EQ(ha.pixelBytes, hb.pixelBytes);
        EXPECT_EQ(std::memcmp(ia->GetPixels(), ib->GetPixels(), ha.pixelBytes), 0);
    }
    // Files, their initial headers (elements after the pixel data included) and the common header.
    for (uint32_t f = 0; f < uint32_t(kCount); ++f) {
        SCOPED_TRACE(f);
        ExpectSameFileFacts(*whole.set->m_FileHeaders[f], *behind.set->m_FileHeaders[f], "file");
        ExpectSameFileFacts(*whole.set->m_InitialHeaders[f], *behind.set->m_InitialHeaders[f], "initial");
    }
    ExpectSameElements(*whole.set->m_pCommonHeader, *behind.set->m_pCommonHeader, "common");
    // The file with elements after its pixel data keeps them, as a whole read does.
    uint64_t trailing = 0;
    for (uint32_t f = 0; f < uint32_t(kCount); ++f) {
        EXPECT_EQ(behind.set->m_FileHeaders[f]->m_nTrailingLength, whole.set->m_FileHeaders[f]->m_nTrailingLength);
        trailing += behind.set->m_FileHeaders[f]->m_nTrailingLength;
    }
    EXPECT_GT(trailing, 0u);
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();

    MCImageSet::s_nFileFactsBehindBytes = threshold;
    Dispose(behind);
    Dispose(whole);
    SetImageSetHost(nullptr);
}

// The level-window pane of a series still learning its files' ranges neither waits for them
// (the first image is not held back) nor shows other limits: it is disabled until they are in,
// then shows the series' own (pydicom's range of every file).
TEST(SeriesFirstImage, LevelWindowPaneWaitsForTheSeriesLimits)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    constexpr int kCount = 12;
    const ToolResult made = RunPython(kWriter, {dir.path(), QString::number(kCount)});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QStringList range = QString::fromUtf8(made.out).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(range.size(), 2);
    const int lowest = range[0].toInt() - 1024, highest = range[1].trimmed().toInt() - 1024;
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    Host host;
    SetImageSetHost(&host);
    const uint64_t threshold = MCImageSet::s_nFileFactsBehindBytes;
    MCImageSet::s_nFileFactsBehindBytes = 1;
    MCBackgroundFileFacts::HoldWorkers(true);
    Load behind = Open(model);
    ASSERT_TRUE(behind.set && behind.set->IsLearningFileFacts());

    MCDlgLevelWindow pane(nullptr, nullptr);
    auto* centre = pane.findChildren<QSlider*>().value(0);
    ASSERT_NE(centre, nullptr);
    pane.SetDocument(behind.doc);
    EXPECT_TRUE(behind.set->IsLearningFileFacts());   // not waited for
    EXPECT_FALSE(pane.isEnabled());

    // The workers let go, the document's timer takes their facts, the pane its limits.
    MCBackgroundFileFacts::HoldWorkers(false);
    behind.set->BeginFileFacts();
    QTRY_VERIFY_WITH_TIMEOUT(pane.isEnabled(), 60000);
    EXPECT_FALSE(behind.set->IsLearningFileFacts());
    EXPECT_EQ(centre->minimum(), lowest);
    EXPECT_EQ(centre->maximum(), highest);
    EXPECT_EQ(behind.doc->GetWindowCenterMin(), lowest);
    EXPECT_EQ(behind.doc->GetWindowCenterMax(), highest);

    pane.SetDocument(nullptr);
    MCImageSet::s_nFileFactsBehindBytes = threshold;
    Dispose(behind);
    SetImageSetHost(nullptr);
}

// A file of the series that no longer decodes when its frame's facts are learnt (cut short
// or replaced by other bytes after the series opened) keeps its frame: reaching it says once
// that it cannot be decoded, as a frame of a file decoded behind its first does, whether its
// facts were learnt when reached or behind the user's back before; every other frame shows.
TEST(SeriesFirstImage, FileThatNoLongerDecodesSaysSoWhenReached)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    constexpr int kCount = 10;
    const ToolResult made = RunPython(kWriter, {dir.path(), QString::number(kCount)});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    CDicomDir model;
    ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
    Host host;
    SetImageSetHost(&host);
    const uint64_t threshold = MCImageSet::s_nFileFactsBehindBytes;
    MCImageSet::s_nFileFactsBehindBytes = 1;
    enum class Damage { CutShort, Replaced };
    const struct {
        Damage damage;
        bool learntBehind;
    } cases[] = {{Damage::CutShort, false}, {Damage::Replaced, false}, {Damage::CutShort, true}, {Damage::Replaced, true}};
    constexpr uint32_t kDamaged = 5;   // read without its pixels (not the file with elements after them)
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "damage " << int(c.damage) << " behind " << c.learntBehind);
        ScratchDir copy;
        for (const QString& name : QDir(dir.path()).entryList({"*.dcm"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(dir.file(name), copy.file(name)));
        CDicomDir copied;
        ASSERT_TRUE(copied.ScanFolder(copy.path(), false, QString(), false));
        host.messages.clear();
        MCBackgroundFileFacts::HoldWorkers(true);
        Load load = Open(copied);
        ASSERT_TRUE(load.set && load.set->IsLearningFileFacts());
        ASSERT_EQ(load.set->GetFrameCount(), uint32_t(kCount));
        ASSERT_NE(load.set->GetDisplayBitmap(0), nullptr);
        const QString path = load.set->GetHeaderOfFrame(kDamaged)->GetFilePath();
        QFile file(path);
        if (c.damage == Damage::CutShort) {
            ASSERT_TRUE(file.resize(file.size() - 64 * 64));
        } else {
            ASSERT_TRUE(file.remove());
            ASSERT_TRUE(WriteFileBytes(path, QByteArray(6000, 'Z')));
        }
        if (c.learntBehind) {
            MCBackgroundFileFacts::HoldWorkers(false);
            load.set->FinishFileFacts();
            EXPECT_FALSE(load.set->IsLearningFileFacts());
            EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join('|').toStdString();
        }
        EXPECT_EQ(load.set->GetDisplayBitmap(kDamaged), nullptr);
        EXPECT_EQ(host.messages.join('|').toStdString(),
                  QStringLiteral("The pixel data of this file cannot be shown: frame %1 cannot be decoded.    ")
                      .arg(kDamaged + 1)
                      .toStdString());
        // Said once; the other frames all show, the series whole.
        EXPECT_EQ(load.set->GetDisplayBitmap(kDamaged), nullptr);
        MCBackgroundFileFacts::HoldWorkers(false);
        EXPECT_EQ(load.set->GetFrameCount(), uint32_t(kCount));
        EXPECT_EQ(load.set->GetFileCount(), uint32_t(kCount));
        for (uint32_t p = 0; p < uint32_t(kCount); ++p) {
            SCOPED_TRACE(p);
            if (p == kDamaged)
                continue;
            const QImage* shown = load.set->GetDisplayBitmap(p);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->width(), 64);
            EXPECT_EQ(shown->height(), 64);
        }
        EXPECT_EQ(host.messages.size(), 1);
        Dispose(load);
    }
    MCImageSet::s_nFileFactsBehindBytes = threshold;
    SetImageSetHost(nullptr);
}
