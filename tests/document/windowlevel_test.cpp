// Window/level in modality units: conversions by rescale (CT, negative and
// zero slope), the history through the document's operations, apply-to-all
// with a rescale of its own per slice, and Ctrl limiting a change.
#include "dicom/dicomfile.h"
#include "document/imageset.h"
#include "document/windowlevel.h"
#include "frame/editableframe.h"
#include "support/testsupport.h"

#include <QDir>

using namespace vltest;

namespace {

void Rescale(CDicomFile& h, double slope, double intercept)
{
    h.m_bRescalePresent = true;
    h.m_dRescaleSlope = slope;
    h.m_dRescaleIntercept = intercept;
}

// PET-like series: argv folder; slice i has slope (i + 1) and intercept 10 * i.
const char* kMakePet = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
series = generate_uid()
for i in range(3):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.128'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SeriesInstanceUID = series
    ds.Modality = 'PT'; ds.InstanceNumber = i + 1
    ds.RescaleSlope = str(i + 1); ds.RescaleIntercept = str(10 * i)
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 8, 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    px = np.zeros((8, 8), dtype=np.uint16); px[0, 0] = 4000
    ds.PixelData = px.tobytes()
    ds.save_as('%s/PT%d.dcm' % (sys.argv[1], i), write_like_original=False)
)PY";

QStringList MakePet(const ScratchDir& dir)
{
    const ToolResult r = RunPython(kMakePet, {dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList files = QDir(dir.path()).entryList({"PT*.dcm"}, QDir::Files, QDir::Name);
    for (QString& f : files)
        f = dir.file(f);
    return files;
}

}  // namespace

TEST(ModalityUnits, Conversions)
{
    CDicomFile ct;
    Rescale(ct, 1.0, -1024.0);
    EXPECT_EQ(StoredToModalityCenter(&ct, 1064), 40);
    EXPECT_EQ(ModalityToStoredCenter(&ct, 40), 1064);
    // Rounded to nearest: an exact negative value stays as it is, halves go away from zero.
    EXPECT_EQ(StoredToModalityCenter(&ct, 0), -1024);
    EXPECT_EQ(ModalityToStoredCenter(&ct, -1023), 1);

    CDicomFile two;
    Rescale(two, 2.0, 0.0);
    EXPECT_EQ(StoredToModalityWidth(&two, 400), 800);
    EXPECT_EQ(ModalityToStoredWidth(&two, 801), 401);

    // Slope 0 counts as 1.
    CDicomFile zero;
    Rescale(zero, 0.0, -1000.0);
    EXPECT_EQ(StoredToModalityCenter(&zero, 1040), 40);
    EXPECT_EQ(ModalityToStoredCenter(&zero, 40), 1040);
    EXPECT_EQ(StoredToModalityWidth(&zero, 350), 350);

    // Negative slope: widths stay positive and round trip.
    CDicomFile neg;
    Rescale(neg, -2.0, 100.0);
    EXPECT_EQ(StoredToModalityCenter(&neg, 30), 40);
    EXPECT_EQ(ModalityToStoredCenter(&neg, 40), 30);
    for (int w : {1, 2, 3, 400, 801}) {
        const int32_t shown = StoredToModalityWidth(&neg, w);
        EXPECT_EQ(shown, 2 * w);
        EXPECT_EQ(ModalityToStoredWidth(&neg, shown), w);
    }

    // No data set or no rescale: unchanged.
    CDicomFile plain;
    for (const CDicomFile* h : {static_cast<const CDicomFile*>(nullptr), static_cast<const CDicomFile*>(&plain)}) {
        EXPECT_EQ(StoredToModalityCenter(h, -7), -7);
        EXPECT_EQ(ModalityToStoredWidth(h, 33), 33);
    }
}

TEST(DocWindowLevel, HistoryApplyToAllAndCtrl)
{
    VL_REQUIRE_PYDICOM();
    ScratchDir dir;
    const QStringList files = MakePet(dir);
    ASSERT_EQ(files.size(), 3);
    MCImageSet set;
    ASSERT_TRUE(set.LoadSeriesFiles(files));
    ASSERT_EQ(set.GetFrameCount(), 3u);
    MCDocWindowLevel wl(set);

    // Apply to all: every slice through its own rescale.
    wl.SetWindowLevel(1200, 600, true, false);
    for (uint32_t p = 0; p < 3; ++p) {
        const double s = p + 1, b = 10.0 * p;
        const MCEditableFrame* f = set.GetFrameAt(p);
        EXPECT_EQ(f->m_WindowLevel.nCenter, int32_t((1200 - b) / s + 0.5)) << p;
        EXPECT_EQ(f->m_WindowLevel.nWidth, int32_t(600 / s + 0.5)) << p;
        EXPECT_NEAR(wl.GetFrameWindowCenter(p), 1200, s) << p;
        EXPECT_EQ(f->GetWindowLevelHistoryCount(), 2);
    }
    set.m_nCurrentPosition = 1;
    EXPECT_NEAR(wl.GetWindowCenter(), 1200, 2);
    EXPECT_TRUE(wl.DiffersFromDefault());

    // Ctrl limits the change to the current frame, history only there.
    wl.SetWindowLevel(1000, 500, true, true);
    EXPECT_EQ(set.GetFrameAt(1)->GetWindowLevelHistoryCount(), 3);
    EXPECT_EQ(set.GetFrameAt(0)->GetWindowLevelHistoryCount(), 2);
    EXPECT_EQ(set.GetFrameAt(2)->GetWindowLevelHistoryCount(), 2);
    EXPECT_EQ(wl.GetWindowCenter(), 1000);

    // Undo with apply-to-all moves every frame back one entry.
    ASSERT_TRUE(wl.CanUndoWindowLevel());
    EXPECT_TRUE(wl.UndoWindowLevel(true));
    EXPECT_NEAR(wl.GetFrameWindowCenter(1), 1200, 2);
    EXPECT_EQ(set.GetFrameAt(0)->GetWindowLevelHistoryIndex(), 0);
    EXPECT_EQ(set.GetFrameAt(2)->m_WindowLevel.nCenter, set.GetFrameAt(2)->m_WindowLevel.nDefaultCenter);
    // Current frame only: the others stay.
    EXPECT_TRUE(wl.UndoWindowLevel(false));
    EXPECT_FALSE(wl.CanUndoWindowLevel());
    EXPECT_FALSE(wl.UndoWindowLevel(false));
    EXPECT_TRUE(wl.CanRedoWindowLevel());
    EXPECT_TRUE(wl.RedoWindowLevel(false));
    EXPECT_NEAR(wl.GetWindowCenter(), 1200, 2);
    EXPECT_TRUE(wl.RedoWindowLevel(true));
    EXPECT_EQ(wl.GetWindowCenter(), 1000);
    EXPECT_FALSE(wl.CanRedoWindowLevel());
    EXPECT_FALSE(wl.RedoWindowLevel(true));

    // The drag: current frame only, no entry.
    const int32_t entries = set.GetFrameAt(1)->GetWindowLevelHistoryCount();
    wl.SetCurrentFrameWindowLevel(900, 300);
    EXPECT_EQ(wl.GetWindowCenter(), 900);
    EXPECT_EQ(set.GetFrameAt(1)->GetWindowLevelHistoryCount(), entries);
}

TEST(DocWindowLevel, EmptySetAndNonDicomPassValues)
{
    MCImageSet empty;
    MCDocWindowLevel wl(empty);
    EXPECT_EQ(wl.GetWindowCenter(), 0);
    EXPECT_EQ(wl.GetWindowWidthMax(), 0);
    wl.SetWindowLevel(10, 20, true, false);
    EXPECT_FALSE(wl.CanUndoWindowLevel());
    EXPECT_FALSE(wl.UndoWindowLevel(true));
    EXPECT_EQ(wl.ConversionHeader(0), nullptr);
}
