// The HTML report over files written by pydicom: the page parsed by Python's html.parser
// against pydicom's values and dcmdump's element list, its pictures opened by PIL, the
// numbering of the frame files, a golden page, escaped names, a page that cannot be written,
// the anonymized report (page and pictures) against a copy blanked by pydicom, and the command.
#include "export/htmlreport.h"

#include "app/base/appmessages.h"
#include "app/base/appshell.h"
#include "app/base/profile.h"
#include "batch/anoncommands.h"
#include "batch/anonprompt.h"
#include "dicom/dicomfile.h"
#include "document/varlodicomdoc.h"
#include "export/exportcommands.h"
#include "export/savedialog.h"
#include "support/pythonsuite.h"
#include "support/qtapptest.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <memory>

namespace {

// argv: folder. report.dcm: 3 frames 8-bit 160 x 120 with a UTF-8 character set and a sequence
// holding a person name; blanked.dcm: the same with the values the default Anonymizing Options
// select set to blanks; tiny.dcm: one 4 x 4 frame of fixed UIDs and an empty name; burned.dcm:
// the same saying Burned In Annotation YES.
const char* kFixtures = R"PY(
import sys, os, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian
folder = sys.argv[1]
SELECTED = ['PatientName', 'PatientID', 'PatientBirthDate', 'PatientSex', 'StudyID', 'StudyDescription',
            'InstitutionName', 'ReferringPhysicianName', 'SeriesDescription']
def base(uid):
    ds = Dataset(); ds.file_meta = FileMetaDataset()
    ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
    ds.file_meta.MediaStorageSOPInstanceUID = uid
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = uid
    ds.Modality = 'OT'
    ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7; ds.PixelRepresentation = 0
    return ds
def report(blank):
    ds = base('1.2.826.0.1.3680043.8.498.57.1')
    ds.SpecificCharacterSet = 'ISO_IR 192'
    ds.PatientName = 'L\u00e9e^Ann'; ds.PatientID = 'P7734'; ds.PatientBirthDate = '19700101'
    ds.PatientSex = 'F'; ds.StudyID = 'S77'; ds.StudyDate = '20240102'
    ds.StudyDescription = 'Knie \u00dcbersicht'; ds.InstitutionName = 'Halvenrud Klinik'
    ds.ReferringPhysicianName = 'Who^Doc'; ds.SeriesDescription = 'Axial T1'
    item = Dataset(); item.PatientName = 'L\u00e9e^Ann'
    item.ReferencedSOPInstanceUID = '1.2.826.0.1.3680043.8.498.57.9'
    ds.ReferencedImageSequence = Sequence([item])
    ds['ReferencedImageSequence'].is_undefined_length = True
    ds.Rows = 120; ds.Columns = 160; ds.NumberOfFrames = 3
    y, x = np.mgrid[0:120, 0:160]
    ds.PixelData = np.stack([(x // 2 + 40 * k) % 200 for k in range(3)]).astype(np.uint8).tobytes()
    if blank:
        for kw in SELECTED: setattr(ds, kw, '')
        item.PatientName = ''
    return ds
report(False).save_as(os.path.join(folder, 'report.dcm'), write_like_original=False)
report(True).save_as(os.path.join(folder, 'blanked.dcm'), write_like_original=False)
ds = base('1.2.826.0.1.3680043.8.498.57.2')
ds.file_meta.ImplementationClassUID = '1.2.826.0.1.3680043.8.498.57.0'
ds.file_meta.ImplementationVersionName = 'VLTEST'
ds.PatientName = ''; ds.StudyID = '12'; ds.StudyDate = '20240102'
item = Dataset(); item.CodeValue = 'A<1'
ds.ProcedureCodeSequence = Sequence([item])
ds['ProcedureCodeSequence'].is_undefined_length = True
ds.Rows = 4; ds.Columns = 4; ds.PixelData = bytes(range(16))
ds.save_as(os.path.join(folder, 'tiny.dcm'), write_like_original=False)
ds.BurnedInAnnotation = 'YES'
ds.save_as(os.path.join(folder, 'burned.dcm'), write_like_original=False)
)PY";

// argv: page, DICOM file, frame width, frame height, anonymized (0/1). Checks the page against
// pydicom and dcmdump (its top-level elements but the pixel data); prints what differs and exits non-zero.
const char* kCheckPage = R"PY(
import sys, os, re, html, subprocess, pydicom
from html.parser import HTMLParser
from PIL import Image
SELECTED = ['PatientName', 'PatientID', 'PatientBirthDate', 'PatientSex', 'StudyID', 'StudyDescription',
            'InstitutionName', 'ReferringPhysicianName', 'SeriesDescription']
page, dcm, w, h, anon = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == '1'
raw = open(page, 'rb').read()
assert b'\n' not in raw.replace(b'\r\n', b''), 'a line break that is not CR LF'
assert b'\r' not in raw.replace(b'\r\n', b''), 'a lone CR'
class P(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.tables, self.row, self.cell, self.font, self.fonttext, self.imgs = [], None, None, 0, '', []
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'table': self.tables.append([])
        elif tag == 'tr': self.row = [a.get('bgcolor'), []]; self.tables[-1].append(self.row)
        elif tag == 'td': self.cell = ''
        elif tag == 'font' and a.get('size') == '+1': self.font = 1
        elif tag == 'img': self.imgs.append(a['src'])
    def handle_endtag(self, tag):
        if tag == 'td': self.row[1].append(html.unescape(self.cell)); self.cell = None
        elif tag == 'font': self.font = 0
    def text(self, t):
        if self.cell is not None: self.cell += t
        elif self.font: self.fonttext += t
    def handle_data(self, d): self.text(d)
    def handle_entityref(self, n): self.text('&' + n)
    def handle_charref(self, n): self.text('&#' + n)
p = P(); p.feed(raw.decode('utf-8')); p.close()
ds = pydicom.dcmread(dcm)
lines = [html.unescape(l) for l in p.fonttext.replace('\r', '').split('\n') if l]
def shown(v):
    v = str(v).strip()
    return v if v else '\xa0'
want = ['Patient Name: ' + shown('' if anon else ds.PatientName), 'Study ID: ' + shown('' if anon else ds.StudyID),
        'Study Date: ' + shown(ds.StudyDate)]
assert lines == want, (lines, want)
dump = subprocess.run(['dcmdump', '-q', dcm], capture_output=True, text=True, check=True).stdout
top = []
for l in dump.splitlines():
    m = re.match(r'^\(([0-9a-f]{4}),([0-9a-f]{4})\) (\w\w) .*#\s*(\S+),', l)
    # Delimiters are dcmdump's; the data set in memory holds its frames decoded, without a
    # pixel data element.
    if m and m.group(1) not in ('fffe', '7fe0'): top.append((m.group(1).upper() + ',' + m.group(2).upper(), m.group(3), m.group(4)))
tags = p.tables[0][1:]
assert p.tables[0][0][1] == ['Group, Element', 'Tag Description', 'VR', 'Length', 'Value'], p.tables[0][0]
got = [(r[1][0], r[1][2]) for r in tags]
assert got == [(t, vr) for t, vr, _ in top], (got, top)
for i, (row, (tag, vr, length)) in enumerate(zip(tags, top)):
    assert row[0] == ('#e8e8e8' if i % 2 == 0 else '#c8ffd2'), (i, row[0])
    g, e = int(tag[:4], 16), int(tag[5:], 16)
    elem = (ds.file_meta if g == 2 else ds)[g, e]
    blanked = anon and elem.keyword in SELECTED   # the row shows the copy: one blank
    assert row[1][3] == ('2' if blanked else 'FFFFFFFF' if length == 'u/l' else length), (tag, row[1][3], length)
    if vr == 'SQ': continue
    if vr in ('PN', 'LO', 'SH', 'CS', 'DA', 'UI', 'ST', 'IS', 'DS') and elem.VM == 1:
        value = '' if blanked else str(elem.value)
        assert row[1][4].strip(' \x00\xa0') == value.strip(), (tag, row[1][4], value)
folder = os.path.dirname(page)
for src in p.imgs:
    assert '\\' not in src, src
    im = Image.open(os.path.join(folder, src)); im.load()
    assert im.size == (w, h), (src, im.size)
print(len(p.imgs))
)PY";

// What libxml2's HTML parser finds wrong in a page: empty when it parses cleanly.
std::string LintHtml(const QString& page)
{
    // With exit code 0 the parser's complaints on the error stream are the result, so a clean page
    // gives an empty string. A failed run gets an "exit" prefix, so it cannot pass for clean even
    // when nothing was printed.
    const vltest::ToolResult r = vltest::RunTool("xmllint", {"--html", "--noout", page});
    return r.exitCode == 0 ? r.err.toStdString() : "exit " + std::to_string(r.exitCode) + ": " + r.err.toStdString();
}

// Suite for the report export. The static s_dir holds the script's DICOM files, m_dir takes one
// test's output, and m_messages and m_icons record what would otherwise be shown to the user. A
// typical test goes from Open through Render and the export to CheckPage.
class HtmlReport : public vltest::PythonFixtureSuite<HtmlReport> {
public:
    static const char* Script() { return kFixtures; }

protected:
    void SetUp() override
    {
        // Must come before FixturesMissing() is asked. When fixtures are missing the rest of the
        // set-up is left out, and the test bodies return early on the same question.
        vltest::PythonFixtureSuite<HtmlReport>::SetUp();
        if (FixturesMissing())
            return;
        // A profile per test keeps settings written by one test, such as the anonymizing switches,
        // away from the next.
        AppShell().UseProfile(std::make_unique<MCProfile>(m_dir.file("profile.ini")));
        VLRegisterExportCommands();
        VLRegisterAnonymizeCommands();
        // Messages are collected in place of being shown, so a failing export can be checked for
        // its text and icon. The handler holds a pointer to this fixture, which ties its life to
        // that of the test.
        VLSetMessageHandler([this](const QString& text, MCMessageIcon icon) {
            m_messages << text;
            m_icons << icon;
        });
        // The anonymizing test needs the corner texts drawn into the pictures: without them the
        // plain and the blanked pictures would look the same and its second limit could not be
        // met.
        AppShell().m_bShowAnnotations = true;
    }
    // An empty handler replaces the one that captured this, so no later message can reach a
    // destroyed fixture. googletest calls it after a SetUp that returned early as well.
    void TearDown() override { VLSetMessageHandler({}); }
    static QString Fixture(const char* name) { return s_dir->file(QLatin1String(name)); }
    // A failed open is reported by EXPECT, since ASSERT cannot be used in a function that returns
    // a value; the caller gets the document in either case.
    std::unique_ptr<CVarloDICOMDoc> Open(const char* name)
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        EXPECT_TRUE(doc->OnOpenDocument(Fixture(name)));
        return doc;
    }
    // Gives one image per frame of the document, with the vector index equal to the frame index.
    // The exporter receives finished pictures, so whether their corner texts are anonymized is
    // settled here and not by the flag given to ExportHtmlReport.
    static std::vector<QImage> Render(CVarloDICOMDoc& doc, bool anonymize)
    {
        std::vector<QImage> frames(doc.m_ImageSet.GetFrameCount());
        for (uint32_t n = 0; n < frames.size(); ++n)
            frames[n] = RenderFrameForExport(doc, n, anonymize);
        return frames;
    }
    // On success the result is the number of pictures the script found and opened, so comparing
    // with "3" checks the page and the picture count at once. On failure it is the Python error.
    // For an anonymized page, dcm still names the original file, and the script itself expects
    // blanks for the selected elements.
    std::string CheckPage(const QString& page, const char* dcm, int w, int h, bool anonymized)
    {
        const vltest::ToolResult r =
            vltest::RunPython(kCheckPage, {page, Fixture(dcm), QString::number(w), QString::number(h),
                                           anonymized ? "1" : "0"});
        return r.exitCode == 0 ? r.out.trimmed().toStdString() : "failed: " + r.err.toStdString();
    }
    vltest::ScratchDir m_dir;
    QStringList m_messages;
    QList<MCMessageIcon> m_icons;
};

TEST_F(HtmlReport, PageAgreesWithPydicomAndDcmdumpAndItsPicturesOpenInPil)
{
    VL_REQUIRE_PYTHON("pydicom", "PIL");
    VL_REQUIRE_TOOL("dcmdump");
    VL_REQUIRE_TOOL("xmllint");
    if (FixturesMissing())
        return;
    auto doc = Open("report.dcm");
    const CDicomFile* header = doc->m_ImageSet.m_FileHeaders.at(0);
    // The folder is given without a trailing slash here and with one in the numbering test; both
    // forms have to work.
    ExportHtmlReport(m_dir.path(), "scan", header, Render(*doc, false), true, false, 90);
    EXPECT_EQ(CheckPage(m_dir.file("scan.html"), "report.dcm", 160, 120, false), "3");
    EXPECT_EQ(LintHtml(m_dir.file("scan.html")), "");
    // The script opens the pictures the page names; this pins the names themselves: folder
    // scan_files, then the base name and a four-digit number.
    for (const char* f : {"scan_files/scan_0001.jpg", "scan_files/scan_0002.jpg", "scan_files/scan_0003.jpg"})
        EXPECT_TRUE(QFile::exists(m_dir.file(f))) << f;
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(HtmlReport, FramesAreNumberedBySlotOrInTurn)
{
    if (FixturesMissing())
        return;
    QImage frame(8, 6, QImage::Format_RGB888);
    frame.fill(Qt::gray);
    // The null image in the middle stands for a frame without a picture.
    const std::vector<QImage> filled{frame, QImage(), frame};
    // The result keeps one entry per slot, with 0 where there is no picture. Numbered by slot, the
    // third image stays 3; numbered in turn, it becomes 2 because the empty slot is not counted.
    EXPECT_EQ(HtmlReportFrameNumbers(filled, false), (std::vector<int>{1, 0, 3}));
    EXPECT_EQ(HtmlReportFrameNumbers(filled, true), (std::vector<int>{1, 0, 2}));
    auto doc = Open("tiny.dcm");
    // The first false asks for numbering by slot, so the files are r_0001.jpg and r_0003.jpg with
    // a gap between them.
    ExportHtmlReport(m_dir.path() + "/", "r", doc->m_ImageSet.m_FileHeaders.at(0), filled, false, false, 75);
    EXPECT_EQ(vltest::FilesBelow(m_dir.file("r_files")),
              (QSet<QString>{"r_0001.jpg", "r_0003.jpg"}));
    const QByteArray page = vltest::ReadFileBytes(m_dir.file("r.html"));
    // The page has to use the same numbers as the files on disk, and the empty slot must leave
    // neither a caption nor a link behind.
    EXPECT_TRUE(page.contains("Frame : 0003\r\n</TD>"));
    EXPECT_TRUE(page.contains("<IMG SRC=\"r_files/r_0003.jpg\">"));
    EXPECT_FALSE(page.contains("r_0002"));
    EXPECT_FALSE(page.contains("Frame : 0002"));
    // Reading the picture back shows that the file is a complete image and has kept the size of
    // the frame.
    EXPECT_EQ(QImage(m_dir.file("r_files/r_0003.jpg")).size(), QSize(8, 6));
}

TEST_F(HtmlReport, TinyPageEqualsTheGoldenFile)
{
    if (FixturesMissing())
        return;
    auto doc = Open("tiny.dcm");
    // HtmlReportPage builds the bytes without writing any file, so the numbers {1, 0, 3} need no
    // pictures behind them. The fixture fixes its UIDs and implementation version name, which
    // keeps the page the same from run to run.
    const QByteArray page = HtmlReportPage("tiny", *doc->m_ImageSet.m_FileHeaders.at(0), {1, 0, 3}, false);
    const QByteArray golden = vltest::ReadFileBytes(vltest::SourceDir() + "/tests/export/data/htmlreport_tiny.html");
    // Stops at an empty golden file, before a comparison that would say nothing useful.
    ASSERT_FALSE(golden.isEmpty());
    // Compared as std::string so that googletest can print the differing text.
    EXPECT_EQ(page.toStdString(), golden.toStdString());
    if (page != golden)   // beside the test program, to compare or to take over
        vltest::WriteFileBytes("htmlreport_tiny.actual.html", page);
    // An empty name, a "<" in a value and a name that needs escaping all parse cleanly.
    VL_REQUIRE_TOOL("xmllint");
    // xmllint reads from a path, so the page built in memory is written out first. The tool is
    // asked for this late so that the golden comparison above does not depend on it.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("tiny.html"), page));
    EXPECT_EQ(LintHtml(m_dir.file("tiny.html")), "");
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("named.html"),
                                       HtmlReportPage("a<b>&c", *doc->m_ImageSet.m_FileHeaders.at(0), {1}, false)));
    EXPECT_EQ(LintHtml(m_dir.file("named.html")), "");
}

TEST_F(HtmlReport, NamesAreEscapedAndFailuresLeaveNoPage)
{
    if (FixturesMissing())
        return;
    auto doc = Open("tiny.dcm");
    const CDicomFile* header = doc->m_ImageSet.m_FileHeaders.at(0);
    // The name holds the three characters that matter in HTML text. It appears in the title, in
    // the heading and twice in the picture link, as folder and as file, and has to be escaped in
    // each place.
    const QByteArray page = HtmlReportPage("a<b>&c", *header, {1}, false);
    EXPECT_TRUE(page.contains("<TITLE>a&lt;b&gt;&amp;c</TITLE>"));
    EXPECT_TRUE(page.contains("File: a&lt;b&gt;&amp;c</FONT>"));
    EXPECT_TRUE(page.contains("<IMG SRC=\"a&lt;b&gt;&amp;c_files/a&lt;b&gt;&amp;c_0001.jpg\">"));
    // Catches an unescaped copy of the name anywhere else in the page.
    EXPECT_FALSE(page.contains("a<b>"));

    // No header: the frame tables alone.
    {
        // A scratch folder of its own keeps these files out of the listings of m_dir further down.
        vltest::ScratchDir other;
        // A null header is allowed: the page then has neither the patient lines nor the element
        // table, but the picture is still written and linked.
        ExportHtmlReport(other.path(), "none", nullptr, {QImage(4, 4, QImage::Format_RGB888)}, true, false, 75);
        EXPECT_EQ(vltest::FilesBelow(other.path()), (QSet<QString>{"none.html", "none_files/none_0001.jpg"}));
        const QByteArray alone = vltest::ReadFileBytes(other.file("none.html"));
        EXPECT_TRUE(alone.contains("<IMG SRC=\"none_files/none_0001.jpg\">"));
        EXPECT_FALSE(alone.contains("Patient Name"));
        EXPECT_FALSE(alone.contains("Group, Element"));
    }

    // A folder below a plain file: the message, and no frame file.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("plain"), "x"));
    QImage frame(4, 4, QImage::Format_RGB888);
    frame.fill(Qt::white);
    // "plain" is a file, so neither the page nor a picture folder can be made below it. The
    // listing afterwards must show that file alone.
    ExportHtmlReport(m_dir.file("plain/"), "p", header, {frame}, true, false, 75);
    // Exactly one message is expected, although a picture was waiting to be written as well. Its
    // trailing blanks are compared too.
    EXPECT_EQ(m_messages, QStringList{"I cannot create file   "});
    EXPECT_EQ(m_icons, QList<MCMessageIcon>{MCMessageIcon::Error});
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()), QSet<QString>{"plain"});

    // A read-only page of the same name is replaced whole, no temporary left beside it.
    ASSERT_TRUE(vltest::WriteFileBytes(m_dir.file("ro.html"), "old"));
    // Without write permission the old page cannot simply be opened and overwritten, so the export
    // has to replace the file itself.
    QFile::setPermissions(m_dir.file("ro.html"), QFile::ReadOwner);
    ExportHtmlReport(m_dir.path(), "ro", header, {frame}, true, false, 75);
    EXPECT_TRUE(vltest::ReadFileBytes(m_dir.file("ro.html")).startsWith("<HTML>\r\n"));
    // The full listing is what would reveal a leftover temporary file.
    EXPECT_EQ(vltest::FilesBelow(m_dir.path()),
              (QSet<QString>{"plain", "ro.html", "ro_files/ro_0001.jpg"}));
}

// argv: anonymized page, its picture folder, plain page of the pydicom copy, its folder, plain
// page of the original, its folder. Prints the largest difference to the blanked copy's
// pictures and the smallest to the original's.
const char* kComparePictures = R"PY(
import sys, os, numpy as np
from PIL import Image
a, b, c = sys.argv[1], sys.argv[2], sys.argv[3]
names = sorted(os.listdir(a))
assert names == sorted(os.listdir(b)) == sorted(os.listdir(c)) and len(names) == 3, names
def px(f, n): return np.asarray(Image.open(os.path.join(f, n)).convert('L'), dtype=np.int16)
same = max(float(np.abs(px(a, n) - px(b, n)).mean()) for n in names)
other = min(float(np.abs(px(a, n) - px(c, n)).max()) for n in names)
print('%.3f %.3f' % (same, other))
)PY";

TEST_F(HtmlReport, AnonymizedReportHoldsNoSelectedValueInPageOrPictures)
{
    VL_REQUIRE_PYTHON("pydicom", "PIL", "numpy");
    VL_REQUIRE_TOOL("dcmdump");
    if (FixturesMissing())
        return;
    auto doc = Open("report.dcm");
    const CDicomFile* header = doc->m_ImageSet.m_FileHeaders.at(0);
    // Anonymizing is asked for twice: Render blanks the corner texts in the pictures, and the
    // second true makes the page show blanked values.
    ExportHtmlReport(m_dir.path(), "anon", header, Render(*doc, true), true, true, 90);
    EXPECT_EQ(CheckPage(m_dir.file("anon.html"), "report.dcm", 160, 120, true), "3");
    const QString page = QString::fromUtf8(vltest::ReadFileBytes(m_dir.file("anon.html")));
    for (const char* value : {"P7734", "19700101", "Halvenrud", "Who^Doc", "Axial", "S77"}) {
        QString refs;
        // Spells the value as decimal character references, one per character: "S77" becomes
        // "&#83;&#55;&#55;". That is the form searched for in the page.
        for (const QChar c : QString::fromUtf8(value))
            refs += QStringLiteral("&#%1;").arg(c.unicode());
        EXPECT_FALSE(page.contains(refs)) << value;
    }
    // The document keeps its values.
    EXPECT_EQ(header->GetPatientName(), QString::fromUtf8("L\u00e9e^Ann"));

    // The copy the corner texts come from: every selected value blank, the item's name too.
    const std::unique_ptr<CDicomFile> copy = MakeAnonymizedHeaderCopy(*header);
    ASSERT_TRUE(copy);
    // The same nine elements, in the same order, as the SELECTED list of the Python scripts, from
    // Patient's Name (0010,0010) to Series Description (0008,103E). A change to one list needs the
    // same change in the others.
    for (const auto& [g, e] : std::vector<std::pair<uint16_t, uint16_t>>{
             {0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030}, {0x0010, 0x0040}, {0x0020, 0x0010},
             {0x0008, 0x1030}, {0x0008, 0x0080}, {0x0008, 0x0090}, {0x0008, 0x103E}}) {
        // The element must still be there: anonymizing blanks the value and does not remove the
        // tag. The ASSERT also guards the dereference below.
        const CDicomTag* t = copy->FindTag(g, e);
        ASSERT_TRUE(t) << g << "," << e;
        // Trimmed because a blanked value may consist of a space; the page check expects a length
        // of 2 for these elements.
        EXPECT_TRUE(t->GetValueText().trimmed().isEmpty()) << g << "," << e;
    }
    // Referenced Image Sequence. The fixture gives it one item with a patient name inside, which
    // shows whether the blanking goes below the top level.
    const CDicomTag* sequence = copy->FindTag(0x0008, 0x1140);
    ASSERT_TRUE(sequence && !sequence->m_Items.empty());
    // The outer m_Items holds the sequence's items, the inner one the elements of the first item.
    // Group 0010 picks out the patient name and passes over the referenced instance UID, which is
    // in group 0008.
    for (const CDicomTag* inner : sequence->m_Items.front()->m_Items)
        if (inner->m_nGroup == 0x0010) {
            EXPECT_TRUE(inner->GetValueText().trimmed().isEmpty());
        }
    EXPECT_FALSE(copy->GetStudyDate().isEmpty());   // not selected

    // Its pictures equal those of a plain report of pydicom's blanked copy; the original's differ.
    auto blanked = Open("blanked.dcm");
    // The same base name and the same last argument as for the anonymized report: the script pairs
    // pictures by file name, and the three sets should differ in their corner texts alone. Folders
    // b and c are not made beforehand, so the export has to create them.
    ExportHtmlReport(m_dir.file("b"), "anon", blanked->m_ImageSet.m_FileHeaders.at(0), Render(*blanked, false), true,
                     false, 90);
    ExportHtmlReport(m_dir.file("c"), "anon", header, Render(*doc, false), true, false, 90);
    // The script takes three picture folders: anonymized, blanked by pydicom, and original.
    const vltest::ToolResult r = vltest::RunPython(
        kComparePictures, {m_dir.file("anon_files"), m_dir.file("b/anon_files"), m_dir.file("c/anon_files")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList d = QString::fromLatin1(r.out).split(' ');
    ASSERT_EQ(d.size(), 2);
    // The first number is the mean pixel difference of the worst of the three frames, and less
    // than one grey level is accepted.
    EXPECT_LT(d[0].toDouble(), 1.0) << "anonymized pictures differ from the blanked copy's";
    // The second is the largest single pixel difference, taken from the frame where it is
    // smallest. A maximum suits text, which covers few pixels and would hardly move a mean.
    // Without this check, pictures with no corner text at all would pass the first one.
    EXPECT_GT(d[1].toDouble(), 60.0) << "the plain pictures show no corner text to blank";
}

TEST_F(HtmlReport, CommandWritesThePageChosenInTheSaveDialog)
{
    VL_REQUIRE_PYTHON("pydicom", "PIL");
    VL_REQUIRE_TOOL("dcmdump");
    if (FixturesMissing())
        return;
    auto doc = Open("report.dcm");
    // Two endings are cut, ".html" and ".v1", so the page becomes rep.html and the version part is
    // lost.
    const QString chosen = m_dir.file("out/rep.v1.html");   // the name rep
    ASSERT_TRUE(QDir().mkpath(m_dir.file("out")));
    {
        // The handler runs while OnCommand waits in its dialog, so the driver is built first. It
        // also checks that the dialog is an MCSaveDialog and not a plain file dialog.
        vltest::ModalDriver driver({[chosen](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(qobject_cast<MCSaveDialog*>(w));
            vltest::TypeIntoFileDialog(dialog, chosen);
            // QFileDialog keeps accept() protected; through QDialog it is public, and the virtual
            // call still ends in the derived class.
            static_cast<QDialog*>(dialog)->accept();
        }});
        EXPECT_TRUE(doc->Commands().OnCommand(32783));
        EXPECT_TRUE(driver.Done());
    }
    // The document has three frames, so one page and three pictures are expected and nothing more.
    EXPECT_EQ(vltest::FilesBelow(m_dir.file("out")), (QSet<QString>{"rep.html", "rep_files/rep_0001.jpg",
                                                                    "rep_files/rep_0002.jpg", "rep_files/rep_0003.jpg"}));
    // The chosen folder is not stored under this key, in contrast to the header text command,
    // which remembers its folder.
    EXPECT_TRUE(AppShell().GetProfile().GetProfileString("Settings", "HTML Export Directory").isEmpty());
}

// Records the warnings in the order they are raised in place of showing them, so a test can
// compare both their number and their sequence.
class CountingPrompt : public MCAnonPrompt {
public:
    void Attention() override { calls << "attention"; }
    void AttentionBurnedIn(const QString& fileName) override { calls << "burned in " + fileName; }
    QStringList calls;
};

// The command warns as the anonymizing places do, although it never anonymizes: the
// critical-fields warning when a critical switch is off, the burned-in one naming the page.
TEST_F(HtmlReport, CommandShowsTheCriticalFieldsAndBurnedInWarnings)
{
    if (FixturesMissing())
        return;
    // SetAnonPrompt gets the address of a local object, so the pointer has to be withdrawn before
    // this function ends.
    CountingPrompt prompt;
    SetAnonPrompt(&prompt);
    // The switch goes back to its default however the test ends: a later test of this program
    // would meet the warning with nobody to answer it.
    struct RestoreSwitch {
        ~RestoreSwitch() { AppShell().GetProfile().DeleteProfileKey("Anonymizing Options", "PatientsName"); }
    } restore;
    auto doc = Open("burned.dcm");
    // One document serves both rounds. With the switch at 1 just the burned-in warning is due;
    // with 0 the critical-fields warning comes first and the burned-in one after it.
    for (const int patientsName : {1, 0}) {
        AppShell().GetProfile().WriteProfileInt("Anonymizing Options", "PatientsName", patientsName);
        // Drops the calls of the round before, so each comparison covers one command.
        prompt.calls.clear();
        // The rounds write b1.html and b0.html, so the second finds no file of the first in its
        // way and its picture check cannot be met by the earlier output.
        const QString name = QStringLiteral("b%1").arg(patientsName);
        vltest::ModalDriver driver({[this, name](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            ASSERT_TRUE(dialog);
            vltest::TypeIntoFileDialog(dialog, m_dir.file(name + ".html"));
            static_cast<QDialog*>(dialog)->accept();
        }});
        EXPECT_TRUE(doc->Commands().OnCommand(32783));
        EXPECT_TRUE(driver.Done());
        // The burned-in warning carries the base name, such as "b1", without folder or ending.
        const QStringList expected =
            patientsName ? QStringList{"burned in " + name} : QStringList{"attention", "burned in " + name};
        EXPECT_EQ(prompt.calls, expected);
        // The warnings do not stop the export: the picture of the single frame is there afterwards
        // in both rounds.
        EXPECT_TRUE(QFile::exists(m_dir.file(name + "_files/" + name + "_0001.jpg")));
    }
    // Withdraws the pointer while prompt still exists; a later warning would otherwise go to a
    // destroyed object.
    SetAnonPrompt(nullptr);
}

}  // namespace
