#pragma once
// What the frame decoders of this build can turn into images, asked of a data
// set's header before any pixel is decoded.
#include <QString>

class CDicomHeader;

// The feature of the header's pixel description that no decoder here builds a
// frame image from, named for the user: "Bits Allocated 32", "Bits Allocated 16
// with Samples per Pixel 3", "JPEG-LS Lossless (1.2.840.10008.1.2.4.80)" or
// "transfer syntax <uid>". Empty when the decoders support the layout; its frames
// may still fail to decode when their data is damaged.
QString UnsupportedPixelFeature(const CDicomHeader& header);
