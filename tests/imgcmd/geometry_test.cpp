// The geometry commands on a CT that pydicom writes (orientation, overlays 6000 and 6004,
// non-square frames; 6004 lies past the gap at 6002, where every overlay walk ends, and
// stays as it was): each change saved and compared by pydicom with numpy's turn, flip,
// slice or pad of the source, and undo giving the state before back.
#include "imgcmd/geometrycommands.h"
#include "imgcmd/processingroad.h"

#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "imaging/mcimage.h"
#include "support/pythonsuite.h"
#include "support/testsupport.h"

#include <functional>
#include <memory>

using namespace vltest;

namespace {

// argv: file, then the operations applied to the source, in order. Prints "ok" or what differs.
const char* kCheck = R"PY(
import sys, numpy as np, pydicom
d = pydicom.dcmread(sys.argv[1])
y, x = np.mgrid[0:30, 0:40]
px, o0, o4 = x + 100 * y, (x + 2 * y) % 7 == 0, x < 5
row, col = np.array([1, 0, 0]), np.array([0, 1, 0])
po = ['L', 'P']
opp = {'L': 'R', 'R': 'L', 'A': 'P', 'P': 'A', 'H': 'F', 'F': 'H'}
for op in sys.argv[2:]:
    if op == 'left':
        f = lambda a: np.rot90(a, 1); row, col = col, -row; po = [po[1], opp[po[0]]]
    elif op == 'right':
        f = lambda a: np.rot90(a, -1); row, col = -col, row; po = [opp[po[1]], po[0]]
    elif op == '180':
        f = lambda a: np.rot90(a, 2); row, col = -row, -col; po = [opp[po[0]], opp[po[1]]]
    elif op == 'fliph':
        f = np.fliplr; row = -row; po[0] = opp[po[0]]
    elif op == 'flipv':
        f = np.flipud; col = -col; po[1] = opp[po[1]]
    elif op == 'crop':
        f = lambda a: a[4:14, 5:25]
    elif op == 'canvas':
        f = lambda a: np.pad(a, ((3, 3), (5, 5)))
    px, o0, o4 = f(px), f(o0), f(o4)
problems = []
got = d.pixel_array
if got.shape != px.shape: problems.append('size %s' % (got.shape,))
elif sys.argv[-1] == 'canvas':
    if not (got[3:-3, 5:-5] == px[3:-3, 5:-5]).all(): problems.append('pixels')
elif not (got == px).all(): problems.append('pixels')
iop = np.array([float(v) for v in d.ImageOrientationPatient])
if not np.allclose(iop, np.concatenate([row, col]), atol=1e-5): problems.append('orientation %s' % list(iop))
if list(d.PatientOrientation) != po: problems.append('patient orientation %s' % list(d.PatientOrientation))
# The overlay walk ends at the first missing group: 6004, after the gap at 6002, stays as it was.
for g, want in ((0x6000, o0), (0x6004, x < 5)):
    if (d[g << 16 | 0x10].value, d[g << 16 | 0x11].value) != want.shape: problems.append('overlay %x size' % g)
    elif not (d.overlay_array(g) == want).all(): problems.append('overlay %x bits' % g)
if (0x6002 << 16 | 0x10) in d: problems.append('overlay 6002')
print(' '.join(problems) or 'ok')
)PY";

// Each test opens a fixture into doc, changes it, and has pydicom judge a saved copy instead of
// trusting the document's own state. The files come from the Python script, written to the
// directory s_dir that the base class supplies.
class Geometry : public PythonFixtureSuite<Geometry> {
public:
    static const char* Script()
    {
        // Static, because the returned pointer refers to this array's buffer and must outlive the
        // call.
        static const QByteArray script = ReadFileBytes(SourceDir() + "/tests/data/make_imgcmd_fixtures.py");
        return script.constData();
    }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        // Without fixtures doc stays null, so nothing after this point may count on it.
        if (FixturesMissing())
            return;
        doc = std::make_unique<CVarloDICOMDoc>();
    }
    // A failed ASSERT leaves only this function, not the calling test, which goes on with a
    // document that didn't open.
    void Open(const char* name) { ASSERT_TRUE(doc->OnOpenDocument(s_dir->file(QString::fromLatin1(name)))); }
    // Builds and saves the document in its present state, then lets kCheck apply ops to the source
    // in the given order and compare. An empty list therefore asks for the unchanged source. Each
    // call overwrites saved.dcm.
    QString Saved(const QStringList& ops)
    {
        std::unique_ptr<CDicomFile> built(doc->BuildDicomFile(0, false));
        if (!built)
            return QStringLiteral("not built");
        const QString out = s_dir->file(QStringLiteral("saved.dcm"));
        if (!built->SaveAs(out))
            return QStringLiteral("not saved");
        const ToolResult py = RunPython(kCheck, QStringList{out} + ops);
        // Error output is appended, so a Python traceback shows up in the failed comparison with
        // "ok" instead of being lost.
        return QString::fromUtf8(py.out.trimmed() + py.err);
    }
    // Saves the document and reads one element back as a number. A failed build, save or script,
    // or a value that isn't an unsigned number, gives 0, so expect only nonzero values from it.
    uint32_t Value(const char* file, uint16_t group, uint16_t element)
    {
        std::unique_ptr<CDicomFile> built(doc->BuildDicomFile(0, false));
        const QString out = s_dir->file(QString::fromLatin1(file));
        if (!built || !built->SaveAs(out))
            return 0;
        // The tag travels as one hexadecimal number: group 0028, element 0010 becomes "280010",
        // which the script turns back into the integer pydicom looks up.
        const ToolResult py = RunPython("import sys, pydicom\nprint(pydicom.dcmread(sys.argv[1])[int(sys.argv[2], 16)].value)",
                                        {out, QString::number((uint32_t(group) << 16) | element, 16)});
        return py.out.trimmed().toUInt();
    }

    std::unique_ptr<CVarloDICOMDoc> doc;
};

using Op = std::function<void(CVarloDICOMDoc&)>;

}  // namespace

TEST_F(Geometry, EachChangeMatchesNumpyAndUndoGivesTheFileBack)
{
    // The names are the operations kCheck knows, and the arguments must match its slices. Crop
    // takes inclusive corners: columns 5 to 24 and rows 4 to 13 are a[4:14, 5:25], 20 x 10. The
    // canvas goes from 40 x 30 to 50 x 36, which centred is 5 columns on each side and 3 rows
    // above and below; kCheck compares only that inner part, not the border's values.
    const struct {
        const char* name;
        Op op;
    } cases[] = {
        {"left", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFrames90(d, false); }},
        {"right", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFrames90(d, true); }},
        {"180", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFrames180(d); }},
        {"fliph", [](CVarloDICOMDoc& d) { vlimgcmd::FlipFrames(d, true); }},
        {"flipv", [](CVarloDICOMDoc& d) { vlimgcmd::FlipFrames(d, false); }},
        {"crop", [](CVarloDICOMDoc& d) { d.CropFrames(5, 4, 24, 13); }},
        {"canvas", [](CVarloDICOMDoc& d) { vlimgcmd::ResizeFrameCanvas(d, 50, 36, 4); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so no undo step of the case before is left in the history.
        doc = std::make_unique<CVarloDICOMDoc>();
        Open("ct.dcm");
        c.op(*doc);
        EXPECT_EQ(Saved({QString::fromLatin1(c.name)}), QStringLiteral("ok"));
        ASSERT_TRUE(vlimgcmd::CanUndoImage(*doc));
        vlimgcmd::UndoImage(*doc);
        // With no operations the pixels, both orientations and the overlays must all equal the
        // source again, not just the image on display.
        EXPECT_EQ(Saved({}), QStringLiteral("ok"));
        vlimgcmd::RedoImage(*doc);
        EXPECT_EQ(Saved({QString::fromLatin1(c.name)}), QStringLiteral("ok"));
    }
}

// Order matters in the expected header: the flip makes the row direction (-1, 0, 0) and the
// patient orientation R\P, and the turn to the right then gives (0, -1, 0), (-1, 0, 0) and A\R.
// Undoing the turn must bring back the flipped values, not those of the file.
TEST_F(Geometry, UndoOfATurnAfterAFlipRestoresTheFlippedHeader)
{
    Open("ct.dcm");
    vlimgcmd::FlipFrames(*doc, true);
    vlimgcmd::RotateFrames90(*doc, true);   // non-square: the history starts again
    EXPECT_EQ(Saved({"fliph", "right"}), QStringLiteral("ok"));
    vlimgcmd::UndoImage(*doc);
    EXPECT_EQ(Saved({"fliph"}), QStringLiteral("ok"));
    vlimgcmd::UndoImage(*doc);
    EXPECT_EQ(Saved({}), QStringLiteral("ok"));
    // Two changes, two steps back: nothing is left to undo once the source is restored.
    EXPECT_FALSE(vlimgcmd::CanUndoImage(*doc));
}

TEST_F(Geometry, AspectRatioFilesKeepRowsAndColumnsThroughAFlip)
{
    // The shown height is the stored rows scaled by the pixel aspect: 20 rows double to 40, and 21
    // halve to 10.5, shown as 11. Going back from 11 would give 22 rows, so a flip, which keeps
    // the size, must leave the stored count alone.
    const struct {
        const char* file;
        uint32_t rows, shownHeight;
    } cases[] = {{"aspect21.dcm", 20, 40}, {"aspect12.dcm", 21, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        doc = std::make_unique<CVarloDICOMDoc>();
        Open(c.file);
        // Makes sure the image really is stretched for display; otherwise the row check below
        // would prove little.
        ASSERT_EQ(doc->GetCurrentImage()->GetHeight(), c.shownHeight);
        vlimgcmd::FlipFrames(*doc, false);
        EXPECT_EQ(Value("a.dcm", 0x0028, 0x0010), c.rows);
        EXPECT_EQ(Value("a.dcm", 0x0028, 0x0011), 40u);
    }
    // A changed display size: Rows = round(H / r).
    doc = std::make_unique<CVarloDICOMDoc>();
    Open("aspect21.dcm");
    // The corners are inclusive and in shown pixels, so 0 to 29 is 30 rows, and all 40 columns
    // stay.
    doc->CropFrames(0, 0, 39, 29);   // 30 shown rows at 2\1 are 15 stored
    EXPECT_EQ(doc->GetHeaderOfFrame(0)->m_nRows, 15u);
    vlimgcmd::UndoImage(*doc);       // back to 40 shown, 20 stored
    // The undo has to restore the header's row count along with the picture.
    EXPECT_EQ(doc->GetHeaderOfFrame(0)->m_nRows, 20u);
}
