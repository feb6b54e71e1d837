// Write Annotations In Image and Export To Text File on files pydicom wrote: burnt pixels
// compared through pydicom with the original, the image undo step, what burns nothing, the
// every-frame switch; the listing's proposed name and the file the command writes.
#include "overlays/selectionexport.h"

#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "frame/editableframe.h"
#include "frame/frameoptions.h"
#include "imaging/mcimage.h"
#include "overlays/overlays.h"
#include "platform/pathparts.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <memory>
#include <vector>

using namespace vltest;

namespace {

// 120 x 80 frames: a 16-bit CT (12 bits stored, intercept -1024), an 8-bit ultrasound, a
// two-frame 16-bit picture, and a signed CT whose pixel (3, 2) is -1.
const char* kFiles = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder = sys.argv[1]
y, x = np.mgrid[0:80, 0:120]
def save(name, modality, px, bits, frames=None, signed=False):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = {'CT': '1.2.840.10008.5.1.4.1.1.2', 'US': '1.2.840.10008.5.1.4.1.1.6.1'}.get(modality, '1.2.840.10008.5.1.4.1.1.7')
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Burn^In'; ds.PatientID = 'B1'
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 80, 120
    ds.BitsAllocated = bits; ds.BitsStored = 12 if bits == 16 else 8; ds.HighBit = ds.BitsStored - 1
    ds.PixelRepresentation = 1 if signed else 0
    if modality == 'CT': ds.RescaleIntercept = -1024; ds.RescaleSlope = 1
    if frames: ds.NumberOfFrames = frames
    ds.PixelData = px.tobytes()
    ds.save_as(os.path.join(folder, name), write_like_original=False)
save('ct.dcm', 'CT', (100 + 10 * x + 5 * y).astype(np.uint16), 16)
save('us.dcm', 'US', ((2 * x + y) % 200).astype(np.uint8), 8)
save('two.dcm', 'OT', np.concatenate([(100 + 10 * x + 5 * y + 50 * k).astype(np.uint16).ravel() for k in range(2)]), 16, frames=2)
sct = (x - y).astype(np.int16); sct[2, 3] = -1
save('CT.0001.dcm', 'CT', sct, 16, signed=True)
)PY";

// argv: original, burnt. Prints the changed pixels as JSON: count, distinct values, bounds.
const char* kCompare = R"PY(
import sys, json, numpy as np, pydicom
a = pydicom.dcmread(sys.argv[1]).pixel_array.astype(np.int64)
b = pydicom.dcmread(sys.argv[2]).pixel_array.astype(np.int64)
ys, xs = np.nonzero(a != b)
out = {'same_shape': a.shape == b.shape, 'count': int(len(xs)), 'values': sorted(set(int(v) for v in b[ys, xs])),
       'max': int(a.max())}
if len(xs): out.update(left=int(xs.min()), right=int(xs.max()), top=int(ys.min()), bottom=int(ys.max()))
print(json.dumps(out))
)PY";

// argv: listing, file. Every listed (x, y, value) against pydicom's pixel_array; prints the
// number of lines checked, or the first mismatch.
const char* kListing = R"PY(
import sys, pydicom
px = pydicom.dcmread(sys.argv[2]).pixel_array
lines = open(sys.argv[1], 'rb').read().split(b'\r\n')
assert lines[0] == b'XPos\tYPos\tLuminance', lines[0]
n = 0
for line in lines[1:]:
    if not line: continue
    x, y, v = map(int, line.split(b'\t'))
    if px[y, x] != v: print('mismatch', x, y, v, px[y, x]); sys.exit(1)
    n += 1
print(n)
)PY";

constexpr uint32_t kYellow = 0xFFFF00;   // red in bits 16 to 23

class BurnIn : public PythonFixtureSuite<BurnIn> {
public:
    static const char* Script() { return kFiles; }

protected:
    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        AppShell().m_bShowAnnotations = false;   // corner texts only where a test asks for them
        AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true;
    }
    void TearDown() override { AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true; }

    std::unique_ptr<CVarloDICOMDoc> Open(const char* name)
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(s_dir->file(name))) << name;
        return doc;
    }
    // An arrow and a distance (with its label) on the frame at a position.
    static void Annotate(CVarloDICOMDoc& doc, uint32_t position, uint32_t color)
    {
        MCAnnotationList& list = doc.GetFrameAt(position)->m_Annotations;
        // Each addition copies the objects before it: style each one as it comes.
        const auto style = [color](MCAnnotationObject* o) {
            o->m_nColor = color;
            o->m_nFontSize = 12;
        };
        style(list.AddArrow(QPoint(15, 12), QPoint(60, 40)));
        style(list.AddDistance(QPoint(20, 62), QPoint(110, 62)));
    }
    // The document's file saved with its current frames, compared by pydicom with the original.
    QJsonObject Compare(CVarloDICOMDoc& doc, const char* original, const QString& savedName)
    {
        std::unique_ptr<CDicomFile> file(doc.BuildDicomFile(0, false));
        EXPECT_TRUE(file && file->SaveAs(s_dir->file(savedName)));
        const ToolResult r = RunPython(kCompare, {s_dir->file(original), s_dir->file(savedName)});
        EXPECT_EQ(r.exitCode, 0) << r.err.constData();
        return QJsonDocument::fromJson(r.out).object();
    }
    static QByteArray Pixels(MCImage* image)
    {
        const MCImageHeader h = MCImageHeader::Read(image->GetBlock());
        return QByteArray(reinterpret_cast<const char*>(image->GetPixels()), int(h.pixelBytes));
    }
};

// Only pixels of the arrow and the distance change, all to the one value of the annotation's
// colour in the frame's format: the image maximum in 16 bits, the luminance in 8 bits. With
// smoothed edges or glyphs the 8-bit frame would get in-between values; there the corner
// texts (yellow too) are burnt as well.
TEST_F(BurnIn, OnlyAnnotationPixelsChangeToTheColourInTheFramesFormatAndUndoRestores)
{
    struct Case {
        const char* file;
        int expected;   // -1: the original's maximum
        bool cornerTexts;
    };
    MCFrameDisplayOptions& options = FrameDisplayOptions();
    const MCFrameDisplayOptions saved = options;
    options.bShowAnnotationsInUS = true;
    options.crAnnoColor = 0x00FFFF;   // COLORREF yellow
    for (const Case& c : {Case{"ct.dcm", -1, false}, Case{"us.dcm", 226, true}}) {   // round(0.299 * 255 + 0.587 * 255)
        SCOPED_TRACE(c.file);
        AppShell().m_bShowAnnotations = c.cornerTexts;
        auto doc = Open(c.file);
        Annotate(*doc, 0, kYellow);
        MCEditableFrame* frame = doc->GetCurrentFrame();
        const int16_t steps = frame->GetHistoryCount();
        doc->OnWriteAnnotationsInImage();
        EXPECT_EQ(frame->GetHistoryCount(), steps + 1);

        const QJsonObject burnt = Compare(*doc, c.file, QStringLiteral("burnt.dcm"));
        ASSERT_TRUE(burnt["same_shape"].toBool());
        EXPECT_GT(burnt["count"].toInt(), 300);
        const int expected = c.expected < 0 ? burnt["max"].toInt() : c.expected;
        std::vector<int> values;
        for (const QJsonValue& v : burnt["values"].toArray()) values.push_back(v.toInt());
        EXPECT_EQ(values, std::vector<int>{expected});
        if (!c.cornerTexts) {
            // Within the arrow's head and the distance's squares and label.
            EXPECT_GE(burnt["left"].toInt(), 5);
            EXPECT_LE(burnt["right"].toInt(), 115);
            EXPECT_GE(burnt["top"].toInt(), 2);
            EXPECT_LE(burnt["bottom"].toInt(), 76);
        } else {
            EXPECT_LE(burnt["top"].toInt(), 2);   // the patient line
            EXPECT_LE(burnt["left"].toInt(), 2);
        }

        frame->Undo();
        EXPECT_EQ(Compare(*doc, c.file, QStringLiteral("undone.dcm"))["count"].toInt(), 0);
    }
    options = saved;
}

TEST_F(BurnIn, BlackAnnotationsAndHiddenMeasurementsBurnNothing)
{
    auto doc = Open("ct.dcm");
    Annotate(*doc, 0, 0x000000);
    MCEditableFrame* frame = doc->GetCurrentFrame();
    const QByteArray before = Pixels(frame->GetImage());
    doc->OnWriteAnnotationsInImage();
    EXPECT_EQ(Pixels(frame->GetImage()), before);

    // Measurements off: the arrow burns, the distance's row stays as it was.
    auto coloured = Open("ct.dcm");
    Annotate(*coloured, 0, kYellow);
    AppShell().m_bShowMeasurements = false;
    coloured->OnWriteAnnotationsInImage();
    const QJsonObject burnt = Compare(*coloured, "ct.dcm", QStringLiteral("arrow.dcm"));
    EXPECT_GT(burnt["count"].toInt(), 100);
    EXPECT_LE(burnt["bottom"].toInt(), 50);   // the arrow ends at row 40, its shaft 4 pixels wide
}

// The processing switch burns every frame, each as one undo step of its own, with the corner
// texts of its position; the current position stays.
TEST_F(BurnIn, EveryFrameWithTheProcessingSwitchCornerTextsIncluded)
{
    auto doc = Open("two.dcm");
    ASSERT_EQ(doc->m_ImageSet.m_nFrameCount, 2u);
    Annotate(*doc, 0, kYellow);
    Annotate(*doc, 1, kYellow);
    doc->m_bProcessingToAll = true;
    doc->m_ImageSet.m_nCurrentPosition = 1;
    AppShell().m_bShowAnnotations = true;
    std::vector<QByteArray> before;
    for (uint32_t p = 0; p < 2; ++p) before.push_back(Pixels(doc->GetFrameAt(p)->GetImage()));
    doc->OnWriteAnnotationsInImage();
    EXPECT_EQ(doc->m_ImageSet.m_nCurrentPosition, 1);
    for (uint32_t p = 0; p < 2; ++p) {
        MCEditableFrame* f = doc->GetFrameAt(p);
        EXPECT_EQ(f->GetHistoryCount(), 2) << p;
        MCImage* image = f->GetImage();
        const QByteArray after = Pixels(image);
        ASSERT_EQ(after.size(), before[p].size());
        // Top-left corner (the patient line) and the arrow both burnt.
        const auto changedIn = [&](int l, int t, int r, int b) {
            for (int y = t; y < b; ++y)
                for (int x = l; x < r; ++x)
                    if (std::memcmp(after.constData() + 2 * (y * 120 + x), before[p].constData() + 2 * (y * 120 + x), 2))
                        return true;
            return false;
        };
        EXPECT_TRUE(changedIn(0, 0, 40, 8)) << p;
        EXPECT_TRUE(changedIn(30, 20, 50, 35)) << p;
    }
    // Large datasets are left alone.
    doc->m_ImageSet.m_bLargeDataset = true;
    doc->OnWriteAnnotationsInImage();
    EXPECT_EQ(doc->GetFrameAt(0)->GetHistoryCount(), 2);
    doc->m_ImageSet.m_bLargeDataset = false;
}

TEST(SelectionExportName, BaseNameCutBeforeTheLastDotAndOneBasedPosition)
{
    struct Case {
        const char* path;
        uint32_t position;
        const char* name;
    };
    for (const Case& c : {Case{"/data/CT.0001.dcm", 4, "CT.0001-Frame5-Selection.txt"},
                          Case{"/data/scan", 0, "scan-Frame1-Selection.txt"},
                          Case{"/data/.hidden", 2, ".hidden-Frame3-Selection.txt"},
                          Case{"/data.d/plain", 9, "plain-Frame10-Selection.txt"}})
        EXPECT_EQ(SelectionListingFileName(QString::fromLatin1(c.path), c.position), QString::fromLatin1(c.name));
}

// Through the save dialog, which proposes the name in the current folder: the listing of a
// signed CT names stored values (-1 at (3, 2)), each equal to pydicom's pixel_array; without
// a selection the file is empty. The commands are enabled as their rules say.
TEST_F(BurnIn, ExportToTextFileWritesTheListingUnderTheProposedName)
{
    VLRegisterOverlays();
    auto doc = Open("CT.0001.dcm");
    const auto enabled = [&](int id) {
        MCCmdUI ui(id);
        doc->Commands().OnUpdateCommand(ui);
        return ui.m_bEnabled && doc->Commands().HasCommandHandler(id);
    };
    EXPECT_TRUE(enabled(33736));
    EXPECT_FALSE(enabled(vlshell::kCmdSelectionToTextFile));
    EXPECT_FALSE(doc->Commands().HasCommandHandler(33428));   // Send Selections To Word waits for Word export
    doc->SelectRectangle(1, 1, 6, 4);
    EXPECT_TRUE(enabled(vlshell::kCmdSelectionToTextFile));

    ScratchDir out;
    const QString saved = GetCurrentFolderPath();
    ASSERT_TRUE(SetCurrentFolderPath(out.path()));
    QString proposed;
    const auto accept = [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
        if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) proposed = edit->text();
        QTimer::singleShot(0, fd, [fd] { static_cast<QDialog*>(fd)->accept(); });
    };
    {
        ModalDriver driver({accept});
        doc->Commands().OnCommand(vlshell::kCmdSelectionToTextFile);
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_EQ(proposed, "CT.0001-Frame1-Selection.txt");
    const QString listing = out.file("CT.0001-Frame1-Selection.txt");
    const ToolResult r = RunPython(kListing, {listing, s_dir->file("CT.0001.dcm")});
    EXPECT_EQ(r.exitCode, 0) << r.out.constData() << r.err.constData();
    EXPECT_EQ(r.out.trimmed(), "24");   // 6 x 4 pixels
    EXPECT_TRUE(ReadFileBytes(listing).contains("3\t2\t-1\r\n"));

    doc->Deselect();   // reached through a stale menu state
    const auto overwrite = [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::Yes)->click();
    };
    {
        ModalDriver driver({accept, overwrite});
        doc->OnExportSelectionToTextFile();
        EXPECT_TRUE(driver.Done());
    }
    EXPECT_TRUE(QFileInfo::exists(listing));
    EXPECT_EQ(QFileInfo(listing).size(), 0);
    SetCurrentFolderPath(saved);
}

}  // namespace
