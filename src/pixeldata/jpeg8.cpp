// The JPEG adapter's workers over the 8-bit build of the library.
#define VL_JPEG_NAMESPACE vljpeg8
#define VL_JPEGLIB_H <gdcm-3.0/gdcmjpeg/8/jpeglib.h>
#define VL_JERROR_H <gdcm-3.0/gdcmjpeg/8/jerror.h>
#define VL_JPEG_DECODE DecodeJPEGImage8
#define VL_JPEG_ENCODE EncodeJPEGImage8
#include "pixeldata/jpegcodec_impl.inc"
