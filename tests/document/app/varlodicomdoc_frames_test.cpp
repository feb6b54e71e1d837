// Current frame, navigation and the fan-out of the document with a real view,
// extra panes (Extended, Clone) and a comparison cell inside a main frame;
// the release of unshown frames, the apply-to-all switches, the frame status
// in modality units, and the cine commands under the player's fake clock.
#include "app/childframe.h"
#include "app/base/shellcommands.h"
#include "app/toolcommands.h"
#include "dicom/dicomfile.h"
#include "document/imageset.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "imaging/mcimage.h"
#include "support/mainframesuite.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <memory>

using namespace vltest;

namespace {

// argv: folder. f20.dcm: 20 frames of 4x4 8-bit (frame k holds k); f6.dcm: 6 frames, no Frame Time.
const char* kMakeFrames = R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
def write(path, frames, frame_time):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'XA'; ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 4; ds.BitsAllocated = ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    ds.NumberOfFrames = frames
    if frame_time: ds.FrameTime = frame_time
    ds.PixelData = np.concatenate([np.full(16, k, dtype=np.uint8) for k in range(frames)]).tobytes()
    ds.save_as(path, write_like_original=False)
write(sys.argv[1] + '/f20.dcm', 20, '40')
write(sys.argv[1] + '/f6.dcm', 6, None)
)PY";

// A secondary window (extra pane or comparison window) holding given views.
class FakeSecondary : public IVLSecondaryFrame {
public:
    FakeSecondary() { m_window.resize(300, 300); }
    QWidget* GetWindow() override { return &m_window; }
    std::vector<MCView*> GetViews() override { return m_views; }
    // A view of the mode with a grid of tiles on the tiles set.
    CVarloDICOMView* AddView(int mode, int tiles, MCDocument* doc)
    {
        auto* v = new CVarloDICOMView(&m_window);
        v->m_nViewMode = mode;
        v->m_nLayoutSet = 1;
        v->m_nLayoutIndex = 1;
        MCTileLayout* grid = v->GetLayout(1);
        grid->m_nRows = 1;
        grid->m_nColumns = uint32_t(tiles);
        grid->m_nFirstTileSize = 1;
        grid->CreateTiles();
        v->SetDocument(doc);
        m_views.push_back(v);
        return v;
    }
    QWidget m_window;
    std::vector<MCView*> m_views;
};

class DocFrames : public MainFrameSuite<DocFrames> {
public:
    static bool MakeFiles(const ScratchDir& dir, std::string& error)
    {
        const ToolResult r = RunPython(kMakeFrames, {dir.path()});
        error = r.err.toStdString();
        return r.exitCode == 0;
    }
    static void RequireTools() { VL_REQUIRE_PYDICOM(); }

protected:
    void SetUp() override
    {
        theApp.m_nCurrentTool = 1;
        theApp.m_nCineMode = 0;
        MainFrameSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        Open("f20.dcm");
    }
    void TearDown() override
    {
        for (int i = 0; i < 5; ++i)
            if (m_main)
                m_main->SetSecondaryFrame(i, nullptr);
        if (m_main)
            m_main->SetCompareFrame(nullptr);
        m_extra.clear();
        m_view.reset();
        m_doc.reset();
        MainFrameSuite::TearDown();
        theApp.m_nCurrentTool = 1;
        theApp.m_nCineMode = 0;
    }
    void Open(const char* name)
    {
        m_view.reset();
        m_doc = std::make_unique<CVarloDICOMDoc>();
        ASSERT_TRUE(m_doc->OnOpenDocument(s_dir->file(name)));
        m_view = std::make_unique<CVarloDICOMView>();
        m_view->resize(400, 400);
        m_view->SetDocument(m_doc.get());
        m_doc->SetView(m_view.get());
    }
    // The document view on the tiles set with a 1 x n grid.
    void ViewTiles(int n)
    {
        m_view->m_nLayoutSet = 1;
        m_view->m_nLayoutIndex = 1;
        MCTileLayout* grid = m_view->GetLayout(1);
        grid->m_nRows = 1;
        grid->m_nColumns = uint32_t(n);
        grid->m_nFirstTileSize = 1;
        grid->CreateTiles();
    }
    // Extra window i (0..3) shown with one view.
    CVarloDICOMView* Extra(int i, int mode, int tiles)
    {
        auto frame = std::make_unique<FakeSecondary>();
        CVarloDICOMView* v = frame->AddView(mode, tiles, m_doc.get());
        frame->m_window.show();
        m_main->SetSecondaryFrame(i + 1, frame.get());
        m_extra.push_back(std::move(frame));
        return v;
    }
    int Current() { return m_doc->GetCurrentFrameIndex(); }
    bool Bitmap(uint32_t p) { return m_doc->GetFrameAt(p)->m_pLayer->GetDisplayBitmap() != nullptr; }
    MCCmdUI State(int id)
    {
        MCCmdUI ui(id);
        EXPECT_TRUE(m_doc->Commands().OnUpdateCommand(ui)) << id;
        return ui;
    }

    std::unique_ptr<CVarloDICOMDoc> m_doc;
    std::unique_ptr<CVarloDICOMView> m_view;
    std::vector<std::unique_ptr<FakeSecondary>> m_extra;
};

}  // namespace

TEST_F(DocFrames, StepsAtTheEndsAndOverHiddenPositions)
{
    m_doc->OnPreviousFrame();
    EXPECT_EQ(Current(), 0);   // unsigned test fails at 0
    EXPECT_FALSE(State(vlshell::kCmdPreviousFrame).m_bEnabled);
    m_doc->OnLastFrame();
    EXPECT_EQ(Current(), 19);
    m_doc->OnNextFrame();
    EXPECT_EQ(Current(), 19);
    EXPECT_FALSE(State(vlshell::kCmdNextFrame).m_bEnabled);
    m_doc->GoToFrame(500);
    EXPECT_EQ(Current(), 19);   // clamped
    m_doc->GoToFrame(4);
    EXPECT_EQ(Current(), 4);

    Open("f6.dcm");
    m_doc->m_ImageSet.m_FrameOrder[0].bVisible = 0;
    m_doc->m_ImageSet.m_FrameOrder[1].bVisible = 0;
    m_doc->m_ImageSet.m_nCurrentPosition = 0;
    EXPECT_EQ(Current(), 2);   // a hidden current position gives way to the first visible
    m_doc->GoToFrame(5);
    EXPECT_FALSE(State(vlshell::kCmdNextFrame).m_bEnabled);
    EXPECT_FALSE(State(vlshell::kCmdLastFrame).m_bEnabled);
    m_doc->GoToFrame(2);
    EXPECT_TRUE(State(vlshell::kCmdPreviousFrame).m_bEnabled);
    m_doc->OnPreviousFrame();   // onto hidden 1, which the fan-out moves back to 2
    EXPECT_EQ(m_doc->m_ImageSet.m_nCurrentPosition, 2);
    m_doc->OnFirstFrame();
    EXPECT_EQ(m_doc->m_ImageSet.m_nCurrentPosition, 2);
}

TEST_F(DocFrames, PagesTheViewAndTheExtendedPane)
{
    ViewTiles(4);
    CVarloDICOMView* ext = Extra(0, CVarloDICOMView::kModeExtraExtended, 4);
    m_doc->GoToFirstFrame();
    EXPECT_EQ(m_view->GetFirstFrame(), 0);
    EXPECT_EQ(ext->GetFirstFrame(), 4);
    m_doc->GoToFrame(3);
    EXPECT_EQ(m_view->GetFirstFrame(), 0);
    EXPECT_EQ(ext->GetFirstFrame(), 4);
    m_doc->GoToFrame(9);   // lands in the last tile of the run
    EXPECT_EQ(m_view->GetFirstFrame(), 2);
    EXPECT_EQ(ext->GetFirstFrame(), 6);
    m_doc->GoToFrame(1);
    EXPECT_EQ(m_view->GetFirstFrame(), 1);
    EXPECT_EQ(ext->GetFirstFrame(), 5);

    // The navigation queries answer from the tile that shows the current frame.
    m_doc->GoToFrame(7);   // in the pane's tile 2
    MCRect rect{-1, -1, -1, -1};
    m_doc->GetCurrentTileSize(rect);
    EXPECT_NE(rect, (MCRect{-1, -1, -1, -1}));
}

TEST_F(DocFrames, PagesCloneAndComparisonViews)
{
    ViewTiles(4);
    CVarloDICOMView* c1 = Extra(0, CVarloDICOMView::kModeExtraClone, 2);
    CVarloDICOMView* c2 = Extra(1, CVarloDICOMView::kModeExtraClone, 2);
    FakeSecondary compare;
    CVarloDICOMView* cell = compare.AddView(CVarloDICOMView::kModeCompare, 1, m_doc.get());
    m_main->SetCompareFrame(&compare);
    m_doc->GoToFirstFrame();
    EXPECT_EQ(c1->GetFirstFrame(), 0);
    EXPECT_EQ(c2->GetFirstFrame(), 2);
    m_doc->GoToFrame(7);
    EXPECT_EQ(c1->GetFirstFrame(), 4);
    EXPECT_EQ(c2->GetFirstFrame(), 6);
    EXPECT_EQ(cell->GetFirstFrame(), 7);
    m_doc->GoToFrame(5);
    EXPECT_EQ(c1->GetFirstFrame(), 4);
    EXPECT_EQ(cell->GetFirstFrame(), 5);
    m_doc->GoToFrame(2);
    EXPECT_EQ(c1->GetFirstFrame(), 2);
    EXPECT_EQ(c2->GetFirstFrame(), 4);
    EXPECT_EQ(cell->GetFirstFrame(), 2);
    m_main->SetCompareFrame(nullptr);
}

TEST_F(DocFrames, ReleasesTheFramesNobodyShows)
{
    ViewTiles(4);
    m_view->SetFirstFrame(10);
    m_doc->BuildAllDisplayBitmaps();
    for (uint32_t p = 0; p < 20; ++p)
        ASSERT_TRUE(Bitmap(p));
    m_doc->ReleaseUnshownFrames();
    for (uint32_t p = 0; p < 20; ++p)
        EXPECT_EQ(Bitmap(p), p >= 10 && p <= 14) << p;   // 14, right after the run, is kept

    m_doc->BuildAllDisplayBitmaps();
    m_doc->SetView(nullptr);
    m_doc->ReleaseUnshownFrames();
    for (uint32_t p = 0; p < 20; ++p)
        EXPECT_FALSE(Bitmap(p)) << p;
}

TEST_F(DocFrames, AFileBuiltFromALargeSeriesLeavesOnlyTheFramesDecodedBeforeIt)
{
    // Nothing fits in memory: the file opens for decoding on demand.
    struct NoMemory : MCImageSetHost {
        double AvailableMemoryMB() override { return 0.0; }
    } noMemory;
    MCImageSetHost* const previous = &ImageSetHost();
    SetImageSetHost(&noMemory);
    Open("f20.dcm");
    SetImageSetHost(previous);
    ASSERT_TRUE(m_doc->m_ImageSet.m_bLargeDataset);
    m_doc->BuildAllDisplayBitmaps();
    m_doc->ReleaseUnshownFrames();
    const auto decoded = [this] {
        QString marks;
        for (uint32_t p = 0; p < 20; ++p)
            marks += m_doc->GetFrameAt(p)->m_pLayer->PeekImage() ? u'D' : u'.';
        return marks;
    };
    const QString before = decoded();
    ASSERT_TRUE(before.contains(u'.')) << before.toStdString();
    std::unique_ptr<CDicomFile> built(m_doc->BuildDicomFile(0, true));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(decoded(), before);
    // The copy holds every frame all the same.
    ASSERT_TRUE(built->SaveAs(s_dir->file("built20.dcm")));
    const ToolResult py = RunPython("import sys, pydicom\nd = pydicom.dcmread(sys.argv[1], force=True)\n"
                                    "d.file_meta.TransferSyntaxUID = '1.2.840.10008.1.2'\n"
                                    "print(int(d.NumberOfFrames), d.pixel_array[19].ravel()[0])",
                                    {s_dir->file("built20.dcm")});
    EXPECT_EQ(py.out.trimmed(), QByteArray("20 19")) << py.err.constData();
}

TEST_F(DocFrames, ThumbnailsOfVisiblePositionsAndTheLargeDatasetPlaceholder)
{
    m_doc->m_ImageSet.m_FrameOrder[3].bVisible = 0;
    m_doc->BuildThumbnails();
    ASSERT_EQ(m_doc->GetThumbnails().size(), 19u);
    // The hidden frame 3 is skipped: thumbnail 3 shows frame 4, brighter than frame 2.
    EXPECT_GT(m_doc->GetThumbnails()[3].pixelColor(48, 48).red(), m_doc->GetThumbnails()[2].pixelColor(48, 48).red());
    EXPECT_EQ(m_doc->GetThumbnails()[0].size(), QSize(96, 96));

    // Large-dataset mode: one placeholder per visible position, no bitmaps built ahead.
    m_doc->m_ImageSet.m_bLargeDataset = true;
    m_doc->BuildThumbnails();
    ASSERT_EQ(m_doc->GetThumbnails().size(), 19u);
    EXPECT_EQ(m_doc->GetThumbnails()[0], m_doc->GetThumbnails()[18]);
    m_doc->BuildAllDisplayBitmaps();
    EXPECT_FALSE(Bitmap(0));

    for (MCFrameOrderEntry& e : m_doc->m_ImageSet.m_FrameOrder)
        e.bVisible = 0;
    m_doc->BuildThumbnails();
    EXPECT_TRUE(m_doc->GetThumbnails().empty());
    EXPECT_FALSE(m_doc->HasThumbnailList());
}

TEST_F(DocFrames, ApplyToAllSwitches)
{
    const int ids[] = {33365, 33872, 33514, vlshell::kCmdZoomApplyToAll};
    for (int id : ids) {
        const MCCmdUI ui = State(id);
        EXPECT_TRUE(ui.m_bEnabled) << id;
    }
    EXPECT_TRUE(State(33514).m_bChecked);   // window: default 1
    EXPECT_FALSE(State(33365).m_bChecked);  // processing: default 0

    // Processing off clears every frame's histories, on keeps them.
    ASSERT_TRUE(m_doc->Commands().OnCommand(33365));
    EXPECT_TRUE(m_doc->m_bProcessingToAll);
    EXPECT_TRUE(g_pUserOptions->m_bApplyProcessingToAll);
    m_doc->SetWindowLevelEx(60, 100, false);
    ASSERT_GT(m_doc->GetFrameAt(5)->GetWindowLevelHistoryCount(), 0);
    m_doc->Commands().OnCommand(33365);
    EXPECT_FALSE(g_pUserOptions->m_bApplyProcessingToAll);
    for (uint32_t p = 0; p < 20; ++p)
        EXPECT_EQ(m_doc->GetFrameAt(p)->GetWindowLevelHistoryCount(), 0) << p;

    // Window off clears the window/level histories.
    m_doc->SetWindowLevelEx(70, 100, false);
    m_doc->Commands().OnCommand(33514);
    EXPECT_FALSE(m_doc->m_bWindowToAll);
    EXPECT_FALSE(g_pUserOptions->m_bApplyWindowToAll);
    EXPECT_EQ(m_doc->GetFrameAt(0)->GetWindowLevelHistoryCount(), 0);
    // A later document starts from the stored option.
    CVarloDICOMDoc later;
    EXPECT_FALSE(later.m_bWindowToAll);

    // One frame: disabled and checked.
    CVarloDICOMDoc one;
    ASSERT_TRUE(one.m_ImageSet.SetSingleImage(new MCImage(nullptr, 4, 4, 8, false, 0, 0)));
    for (int id : ids) {
        MCCmdUI ui(id);
        ASSERT_TRUE(one.Commands().OnUpdateCommand(ui));
        EXPECT_FALSE(ui.m_bEnabled) << id;
        EXPECT_TRUE(ui.m_bChecked) << id;
    }
}

TEST_F(DocFrames, FrameStatusInModalityUnits)
{
    CDicomFile* h = m_doc->GetCurrentHeader();
    ASSERT_NE(h, nullptr);
    h->m_bRescalePresent = true;
    h->m_dRescaleSlope = 2.0;
    h->m_dRescaleIntercept = -1024.0;
    MCFrameImage* layer = m_doc->GetCurrentFrame()->m_pLayer;
    layer->m_WindowLevel.nCenter = 1000;
    layer->m_WindowLevel.nWidth = 300;
    m_doc->UpdateFrameStatus();
    EXPECT_EQ(m_doc->m_nStatusCenter, 976);
    EXPECT_EQ(m_doc->m_nStatusWidth, 600);

    // Negative figures round to nearest, not towards zero after adding 0.5.
    h->m_dRescaleSlope = 1.0;
    layer->m_WindowLevel.nCenter = 0;
    m_doc->UpdateFrameStatus();
    EXPECT_EQ(m_doc->m_nStatusCenter, -1024);
    h->m_dRescaleSlope = -2.0;
    h->m_dRescaleIntercept = 0.0;
    layer->m_WindowLevel.nWidth = 3;
    m_doc->UpdateFrameStatus();
    EXPECT_EQ(m_doc->m_nStatusWidth, 6);
}

TEST_F(DocFrames, CineUnderAFakeClock)
{
    using P = MCCinePlayer;
    ViewTiles(4);
    MCCinePlayer& player = m_doc->CinePlayer();
    EXPECT_TRUE(State(vlshell::kCmdCinePlay).m_bEnabled);
    EXPECT_FALSE(State(vlshell::kCmdCinePlay).m_bChecked);

    // Play at the last position starts over and stops on the last with the Pan tool.
    m_doc->GoToFrame(19);
    m_doc->StartCine(P::kPlay, false);
    EXPECT_EQ(theApp.m_nCurrentTool, 16);
    EXPECT_EQ(player.GetInterval(), 40);   // Frame Time 40
    EXPECT_EQ(Current(), 0);
    EXPECT_EQ(m_view->GetCurrentLayoutIndex(), 0);   // one tile while playing
    EXPECT_TRUE(State(vlshell::kCmdCinePlay).m_bChecked);
    EXPECT_FALSE(State(vlshell::kCmdCineLoop).m_bChecked);
    m_doc->GetFrameAt(4)->GetDisplayBitmap();
    for (int i = 0; i < 5; ++i)
        player.Tick();
    EXPECT_EQ(Current(), 5);
    EXPECT_EQ(m_view->GetFirstFrame(), 5);   // the fast path moves the view
    EXPECT_FALSE(Bitmap(4));                 // and frees the neighbours
    for (int i = 0; i < 30 && player.IsPlaying(); ++i)
        player.Tick();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(Current(), 19);
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
    EXPECT_EQ(m_view->GetCurrentLayoutIndex(), 1);   // the tiles layout is back
    EXPECT_FALSE(State(vlshell::kCmdCinePlay).m_bChecked);

    // Fast forward halves the step.
    m_doc->StartCine(P::kFastForward, false);
    EXPECT_EQ(player.GetInterval(), 20);
    player.Stop();

    // Loop wraps at the end and never stops by itself.
    m_doc->GoToFrame(18);
    m_doc->StartCine(P::kLoop, false);
    player.Tick();
    player.Tick();
    EXPECT_EQ(Current(), 0);
    EXPECT_TRUE(player.IsPlaying());
    // A click in the view ends any mode on the next step and restores the layout.
    SetCinePlaying(0);
    player.Tick();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(m_view->GetCurrentLayoutIndex(), 1);

    // Sweep at the end turns back; Reverse at 0 starts at the end.
    m_doc->GoToFrame(19);
    m_doc->StartCine(P::kSweep, false);
    player.Tick();
    EXPECT_EQ(Current(), 18);
    player.Stop();
    m_doc->GoToFrame(0);
    m_doc->StartCine(P::kReverse, false);
    EXPECT_EQ(Current(), 19);
    player.Stop();

    // Rewind is First Frame; without Frame Time the step is 67 ms (33 fast forward).
    m_doc->GoToFrame(6);
    ASSERT_TRUE(m_doc->Commands().OnCommand(vlshell::kCmdCineRewind));
    EXPECT_EQ(Current(), 0);
    Open("f6.dcm");
    m_doc->StartCine(P::kPlay, false);
    EXPECT_EQ(m_doc->CinePlayer().GetInterval(), 67);
    m_doc->CinePlayer().Stop();
    m_doc->StartCine(P::kFastForward, false);
    EXPECT_EQ(m_doc->CinePlayer().GetInterval(), 33);

    // The tool is the application's: cine in another document ends this one's.
    CVarloDICOMDoc other;
    ASSERT_TRUE(other.OnOpenDocument(s_dir->file("f20.dcm")));
    other.StartCine(P::kLoop, false);
    EXPECT_FALSE(m_doc->CinePlayer().IsPlaying());
    EXPECT_TRUE(other.CinePlayer().IsPlaying());
    EXPECT_EQ(theApp.m_nCurrentTool, 16);
    other.CinePlayer().Stop();
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
}

TEST_F(DocFrames, CineOnTheTimerEndsWithTheDocument)
{
    // A real timer: the document goes while playing; nothing touches it afterwards.
    m_doc->StartCine(MCCinePlayer::kLoop, true);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 150)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(Current(), 0);
    m_view->SetDocument(nullptr);
    m_doc.reset();
    EXPECT_EQ(theApp.m_nCurrentTool, 1);
    t.restart();
    while (t.elapsed() < 100)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST_F(DocFrames, CloseDocumentWithAndWithoutItsFrame)
{
    // In a child frame: the frame closes and takes the document, also while cine plays.
    auto* doc = new CVarloDICOMDoc;
    ASSERT_TRUE(doc->OnOpenDocument(s_dir->file("f6.dcm")));
    auto* frame = new CChildFrame(doc, new MCRulerFrame, new CVarloDICOMView);
    m_main->AddChildFrame(frame);
    frame->show();
    QPointer<CVarloDICOMDoc> alive(doc);
    doc->StartCine(MCCinePlayer::kLoop, true);
    doc->OnCloseDocument();
    QElapsedTimer t;
    t.start();
    while (alive && t.elapsed() < 2000) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(theApp.m_nCurrentTool, 1);

    // Without a frame it goes on the next pass of the event loop.
    auto* lone = new CVarloDICOMDoc;
    QPointer<CVarloDICOMDoc> lonely(lone);
    lone->OnCloseDocument();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(lonely.isNull());
}

TEST_F(DocFrames, RefitFollowsTheZoomPolicy)
{
    const int saved = theApp.m_nZoomPolicy;
    m_view->ResetView(false);
    for (int policy : {0, 1, 2, 3, 4}) {
        theApp.m_nZoomPolicy = policy;
        m_view->SetZoom(1.0, false);
        m_doc->RefitViews();
        // A 4 x 4 image in a 400 x 400 view: "fit always" and "enlarge only" grow it, the others keep it.
        if (policy == 2 || policy == 3)
            EXPECT_GT(m_view->GetZoom(), 1.0);
        else
            EXPECT_DOUBLE_EQ(m_view->GetZoom(), 1.0) << policy;
    }
    theApp.m_nZoomPolicy = saved;
}
