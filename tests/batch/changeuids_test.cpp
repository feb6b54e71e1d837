// Change UIDs on a three-file series written by pydicom: numbered SOP Instance UIDs, one new
// study and series UID in every file and the common header, the file meta UID only where the
// header has one; the written copies checked by pydicom and dciodvfy.
#include "batch/changeuids.h"

#include "app/base/commandregistry.h"
#include "app/base/shellcommands.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "media/dicomdir.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/uishell.h"

#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <memory>

namespace {

using vltest::ModalDriver;

// Three files of one study and one series, differing in SOP Instance UID and instance number. File
// names run against the instance numbers: n = 0 writes instance 1 to IMG3.dcm and n = 2 writes
// instance 3 to IMG1.dcm, so name order and instance order disagree. The pixels are an 8 by 8 ramp
// of 16-bit values from 0 to 63.
const char* kSeriesWriter = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
for n in range(3):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.7.%d' % (n + 1)
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.StudyDate = '20240102'; ds.StudyTime = '101010'; ds.AccessionNumber = 'A1'; ds.StudyID = '7'
    ds.Modality = 'OT'; ds.ConversionType = 'WSD'
    ds.PatientName = 'Doe^Jane'; ds.PatientID = 'P1'; ds.PatientBirthDate = '19700101'; ds.PatientSex = 'F'
    ds.ReferringPhysicianName = ''
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.7.100'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.7.200'
    ds.SeriesNumber = 1; ds.InstanceNumber = n + 1; ds.PatientOrientation = ''
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = ds.Columns = 8
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 16, 15, 0
    ds.PixelData = np.arange(64, dtype=np.uint16).tobytes()
    ds.save_as(os.path.join(sys.argv[1], 'IMG%d.dcm' % (3 - n)), write_like_original=False)
)PY";

// A null header, a missing element and an empty value all come back as an empty string, so callers
// cannot tell them apart here. DICOM pads UIDs of odd length with a NUL, which is removed so that
// values compare equal to unpadded text.
QString Text(const CDicomHeader* h, uint16_t g, uint16_t e)
{
    const CDicomTag* t = h ? h->FindTag(g, e) : nullptr;
    return t ? QString::fromLatin1(t->GetValueByteArray()).remove(QChar('\0')).trimmed() : QString();
}

// Asks for the command's state through the document's own update handler, without running the
// command.
bool Enabled(CVarloDICOMDoc& doc)
{
    MCCmdUI ui(vlshell::kCmdChangeUIDs);
    doc.Commands().OnUpdateCommand(ui);
    return ui.m_bEnabled;
}

// Collects messages in lists where a real shell would show a box, so a test neither blocks on a
// message nor misses one. The two lists keep information and errors apart.
struct RecordingShell : MCUiShell {
    void ShowInformation(QWidget*, const QString& text) override { information << text; }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    QStringList information, errors;
};

// The dialog's answer: the boxes to clear (by id), then OK or Cancel.
std::function<void(QWidget*)> Answer(QStringList clear, bool ok)
{
    // Captured by value, since the lambda runs after Answer has returned, when the modal dialog is
    // up.
    return [clear, ok](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Change UIDs"));
        // Checked before any click: the dialog must open with the three boxes ticked, also on a
        // second run in the same test. Clicking a box in the clear list therefore always unticks
        // it.
        for (const char* id : {"1725", "1726", "1727"})
            EXPECT_TRUE(w->findChild<QCheckBox*>(QString::fromLatin1(id))->isChecked()) << id;
        for (const QString& id : clear) QTest::mouseClick(w->findChild<QCheckBox*>(id), Qt::LeftButton);
        // Has to be the last step, because this click closes the dialog.
        QTest::mouseClick(w->findChild<QPushButton*>(ok ? QStringLiteral("1") : QStringLiteral("2")), Qt::LeftButton);
    };
}

// The UIDs of one header: (0002,0003), (0008,0018), (0020,000D), (0020,000E).
QStringList UIDs(const CDicomHeader* h)
{
    // The order matters to the tests: mid(0, 3) stands for the file meta, instance and study UIDs,
    // and index 3 for the series UID.
    return {Text(h, 0x0002, 0x0003), Text(h, 0x0008, 0x0018), Text(h, 0x0020, 0x000D), Text(h, 0x0020, 0x000E)};
}

class ChangeUIDs : public testing::Test {
protected:
    void SetUp() override
    {
        // Registration comes before the document is created, and the recording shell is in place
        // before anything can report a message. TearDown also runs when a requirement below ends
        // SetUp early, so it must cope with doc still being null.
        VLRegisterChangeUIDsCommand();
        SetUiShell(&shell);
        VL_REQUIRE_PYDICOM();
        const vltest::ToolResult r = vltest::RunPython(kSeriesWriter, {dir.path()});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        CDicomDir model;
        ASSERT_TRUE(model.ScanFolder(dir.path(), false, QString(), false));
        doc = new CVarloDICOMDoc;
        ASSERT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, false), 1);
        // The tests index files 0 to 2 and read the common header without further checks, so SetUp
        // stops here if either is not as expected.
        ASSERT_EQ(doc->m_ImageSet.m_FileHeaders.size(), 3u);
        ASSERT_NE(doc->m_ImageSet.m_pCommonHeader, nullptr);
    }
    void TearDown() override
    {
        // The shell is a member of the fixture and is destroyed with it, so the global pointer is
        // cleared first.
        SetUiShell(nullptr);
        // Delivers pending deleteLater() calls before the document goes. If one of them destroys
        // the document, the QPointer turns null and the delete below does nothing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete doc.data();
    }
    CDicomFile* File(int i) { return doc->m_ImageSet.m_FileHeaders[size_t(i)]; }
    // Each file of the document written as the document's copies are; the paths written.
    QStringList SaveCopies(const QString& prefix)
    {
        QStringList paths;
        for (int i = 0; i < 3; ++i) {
            // The caller owns what BuildDicomFile returns; the unique_ptr frees it even when
            // saving fails.
            std::unique_ptr<CDicomFile> copy(doc->BuildDicomFile(uint32_t(i), false));
            const QString path = dir.file(QStringLiteral("%1%2.dcm").arg(prefix).arg(i));
            if (copy && copy->SaveAs(path))
                paths << path;
        }
        // A copy that could not be built or saved is left out of the list, which shifts later
        // entries. This check reports it but still returns, so a caller that indexes the list has
        // to check the size itself.
        EXPECT_EQ(paths.size(), 3);
        return paths;
    }
    void Run(std::function<void(QWidget*)> answer)
    {
        // The driver must exist before the command is sent: OnCommand does not return until the
        // modal dialog has been answered. Done() then confirms that the answer was used, so a
        // command that opened no dialog cannot pass.
        ModalDriver driver({std::move(answer)});
        ASSERT_TRUE(doc->Commands().OnCommand(vlshell::kCmdChangeUIDs));
        EXPECT_TRUE(driver.Done());
    }

    vltest::ScratchDir dir;
    RecordingShell shell;
    QPointer<CVarloDICOMDoc> doc;
};

TEST_F(ChangeUIDs, ASeriesGetsNumberedInstancesAndOneNewStudyAndSeries)
{
    // A header without a file meta UID must not get one.
    ASSERT_TRUE(File(1)->DeleteTag(0x0002, 0x0003));
    // The copies before the change are what dciodvfy's findings are compared with.
    const QStringList sources = SaveCopies(QStringLiteral("before"));
    // Remembered for comparison after the run, since the common header is expected to keep this
    // one UID.
    const QString commonSop = Text(doc->m_ImageSet.m_pCommonHeader, 0x0008, 0x0018);
    EXPECT_TRUE(Enabled(*doc));
    EXPECT_FALSE(doc->IsModified());
    Run(Answer({}, true));
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(shell.information.isEmpty() && shell.errors.isEmpty());

    // The numbering starts at 1, so the first file's UID is the series base plus ".1". Dropping
    // the last two characters gives the base: a UID ending in "4.99.1" leaves "4.99", from which
    // the loop below builds ".1", ".2" and ".3".
    const QString sop1 = Text(File(0), 0x0008, 0x0018);
    ASSERT_TRUE(sop1.endsWith(QStringLiteral(".1"))) << sop1.toStdString();
    const QString base = sop1.chopped(2);
    EXPECT_TRUE(base.startsWith(QStringLiteral("1.2.276.0.7230010.3.1.4."))) << base.toStdString();
    const QString study = Text(File(0), 0x0020, 0x000D);
    const QString series = Text(File(0), 0x0020, 0x000E);
    EXPECT_TRUE(study.startsWith(QStringLiteral("1.2.276.0.7230010.3.1.2."))) << study.toStdString();
    EXPECT_TRUE(series.startsWith(QStringLiteral("1.2.276.0.7230010.3.1.3."))) << series.toStdString();
    for (int i = 0; i < 3; ++i) {
        const QString sop = base + '.' + QString::number(i + 1);
        // File 1 lost its file meta UID at the start, so its first entry must still be empty. In
        // the other two the file meta UID has to equal the SOP Instance UID. Study and series are
        // the values read from file 0, which proves that they are shared.
        EXPECT_EQ(UIDs(File(i)), (QStringList{i == 1 ? QString() : sop, sop, study, series})) << i;
    }
    // The common header takes the study and series, and keeps its SOP Instance UID.
    EXPECT_EQ(Text(doc->m_ImageSet.m_pCommonHeader, 0x0020, 0x000D), study);
    EXPECT_EQ(Text(doc->m_ImageSet.m_pCommonHeader, 0x0020, 0x000E), series);
    EXPECT_EQ(Text(doc->m_ImageSet.m_pCommonHeader, 0x0008, 0x0018), commonSop);

    // Written out, pydicom reads the same UIDs, each valid and at most 64 characters, and
    // dciodvfy finds nothing new against the source files.
    const QStringList saved = SaveCopies(QStringLiteral("after"));
    // Fatal, because the list is indexed below.
    ASSERT_EQ(saved.size(), 3);
    // Prints one line per file in argument order, with "-" for a header that has no file meta UID.
    // The pattern refuses empty components and leading zeros: "1.0.2" passes, "1.02" does not.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import re, sys, pydicom
valid = re.compile(r'^(0|[1-9][0-9]*)(\.(0|[1-9][0-9]*))*$')
for p in sys.argv[1:]:
    d = pydicom.dcmread(p)
    meta = d.file_meta.get('MediaStorageSOPInstanceUID', '-')
    for u in (d.SOPInstanceUID, d.StudyInstanceUID, d.SeriesInstanceUID) + ((meta,) if meta != '-' else ()):
        assert valid.match(u) and len(u) <= 64, (p, u)
    print(meta, d.SOPInstanceUID, d.StudyInstanceUID, d.SeriesInstanceUID)
)PY", saved);
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList expected;
    for (int i = 0; i < 3; ++i) {
        const QString sop = base + '.' + QString::number(i + 1);
        expected << QStringLiteral("%1 %2 %3 %4").arg(i == 1 ? QStringLiteral("-") : sop, sop, study, series);
    }
    EXPECT_EQ(QString::fromLatin1(r.out).split('\n', Qt::SkipEmptyParts), expected);
    // In CI the block is entered even if the tool is not found, so the comparison is not quietly
    // passed over there. Each copy is compared with the one saved from the same file before the
    // change, so findings that were already present do not count.
    if (vltest::HaveTool(QStringLiteral("dciodvfy")) || vltest::InCI()) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(vltest::NewDciodvfyErrors(saved[i], sources[i]).join(u'\n').toStdString(), "") << i;
    }

    // A second run generates other UIDs.
    Run(Answer({}, true));
    // Both values end in ".1", so a difference here means that the base itself is new.
    EXPECT_NE(Text(File(0), 0x0008, 0x0018), sop1);
    EXPECT_NE(Text(File(2), 0x0020, 0x000D), study);
    EXPECT_NE(Text(File(2), 0x0020, 0x000E), series);
}

TEST_F(ChangeUIDs, OnlySeriesChangesOnlyTheSeries)
{
    const QStringList before = UIDs(File(2));
    // Clearing 1725 and 1726 leaves 1727, the series box, ticked.
    Run(Answer({"1725", "1726"}, true));
    const QStringList after = UIDs(File(2));
    EXPECT_EQ(after.mid(0, 3), before.mid(0, 3));
    EXPECT_NE(after[3], before[3]);
    // The common header must follow the files even when a single kind of UID is changed.
    EXPECT_EQ(Text(doc->m_ImageSet.m_pCommonHeader, 0x0020, 0x000E), after[3]);
}

TEST_F(ChangeUIDs, CancelAndNothingTickedChangeNothing)
{
    const QStringList before = UIDs(File(0)) + UIDs(doc->m_ImageSet.m_pCommonHeader);
    // Cancel is silent, while OK with nothing ticked gives a message; both must leave the UIDs and
    // the modified flag alone. The UIDs are compared once, after both runs.
    Run(Answer({}, false));
    EXPECT_TRUE(shell.information.isEmpty());
    Run(Answer({"1725", "1726", "1727"}, true));
    EXPECT_EQ(shell.information, QStringList{"Nothing to do    "});
    EXPECT_EQ(UIDs(File(0)) + UIDs(doc->m_ImageSet.m_pCommonHeader), before);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(ChangeUIDs, DisabledForALocalStoreDocumentAndWithoutDicomData)
{
    // The flag is set on a loaded document that would otherwise have the command enabled, so the
    // flag alone makes the difference.
    doc->m_bFromLocalStore = true;
    EXPECT_FALSE(Enabled(*doc));
    // A document that never loaded a series covers the other condition. The fixture does not know
    // it, so the test deletes it itself.
    QPointer<CVarloDICOMDoc> empty = new CVarloDICOMDoc;
    EXPECT_FALSE(Enabled(*empty));
    delete empty.data();
}

}  // namespace
