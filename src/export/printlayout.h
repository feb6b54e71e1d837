#pragma once
// The arithmetic of printed pages, apart from any device: page metrics in millimetres, the fit
// of a page into a target, the page counts and the cells of an image page. The print view and
// its tests both go through these functions, so the screen preview and the paper agree.
#include <QRect>
#include <QSize>
#include <vector>

// What a device tells about its page, in its own units (dots).
struct MCPrintDevice {
    int horzRes = 0;    // printable width
    int vertRes = 0;    // printable height
    int dpiX = 0;
    int dpiY = 0;
    int offsetX = 0;    // printable area's distance from the paper's edge
    int offsetY = 0;
};

// Integers in millimetres: the page (0, 0, width, height) and the printable area.
struct MCPrintPageMM {
    int width = 0;
    int height = 0;
    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;
    int areaHeight = 0;
};
MCPrintPageMM PrintPageMetrics(const MCPrintDevice& device);

inline int MmToDeviceUnits(int mm, int dpi) { return int(mm * dpi / 25.4); }

// A page fitted into a target of the given size at the device's resolution: the scale and the
// content rectangle (the printable area scaled and centred).
struct MCPrintFit {
    double scale = 1.0;
    int offsetX = 0;
    int offsetY = 0;
    QRect page;      // the page in device units, scaled and centred
    QRect area;      // the printable area likewise
    int left = 0, top = 0, right = 0, bottom = 0;   // the content rectangle
};
MCPrintFit FitPrintPage(const MCPrintPageMM& page, int dpiX, int dpiY, QSize target);

struct MCPrintPaginationInput {
    bool dicom = true;          // the document holds DICOM data
    bool hasHeader = true;      // it has a display header
    int elementCount = 0;       // top-level elements of the display header
    int contentHeight = 0;      // content bottom − content top, device units
    int rowHeight = 1;          // one listing row, device units
    bool listing = true;
    bool images = true;
    int firstImage = 0;
    int lastImage = 0;
    int imagesPerPage = 1;      // as chosen: 1, 2 or 6
    int frameCount = 0;         // the document's, which may force the layout
};
struct MCPrintPagination {
    int totalPages = 0;
    int rowsPerPage = 0;
    int listingPages = 0;
    int imagePages = 0;
};
MCPrintPagination PaginatePrint(const MCPrintPaginationInput& in);

// A document of exactly one or two frames takes the one- or two-image layout whatever was chosen.
int PrintLayoutImagesPerPage(int imagesPerPage, int frameCount);

// from and to clamped to 0 … frameCount − 1, the smaller first.
struct MCPrintRange {
    int first = 0;
    int last = 0;
};
MCPrintRange ClampPrintRange(int from, int to, int frameCount);

struct MCPrintCell {
    int position = 0;   // display position of the frame
    QRect rect;         // where it is stretched
};
struct MCPrintImagePageInput {
    int firstImage = 0;
    int lastImage = 0;
    int layout = 1;        // PrintLayoutImagesPerPage
    int imagePage = 0;     // 0-based among the image pages
    QRect box;             // the image box: content's top-left corner, printable area × scale
    QSize image;           // the current image's size, which every cell takes
    int gapX = 0;
    int gapY = 0;
};
std::vector<MCPrintCell> PrintImagePageCells(const MCPrintImagePageInput& in);

// The elements a 0-based listing page shows: from first, count of them.
struct MCPrintListingRows {
    int first = 0;
    int count = 0;
};
MCPrintListingRows PrintListingRows(int page, int rowsPerPage, int elementCount);
