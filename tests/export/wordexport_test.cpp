// The office document of Send To Word and Send Selections To Word, read back by python3-lxml
// and PIL from the written ODF package: the element table, the picture tables with their
// captions and embedded frames, the statistics tables, and the opener handed the path.
#include "export/wordexport.h"

#include "app/base/appmessages.h"
#include "app/base/appshell.h"
#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "support/testsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// argv: path, frames, modality. 40 x 30 frames, a UT of 10000 characters and a sequence of
// undefined length.
const char* kWriter = R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n, mod = sys.argv[1], int(sys.argv[2]), sys.argv[3]
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.6.1' if mod == 'US' else '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = mod; ds.PatientName = 'Word^Test'
ds.add_new(0x00204000, 'LT', 'x' * 10000)
ds.add_new(0x00409212, 'FD', [1.5] * 3000)
item = Dataset(); item.ReferencedSOPClassUID = '1.2.3'; item.ReferencedSOPInstanceUID = '1.2.3.4'
ds.ReferencedImageSequence = Sequence([item])
ds['ReferencedImageSequence'].is_undefined_length = True
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 30; ds.Columns = 40; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
ds.PixelRepresentation = 0; ds.PixelSpacing = ['0.5', '0.3']; ds.SliceThickness = '2'
if n > 1: ds.NumberOfFrames = n
ds.WindowCenter = '200'; ds.WindowWidth = '400'
y, x = np.mgrid[0:30, 0:40]
ds.PixelData = np.concatenate([((x * 10 + y + k * 7) % 400).astype(np.uint16).ravel() for k in range(n)]).tobytes()
ds.save_as(path, write_like_original=False)
)PY";

// argv: the .odt; prints a JSON summary of its content.xml and pictures.
const char* kReader = R"PY(
import sys, json, zipfile, io
from lxml import etree
from PIL import Image
z = zipfile.ZipFile(sys.argv[1])
root = etree.fromstring(z.read('content.xml'))
ns = {'table': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0',
      'draw': 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0',
      'xlink': 'http://www.w3.org/1999/xlink',
      'svg': 'urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0'}
out = []
for t in root.iter('{%s}table' % ns['table']):
    rows = []
    for r in t.findall('.//table:table-row', ns):
        cells = []
        for c in r.findall('table:table-cell', ns):
            text = ''.join(c.itertext()).strip()
            pics = []
            for f in c.findall('.//draw:frame', ns):
                img = f.find('draw:image', ns)
                data = z.read(img.get('{%s}href' % ns['xlink']))
                im = Image.open(io.BytesIO(data))
                pics.append({'size': list(im.size), 'width': f.get('{%s}width' % ns['svg'])})
            cells.append({'text': text, 'pictures': pics})
        rows.append(cells)
    out.append(rows)
print(json.dumps(out))
)PY";

// Takes the place of what an export reaches outside the document: the opener that would start the
// word processor and the message box. Both handlers only record, so a test can read which path was
// handed over and what the user would have been told. Samples are written to m_dir by Write, and
// Read turns the exported package back into JSON.
class WordExport : public testing::Test {
protected:
    void SetUp() override
    {
        VLRegisterExportCommands();
        // Returning true reports a successful start without launching an office program. The
        // recorded path is how the tests find the written file.
        SetOfficeDocumentOpener([this](const QString& path) {
            m_opened << path;
            return true;
        });
        VLSetMessageHandler([this](const QString& text, MCMessageIcon) { m_messages << text; });
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = false;
        AppShell().m_bShowROIs = false;
    }
    void TearDown() override
    {
        // Both handlers capture this fixture, which is destroyed after the test. Left installed,
        // they would append to dead lists on the next export or message.
        SetOfficeDocumentOpener({});
        VLSetMessageHandler({});
        // The switches are set to true, not to values saved in SetUp, so later tests find them on
        // whatever they were before.
        AppShell().m_bShowAnnotations = AppShell().m_bShowTextsAndArrows = AppShell().m_bShowMeasurements = true;
        AppShell().m_bShowROIs = true;
    }
    // Names the sample after its arguments, such as OT5.dcm for five OT frames, so the modalities
    // of one test do not overwrite each other. EXPECT is used because ASSERT cannot leave a
    // function that returns a value; if Python fails, the path still comes back and the ASSERT on
    // OnOpenDocument stops the test.
    QString Write(int frames, const char* modality)
    {
        const QString path = m_dir.file(QStringLiteral("%1%2.dcm").arg(QLatin1String(modality)).arg(frames));
        const vltest::ToolResult r = vltest::RunPython(kWriter, {path, QString::number(frames), QLatin1String(modality)});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return path;
    }
    // The tables of the document: rows of cells of {text, pictures}.
    QJsonArray Read(const QString& odt)
    {
        const vltest::ToolResult r = vltest::RunPython(kReader, {odt});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).array();
    }
    // The column must exist: the row array is a non-const temporary, whose operator[] needs a
    // valid index and does not fall back to an undefined value as the const one does. Row sizes
    // are therefore asserted before the loops read cells.
    static QString Text(const QJsonArray& table, int row, int column)
    {
        return table[row].toArray()[column].toObject()[QStringLiteral("text")].toString();
    }
    static QJsonArray Pictures(const QJsonArray& table, int row, int column)
    {
        return table[row].toArray()[column].toObject()[QStringLiteral("pictures")].toArray();
    }
    vltest::ScratchDir m_dir;
    QStringList m_opened;
    QStringList m_messages;
};

TEST_F(WordExport, TagTableAndPictureTablesOfFiveFrames)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL", "lxml");
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Write(5, "OT")));
    // The two dots, the slash and the colon each become an underscore, giving ___five_frames.odt.
    // Kept as they are, they would make the title point to the parent of the export folder.
    doc.SetTitle(QStringLiteral("../five:frames"));
    ASSERT_TRUE(doc.Commands().OnCommand(vlshell::kCmdSendToWord));
    ASSERT_EQ(m_opened.size(), 1) << m_messages.join('\n').toStdString();
    const QString odt = m_opened.front();
    EXPECT_EQ(QFileInfo(odt).fileName(), QStringLiteral("___five_frames.odt"));
    // The mask covers the owner, user, group and other bits, so the comparison also proves that
    // group and others have no access to the folder.
    EXPECT_EQ(QFileInfo(QFileInfo(odt).path()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
    const QJsonArray tables = Read(odt);
    // One tag table, then five frames at two to a table: 2 + 2 + 1 makes three picture tables.
    ASSERT_EQ(tables.size(), 4);

    const CDicomFile* header = doc.m_ImageSet.m_pCommonHeaderCopy;
    ASSERT_TRUE(header);
    const QJsonArray tags = tables[0].toArray();
    // One row for each tag of the common header copy plus the headings, so the loop below starts
    // at 1 and the number column equals the row index.
    ASSERT_EQ(tags.size(), int(header->GetTagCount()) + 1);
    const QStringList heads = {"#", "Tag", "Description", "VR", "Length", "Value"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(tags, 0, c), heads[c]);
    // The checks in the loop run only if their row turns up. These flags make a missing sequence
    // or a missing long value fail the test instead of passing unnoticed.
    bool sawUndefined = false, sawLong = false;
    for (int r = 1; r < tags.size(); ++r) {
        ASSERT_EQ(tags[r].toArray().size(), 6) << r;
        EXPECT_EQ(Text(tags, r, 0), QString::number(r));
        if (Text(tags, r, 1) == QStringLiteral("0008, 1140")) {
            EXPECT_EQ(Text(tags, r, 3), QStringLiteral("SQ"));
            // FFFFFFFF is the length field's marker for undefined length. It is shown in
            // hexadecimal, while an ordinary length such as the 10000 below is decimal.
            EXPECT_EQ(Text(tags, r, 4), QStringLiteral("FFFFFFFF"));
            sawUndefined = true;
        }
        if (Text(tags, r, 1) == QStringLiteral("0020, 4000")) {
            EXPECT_EQ(Text(tags, r, 4), QStringLiteral("10000"));
        }
        // 3000 numbers make a text of more than 8191 characters: the cell holds its start.
        if (Text(tags, r, 1) == QStringLiteral("0040, 9212")) {
            const QString full = header->FindTag(0x0040, 0x9212)->GetValueText();
            // Guards the next comparison: with a shorter text, left(8191) would return it whole
            // and the cut would not be tested.
            ASSERT_GE(full.size(), 8192);
            EXPECT_EQ(Text(tags, r, 5), full.left(8191));
            sawLong = true;
        }
    }
    EXPECT_TRUE(sawUndefined);
    EXPECT_TRUE(sawLong);

    // 2, 2 and 1 pictures, each the frame's 40 x 30 pixels shown 320 points wide.
    const int columns[] = {2, 2, 1};
    // Counts on across the tables, because captions number the pictures through the whole
    // document: the second table starts with Image 3 and the third holds Image 5.
    int image = 1;
    for (int t = 0; t < 3; ++t) {
        const QJsonArray table = tables[t + 1].toArray();
        ASSERT_EQ(table.size(), 2);
        ASSERT_EQ(table[0].toArray().size(), columns[t]);
        for (int c = 0; c < columns[t]; ++c, ++image) {
            const QJsonArray pictures = Pictures(table, 0, c);
            ASSERT_EQ(pictures.size(), 1) << image;
            EXPECT_EQ(pictures[0].toObject()["size"].toArray(), (QJsonArray{40, 30})) << image;
            EXPECT_TRUE(pictures[0].toObject()["width"].toString().startsWith("320")) << image;
            EXPECT_EQ(Text(table, 1, c), QStringLiteral("Image %1:").arg(image));
        }
    }
}

// Statistics tables: 9 columns with area and volume from the spacing, 8 for ultrasound; a
// picture above each; positions without kept selections get no table.
TEST_F(WordExport, StatisticsTablesOfKeptSelections)
{
    VL_REQUIRE_PYTHON("pydicom", "numpy", "PIL", "lxml");
    for (const char* modality : {"OT", "US"}) {
        SCOPED_TRACE(modality);
        // The fixture lives through both passes, so the path from the OT pass has to go before a
        // size of 1 can be expected again.
        m_opened.clear();
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(Write(3, modality)));
        doc.SetTitle(QStringLiteral("stats"));
        // With this off, a kept selection stays on the current frame. The counts asserted below, 2
        // at index 1 and 0 at index 0, confirm that before the export is judged.
        doc.m_bSelectionToAll = false;
        doc.SetCurrentFrameIndex(1);
        // Both corners are included: 0 to 9 is ten pixels each way, which gives the 100 voxels
        // expected below.
        doc.SelectRectangle(0, 0, 9, 9);
        doc.KeepSelection();
        doc.SelectRectangle(10, 10, 14, 19);
        doc.KeepSelection();
        ASSERT_EQ(doc.GetKeptSelectionCountAt(1), 2);
        ASSERT_EQ(doc.GetKeptSelectionCountAt(0), 0);
        MCWordExport(doc).SendSelections();
        ASSERT_EQ(m_opened.size(), 1);
        const QJsonArray tables = Read(m_opened.front());
        // Only the middle frame has selections, so three frames yield one picture table and one
        // statistics table. The caption keeps the frame's own number: index 1 is Image 2.
        ASSERT_EQ(tables.size(), 2);
        const QJsonArray picture = tables[0].toArray();
        EXPECT_EQ(Text(picture, 1, 0), QStringLiteral("Image 2:"));
        ASSERT_EQ(Pictures(picture, 0, 0).size(), 1);
        const QJsonArray stats = tables[1].toArray();
        const bool us = QLatin1String(modality) == QLatin1String("US");
        ASSERT_EQ(stats.size(), 3);
        ASSERT_EQ(stats[0].toArray().size(), us ? 8 : 9);
        EXPECT_EQ(Text(stats, 0, 6), QStringLiteral("Std. Deviation"));
        EXPECT_EQ(Text(stats, 1, 0), QStringLiteral("1"));
        const QString voxels = Text(stats, 1, 2);
        EXPECT_EQ(voxels, QStringLiteral("100"));
        if (!us) {
            // 100 pixels of 0.5 x 0.3 mm: 15 mm², 0.15 cm²; 2 mm thick: 0.03 cm³.
            EXPECT_EQ(Text(stats, 1, 7), QStringLiteral("0.15"));
            EXPECT_EQ(Text(stats, 1, 8), QStringLiteral("0.03"));
        } else {
            EXPECT_EQ(Text(stats, 1, 7), QString());   // no region in centimetres
        }
    }
}

TEST_F(WordExport, PictureOfANonDicomDocumentAndAFailingOpener)
{
    // No pydicom or numpy is required, because this test makes its own PNG and does not call
    // Write.
    VL_REQUIRE_PYTHON("PIL", "lxml");
    CVarloDICOMDoc doc;
    QImage picture(64, 16, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    const QString png = m_dir.file("wide.png");
    ASSERT_TRUE(picture.save(png));
    ASSERT_TRUE(doc.OnOpenDocument(png));
    ASSERT_FALSE(doc.m_ImageSet.m_bDicom);
    ASSERT_FALSE(MCWordExport(doc).SendDocument().isEmpty());
    const QJsonArray tables = Read(m_opened.front());
    // Without DICOM tags there is no tag table, so the picture table comes first.
    ASSERT_EQ(tables.size(), 1);
    const QJsonArray pictures = Pictures(tables[0].toArray(), 0, 0);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].toObject()["size"].toArray(), (QJsonArray{64, 16}));
    EXPECT_EQ(Text(tables[0].toArray(), 1, 0), QStringLiteral("Image 1:"));

    // Replaces the recording opener for the rest of the test. A failed start makes SendDocument
    // return an empty path and report one message; comparing the whole list also shows that the
    // successful send before it reported nothing.
    SetOfficeDocumentOpener([](const QString&) { return false; });
    EXPECT_TRUE(MCWordExport(doc).SendDocument().isEmpty());
    EXPECT_EQ(m_messages, QStringList{QStringLiteral("MS Word failed to start!")});
}

}  // namespace
