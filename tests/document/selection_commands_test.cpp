// The document's selection commands on a five-frame CT series written by pydicom (one frame
// of another size, one position hidden): every shape family in every mode on the current
// frame and, with the selection switch, on every frame; rectangles against masks numpy
// builds; similarity areas, the wand seed and tolerance, Similar, the history and kept
// selections.
#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "media/dicomdir.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <memory>

using namespace vltest;

namespace {

// Frames 0-3 are 64 x 64, frame 4 is 32 x 32. Values: background 0; a 1500 block at 8..31
// whose inner 10..29 is 1000 (a 400-pixel square in a 176-pixel ring); a 1000 square at
// 40..50 (121 pixels, off the small frame) and a 1000 speck of 5 x 3 pixels at x 55..59, y 5..7.
const char* kSeries = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
for n in range(5):
    size = 32 if n == 4 else 64
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.77.%d' % (n + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'; ds.PatientName = 'Sel^Test'; ds.PatientID = 'S1'
    ds.StudyInstanceUID = '1.2.3.77'; ds.SeriesInstanceUID = '1.2.3.77.1'; ds.SeriesNumber = 1
    ds.InstanceNumber = n + 1; ds.ImagePositionPatient = [0, 0, n]
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = size
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    px = np.zeros((size, size), dtype=np.uint16)
    px[8:32, 8:32] = 1500; px[10:30, 10:30] = 1000
    px[40:51, 40:51] = 1000; px[5:8, 55:60] = 1000
    ds.PixelData = px.tobytes()
    ds.save_as(os.path.join(folder, 'f%d.dcm' % n), write_like_original=False)
)PY";

// argv: JSON list of [op, l, t, r, b] (inclusive corners), then sizes. Prints, per size, the
// selected mask after the operations as a string of 0/1, rows top-down.
const char* kRectMasks = R"PY(
import sys, json, numpy as np
ops = json.loads(sys.argv[1])
for size in map(int, sys.argv[2:]):
    sel = None
    for op, l, t, r, b in ops:
        m = np.zeros((size, size), bool); m[max(t, 0):b + 1, max(l, 0):r + 1] = True
        if op == 'set': sel = m
        elif op == 'add': sel = sel | m
        elif op == 'intersect': sel = sel & m
        else: sel = sel & ~m
    print(''.join('1' if v else '0' for v in sel.ravel()))
)PY";

class SelectionDoc : public PythonFixtureSuite<SelectionDoc> {
public:
    static const char* Script() { return kSeries; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        // The scan keeps files of another size in the series only with this option off.
        const bool sizes = g_bUseSizesInDicomDir;
        g_bUseSizesInDicomDir = false;
        CDicomDir model;
        const bool scanned = model.ScanFolder(s_dir->path(), false, QString(), false);
        g_bUseSizesInDicomDir = sizes;
        ASSERT_TRUE(scanned);
        doc = std::make_unique<CVarloDICOMDoc>();
        ASSERT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, false), 1);
        ASSERT_EQ(doc->m_ImageSet.m_nFrameCount, 5u);
        ASSERT_EQ(Frame(4).m_nImageWidth, 32u);
        doc->m_ImageSet.m_FrameOrder[2].bVisible = 0;   // position 2 hidden
        doc->m_nWandTolerance = 100;
        AppShell().m_nCurrentTool = 8;
    }
    void TearDown() override { AppShell().m_nCurrentTool = 1; }

    MCEditableFrame& Frame(uint32_t position) { return *doc->m_ImageSet.GetFrameAt(position); }
    // The selection of a position as 0/1 per pixel, rows top-down.
    std::string Mask(uint32_t position)
    {
        const MCRegion& r = Frame(position).m_Selection;
        std::string s;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) s += r.pointCount > 0 && r.Contains(x, y) ? '1' : '0';
        return s;
    }
    static int Count(const std::string& mask) { return int(std::count(mask.begin(), mask.end(), '1')); }

    std::unique_ptr<CVarloDICOMDoc> doc;
};

struct RectOp {
    const char* op;
    int l, t, r, b;
};

void ApplyRect(CVarloDICOMDoc& d, const RectOp& o)
{
    const std::string op = o.op;
    if (op == "set") d.SelectRectangle(o.l, o.t, o.r, o.b);
    else if (op == "add") d.AddRectangleToSelection(o.l, o.t, o.r, o.b);
    else if (op == "intersect") d.IntersectSelectionWithRectangle(o.l, o.t, o.r, o.b);
    else d.SubtractRectangleFromSelection(o.l, o.t, o.r, o.b);
}

}  // namespace

TEST_F(SelectionDoc, RectanglesInEveryModeMatchNumpyOnTheScopeOfTheSwitch)
{
    const std::vector<std::vector<RectOp>> cases = {
        {{"set", 5, 5, 40, 30}},
        {{"set", 5, 5, 20, 20}, {"add", 15, 15, 50, 45}},
        {{"set", 5, 5, 40, 40}, {"intersect", 20, 10, 60, 30}},
        {{"set", 5, 5, 40, 40}, {"subtract", 10, 10, 20, 50}},
    };
    for (bool all : {false, true}) {
        for (const auto& ops : cases) {
            SetUp();
            doc->m_bSelectionToAll = all;
            doc->m_ImageSet.m_nCurrentPosition = 1;
            QJsonArray list;
            for (const RectOp& o : ops) {
                list.append(QJsonArray{o.op, o.l, o.t, o.r, o.b});
                ApplyRect(*doc, o);
            }
            const ToolResult r = RunPython(
                kRectMasks, {QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)), "64", "32"});
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            const QList<QByteArray> lines = r.out.trimmed().split('\n');
            ASSERT_EQ(lines.size(), 2);
            const std::string big = lines[0].trimmed().toStdString(), small = lines[1].trimmed().toStdString();
            const std::string what = std::string(ops.back().op) + (all ? " on every frame" : " on one frame");
            EXPECT_EQ(Mask(1), big) << what;
            // The hidden position and the small frame follow the switch.
            EXPECT_EQ(Mask(2), all ? big : std::string(64 * 64, '0')) << what;
            EXPECT_EQ(Mask(4), all ? small : std::string(32 * 32, '0')) << what;
        }
    }
}

// Circle, ellipse, polygon, wand and colour areas: the add, intersect and subtract forms give
// the union, intersection and difference of the two shapes made alone.
TEST_F(SelectionDoc, EveryFamilyCombinesInEveryMode)
{
    QPoint tri1[] = {{4, 4}, {40, 6}, {10, 44}, {4, 4}, {4, 4}};
    QPoint tri2[] = {{20, 2}, {60, 30}, {22, 60}, {20, 2}, {20, 2}};
    using Op = std::function<void(CVarloDICOMDoc&, int mode, int which)>;
    struct Family {
        const char* name;
        Op op;
        bool exact = true;   // the region draws a combined ellipse a little apart from a new one
    };
    const std::vector<Family> families = {
        {"circle",
         [](CVarloDICOMDoc& d, int m, int w) {
             const int cx = w ? 30 : 20, r = w ? 14 : 12;
             m == 0   ? d.SelectCircle(cx, 20, r)
             : m == 1 ? d.AddCircleToSelection(cx, 20, r)
             : m == 2 ? d.IntersectSelectionWithCircle(cx, 20, r)
                      : d.SubtractCircleFromSelection(cx, 20, r);
         }},
        {"ellipse",
         [](CVarloDICOMDoc& d, int m, int w) {
             const int cx = w ? 34 : 24, rx = w ? 16 : 12, ry = w ? 8 : 14;
             m == 0   ? d.SelectEllipse(cx, 30, rx, ry)
             : m == 1 ? d.AddEllipseToSelection(cx, 30, rx, ry)
             : m == 2 ? d.IntersectSelectionWithEllipse(cx, 30, rx, ry)
                      : d.SubtractEllipseFromSelection(cx, 30, rx, ry);
         },
         false},
        {"polygon",
         [&](CVarloDICOMDoc& d, int m, int w) {
             QPoint* p = w ? tri2 : tri1;
             m == 0   ? d.SelectPolygon(5, p)
             : m == 1 ? d.AddPolygonToSelection(5, p)
             : m == 2 ? d.IntersectSelectionWithPolygon(5, p)
                      : d.SubtractPolygonFromSelection(5, p);
         }},
        {"wand",   // the ring around the square, then the square with it
         [](CVarloDICOMDoc& d, int m, int w) {
             d.m_nWandTolerance = w ? 600 : 100;
             const int x = w ? 15 : 8;
             m == 0   ? d.SelectWandArea(x, 8)
             : m == 1 ? d.AddWandAreaToSelection(x, x)
             : m == 2 ? d.IntersectSelectionWithWandArea(x, x)
                      : d.SubtractWandAreaFromSelection(x, x);
         }},
        {"colour",   // every 1000 pixel, then every 1500 or 1000 pixel
         [](CVarloDICOMDoc& d, int m, int w) {
             d.m_nWandTolerance = w ? 500 : 0;
             const int x = w ? 8 : 15;
             m == 0   ? d.SelectColorArea(x, x)
             : m == 1 ? d.AddColorAreaToSelection(x, x)
             : m == 2 ? d.IntersectSelectionWithColorArea(x, x)
                      : d.SubtractColorAreaFromSelection(x, x);
         }},
    };
    for (const Family& f : families) {
        SetUp();
        doc->m_ImageSet.m_nCurrentPosition = 0;
        f.op(*doc, 0, 0);
        const std::string a = Mask(0);
        f.op(*doc, 0, 1);
        const std::string b = Mask(0);
        ASSERT_GT(Count(a), 0) << f.name;
        ASSERT_GT(Count(b), 0) << f.name;
        ASSERT_NE(a, b) << f.name;
        for (int mode = 1; mode <= 3; ++mode) {
            f.op(*doc, 0, 0);
            f.op(*doc, mode, 1);
            std::string want(a.size(), '0');
            for (size_t i = 0; i < a.size(); ++i) {
                const bool x = a[i] == '1', y = b[i] == '1';
                want[i] = (mode == 1 ? (x || y) : mode == 2 ? (x && y) : (x && !y)) ? '1' : '0';
            }
            const std::string got = Mask(0);
            if (f.exact) {
                EXPECT_EQ(got, want) << f.name << " mode " << mode;
                continue;
            }
            // Within one pixel of the exact answer: at most the shapes' edge pixels differ.
            int differ = 0, edge = 0;
            for (size_t i = 0; i < a.size(); ++i) differ += got[i] != want[i];
            const MCRegion& r = Frame(0).m_Selection;
            for (int i = 0; i < r.width * r.height; ++i) edge += r.mask && r.mask[i] == kRegionEdge;
            EXPECT_LT(differ, edge) << f.name << " mode " << mode;
            // The second ellipse's centre lies in the first: kept unless subtracted.
            EXPECT_EQ(got[30 * 64 + 34], mode == 3 ? '0' : '1') << f.name << " mode " << mode;
        }
    }
}

TEST_F(SelectionDoc, SimilarityAreasSkipFramesTheSeedMisses)
{
    doc->m_bSelectionToAll = true;
    doc->SelectWandArea(45, 45);   // inside the 121-pixel square, off the 32 x 32 frame
    for (uint32_t p : {0u, 1u, 2u, 3u}) EXPECT_EQ(Count(Mask(p)), 121) << p;
    EXPECT_EQ(Frame(4).m_Selection.pointCount, 0);

    doc->m_bSelectionToAll = false;
    doc->m_ImageSet.m_nCurrentPosition = 3;
    doc->SelectColorArea(15, 15);   // every 1000 pixel, connected or not
    EXPECT_EQ(Count(Mask(3)), 400 + 121 + 15);
    // The hidden current position gives way to the first visible one.
    doc->m_ImageSet.m_nCurrentPosition = 2;
    doc->SelectWandArea(15, 15);
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 0);
    EXPECT_EQ(Count(Mask(0)), 400);
    EXPECT_EQ(Count(Mask(2)), 121);
}

TEST_F(SelectionDoc, ToleranceRedoesOnlyAPlainClickAndOnlyOnTheCurrentFrame)
{
    doc->m_bSelectionToAll = true;
    // A Shift click is not remembered: the tolerance changes nothing.
    doc->SetWandSeed(QPoint(15, 15), false);
    doc->AddWandAreaToSelection(15, 15);
    EXPECT_FALSE(doc->m_bSeedValid);
    doc->SetWandTolerance(600);
    EXPECT_EQ(Count(Mask(0)), 400);
    EXPECT_EQ(doc->m_nWandTolerance, 600);

    doc->m_nWandTolerance = 100;
    doc->SetWandSeed(QPoint(15, 15), true);
    EXPECT_TRUE(doc->m_bSeedValid);
    EXPECT_EQ(doc->m_nSeedTool, 8);
    doc->SelectWandArea(15, 15);
    doc->SetWandTolerance(600);   // square and ring, on the current frame only
    EXPECT_EQ(Count(Mask(0)), 576);
    EXPECT_EQ(Count(Mask(1)), 400);

    // Outside the image, or with another tool, nothing is remembered; Deselect forgets.
    doc->SetWandSeed(QPoint(64, 3), true);
    EXPECT_FALSE(doc->m_bSeedValid);
    AppShell().m_nCurrentTool = 3;
    doc->SetWandSeed(QPoint(3, 3), true);
    EXPECT_FALSE(doc->m_bSeedValid);
    AppShell().m_nCurrentTool = 9;
    doc->SetWandSeed(QPoint(3, 3), true);
    EXPECT_EQ(doc->m_nSeedTool, 9);
    doc->Deselect();
    EXPECT_FALSE(doc->m_bSeedValid);
    EXPECT_EQ(doc->m_ptSeed, QPoint(0, 0));
    for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(Frame(p).m_Selection.pointCount, 0) << p;
}

TEST_F(SelectionDoc, SmartSimilarLeavesOneHistoryEntry)
{
    doc->SelectRectangle(12, 12, 20, 20);   // inside the 1000 square
    const std::string before = Mask(0);
    const int16_t index = Frame(0).m_Selection.currentSnapshot;
    doc->SelectSmartSimilar();
    EXPECT_EQ(Frame(0).m_Selection.currentSnapshot, index + 1);
    EXPECT_NE(Mask(0), before);
    ASSERT_TRUE(doc->CanUndoSelection());
    EXPECT_TRUE(doc->UndoSelection());
    EXPECT_EQ(Mask(0), before);
    EXPECT_TRUE(doc->CanRedoSelection());
}

TEST_F(SelectionDoc, SimilarWithoutSelectionSelectsTheWholeImage)
{
    doc->m_bSelectionToAll = true;
    doc->SelectRectangle(12, 12, 20, 20);
    doc->m_ImageSet.m_nCurrentPosition = 3;
    Frame(3).m_Selection.Reset(64, 64);
    doc->SelectSimilar();
    EXPECT_EQ(Count(Mask(3)), 64 * 64);
    EXPECT_EQ(Count(Mask(0)), 400 + 121 + 15);   // the values of its rectangle: every 1000
}

TEST_F(SelectionDoc, KeptSelectionsTakeTheTableColoursInTurn)
{
    for (int i = 0; i < 28; ++i) {
        doc->SelectRectangle(1, 1, 5, 5);
        doc->KeepSelection();
    }
    ASSERT_EQ(doc->GetKeptSelectionCount(), 28);
    const MCEditableFrame& f = Frame(0);
    EXPECT_EQ(f.GetKeptSelection(0)->outlineColor, 0xFF00FFu);   // RGB(255,0,255)
    EXPECT_EQ(f.GetKeptSelection(26)->outlineColor, 0xC080C0u);  // RGB(192,128,192)
    EXPECT_EQ(f.GetKeptSelection(27)->outlineColor, f.GetKeptSelection(0)->outlineColor);
    EXPECT_FALSE(doc->HasSelection());   // Keep deselects
    doc->SetKeptSelectionColor(1, 0x123456);
    EXPECT_EQ(f.GetKeptSelection(1)->outlineColor, 0x123456u);
    doc->SetKeptSelectionColor(28, 1);   // out of range: nothing
    doc->RemoveKeptSelection(0);
    EXPECT_EQ(doc->GetKeptSelectionCount(), 27);
    doc->ClearKeptSelections();
    EXPECT_EQ(doc->GetKeptSelectionCountAt(0), 0);
    EXPECT_EQ(doc->GetKeptSelectionCountAt(99), 0);
}

TEST_F(SelectionDoc, SeparateKeepsTheLargePartsAndDropsTheSpeck)
{
    doc->m_bSelectionToAll = true;
    doc->m_nWandTolerance = 0;
    doc->SelectColorArea(15, 15);   // square, second square and the 15-pixel speck
    Frame(4).m_Selection.Reset(32, 32);
    doc->OnSeparateAndKeepSelections();
    std::vector<int> sizes;
    for (int i = 0; i < Frame(0).GetKeptSelectionCount(); ++i) sizes.push_back(Frame(0).GetKeptSelection(i)->pixelCount);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{121, 400}));
    EXPECT_EQ(Frame(4).GetKeptSelectionCount(), 0);   // no selection, nothing kept
    for (uint32_t p = 0; p < 5; ++p) EXPECT_EQ(Frame(p).m_Selection.pointCount, 0) << p;

    // Keep gives every frame a kept selection, an empty one where there was none.
    doc->SelectRectangle(1, 1, 5, 5);
    Frame(4).m_Selection.Reset(32, 32);
    doc->KeepSelection();
    EXPECT_EQ(Frame(4).GetKeptSelectionCount(), 1);
    EXPECT_EQ(Frame(4).GetKeptSelection(0)->pointCount, 0);
}

TEST_F(SelectionDoc, InvertSkipsAWholeImageSelectionAndQueriesFollowTheCurrentFrame)
{
    doc->m_bSelectionToAll = true;
    doc->SelectRectangle(0, 0, 63, 63);
    doc->m_ImageSet.m_nCurrentPosition = 1;
    doc->SelectRectangle(0, 0, 9, 9);   // every frame, the switch being on
    EXPECT_TRUE(doc->HasSelection());
    EXPECT_TRUE(doc->CanInvertSelection());
    doc->InvertSelection();
    EXPECT_EQ(Count(Mask(1)), 64 * 64 - 100);
    EXPECT_EQ(Count(Mask(4)), 32 * 32 - 100);

    SetUp();
    doc->SelectRectangle(0, 0, 63, 63);
    EXPECT_FALSE(doc->CanInvertSelection());
    doc->InvertSelection();
    EXPECT_EQ(Count(Mask(0)), 64 * 64);
    EXPECT_FALSE(doc->CanRedoSelection());

    // Previous Selection is decided by the current frame alone.
    SetUp();
    doc->m_ImageSet.m_nCurrentPosition = 1;
    doc->SelectRectangle(1, 1, 4, 4);
    doc->m_bSelectionToAll = true;
    doc->m_ImageSet.m_nCurrentPosition = 0;
    EXPECT_FALSE(doc->CanUndoSelection());
    EXPECT_FALSE(doc->UndoSelection());
    EXPECT_EQ(Count(Mask(1)), 16);
    EXPECT_TRUE(doc->AnyFrameHasSelection());
}

TEST_F(SelectionDoc, ModifiersActOnlyForACountAboveZero)
{
    doc->SelectRectangle(20, 20, 29, 29);
    doc->ExpandSelectionBy(0);
    EXPECT_EQ(Count(Mask(0)), 100);
    doc->ExpandSelectionBy(2);
    EXPECT_GT(Count(Mask(0)), 100);
    doc->ContractSelectionBy(-1);
    doc->SurroundSelectionBy(3);
    const std::string band = Mask(0);
    EXPECT_EQ(band[25 * 64 + 25], '0');   // the middle is gone, a band is left
    EXPECT_GT(Count(band), 0);
}

TEST_F(SelectionDoc, KeepAndSeparateAreEnabledByASelection)
{
    const auto enabled = [&](int id) {
        MCCmdUI ui(id);
        doc->Commands().OnUpdateCommand(ui);
        return ui.m_bEnabled;
    };
    for (int id : {vlshell::kCmdKeepSelection, vlshell::kCmdSeparateAndKeepSelections, vlshell::kCmdSelectionToTextFile})
        EXPECT_FALSE(enabled(id)) << id;
    doc->SelectRectangle(1, 1, 8, 8);
    for (int id : {vlshell::kCmdKeepSelection, vlshell::kCmdSeparateAndKeepSelections, vlshell::kCmdSelectionToTextFile})
        EXPECT_TRUE(enabled(id)) << id;
    doc->Commands().OnCommand(vlshell::kCmdKeepSelection);
    EXPECT_EQ(doc->GetKeptSelectionCount(), 1);
    EXPECT_FALSE(enabled(vlshell::kCmdKeepSelection));
}
