// The 4D window's view over the real main window: the tiles grid for the number of series, pan
// and the zoom tools on one tile or on all of them, the level-window release on every series,
// Cine Options, the five play commands under a fake clock in both modes, a click that stops
// playback, closing the window while it plays or exports, and the AVI movie as ffprobe and
// ffmpeg read it.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/base/cineoptionsdlg.h"
#include "app/base/shellcommands.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "export/aviwriter.h"
#include "frame/editableframe.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "media/ui/dlgseriespickers.h"
#include "mpr/frame4d.h"
#include "mpr/view4d.h"
#include "secwintest.h"
#include "ui/dialogids.h"
#include "ui/listctrl.h"
#include "view/toolcursors.h"
#include "app/toolcommands.h"

namespace {
using namespace vlshell;

// Series s of frames x rows x columns 16-bit samples: (x * 3 + y * 2 + 40 * k + 300 * s) % 4000,
// with 0 and 4095 in the first row so that every series has the same value range; window
// 2048 / 4096, its own series description.
bool WriteSeries(const QString& path, int s, int frames, int rows, int columns)
{
    // For the sizes used below the largest sample of the formula is 127 * 3 + 95 * 2 + 40 * 5 +
    // 300 * 4 = 1971, so the modulo never wraps: apart from the two fixed pixels, neighbouring
    // frames differ by exactly 40 and neighbouring series by exactly 300.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, s, n, rows, cols = sys.argv[1:6]
s, n, rows, cols = int(s), int(n), int(rows), int(cols)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.StudyInstanceUID = '1.2.826.0.1.3680043.2.1125.44.1'; ds.SeriesInstanceUID = generate_uid()
ds.Modality = 'OT'; ds.PatientName = 'Phase^Four'; ds.SeriesDescription = 'Phase %d' % (s + 1)
ds.StudyDescription = 'Cardiac'; ds.StudyDate = '20260105'
ds.AcquisitionDate = '20260105'; ds.AcquisitionTime = '08%02d00' % s
ds.Rows = rows; ds.Columns = cols; ds.NumberOfFrames = n; ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11; ds.PixelRepresentation = 0
ds.WindowCenter = '2048'; ds.WindowWidth = '4096'
k, y, x = np.mgrid[0:n, 0:rows, 0:cols]
px = ((x * 3 + y * 2 + 40 * k + 300 * s) % 4000).astype(np.uint16)
px[:, 0, 0] = 0; px[:, 0, 1] = 4095   # the same value range in every series
ds.PixelData = px.tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::number(s), QString::number(frames),
                                                    QString::number(rows), QString::number(columns)});
    // The script's error text is reported here, because the caller only keeps the boolean.
    if (r.exitCode != 0) ADD_FAILURE() << r.err.constData();
    return r.exitCode == 0;
}

using secwintest::ModalAnswers;

// Holds at most one pending step of the playback and runs it when the test calls Fire, so a test
// moves through a playback step by step without waiting.
class FakeClock : public MCPlayClock {
public:
    // Only records the delay and keeps the callback; a second call before Fire replaces the step
    // that was waiting.
    void CallAfter(int ms, std::function<void()> fn) override
    {
        last = ms;
        m_fn = std::move(fn);
    }
    // After this Fire finds nothing and returns false, just as if no step had been scheduled.
    void Cancel() override { m_fn = nullptr; }
    bool Fire()
    {
        if (!m_fn) return false;
        // The callback is taken out and the member cleared before the call, since a playback step
        // schedules its successor through CallAfter; clearing afterwards would throw that
        // successor away.
        auto fn = std::move(m_fn);
        m_fn = nullptr;
        fn();
        // True means that a step ran, not that the playback goes on: that step may have been the
        // last one.
        return true;
    }
    int last = 0;

private:
    std::function<void()> m_fn;
};

// The facts ffprobe gives of the first video stream.
struct Probe {
    // -1 stays when ffprobe prints no such entry, and no expected value equals it, so a missing
    // entry fails the comparison.
    int frames = -1, width = -1, height = -1;
    QString rate, codec;
};

// Runs ffprobe on the movie and picks the wanted entries out of its key=value lines; a failed run
// is reported and leaves the fields that were not printed at their defaults.
Probe ProbeMovie(const QString& path)
{
    Probe p;
    // With -count_frames ffprobe reads the stream through and counts, so nb_read_frames is what
    // the file really holds and not what its header claims.
    const vltest::ToolResult r = vltest::RunTool(
        "ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                    "stream=codec_name,width,height,r_frame_rate,nb_read_frames", "-of", "default=nw=1", path});
    if (r.exitCode != 0) ADD_FAILURE() << r.err.constData();
    for (const QByteArray& line : r.out.split('\n')) {
        const int eq = line.indexOf('=');
        // Skips lines without a key, such as the empty piece that split leaves after the last line
        // break.
        if (eq < 0) continue;
        // Trimming removes a carriage return, which would otherwise spoil the text comparisons of
        // codec and rate.
        const QByteArray k = line.left(eq), v = line.mid(eq + 1).trimmed();
        if (k == "codec_name") p.codec = QString::fromLatin1(v);
        if (k == "width") p.width = v.toInt();
        if (k == "height") p.height = v.toInt();
        if (k == "r_frame_rate") p.rate = QString::fromLatin1(v);
        if (k == "nb_read_frames") p.frames = v.toInt();
    }
    return p;
}

// The RGB bytes top-down of a 32-bit packed DIB (bottom-up BGRX rows).
QByteArray DibRgb(const unsigned char* dib)
{
    const int w = GetDibWidth(dib), h = GetDibHeight(dib);
    const int bits = GetDibBitCount(dib);
    const uint32_t stride = GetDibStride(dib);
    const unsigned char* px = GetDibBits(dib);
    QByteArray out;
    out.reserve(w * h * 3);
    for (int y = 0; y < h; ++y) {
        // The rows are stored from the bottom up: with h = 96, output row 0 is read from stored
        // row 95. The cast comes before the product so that the offset is computed in size_t.
        const unsigned char* row = px + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const unsigned char* q = row + x * (bits / 8);
            // Blue comes first in memory, so bytes 2, 1, 0 give R, G, B; the fourth byte is
            // dropped, to match the rgb24 output of ffmpeg.
            out.append(char(q[2])).append(char(q[1])).append(char(q[0]));
        }
    }
    return out;
}

// Fixture for the 4D window: the series files are written once for the whole suite, while the
// documents, the window and the export hooks are set up for each test. Tests open their series
// with REQUIRE_SERIES and then drive the view with real mouse events or registry commands.
class View4D : public secwintest::WindowsFixture {
protected:
    static void SetUpTestSuite()
    {
        // Without Python, pydicom or numpy nothing is written and files stays null; OpenSeries
        // then refuses because written is still false.
        if (vltest::RunPython("import pydicom, numpy").exitCode != 0) return;
        files = new vltest::ScratchDir;
        written = true;
        // The && stops the writing at the first series that fails, and one failure makes the whole
        // set count as not written.
        for (int s = 0; s < 5; ++s) written = written && WriteSeries(Path(s), s, 6, 96, 128);
    }
    static void TearDownTestSuite()
    {
        // files is null here when the set-up returned early; deleting null does nothing.
        delete files;
        files = nullptr;
    }
    // Dereferences files, so it may be called only once the suite has its folder; OpenSeries
    // checks written before it gets here.
    static QString Path(int s) { return files->file(QStringLiteral("phase%1.dcm").arg(s)); }
    void SetUp() override
    {
        WindowsFixture::SetUp();
        // theApp is global and shared by all tests of the process, so the tool, zoom mode and
        // annotation switch are put to known values before each one.
        theApp.m_nCurrentTool = 1;
        theApp.m_nZoomMode = 0;
        theApp.m_bShowAnnotations = true;
        // The writer hooks are global as well: they are copied before the first change, and
        // TearDown puts the copy back.
        m_keepHooks = AviWriterHooks();
        // The compressor question: uncompressed.
        AviWriterHooks().askCompressor = [](MCAviCompressOptions&) { return false; };
    }
    void TearDown() override
    {
        // m_4d is a QPointer, so it is null here when the test has already deleted the window, or
        // never opened one.
        if (m_4d) {
            // A FakeClock is a local of the test body and is destroyed by now, so the view is
            // taken off it before the playback is stopped.
            View().SetPlayClock(nullptr);
            View().StopPlayback();
            // The window was built on the main frame and shows its documents, so it goes before
            // the base class tears those down.
            delete m_4d.data();
        }
        AviWriterHooks() = m_keepHooks;
        theApp.m_nCurrentTool = 1;
        theApp.m_bShowAnnotations = true;
        WindowsFixture::TearDown();
    }
    // The first n series opened in the main window and imported into a new 4D window.
    bool OpenSeries(int n)
    {
        if (!written) return false;
        std::vector<MCDocument*> docs;
        for (int s = 0; s < n; ++s) {
            // Documents stay open between calls in one test: after OpenSeries(2), OpenSeries(4)
            // opens only series 2 and 3 and reuses the first two.
            if (s >= static_cast<int>(m_docs.size())) {
                CVarloDICOMDoc* doc = Open(Path(s));
                if (!doc) return false;
                m_docs.push_back(doc);
            }
            docs.push_back(m_docs[static_cast<size_t>(s)]);
        }
        // As the user opens the window: from the first series, the main window's active
        // document, whose command-state passes must leave its position to this window.
        m_frame->MdiClient()->setActiveSubWindow(m_docs[0]->GetFrame());
        QApplication::processEvents();
        // Gives up when the activation did not take effect, as the tests would then run with
        // another active document than they assume.
        if (m_frame->ActiveViewDocument() != m_docs[0]) return false;
        // Closes the chapter on an earlier window in the same test; on the first call the pointer
        // is null and nothing happens.
        delete m_4d.data();
        m_4d = new MCFrame4D(m_frame.get());
        m_4d->resize(1000, 800);
        m_4d->show();
        QApplication::processEvents();
        // The driver has to exist before OnImportSeries, because the import runs a modal dialog
        // and this function gets no control back until the dialog is answered.
        vltest::ModalDriver driver({[docs](QWidget* w) {
            auto* picker = qobject_cast<MCDlgImportSeries*>(w);
            ASSERT_NE(picker, nullptr);
            // Whatever the dialog selected beforehand is dropped. Rows are then matched by their
            // document and not by row number, so the order of the list does not matter and other
            // open documents stay out.
            picker->m_list->clearSelection();
            for (int row = 0; row < picker->m_list->GetItemCount(); ++row)
                for (MCDocument* d : docs)
                    if (picker->GetRowDocument(row) == d) picker->m_list->topLevelItem(row)->setSelected(true);
            // The buttons carry their command id in decimal as object name, which is how the Done
            // button is found.
            picker->findChild<QPushButton*>(QString::number(MCDlgImportSeries::kDone))->click();
        }});
        m_4d->OnImportSeries();
        QApplication::processEvents();
        // Success needs both: the picker really appeared and was answered, and the window took
        // exactly n series.
        return driver.Done() && m_4d->GetSeriesCount() == static_cast<size_t>(n);
    }
    MCView4D& View() { return *qobject_cast<MCView4D*>(m_4d->GetView4D()); }
    CVarloDICOMDoc* Series(int i) { return m_4d->GetSeries(static_cast<size_t>(i)); }
    void SetTiles(bool on)
    {
        // OnTilesMode toggles, so it is called only when the mode differs from the wanted one; an
        // unconditional call would switch a mode that is already right.
        if (View().m_bTilesMode != on) View().OnTilesMode();
        QApplication::processEvents();
    }
    QPoint TileCentre(int layout, int tile)
    {
        // Read afresh at each call, as the rectangle can change with the layout and zoom. The
        // tests pass layout 1 outside tiles mode and layout 2 for the grid.
        const MCRect& r = View().GetTile(layout, tile)->m_rcDest;
        return {r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    void Press(const QPoint& p, Qt::KeyboardModifiers keys = {}) { QTest::mousePress(&View(), Qt::LeftButton, keys, p); }
    void Move(const QPoint& p)
    {
        // Built by hand so that it looks like a move within a drag: no button causes the event,
        // but the left one is reported as held. sendEvent delivers it at once, so the result can
        // be checked on the next line.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), View().mapToGlobal(QPointF(p)), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&View(), &e);
    }
    void Release(const QPoint& p) { QTest::mouseRelease(&View(), Qt::LeftButton, {}, p); }
    void Drag(const QPoint& from, const QPoint& to)
    {
        Press(from);
        // A stop halfway gives the view two moves, so a tool that works with the difference from
        // the last position is exercised as well.
        Move(QPoint((from.x() + to.x()) / 2, (from.y() + to.y()) / 2));
        Move(to);
        Release(to);
    }
    bool Run(int id) { return m_4d->Registry().Execute(id); }
    // Frame k through the frame combo, as the user picks it: every series goes there.
    void SelectFrame(int k)
    {
        m_4d->FrameCombo()->setCurrentIndex(k);
        m_4d->OnFrameSelected(k);   // the combo may show k already
        QApplication::processEvents();
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test continues.
        for (size_t s = 0; s < m_4d->GetSeriesCount(); ++s) ASSERT_EQ(Series(int(s))->GetCurrentFrameIndex(), k);
    }
    // Exports through the save dialog to path (yes to replacing a file there).
    void ExportTo(const QString& path)
    {
        // The answers are used in the order the dialogs open: the save dialog first, then the
        // question about replacing.
        std::deque<std::function<void(QWidget*)>> answers{[path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            vltest::TypeIntoFileDialog(dialog, path);
            // accept is protected in QFileDialog but public in QDialog; the call through the base
            // is virtual and still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        }};
        // The second answer is queued only when the file exists already, since an answer nobody
        // asks for would make AllUsed fail.
        if (QFile::exists(path))
            answers.push_back([](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                ASSERT_TRUE(box);
                box->button(QMessageBox::Yes)->click();
            });
        ModalAnswers driver(std::move(answers));
        View().OnExportAvi();
        // Tells only that each expected dialog came up. Whether a movie was written is for the
        // caller to check, as some tests expect none.
        EXPECT_TRUE(driver.AllUsed());
    }

    static inline vltest::ScratchDir* files = nullptr;
    static inline bool written = false;
    QPointer<MCFrame4D> m_4d;
    // The documents opened so far, where index s is series s; they are not deleted here.
    std::vector<CVarloDICOMDoc*> m_docs;
    // Folder for the movies. It hides the base member of the same name, which Keep goes on using
    // for its pictures.
    vltest::ScratchDir m_dir;
    MCAviWriterHooks m_keepHooks;
};

// A macro and not a function, because a failed ASSERT must return from the test itself. The
// do/while makes it a single statement that takes a semicolon.
#define REQUIRE_SERIES(n)                        \
    do {                                         \
        VL_REQUIRE_PYDICOM();                    \
        ASSERT_TRUE(OpenSeries(n)) << n << " series"; \
    } while (0)

TEST(View4DGrid, RowsAndColumnsForTheNumberOfSeries)
{
    // The grid may have spare cells: 3 series get 2 x 2, 5 get 3 x 2 and 7 get 3 x 3. No series at
    // all still gives 2 x 2 and not an empty grid.
    const struct {
        int series, rows, columns;
    } cases[] = {{0, 2, 2}, {2, 2, 1}, {4, 2, 2}, {5, 3, 2}, {1, 1, 1}, {3, 2, 2}, {7, 3, 3}};
    for (const auto& c : cases) {
        int rows = 0, columns = 0;
        MCView4D::GridFor(c.series, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.series;
        EXPECT_EQ(columns, c.columns) << c.series;
    }
}

TEST(View4DGrid, ZoomWindowOnATile)
{
    MCRect tile;
    tile.Set(0, 0, 400, 400);
    // The band fits the tile 400 / 100 = 4 times across and 400 / 50 = 8 times down; the smaller
    // factor wins, so the whole band stays visible.
    EXPECT_DOUBLE_EQ(MCView4D::ZoomWindowZoom(tile, 1.0, 100, 50), 4.0);
    // Rounded down to two decimals and kept within 0.2 to 8.
    EXPECT_DOUBLE_EQ(MCView4D::ZoomWindowZoom(tile, 1.0, 300, 300), 1.33);
    // 400 / 10 would be 40, which the upper limit cuts to 8.
    EXPECT_DOUBLE_EQ(MCView4D::ZoomWindowZoom(tile, 1.0, 10, 10), 8.0);
    // The band is as large as the tile, so the factor is 1 and the zoom would stay at 0.1; the
    // lower limit lifts it to 0.2.
    EXPECT_DOUBLE_EQ(MCView4D::ZoomWindowZoom(tile, 0.1, 400, 400), 0.2);
}

TEST_F(View4D, TheTilesGridFollowsTheImport)
{
    // Each round builds a new 4D window over the growing set of documents, so the grid is checked
    // for a fresh import each time.
    for (int n : {2, 4, 5}) {
        REQUIRE_SERIES(n);
        int rows = 0, columns = 0;
        MCView4D::GridFor(n, rows, columns);
        MCTileLayout* grid = View().LayoutSet(1).GetLayout(MCView4D::kGridLayout);
        ASSERT_TRUE(grid);
        EXPECT_EQ(int(grid->m_nRows), rows) << n;
        EXPECT_EQ(int(grid->m_nColumns), columns) << n;
        // Cells without a series are tiles too: 5 series give 3 * 2 = 6 tiles.
        EXPECT_EQ(grid->GetTileCount(), rows * columns);
        // The movie takes the image's size until Cine Options says otherwise.
        EXPECT_EQ(View().m_nOutputWidth, 128);
        EXPECT_EQ(View().m_nOutputHeight, 96);
        EXPECT_TRUE(m_4d->Registry().QueryState(vl4d::kCmdTilesMode).m_bEnabled);
    }
}

TEST_F(View4D, TilesModeZoomAndPanMoveEveryTile)
{
    REQUIRE_SERIES(4);
    // Tool 21 with zoom mode 0 zooms by clicks, in steps of 0.2; zoom mode 1, used further down,
    // drags a band instead.
    theApp.m_nCurrentTool = 21;
    theApp.m_nZoomMode = 0;
    // Outside tiles mode the click zooms the single tile alone.
    const double before = View().GetTileZoom(2, 1), single = View().GetTileZoom(1, 0);
    Press(TileCentre(1, 0));
    Release(TileCentre(1, 0));
    EXPECT_NEAR(View().GetTileZoom(1, 0), single + 0.2, 1e-9);
    EXPECT_DOUBLE_EQ(View().GetTileZoom(2, 1), before);

    SetTiles(true);
    ASSERT_EQ(View().GetCurrentLayoutIndex(), MCView4D::kGridLayout);
    // Clicks until the image is larger than its tile.
    for (int k = 0; k < 40 && View().GetTileZoom(2, 2) < 5.0; ++k) {
        Press(TileCentre(2, 2));
        Release(TileCentre(2, 2));
    }
    // The loop above is bounded in case clicks have no effect. From the lowest zoom, 0.2, it takes
    // 24 steps of 0.2 to reach 5.0, so 40 clicks are enough.
    const double z = View().GetTileZoom(2, 2);
    EXPECT_GE(z, 5.0);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(View().GetTileZoom(2, i), z) << "tile " << i;

    theApp.m_nCurrentTool = 1;
    std::vector<MCRect> sources;
    // Copied by value before the drag, because GetTile gives the live tile, whose rectangle the
    // drag changes.
    for (int i = 0; i < 4; ++i) sources.push_back(View().GetTile(2, i)->m_rcSource);
    const QPoint c = TileCentre(2, 3);
    Drag(c, c + QPoint(60, 40));
    const MCRect moved = View().GetTile(2, 3)->m_rcSource;
    EXPECT_NE(moved, sources[3]);
    // The shift of each tile is compared with that of tile 3, the one dragged, so the test does
    // not depend on how view pixels convert to image pixels.
    for (int i = 0; i < 4; ++i) {
        const MCRect& s = View().GetTile(2, i)->m_rcSource;
        EXPECT_EQ(s.left - sources[i].left, moved.left - sources[3].left) << "tile " << i;
        EXPECT_EQ(s.top - sources[i].top, moved.top - sources[3].top) << "tile " << i;
    }
}

TEST_F(View4D, TheZoomClickStaysWithinItsLimits)
{
    REQUIRE_SERIES(2);
    theApp.m_nCurrentTool = 21;
    theApp.m_nZoomMode = 0;
    // The first two cases meet the limits: 0.3 - 0.2 = 0.1 is lifted to 0.2, and 7.9 + 0.2 = 8.1
    // is cut to 8.0. The other two show the plain step up and, with Ctrl, down.
    const struct {
        double zoom;
        bool ctrl;
        double expected;
    } cases[] = {{0.3, true, 0.2}, {7.9, false, 8.0}, {1.0, false, 1.2}, {1.0, true, 0.8}};
    for (const auto& c : cases) {
        View().SetTileZoom(1, 0, c.zoom, true);
        const QPoint p = TileCentre(1, 0);
        Press(p, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        Release(p);
        EXPECT_NEAR(View().GetTileZoom(1, 0), c.expected, 1e-9) << c.zoom << (c.ctrl ? " with Ctrl" : "");
    }
}

TEST_F(View4D, AZoomWindowSetsTheZoomOfItsBand)
{
    REQUIRE_SERIES(4);
    SetTiles(true);
    theApp.m_nCurrentTool = 21;
    theApp.m_nZoomMode = 1;
    MCTile* tile = View().GetTile(2, 1);
    // Rectangle and zoom are taken before the drag, since the release changes the zoom from which
    // the expected value has to be computed.
    const MCRect rect = tile->m_rcTile;
    const double zoom = tile->GetZoom();
    const QPoint a = TileCentre(2, 1) - QPoint(8, 4), b = TileCentre(2, 1) + QPoint(8, 4);
    Press(a);
    EXPECT_TRUE(View().m_bZoomWindowDrag);
    Move(b);
    Release(b);
    EXPECT_FALSE(View().m_bZoomWindowDrag);
    // The band is 16 x 8 pixels. The expected zoom comes from ZoomWindowZoom, which has its own
    // test with fixed numbers; here it matters that all four tiles receive it.
    const double z = MCView4D::ZoomWindowZoom(rect, zoom, b.x() - a.x(), b.y() - a.y());
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(View().GetTileZoom(2, i), z) << "tile " << i;
}

TEST_F(View4D, ALevelWindowReleaseSetsEverySeries)
{
    REQUIRE_SERIES(3);
    theApp.m_nCurrentTool = 2;
    const QPoint p = TileCentre(1, 0);
    // Makes sure the series starts from the centre written in its file; otherwise the comparison
    // during the drag would prove nothing.
    ASSERT_EQ(Series(1)->GetWindowCenter(), 2048);
    Press(p);
    Move(p + QPoint(-30, 20));
    // The drag shows on the current series only.
    const int32_t centre = Series(0)->GetWindowCenter(), width = Series(0)->GetWindowWidth();
    EXPECT_EQ(Series(1)->GetWindowCenter(), 2048);
    EXPECT_NE(centre, 2048);
    // Released where the last move ended, so the release itself adds no further change to the
    // centre and width read above.
    Release(p + QPoint(-30, 20));
    EXPECT_NE(width, 4096);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Series(i)->GetWindowCenter(), centre) << "series " << i;
        EXPECT_EQ(Series(i)->GetWindowWidth(), width) << "series " << i;
    }
}

TEST_F(View4D, CineOptionsShowTheImageSizeAndTakeTheChoice)
{
    REQUIRE_SERIES(2);
    // With both sizes at 0 the dialog has to fall back on the size of the image, 128 x 96, which
    // is checked below.
    View().m_nOutputWidth = View().m_nOutputHeight = 0;
    int shownWidth = -1, shownHeight = -1;
    QString shownTime;
    vltest::ModalDriver driver({[&](QWidget* w) {
        auto* dialog = qobject_cast<MCDlgCineOptionsSmall*>(w);
        ASSERT_TRUE(dialog);
        shownWidth = dialog->m_spinWidth->value();
        shownHeight = dialog->m_spinHeight->value();
        shownTime = dialog->m_editFrameTime->text();
        dialog->m_editFrameTime->setText("33.3");
        dialog->m_comboResample->setCurrentIndex(0);
        dialog->m_checkConstrain->setChecked(false);
        dialog->m_spinWidth->setValue(40);
        dialog->m_spinHeight->setValue(30);
        static_cast<QDialog*>(dialog)->accept();
    }});
    EXPECT_TRUE(Run(vl4d::kCmdCineOptions));
    EXPECT_TRUE(driver.Done());
    EXPECT_EQ(shownWidth, 128);
    EXPECT_EQ(shownHeight, 96);
    EXPECT_TRUE(shownTime == "100" || shownTime == "100.00") << shownTime.toStdString();
    // The frame time is kept in whole milliseconds, so the typed 33.3 becomes 33.
    EXPECT_EQ(View().m_nFrameTime, 33);
    EXPECT_EQ(View().m_nResample, 0);
    EXPECT_EQ(View().m_nOutputWidth, 40);
    EXPECT_EQ(View().m_nOutputHeight, 30);
}

// The five commands in both modes, through the view with a fake clock: what it shows, that a
// click ends a mode that does not end by itself, and what it puts back.
TEST_F(View4D, PlaybackInBothModesRestoresWhatItMoved)
{
    REQUIRE_SERIES(3);
    FakeClock clock;
    View().SetPlayClock(&clock);
    const int commands[] = {vl4d::kCmdPlay, vl4d::kCmdPlayReverse, vl4d::kCmdPlayLoop, vl4d::kCmdPlaySweep,
                            vl4d::kCmdPlayFastForward};
    for (bool tiles : {false, true}) {
        SetTiles(tiles);
        for (int id : commands) {
            // Starts from series 1 and frame 3, neither the first nor the last, so a playback that
            // simply stops at an end cannot pass for one that restored the position.
            m_4d->OnSeriesSelected(1);
            SelectFrame(3);
            ASSERT_EQ(m_4d->GetCurrentSeriesIndex(), 1u);
            ASSERT_TRUE(Run(id)) << id;
            EXPECT_EQ(theApp.m_nCurrentTool, 16);
            EXPECT_EQ(View().m_nCursorId, kCursorStop);
            EXPECT_TRUE(View().IsPlayingOrExporting());
            EXPECT_TRUE(m_4d->IsPlayingOrExporting());
            // The commands that rebuild the list are off meanwhile.
            EXPECT_FALSE(m_4d->Registry().QueryState(vl4d::kCmdImportSeries).m_bEnabled);
            EXPECT_FALSE(m_4d->Registry().QueryState(vl4d::kCmdTilesMode).m_bEnabled);
            std::vector<int> seen;
            // Loop and sweep never run out of steps, so the number of fired steps is limited to 8.
            for (int k = 0; k < 8 && View().IsPlayingOrExporting(); ++k) {
                if (!clock.Fire()) break;
                // The step that ends the playback is not recorded: by then the view may have put
                // the old position back, and that is not a frame played.
                if (!View().IsPlayingOrExporting()) break;
                // In tiles mode the playback moves the frame of all series together; otherwise it
                // moves from one series to the next, so the series index is recorded.
                seen.push_back(tiles ? Series(0)->GetCurrentFrameIndex() : int(m_4d->GetCurrentSeriesIndex()));
                if (tiles) {
                    for (int s = 1; s < 3; ++s) EXPECT_EQ(Series(s)->GetCurrentFrameIndex(), seen.back());
                }
            }
            // Play, reverse and fast forward end by themselves within the 8 steps; loop and sweep
            // need the click.
            const bool ends = id == vl4d::kCmdPlay || id == vl4d::kCmdPlayReverse || id == vl4d::kCmdPlayFastForward;
            if (!ends) {
                EXPECT_TRUE(View().IsPlayingOrExporting()) << id;
                // A click in the view: the pan tool, and the next step ends the playback.
                Press(TileCentre(tiles ? 2 : 1, 0));
                Release(TileCentre(tiles ? 2 : 1, 0));
                EXPECT_EQ(theApp.m_nCurrentTool, 1);
                // Fires what is still scheduled. This loop comes to an end only because the click
                // has told the playback to stop.
                while (clock.Fire()) {
                }
            }
            EXPECT_FALSE(View().IsPlayingOrExporting()) << id;
            EXPECT_FALSE(m_4d->IsPlayingOrExporting());
            EXPECT_EQ(theApp.m_nCurrentTool, 1);
            EXPECT_FALSE(seen.empty());
            if (tiles) {
                // Frames 1 .. 5 forward, 4 .. 0 back; every series back on position 3.
                if (id == vl4d::kCmdPlay) {
                    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
                }
                if (id == vl4d::kCmdPlayReverse) {
                    EXPECT_EQ(seen, (std::vector<int>{4, 3, 2, 1}));
                }
                // Holds for all five commands, including those ended by a click.
                for (int s = 0; s < 3; ++s) EXPECT_EQ(Series(s)->GetCurrentFrameIndex(), 3) << id;
            } else {
                if (id == vl4d::kCmdPlay) {
                    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
                }
                if (id == vl4d::kCmdPlayReverse) {
                    EXPECT_EQ(seen, (std::vector<int>{2, 1, 0}));
                }
                EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 1u) << id;
            }
            EXPECT_TRUE(m_4d->Registry().QueryState(vl4d::kCmdImportSeries).m_bEnabled);
        }
    }
}

TEST_F(View4D, ClosingTheWindowWhilePlayingEndsThePlaybackFirst)
{
    REQUIRE_SERIES(3);
    for (bool tiles : {false, true}) {
        // The first round uses the window from REQUIRE_SERIES. That one is deleted at the end of
        // the round, which clears the QPointer, so the second round opens a new one.
        if (!m_4d) {
            ASSERT_TRUE(OpenSeries(3));
        }
        SetTiles(tiles);
        SelectFrame(2);
        bool finished = false;
        // The lambda refers to a local of this round; the window is deleted before the round ends,
        // and the connection goes with it.
        QObject::connect(m_4d.data(), &MCFrame4D::finished, [&finished] { finished = true; });
        // Loop does not end by itself, so the playback is certain to be running still when the
        // window is closed.
        ASSERT_TRUE(Run(vl4d::kCmdPlayLoop));
        // The real timer: a few steps, then the window is closed under the running playback.
        QTest::qWait(350);
        ASSERT_TRUE(View().IsPlayingOrExporting());
        m_4d->close();
        // The window finishes only after the playback has wound down, so the event loop is run for
        // up to 100 * 20 ms = 2 s.
        for (int k = 0; k < 100 && !finished; ++k) QTest::qWait(20);
        EXPECT_TRUE(finished) << (tiles ? "tiles" : "single");
        delete m_4d.data();
        QApplication::processEvents();
        EXPECT_EQ(theApp.m_nCurrentTool, 1);
    }
}

TEST_F(View4D, ClosingTheWindowWhileExportingLeavesNoMovie)
{
    VL_REQUIRE_TOOL("ffprobe");
    REQUIRE_SERIES(3);
    const QString path = m_dir.file("closed.avi");
    // With a file already there the export also asks about replacing it, and its content shows
    // afterwards whether the aborted export touched it.
    ASSERT_TRUE(vltest::WriteFileBytes(path, "an older movie"));
    bool finished = false;
    QObject::connect(m_4d.data(), &MCFrame4D::finished, [&finished] { finished = true; });
    // The window is closed while the movie is being made: its stream is just created.
    QPointer<MCFrame4D> frame = m_4d;
    // The hook is called from inside the export, which makes it the place to close the window
    // midway. The QPointer copy guards against a window that is already gone.
    AviWriterHooks().askCompressor = [frame](MCAviCompressOptions&) {
        if (frame) frame->close();
        return false;
    };
    ExportTo(path);
    for (int k = 0; k < 100 && !finished; ++k) QTest::qWait(20);
    EXPECT_TRUE(finished);
    EXPECT_EQ(vltest::ReadFileBytes(path), QByteArray("an older movie"));
    // The older movie must be the only file left, so a partial or temporary file of the aborted
    // export would show up here.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"closed.avi"});
    delete m_4d.data();
    QApplication::processEvents();
}

TEST_F(View4D, TheMovieHoldsOneFrameOfEachSeries)
{
    VL_REQUIRE_TOOL("ffprobe");
    REQUIRE_SERIES(3);
    SelectFrame(4);
    // The rate is a whole number of frames per second, at least 1: 1000 / 33 = 30.3 gives 30, and
    // 1000 / 5000 = 0.2 is raised to 1. A frame time of 0 gives 10, and a size of 0 x 0 means the
    // image's own size.
    const struct {
        const char* name;
        int frameTime, outWidth, outHeight, resample;
        const char* rate;
    } cases[] = {
        {"image size", 100, 0, 0, 1, "10/1"},       {"33 ms", 33, 128, 96, 1, "30/1"},
        {"5 s", 5000, 128, 96, 1, "1/1"},           {"Cine Options size", 100, 40, 30, 1, "10/1"},
        {"nearest", 0, 256, 192, 0, "10/1"},        {"bicubic", 40, 32, 24, 2, "25/1"},
    };
    for (const auto& c : cases) {
        View().m_nFrameTime = c.frameTime;
        View().m_nOutputWidth = c.outWidth;
        View().m_nOutputHeight = c.outHeight;
        View().m_nResample = c.resample;
        // Two cases share the frame time 100 and therefore the file name, so the later one also
        // goes through replacing an existing movie.
        const QString path = m_dir.file(QStringLiteral("movie%1.avi").arg(c.frameTime));
        // Starts on the last series, so that going back to it after the export can be told from a
        // reset to series 0.
        m_4d->SetCurrentSeriesIndex(2);
        ExportTo(path);
        const Probe p = ProbeMovie(path);
        // One frame for each of the 3 series, although each series has 6 frames of its own.
        EXPECT_EQ(p.frames, 3) << c.name;
        EXPECT_EQ(p.width, c.outWidth ? c.outWidth : 128) << c.name;
        EXPECT_EQ(p.height, c.outHeight ? c.outHeight : 96) << c.name;
        EXPECT_EQ(p.rate, QString::fromLatin1(c.rate)) << c.name;
        EXPECT_EQ(p.codec, "rawvideo") << c.name;
        // The series index and position are as before.
        EXPECT_EQ(m_4d->GetCurrentSeriesIndex(), 2u) << c.name;
        EXPECT_EQ(Series(0)->GetCurrentFrameIndex(), 4);
        EXPECT_FALSE(View().IsPlayingOrExporting());
    }
}

TEST_F(View4D, TheMovieFramesAreTheSeriesAsShown)
{
    VL_REQUIRE_TOOL("ffmpeg");
    REQUIRE_SERIES(3);
    SelectFrame(1);
    for (bool annotations : {true, false}) {
        theApp.m_bShowAnnotations = annotations;
        // Size 0 exports at 128 x 96 without scaling, which is needed for the comparison byte by
        // byte.
        View().m_nOutputWidth = View().m_nOutputHeight = 0;
        const QString path = m_dir.file(annotations ? "texts.avi" : "plain.avi");
        ExportTo(path);
        // ffmpeg decodes the movie to bare RGB bytes on its standard output, with no header or
        // padding between the frames.
        const vltest::ToolResult r =
            vltest::RunTool("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // 128 * 96 * 3 = 36864 bytes a frame, so series s starts at s * 36864 in the output.
        const int frameBytes = 128 * 96 * 3;
        ASSERT_EQ(r.out.size(), 3 * frameBytes);
        for (int s = 0; s < 3; ++s) {
            // MakeMovieFrame draws the current series, so the index is moved before each call.
            m_4d->SetCurrentSeriesIndex(static_cast<size_t>(s));
            std::unique_ptr<MCBitmap> frame(View().MakeMovieFrame());
            ASSERT_TRUE(frame);
            EXPECT_EQ(GetDibBitCount(frame->GetDib()), 32);
            const QByteArray expected = DibRgb(frame->GetDib());
            EXPECT_TRUE(r.out.mid(s * frameBytes, frameBytes) == expected) << "series " << s;
            // The display bitmap as it is, unless the corner texts are drawn over it.
            const int c = Series(s)->GetCurrentFrameIndex();
            EXPECT_EQ(c, 1);
            const QImage shown = Series(s)->GetFrameAt(uint32_t(c))->GetDisplayBitmap()->convertToFormat(QImage::Format_RGB888);
            QByteArray plain;
            // Copied row by row with width * 3 bytes, because QImage may pad its scan lines to a
            // multiple of 4.
            for (int y = 0; y < shown.height(); ++y)
                plain.append(reinterpret_cast<const char*>(shown.constScanLine(y)), shown.width() * 3);
            // Works in both directions: without annotations the frame must equal the display
            // bitmap, and with them it must differ, which shows that the texts were really drawn.
            EXPECT_EQ(expected == plain, !annotations) << "series " << s;
        }
        // Different series give different frames.
        EXPECT_NE(r.out.mid(0, frameBytes), r.out.mid(frameBytes, frameBytes));
    }
}

TEST_F(View4D, AFolderWithoutWritePermissionGetsNoMovie)
{
    REQUIRE_SERIES(2);
    // Root writes anywhere that permissions guard: there a folder no one can create files in.
    QString folder = m_dir.file("locked");
    if (geteuid() == 0) {
        folder = QStringLiteral("/proc");
    } else {
        ASSERT_TRUE(QDir().mkdir(folder));
        // Readable and searchable but not writable, so the folder can be chosen in the dialog
        // while creating a file in it fails.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    ExportTo(folder + "/movie.avi");
    EXPECT_EQ(m_messages, QStringList{"I cannot create the file  "});
    // value(0) gives a default when no message came, where indexing an empty list would crash the
    // test.
    EXPECT_EQ(m_icons.value(0), MCMessageIcon::Error);
    EXPECT_FALSE(QFile::exists(folder + "/movie.avi"));
    EXPECT_FALSE(View().IsPlayingOrExporting());
    // The write permission is given back so that the folder can be cleaned up like any other.
    if (geteuid() != 0) QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(View4D, TheDistanceToolEndsAsInTheDocumentView)
{
    REQUIRE_SERIES(2);
    theApp.m_nCurrentTool = 14;
    MCEditableFrame* frame = Series(0)->GetCurrentFrame();
    ASSERT_TRUE(frame);
    const int before = frame->m_Annotations.GetCount();
    // The distance is drawn with two clicks and a move between them, not with a drag: the first
    // click sets one end and the second finishes it.
    const QPoint a = TileCentre(1, 0) - QPoint(40, 20), b = TileCentre(1, 0) + QPoint(40, 20);
    Press(a);
    Release(a);
    Move(b);
    Press(b);
    Release(b);
    EXPECT_FALSE(View().m_bMeasuringDistance);
    // Exactly one annotation is added, to the frame that was current in series 0.
    EXPECT_EQ(frame->m_Annotations.GetCount(), before + 1);
}

TEST_F(View4D, ScreenshotOfFourSeriesInTiles)
{
    REQUIRE_SERIES(4);
    SetTiles(true);
    SelectFrame(2);
    QApplication::processEvents();
    const QImage shot = m_4d->grab().toImage();
    Keep(shot, "view4d_tiles.png");
    // Each tile shows its own series: the tile centres differ.
    const QImage view = View().RenderToImage();
    QSet<QRgb> centres;
    // At its centre each series lies 300 above the one before, which a window of 4096 shows as
    // about 19 of 256 grey levels, so four tiles give four colours.
    for (int i = 0; i < 4; ++i) centres.insert(view.pixel(TileCentre(2, i)));
    EXPECT_EQ(centres.size(), 4);
    // The red border around a tile.
    const MCRect& r = View().GetTile(2, 0)->m_rcTile;
    // The border lies outside m_rcTile, hence the sample 3 pixels to the left of it at half
    // height.
    EXPECT_EQ(QColor(view.pixel(r.left - 3, r.top + r.Height() / 2)), QColor(192, 0, 0));
}

// The main window's active document is the first series: every position the 4D window sets
// stays while the main window's timers and idle passes run in between.
class View4DActiveSeries : public View4D {
protected:
    // Lets at least 5 * 30 = 150 ms pass with the event loop running, so that timers and idle work
    // get several chances to disturb a position.
    void Settle()
    {
        for (int k = 0; k < 5; ++k) {
            QApplication::processEvents();
            QTest::qWait(30);
        }
    }
    void ExpectEvery(int frame, const char* when)
    {
        for (size_t s = 0; s < m_4d->GetSeriesCount(); ++s)
            EXPECT_EQ(Series(int(s))->GetCurrentFrameIndex(), frame) << when << ", series " << s;
    }
};

TEST_F(View4DActiveSeries, ThePositionsStayWhereTheWindowPutThem)
{
    REQUIRE_SERIES(3);
    // The precondition of the whole test: were another document active, the main window would have
    // no reason to move this one.
    ASSERT_EQ(m_frame->ActiveViewDocument(), Series(0));
    SelectFrame(3);
    Settle();
    ExpectEvery(3, "frame picked");
    ASSERT_TRUE(Run(vl4d::kCmdNextFrame));
    Settle();
    ExpectEvery(4, "next frame");
    ASSERT_TRUE(Run(vl4d::kCmdPreviousFrame));
    Settle();
    ExpectEvery(3, "previous frame");
    for (bool tiles : {true, false}) {
        SetTiles(tiles);
        Settle();
        ExpectEvery(3, tiles ? "tiles on" : "tiles off");
    }
    FakeClock clock;
    View().SetPlayClock(&clock);
    for (bool tiles : {true, false}) {
        SetTiles(tiles);
        SelectFrame(2);
        ASSERT_TRUE(Run(vl4d::kCmdPlay));
        Settle();
        // The clock is asked last, so no step is fired once the playback has ended or the limit of
        // 8 is reached.
        for (int k = 0; k < 8 && View().IsPlayingOrExporting() && clock.Fire(); ++k) {
            // Read directly after the step and compared after settling, so a change in between can
            // come only from outside the playback, whose clock stands still.
            const int shown = Series(0)->GetCurrentFrameIndex();
            Settle();
            if (View().IsPlayingOrExporting()) {
                EXPECT_EQ(Series(0)->GetCurrentFrameIndex(), shown) << "step " << k;
            }
        }
        // Finishes a playback that the loop above left with a step still pending, so that the
        // restored position can be checked.
        while (clock.Fire()) {
        }
        ASSERT_FALSE(View().IsPlayingOrExporting());
        Settle();
        ExpectEvery(2, tiles ? "after playing in tiles" : "after playing");
        EXPECT_EQ(theApp.m_nCurrentTool, 1);
    }
}

}  // namespace
