#pragma once
// The selection pixel listing: one tab-separated line per pixel of an image inside a region,
// 8-bit text with CR LF line ends. Colour images (24 and 32 bits, 8 bits with a colour
// palette) list x, y, red, green, blue and luminance; grey images (8 bits, every 16-bit
// image) x, y and the stored value, no modality rescale.
#include <QByteArray>
#include <QString>

class MCImage;
class MCRegion;

// The base of a listing's proposed name: the file name part of path cut before its last '.';
// the whole file name part when that leaves nothing ("scan", ".hidden").
QString SelectionListingBaseName(const QString& path);

// The listing's bytes. Empty without an image, without a region or without outline points,
// and for a depth other than 8, 16, 24 or 32 bits.
QByteArray SelectionListingText(const MCImage* image, const MCRegion* region);

// Writes the listing to path through a temporary file in the same folder that is renamed
// over path only when complete. On any failure it shows "I cannot create file!    " with the
// error icon, leaves no partial file (an old file at path stays as it was) and returns false.
bool WriteSelectionListing(const QString& path, const MCImage* image, const MCRegion* region);
