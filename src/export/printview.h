#pragma once
// The printed pages of one document: header listing pages (the display header's elements as a
// table) followed by image pages of 1, 2 or 6 annotated frames, each page with the user's header
// and footer lines. The same view previews a page on the screen and prints every page on the
// program's printer; the arithmetic lives in printlayout.h.
#include "export/printlayout.h"

#include <QStringList>
#include <QWidget>

class CDicomTag;
class CVarloDICOMDoc;
class QPaintDevice;
class QPainter;
class QPrinter;

// The five cells of an element's listing row: tag, name, VR, length, value (blank from 256
// characters of value text on).
QStringList PrintListingCells(const CDicomTag& element, const QString& charset);

// The program's printer ready for a job: a printer of the print system, or a PDF file when the
// system has none. False when it cannot print.
bool VLPreparePrinter(QPrinter& printer);

class MCPrintView : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kJobName = "Varlo DICOM Viewer";

    explicit MCPrintView(QWidget* parent = nullptr);
    static MCPrintView* CreateObject() { return new MCPrintView; }

    void OnInitialUpdate();
    // Page metrics and pagination for the program's printer; the view repaints.
    void Repaginate();
    void SelectAllImages();
    void SelectCurrentImage();
    void SelectImageRange(int from, int to);
    // Pagination for a device: a printer (printable area unscaled) or the view's own client.
    void Paginate(QPaintDevice& device, bool printer);
    // Draws the current page into target (device units of the painter's device).
    void OnDraw(QPainter& p, QPaintDevice& device, bool printer, QSize target);
    // The current page as the screen shows it in a client of that size.
    QImage RenderPage(QSize client);

    // 57607 with the print dialog, 57608 without: every page on the program's printer. A PDF
    // printer without a file name asks for one. False when nothing was printed.
    bool OnFilePrint(bool showDialog);

    CVarloDICOMDoc* m_pDocument = nullptr;
    MCPrintPageMM m_page;
    MCPrintFit m_content;
    int m_nTotalPages = 0;
    int m_nCurrentPage = 0;
    int m_nRowsPerPage = 0;
    int m_nListingPages = 0;
    int m_nImagesPerPage = 1;
    int m_nImagePages = 0;
    bool m_bPrintListing = true;
    bool m_bPrintImages = true;
    int m_nFirstImage = 0;
    int m_nLastImage = 0;
    int m_nSavedPage = 0;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool HoldsDicom() const;
    MCPrintPagination PaginationOf(int contentHeight, int rowHeight) const;
    void DrawHeaderFooter(QPainter& p, QPaintDevice& device, bool printer, QSize target);
    void DrawHeaderListing(QPainter& p, QPaintDevice& device);
    void DrawImagePage(QPainter& p, QPaintDevice& device);
    bool OnPreparePrinting(QPrinter& printer, bool showDialog);
    void OnBeginPrinting(QPrinter& printer);
    void OnPrint(QPainter& p, QPrinter& printer);
    void OnEndPrinting();
};
