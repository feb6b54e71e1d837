/*
 * Shows a document as printed pages and prints them, with one drawing path for the screen, a
 * rendered image and the printer. Pagination turns the printer's metrics and the chosen options
 * into page counts; OnDraw then draws the page named by m_nCurrentPage. Header and footer come
 * first because they set m_content and shrink it, and the listing and image steps place themselves
 * inside it. Listing pages precede image pages. A print job borrows m_nCurrentPage for its loop
 * and puts the old value back afterwards.
 */
#include "export/printview.h"

#include "app/base/printers.h"
#include "app/base/useroptions.h"
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "dicom/tagdump.h"
#include "document/annotatedframe.h"
#include "document/varlodicomdoc.h"
#include "imaging/dib.h"
#include "imaging/mcbitmap.h"
#include "imaging/mcimage.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <memory>

namespace {

const QString kNoPrinter = QStringLiteral("Please install a printer first!      ");

// The printer flag must tell the truth, as the cast to QPrinter rests on it. For another device
// the offsets stay 0.
MCPrintDevice DeviceOf(QPaintDevice& device, bool printer)
{
    MCPrintDevice d;
    d.dpiX = device.logicalDpiX();
    d.dpiY = device.logicalDpiY();
    d.horzRes = device.width();
    d.vertRes = device.height();
    if (printer) {
        auto& p = static_cast<QPrinter&>(device);
        const QRect full = p.pageLayout().fullRectPixels(p.resolution());
        const QRect paint = p.pageLayout().paintRectPixels(p.resolution());
        d.offsetX = paint.left() - full.left();
        d.offsetY = paint.top() - full.top();
    }
    return d;
}

// The size is in pixels, not points, because callers have already scaled it by resolution and page
// fit; Qt refuses a size of zero, hence the lower bound.
QFont ArialOfHeight(int pixels, int weight)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, pixels));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The font, or a smaller one of the same face, in which the text is at most width wide.
QFont FontFittingWidth(const QFont& font, QPaintDevice& device, const QString& text, int width)
{
    int advance = QFontMetrics(font, &device).horizontalAdvance(text);
    if (advance <= width || width <= 0)
        return font;
    QFont smaller = font;
    // First guess in proportion: 30 pixels with an advance of 600 in a width of 400 gives 20. The
    // 64-bit product cannot overflow.
    int pixels = std::max(1, int(int64_t(font.pixelSize()) * width / advance));
    // Glyph widths do not scale exactly with the size: step down until the text fits.
    for (;;) {
        smaller.setPixelSize(pixels);
        advance = QFontMetrics(smaller, &device).horizontalAdvance(text);
        if (advance <= width || pixels == 1)
            return smaller;
        // At least one pixel smaller on each turn, so the loop ends at size 1 even if the text
        // still does not fit.
        pixels = std::max(1, std::min(pixels - 1, int(int64_t(pixels) * width / advance)));
    }
}

// One listing row: the height of " 000000000" plus a point.
int ListingRowHeight(const QFont& font, QPaintDevice& device)
{
    // The extra is two seventy-seconds of an inch, cut to whole pixels: 2 at 96 dpi, 4 at 144.
    return QFontMetrics(font, &device).height() + int(2 * device.logicalDpiY() / 72);
}

// The options of the running program; all off without them (tests of the bare view).
const MCUserOptions* Options() { return g_pUserOptions; }

}  // namespace

QStringList PrintListingCells(const CDicomTag& element, const QString& charset)
{
    const QString value = element.GetValueText(charset);
    // The order is that of the columns in DrawHeaderListing, which reads exactly five cells. A
    // value of 256 characters or more is left blank instead of being shrunk into its cell.
    return {
        QString::asprintf("%04X,%04X", element.GetGroup(), element.GetElement()),
        QStringLiteral(" ") + element.GetName(),
        element.GetVR(),
        // The length as a signed number: an undefined length shows as -1.
        QStringLiteral(" %1").arg(int32_t(element.GetLength())),
        value.size() < 256 ? QStringLiteral(" ") + value : QStringLiteral(" "),
    };
}

// With a native format but no printer name the printer is switched to PDF, which OnFilePrint later
// takes as the sign to ask for a file.
bool VLPreparePrinter(QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::NativeFormat && printer.printerName().isEmpty())
        printer.setOutputFormat(QPrinter::PdfFormat);
    return printer.isValid();
}

MCPrintView::MCPrintView(QWidget* parent) : QWidget(parent)
{
    // The page shows as a white sheet on the button-shadow grey of the view.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    setFocusPolicy(Qt::NoFocus);
}

void MCPrintView::OnInitialUpdate() { Repaginate(); }

// Also false without a document, so a caller that has checked it may use m_pDocument.
bool MCPrintView::HoldsDicom() const
{
    return m_pDocument && (m_pDocument->m_ImageSet.m_bDicom || m_pDocument->m_ImageSet.m_bSeries);
}

// Goes back to the first page and measures everything anew. Without a valid printer the counts
// stay 0, while m_page keeps what it held.
void MCPrintView::Repaginate()
{
    m_nTotalPages = m_nCurrentPage = m_nRowsPerPage = m_nListingPages = m_nImagePages = 0;
    QPrinter& printer = VLAppPrinter();
    if (VLPreparePrinter(printer)) {
        m_page = PrintPageMetrics(DeviceOf(printer, true));
        Paginate(printer, true);
    }
    update();
}

void MCPrintView::SelectAllImages()
{
    if (!m_pDocument) return;
    m_nFirstImage = 0;
    m_nLastImage = std::max(0, m_pDocument->GetFrameCount() - 1);
    Repaginate();
}

void MCPrintView::SelectCurrentImage()
{
    if (!m_pDocument) return;
    m_nFirstImage = m_nLastImage = m_pDocument->GetCurrentFrameIndex();
    Repaginate();
}

void MCPrintView::SelectImageRange(int from, int to)
{
    if (!m_pDocument) return;
    const MCPrintRange range = ClampPrintRange(from, to, m_pDocument->GetFrameCount());
    m_nFirstImage = range.first;
    m_nLastImage = range.last;
    Repaginate();
}

// Gathers the view's choices and the document's counts for PaginatePrint. Without a document the
// input is marked as not DICOM, which yields a single page.
MCPrintPagination MCPrintView::PaginationOf(int contentHeight, int rowHeight) const
{
    MCPrintPaginationInput in;
    in.dicom = HoldsDicom();
    const CDicomFile* header = m_pDocument ? m_pDocument->m_ImageSet.m_pCommonHeaderCopy : nullptr;
    in.hasHeader = header != nullptr;
    in.elementCount = header ? int(header->GetTagList().size()) : 0;
    in.contentHeight = contentHeight;
    in.rowHeight = rowHeight;
    in.listing = m_bPrintListing;
    in.images = m_bPrintImages;
    in.firstImage = m_nFirstImage;
    in.lastImage = m_nLastImage;
    in.imagesPerPage = m_nImagesPerPage;
    in.frameCount = m_pDocument ? m_pDocument->GetFrameCount() : 0;
    return PaginatePrint(in);
}

// Sets m_content as well as the counts. A printer takes the printable area at full size; another
// device takes it scaled to fit, and f carries that scale into the font.
void MCPrintView::Paginate(QPaintDevice& device, bool printer)
{
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    double f = 1.0;
    if (printer) {
        m_content = MCPrintFit();
        m_content.left = MmToDeviceUnits(m_page.areaX, dpiX);
        m_content.top = MmToDeviceUnits(m_page.areaY, dpiY);
        m_content.right = m_content.left + MmToDeviceUnits(m_page.areaWidth, dpiX);
        m_content.bottom = m_content.top + MmToDeviceUnits(m_page.areaHeight, dpiY);
    } else {
        m_content = FitPrintPage(m_page, dpiX, dpiY, QSize(device.width(), device.height()));
        f = m_content.scale;
    }
    // Nine-point text in pixels: at 600 dpi and full scale, 5400 / 72 gives 75. Row height follows
    // from this font, and rows per page from the row height.
    const int rowHeight = ListingRowHeight(ArialOfHeight(int(f * 9 * dpiY) / 72, QFont::Normal), device);
    const MCPrintPagination pages = PaginationOf(m_content.bottom - m_content.top, rowHeight);
    m_nTotalPages = pages.totalPages;
    m_nRowsPerPage = pages.rowsPerPage;
    m_nListingPages = pages.listingPages;
    m_nImagePages = pages.imagePages;
}

void MCPrintView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    OnDraw(p, *this, false, size());
}

QImage MCPrintView::RenderPage(QSize client)
{
    QImage image(client, QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Dark));
    // The screen's resolution, as the view itself draws.
    image.setDotsPerMeterX(int(logicalDpiX() / 0.0254 + 0.5));
    // 96 dpi becomes 3780 dots per metre, which Qt rounds back to 96; both are set before the
    // painter starts, so fonts come out as in the widget.
    image.setDotsPerMeterY(int(logicalDpiY() / 0.0254 + 0.5));
    QPainter p(&image);
    OnDraw(p, image, false, client);
    return image;
}

// The order matters: DrawHeaderFooter recomputes m_content for this target, and the two others
// read it. Each of those checks the current page itself, so at most one of them draws.
void MCPrintView::OnDraw(QPainter& p, QPaintDevice& device, bool printer, QSize target)
{
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    DrawHeaderFooter(p, device, printer, target);
    DrawHeaderListing(p, device);
    DrawImagePage(p, device);
}

void MCPrintView::DrawHeaderFooter(QPainter& p, QPaintDevice& device, bool printer, QSize target)
{
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    m_content = FitPrintPage(m_page, dpiX, dpiY, target);
    const double s = m_content.scale;
    // One point wide, but never thinner than a pixel: 8 pixels at 600 dpi.
    const int pen = std::max(1, dpiY / 72);
    if (!printer) {
        p.save();
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(128, 0, 0), pen, Qt::SolidLine));
        p.drawRect(m_content.page);
        p.setPen(QPen(QColor(128, 0, 0), pen, Qt::DashLine));
        p.drawRect(m_content.area);
        p.restore();
    }
    const MCUserOptions* o = Options();
    if (!o) return;
    const QDate today = QDate::currentDate();
    const MCDateTime date{int16_t(today.year()), int8_t(today.month()), int8_t(today.day())};
    const QString dateText = date.Format(0);
    const QString pageText = QString::asprintf("- %d -", m_nCurrentPage + 1);
    const int fontHeight = int(s * 10 * dpiY) / 72;
    const QFont bold = ArialOfHeight(fontHeight, 700), semibold = ArialOfHeight(fontHeight, 600);
    const int cy = QFontMetrics(bold, &device).height();
    auto texts = [&](const QRect& r, bool text, const QString& user, bool pageNum, bool dateOn) {
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
        p.setPen(Qt::black);
        if (text) {
            p.setFont(bold);
            p.drawText(r, flags | Qt::AlignLeft, user);
        }
        p.setFont(semibold);
        if (pageNum) p.drawText(r, flags | Qt::AlignHCenter, pageText);
        if (dateOn) p.drawText(r, flags | Qt::AlignRight, dateText);
    };
    auto line = [&](int y) {
        p.setPen(QPen(Qt::black, pen));
        p.drawLine(m_content.left, y, m_content.right, y);
    };
    if (o->m_bPrintHeader || o->m_bPrintHeaderDate || o->m_bPrintHeaderPageNum) {
        // With a line height of 20 the header text is centred in the top 25 pixels, the rule lies
        // at 25 and the content begins at 30.
        const int bottom = m_content.top + int(1.25 * cy);
        texts(QRect(QPoint(m_content.left, m_content.top), QPoint(m_content.right, bottom)), o->m_bPrintHeader,
              o->m_strHeader, o->m_bPrintHeaderPageNum, o->m_bPrintHeaderDate);
        line(bottom);
        m_content.top += int(1.5 * cy);
    }
    if (o->m_bPrintFooter || o->m_bPrintFooterDate || o->m_bPrintFooterPageNum) {
        // The rule is placed from the old bottom, so it comes before the subtraction. With a line
        // height of 20 it lies 25 above that bottom, the content ends 30 above it and the text
        // fills the last 20.
        line(m_content.bottom - int(1.25 * cy));
        m_content.bottom -= int(1.5 * cy);
        const QRect r(QPoint(m_content.left, m_content.bottom + int(0.5 * cy)),
                      QPoint(m_content.right, m_content.bottom + int(1.5 * cy)));
        texts(r, o->m_bPrintFooter, o->m_strFooter, o->m_bPrintFooterPageNum, o->m_bPrintFooterDate);
    }
}

void MCPrintView::DrawHeaderListing(QPainter& p, QPaintDevice& device)
{
    // Pages 0 to m_nListingPages - 1 hold the listing; with no listing pages, page 0 is already
    // past the end.
    if (!HoldsDicom() || !m_bPrintListing || m_nCurrentPage > m_nListingPages - 1) return;
    const CDicomFile* header = m_pDocument->m_ImageSet.m_pCommonHeaderCopy;
    if (!header) return;
    const int dpiY = device.logicalDpiY();
    const QFont font = ArialOfHeight(int(m_content.scale * 9 * dpiY) / 72, QFont::Normal);
    const QFontMetrics fm(font, &device);
    // Column widths are measured on sample texts in the listing font, so they shrink and grow with
    // the page. The value column has no width of its own and takes what is left.
    const int w1 = fm.horizontalAdvance(QStringLiteral("0x0000,0x0000"));
    const int w2 = fm.horizontalAdvance(QString(30, u'A'));
    const int w3 = fm.horizontalAdvance(QStringLiteral(" WW"));
    const int w4 = fm.horizontalAdvance(QStringLiteral(" 000000000"));
    const int h = ListingRowHeight(font, device);
    const int pen = std::max(1, dpiY / 72);
    const CDicomTagList& tags = header->GetTagList();
    const MCPrintListingRows rows = PrintListingRows(m_nCurrentPage, m_nRowsPerPage, int(tags.size()));
    const int left = m_content.left, top = m_content.top, right = m_content.right;
    const int bottom = top + rows.count * h;
    p.save();
    p.setFont(font);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, pen));
    p.drawRect(QRect(QPoint(left, top), QPoint(right, bottom)));
    for (int k = 1; k < rows.count; ++k) p.drawLine(left, top + k * h, right, top + k * h);
    const int columns[] = {left + w1, left + w1 + w2, left + w1 + w2 + w3, left + w1 + w2 + w3 + w4};
    for (const int x : columns) p.drawLine(x, top, x, bottom);
    const QString charset = header->GetSpecificCharacterSet();
    const int edges[] = {left, columns[0], columns[1], columns[2], columns[3], right};
    const int p1 = pen;
    for (int k = 0; k < rows.count; ++k) {
        const CDicomTag* e = tags[size_t(rows.first + k)];
        // A null entry leaves its row blank but keeps its place, so the rows after it do not move.
        if (!e) continue;
        const QStringList cells = PrintListingCells(*e, charset);
        const int centred[] = {1, 0, 1, 0, 0};
        const int y0 = top + k * h + p1, y1 = top + (k + 1) * h + p1;
        for (int c = 0; c < 5; ++c) {
            const QRect r(QPoint(edges[c], y0), QPoint(edges[c + 1], y1));
            // A text wider than its cell is printed whole in a smaller font rather than cut at
            // the border (a UID that loses its last digits names another object).
            const QFont fitted = FontFittingWidth(font, device, cells[c], r.width() - 2 * pen);
            p.setFont(fitted);
            p.drawText(r, Qt::TextSingleLine | Qt::AlignTop | (centred[c] ? Qt::AlignHCenter : Qt::AlignLeft),
                       cells[c]);
            p.setFont(font);
        }
    }
    p.restore();
}

void MCPrintView::DrawImagePage(QPainter& p, QPaintDevice& device)
{
    // The counterpart of the test in DrawHeaderListing: with three listing pages, pages 0 to 2
    // stop here and page 3 is the first with images.
    if (!m_pDocument || !m_bPrintImages || m_nCurrentPage < m_nListingPages) return;
    const MCImage* image = m_pDocument->GetCurrentImage();
    if (!image) return;
    const double s = m_content.scale;
    const int dpiX = device.logicalDpiX(), dpiY = device.logicalDpiY();
    MCPrintImagePageInput in;
    in.firstImage = m_nFirstImage;
    in.lastImage = m_nLastImage;
    // PaginatePrint counts with this same function; a layout chosen in another way would put other
    // frames on the page than were counted.
    in.layout = PrintLayoutImagesPerPage(m_nImagesPerPage, m_pDocument->GetFrameCount());
    in.imagePage = m_nCurrentPage - m_nListingPages;
    in.box = QRect(m_content.left, m_content.top, int(MmToDeviceUnits(m_page.areaWidth, dpiX) * s + 0.5),
                   int(MmToDeviceUnits(m_page.areaHeight, dpiY) * s + 0.5));
    in.image = QSize(int(image->GetWidth()), int(image->GetHeight()));
    // Half a centimetre, cut to whole dots: 59 at 300 dpi.
    in.gapX = int(dpiX * 0.5 / 2.54);
    in.gapY = int(dpiY * 0.5 / 2.54);
    for (const MCPrintCell& cell : PrintImagePageCells(in)) {
        // A frame that cannot be rendered leaves its cell empty.
        std::unique_ptr<MCBitmap> dib(RenderAnnotatedFrameDib(*m_pDocument, uint32_t(cell.position)));
        if (!dib || !dib->GetDib()) continue;
        const QImage picture = DibToQImage(dib->GetDib());
        if (!picture.isNull()) p.drawImage(cell.rect, picture);
    }
}

// ---- printing ----------------------------------------------------------------------------------

bool MCPrintView::OnPreparePrinting(QPrinter& printer, bool showDialog)
{
    if (!showDialog) return true;
    QPrintDialog dialog(&printer, parentWidget() ? parentWidget() : this);
    // Every page prints: no page numbers, no selection.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setMinMax(1, std::max(1, m_nTotalPages));
    return dialog.exec() == QDialog::Accepted;
}

// Runs after the dialog, which may have changed the resolution, so rows and pages are counted
// again before the first page is drawn.
void MCPrintView::OnBeginPrinting(QPrinter& printer)
{
    Paginate(printer, true);
    m_nSavedPage = m_nCurrentPage;
}

void MCPrintView::OnPrint(QPainter& p, QPrinter& printer)
{
    // The target is the page itself in device units, so FitPrintPage arrives at a scale of 0.99
    // rather than 1.
    const QSize target(MmToDeviceUnits(m_page.width, printer.logicalDpiX()),
                       MmToDeviceUnits(m_page.height, printer.logicalDpiY()));
    for (int i = 1; i <= m_nTotalPages; ++i) {
        // Starting the painter has already opened the first page; a new page before it would leave
        // a blank sheet.
        if (i > 1) printer.newPage();
        m_nCurrentPage = i - 1;
        OnDraw(p, printer, true, target);
    }
}

void MCPrintView::OnEndPrinting()
{
    m_nCurrentPage = m_nSavedPage;
    update();
}

// Returns false without a message when the user cancels either dialog; no usable printer and a
// failed job show an error first.
bool MCPrintView::OnFilePrint(bool showDialog)
{
    QPrinter& printer = VLAppPrinter();
    QWidget* owner = parentWidget() ? parentWidget() : this;
    if (!VLPreparePrinter(printer)) {
        UiShell().ShowError(owner, kNoPrinter);
        return false;
    }
    m_page = PrintPageMetrics(DeviceOf(printer, true));
    // Counted before the dialog because its page limits come from m_nTotalPages.
    Paginate(printer, true);
    if (!OnPreparePrinting(printer, showDialog)) return false;
    // Without a printer the job goes to a PDF file whose name the user gives now.
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    // Put back after the job, so the next one does not inherit the partial name and an empty
    // preset makes it ask again.
    const QString preset = printer.outputFileName();
    QString target = preset;
    if (toFile && target.isEmpty()) {
        MCFileDialogSimple ask(false, QStringLiteral("pdf"), QString(),
                               MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                               QStringLiteral("PDF Files (*.pdf)|*.pdf||"), owner);
        if (ask.DoModal() != IDOK) return false;
        target = ask.GetPathName();
        if (target.isEmpty()) return false;
    }
    // The file is written beside its target and replaces it only when the job is complete.
    const QString partial = toFile ? target + QStringLiteral(".part") : QString();
    if (toFile) printer.setOutputFileName(partial);
    printer.setDocName(QString::fromLatin1(kJobName));
    printer.setFullPage(false);
    bool ok = false;
    {
        QPainter p;
        if (p.begin(&printer)) {
            OnBeginPrinting(printer);
            OnPrint(p, printer);
            // end() finishes the output, so its result decides whether the job is complete, and
            // the file must not be renamed earlier.
            ok = p.end();
            OnEndPrinting();
        }
    }
    if (toFile) {
        printer.setOutputFileName(preset);
        if (ok) {
            // QFile::rename does not overwrite, so the old target goes first; this happens only
            // after a successful job.
            QFile::remove(target);
            ok = QFile::rename(partial, target);
        }
        if (!ok) QFile::remove(partial);
    }
    if (!ok) UiShell().ShowError(owner, kNoPrinter);
    return ok;
}
