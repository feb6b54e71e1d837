// The document's crop on files pydicom writes: one frame and three frames with an overlay
// plane, read back by pydicom after saving; the history entries and undo; a frame the
// rectangle misses; what does not crop; the stored rows of a file with a pixel aspect ratio.
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"

#include <memory>
#include <vector>

using namespace vltest;

namespace {

// argv: file, frames, left, top, right, bottom of the cut from the original pattern. Prints
// "ok" when size, pixels and overlay are the original's cut, else what differs.
const char* kCheckCut = R"PY(
import sys, numpy as np, pydicom
path, n, l, t, r, b = sys.argv[1], *map(int, sys.argv[2:])
d = pydicom.dcmread(path)
y, x = np.mgrid[0:30, 0:40]
want = np.stack([x + 100 * y + 5000 * k for k in range(n)])[:, t:b + 1, l:r + 1]
got = d.pixel_array.reshape(want.shape) if d.pixel_array.size == want.size else None
ov = ((x + 2 * y) % 7 == 0)[t:b + 1, l:r + 1]
problems = []
if (d.Rows, d.Columns) != want.shape[1:]: problems.append('size %dx%d' % (d.Columns, d.Rows))
if got is None or not (got == want).all(): problems.append('pixels')
if (d[0x60000010].value, d[0x60000011].value) != ov.shape: problems.append('overlay size')
elif not (d.overlay_array(0x6000) == ov).all(): problems.append('overlay bits')
print(' '.join(problems) or 'ok')
)PY";

class CropFrames : public PythonFixtureSuite<CropFrames> {
public:
    // one.dcm, mf.dcm and aspect.dcm (see the script).
    static const char* Script()
    {
        static const QByteArray script = ReadFileBytes(SourceDir() + "/tests/data/make_crop_fixtures.py");
        return script.constData();
    }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        doc = std::make_unique<CVarloDICOMDoc>();
    }
    void Open(const char* name)
    {
        ASSERT_TRUE(doc->OnOpenDocument(File(name))) << name;
    }
    static QString File(const char* name) { return s_dir->file(QString::fromLatin1(name)); }
    MCEditableFrame& Frame(uint32_t position) { return *doc->m_ImageSet.GetFrameAt(position); }
    MCImage& Image(uint32_t position) { return *Frame(position).GetImage(); }
    uint32_t HeaderValue(uint16_t group, uint16_t element)
    {
        const CDicomTag* t = doc->GetHeaderOfFrame(0)->FindTag(group, element);
        return t ? t->GetUnsignedValue() : 0;
    }
    static int32_t Pixel(MCImage& image, uint32_t x, uint32_t y)
    {
        int32_t value = 0;
        uint8_t r = 0, g = 0, b = 0;
        MCImage::GetPixelValue(image.GetBlock(), int32_t(x), int32_t(y), value, r, g, b);
        return value;
    }
    // The document's first file saved and checked by pydicom against the original's cut.
    QString SavedCut(int frames, int l, int t, int r, int b)
    {
        std::unique_ptr<CDicomFile> built(doc->BuildDicomFile(0, false));
        if (!built)
            return QStringLiteral("not built");
        const QString out = s_dir->file(QStringLiteral("saved.dcm"));
        if (!built->SaveAs(out))
            return QStringLiteral("not saved");
        QStringList args{out};
        for (int v : {frames, l, t, r, b})
            args << QString::number(v);
        const ToolResult py = RunPython(kCheckCut, args);
        return QString::fromUtf8(py.out.trimmed() + py.err);
    }

    std::unique_ptr<CVarloDICOMDoc> doc;
};

}  // namespace

TEST_F(CropFrames, OneFrameIsCutWithItsOverlayAndUndoGivesItBack)
{
    Open("one.dcm");
    doc->CropFrames(5, 4, 24, 13);
    EXPECT_EQ(Image(0).GetWidth(), 20u);
    EXPECT_EQ(Image(0).GetHeight(), 10u);
    EXPECT_EQ(Pixel(Image(0), 0, 0), 5 + 400);
    EXPECT_EQ(Frame(0).GetHistoryCount(), 2);
    EXPECT_FALSE(doc->m_bProcessingToAll);   // one position leaves the switch alone
    EXPECT_EQ(SavedCut(1, 5, 4, 24, 13), QStringLiteral("ok"));

    Frame(0).Undo();
    EXPECT_EQ(Image(0).GetWidth(), 40u);
    EXPECT_EQ(Image(0).GetHeight(), 30u);
    EXPECT_EQ(Pixel(Image(0), 39, 29), 39 + 2900);
    EXPECT_EQ(HeaderValue(0x6000, 0x0010), 30u);   // the overlay plane came back with it
    EXPECT_EQ(HeaderValue(0x6000, 0x0011), 40u);
}

TEST_F(CropFrames, EveryFrameIsCutWhateverTheSwitchAndEachHistoryStartsAgain)
{
    Open("mf.dcm");
    ASSERT_EQ(doc->GetFrameCount(), 3);
    doc->m_bProcessingToAll = false;
    doc->m_ImageSet.m_FrameOrder[1].bVisible = 0;   // hidden positions are cut too
    doc->CropFrames(1, 2, 36, 27);
    doc->CropFrames(1, 1, 20, 10);   // of the 36 x 26 frames: the original's 2..21, 3..12
    EXPECT_TRUE(doc->m_bProcessingToAll);
    for (uint32_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Image(p).GetWidth(), 20u);
        EXPECT_EQ(Image(p).GetHeight(), 10u);
        EXPECT_EQ(Pixel(Image(p), 0, 0), 2 + 300 + 5000 * int(p));
        EXPECT_EQ(Frame(p).GetHistoryCount(), 2);   // the image before, then the cut
    }
    EXPECT_EQ(HeaderValue(0x0028, 0x0010), 10u);
    EXPECT_EQ(HeaderValue(0x0028, 0x0011), 20u);
    EXPECT_EQ(SavedCut(3, 2, 3, 21, 12), QStringLiteral("ok"));

    Frame(2).Undo();
    EXPECT_EQ(Image(2).GetWidth(), 36u);
    EXPECT_EQ(Image(2).GetHeight(), 26u);
}

TEST_F(CropFrames, AFrameTheRectangleMissesKeepsItsImageAndItsHistory)
{
    Open("mf.dcm");
    // An earlier edit left frame 2 at 10 x 10, which a cut from (12, 12) misses.
    const std::vector<uint16_t> px(10 * 10, 9);
    MCImage* small = new MCImage(px.data(), 10, 10, 16, false, 128, 256);
    Frame(2).SetImage(small);
    Frame(2).PushHistory(small, nullptr);
    doc->CropFrames(12, 12, 31, 21);
    EXPECT_EQ(Image(0).GetWidth(), 20u);
    EXPECT_EQ(Image(1).GetHeight(), 10u);
    EXPECT_EQ(&Image(2), small);
    EXPECT_EQ(Frame(2).GetHistoryCount(), 2);
    EXPECT_EQ(Frame(2).GetHistoryIndex(), 1);
    doc.reset();   // each image is freed once
}

TEST_F(CropFrames, NothingIsCutOnDemandOrFromACornerOutsideTheImage)
{
    struct Case {
        bool onDemand;
        int l, t, r, b;
    };
    const Case cases[] = {{true, 5, 5, 20, 20}, {false, 40, 0, 45, 10}, {false, 0, 30, 10, 35},
                          {false, -1, 0, 10, 10}, {false, 10, 10, 5, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.l);
        doc = std::make_unique<CVarloDICOMDoc>();
        Open("one.dcm");
        doc->m_ImageSet.m_bLargeDataset = c.onDemand;
        doc->CropFrames(c.l, c.t, c.r, c.b);
        EXPECT_EQ(Image(0).GetWidth(), 40u);
        EXPECT_EQ(Frame(0).GetHistoryCount(), 1);
        EXPECT_EQ(HeaderValue(0x0028, 0x0010), 30u);
        EXPECT_EQ(HeaderValue(0x6000, 0x0010), 30u);
    }
}

TEST_F(CropFrames, StoredRowsFollowThePixelAspectRatio)
{
    Open("aspect.dcm");
    ASSERT_EQ(Image(0).GetHeight(), 51u);   // 101 stored rows at 1\2
    // The whole height kept: the file's 101 rows, not 102, which decode to 51 as well.
    doc->CropFrames(0, 0, 19, 50);
    EXPECT_EQ(HeaderValue(0x0028, 0x0010), 101u);
    EXPECT_EQ(HeaderValue(0x0028, 0x0011), 20u);
    // 20 rows shown come from 40 stored ones (39 decode to 20 too, but lie further off).
    doc->CropFrames(0, 0, 9, 19);
    EXPECT_EQ(HeaderValue(0x0028, 0x0010), 40u);
    EXPECT_EQ(HeaderValue(0x0028, 0x0011), 10u);
}

TEST_F(CropFrames, APictureIsCutWithoutHeaders)
{
    std::vector<uint8_t> px(30 * 20, 7);
    doc->m_ImageSet.SetSingleImage(new MCImage(px.data(), 30, 20, 8, false, 128, 256));
    doc->CropFrames(0, 0, 9, 9);
    EXPECT_EQ(Image(0).GetWidth(), 10u);
    EXPECT_EQ(Image(0).GetHeight(), 10u);
    EXPECT_TRUE(doc->m_ImageSet.m_FileHeaders.empty());
    Frame(0).Undo();
    EXPECT_EQ(Image(0).GetWidth(), 30u);
}
