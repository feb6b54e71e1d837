// Header text files of a series written by pydicom: byte-order mark and UTF-16LE lines checked
// against dcmdump's element list, the numbered names, dotted names, a read-only file replaced,
// the OK/Cancel question on a failure, and the command with its remembered folder.
#include "export/headertext.h"

#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "export/frameexport.h"
#include "media/dicomdir.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <memory>

namespace {

// argv: folder. in/IM1..IM3: a series with a UTF-8 character set and a sequence; one.dcm alone.
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
os.makedirs(os.path.join(folder, 'in'))
def make(i, charset):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = '1.2.826.0.1.3680043.8.498.58.%d' % i
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    if charset: ds.SpecificCharacterSet = 'ISO_IR 192'
    ds.PatientName = 'S\u00f8ren^Head' if charset else 'Head^Text'; ds.PatientID = 'H1'
    ds.StudyInstanceUID = '1.2.826.0.1.3680043.8.498.58.100'
    ds.SeriesInstanceUID = '1.2.826.0.1.3680043.8.498.58.200'; ds.SeriesNumber = 1; ds.InstanceNumber = i
    ds.Modality = 'OT'
    item = Dataset(); item.ReferencedSOPInstanceUID = '1.2.3.%d' % i; item.ReferencedFrameNumber = '1'
    ds.ReferencedImageSequence = Sequence([item])
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 8; ds.Columns = 8; ds.BitsAllocated = 16; ds.BitsStored = 16; ds.HighBit = 15
    ds.PixelRepresentation = 0; ds.PixelData = (np.arange(64) + i).astype(np.uint16).tobytes()
    return ds
for i in range(1, 4):
    make(i, True).save_as(os.path.join(folder, 'in', 'IM%d' % i), write_like_original=False)
make(9, False).save_as(os.path.join(folder, 'one.dcm'), write_like_original=False)
)PY";

// argv: text file, DICOM file. The file is FF FE and UTF-16LE lines ending in CR LF, one per
// element of dcmdump's list (items, delimiters and pixel data left out) with its tag, depth, VR and length,
// and the text values pydicom reads.
const char* kCheckText = R"PY(
import sys, re, subprocess, pydicom
raw = open(sys.argv[1], 'rb').read()
assert raw[:2] == b'\xff\xfe', raw[:2]
text = raw[2:].decode('utf-16-le')
assert text.endswith('\r\n') and '\n' not in text.replace('\r\n', ''), 'line ends'
ours = []
for l in text.split('\r\n')[:-1]:
    m = re.match(r'^(\t*)\(([0-9A-F]{4}),([0-9A-F]{4})\)\t.*\tVR: (\w\w)\tLength: (\w+)\t (.*)$', l)
    assert m, l
    ours.append((len(m.group(1)), m.group(2) + m.group(3), m.group(4), m.group(5), m.group(6)))
dump = subprocess.run(['dcmdump', '-q', sys.argv[2]], capture_output=True, text=True, check=True).stdout
theirs = []
for l in dump.splitlines():
    m = re.match(r'^( *)\(([0-9a-f]{4}),([0-9a-f]{4})\) (\w\w) .*#\s*(\S+),', l)
    # The data set in memory holds the frames decoded, without a pixel data element.
    if not m or m.group(2) in ('fffe', '7fe0'): continue
    theirs.append((len(m.group(1)) // 4, (m.group(2) + m.group(3)).upper(), m.group(4),
                   'FFFFFFFF' if m.group(5) == 'u/l' else m.group(5)))
assert [o[:4] for o in ours] == theirs, (ours, theirs)
ds = pydicom.dcmread(sys.argv[2])
values = {o[1]: o[4] for o in ours if o[0] == 0}
for kw in ('PatientName', 'PatientID', 'SOPInstanceUID', 'Modality'):
    tag = '%08X' % ds.data_element(kw).tag
    assert values[tag].startswith('Value: ') and values[tag][7:].strip(' \x00') == str(ds.data_element(kw).value), (kw, values[tag])
print(len(ours))
)PY";

// The Python script behind Script() makes the input files, which the tests reach through the
// static s_dir. googletest builds a new fixture object for each test, so m_dir starts afresh each
// time and a listing of it shows what that one test wrote.
class HeaderText : public vltest::PythonFixtureSuite<HeaderText> {
public:
    static const char* Script() { return kFixtures; }

protected:
    void SetUp() override
    {
        // The base goes first because FixturesMissing() is asked right after it. The early return
        // ends SetUp alone, which is why the test bodies ask the same question again before they
        // open a fixture.
        vltest::PythonFixtureSuite<HeaderText>::SetUp();
        if (FixturesMissing())
            return;
        // Each test gets its own profile, so a folder remembered by the command cannot carry over
        // to another test. The file listings below do not expect profile.ini, so nothing may have
        // saved it by the time they are taken.
        AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini")));
        VLRegisterExportCommands();
    }
    static QString Fixture(const QString& name) { return s_dir->file(name); }
    std::unique_ptr<CVarloDICOMDoc> OpenSeries()
    {
        // Checks here are EXPECT and not ASSERT because a fatal googletest assertion needs a
        // function returning void. The model is local and gone on return, while the document lives
        // on with the caller.
        CDicomDir model;
        EXPECT_TRUE(model.ScanFolder(Fixture("in"), false, QString(), false));
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_EQ(doc->LoadSeries(model, 0, 0, 0, nullptr, true), 1);
        return doc;
    }
    // Copies pointers, turning each CDicomFile pointer into one to its CDicomHeader base. The
    // document still owns the headers, so the result must not outlive it.
    static std::vector<const CDicomHeader*> Headers(const CVarloDICOMDoc& doc)
    {
        const auto& files = doc.m_ImageSet.m_FileHeaders;
        return {files.begin(), files.end()};
    }
    // Returns the script's error output instead of a bool, so a failing EXPECT_EQ prints the
    // Python assertion that did not hold. The element count the script prints on success is not
    // used.
    std::string Check(const QString& text, const QString& dcm)
    {
        const vltest::ToolResult r = vltest::RunPython(kCheckText, {text, dcm});
        return r.exitCode == 0 ? "ok" : r.err.toStdString();
    }
    vltest::ScratchDir m_dir;
};

TEST(HeaderTextNames, BaseOfTheChosenPath)
{
    // Up to two dotted endings are cut: "a.b.c.txt" loses ".c.txt" and leaves "a.b", while "s.txt"
    // has one to lose. A name without a dot stays as it is, and so does ".txt", where cutting
    // would leave an empty name.
    const struct {
        const char* chosen;
        const char* base;
    } cases[] = {{"/o/a.b.c.txt", "a.b"}, {"/o/s.txt", "s"}, {"/o/report", "report"},
                 {"/o/ct.scan.x.txt", "ct.scan"}, {"/o/.txt", ".txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(ChosenBaseName(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.base)) << c.chosen;
}

TEST_F(HeaderText, SeriesFilesAreNumberedAndMatchDcmdump)
{
    VL_REQUIRE_TOOL("dcmdump");
    if (FixturesMissing())
        return;
    auto doc = OpenSeries();
    ASSERT_EQ(doc->m_ImageSet.m_FileHeaders.size(), 3u);
    // Counts calls of the failure callback, which must stay at 0 when each file can be written.
    int asked = 0;
    EXPECT_EQ(ExportHeaderTextFiles(Headers(*doc), m_dir.path() + "/", "s", [&] {
                  ++asked;
                  return true;
              }),
              3);
    EXPECT_EQ(asked, 0);
    // Comparing the whole set also catches surplus files. The parentheses keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()), (QSet<QString>{"s_0001.txt", "s_0002.txt", "s_0003.txt"}));
    for (int i = 0; i < 3; ++i) {
        const CDicomFile* h = doc->m_ImageSet.m_FileHeaders[size_t(i)];
        // Index 0 is padded to s_0001.txt. Each text is checked against the path of the header at
        // the same index, and the SOP Instance UIDs differ between the files, so a swapped order
        // would fail.
        EXPECT_EQ(Check(m_dir.file(QStringLiteral("s_%1.txt").arg(i + 1, 4, 10, QLatin1Char('0'))), h->GetFilePath()),
                  "ok");
    }
}

TEST_F(HeaderText, OneFileTakesTheDottedStemAndReplacesAReadOnlyFile)
{
    VL_REQUIRE_TOOL("dcmdump");
    if (FixturesMissing())
        return;
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(Fixture("one.dcm")));
    // The old content and the read-only permission are both in the way: the export has to put a
    // new file in place of this one, and Check would fail on leftover bytes.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("a_b.txt"), "old"));
    QFile::setPermissions(m_dir.file("a_b.txt"), QFile::ReadOwner);
    // "a.b.c.txt" gives the base "a.b", and the replacement makes it "a_b". With a single header
    // no number is added, so the result is a_b.txt and not a_b_0001.txt.
    EXPECT_EQ(ExportHeaderTextFiles(Headers(doc), m_dir.path() + "/", ChosenBaseName(m_dir.file("a.b.c.txt")).replace('.', '_'),
                                    [] { return true; }),
              1);
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()), QSet<QString>{"a_b.txt"});
    EXPECT_EQ(Check(m_dir.file("a_b.txt"), Fixture("one.dcm")), "ok");
}

TEST_F(HeaderText, CancelAtTheFailureStopsAndOkGoesOn)
{
    if (FixturesMissing())
        return;
    auto doc = OpenSeries();
    // A skipped file keeps its number; an unwritable folder asks at each file until Cancel.
    std::vector<const CDicomHeader*> headers = Headers(*doc);
    // A null header is passed over without a file, but its slot still counts: the return value is
    // 2 and the names are x_0001.txt and x_0003.txt.
    headers[1] = nullptr;
    EXPECT_EQ(ExportHeaderTextFiles(headers, m_dir.path() + "/", "x", [] { return true; }), 2);
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()), (QSet<QString>{"x_0001.txt", "x_0003.txt"}));
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("plain"), "x"));
    // False from the callback ends the export after the first failure, so it is asked once; true
    // carries on through the three headers and is asked three times. Nothing is written either
    // way, hence 0.
    for (const bool goOn : {false, true}) {
        int asked = 0;
        EXPECT_EQ(ExportHeaderTextFiles(Headers(*doc), m_dir.file("plain/"), "y", [&] {
                      ++asked;
                      return goOn;
                  }),
                  0);
        EXPECT_EQ(asked, goOn ? 3 : 1);
    }
}

TEST_F(HeaderText, CommandRemembersTheFolderAndShowsTheQuestionOnFailure)
{
    if (FixturesMissing())
        return;
    auto doc = OpenSeries();
    // Builds the handler for one file dialog. The path is captured by value because the handler
    // runs later, when the dialog is up and the argument of choose is gone.
    const auto choose = [](const QString& path) {
        return [path](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            vltest::TypeIntoFileDialog(dialog, path);
            // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
            // the cast still reaches the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    ASSERT_TRUE(QDir().mkpath(m_dir.file("out")));
    {
        // The driver has to exist before OnCommand, which does not return until its modal dialog
        // is closed.
        vltest::ModalDriver driver({choose(m_dir.file("out/ct.scan.x.txt"))});
        EXPECT_TRUE(doc->Commands().OnCommand(33869));
        EXPECT_TRUE(driver.Done());
    }
    // "ct.scan.x.txt" is cut to "ct.scan", and the command turns the remaining dot into an
    // underscore before it adds the numbers.
    EXPECT_EQ(vltest::FilesBelow(m_dir.file("out")),
              (QSet<QString>{"ct_scan_0001.txt", "ct_scan_0002.txt", "ct_scan_0003.txt"}));
    // The folder is stored with its trailing slash, under this key of the "Settings" section.
    EXPECT_EQ(AppShell().GetProfile().GetProfileString("Settings", "PNG Export Directory"), m_dir.file("out/"));

    // Every target is a folder, so no file can be written: the error box with OK and Cancel;
    // its default OK goes on to the next.
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(QDir().mkpath(m_dir.file(QStringLiteral("out/new_%1.txt").arg(i, 4, 10, QLatin1Char('0')))));
    // Set up ahead of the command because the boxes appear while OnCommand is still running.
    vltest::MessageBoxAnswerer boxes;
    {
        vltest::ModalDriver driver({choose(m_dir.file("out/new.txt"))});
        EXPECT_TRUE(doc->Commands().OnCommand(33869));
    }
    // Three equal texts prove that the export went on after each failure. The trailing blanks are
    // part of the message and are compared too.
    EXPECT_EQ(boxes.texts, QStringList(3, "I cannot create file!    "));
    EXPECT_EQ(boxes.icons, QList<QMessageBox::Icon>(3, QMessageBox::Critical));
}

}  // namespace
