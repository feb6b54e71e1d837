// The printed pages against poppler: a job on a PDF printer has the pages and the title of the
// job, its text has the page number and the header, and every page rasterised by pdftoppm shows
// the frame cells and listing rows where the preview draws them. Then the preview dialog.
#include "export/printview.h"

#include "app/base/appshell.h"
#include "app/base/printers.h"
#include "app/base/useroptions.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "document/varlodicomdoc.h"
#include "export/dlgprintpreview.h"
#include "export/exportcommands.h"
#include "view/varlodicomview.h"
#include "support/qtapptest.h"
#include "support/testsupport.h"
#include "ui/dialogids.h"
#include "view/viewtest.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

// Flat frames of grey 100 (window 128/256), 64 × 48, with a short header that holds a text of
// 100 characters and one of 256.
bool WriteFlatFrames(const QString& path, int frames)
{
    // The item in Referenced Image Sequence is there for its length: 8 bytes of item tag and
    // length, 8 bytes of element header and the 5 characters of '1.2.3' padded to 6 make the 22
    // that the listing is later searched for. The flat pixels let a cell be found on a page by its
    // colour alone.
    const vltest::ToolResult r = vltest::RunPython(R"PY(
import sys, numpy as np, pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
path, n = sys.argv[1], int(sys.argv[2])
ds = Dataset(); ds.file_meta = FileMetaDataset()
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
ds.Modality = 'OT'; ds.PatientName = 'Print^Test'
ds.DerivationDescription = 'K' * 100; ds.ImageComments = 'Q' * 256
item = Dataset(); item.ReferencedSOPInstanceUID = '1.2.3'; ds.ReferencedImageSequence = [item]
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 48; ds.Columns = 64; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0; ds.NumberOfFrames = n
ds.WindowCenter = '128'; ds.WindowWidth = '256'
ds.PixelData = np.full((n, 48, 64), 100, np.uint8).tobytes()
ds.save_as(path, write_like_original=False)
)PY",
                                                   {path, QString::number(frames)});
    // A script that fails comes back as false and not as a test failure; OpenFrames turns it into
    // a null document, which the tests assert on.
    return r.exitCode == 0;
}

// Inclusive first and last indices, x over the image's columns and y over its rows. A page of 2 by
// 3 cells gives two entries in x and three in y, not six boxes.
struct Runs {
    std::vector<std::pair<int, int>> x, y;
};

// Rasterising may shift the grey a little, so red may lie from 61 to 149 with green and blue
// within 11 of it. White paper, black text and clearly coloured pixels fall outside.
bool IsFrameGrey(QRgb c)
{
    const int r = qRed(c), g = qGreen(c), b = qBlue(c);
    return r > 60 && r < 150 && std::abs(r - g) < 12 && std::abs(r - b) < 12;
}

// Joins neighbouring indices whose count reaches the threshold into inclusive pairs. With
// threshold 60 the counts 0, 70, 80, 0, 90 give (1, 2) and (4, 4); an empty list gives no runs.
std::vector<std::pair<int, int>> RunsOf(const std::vector<int>& counts, int threshold)
{
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < int(counts.size()); ++i) {
        if (counts[size_t(i)] < threshold) continue;
        // A run grows only when it ended at the index just before, so a gap of a single index
        // starts a new run.
        if (!runs.empty() && runs.back().second == i - 1) runs.back().second = i;
        else runs.push_back({i, i});
    }
    return runs;
}

// The columns and rows of region that hold frame pixels: the cells' bounding boxes.
Runs FrameRuns(const QImage& img, const QRect& region)
{
    // The counters span the whole image and not just the region, so run indices are image
    // coordinates and the runs of two images can be compared directly.
    std::vector<int> cols(size_t(img.width()), 0), rows(size_t(img.height()), 0);
    // bottom() and right() of a QRect are the last pixels inside it, hence <=. The valid() test
    // lets a region reach past the image without reading outside it.
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (img.valid(x, y) && IsFrameGrey(img.pixel(x, y))) {
                ++cols[size_t(x)];
                ++rows[size_t(y)];
            }
    // Text edges and rules rasterised between pixels are grey too, but never as many pixels in a
    // line, nor as many lines, as a cell.
    Runs runs{RunsOf(cols, 60), RunsOf(rows, 150)};
    // A run of one to five lines has a last minus first below 5 and is dropped, so a cell has to
    // be at least six pixels wide and high to be seen.
    for (auto* list : {&runs.x, &runs.y})
        std::erase_if(*list, [](const std::pair<int, int>& r) { return r.second - r.first < 5; });
    return runs;
}

// The rows of region that are mostly dark: the listing's horizontal rules (and a header line).
std::vector<std::pair<int, int>> DarkLines(const QImage& img, const QRect& region)
{
    // A pixel counts as dark when both red and green are below 110; blue is not looked at. As in
    // FrameRuns, the index is the row of the image, not of the region.
    std::vector<int> rows(size_t(img.height()), 0);
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (img.valid(x, y) && qMax(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y))) < 110) ++rows[size_t(y)];
    // In whole numbers: a region 500 pixels wide needs 300 dark pixels in a row.
    return RunsOf(rows, region.width() * 6 / 10);
}

// Compares runs pairwise by position, so both lists have to be in ascending order, as RunsOf
// builds them.
void ExpectRunsNear(const std::vector<std::pair<int, int>>& a, const std::vector<std::pair<int, int>>& b,
                    const char* what)
{
    SCOPED_TRACE(what);
    // The sizes must agree before the loop, which uses the indices of a on b. A failure here ends
    // only this helper; the calling test goes on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        // Two pixels of play at either end allow for the rounding of two different renderers.
        EXPECT_NEAR(a[i].first, b[i].first, 2) << i;
        EXPECT_NEAR(a[i].second, b[i].second, 2) << i;
    }
}

// Gives each test its own options object and points the application's shared printer at an A4 PDF
// in the scratch folder. Both are reached through globals, so they are swapped here and put back
// afterwards instead of being passed to the view.
class Printing : public testing::Test {
protected:
    void SetUp() override
    {
        m_savedOptions = g_pUserOptions;
        m_options = std::make_unique<MCUserOptions>(AppShell().GetProfile());
        // The object is built on the application's own profile, so this call comes before any test
        // changes an option.
        m_options->DiscardOnDestruction();
        g_pUserOptions = m_options.get();
        QPrinter& printer = VLAppPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        // With zero margins the printer's page rectangle is the whole sheet, which keeps positions
        // on the rasterised page and in the preview on the same corner.
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        m_pdf = m_dir.file("job.pdf");
        printer.setOutputFileName(m_pdf);
    }
    void TearDown() override
    {
        // The printer outlives the test, so a name left here would point into this test's scratch
        // folder. Format, page size and margins are left alone, as SetUp sets them again.
        VLAppPrinter().setOutputFileName(QString());
        // m_options is destroyed with the fixture after this, so the global must stop pointing at
        // it now.
        g_pUserOptions = m_savedOptions;
    }
    // The caller owns the document; null means that the script failed or the file did not open.
    // The file name is fixed, so a second call in one test overwrites the first file.
    std::unique_ptr<CVarloDICOMDoc> OpenFrames(int frames)
    {
        auto doc = std::make_unique<CVarloDICOMDoc>();
        const QString path = m_dir.file("frames.dcm");
        if (!WriteFlatFrames(path, frames) || !doc->OnOpenDocument(path)) return nullptr;
        return doc;
    }
    static QString Run(const QString& tool, const QStringList& args)
    {
        const vltest::ToolResult r = vltest::RunTool(tool, args);
        // Not fatal: the output is returned even after a bad exit code, and the caller's own
        // checks then fail as well.
        EXPECT_EQ(r.exitCode, 0) << tool.toStdString() << ": " << r.err.toStdString();
        return QString::fromUtf8(r.out);
    }

    // Declared first and so destroyed last, after the options.
    vltest::ScratchDir m_dir;
    QString m_pdf;
    MCUserOptions* m_savedOptions = nullptr;
    std::unique_ptr<MCUserOptions> m_options;
};

TEST_F(Printing, APdfJobMatchesThePreviewPageByPage)
{
    VL_REQUIRE_PYDICOM();
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"}) VL_REQUIRE_TOOL(tool);
    auto doc = OpenFrames(7);
    ASSERT_TRUE(doc);
    // Options are set before the view is made, so pagination and drawing see the header from the
    // start.
    m_options->m_bPrintHeader = m_options->m_bPrintHeaderPageNum = true;
    m_options->m_strHeader = QStringLiteral("Ward Seven Printout");
    MCPrintView view;
    view.m_pDocument = doc.get();
    view.OnInitialUpdate();
    view.SelectAllImages();
    view.m_nImagesPerPage = 6;
    view.Repaginate();
    // Seven images at six a page need two pages, and the listing adds one: 1 + 2 = 3.
    ASSERT_EQ(view.m_nListingPages, 1);
    ASSERT_EQ(view.m_nTotalPages, 3);
    ASSERT_TRUE(view.OnFilePrint(false));
    // The finished job must not leave its temporary neighbour behind.
    EXPECT_FALSE(QFile::exists(m_pdf + ".part"));

    const QString info = Run("pdfinfo", {m_pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\n"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+Varlo DICOM Viewer\\n"))) << info.toStdString();
    // -raw keeps the text in the order it was drawn, so the cells of one listing row follow each
    // other and can be searched as one line further down.
    const QString text = Run("pdftotext", {"-raw", m_pdf, "-"});
    EXPECT_TRUE(text.contains("- 1 -"));
    EXPECT_TRUE(text.contains("- 3 -"));
    EXPECT_TRUE(text.contains("Ward Seven Printout"));
    EXPECT_TRUE(text.contains("0010,0010"));
    EXPECT_TRUE(text.contains("Print^Test"));
    // A long value lists as the value text of every other place, never itself.
    EXPECT_TRUE(text.contains(QString(20, u'K')));
    // The 256 characters of Image Comments must not appear even in part, so a run of 20 is enough
    // to look for.
    EXPECT_FALSE(text.contains(QString(20, u'Q')));
    EXPECT_TRUE(text.contains("0020,4000 Image Comments LT 256 (Long Size Data)"));
    EXPECT_TRUE(text.contains("0008,1140 Referenced Image Sequence SQ 22 (Sequence Data)"));

    // Rasterising at the view's own resolution makes one pixel of the PNG equal one pixel of the
    // preview, so positions compare without scaling.
    const int dpi = view.logicalDpiY();
    Run("pdftoppm", {"-r", QString::number(dpi), "-png", m_pdf, m_dir.file("page")});
    // The client area is the page's size in pixels at that resolution, so fitting the page into it
    // should neither shrink nor enlarge it.
    const QSize client(MmToDeviceUnits(view.m_page.width, view.logicalDpiX()),
                       MmToDeviceUnits(view.m_page.height, dpi));
    const QRect content = FitPrintPage(view.m_page, view.logicalDpiX(), dpi, client).area;
    // The view counts pages from 0 and pdftoppm from 1; with fewer than ten pages its file names
    // carry no leading zeros.
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const QImage paper(m_dir.file(QString::asprintf("page-%d.png", page + 1)));
        ASSERT_FALSE(paper.isNull());
        view.m_nCurrentPage = page;
        const QImage screen = view.RenderPage(client);
        // The listing page has no cells, so it is compared by its dark lines instead. The minimum
        // of ten lines keeps two empty results from passing as equal.
        if (page == 0) {
            const auto lines = DarkLines(paper, content);
            EXPECT_GE(lines.size(), 10u);
            ExpectRunsNear(DarkLines(screen, content), lines, "listing rows");
            const Runs none = FrameRuns(paper, content);
            // A cell would show in both directions, so one empty list already proves that there is
            // none.
            EXPECT_TRUE(none.x.empty() || none.y.empty());
            continue;
        }
        const Runs onPaper = FrameRuns(paper, content), onScreen = FrameRuns(screen, content);
        // The first image page holds six frames as 2 columns by 3 rows; the last holds the seventh
        // frame alone, 1 by 1.
        EXPECT_EQ(onPaper.x.size(), page == 1 ? 2u : 1u);
        EXPECT_EQ(onPaper.y.size(), page == 1 ? 3u : 1u);
        ExpectRunsNear(onScreen.x, onPaper.x, "cell columns");
        ExpectRunsNear(onScreen.y, onPaper.y, "cell rows");
    }
}

// Every cell of the listing prints whole: pdftotext finds each value, and no word of the
// listing page runs past the table's right border (where long values used to be cut).
TEST_F(Printing, LongValuesArePrintedWholeInsideTheTable)
{
    // The values here are as long as they may be: the UID is 26 + 30 + 8 = 64 characters and the
    // study description 30 + 30 + 4 = 64, in letters that take much width.
    VL_REQUIRE_PYTHON("pydicom", "numpy");
    VL_REQUIRE_TOOL("pdftotext");
    const QString path = m_dir.file("long.dcm");
    const vltest::ToolResult made = vltest::RunPython(R"PY(
import sys, numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian
ds = Dataset(); ds.file_meta = FileMetaDataset()
uid = '1.2.826.0.1.3680043.8.498.' + '1234567890' * 3 + '12345678'   # 64 characters
ds.file_meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.7'
ds.file_meta.MediaStorageSOPInstanceUID = uid
ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID; ds.SOPInstanceUID = uid
ds.Modality = 'OT'; ds.PatientName = 'Whole^Values'
# Wide letters up to the longest LO value (64 characters) and a PN as long.
ds.StudyDescription = 'W' * 30 + 'M' * 30 + '-END'
ds.ReferringPhysicianName = 'Wmwmwmwmwmwmwmwmwmwmwmwmwmwmwm^Mwmwmwmwmwmwmwmwmwmwmwmwmwmwmwmw'
ds.SamplesPerPixel = 1; ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = 8; ds.Columns = 8; ds.BitsAllocated = 8; ds.BitsStored = 8; ds.HighBit = 7
ds.PixelRepresentation = 0; ds.PixelData = np.zeros((8, 8), np.uint8).tobytes()
ds.save_as(sys.argv[1], write_like_original=False)
print(uid)
)PY",
                                                      {path});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The script prints the UID so that the test does not build it a second time; trimmed() takes
    // off the newline.
    const QString uid = QString::fromLatin1(made.out.trimmed());
    CVarloDICOMDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(path));
    MCPrintView view;
    view.m_pDocument = &doc;
    view.OnInitialUpdate();
    // Without the images the job is the listing alone, so every word found in the PDF belongs to
    // the page under test.
    view.m_bPrintImages = false;
    view.Repaginate();
    ASSERT_EQ(view.m_nTotalPages, 1);
    ASSERT_TRUE(view.OnFilePrint(false));

    // simplified() turns line breaks into single spaces. A value wrapped between words is still
    // found, but one broken inside a word gains a space and is not.
    const QString text = Run("pdftotext", {"-raw", m_pdf, "-"}).simplified();
    EXPECT_TRUE(text.contains(uid)) << text.toStdString();
    EXPECT_TRUE(text.contains(QString(30, u'W') + QString(30, u'M') + "-END")) << text.toStdString();
    const CDicomFile* header = doc.m_ImageSet.m_pCommonHeaderCopy;
    ASSERT_TRUE(header);
    int values = 0;
    for (const CDicomTag* e : header->GetTagList()) {
        if (!e) continue;
        // The expected texts come from the function that makes the listing's cells, so this checks
        // that they are printed whole, not that their wording is right; CellsOfAnElementRow checks
        // the wording.
        const QStringList cells = PrintListingCells(*e, header->GetSpecificCharacterSet());
        for (const QString& cell : cells) {
            const QString whole = cell.simplified();
            // An empty string is contained in any text, so counting it would prove nothing.
            if (whole.isEmpty()) continue;
            ++values;
            EXPECT_TRUE(text.contains(whole)) << whole.toStdString();
        }
    }
    // Guards against a loop that passes because it found hardly anything to check.
    EXPECT_GT(values, 40);

    // Word boxes in points against the table's right border, also in points.
    const double border = view.m_content.right * 72.0 / VLAppPrinter().resolution();
    const QString boxes = Run("pdftotext", {"-bbox", m_pdf, "-"});
    // Group 2 is the word's right edge, the one compared; group 3 is the word, for the failure
    // message.
    const QRegularExpression word(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" "
                                                 "xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    int words = 0;
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++words;
        EXPECT_LE(m.captured(2).toDouble(), border + 0.5) << m.captured(3).toStdString();
    }
    // If the pattern matched nothing, the loop above would pass without a single comparison.
    EXPECT_GT(words, 40);
}

// A single image set without a file still gives one page in all four states of the two switches,
// and its cell appears exactly when images are on.
TEST_F(Printing, APictureHasOnePageThatShowsOnlyTheLinesWithImagesOff)
{
    CVarloDICOMDoc doc;
    doc.m_ImageSet.SetSingleImage(viewtest::MakeGrey8(160, 120, [](uint32_t, uint32_t) { return uint8_t(100); }));
    MCPrintView view;
    view.m_pDocument = &doc;
    view.OnInitialUpdate();
    // The upper bound lies past the only image, so this also relies on the range being clamped.
    view.SelectImageRange(0, 5);
    const QSize client(500, 700);
    for (const bool listing : {true, false})
        for (const bool images : {true, false}) {
            view.m_bPrintListing = listing;
            view.m_bPrintImages = images;
            view.Repaginate();
            EXPECT_EQ(view.m_nTotalPages, 1);
            EXPECT_EQ(FrameRuns(view.RenderPage(client), QRect(QPoint(0, 0), client)).x.size(), images ? 1u : 0u);
        }
}

// Swapped bounds come back in order, and the range is repaginated by the call itself: images 2 to
// 4 at one a page with the listing off give 3 pages, with no call to Repaginate.
TEST_F(Printing, SelectImageRangeSwapsItsBounds)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(7);
    ASSERT_TRUE(doc);
    MCPrintView view;
    view.m_pDocument = doc.get();
    view.m_bPrintListing = false;
    view.SelectImageRange(4, 2);
    EXPECT_EQ(view.m_nFirstImage, 2);
    EXPECT_EQ(view.m_nLastImage, 4);
    EXPECT_EQ(view.m_nTotalPages, 3);
    view.SelectImageRange(5, 40);
    // The last of seven images has index 6, so 40 is cut to that.
    EXPECT_EQ(view.m_nLastImage, 6);
}

// ---- the dialog --------------------------------------------------------------------------------

template <class W>
W* Child(QWidget* dialog, int id)
{
    // Controls and actions carry their numeric id as object name. An id that is not found is
    // recorded as a failure and null is returned, which the callers then use unchecked.
    W* w = dialog->findChild<W*>(QString::number(id));
    EXPECT_TRUE(w) << id;
    return w;
}
QAction* PageAction(QWidget* dialog, int id) { return Child<QAction>(dialog, id); }

// Tests of the modal dialog. DoModal blocks, so the checks are handed to a driver that runs them
// from inside the dialog, one step for each modal window; this Run hides the fixture's tool runner
// of the same name.
class PreviewDialog : public Printing {
protected:
    // Runs the dialog over doc with one action inside it; the dialog's result.
    int Run(CVarloDICOMDoc* doc, std::function<void(MCDlgPrintPreview&)> inside,
            std::deque<std::function<void(QWidget*)>> more = {})
    {
        // Put in front of the extra steps, since the preview dialog is the first modal window to
        // open. Accepting at the end is what lets DoModal return, with IDOK.
        more.push_front([inside](QWidget* w) {
            auto* dialog = qobject_cast<MCDlgPrintPreview*>(w);
            ASSERT_TRUE(dialog);
            inside(*dialog);
            dialog->accept();
        });
        // The driver has to exist before DoModal starts, and it is a member so that a test can ask
        // Done() after the dialog has closed.
        m_driver = std::make_unique<vltest::ModalDriver>(std::move(more));
        MCDlgPrintPreview dialog(nullptr, doc);
        dialog.resize(1000, 720);
        return dialog.DoModal();
    }
    std::unique_ptr<vltest::ModalDriver> m_driver;
};

// Walks through the pages with the four actions and checks at both ends that those leading nowhere
// are disabled. The page text counts from 1.
TEST_F(PreviewDialog, PageButtonsFollowThePage)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(7);
    ASSERT_TRUE(doc);
    EXPECT_EQ(Run(doc.get(), [](MCDlgPrintPreview& d) {
                  QAction* first = PageAction(&d, 33251);
                  QAction* previous = PageAction(&d, 33253);
                  QAction* next = PageAction(&d, 33255);
                  QAction* last = PageAction(&d, 33256);
                  auto* text = Child<QLineEdit>(&d, 33254);
                  // 1 listing page and 7 image pages at one image each.
                  EXPECT_EQ(text->text(), "1/8");
                  EXPECT_FALSE(first->isEnabled());
                  EXPECT_FALSE(previous->isEnabled());
                  EXPECT_TRUE(next->isEnabled());
                  EXPECT_TRUE(last->isEnabled());
                  next->trigger();
                  EXPECT_EQ(text->text(), "2/8");
                  EXPECT_TRUE(first->isEnabled() && previous->isEnabled());
                  last->trigger();
                  EXPECT_EQ(text->text(), "8/8");
                  EXPECT_FALSE(next->isEnabled());
                  EXPECT_FALSE(last->isEnabled());
                  previous->trigger();
                  EXPECT_EQ(text->text(), "7/8");
                  first->trigger();
                  EXPECT_EQ(text->text(), "1/8");
                  // Six a page: 1 + 2 pages, and the page goes back to 1.
                  last->trigger();
                  auto* perPage = Child<QComboBox>(&d, 1695);
                  // setCurrentIndex does not emit activated, which Qt sends only for a user's
                  // choice, so the signal is sent by hand. The view stood on page 8 of 8, a page
                  // that no longer exists once index 2 makes six images a page.
                  perPage->setCurrentIndex(2);
                  emit perPage->activated(2);
                  EXPECT_EQ(text->text(), "1/3");
                  // The focus the dialog gives to Close, active window or not.
                  EXPECT_EQ(d.focusWidget(), Child<QPushButton>(&d, IDOK));
              }),
              IDOK);
    EXPECT_TRUE(m_driver->Done());
}

// With nothing to print the page count is 0 while the text still shows page 1, so first, previous,
// next and last must all be disabled and not only one pair.
TEST_F(PreviewDialog, BothSwitchesOffLeaveNoPages)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(7);
    ASSERT_TRUE(doc);
    Run(doc.get(), [](MCDlgPrintPreview& d) {
        Child<QCheckBox>(&d, 1604)->click();
        Child<QCheckBox>(&d, 1605)->click();
        EXPECT_EQ(Child<QLineEdit>(&d, 33254)->text(), "1/0");
        for (const int id : {33251, 33253, 33255, 33256}) EXPECT_FALSE(PageAction(&d, id)->isEnabled()) << id;
        EXPECT_FALSE(d.m_pPreview->m_bPrintListing);
        EXPECT_FALSE(d.m_pPreview->m_bPrintImages);
    });
    EXPECT_TRUE(m_driver->Done());
}

// The combos show image numbers from 1 while their indices and the view's range count from 0: From
// at index 3 shows 4 and gives the range 3 to 3. That is one image page plus the listing, hence
// 1/2.
TEST_F(PreviewDialog, FromPastToMovesToAndPreviewsThatFrame)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(7);
    ASSERT_TRUE(doc);
    Run(doc.get(), [](MCDlgPrintPreview& d) {
        auto* from = Child<QComboBox>(&d, 1696);
        auto* to = Child<QComboBox>(&d, 1697);
        EXPECT_EQ(from->count(), 7);
        EXPECT_EQ(from->itemText(0), "1");
        EXPECT_EQ(to->currentText(), "7");
        // To is first set to image 2, so that choosing image 4 in From passes it and has to pull
        // it along.
        to->setCurrentIndex(1);
        emit to->activated(1);
        from->setCurrentIndex(3);
        emit from->activated(3);
        EXPECT_EQ(to->currentText(), "4");
        EXPECT_EQ(d.m_pPreview->m_nFirstImage, 3);
        EXPECT_EQ(d.m_pPreview->m_nLastImage, 3);
        EXPECT_EQ(Child<QLineEdit>(&d, 33254)->text(), "1/2");
        // The radio stays where it was.
        EXPECT_TRUE(Child<QAbstractButton>(&d, 1543)->isChecked());
        // To before From moves From.
        to->setCurrentIndex(1);
        emit to->activated(1);
        EXPECT_EQ(from->currentText(), "2");
        EXPECT_EQ(d.m_pPreview->m_nFirstImage, 1);
    });
    EXPECT_TRUE(m_driver->Done());
}

// The checks read m_options while the dialog is still open, so a change must be written when the
// control changes and not when the dialog closes.
TEST_F(PreviewDialog, TheHeaderEditIsStoredAtOnceAndShown)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(1);
    ASSERT_TRUE(doc);
    Run(doc.get(), [this](MCDlgPrintPreview& d) {
        EXPECT_EQ(Child<QComboBox>(&d, 1696)->count(), 1);
        EXPECT_EQ(Child<QComboBox>(&d, 1697)->currentText(), "1");
        auto* edit = Child<QLineEdit>(&d, 1722);
        EXPECT_FALSE(edit->isEnabled());
        Child<QCheckBox>(&d, 1716)->click();
        EXPECT_TRUE(m_options->m_bPrintHeader);
        EXPECT_TRUE(edit->isEnabled());
        // Taken after the header is switched on but before any text, so a difference later can
        // only come from the typed words.
        const QImage before = d.m_pPreview->grab().toImage();
        QTest::keyClicks(edit, "Night shift");
        EXPECT_EQ(m_options->m_strHeader, "Night shift");
        // Lets queued events run before the preview is grabbed again.
        QApplication::processEvents();
        EXPECT_NE(d.m_pPreview->grab().toImage(), before);
        Child<QCheckBox>(&d, 1721)->click();
        EXPECT_TRUE(m_options->m_bPrintFooterPageNum);
        // Setting the member moves the view without telling the dialog, so the page text is
        // refreshed by hand. Page index 1 is the image page behind the listing.
        d.m_pPreview->m_nCurrentPage = 1;
        d.UpdatePageText();
        QApplication::processEvents();
        // The picture is saved only when the environment names a folder; no check depends on it.
        if (!qEnvironmentVariableIsEmpty("VL_SCREENSHOT_DIR"))
            d.grab().save(qEnvironmentVariable("VL_SCREENSHOT_DIR") + QStringLiteral("/printpreview.png"));
    });
    EXPECT_TRUE(m_driver->Done());
}

// The file must exist as soon as the click returns, so the job runs to its end inside the click.
// The second driver step is there for a window that should not open: it notes the window and
// rejects it, so the test fails instead of waiting.
TEST_F(PreviewDialog, PrintButtonPrintsWithoutADialog)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(2);
    ASSERT_TRUE(doc);
    bool unexpected = false;
    Run(
        doc.get(),
        [this](MCDlgPrintPreview& d) {
            QTest::mouseClick(Child<QPushButton>(&d, 1057), Qt::LeftButton);
            EXPECT_TRUE(QFile::exists(m_pdf));
        },
        {[&unexpected](QWidget* w) {
            unexpected = true;
            if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        }});
    EXPECT_FALSE(unexpected);
}

// Without a document DoModal returns -1 after one message instead of opening. The trailing spaces
// are part of the expected text.
TEST_F(PreviewDialog, WithoutADocumentItEndsWithMinusOne)
{
    vltest::MessageBoxAnswerer answers;
    MCDlgPrintPreview dialog;
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(answers.texts, QStringList{"Please select a file first!      "});
}

// Rejecting the print dialog must end the command without a job. Any dialog that opens is
// rejected, so a wrong one leaves shown false instead of blocking the test.
TEST_F(Printing, FilePrintShowsThePrintDialog)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(2);
    ASSERT_TRUE(doc);
    QWidget parent;
    bool shown = false;
    vltest::ModalDriver driver({[&shown](QWidget* w) {
        shown = qobject_cast<QPrintDialog*>(w) != nullptr;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
    }});
    PrintActiveDocument(&parent, doc.get());
    EXPECT_TRUE(shown);
    EXPECT_FALSE(QFile::exists(m_pdf));
}

}  // namespace

namespace {

TEST_F(Printing, APrinterThatFailsIsReportedAndLeavesNoFile)
{
    VL_REQUIRE_PYDICOM();
    auto doc = OpenFrames(1);
    ASSERT_TRUE(doc);
    // Neither folder of this path exists, so the PDF cannot be created.
    const QString unreachable = m_dir.file("missing/folder/job.pdf");
    VLAppPrinter().setOutputFileName(unreachable);
    vltest::MessageBoxAnswerer answers;
    MCPrintView view;
    view.m_pDocument = doc.get();
    view.OnInitialUpdate();
    view.SelectAllImages();
    EXPECT_FALSE(view.OnFilePrint(false));
    // One message for the whole job, not one for each page. The list would also show a second box.
    EXPECT_EQ(answers.texts, QStringList{"Please install a printer first!      "});
    EXPECT_FALSE(QFile::exists(unreachable));
    EXPECT_FALSE(QFile::exists(unreachable + ".part"));
}

// The view knows printing only through hooks, so both must be set once the export commands are
// registered.
TEST(PrintCommands, TheExportPartFillsTheViewsPrintSlots)
{
    VLRegisterExportCommands();
    EXPECT_TRUE(CVarloDICOMView::RegisteredHooks().print);
    EXPECT_TRUE(CVarloDICOMView::RegisteredHooks().printPreview);
}

}  // namespace

namespace {

TEST(PrintListing, CellsOfAnElementRow)
{
    CDicomTag sequence(0x0008, 0x1140);
    sequence.LookupVR();
    // 0xFFFFFFFF is DICOM's undefined length, which a sequence may have; the listing shows it as a
    // signed number, -1. There is no value data to go with it.
    sequence.SetRawValue(0, 0xFFFFFFFFu, nullptr);
    const QStringList cells = PrintListingCells(sequence, QString());
    ASSERT_EQ(cells.size(), 5);
    EXPECT_EQ(cells[0], "0008,1140");
    // Name, length and value start with a space that belongs to the cell, while tag and VR do not.
    EXPECT_EQ(cells[1], " Referenced Image Sequence");
    EXPECT_EQ(cells[2], "SQ");
    EXPECT_EQ(cells[3], " -1");
    const CDicomTag name(0x0010, 0x0010, "Doe^Jane");
    EXPECT_EQ(PrintListingCells(name, QString())[4], " Doe^Jane");
}

}  // namespace

namespace {

// The name chosen in the file dialog serves one job only: the shared printer's name must be empty
// again afterwards, or the next job would overwrite this one without asking.
TEST_F(Printing, APdfPrinterWithoutAFileNameAsksForOneEachTime)
{
    VL_REQUIRE_PYDICOM();
    VL_REQUIRE_TOOL("pdfinfo");
    auto doc = OpenFrames(1);
    ASSERT_TRUE(doc);
    VLAppPrinter().setOutputFileName(QString());
    MCPrintView view;
    view.m_pDocument = doc.get();
    view.OnInitialUpdate();
    view.SelectAllImages();
    const QString chosen = m_dir.file("asked.pdf");
    vltest::ModalDriver driver({[chosen](QWidget* w) {
        auto* files = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(files, nullptr);
        vltest::TypeIntoFileDialog(files, chosen);
        // QFileDialog makes accept() protected, so it is called through the base class, where it
        // is public.
        static_cast<QDialog*>(files)->accept();
    }});
    EXPECT_TRUE(view.OnFilePrint(false));
    EXPECT_TRUE(driver.Done());
    // A listing page and the one image.
    EXPECT_TRUE(Run("pdfinfo", {chosen}).contains(QRegularExpression("Pages:\\s+2\\n")));
    EXPECT_TRUE(VLAppPrinter().outputFileName().isEmpty());
}

}  // namespace

namespace {

// An empty document is stopped with a message before any print dialog; no driver is set up here to
// answer one.
TEST_F(Printing, FilePrintWithoutAnImageSaysSo)
{
    CVarloDICOMDoc empty;
    QWidget parent;
    vltest::MessageBoxAnswerer answers;
    PrintActiveDocument(&parent, &empty);
    EXPECT_EQ(answers.texts, QStringList{"Please select an image first!      "});
    EXPECT_EQ(answers.icons, QList<QMessageBox::Icon>{QMessageBox::Critical});
    EXPECT_FALSE(QFile::exists(m_pdf));
}

}  // namespace
