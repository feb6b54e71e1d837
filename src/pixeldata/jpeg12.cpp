// The JPEG adapter's workers over the 12-bit build of the library.
#define VL_JPEG_NAMESPACE vljpeg12
#define VL_JPEGLIB_H <gdcm-3.0/gdcmjpeg/12/jpeglib.h>
#define VL_JERROR_H <gdcm-3.0/gdcmjpeg/12/jerror.h>
#define VL_JPEG_DECODE DecodeJPEGImage12
#define VL_JPEG_ENCODE EncodeJPEGImage12
#define VL_JPEG_LOSSLESS 1
#include "pixeldata/jpegcodec_impl.inc"
