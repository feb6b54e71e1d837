// The Level-Window pane on a CT series in Hounsfield units and on series whose frames carry
// 3 and 2 VOI LUTs or none: ranges, slider drag and release, spins, shown pairs, the VOI LUT
// switch and number, and the pane without a document.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "document/dlglevelwindow.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"
#include "ui/smallcontrols.h"

using namespace vltest;

namespace {

// argv: folder. ct.dcm: 3 frames of 8x8 16-bit, intercept -1024, window 40 / 400;
// voi3.dcm and voi2.dcm: one frame each of one series with 3 and 2 VOI LUTs.
const char* kMakeFixtures = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
series = generate_uid()
def write(path, frames, luts, number):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.SeriesInstanceUID = series; ds.StudyInstanceUID = '1.2.3'; ds.InstanceNumber = number
    ds.Modality = 'CT'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8; ds.BitsAllocated = ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
    ds.NumberOfFrames = frames
    ds.RescaleSlope = '1'; ds.RescaleIntercept = '-1024'; ds.WindowCenter = '40'; ds.WindowWidth = '400'
    ds.PixelData = np.tile(np.arange(64, dtype=np.uint16) * 40 + 200, frames).tobytes()
    if luts:
        items = []
        for k in range(luts):
            it = Dataset(); it.LUTDescriptor = [256, 0, 16]
            it.add_new(0x00283006, 'US', [i * (k + 1) * 100 % 65536 for i in range(256)])
            items.append(it)
        ds.VOILUTSequence = Sequence(items)
    ds.save_as(path, write_like_original=False)
write(sys.argv[1] + '/ct.dcm', 3, 0, 1)
write(sys.argv[1] + '/voi3.dcm', 1, 3, 1)
write(sys.argv[1] + '/voi2.dcm', 1, 2, 2)
)PY";

class LevelWindowPane : public PythonFixtureSuite<LevelWindowPane> {
public:
    static const char* Script() { return kMakeFixtures; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        ASSERT_TRUE(m_ct.OnOpenDocument(s_dir->file("ct.dcm")));
    }
    static QString Text(const QLineEdit* edit) { return edit->text(); }

    CVarloDICOMDoc m_ct;
    MCDlgLevelWindow m_pane{nullptr, nullptr};
};

}  // namespace

TEST_F(LevelWindowPane, CtRangesDragAndShownPairs)
{
    m_pane.SetDocument(&m_ct);
    EXPECT_TRUE(m_pane.isEnabled());
    // The centre range is in Hounsfield units: the stored values shifted by the intercept.
    EXPECT_EQ(m_pane.m_pCenterSlider->minimum(), m_ct.GetWindowCenterMin());
    EXPECT_EQ(m_pane.m_pCenterSlider->maximum(), m_ct.GetWindowCenterMax());
    EXPECT_LT(m_pane.m_pCenterSlider->minimum(), 0);
    EXPECT_EQ(m_pane.m_pWidthSlider->maximum(), m_ct.GetWindowWidthMax());
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), "40");
    EXPECT_EQ(Text(m_pane.m_pWidthEdit), "400");
    EXPECT_EQ(m_pane.m_pCenterSlider->value(), 40);

    // While dragging only the boxes follow; the document changes once, at release.
    m_pane.m_pCenterSlider->setSliderDown(true);
    m_pane.m_pCenterSlider->setValue(100);
    m_pane.m_pCenterSlider->setValue(120);
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), "120");
    EXPECT_EQ(m_ct.GetWindowCenter(), 40);
    EXPECT_FALSE(m_ct.CanUndoWindowLevel());
    m_pane.m_pCenterSlider->setSliderDown(false);
    EXPECT_EQ(m_ct.GetWindowCenter(), 120);
    EXPECT_EQ(m_ct.GetWindowWidth(), 400);
    ASSERT_TRUE(m_ct.UndoWindowLevel());
    EXPECT_FALSE(m_ct.CanUndoWindowLevel());   // one entry for the whole drag
    EXPECT_EQ(m_ct.GetWindowCenter(), 40);

    // A pair outside the range puts the slider at its end and leaves the document alone.
    m_pane.ShowWindowLevel(1000000, -5);
    EXPECT_EQ(m_pane.m_pCenterSlider->value(), m_ct.GetWindowCenterMax());
    EXPECT_EQ(m_pane.m_pWidthSlider->value(), m_pane.m_pWidthSlider->minimum());
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), QString::number(m_ct.GetWindowCenterMax()));
    EXPECT_EQ(m_ct.GetWindowCenter(), 40);
    EXPECT_EQ(m_ct.GetWindowWidth(), 400);
}

TEST_F(LevelWindowPane, EachSpinClickIsOneHistoryEntry)
{
    m_pane.SetDocument(&m_ct);
    QAction* undo = nullptr;
    for (QAction* a : m_pane.m_pToolbar->actions())
        if (a->property("vlCommandId").toInt() == 33082) undo = a;
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    QTest::mouseClick(m_pane.m_pCenterSpin->UpButton(), Qt::LeftButton);
    QTest::mouseClick(m_pane.m_pCenterSpin->UpButton(), Qt::LeftButton);
    QTest::mouseClick(m_pane.m_pWidthSpin->DownButton(), Qt::LeftButton);
    EXPECT_EQ(m_ct.GetWindowCenter(), 42);
    EXPECT_EQ(m_ct.GetWindowWidth(), 399);
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), "42");
    EXPECT_EQ(m_pane.m_pWidthSlider->value(), 399);
    EXPECT_TRUE(undo->isEnabled());
    // The toolbar's Undo reaches the attached document; three clicks, three entries.
    const std::pair<int, int> back[] = {{42, 400}, {41, 400}, {40, 400}};
    for (const auto& [c, w] : back) {
        undo->trigger();
        EXPECT_EQ(m_ct.GetWindowCenter(), c);
        EXPECT_EQ(m_ct.GetWindowWidth(), w);
    }
    EXPECT_FALSE(m_ct.CanUndoWindowLevel());
    // Spins stop at the range's end.
    m_pane.ShowWindowLevel(m_ct.GetWindowCenterMax(), 400);
    m_pane.OnCenterSpin(-1);
    EXPECT_EQ(m_ct.GetWindowCenter(), m_ct.GetWindowCenterMax());
}

TEST_F(LevelWindowPane, VoiLutSwitchAndNumber)
{
    // No VOI LUT in the frames: switch and box disabled.
    m_pane.SetDocument(&m_ct);
    EXPECT_FALSE(m_pane.m_pVOISwitch->isEnabled());
    EXPECT_FALSE(m_pane.m_pVOICombo->isEnabled());
    EXPECT_EQ(m_pane.m_pVOICombo->count(), 0);

    CVarloDICOMDoc voi;
    ASSERT_TRUE(voi.m_ImageSet.LoadSeriesFiles({s_dir->file("voi3.dcm"), s_dir->file("voi2.dcm")}));
    ASSERT_EQ(voi.GetFrameCount(), 2);
    m_pane.SetDocument(&voi);
    EXPECT_TRUE(m_pane.m_pVOISwitch->isEnabled());
    EXPECT_TRUE(m_pane.m_pVOICombo->isEnabled());
    ASSERT_EQ(m_pane.m_pVOICombo->count(), 2);   // the smaller count
    EXPECT_EQ(m_pane.m_pVOICombo->itemText(1), "2");
    EXPECT_EQ(m_pane.m_pVOISwitch->text(), "Enable");

    // The number changes nothing while the switch is off.
    m_pane.m_pVOICombo->setCurrentIndex(1);
    m_pane.OnVOILUTSelChange();
    EXPECT_EQ(voi.GetFrameAt(1)->m_pLayer->m_nVOILUTIndex, 0u);
    QTest::mouseClick(m_pane.m_pVOISwitch, Qt::LeftButton);
    EXPECT_TRUE(voi.m_ImageSet.m_bUseVOILUT);
    EXPECT_EQ(m_pane.m_pVOISwitch->text(), "Disable");
    for (uint32_t p = 0; p < 2; ++p) EXPECT_EQ(voi.GetFrameAt(p)->m_pLayer->m_nVOILUTIndex, 1u) << p;
    m_pane.m_pVOICombo->setCurrentIndex(0);
    m_pane.OnVOILUTSelChange();
    for (uint32_t p = 0; p < 2; ++p) EXPECT_EQ(voi.GetFrameAt(p)->m_pLayer->m_nVOILUTIndex, 0u) << p;
    QTest::mouseClick(m_pane.m_pVOISwitch, Qt::LeftButton);
    EXPECT_FALSE(voi.m_ImageSet.m_bUseVOILUT);
    EXPECT_EQ(m_pane.m_pVOISwitch->text(), "Enable");
    m_pane.SetDocument(nullptr);
}

TEST_F(LevelWindowPane, WithoutADocumentEverythingIsOffAndZero)
{
    m_pane.SetDocument(&m_ct);
    m_pane.SetDocument(nullptr);
    EXPECT_FALSE(m_pane.isEnabled());
    for (const QSlider* s : {m_pane.m_pCenterSlider, m_pane.m_pWidthSlider}) {
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 0);
    }
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), "0");
    m_pane.ShowWindowLevel(50, 60);   // nothing to show it for
    EXPECT_EQ(Text(m_pane.m_pCenterEdit), "0");
    m_pane.m_pVOISwitch->setChecked(true);
    m_pane.OnVOILUTSwitch();
    EXPECT_FALSE(m_pane.m_pVOISwitch->isChecked());
    EXPECT_EQ(m_pane.m_pVOISwitch->text(), "Enable");
    m_pane.OnCenterSpin(-1);   // no document: nothing to change, no crash
    EXPECT_EQ(m_pane.m_nCenter, 0);
}

// Writes the pane's picture when VL_SCREENSHOT_DIR names a folder.
TEST_F(LevelWindowPane, Screenshot)
{
    const QString folder = qEnvironmentVariable("VL_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    m_pane.SetDocument(&m_ct);
    m_pane.resize(260, 170);
    m_pane.show();
    QTest::qWait(20);
    EXPECT_TRUE(m_pane.grab().save(QDir(folder).filePath("level_window.png")));
    m_pane.SetDocument(nullptr);
}
