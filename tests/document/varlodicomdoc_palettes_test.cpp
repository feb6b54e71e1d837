// The document's palette commands on a 10-frame grey series: the current frame or every frame
// (hidden ones included) by the option, the check marks, custom palette ids past the list, and
// the large-dataset mode that frees decoded frames instead of decoding them.
#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "app/base/useroptions.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "imaging/palettes.h"
#include "support/pythonsuite.h"
#include "support/testprofile.h"
#include "support/testsupport.h"

#include <memory>

using namespace vltest;

namespace {

const char* kMakeSeries = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 16; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
ds.NumberOfFrames = 10
ds.PixelData = np.tile(np.arange(256, dtype=np.uint8), 10).tobytes()
ds.save_as(sys.argv[1] + '/f10.dcm', write_like_original=False)
)PY";

constexpr int kHotiron = 8;
constexpr int kCmdHotiron = 32877 + kHotiron;

class DocPalettes : public PythonFixtureSuite<DocPalettes> {
public:
    static const char* Script() { return kMakeSeries; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        vltest::UseTestProfile(m_dir);
        ClearCustomPalettes();
        ASSERT_TRUE(m_doc.OnOpenDocument(s_dir->file("f10.dcm")));
        ASSERT_EQ(m_doc.GetFrameCount(), 10);
        m_doc.m_ImageSet.m_FrameOrder[3].bVisible = 0;
        m_doc.m_ImageSet.m_nCurrentPosition = 2;
    }
    void TearDown() override
    {
        vltest::DropTestProfile();
    }
    std::vector<int> Palettes()
    {
        std::vector<int> ids;
        for (uint32_t p = 0; p < 10; ++p) ids.push_back(m_doc.GetFrameAt(p)->m_pLayer->GetFrameImage()->GetPaletteIndex());
        return ids;
    }
    MCCmdUI State(int id)
    {
        MCCmdUI ui(id);
        m_doc.Commands().OnUpdateCommand(ui);
        return ui;
    }

    ScratchDir m_dir;
    CVarloDICOMDoc m_doc;
};

}  // namespace

TEST_F(DocPalettes, HotironReachesEveryFrameOrTheCurrentOneByTheOption)
{
    g_pUserOptions->m_bApplyPalettesToAll = false;
    ASSERT_TRUE(m_doc.Commands().OnCommand(kCmdHotiron));
    EXPECT_EQ(Palettes(), (std::vector<int>{0, 0, kHotiron, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(State(kCmdHotiron).m_bChecked);
    EXPECT_FALSE(State(32877).m_bChecked);

    const QImage* greyBitmap = m_doc.GetFrameAt(1)->GetDisplayBitmap();
    ASSERT_TRUE(greyBitmap);
    const QImage grey = greyBitmap->copy();
    g_pUserOptions->m_bApplyPalettesToAll = true;
    ASSERT_TRUE(m_doc.Commands().OnCommand(kCmdHotiron));
    EXPECT_EQ(Palettes(), std::vector<int>(10, kHotiron));   // the hidden frame 3 too

    // The shown colours are the Hotiron table under the window: entry g for grey level g.
    const QImage* bitmap = m_doc.GetFrameAt(1)->GetDisplayBitmap();
    ASSERT_TRUE(bitmap);
    const MCPalette& hot = g_BuiltinPalettes[kHotiron];
    for (int v = 0; v < 256; ++v) {
        const int g = qRed(grey.pixel(v % 16, v / 16));
        const QRgb px = bitmap->pixel(v % 16, v / 16);
        ASSERT_EQ(qRed(px), hot[4 * g]) << v;
        ASSERT_EQ(qGreen(px), hot[4 * g + 1]) << v;
        ASSERT_EQ(qBlue(px), hot[4 * g + 2]) << v;
    }

    // A custom palette command past the list does nothing; one within it applies 12 + n.
    EXPECT_TRUE(m_doc.Commands().OnCommand(37001));
    EXPECT_EQ(Palettes(), std::vector<int>(10, kHotiron));
    MCCustomPalette p{};
    ASSERT_TRUE(AddCustomPalette(p));
    EXPECT_TRUE(m_doc.Commands().OnCommand(37001));
    EXPECT_EQ(Palettes(), std::vector<int>(10, 12));
    ClearCustomPalettes();
}

TEST_F(DocPalettes, LargeDatasetModeSetsTheHoldersAndFreesWhatTheyDecoded)
{
    g_pUserOptions->m_bApplyPalettesToAll = true;
    m_doc.m_ImageSet.m_bLargeDataset = true;
    std::vector<bool> owned;
    for (uint32_t p = 0; p < 10; ++p) owned.push_back(m_doc.GetFrameAt(p)->m_pLayer->m_bOwnsImage);
    m_doc.SetPalette(kHotiron);
    for (uint32_t p = 0; p < 10; ++p) {
        MCFrameImage* layer = m_doc.GetFrameAt(p)->m_pLayer;
        EXPECT_EQ(layer->m_nPaletteIndex, kHotiron) << p;
        EXPECT_EQ(layer->GetDisplayBitmap(), nullptr) << p;
        // An on-demand frame is decoded again and gets the holder's id then.
        if (layer->m_pHeader && owned[p]) {
            EXPECT_EQ(layer->PeekImage(), nullptr) << p;
            ASSERT_NE(layer->GetFrameImage(), nullptr) << p;
            EXPECT_EQ(layer->GetFrameImage()->GetPaletteIndex(), kHotiron) << p;
        }
    }
}
