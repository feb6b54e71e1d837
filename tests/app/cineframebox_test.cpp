// While cine plays, the frame boxes of the Frames and Full Screen toolbars name the frame the
// view shows, as the information bar's slider does.
#include <QApplication>
#include <QComboBox>
#include <QSlider>

#include "app/childframe.h"
#include "app/base/infobar.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "support/openfixture.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

// Writes an uncompressed 8-bit multi-frame file of 16 by 16 pixels, 256 bytes a frame. Frame f is
// filled with the grey value 20 * f, so six frames run from 0 to 100. The value must fit in a
// byte, which limits the count to 13 frames (20 * 12 = 240).
bool WriteFrames(const QString& path, int frames)
{
    static const char* kScript = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
n = int(sys.argv[2])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.PatientName = 'Cine^Test'; ds.PatientID = 'CINE1'; ds.Modality = 'OT'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 16; ds.NumberOfFrames = n; ds.FrameTime = 40
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
ds.PixelData = np.concatenate([np.full(256, 20 * f, np.uint8) for f in range(n)]).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)PY";
    const ToolResult r = RunPython(kScript, {path, QString::number(frames)});
    // A failed script reports its error output here, and the returned false lets the caller stop
    // before it opens a file that was not written.
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

class CineFrameBoxTest : public apptest::OpenFixture {
protected:
    void TearDown() override
    {
        // theApp is shared by the tests of the program, and playing cine changes its current tool,
        // so both values are put back before the base class tears down.
        theApp.m_nCurrentTool = 1;
        theApp.m_nCineMode = 0;
        OpenFixture::TearDown();
    }
};

}  // namespace

TEST_F(CineFrameBoxTest, FrameBoxesFollowTheFrameShown)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(WriteFrames(m_dir.file("cine.dcm"), 6));
    auto* doc = qobject_cast<CVarloDICOMDoc*>(theApp.OpenDocumentFile(m_dir.file("cine.dcm")));
    ASSERT_NE(doc, nullptr);
    QApplication::processEvents();
    QComboBox* frames = m_frame->GetFrameCombo();
    auto* fullScreen = m_frame->findChild<QComboBox*>("FullScreenFrameCombo");
    ASSERT_NE(frames, nullptr);
    ASSERT_NE(fullScreen, nullptr);
    ASSERT_EQ(frames->count(), 6);
    // Moves from frame index 0 to 1. The boxes count from 1, hence the text "2".
    ASSERT_TRUE(Run(vlshell::kCmdNextFrame));
    EXPECT_EQ(frames->currentText(), "2");

    // Cine > Play through its action; the steps are the player's timer ticks.
    QAction* play = m_frame->Commands().Action(vlshell::kCmdCinePlay);
    ASSERT_TRUE(play->isEnabled());
    play->trigger();
    ASSERT_EQ(theApp.m_nCurrentTool, 16);
    MCCinePlayer& player = doc->CinePlayer();
    // Starting at index 1, three ticks show indexes 2, 3 and 4, which the boxes name "3", "4" and
    // "5". Six frames leave room for this without reaching the end.
    for (int step = 0; step < 3; ++step) {
        // Calling Tick directly avoids waiting for the timer. No events are processed before the
        // checks, so the boxes must already be right when it returns.
        player.Tick();
        const QString shown = QString::number(doc->GetCurrentFrameIndex() + 1);
        EXPECT_EQ(frames->currentText(), shown) << "step " << step;
        EXPECT_EQ(fullScreen->currentText(), shown) << "step " << step;
        // Unlike the boxes, the slider holds the zero-based index, so it is compared without
        // adding 1.
        EXPECT_EQ(m_frame->ActiveChildFrame()->GetInfoBar()->Slider()->value(), doc->GetCurrentFrameIndex());
    }
    EXPECT_EQ(doc->GetCurrentFrameIndex(), 4);
    player.Stop();
}
