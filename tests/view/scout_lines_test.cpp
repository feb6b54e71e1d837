// Scout outlines of the localizer views: pydicom files for a scout and a slice, the view in
// localizer mode, and the yellow pixels read back from the painted view.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <gtest/gtest.h>

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "support/testsupport.h"
#include "view/varlodicomview.h"

namespace {

const QColor kYellow(255, 255, 0);

// Writes a 16-bit CT image with the given plane.
bool WritePlane(const QString& path, const char* position, const char* orientation, const char* spacing, int rows,
                int columns)
{
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, pos, ori, sp, rows, cols = sys.argv[1:7]
rows, cols = int(rows), int(cols)
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'CT'; ds.PatientName = 'Scout^Test'
ds.ImagePositionPatient = [float(v) for v in pos.split('\\')]
ds.ImageOrientationPatient = [float(v) for v in ori.split('\\')]
ds.PixelSpacing = [float(v) for v in sp.split('\\')]
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = rows; ds.Columns = cols; ds.BitsAllocated = 16; ds.BitsStored = 12; ds.HighBit = 11
ds.PixelRepresentation = 0; ds.WindowCenter = '100'; ds.WindowWidth = '400'
ds.PixelData = np.full((rows, cols), 40, dtype=np.uint16).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::fromLatin1(position),
                                                    QString::fromLatin1(orientation), QString::fromLatin1(spacing),
                                                    QString::number(rows), QString::number(columns)});
    return r.exitCode == 0;
}

// An axial scout of 128 x 128 pixels of 2 mm, and an axial slice 50 mm above it of 100
// columns by 64 rows of 1 mm: the outline is the rectangle (14, 14) - (64, 46) on the scout.
class ScoutLines : public testing::Test {
protected:
    // The two files are written once for the suite.
    static void SetUpTestSuite()
    {
        if (vltest::RunPython("import pydicom, numpy").exitCode != 0) return;
        dir = new vltest::ScratchDir;
        scoutPath = dir->file("scout.dcm");
        slicePath = dir->file("slice.dcm");
        written = WritePlane(scoutPath, "-128\\-128\\0", "1\\0\\0\\0\\1\\0", "2\\2", 128, 128)
               && WritePlane(slicePath, "-100\\-100\\50", "1\\0\\0\\0\\1\\0", "1\\1", 64, 100);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        VL_REQUIRE_PYDICOM();
        ASSERT_TRUE(written);
        doc = new CVarloDICOMDoc;
        ASSERT_TRUE(doc->OnOpenDocument(slicePath));
        view = new CVarloDICOMView;
        view->SetDocument(doc);
        doc->SetView(view);
        view->resize(400, 300);
    }
    void TearDown() override
    {
        delete view;
        delete doc;
    }
    CDicomFile* ReadScout()
    {
        auto* scout = new CDicomFile;
        EXPECT_TRUE(scout->OpenAndDecode(scoutPath, true));
        return scout;
    }
    void Show(int mode)
    {
        view->m_nViewMode = mode;
        view->ResetView(true);
    }
    // Yellow pixels of the painted view.
    QSet<QPair<int, int>> Yellow()
    {
        const QImage image = view->RenderToImage();
        QSet<QPair<int, int>> set;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == kYellow) set.insert({x, y});
        return set;
    }
    QPoint Client(int tile, int x, int y)
    {
        view->ImageToClient(tile, x, y);
        return {x, y};
    }
    void SetText(CDicomHeader* header, uint16_t group, uint16_t element, const char* text)
    {
        CDicomTag* tag = header->FindTag(group, element);
        ASSERT_NE(tag, nullptr);
        tag->SetValue(static_cast<uint32_t>(strlen(text)), text);
    }

    static inline vltest::ScratchDir* dir = nullptr;
    static inline QString scoutPath, slicePath;
    static inline bool written = false;
    CVarloDICOMDoc* doc = nullptr;
    CVarloDICOMView* view = nullptr;
};

TEST_F(ScoutLines, OutlineOfTheCurrentSliceWithoutCrossingEdges)
{
    doc->m_ImageSet.SetScout(ReadScout());
    Show(CVarloDICOMView::kModeLocalizer1);
    const QSet<QPair<int, int>> yellow = Yellow();
    ASSERT_FALSE(yellow.isEmpty());
    const QPoint tl = Client(0, 14, 14), br = Client(0, 64, 46);
    // Every outline pixel lies on the rectangle's edges, and each edge is there.
    for (const auto& p : yellow) {
        const bool onVertical = (p.first == tl.x() || p.first == br.x()) && p.second >= tl.y() && p.second <= br.y();
        const bool onHorizontal = (p.second == tl.y() || p.second == br.y()) && p.first >= tl.x() && p.first <= br.x();
        EXPECT_TRUE(onVertical || onHorizontal) << p.first << "," << p.second;
    }
    const int mx = (tl.x() + br.x()) / 2, my = (tl.y() + br.y()) / 2;
    EXPECT_TRUE(yellow.contains({mx, tl.y()}));
    EXPECT_TRUE(yellow.contains({mx, br.y()}));
    EXPECT_TRUE(yellow.contains({tl.x(), my}));
    EXPECT_TRUE(yellow.contains({br.x(), my}));
    EXPECT_FALSE(yellow.contains({mx, my}));   // no diagonal through the middle
}

TEST_F(ScoutLines, PaddedValuesGiveTheSameOutline)
{
    doc->m_ImageSet.SetScout(ReadScout());
    Show(CVarloDICOMView::kModeLocalizer1);
    const QSet<QPair<int, int>> plain = Yellow();
    ASSERT_FALSE(plain.isEmpty());
    CDicomHeader* scout = doc->m_ImageSet.m_pScout;
    CDicomHeader* slice = doc->m_ImageSet.GetHeaderOfFrame(0);
    ASSERT_NE(slice, nullptr);
    SetText(scout, 0x0020, 0x0032, "  -128\\-128\\0  ");
    SetText(scout, 0x0020, 0x0037, " 1\\0\\0\\0\\1\\0 ");
    SetText(scout, 0x0028, 0x0030, "2\\2  ");
    SetText(slice, 0x0020, 0x0032, " -100\\-100\\50  ");
    SetText(slice, 0x0020, 0x0037, "1\\0\\0\\0\\1\\0  ");
    SetText(slice, 0x0028, 0x0030, "  1\\1");
    EXPECT_EQ(Yellow(), plain);
}

// Each missing element, on the scout or on the current slice, leaves the scout bare.
TEST_F(ScoutLines, MissingElementsDrawNothing)
{
    const uint16_t tags[3][2] = {{0x0020, 0x0032}, {0x0020, 0x0037}, {0x0028, 0x0030}};
    for (int onSlice = 0; onSlice < 2; ++onSlice) {
        for (const auto& tag : tags) {
            doc->m_ImageSet.SetScout(ReadScout());
            CDicomHeader* slice = doc->m_ImageSet.GetHeaderOfFrame(0);
            ASSERT_NE(slice, nullptr);
            CDicomHeader* target = onSlice ? slice : doc->m_ImageSet.m_pScout;
            std::unique_ptr<CDicomTag> saved(target->CloneTag(tag[0], tag[1]));
            ASSERT_TRUE(saved);
            ASSERT_TRUE(target->DeleteTag(tag[0], tag[1]));
            Show(CVarloDICOMView::kModeLocalizer1);
            EXPECT_TRUE(Yellow().isEmpty()) << (onSlice ? "slice" : "scout") << " without " << std::hex << tag[0]
                                            << "," << tag[1];
            target->InsertTag(saved.get());
        }
    }
    Show(CVarloDICOMView::kModeLocalizer1);
    EXPECT_FALSE(Yellow().isEmpty());   // and with them back the outline returns
}

// Three scouts: tiles 0 to 2 carry their own scout's outline; a tile from index 3 on, a
// tile the layout does not have and the document view draw nothing.
TEST_F(ScoutLines, ThreeScoutsAndOtherModes)
{
    for (uint32_t i = 0; i < 3; ++i) doc->m_ImageSet.SetScoutAt(ReadScout(), i);
    doc->m_ImageSet.SetScout(ReadScout());
    // A row of four tiles: three scouts and one more.
    view->m_nViewMode = CVarloDICOMView::kModeLocalizer3;
    view->m_nLayoutSet = 1;
    view->m_nLayoutIndex = 1;
    view->ResetView(true);
    view->SetTilesLayout(1, 4, 1);
    ASSERT_GE(view->GetCurrentTileCount(), 4);
    auto yellowOf = [&](int tile) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        view->DrawScoutLines(p, tile);
        p.end();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == kYellow;
        return n;
    };
    EXPECT_GT(yellowOf(0), 0);
    EXPECT_GT(yellowOf(2), 0);
    EXPECT_EQ(yellowOf(3), 0);
    EXPECT_EQ(yellowOf(7), 0);
    EXPECT_EQ(yellowOf(-1), 0);
    Show(CVarloDICOMView::kModeDocument);
    EXPECT_EQ(yellowOf(0), 0);
}

}  // namespace
