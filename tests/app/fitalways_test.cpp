// Fit Always for a single file opened from the command line and through File > Open: the
// zoom fits the view's final size, not the size the view had while the file loaded.
#include <QApplication>

#include "app/childframe.h"
#include "app/commandline.h"
#include "app/mainframe.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "support/openfixture.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

using namespace vltest;

namespace {

// One 300 x 200 grey image: a size whose fit differs in the two directions.
bool WriteImage(const QString& path)
{
    static const char* kScript = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.PatientName = 'Fit^Test'; ds.PatientID = 'FIT1'; ds.Modality = 'OT'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows, ds.Columns = 200, 300
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
ds.PixelData = (np.arange(200 * 300) % 251).astype(np.uint8).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
)PY";
    const ToolResult r = RunPython(kScript, {path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

class FitAlwaysTest : public apptest::OpenFixture {
protected:
    void SetUp() override
    {
        OpenFixture::SetUp();
        theApp.m_nZoomPolicy = 2;
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(WriteImage(m_dir.file("wide.dcm")));
    }
    void TearDown() override
    {
        theApp.m_nZoomPolicy = 2;
        OpenFixture::TearDown();
    }
    CVarloDICOMView* OnlyView()
    {
        const QList<CVarloDICOMDoc*> docs = Documents();
        if (docs.size() != 1) return nullptr;
        return docs.front()->GetDicomView();
    }
    // The image at the view's zoom fills the view in one direction and stays inside it in the
    // other: a single tile keeps 4 pixels to each side and the fit 4 more, then truncates.
    static void ExpectFills(CVarloDICOMView* view)
    {
        ASSERT_NE(view, nullptr);
        QApplication::processEvents();
        const double zoom = view->GetZoom();
        const double w = 300 * zoom, h = 200 * zoom;
        const int vw = view->width(), vh = view->height();
        EXPECT_LE(w, vw) << vw << " x " << vh << " at " << zoom;
        EXPECT_LE(h, vh) << vw << " x " << vh << " at " << zoom;
        EXPECT_TRUE(vw - w <= 13 || vh - h <= 13) << "the image leaves room in a view of " << vw << " x " << vh
                                                 << " at zoom " << zoom;
    }
    void OpenFromCommandLine()
    {
        MCCommandLineInfo info;
        QStringList switches;
        ParseCommandLine({m_dir.file("wide.dcm")}, info, switches);
        theApp.DispatchCommandLine(info);
    }
    void OpenThroughFileOpen()
    {
        vltest::ModalDriver driver({apptest::Choose(m_dir.path(), "wide.dcm")});
        ASSERT_TRUE(Run(vlshell::kCmdFileOpen));
        EXPECT_TRUE(driver.Done());
    }
};

}  // namespace

// The file opens while the main window still takes its final size (a window manager maximises
// it after the program asked, or it is resized right after): the zoom follows the final view.
TEST_F(FitAlwaysTest, SingleFileFitsTheViewsFinalSize)
{
    const struct {
        const char* route;
        bool commandLine;
        QSize start, final;
    } cases[] = {
        {"command line", true, {640, 480}, {1400, 950}},
        {"File > Open", false, {640, 480}, {1400, 950}},
        {"File > Open, then smaller", false, {1400, 950}, {900, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        m_frame->resize(c.start);
        QApplication::processEvents();
        if (c.commandLine)
            OpenFromCommandLine();
        else
            OpenThroughFileOpen();
        m_frame->resize(c.final);
        QApplication::processEvents();
        CVarloDICOMView* view = OnlyView();
        ExpectFills(view);
        for (CChildFrame* f : m_frame->ChildFrames()) f->close();
        QApplication::processEvents();
    }
}

// A zoom the user chose stays when the window is resized afterwards.
TEST_F(FitAlwaysTest, ChosenZoomSurvivesAResize)
{
    OpenThroughFileOpen();
    CVarloDICOMView* view = OnlyView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(Run(vlshell::kCmdZoomActualSize));
    EXPECT_EQ(view->GetZoom(), 1.0);
    m_frame->resize(1400, 950);
    QApplication::processEvents();
    EXPECT_EQ(view->GetZoom(), 1.0);
}
