// The JPEG adapter's workers over the 16-bit build of the library.
#define VL_JPEG_NAMESPACE vljpeg16
#define VL_JPEGLIB_H <gdcm-3.0/gdcmjpeg/16/jpeglib.h>
#define VL_JERROR_H <gdcm-3.0/gdcmjpeg/16/jerror.h>
#define VL_JPEG_DECODE DecodeJPEGImage16
#define VL_JPEG_ENCODE EncodeJPEGImage16
#define VL_JPEG_LOSSLESS 1
#include "pixeldata/jpegcodec_impl.inc"
