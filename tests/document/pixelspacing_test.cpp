// Command 32810 on files pydicom writes: the dialog opens with the header's calibration, "From
// Header" follows the edits, OK writes Pixel Spacing and Slice Thickness into every header, and
// the saved file reads back through dcmdump with no new dciodvfy errors, under a German locale too.
// With VL_SCREENSHOT_DIR set the dialog is saved there.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "document/dlgpixelspacing.h"
#include "document/varlodicomdoc.h"
#include "imaging/mcimage.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"

using namespace vltest;

namespace {

const char* kFiles = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
root = sys.argv[1]
def write(name, modality, sop, **extra):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = sop
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = sop; ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = modality; ds.PatientName = 'Spacing^Test'; ds.PatientID = 'SP1'
    ds.StudyInstanceUID = generate_uid(); ds.SeriesInstanceUID = generate_uid()
    ds.StudyDate = '20240101'; ds.StudyTime = '120000'; ds.SeriesNumber = 1; ds.InstanceNumber = 1
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 16
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    for k, v in extra.items(): setattr(ds, k, v)
    ds.PixelData = (np.arange(256, dtype=np.uint16).reshape(16, 16) * 3).tobytes()
    ds.save_as(os.path.join(root, name), write_like_original=False)
write('ct.dcm', 'CT', '1.2.840.10008.5.1.4.1.1.2', PixelSpacing=['0.7', '0.3'], SliceThickness='1.25')
write('nothick.dcm', 'CT', '1.2.840.10008.5.1.4.1.1.2', PixelSpacing=['0.7', '0.3'])
write('us.dcm', 'US', '1.2.840.10008.5.1.4.1.1.6.1')
)PY";

class PixelSpacingSetup : public PythonFixtureSuite<PixelSpacingSetup> {
public:
    static const char* Script() { return kFiles; }

protected:
    // The return value of OnUpdateCommand says that the command is known to the document; whether
    // it may run is in the enabled flag. Both are needed, since a disabled command is still
    // handled.
    bool Enabled(CVarloDICOMDoc& doc)
    {
        MCCmdUI ui(vlshell::kCmdPixelSpacingSetup);
        EXPECT_TRUE(doc.Commands().OnUpdateCommand(ui));
        return ui.m_bEnabled;
    }
    // One element as dcmdump prints its value.
    static QString Dumped(const QString& file, const char* tag)
    {
        const ToolResult r = RunTool(QStringLiteral("dcmdump"), {QStringLiteral("+P"), QString::fromLatin1(tag), file});
        // dcmdump prints text values in square brackets, with a backslash between multiple values,
        // so the first bracketed run is the whole value.
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\[([^\\]]*)\\]")).match(r.out);
        // Without a match the raw output is returned, so a failed comparison shows what dcmdump
        // printed.
        return m.hasMatch() ? m.captured(1) : QStringLiteral("<missing: %1>").arg(QString::fromLatin1(r.out));
    }
};

TEST_F(PixelSpacingSetup, OkWritesEveryHeaderAndTheSavedFileReadsBack)
{
    if (FixturesMissing()) return;
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("dciodvfy");
    // The second pass repeats the whole round trip with a decimal comma in the locale, where
    // number formatting or parsing that follows the locale would break 0.5. Document and output
    // folder are new in each pass, so no edit carries over.
    for (const bool german : {false, true}) {
        std::unique_ptr<GermanLocale> locale;
        if (german) {
            locale = std::make_unique<GermanLocale>();
            if (!locale->active()) VL_SKIP_OR_FAIL(GermanLocale::kMissing);
        }
        const char* run = german ? "de_DE" : "C";
        CVarloDICOMDoc doc;
        ASSERT_TRUE(doc.OnOpenDocument(s_dir->file("ct.dcm"))) << run;
        EXPECT_TRUE(Enabled(doc));
        QStringList shown;
        // Both start with the opposite of the expected value, so the checks fail if the driver
        // does not reach the dialog.
        bool fromHeaderAtStart = true, fromHeaderAfterTyping = false;
        // The driver has to exist before the command is sent, because the command returns only
        // after the modal dialog is closed. What the checks need is therefore copied out inside
        // the callback.
        ModalDriver driver({[&](QWidget* w) {
            auto* dlg = qobject_cast<MCDlgPSpacingSThickness*>(w);
            ASSERT_NE(dlg, nullptr);
            shown << dlg->GetHorizontalEdit()->text() << dlg->GetVerticalEdit()->text()
                  << dlg->GetThicknessEdit()->text();
            fromHeaderAtStart = dlg->GetFromHeaderButton()->isEnabled();
            if (const QString shots = qEnvironmentVariable("VL_SCREENSHOT_DIR"); !shots.isEmpty() && !german)
                dlg->grab().save(QDir(shots).filePath(QStringLiteral("pixelspacing.png")));
            dlg->GetHorizontalEdit()->setText(QStringLiteral("0.4"));
            dlg->GetVerticalEdit()->setText(QStringLiteral("0.5"));
            // A thickness whose "%f" form would pass the 16 characters of a DS value.
            dlg->GetThicknessEdit()->setText(QStringLiteral("123456789012.5"));
            fromHeaderAfterTyping = dlg->GetFromHeaderButton()->isEnabled();
            // The buttons are found by object name: 1 is OK and 2 is Cancel.
            dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
        }});
        doc.Commands().OnCommand(vlshell::kCmdPixelSpacingSetup);
        ASSERT_TRUE(driver.Done()) << run;
        // Horizontal is the column spacing, the second value; vertical the first.
        EXPECT_EQ(shown, (QStringList{"0.3", "0.7", "1.25"})) << run;
        EXPECT_FALSE(fromHeaderAtStart) << run;
        EXPECT_TRUE(fromHeaderAfterTyping) << run;
        // The stored order is row, then column, so the vertical 0.5 comes first. The values are
        // compared exactly, because the decimal text must read back to the same double.
        for (CDicomFile* h : doc.m_ImageSet.m_FileHeaders) {
            double row = 0, column = 0;
            EXPECT_TRUE(h->GetPixelSpacing(row, column));
            EXPECT_EQ(row, 0.5);
            EXPECT_EQ(column, 0.4);
        }
        ScratchDir out;
        const QString saved = out.file(QStringLiteral("saved.dcm"));
        ASSERT_TRUE(doc.m_ImageSet.SaveDicomFile(saved)) << run;
        EXPECT_EQ(Dumped(saved, "0028,0030"), QStringLiteral("0.500000\\0.400000")) << run;
        // In the %f form this value would be 123456789012.500000, which is 19 characters; the
        // shorter form has 14 and fits without loss.
        EXPECT_EQ(Dumped(saved, "0018,0050"), QStringLiteral("123456789012.5")) << run;
        // The comparison is against the source file, so errors the fixture already had do not
        // count.
        const QStringList added = NewDciodvfyErrors(saved, s_dir->file("ct.dcm"));
        EXPECT_TRUE(added.isEmpty()) << run << ": " << added.join('\n').toStdString();
    }
}

TEST_F(PixelSpacingSetup, FromHeaderCancelAndAMissingThickness)
{
    if (FixturesMissing()) return;
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(s_dir->file("nothick.dcm")));
    double t = 0;
    // False means that the header has no thickness, but the output is still set, to the default of
    // 0.5. Callers that need a measured value must look at the return value.
    EXPECT_FALSE(doc.GetSliceThickness(t));
    EXPECT_EQ(t, 0.5);
    // Cancel after typing changes nothing.
    ModalDriver cancel({[](QWidget* w) {
        auto* dlg = static_cast<MCDlgPSpacingSThickness*>(w);
        dlg->GetThicknessEdit()->setText(QStringLiteral("9"));
        dlg->findChild<QPushButton*>(QStringLiteral("2"))->click();
    }});
    doc.Commands().OnCommand(vlshell::kCmdPixelSpacingSetup);
    // The fixture had no Slice Thickness, so an element found here would come from the cancelled
    // dialog.
    EXPECT_EQ(doc.GetCurrentHeader()->FindTag(0x0018, 0x0050), nullptr);
    // "From Header" puts the header values back; OK then writes the shown 0.5 as Slice Thickness.
    QString thickness;
    bool disabledAfter = false;
    ModalDriver restore({[&](QWidget* w) {
        auto* dlg = static_cast<MCDlgPSpacingSThickness*>(w);
        // The edit comes first because From Header is disabled while the fields match the header,
        // and a click on a disabled button does nothing.
        dlg->GetVerticalEdit()->setText(QStringLiteral("3"));
        dlg->GetFromHeaderButton()->click();
        thickness = dlg->GetThicknessEdit()->text();
        disabledAfter = !dlg->GetFromHeaderButton()->isEnabled();
        EXPECT_EQ(dlg->GetVerticalEdit()->text(), QStringLiteral("0.7"));
        dlg->findChild<QPushButton*>(QStringLiteral("1"))->click();
    }});
    doc.Commands().OnCommand(vlshell::kCmdPixelSpacingSetup);
    EXPECT_EQ(thickness, QStringLiteral("0.5"));
    EXPECT_TRUE(disabledAfter);
    // OK must reach the common header as well as the header of the current file, or the two would
    // disagree. The return value is now true: the default of 0.5 has become a stored value.
    for (CDicomFile* h : {doc.m_ImageSet.m_pCommonHeader, doc.GetCurrentHeader()}) {
        ASSERT_TRUE(h->GetSliceThickness(t));
        EXPECT_EQ(t, 0.5);
    }
}

TEST_F(PixelSpacingSetup, UltrasoundIsDisabledAndAPictureKeepsItsOwnValues)
{
    if (FixturesMissing()) return;
    CVarloDICOMDoc us;
    ASSERT_TRUE(us.OnOpenDocument(s_dir->file("us.dcm")));
    // The ultrasound file opens normally; only the command is refused for it.
    EXPECT_FALSE(Enabled(us));

    CVarloDICOMDoc picture;
    EXPECT_FALSE(Enabled(picture));   // no display position yet
    // Sixteen bytes cover 4 x 4 pixels at 8 bits each.
    std::vector<uint8_t> px(16, 0);
    ASSERT_TRUE(picture.m_ImageSet.SetSingleImage(new MCImage(px.data(), 4, 4, 8, false, 128, 256)));
    EXPECT_TRUE(Enabled(picture));
    // A picture brings no calibration, so the dialog would start from 1.0 for both spacings and
    // 0.5 for the thickness.
    const CVarloDICOMDoc::SpacingSetup start = picture.GetSpacingSetup();
    EXPECT_EQ(start.horizontal, 1.0);
    EXPECT_EQ(start.vertical, 1.0);
    EXPECT_EQ(start.thickness, 0.5);
    double t = 0;
    EXPECT_FALSE(picture.GetSliceThickness(t));
    EXPECT_EQ(t, 0.5);
    // The members are horizontal, vertical and thickness in that order, so 0.2 goes to the column
    // spacing and 0.3 to the row spacing.
    picture.ApplySpacingSetup({0.2, 0.3, 4.0});
    EXPECT_EQ(picture.m_dPixelSpacingColumn, 0.2);
    EXPECT_EQ(picture.m_dPixelSpacingRow, 0.3);
    // The return value stays false after the edit, yet the output now carries the 4.0 applied to
    // the document.
    EXPECT_FALSE(picture.GetSliceThickness(t));
    EXPECT_EQ(t, 4.0);
}

}  // namespace
