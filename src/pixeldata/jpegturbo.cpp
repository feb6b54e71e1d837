// The JPEG adapter's workers over libjpeg-turbo (its SIMD decoder and
// encoder): 8-bit lossy Huffman-coded streams. Its symbols are the plain
// jpeg_* names; the IJG builds' are prefixed (gdcmjpeg8_ ...), so both link.
#define VL_JPEG_NAMESPACE vljpegturbo
#define VL_JPEGLIB_H <jpeglib.h>
#define VL_JERROR_H <jerror.h>
#define VL_JPEG_DECODE DecodeJPEGImageTurbo
#define VL_JPEG_ENCODE EncodeJPEGImageTurbo
#define VL_JPEG_LOSSLESS 0
#include "pixeldata/jpegcodec_impl.inc"
