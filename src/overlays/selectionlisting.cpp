/*
 * Turns the pixels of an image inside a region into a tab-separated table and writes it to a file
 * in one go. SelectionListingText chooses the grey or colour layout from depth and palette, walks
 * the grid row by row and adds a line per selected pixel through AppendLine. WriteSelectionListing
 * hands over the finished bytes and reports a failure to the user.
 */
#include "overlays/selectionlisting.h"

#include "app/base/appmessages.h"
#include "frame/region.h"
#include "imaging/blockaccess.h"
#include "imaging/mcimage.h"
#include "platform/pathparts.h"
#include "platform/replacefile.h"

#include <algorithm>
#include <charconv>

namespace {

// One line of integers joined by tabs, ended by CR LF.
template <std::size_t N>
void AppendLine(QByteArray& out, const int32_t (&fields)[N])
{
    // The longest value, -2147483648, takes 11 characters, so three fields need at most 36 bytes
    // with separators, plus 2 for CR LF.
    char buffer[N * 12 + 2];   // up to 11 characters and a separator per field
    char* const end = buffer + N * 12;
    char* p = buffer;
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            *p++ = '\t';
        p = std::to_chars(p, end, fields[i]).ptr;
    }
    p[0] = '\r';
    p[1] = '\n';
    out.append(buffer, p + 2 - buffer);
}

}  // namespace

QString SelectionListingBaseName(const QString& path)
{
    return GetFileTitlePart(path);
}

QByteArray SelectionListingText(const MCImage* image, const MCRegion* region)
{
    QByteArray out;
    if (!image || !region || region->pointCount <= 0)
        return out;
    const MCImageBlock* block = image->GetBlock();
    const MCBlockView v(block);
    if (!block || (v.bits != 8 && v.bits != 16 && v.bits != 24 && v.bits != 32))
        return out;
    const bool colour = v.bits == 24 || v.bits == 32 || MCImage::HasColorPalette8(block);
    if (colour)
        BuildLuminanceTable();
    out = colour ? QByteArray("XPos\tYPos\tRed\tGreen\tBlue\tLuminance\r\n") : QByteArray("XPos\tYPos\tLuminance\r\n");
    // A mask outside its own grid selects nothing, so only the shared part is walked.
    const uint32_t w = region->mask ? std::min<uint32_t>(v.width, uint32_t(std::max(region->width, 0))) : v.width;
    // A negative region size counts as 0; cast directly, -1 would become 4294967295 and the whole
    // image height would be walked.
    const uint32_t h = region->mask ? std::min<uint32_t>(v.height, uint32_t(std::max(region->height, 0))) : v.height;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            if (!region->Contains(int32_t(x), int32_t(y)))
                continue;
            // Widened before multiplying, because y * width can exceed 32 bits.
            const uint64_t i = uint64_t(y) * v.width + x;
            const int32_t xi = int32_t(x), yi = int32_t(y);
            if (!colour) {
                AppendLine(out, {xi, yi, v.bits == 8 ? int32_t(v.pixels[i]) : v.Sample16(i)});
                continue;
            }
            // Palette entries are 4 bytes apart, so pixel value 10 finds its colour at offset 40.
            // Direct colour steps 3 or 4 bytes per pixel, and the fourth byte is not listed.
            const unsigned char* c = v.bits == 8 ? v.palette + 4 * v.pixels[i] : v.pixels + i * (v.bits / 8);
            AppendLine(out, {xi, yi, int32_t(c[0]), int32_t(c[1]), int32_t(c[2]),
                             int32_t(Luminance(c[0], c[1], c[2]))});
        }
    }
    return out;
}

bool WriteSelectionListing(const QString& path, const MCImage* image, const MCRegion* region)
{
    if (WriteFileReplacing(path, SelectionListingText(image, region)))
        return true;
    VLShowMessage(QStringLiteral("I cannot create file!    "), MCMessageIcon::Error);
    return false;
}
