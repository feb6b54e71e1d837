// The main frame's docking panes with the real document and view: the default arrangement,
// pane commands and first-show creation, the five lists with their clicks, and the DICOMDIR
// pane's open question. Fixtures are written by pydicom (and dcmmkdir) at test time.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <memory>

#include "app/childframe.h"
#include "app/mainframe.h"
#include "app/mainframepanes.h"
#include "app/base/mdidocument.h"
#include "app/base/profile.h"
#include "app/base/shellcommands.h"
#include "app/base/useroptions.h"
#include "app/varlodicomapp.h"
#include "document/varlodicomdoc.h"
#include "frame/render.h"
#include "media/dicomdir.h"
#include "net/socket.h"
#include "support/openfixture.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "support/testprofile.h"
#include "view/varlodicomview.h"

using namespace vltest;
using namespace vlshell;

namespace {

// argv: path, patient, modality, frames, base value, series description, step. 16 x 16 frames,
// frame f a ramp of step * (f + 1) from the base value (wrapping at 4096), so frames differ.
const char* kWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
path, patient, modality, frames, base, series, step = sys.argv[1:8]
frames = int(frames); base = int(base); step = int(step)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.24.%d' % (abs(hash(path)) % 100000)
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.PatientName = patient; ds.PatientID = patient[:2].upper() + '01'
ds.AccessionNumber = 'ACC' + modality; ds.StudyDescription = 'STUDY ' + modality
ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.StudyID = '1'
ds.SeriesDescription = series; ds.AcquisitionDate = '20240103'; ds.AcquisitionTime = '111213'
ds.Modality = modality
ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.24.1.' + str(len(patient))
ds.SeriesInstanceUID = ds.StudyInstanceUID + '.1'; ds.SeriesNumber = 1; ds.InstanceNumber = 1
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = ds.Columns = 16
ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
if frames > 1: ds.NumberOfFrames = frames
px = np.stack([(np.arange(256, dtype=np.uint32) * step * (f + 1) + base) % 4096 for f in range(frames)])
ds.PixelData = px.astype('<u2').tobytes()
os.makedirs(os.path.dirname(path) or '.', exist_ok=True)
ds.save_as(path, write_like_original=False)
)PY";

// Runs the script above in a Python process of its own for each file. A failure is recorded with
// Python's error output and also returned, so that the caller can stop. With base 100 and step 1,
// pixel i of frame f is i * (f + 1) + 100: the first frame ends at 355 and the third at 255 * 3 +
// 100 = 865.
bool WriteDicom(const QString& path, const QString& patient, const QString& modality, int frames, int base,
                const QString& series = "SERIES", int step = 1)
{
    const ToolResult r = RunPython(kWriter, {path, patient, modality, QString::number(frames), QString::number(base),
                                             series, QString::number(step)});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    return r.exitCode == 0;
}

// A status row: the connection number and the six texts in column order.
MCSocketData Row(std::uint32_t connection, const std::array<const char*, 6>& texts)
{
    MCSocketData row;
    row.m_nConnection = connection;
    // Pointers in column order let a text's index pick its field. Column 0 of the list holds the
    // connection number, so text 3, the state, appears in column 4 and text 5, the result, in
    // column 6.
    QString* fields[] = {&row.m_strService,   &row.m_strRole,         &row.m_strPeerAETitle,
                         &row.m_strStateText, &row.m_strActivityText, &row.m_strResultText};
    for (std::size_t i = 0; i < texts.size(); ++i) *fields[i] = QString::fromUtf8(texts[i]);
    return row;
}

// A tab behind the front one is moved out of sight rather than hidden.
bool Shown(const QDockWidget* dock)
{
    // isVisible() alone is not enough for such a tab, so the geometry is tested too: a dock parked
    // at negative coordinates has its right or bottom edge below 0.
    return dock->isVisible() && dock->geometry().right() >= 0 && dock->geometry().bottom() >= 0;
}

// Takes the icon at 96 x 96, the size at which the expected thumbnails are made, and converts it
// to RGB32, so that images from different sources compare by their colours and not by their pixel
// format.
QImage Pixels(const QIcon& icon)
{
    return icon.pixmap(96, 96).toImage().convertToFormat(QImage::Format_RGB32);
}

// Every test gets a new main frame over a profile in a scratch folder. The pane factories and
// hooks are global, so they are emptied before and after each test; a lambda left behind could
// otherwise be called later with references to locals of a finished test.
class PanesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The profile is put in place before the frame is made, so the frame starts from a fresh
        // scratch folder; the tests of the default arrangement depend on that.
        vltest::UseTestProfile(m_profileDir);
        // Emptied before the frame is made, as doing it later would also remove whatever is
        // registered while the frame is created.
        VLPaneFactories().clear();
        VLPaneHooks() = {};
        m_frame = apptest::ShowMainFrame(QSize(1600, 1000));
        ASSERT_TRUE(m_frame);
    }
    void TearDown() override
    {
        // The frame goes first, while the factories, the hooks and the profile it works with are
        // still in place.
        apptest::CloseMainFrame(m_frame);
        VLPaneFactories().clear();
        VLPaneHooks() = {};
        theApp.m_strTransferVaultFolder.clear();
        vltest::DropTestProfile();
    }
    CVarloDICOMDoc* Open(const QString& path) { return apptest::OpenShown(path); }
    // The CT (three frames), the PNG and the MR, opened in this order.
    void OpenThree()
    {
        ASSERT_TRUE(WriteDicom(m_dir.file("ct.dcm"), "Ct^Pat", "CT", 3, 100, "AXIAL"));
        ASSERT_TRUE(WriteDicom(m_dir.file("mr.dcm"), "Mr^Pat", "MR", 1, 2000, "T1"));
        QImage png(20, 10, QImage::Format_RGB32);
        png.fill(QColor(10, 200, 30));
        ASSERT_TRUE(png.save(m_dir.file("pic.png")));
        // The lists show documents in the order they were opened, so this order puts the picture
        // in the middle, at row 1. The test that closes it relies on this to see the MR move up.
        m_ct = Open(m_dir.file("ct.dcm"));
        m_png = Open(m_dir.file("pic.png"));
        m_mr = Open(m_dir.file("mr.dcm"));
        ASSERT_TRUE(m_ct && m_png && m_mr);
    }
    // Brings a pane to the front and returns the control with the given object name. The command
    // has to come before the search, because a pane makes its window when first shown; for a pane
    // never shown there would be no control to find.
    template <typename T>
    T* List(int paneId, const char* controlId)
    {
        m_frame->SendCommand(paneId);
        QApplication::processEvents();
        return m_frame->findChild<T*>(controlId);
    }
    // Docks are named "Pane" plus their id, so 650 is looked up as "Pane650".
    QDockWidget* Dock(int id) { return m_frame->findChild<QDockWidget*>(QStringLiteral("Pane%1").arg(id)); }
    // A cell that was never filled has no item. It reads as an empty string, just like an item
    // with empty text, so callers need not tell the two apart.
    static QString Cell(QTableWidget* t, int r, int c)
    {
        const QTableWidgetItem* i = t->item(r, c);
        return i ? i->text() : QString();
    }

    ScratchDir m_profileDir;
    ScratchDir m_dir;
    // Declared after the scratch folders and so destroyed before them, should a test end with the
    // frame still there.
    std::unique_ptr<CMainFrame> m_frame;
    // Plain pointers that own nothing. They stay null in tests that do not call OpenThree.
    CVarloDICOMDoc* m_ct = nullptr;
    CVarloDICOMDoc* m_png = nullptr;
    CVarloDICOMDoc* m_mr = nullptr;
};

}  // namespace

TEST_F(PanesTest, ThirteenPanesInTheirDefaultArrangement)
{
    // Together with the count below, this table fixes the whole set of docks: a new pane needs an
    // entry here and a higher count. Each id must lead to the same dock by object name and through
    // GetPane.
    const std::vector<std::pair<int, QString>> titles = {
        {649, "Navigation"},     {650, "Tool Properties"},   {654, "Annotations"},     {658, "Colors"},
        {656, "Tiles Layout"},   {657, "Color Scheme"},      {659, "Thumbnails"},      {651, "Documents"},
        {697, "Document List"},  {1013, "Transferred Series"}, {1014, "Network Status"}, {652, "DICOMDIR"},
        {653, "Level-Window"}};
    EXPECT_EQ(m_frame->findChildren<QDockWidget*>().size(), 13);
    for (const auto& [id, title] : titles) {
        QDockWidget* dock = Dock(id);
        ASSERT_TRUE(dock) << id;
        EXPECT_EQ(dock->windowTitle(), title);
        EXPECT_EQ(m_frame->GetPane(id), dock);
    }
    // Gives the ids of a tab group with the asked pane first, because tabifiedDockWidgets() leaves
    // that one out. mid(4) cuts "Pane" off the object name, so "Pane654" becomes 654.
    const auto group = [this](int id) {
        QList<int> ids{id};
        for (QDockWidget* d : m_frame->tabifiedDockWidgets(Dock(id)))
            ids << d->objectName().mid(4).toInt();
        return ids;
    };
    EXPECT_EQ(group(650), (QList<int>{650, 654, 658}));
    EXPECT_EQ(group(656), (QList<int>{656, 657}));
    EXPECT_EQ(group(659), (QList<int>{659, 651}));
    EXPECT_EQ(group(697), (QList<int>{697, 1014, 1013}));
    // Front tabs are shown, the tabs behind them are not; Navigation starts closed.
    for (int id : {650, 656, 659, 1014, 652, 653}) EXPECT_TRUE(Shown(Dock(id))) << id;
    // In the group 697, 1014, 1013 the middle tab is the one in front, so the front tab is not
    // always the first of its group.
    for (int id : {654, 658, 657, 651, 697, 1013, 649}) EXPECT_FALSE(Shown(Dock(id))) << id;
    for (int id : {649, 650, 656}) EXPECT_EQ(m_frame->dockWidgetArea(Dock(id)), Qt::RightDockWidgetArea) << id;
    EXPECT_EQ(m_frame->dockWidgetArea(Dock(659)), Qt::LeftDockWidgetArea);
    for (int id : {697, 652, 653}) EXPECT_EQ(m_frame->dockWidgetArea(Dock(id)), Qt::BottomDockWidgetArea) << id;
    // The upper dock has to end before the lower one begins, which rules out overlapping docks.
    EXPECT_LT(Dock(650)->geometry().bottom(), Dock(656)->geometry().top());
    // Compared by 1014, the front tab of its group, since a tab behind it has no useful position.
    // From left to right the bottom area holds 1014, 652 and 653.
    EXPECT_LT(Dock(1014)->geometry().right(), Dock(652)->geometry().left());
    EXPECT_LT(Dock(652)->geometry().right(), Dock(653)->geometry().left());
    // Only the panes shown made their windows; Documents behind Thumbnails has none yet.
    EXPECT_TRUE(m_frame->GetPaneWindow(659));
    EXPECT_TRUE(m_frame->GetPaneWindow(1014));
    EXPECT_FALSE(m_frame->GetPaneWindow(651));
    EXPECT_FALSE(m_frame->GetPaneWindow(697));

    // The picture is only for looking at; neither result is checked, so a folder that cannot be
    // written does not fail the test.
    QDir().mkpath(SourceDir() + "/build/main/screenshots");
    m_frame->grab().save(SourceDir() + "/build/main/screenshots/panes_default.png");
}

// A pane that starts behind another tab of its group. The name labels the case in the test's name.
struct PaneCommandCase {
    const char* name;
    int id;
};

// Each case runs on a frame of its own, so the command under test is the first one to show the
// pane.
class PaneCommandTest : public PanesTest, public ::testing::WithParamInterface<PaneCommandCase> {};

TEST_P(PaneCommandTest, ShowsRaisesAndCreatesTheWindowOnce)
{
    const int id = GetParam().id;
    ASSERT_TRUE(m_frame->SendCommand(id));
    QApplication::processEvents();
    QDockWidget* dock = Dock(id);
    EXPECT_TRUE(Shown(dock));
    // Only one tab of a group can be in front, so raising this pane must put the others out of
    // sight.
    for (QDockWidget* other : m_frame->tabifiedDockWidgets(dock)) EXPECT_FALSE(Shown(other));
    // Kept for the comparison after closing and reopening: an equal pointer then means that the
    // window was not made a second time.
    QWidget* window = m_frame->GetPaneWindow(id);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->parentWidget(), dock->widget());
    // Closed and shown again: the same window, where it was.
    dock->close();
    QApplication::processEvents();
    EXPECT_FALSE(dock->isVisible());
    ASSERT_TRUE(m_frame->SendCommand(id));
    QApplication::processEvents();
    EXPECT_TRUE(Shown(dock));
    EXPECT_EQ(m_frame->GetPaneWindow(id), window);
    // Documents shares the left area with Thumbnails, while the other two cases are tabs of the
    // bottom group.
    EXPECT_EQ(m_frame->dockWidgetArea(dock), id == 651 ? Qt::LeftDockWidgetArea : Qt::BottomDockWidgetArea);
}

INSTANTIATE_TEST_SUITE_P(Panes, PaneCommandTest,
                         ::testing::Values(PaneCommandCase{"DocumentsBehindThumbnails", 651},
                                           PaneCommandCase{"DocumentListBehindNetworkStatus", 697},
                                           PaneCommandCase{"TransferredSeriesBehindNetworkStatus", 1013}),
                         CaseName());

// The tabs of the tabbed panes show their titles whole in the default arrangement: they were cut
// to "Thumb...", "Tool Pro..." and "C...".
TEST_F(PanesTest, TabbedPanesShowTheirTitlesWhole)
{
    QApplication::processEvents();
    int bars = 0;
    // QMainWindow makes the tab bars of its dock groups as its own children. Searching direct
    // children only leaves out tab bars that lie deeper, such as inside a pane.
    for (QTabBar* bar : m_frame->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        // Tab bars that are not in use can remain as hidden children, and their sizes mean
        // nothing.
        if (!bar->isVisible()) continue;
        ++bars;
        EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
        int used = 0;
        for (int i = 0; i < bar->count(); ++i) {
            const QString title = bar->tabText(i);
            // The elide mode alone does not show that a title fits, so the tab must also be at
            // least as wide as the text in the bar's own font.
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(title)) << qPrintable(title);
            used += bar->tabRect(i).width();
        }
        // Room for every tab: no scrolling in the default arrangement.
        EXPECT_LE(used, bar->width()) << qPrintable(bar->tabText(0));
    }
    // The default arrangement has four tab groups, those of 650, 656, 659 and 697. The lower bound
    // keeps the test from passing when the loop has found no bar to check.
    EXPECT_GE(bars, 3);
}

TEST_F(PanesTest, FactoryPaneIsMadeOnceOnFirstShowWithTheActiveDocument)
{
    VL_REQUIRE_PYDICOM();
    int made = 0;
    std::vector<MCDocument*> given;
    // Both panes start out of sight, Colors behind another tab and Navigation closed, so their
    // factories can still be replaced here before a window has been made.
    for (int id : {kPaneColors, kPaneNavigation}) {
        // A factory is a pair: the first function makes the window as a child of the given parent,
        // the second hands that window a document. The test counts the calls of each separately.
        VLPaneFactories()[id] = {[&made](CMainFrame* host, QWidget* parent) {
                                     EXPECT_TRUE(host);
                                     ++made;
                                     return new QWidget(parent);
                                 },
                                 [&given](QWidget*, MCDocument* doc) { given.push_back(doc); }};
    }
    ASSERT_TRUE(WriteDicom(m_dir.file("ct.dcm"), "Ct^Pat", "CT", 3, 100));
    CVarloDICOMDoc* ct = Open(m_dir.file("ct.dcm"));
    ASSERT_TRUE(ct);
    EXPECT_EQ(made, 0);   // neither pane has been shown
    m_frame->SendCommand(kPaneColors);
    m_frame->SendCommand(kPaneNavigation);
    QApplication::processEvents();
    EXPECT_EQ(made, 2);
    // Each pane receives the active document once, at its first show, although the document was
    // opened before either window existed.
    EXPECT_EQ(given, (std::vector<MCDocument*>{ct, ct}));
    // Tool Properties and Colors share a tab group, so each round puts Colors behind the other tab
    // and raises it again. Neither function may be called for that.
    for (int round = 0; round < 2; ++round) {
        m_frame->SendCommand(kPaneToolProperties);
        m_frame->SendCommand(kPaneColors);
        QApplication::processEvents();
    }
    EXPECT_EQ(made, 2);
    EXPECT_EQ(given.size(), 2u);
    // A pane without a factory stays empty and makes nothing.
    const MCPaneFactory saved = VLPaneFactories().take(kPaneDicomDir);
    m_frame->SendCommand(kPaneDicomDir);
    QApplication::processEvents();
    EXPECT_FALSE(m_frame->GetPaneWindow(kPaneDicomDir));
    if (saved.create) VLPaneFactories().insert(kPaneDicomDir, saved);
}

TEST_F(PanesTest, DocumentListRowsAreRenumberedAfterAClose)
{
    VL_REQUIRE_PYDICOM();
    OpenThree();
    auto* list = List<QTableWidget>(kPaneDocumentList, "693");
    ASSERT_TRUE(list);
    QStringList headers;
    for (int c = 0; c < list->columnCount(); ++c) headers << list->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"#", "Patient Name", "Patient ID", "Accession", "Study Description", "Study Date",
                                    "Series Description", "Acquisition Date", "Acquisition Time"}));
    ASSERT_EQ(list->rowCount(), 3);
    // The values follow from the writer script: the patient ID is the first two letters of the
    // name in capitals plus "01", the accession number is "ACC" plus the modality. The leading "1"
    // is the row number, counted from 1.
    const QStringList ct{"1", "Ct^Pat", "CT01", "ACCCT", "STUDY CT", "20240102", "AXIAL", "20240103", "111213"};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(Cell(list, 0, c), ct[c]) << c;
    // The picture: its title and nothing else.
    EXPECT_EQ(Cell(list, 1, 0), "2");
    EXPECT_FALSE(m_png->GetTitle().isEmpty());
    EXPECT_EQ(Cell(list, 1, 1), m_png->GetTitle());
    for (int c = 2; c < 9; ++c) EXPECT_EQ(Cell(list, 1, c), QString()) << c;
    EXPECT_EQ(Cell(list, 2, 1), "Mr^Pat");

    auto* documents = List<QListWidget>(kPaneDocuments, "669");
    ASSERT_TRUE(documents);
    ASSERT_EQ(documents->count(), 3);
    // The Documents pane lists the same documents in the same order, by patient name or, for the
    // picture, by title.
    EXPECT_EQ(documents->item(0)->text(), "Ct^Pat");
    EXPECT_EQ(documents->item(1)->text(), m_png->GetTitle());

    m_png->GetFrame()->close();
    QApplication::processEvents();
    // processEvents() does not deliver deferred deletions, so they are sent by hand. The second
    // round of events then lets the lists take in what the deletions caused.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // The MR moves from row 2 to row 1 and its number drops from 3 to 2; the CT before the gap
    // keeps its place.
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(Cell(list, 0, 0), "1");
    EXPECT_EQ(Cell(list, 0, 1), "Ct^Pat");
    EXPECT_EQ(Cell(list, 1, 0), "2");
    EXPECT_EQ(Cell(list, 1, 1), "Mr^Pat");
    ASSERT_EQ(documents->count(), 2);
    EXPECT_EQ(documents->item(1)->text(), "Mr^Pat");

    // Selecting a row activates its document and leaves no row selected.
    list->selectRow(0);
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ActiveViewDocument(), m_ct);
    // With the selection cleared, choosing the same row again is a new selection change. A row
    // left selected would send no signal at the next click on it.
    EXPECT_TRUE(list->selectedItems().isEmpty());
    documents->item(1)->setSelected(true);
    QApplication::processEvents();
    EXPECT_EQ(m_frame->ActiveViewDocument(), m_mr);
    EXPECT_TRUE(documents->selectedItems().isEmpty());
}

TEST_F(PanesTest, ThumbnailsShowVisibleFramesAndAClickGoesThere)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(WriteDicom(m_dir.file("ct.dcm"), "Ct^Pat", "CT", 3, 100));
    CVarloDICOMDoc* ct = Open(m_dir.file("ct.dcm"));
    ASSERT_TRUE(ct);
    // Thumbnails is a front tab and has its window from the start, so no pane command is needed
    // before the search.
    auto* list = m_frame->findChild<QListWidget*>("665");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 3);
    // Position 1 is the second frame. Once it is hidden, the list has two entries, but they keep
    // the frames' own numbers and read 1 and 3.
    ct->m_ImageSet.m_FrameOrder[1].bVisible = 0;
    ct->BuildThumbnails();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "Frame: 1");
    EXPECT_EQ(list->item(1)->text(), "Frame: 3");
    EXPECT_FALSE(list->item(1)->icon().isNull());
    // The click uses viewport coordinates, so the item has to be scrolled into view first.
    list->scrollToItem(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    QApplication::processEvents();
    // Row 1 of the list leads to position 2, counted from 0, which is the entry "Frame: 3". Taking
    // the list row as the position would end on the hidden frame.
    EXPECT_EQ(ct->m_ImageSet.m_nCurrentPosition, 2);
    // Without a document the list is empty.
    m_frame->RebuildThumbnailList(nullptr);
    EXPECT_EQ(list->count(), 0);
}

TEST_F(PanesTest, DocumentWithoutFramesShiftsNoOtherThumbnail)
{
    VL_REQUIRE_PYDICOM();
    ASSERT_TRUE(WriteDicom(m_dir.file("ct.dcm"), "Ct^Pat", "CT", 3, 100));
    // Step 16 gives this image another pattern than the CT's. Its values start at 2000 and wrap:
    // the last would be 255 * 16 + 2000 = 6080 and is stored as 6080 - 4096 = 1984.
    ASSERT_TRUE(WriteDicom(m_dir.file("mr.dcm"), "Mr^Pat", "MR", 1, 2000, "T1", 16));
    CVarloDICOMDoc* ct = Open(m_dir.file("ct.dcm"));
    CVarloDICOMDoc* empty = Open(QString());   // an untitled document without frames
    CVarloDICOMDoc* mr = Open(m_dir.file("mr.dcm"));
    ASSERT_TRUE(ct && empty && mr);
    ASSERT_EQ(empty->GetFrameCount(), 0);
    auto* documents = List<QListWidget>(kPaneDocuments, "669");
    ASSERT_TRUE(documents);
    ASSERT_EQ(documents->count(), 3);
    // Makes the expected thumbnail directly from the document's first frame, without the list.
    // Passing it through a QPixmap takes it the way an icon goes, so that a conversion on that way
    // cannot make equal pictures differ.
    const auto own = [](CVarloDICOMDoc* doc) {
        QImage thumb;
        EXPECT_TRUE(CreateSquareThumbnail(thumb, doc->GetHeaderOfFrame(0), doc->GetImageAt(0), 96, 24));
        return QPixmap::fromImage(thumb).toImage().convertToFormat(QImage::Format_RGB32);
    };
    EXPECT_EQ(Pixels(documents->item(0)->icon()), own(ct));
    // The document without frames keeps its row with an empty icon. If it were merely skipped, the
    // MR's picture would land in row 1.
    EXPECT_TRUE(documents->item(1)->icon().isNull());
    EXPECT_EQ(Pixels(documents->item(2)->icon()), own(mr));
    // Without this check the comparisons above would also pass with the two pictures exchanged.
    EXPECT_NE(own(ct), own(mr));
    QDir().mkpath(SourceDir() + "/build/main/screenshots");
    m_frame->grab().save(SourceDir() + "/build/main/screenshots/panes_documents.png");
}

TEST_F(PanesTest, NetworkStatusUpdatesChangeOnlyTheCellsThatDiffer)
{
    MCSocketData a = Row(7, {"C-STORE", "Listener", "VARLO1", "Listening", "", ""});
    MCSocketData b = Row(12, {"C-ECHO", "SCU", "PACS", "Connected", "Echo", ""});
    // Setting the rows directly does not touch the list, so the rebuild below is needed to show
    // them.
    m_frame->m_networkRows = {a, b};
    auto* list = m_frame->findChild<QTableWidget*>("729");
    ASSERT_TRUE(list);   // Network Status is a front tab, made when the frame was shown
    m_frame->RebuildNetworkStatusList();
    ASSERT_EQ(list->rowCount(), 2);
    // The list runs against the order of the vector: b, stored last, is in list row 0, and a with
    // its title VARLO1 is in row 1.
    EXPECT_EQ(Cell(list, 0, 0), "12");   // newest first
    EXPECT_EQ(Cell(list, 1, 3), "VARLO1");

    // One step of the test: the row handed over, the row count expected afterwards, and the cells
    // that must report a change, as pairs of list row and column.
    struct Update {
        MCSocketData row;
        int rows;
        std::vector<std::pair<int, int>> changed;
    };
    MCSocketData b2 = b;
    b2.m_strStateText = "Closed";
    b2.m_strResultText = "Success";
    // b2 differs from the shown row in state and result, so columns 4 and 6 of list row 0 change.
    // The same row again changes nothing. The third has a new connection number and so adds a row;
    // 4294967295 is the largest 32-bit value and would read as -1 if it were taken as signed.
    const std::vector<Update> updates = {
        {b2, 2, {{0, 4}, {0, 6}}},
        {b2, 2, {}},
        {Row(4294967295u, {"C-FIND", "SCU", "X", "Connected", "", ""}), 3, {}},
    };
    for (const Update& u : updates) {
        // A new spy for each step, so that changes from an earlier step are not counted again.
        QSignalSpy spy(list->model(), &QAbstractItemModel::dataChanged);
        m_frame->FillNetworkStatusRow(u.row);
        EXPECT_EQ(list->rowCount(), u.rows);
        // Filling a newly added row reports changes of its own, so the cells are compared only
        // where no row is added.
        if (u.rows == 2) {
            std::vector<std::pair<int, int>> cells;
            for (const QList<QVariant>& args : spy) {
                const auto index = args.at(0).value<QModelIndex>();
                cells.emplace_back(index.row(), index.column());
            }
            EXPECT_EQ(cells, u.changed);
        }
    }
    EXPECT_EQ(Cell(list, 0, 0), "4294967295");
    // The new connection took the top, so b2 has moved down to list row 1.
    EXPECT_EQ(Cell(list, 1, 4), "Closed");
    EXPECT_EQ(Cell(list, 1, 6), "Success");

    std::vector<std::uint32_t> shown;
    VLPaneHooks().showNetworkLog = [&shown](CMainFrame*, std::uint32_t n) { shown.push_back(n); };
    m_frame->SendCommand(kPaneNetworkStatus);
    QApplication::processEvents();
    // Clicks the lower row first, which gives 12 and then 4294967295: the hook must receive the
    // connection number and not the list row.
    for (int row : {1, 0}) {
        list->scrollToItem(list->item(row, 3));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 3)).center());
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{12, 4294967295u}));
    EXPECT_TRUE(list->selectedItems().isEmpty());
}

namespace {

// A connection whose texts the test sets, as a transfer sets its own.
class StatusSocket : public MCSocket {
public:
    // The role and service are set from within a subclass, and the using lines below offer two
    // setters of MCSocket to the test, so that status texts can change with no real connection
    // behind them.
    explicit StatusSocket(const QString& service)
    {
        m_strRole = QStringLiteral("SCP");
        m_strService = service;
    }
    using MCSocket::SetActivityText;
    using MCSocket::SetStateText;
};

}  // namespace

// A transfer changes its row on every PDU: the pane takes the burst in one fill a moment later,
// and then shows what the rows hold, newest first.
TEST_F(PanesTest, AStatusBurstFillsThePaneOnceWithTheRowsLastTexts)
{
    auto* list = m_frame->findChild<QTableWidget*>("729");
    ASSERT_TRUE(list);
    // Starts from an empty pane, so that both insertions counted later belong to the burst.
    m_frame->m_networkRows.clear();
    m_frame->RebuildNetworkStatusList();
    StatusSocket store(QStringLiteral("C-STORE")), echo(QStringLiteral("C-ECHO"));
    store.SetStateText(QStringLiteral("Connected"));
    // The spies are attached after the rebuild, so its signals are not counted.
    QSignalSpy changed(list->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(list->model(), &QAbstractItemModel::rowsInserted);
    for (int i = 1; i <= 200; ++i) {
        // The last text is that of i = 200, with 200 * 16 = 3200.
        store.SetActivityText(QStringLiteral("%1.00 KBytes was received").arg(i * 16));
        m_frame->UpdateNetworkStatus(&store);
        // The second connection joins in the middle of the burst, so the fill that follows has to
        // add two rows and not just one.
        if (i == 100) m_frame->UpdateNetworkStatus(&echo);
    }
    // The rows hold every change at once; the pane has not been touched yet.
    ASSERT_EQ(m_frame->m_networkRows.size(), 2u);
    EXPECT_EQ(m_frame->m_networkRows[0].m_strActivityText, "3200.00 KBytes was received");
    // No events have been processed since the loop began, so a fill that waits for a timer cannot
    // have run yet.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 2; }, 5000));
    // Leaves time for a further fill, should one still be pending, so that its signals enter the
    // counts below.
    QTest::qWait(150);
    // One insertion per new row and at most one change per cell of the burst.
    EXPECT_EQ(inserted.count(), 2);
    // Two rows of seven columns make at most 14 changes, against 201 updates sent.
    EXPECT_LE(changed.count(), 7 * 2);
    ASSERT_EQ(list->rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        // List row 0 shows the last entry of the vector, so with two rows 1 - r turns a list row
        // into its index.
        const MCSocketData& row = m_frame->m_networkRows[static_cast<std::size_t>(1 - r)];
        EXPECT_EQ(Cell(list, r, 0), QString::number(row.m_nConnection));
        for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(list, r, c + 1), row.Text(c)) << r << " " << c;
    }
    EXPECT_EQ(Cell(list, 1, 5), "3200.00 KBytes was received");
    EXPECT_EQ(Cell(list, 0, 1), "C-ECHO");
}

// One value for the folder of a transfer record, and whether a click on that record must lead to a
// preview.
struct TransferCase {
    const char* name;
    const char* folder;   // relative to the scratch root; "" for an empty record
    bool opens;
};

class TransferredSeriesTest : public PanesTest, public ::testing::WithParamInterface<TransferCase> {};

// Each case puts its folder into a transfer record, clicks the record's row and counts the calls
// of the preview hook. Together the cases state the rule: the series opens only if the folder, its
// DICOMDIR and the images named there all lie below the vault once links and ".." are resolved.
TEST_P(TransferredSeriesTest, ClickOpensOnlyASeriesInsideTheVault)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    const QString root = m_dir.path();
    // vault/good: a received series; outside/copy: the same outside the vault;
    // vault/link: a link to it; vault/escape: a DICOMDIR whose image folder is a link outside;
    // vault/dirlink: a DICOMDIR that is itself a link outside.
    for (const char* folder : {"vault/good", "outside/copy", "vault/escape"}) {
        const QString f = root + "/" + folder;
        ASSERT_TRUE(WriteDicom(f + "/SUB/IM1", "Net^Pat", "CT", 1, 100));
        // The DICOMDIR is written into the folder it describes, so its file IDs are relative to
        // that folder: the image is SUB/IM1.
        const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", f, "+D", f + "/DICOMDIR"});
        ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    }
    // The real folder is removed only after its DICOMDIR has been written. The records stay as
    // they were, but SUB/IM1 now leads through the link below to the copy outside.
    ASSERT_TRUE(QDir(root + "/vault/escape/SUB").removeRecursively());
    ASSERT_TRUE(QFile::link(root + "/outside/copy/SUB", root + "/vault/escape/SUB"));
    ASSERT_TRUE(QFile::link(root + "/outside/copy", root + "/vault/link"));
    // An ordinary folder inside the vault, so the missing DICOMDIR is the only reason for it not
    // to open.
    QDir().mkpath(root + "/vault/nodir");
    QDir().mkpath(root + "/vault/dirlink");
    ASSERT_TRUE(QFile::link(root + "/outside/copy/DICOMDIR", root + "/vault/dirlink/DICOMDIR"));
    theApp.m_strTransferVaultFolder = root + "/vault/";

    // A second record shows the order of the rows: it stands first in the vector and must appear
    // last in the list.
    MCNetTransfer older;
    older.Set(MCNetTransfer::PatientName, "Older");
    MCNetTransfer record;
    // The first six fields are the six columns. The folder is kept outside them, as the check of
    // the row still finds field0 to field5 after it has been set.
    for (int i = 0; i < 6; ++i) record.m_fields[static_cast<std::size_t>(i)] = QString("field%1").arg(i);
    const QString folder = QString::fromUtf8(GetParam().folder);
    record.Set(MCNetTransfer::Folder, folder.isEmpty() ? QString() : root + "/" + folder);
    // Set before the pane is first shown, so the list is filled from these records when its window
    // is made.
    m_frame->m_transferredSeries = {older, record};
    auto* list = List<QTableWidget>(kPaneTransferredSeries, "731");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rowCount(), 2);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Cell(list, 0, c), QString("field%1").arg(c));   // newest first
    EXPECT_EQ(Cell(list, 1, 0), "Older");

    int previews = 0;
    size_t images = 0;
    VLPaneHooks().showSeriesPreview = [&](CMainFrame*, CDicomDirSeries& series) {
        ++previews;
        // The count is taken inside the hook, because the series is only passed by reference for
        // the call.
        images = series.GetImageCount();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(previews, GetParam().opens ? 1 : 0);
    if (GetParam().opens) {
        EXPECT_EQ(images, 1u);
    }
}

// "vault/../outside/copy" begins with the vault's path as text, so it shows that the path is
// resolved before it is compared. "vault" shows that the vault folder does not count as lying
// inside itself.
INSTANTIATE_TEST_SUITE_P(Vault, TransferredSeriesTest,
                         ::testing::Values(TransferCase{"InsideTheVault", "vault/good", true},
                                           TransferCase{"OutsideTheVault", "outside/copy", false},
                                           TransferCase{"LinkOutOfTheVault", "vault/link", false},
                                           TransferCase{"DotDotOutOfTheVault", "vault/../outside/copy", false},
                                           TransferCase{"FileIDsThroughALinkOutside", "vault/escape", false},
                                           TransferCase{"FolderWithoutDicomdir", "vault/nodir", false},
                                           TransferCase{"DicomdirLinkedFromOutside", "vault/dirlink", false},
                                           TransferCase{"TheVaultItself", "vault", false},
                                           TransferCase{"EmptyFolder", "", false}),
                         CaseName());

// The answer and the kind of template are the input; the choice returned and the number of child
// frames afterwards are the result. One document is open before the question, so documentsAfter is
// never below 1.
struct DicomDirCase {
    const char* name;
    QMessageBox::StandardButton answer;
    int templateKind;   // 0 none, 1 one that makes no document, 2 the real one
    MCDicomDirChoice expected;
    int documentsAfter;
};

class DicomDirPaneTest : public PanesTest, public ::testing::WithParamInterface<DicomDirCase> {};

TEST_P(DicomDirPaneTest, QuestionDecidesWhereTheSeriesOpens)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("dcmmkdir");
    const DicomDirCase& c = GetParam();
    const QString set = m_dir.file("set");
    // Two frames here against three in the document opened below, so the frame count tells which
    // of the two a document holds.
    ASSERT_TRUE(WriteDicom(set + "/SUB/IM1", "Dir^Pat", "CT", 2, 100));
    const ToolResult mk = RunTool("dcmmkdir", {"+r", "+id", set, "+D", set + "/DICOMDIR"});
    ASSERT_EQ(mk.exitCode, 0) << mk.err.constData();
    CDicomDir model;
    model.LoadFile(set + "/", "DICOMDIR");
    ASSERT_TRUE(model.GetSeriesAt(0));
    ASSERT_TRUE(WriteDicom(m_dir.file("ct.dcm"), "Ct^Pat", "CT", 3, 100));
    CVarloDICOMDoc* active = Open(m_dir.file("ct.dcm"));
    ASSERT_TRUE(active);
    active->m_ImageSet.m_DicomDir.CopyFrom(model);
    // The template is taken away or replaced only now, after the CT has been opened with the
    // working one.
    if (c.templateKind == 0) theApp.m_pDocTemplate.reset();
    if (c.templateKind == 1)
        theApp.m_pDocTemplate = std::make_unique<MCDocTemplate>(
            MCDocumentFactories{[]() -> MCDocument* { return nullptr; }, [] { return new CVarloDICOMView; }, {}});

    QString question;
    // The answer is given from within the box's modal loop, since the call below does not return
    // before the question is closed.
    ModalDriver driver({[&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        question = box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        // The button is looked up by its standard role, so over all the cases the box has to offer
        // Yes, No and Cancel.
        box->button(c.answer)->click();
    }});
    const MCDicomDirChoice done = m_frame->OnDicomDirSeriesSelected(model, 0, 0, 0);
    QApplication::processEvents();
    EXPECT_EQ(question, "Open in new window?    \n(press no to open it in the same window)");
    EXPECT_EQ(done, c.expected);
    EXPECT_EQ(m_frame->ChildFrames().size(), c.documentsAfter);
    // The active document now holds the two frames of the series in place of its own three, and no
    // child frame was added.
    if (c.expected == MCDicomDirChoice::SameWindow) {
        EXPECT_EQ(active->GetFrameCount(), 2);
    }
    // The active document keeps its three frames, and the series is in the newest child frame, the
    // last of the list.
    if (c.expected == MCDicomDirChoice::NewWindow) {
        EXPECT_EQ(active->GetFrameCount(), 3);
        EXPECT_EQ(m_frame->ChildFrames().back()->GetDocument()->GetFrameCount(), 2);
    }
}

// Yes gives Nothing both without a template and with one whose factory returns null, while Cancel
// gives Cancelled, so a caller can tell an open that made no document from a withdrawn one.
INSTANTIATE_TEST_SUITE_P(
    Pane, DicomDirPaneTest,
    ::testing::Values(DicomDirCase{"Cancel", QMessageBox::Cancel, 2, MCDicomDirChoice::Cancelled, 1},
                      DicomDirCase{"NoOpensInTheActiveDocument", QMessageBox::No, 2, MCDicomDirChoice::SameWindow, 1},
                      DicomDirCase{"YesOpensANewDocument", QMessageBox::Yes, 2, MCDicomDirChoice::NewWindow, 2},
                      DicomDirCase{"YesWithoutTemplate", QMessageBox::Yes, 0, MCDicomDirChoice::Nothing, 1},
                      DicomDirCase{"YesWithTemplateGivingNoDocument", QMessageBox::Yes, 1, MCDicomDirChoice::Nothing,
                                   1}),
    CaseName());
