// The document's window/level commands on a CT series in Hounsfield units:
// apply-to-all and Ctrl, undo/redo and Apply Default through the command map,
// the scouts' own conversion, and the VOI LUT switch with and without a VOI LUT
// in every frame's data set.
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"

#include <memory>

using namespace vltest;

namespace {

// argv: folder. ct3.dcm: 3 frames of 8x8 16-bit, slope 1, intercept -1024, window 40 / 400;
// voi.dcm: the same with a VOI LUT Sequence of two items.
const char* kMakeCt = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def write(path, voi):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8; ds.BitsAllocated = ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
    ds.NumberOfFrames = 3
    ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'; ds.WindowCenter = '40'; ds.WindowWidth = '400'
    px = np.tile(np.arange(64, dtype=np.uint16) * 40 + 200, 3)
    ds.PixelData = px.tobytes()
    if voi:
        items = []
        for k in range(2):
            it = Dataset()
            it.LUTDescriptor = [256, 0, 16]
            it.add_new(0x00283006, 'US', [i * (k + 1) * 100 % 65536 for i in range(256)])
            items.append(it)
        ds.VOILUTSequence = Sequence(items)
    ds.save_as(path, write_like_original=False)
write(sys.argv[1] + '/ct3.dcm', False)
write(sys.argv[1] + '/voi.dcm', True)
)PY";

class DocWindow : public PythonFixtureSuite<DocWindow> {
public:
    static const char* Script() { return kMakeCt; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing()) return;
        ASSERT_TRUE(m_doc.OnOpenDocument(s_dir->file("ct3.dcm")));
        ASSERT_EQ(m_doc.GetFrameCount(), 3);
    }
    MCCmdUI State(int id)
    {
        MCCmdUI ui(id);
        EXPECT_TRUE(m_doc.Commands().OnUpdateCommand(ui)) << id;
        return ui;
    }
    int32_t Stored(uint32_t p) { return m_doc.GetFrameAt(p)->m_WindowLevel.nCenter; }

    CVarloDICOMDoc m_doc;
};

constexpr int kApplyDefault = 33080, kUndo = 33082, kRedo = 33083;

}  // namespace

TEST_F(DocWindow, HistoryAndDefaultThroughTheCommands)
{
    EXPECT_EQ(m_doc.GetWindowCenter(), 40);
    EXPECT_EQ(Stored(0), 1064);
    EXPECT_FALSE(State(kUndo).m_bEnabled);
    EXPECT_FALSE(State(kApplyDefault).m_bEnabled);

    ASSERT_TRUE(m_doc.m_bWindowToAll);
    m_doc.SetWindowLevelEx(100, 500, false);
    for (uint32_t p = 0; p < 3; ++p) {
        EXPECT_EQ(m_doc.GetFrameWindowCenter(p), 100) << p;
        EXPECT_EQ(m_doc.GetFrameWindowWidth(p), 500) << p;
        EXPECT_EQ(Stored(p), 1124) << p;
    }
    EXPECT_TRUE(State(kUndo).m_bEnabled);
    EXPECT_FALSE(State(kRedo).m_bEnabled);
    EXPECT_TRUE(State(kApplyDefault).m_bEnabled);

    ASSERT_TRUE(m_doc.Commands().OnCommand(kUndo));
    for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(m_doc.GetFrameWindowCenter(p), 40) << p;
    EXPECT_TRUE(State(kRedo).m_bEnabled);
    ASSERT_TRUE(m_doc.Commands().OnCommand(kRedo));
    EXPECT_EQ(m_doc.GetFrameWindowCenter(2), 100);
    EXPECT_FALSE(m_doc.RedoWindowLevel());   // nothing left: false, nothing changes
    EXPECT_EQ(m_doc.GetWindowCenter(), 100);

    ASSERT_TRUE(m_doc.Commands().OnCommand(kApplyDefault));
    EXPECT_EQ(m_doc.GetWindowCenter(), 40);
    EXPECT_EQ(m_doc.GetWindowWidth(), 400);
    EXPECT_FALSE(State(kApplyDefault).m_bEnabled);
}

TEST_F(DocWindow, CtrlLimitsAChangeToTheCurrentFrame)
{
    m_doc.GoToFrame(1);
    const int32_t before = m_doc.GetFrameAt(0)->GetWindowLevelHistoryCount();
    m_doc.SetWindowLevelEx(0, 300, true);
    EXPECT_EQ(m_doc.GetFrameWindowCenter(1), 0);
    EXPECT_EQ(m_doc.GetFrameWindowCenter(0), 40);
    EXPECT_EQ(m_doc.GetFrameWindowCenter(2), 40);
    EXPECT_EQ(m_doc.GetFrameAt(0)->GetWindowLevelHistoryCount(), before);
    EXPECT_GT(m_doc.GetFrameAt(1)->GetWindowLevelHistoryCount(), 0);

    // The drag's setter changes the current frame without history.
    const int32_t entries = m_doc.GetFrameAt(1)->GetWindowLevelHistoryCount();
    m_doc.SetCurrentFrameWindowLevel(20, 200);
    EXPECT_EQ(m_doc.GetWindowCenter(), 20);
    EXPECT_EQ(m_doc.GetFrameAt(1)->GetWindowLevelHistoryCount(), entries);
}

TEST_F(DocWindow, ScoutsConvertWithTheirOwnDataSet)
{
    EXPECT_EQ(m_doc.GetScoutCenterMax(), 0);   // no scout yet
    auto* scout = new CDicomFile;
    ASSERT_TRUE(scout->OpenAndDecode(s_dir->file("ct3.dcm"), true));
    scout->m_dRescaleIntercept = -2048.0;   // a scout with a rescale of its own
    m_doc.m_ImageSet.SetScout(scout);
    ASSERT_NE(m_doc.m_ImageSet.m_pScoutFrame, nullptr);
    m_doc.SetScoutWindowLevel(40, 400);
    EXPECT_EQ(m_doc.m_ImageSet.m_pScoutFrame->m_WindowLevel.nCenter, 2088);
    EXPECT_EQ(m_doc.GetScoutCenterMax(),
              m_doc.m_ImageSet.m_pScoutFrame->m_WindowLevel.nHighestCenter - 2048);
    EXPECT_EQ(m_doc.GetScoutCenterMinAt(3), 0);
    EXPECT_EQ(m_doc.GetScoutWidthMaxAt(0), 0);
    m_doc.SetScoutWindowLevelAt(7, 1, 1);   // out of range: nothing
}

TEST_F(DocWindow, VoiLutSwitch)
{
    auto layers = [](CVarloDICOMDoc& doc, bool use, uint32_t index) {
        for (uint32_t p = 0; p < 3; ++p) {
            const MCFrameImage* l = doc.GetFrameAt(p)->m_pLayer;
            EXPECT_EQ(l->m_bUseVOILUT, use) << p;
            EXPECT_EQ(l->m_nVOILUTIndex, index) << p;
        }
    };
    // No VOI LUT in the data sets: the flags stay, the index still changes.
    m_doc.SetVOILUT(true, 1);
    EXPECT_FALSE(m_doc.m_ImageSet.m_bUseVOILUT);
    layers(m_doc, false, 1);

    CVarloDICOMDoc voi;
    ASSERT_TRUE(voi.OnOpenDocument(s_dir->file("voi.dcm")));
    voi.BuildAllDisplayBitmaps();
    ASSERT_NE(voi.GetFrameAt(2)->m_pLayer->GetDisplayBitmap(), nullptr);
    voi.SetVOILUT(true, 1);
    EXPECT_TRUE(voi.m_ImageSet.m_bUseVOILUT);
    layers(voi, true, 1);
    EXPECT_EQ(voi.GetFrameAt(2)->m_pLayer->GetDisplayBitmap(), nullptr);   // rebuilt on next paint
    voi.SetVOILUT(false, 0);
    EXPECT_FALSE(voi.m_ImageSet.m_bUseVOILUT);
    layers(voi, false, 0);
}
