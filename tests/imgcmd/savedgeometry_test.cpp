// The patient geometry of files saved after the geometry commands, read back by pydicom: on CTs
// with an oblique orientation, non-square pixels and an Imager Pixel Spacing (one file, and a
// series of two files at different positions), each corner pixel of a saved file lies where the
// same pixel of the source lay, to 0.01 mm. The commands go through the document's command map
// (Image Size through its dialog) and the files out through Send To Folder.
#include "imgcmd/geometrycommands.h"
#include "imgcmd/imgcmd.h"
#include "imgcmd/processingroad.h"

#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/dicomcopies.h"
#include "export/exportcommands.h"
#include "imaging/mcimage.h"
#include "media/dicomdir.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace vltest;
using namespace vlshell;

namespace {

const char* kMake = R"PY(
import os, sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
folder = sys.argv[1]
r = np.array([0.8, 0.5, -0.2]); r /= np.linalg.norm(r)
c = np.cross(r, [0.1, 0.3, 0.9]); c /= np.linalg.norm(c)
normal = np.cross(r, c)
study, series = generate_uid(), generate_uid()
def make(path, position, number):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    ds.SOPInstanceUID = generate_uid(); ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.Modality = 'CT'; ds.PatientName = 'Geo^Metry'; ds.PatientID = 'G1'
    ds.StudyInstanceUID = study; ds.SeriesInstanceUID = series; ds.InstanceNumber = number
    ds.FrameOfReferenceUID = '1.2.826.0.1.3680043.8.498.73.1'
    ds.ImageType = ['ORIGINAL', 'PRIMARY', 'AXIAL']
    ds.ImagePositionPatient = [round(float(v), 4) for v in position]
    ds.ImageOrientationPatient = [round(float(v), 8) for v in np.concatenate([r, c])]
    ds.PixelSpacing = [0.7, 0.45]; ds.ImagerPixelSpacing = [0.8, 0.5]
    ds.SliceThickness = 2; ds.PatientOrientation = ['L', 'P']
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows, ds.Columns = 30, 40
    ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15; ds.PixelRepresentation = 0
    ds.RescaleIntercept = 0; ds.RescaleSlope = 1
    y, x = np.mgrid[0:30, 0:40]
    ds.PixelData = (x + 100 * y + 7 * number).astype(np.uint16).tobytes()
    ds.save_as(path, write_like_original=False)
make(os.path.join(folder, 'one.dcm'), [-120.5, 80.25, 33.0], 1)
os.mkdir(os.path.join(folder, 'series'))
for k in range(2):
    make(os.path.join(folder, 'series', 'IM%d' % (k + 1)), np.array([-120.5, 80.25, 33.0]) + 5 * k * normal, k + 1)
)PY";

// argv: source file, saved file, operation. For each corner of the saved grid: the source
// pixel it came from, as numpy turns and flips the source's index grids (a resize puts pixel
// centres on pixel centres), placed in the patient by each file's own elements.
const char* kCheck = R"PY(
import sys, numpy as np, pydicom
s, d, op = pydicom.dcmread(sys.argv[1]), pydicom.dcmread(sys.argv[2]), sys.argv[3]
def place(ds, i, j):
    o = np.array([float(v) for v in ds.ImageOrientationPatient])
    dr, dc = (float(v) for v in ds.PixelSpacing)   # row spacing (between rows), column spacing
    return np.array([float(v) for v in ds.ImagePositionPatient]) + i * dc * o[:3] + j * dr * o[3:]
H, W = s.Rows, s.Columns
Y, X = np.mgrid[0:H, 0:W].astype(float)
turns = {'left': lambda a: np.rot90(a, 1), 'right': lambda a: np.rot90(a, -1), '180': lambda a: np.rot90(a, 2),
         'fliph': np.fliplr, 'flipv': np.flipud, 'same': lambda a: a}
h, w = d.Rows, d.Columns
problems = []
if op in turns:
    X, Y = turns[op](X), turns[op](Y)
    if X.shape != (h, w): problems.append('size %s' % ((h, w),))
    elif not (d.pixel_array == turns[op](s.pixel_array)).all(): problems.append('pixels')
else:
    Y, X = np.mgrid[0:h, 0:w].astype(float)
    if op == 'crop': X, Y = X + 5, Y + 4
    elif op == 'canvas': X, Y = X - 5, Y - 3
    else: X, Y = (X + 0.5) * W / w - 0.5, (Y + 0.5) * H / h - 0.5
if not problems:
    for j, i in ((0, 0), (0, w - 1), (h - 1, 0), (h - 1, w - 1)):
        got, want = place(d, i, j), place(s, X[j, i], Y[j, i])
        if np.linalg.norm(got - want) > 0.01: problems.append('corner %d,%d off %.3f mm' % (i, j, np.linalg.norm(got - want)))
    # The detector's spacing turns and scales with the pixels.
    ratio = [float(a) / float(b) for a, b in zip(d.ImagerPixelSpacing, d.PixelSpacing)]
    want = [0.5 / 0.45, 0.8 / 0.7] if op in ('left', 'right') else [0.8 / 0.7, 0.5 / 0.45]
    if not np.allclose(ratio, want, rtol=1e-5): problems.append('imager spacing %s' % list(d.ImagerPixelSpacing))
print(' '.join(problems) or 'ok')
)PY";

// argv: merged file, folder. Each frame of a Legacy Converted Enhanced CT as a file of its own,
// placed by its functional groups; the top-level orientation and spacing must agree with them.
const char* kFlatten = R"PY(
import sys, pydicom
from pydicom.dataset import Dataset
m = pydicom.dcmread(sys.argv[1])
shared, pixels = m.SharedFunctionalGroupsSequence[0], m.pixel_array
def group(frame, name):
    return (getattr(frame, name, None) or getattr(shared, name))[0]
for k, frame in enumerate(m.PerFrameFunctionalGroupsSequence):
    d = Dataset(); d.file_meta = m.file_meta
    for key in ('Rows', 'Columns', 'SamplesPerPixel', 'PhotometricInterpretation', 'BitsAllocated', 'BitsStored',
                'HighBit', 'PixelRepresentation', 'ImagerPixelSpacing'):
        setattr(d, key, getattr(m, key))
    d.ImagePositionPatient = group(frame, 'PlanePositionSequence').ImagePositionPatient
    d.ImageOrientationPatient = group(frame, 'PlaneOrientationSequence').ImageOrientationPatient
    d.PixelSpacing = group(frame, 'PixelMeasuresSequence').PixelSpacing
    assert list(d.ImageOrientationPatient) == list(m.ImageOrientationPatient), 'top-level orientation'
    assert list(d.PixelSpacing) == list(m.PixelSpacing), 'top-level spacing'
    d.PixelData = pixels[k].tobytes()
    d.save_as('%s/F%d' % (sys.argv[2], k), write_like_original=False)
)PY";

class SavedGeometry : public PythonFixtureSuite<SavedGeometry> {
public:
    static const char* Script() { return kMake; }

protected:
    class Host : public MCDicomCopyHost {
    public:
        QString ChooseFolder() override { return folder; }
        QString ChooseMergePath(const QString&, bool, int&) override { return mergePath; }
        Overwrite AskOverwrite(const QString&) override { return Overwrite::Yes; }
        void ShowError(const QString& text) override { errors << text; }
        void Pump() override {}
        QString folder, mergePath;
        QStringList errors;
    };

    void SetUp() override
    {
        PythonFixtureSuite::SetUp();
        if (FixturesMissing())
            return;
        VLRegisterImageCommands();
        SetDicomCopyHost(&host);
    }
    void TearDown() override { SetDicomCopyHost(nullptr); }

    std::unique_ptr<CVarloDICOMDoc> OpenOne()
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(s_dir->file(QStringLiteral("one.dcm"))));
        return doc;
    }
    std::unique_ptr<CVarloDICOMDoc> OpenSeries()
    {
        CDicomDir model;
        EXPECT_TRUE(model.ScanFolder(s_dir->file(QStringLiteral("series")), false, QString(), false));
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
        return doc;
    }
    // Send To Folder into a new folder; the files written there, DICOMDIR left out, by name.
    QStringList Send(CVarloDICOMDoc& doc)
    {
        static int run = 0;
        host.folder = s_dir->file(QStringLiteral("out%1/").arg(++run));
        EXPECT_TRUE(QDir().mkpath(host.folder));
        SendToFolder(doc);
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(' ').toStdString();
        QStringList files;
        for (const QString& name : QDir(host.folder).entryList(QDir::Files, QDir::Name))
            if (name != QLatin1String("DICOMDIR"))
                files << host.folder + name;
        return files;
    }
    // Each saved file against the source of the same name order, by the check above.
    QString Check(const QStringList& sources, const QStringList& saved, const char* op)
    {
        if (saved.size() != sources.size())
            return QStringLiteral("%1 files saved").arg(saved.size());
        QString all;
        for (qsizetype k = 0; k < saved.size(); ++k) {
            const ToolResult py = RunPython(kCheck, {sources[k], saved[k], QString::fromLatin1(op)});
            const QString got = QString::fromUtf8(py.out.trimmed() + py.err);
            if (got != QLatin1String("ok"))
                all += QStringLiteral("[file %1: %2]").arg(k).arg(got);
        }
        return all.isEmpty() ? QStringLiteral("ok") : all;
    }
    QStringList Sources(bool series)
    {
        return series ? QStringList{s_dir->file(QStringLiteral("series/IM1")), s_dir->file(QStringLiteral("series/IM2"))}
                      : QStringList{s_dir->file(QStringLiteral("one.dcm"))};
    }

    Host host;
};

// argv: HTML report, saved files... The geometry elements of the report's header table against
// the saved files read by pydicom: an element the files all hold alike is shown with their value,
// any other is not shown at all.
const char* kCheckReport = R"PY(
import sys, html, pydicom
from html.parser import HTMLParser
class P(HTMLParser):
    def __init__(self):
        super().__init__(); self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        elif tag == 'td': self.cell = ''
    def handle_endtag(self, tag):
        if tag == 'td' and self.rows: self.rows[-1].append(self.cell.replace('\xa0', ' ').strip()); self.cell = None
    def handle_data(self, d):
        if self.cell is not None: self.cell += d
p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())
shown = {r[0]: r[4] for r in p.rows if len(r) == 5}
saved = [pydicom.dcmread(f) for f in sys.argv[2:]]
problems = []
for tag in ('0020,0032', '0020,0037', '0028,0030', '0018,1164', '0020,0020', '0028,0010', '0028,0011'):
    g, e = int(tag[:4], 16), int(tag[5:], 16)
    values = [str(d[g, e].value) if (g, e) in d else None for d in saved]
    def numbers(text): return [round(float(v), 6) for v in text.strip('[]').replace(',', '\\').replace("'", '').split('\\') if v.strip()]
    alike = values[0] is not None and all(v == values[0] for v in values)
    if not alike:
        if tag in shown: problems.append('%s shown as %s' % (tag, shown[tag]))
    elif tag not in shown: problems.append('%s not shown' % tag)
    elif tag in ('0020,0020',):
        if shown[tag].replace('\\', '') != ''.join(saved[0][g, e].value): problems.append('%s %s' % (tag, shown[tag]))
    elif numbers(shown[tag]) != numbers(str(saved[0][g, e].value)):
        problems.append('%s shown %s saved %s' % (tag, shown[tag], saved[0][g, e].value))
print(' '.join(problems) or 'ok')
)PY";

// File > Export > HTML Report through its save dialog: the page's path.
QString ExportReport(CVarloDICOMDoc& doc, const QString& path)
{
    ModalDriver driver({[path](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        TypeIntoFileDialog(dialog, path);
        static_cast<QDialog*>(dialog)->accept();
    }});
    EXPECT_TRUE(doc.Commands().OnCommand(kCmdExportHtml));
    EXPECT_TRUE(driver.Done());
    return path;
}

// Image Size through its dialog, both sides at percent of the current size.
void ResizeByDialog(CVarloDICOMDoc& doc, int percent)
{
    ModalDriver driver({[percent](QWidget* w) {
        for (const char* id : {"33020", "33018"}) {
            auto* edit = w->findChild<QLineEdit*>(QString::fromLatin1(id));
            ASSERT_TRUE(edit) << id;
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(percent));
        }
        QTest::mouseClick(w->findChild<QAbstractButton*>(QStringLiteral("1")), Qt::LeftButton);
    }});
    ASSERT_TRUE(doc.Commands().OnCommand(kCmdImageSize));
    EXPECT_TRUE(driver.Done());
}

}  // namespace

TEST_F(SavedGeometry, EveryCornerOfASavedFileLiesWhereItsSourcePixelLay)
{
    const struct {
        const char* op;
        std::function<void(CVarloDICOMDoc&)> run;
        uint32_t width, height;
    } cases[] = {
        {"left", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdRotateLeft); }, 30, 40},
        {"right", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdRotateRight); }, 30, 40},
        {"180", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdRotate180); }, 40, 30},
        {"fliph", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdFlipHorizontal); }, 40, 30},
        {"flipv", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdFlipVertical); }, 40, 30},
        {"size50", [](CVarloDICOMDoc& d) { ResizeByDialog(d, 50); }, 20, 15},
        {"size200", [](CVarloDICOMDoc& d) { ResizeByDialog(d, 200); }, 80, 60},
        {"crop", [](CVarloDICOMDoc& d) { d.CropFrames(5, 4, 24, 13); }, 20, 10},
        {"canvas", [](CVarloDICOMDoc& d) { vlimgcmd::ResizeFrameCanvas(d, 50, 36, 4); }, 50, 36},
    };
    for (const bool series : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.op) + (series ? " series" : " one file"));
            std::unique_ptr<CVarloDICOMDoc> doc = series ? OpenSeries() : OpenOne();
            ASSERT_TRUE(doc->GetCurrentImage());
            c.run(*doc);
            ASSERT_EQ(doc->GetCurrentImage()->GetWidth(), c.width);
            ASSERT_EQ(doc->GetCurrentImage()->GetHeight(), c.height);
            EXPECT_EQ(Check(Sources(series), Send(*doc), c.op), QStringLiteral("ok"));
        }
    }
}

TEST_F(SavedGeometry, UndoAndRedoCarryThePositionWithThePixels)
{
    auto doc = OpenOne();
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdRotateRight));
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdFlipVertical));
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdEditUndo));
    EXPECT_EQ(Check(Sources(false), Send(*doc), "right"), QStringLiteral("ok"));
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdEditUndo));
    EXPECT_EQ(Check(Sources(false), Send(*doc), "same"), QStringLiteral("ok"));
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdEditRedo));
    EXPECT_EQ(Check(Sources(false), Send(*doc), "right"), QStringLiteral("ok"));
}

// A turn by an angle resamples the pixels on a grid no element can describe exactly: the saved
// file holds no position or orientation (nor the non-square spacings, nor edge letters) rather
// than the old ones; Undo gives them back and Redo takes them away again.
TEST_F(SavedGeometry, ATurnByAnAngleRemovesThePlacementUndoGivesItBack)
{
    const char* kHas = R"PY(
import sys, pydicom
d = pydicom.dcmread(sys.argv[1])
print(' '.join(k for k in ('ImagePositionPatient', 'ImageOrientationPatient', 'PixelSpacing', 'ImagerPixelSpacing') if k in d)
      + ('' if 'PatientOrientation' in d and not d.PatientOrientation else ' letters'))
)PY";
    auto has = [&](const QStringList& files) {
        return files.size() == 1 ? QString::fromUtf8(RunPython(kHas, {files[0]}).out.trimmed()) : QStringLiteral("?");
    };
    auto doc = OpenOne();
    vlimgcmd::RotateFramesByAngle(*doc, 30, 0, 1);
    EXPECT_EQ(has(Send(*doc)), QString());
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdEditUndo));
    EXPECT_EQ(Check(Sources(false), Send(*doc), "same"), QStringLiteral("ok"));
    ASSERT_TRUE(doc->Commands().OnCommand(kCmdEditRedo));
    EXPECT_EQ(has(Send(*doc)), QString());
}

// Merge To Single DICOM File writes the series' display header, made when the files were read:
// after a turn its frames, placed by the merged file's functional groups, lie where they lay; and
// turning the merged object back moves its functional groups with it.
TEST_F(SavedGeometry, AMergedSeriesKeepsTheTurnedPlacement)
{
    const struct {
        int id, back;
        const char* op;
    } cases[] = {{kCmdRotateRight, kCmdRotateLeft, "right"}, {kCmdFlipHorizontal, kCmdFlipHorizontal, "fliph"}};
    for (const auto& [id, back, op] : cases) {
        SCOPED_TRACE(op);
        auto doc = OpenSeries();
        ASSERT_TRUE(doc->Commands().OnCommand(id));
        host.mergePath = s_dir->file(QStringLiteral("merged-%1.dcm").arg(QString::fromLatin1(op)));
        ASSERT_TRUE(MergeToSingleDicomFile(*doc));
        const QString frames = s_dir->file(QStringLiteral("frames-%1").arg(QString::fromLatin1(op)));
        ASSERT_TRUE(QDir().mkpath(frames));
        const ToolResult flat = RunPython(kFlatten, {host.mergePath, frames});
        ASSERT_EQ(flat.exitCode, 0) << flat.err.toStdString();
        EXPECT_EQ(Check(Sources(true), {frames + QStringLiteral("/F0"), frames + QStringLiteral("/F1")}, op),
                  QStringLiteral("ok"));
        // The merged object, reopened and turned back: its functional groups follow the pixels.
        ASSERT_TRUE(doc->Commands().OnCommand(back));
        const QStringList sent = Send(*doc);
        ASSERT_EQ(sent.size(), 1);
        const QString again = frames + QStringLiteral("/back");
        ASSERT_TRUE(QDir().mkpath(again));
        const ToolResult flatAgain = RunPython(kFlatten, {sent[0], again});
        ASSERT_EQ(flatAgain.exitCode, 0) << flatAgain.err.toStdString();
        EXPECT_EQ(Check(Sources(true), {again + QStringLiteral("/F0"), again + QStringLiteral("/F1")}, "same"),
                  QStringLiteral("ok"));
    }
}

// The document's display header, which the report, the printed listing and the Word table show,
// follows the pixels as the saved files do: after a turn, a flip, a new size, an undo and a turn
// by an angle, the report's placement, spacings, edge letters and size are those of the files
// Send To Folder writes, and the measurements take the files' spacing.
TEST_F(SavedGeometry, TheReportShowsThePlacementTheSavedFilesHold)
{
    VLRegisterExportCommands();
    const struct {
        const char* op;
        std::function<void(CVarloDICOMDoc&)> run;
    } cases[] = {
        {"right", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdRotateRight); }},
        {"flipv", [](CVarloDICOMDoc& d) { d.Commands().OnCommand(kCmdFlipVertical); }},
        {"size50", [](CVarloDICOMDoc& d) { ResizeByDialog(d, 50); }},
        {"undone", [](CVarloDICOMDoc& d) {
             d.Commands().OnCommand(kCmdRotateLeft);
             d.Commands().OnCommand(kCmdFlipHorizontal);
             d.Commands().OnCommand(kCmdEditUndo);
         }},
        {"angle", [](CVarloDICOMDoc& d) { vlimgcmd::RotateFramesByAngle(d, 30, 0, 1); }},
    };
    for (const bool series : {false, true}) {
        for (const auto& c : cases) {
            const std::string label = std::string(c.op) + (series ? "-series" : "-one");
            SCOPED_TRACE(label);
            std::unique_ptr<CVarloDICOMDoc> doc = series ? OpenSeries() : OpenOne();
            c.run(*doc);
            // The measurements' calibration is the files' spacing too.
            double row = 0, column = 0, fileRow = 0, fileColumn = 0;
            doc->m_ImageSet.GetPixelSpacing(row, column);
            doc->m_ImageSet.m_FileHeaders.front()->GetPixelSpacing(fileRow, fileColumn);
            EXPECT_EQ(row, fileRow == 0 ? 1.0 : fileRow);
            EXPECT_EQ(column, fileColumn == 0 ? 1.0 : fileColumn);
            const QString page =
                ExportReport(*doc, s_dir->file(QStringLiteral("report-%1.html").arg(QString::fromStdString(label))));
            const QStringList saved = Send(*doc);
            ASSERT_EQ(saved.size(), series ? 2 : 1);
            const ToolResult py = RunPython(kCheckReport, QStringList{page} + saved);
            EXPECT_EQ((py.out.trimmed() + py.err).toStdString(), "ok");
        }
    }
}
