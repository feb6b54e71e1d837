/*
 * Computes where things go on a printed page, without touching a device. Device dots become whole
 * millimetres, the millimetre page is fitted into a target in device units, and listing rows and
 * images are counted into pages and placed. The functions keep no state; a page number from the
 * pagination leads, less the listing pages for images, to the rows or cells of that page.
 */
#include "export/printlayout.h"

#include <algorithm>

namespace {
// 25.4 mm to the inch, rounded to the nearest: 2480 dots at 300 dpi are 209.97 mm and give 210.
int RoundMm(int dots, int dpi) { return dpi > 0 ? int(dots * 25.4 / dpi + 0.5) : 0; }
int CeilDiv(int n, int d) { return d > 0 ? (n + d - 1) / d : 0; }
}  // namespace

MCPrintPageMM PrintPageMetrics(const MCPrintDevice& device)
{
    MCPrintPageMM page;
    page.width = RoundMm(device.horzRes, device.dpiX);
    page.height = RoundMm(device.vertRes, device.dpiY);
    const int mx = RoundMm(device.offsetX, device.dpiX);
    const int my = RoundMm(device.offsetY, device.dpiY);
    // The margin is at least 5 mm and is taken from both sides: 210 mm wide with a 3 mm offset
    // leaves an area of 200 mm.
    page.areaX = mx > 5 ? mx : 5;
    page.areaY = my > 5 ? my : 5;
    page.areaWidth = page.width - 2 * page.areaX;
    page.areaHeight = page.height - 2 * page.areaY;
    return page;
}

MCPrintFit FitPrintPage(const MCPrintPageMM& page, int dpiX, int dpiY, QSize target)
{
    MCPrintFit fit;
    const int pw = MmToDeviceUnits(page.width, dpiX), ph = MmToDeviceUnits(page.height, dpiY);
    if (pw <= 0 || ph <= 0) return fit;
    // The tighter direction decides, and 0.01 less leaves a rim: a 2000 x 3000 page in 1000 x 1200
    // gets 0.39, so it is drawn 780 x 1170 at offset 110, 15.
    fit.scale = std::min(double(target.height()) / ph, double(target.width()) / pw) - 0.01;
    const double s = fit.scale;
    fit.offsetX = int((target.width() - pw * s + 0.5) * 0.5);
    fit.offsetY = int((target.height() - ph * s + 0.5) * 0.5);
    fit.page = QRect(fit.offsetX, fit.offsetY, int(pw * s + 0.5), int(ph * s + 0.5));
    const int ax = MmToDeviceUnits(page.areaX, dpiX), ay = MmToDeviceUnits(page.areaY, dpiY);
    const int aw = MmToDeviceUnits(page.areaWidth, dpiX), ah = MmToDeviceUnits(page.areaHeight, dpiY);
    fit.left = fit.offsetX + int(ax * s + 0.5);
    fit.top = fit.offsetY + int(ay * s + 0.5);
    fit.right = fit.left + int(aw * s + 0.5);
    fit.bottom = fit.top + int(ah * s + 0.5);
    // QRect takes its bottom right corner as inside, while right and bottom here lie one past the
    // area.
    fit.area = QRect(QPoint(fit.left, fit.top), QPoint(fit.right - 1, fit.bottom - 1));
    return fit;
}

int PrintLayoutImagesPerPage(int imagesPerPage, int frameCount)
{
    if (frameCount == 1) return 1;
    if (frameCount == 2) return 2;
    return imagesPerPage == 1 || imagesPerPage == 2 ? imagesPerPage : 6;
}

MCPrintPagination PaginatePrint(const MCPrintPaginationInput& in)
{
    MCPrintPagination out;
    if (!in.dicom) {
        out.imagePages = out.totalPages = 1;
        return out;
    }
    if (!in.hasHeader) return out;
    // An area lower than one row would give no rows and no end of listing pages: one row each.
    out.rowsPerPage = in.rowHeight > 0 ? std::max(1, in.contentHeight / in.rowHeight) : 1;
    out.listingPages = in.listing ? CeilDiv(in.elementCount, out.rowsPerPage) : 0;
    // The pages follow the layout the frames are drawn in, so a two-frame document set to one
    // image per page does not print its second frame twice.
    const int perPage = PrintLayoutImagesPerPage(in.imagesPerPage, in.frameCount);
    // The image range includes both ends: frames 0 to 6 at six a page are seven images on two
    // pages.
    out.imagePages = in.images ? CeilDiv(in.lastImage - in.firstImage + 1, perPage) : 0;
    out.totalPages = out.listingPages + out.imagePages;
    return out;
}

MCPrintRange ClampPrintRange(int from, int to, int frameCount)
{
    const int last = std::max(0, frameCount - 1);
    from = std::clamp(from, 0, last);
    to = std::clamp(to, 0, last);
    return {std::min(from, to), std::max(from, to)};
}

std::vector<MCPrintCell> PrintImagePageCells(const MCPrintImagePageInput& in)
{
    std::vector<MCPrintCell> cells;
    const int W = in.image.width(), H = in.image.height();
    if (W <= 0 || H <= 0) return cells;
    const int aw = in.box.width(), ah = in.box.height(), left = in.box.left(), top = in.box.top();
    const int gx = in.gapX, gy = in.gapY;
    // Positions run on from page to page: from frame 3 with six a page, image page 1 starts at 9.
    const int i0 = in.firstImage + in.layout * in.imagePage;
    const int pageLast = std::min(in.lastImage, i0 + in.layout - 1);
    if (in.layout == 1 || in.layout == 2) {
        // A single image is never taller than half the box less a quarter centimetre.
        const double e = std::min(double(aw) / W, double(ah - gy) / (2.0 * H)) - 0.01;
        const int dw = int(W * e), dh = int(H * e);
        const int x = left + (aw - dw) / 2;
        if (in.layout == 1) {
            if (i0 <= in.lastImage) cells.push_back({i0, QRect(x, top + (ah - dh) / 2, dw, dh)});
            return cells;
        }
        // The pair and its gap are centred as one block, and a lone last image keeps the upper
        // place.
        const int y0 = top + (ah - 2 * dh - gy) / 2;
        for (int k = 0; k < 2; ++k)
            if (i0 + k <= in.lastImage) cells.push_back({i0 + k, QRect(x, y0 + k * (dh + gy), dw, dh)});
        return cells;
    }
    // Two columns share one gap and three rows share two, so the gaps come off before the
    // division.
    const double e = std::min(double(aw - gx) / (2.0 * W), double(ah - 2 * gy) / (3.0 * H)) - 0.01;
    const int dw = int(W * e), dh = int(H * e);
    const int x0 = left + (aw - 2 * dw - gx) / 2;
    int y = top + (ah - 3 * dh - 2 * gy) / 2;
    for (int i = i0; i <= pageLast; i += 2, y += dh + gy) {
        cells.push_back({i, QRect(x0, y, dw, dh)});
        if (i + 1 <= pageLast) cells.push_back({i + 1, QRect(x0 + dw + gx, y, dw, dh)});
    }
    return cells;
}

MCPrintListingRows PrintListingRows(int page, int rowsPerPage, int elementCount)
{
    MCPrintListingRows rows;
    if (page < 0 || rowsPerPage <= 0) return rows;
    rows.first = page * rowsPerPage;
    // The last page may be short: 45 elements at 20 rows give page 2 a first of 40 and a count of
    // 5; a page past the end gets 0.
    rows.count = std::clamp(elementCount - rows.first, 0, rowsPerPage);
    return rows;
}
