// The JPEG adapter's workers over the 8-bit IJG build of the library: 8-bit
// lossless and arithmetic-coded streams (see jpegturbo.cpp for the rest).
#define VL_JPEG_NAMESPACE vljpeg8
#define VL_JPEGLIB_H <gdcm-3.0/gdcmjpeg/8/jpeglib.h>
#define VL_JERROR_H <gdcm-3.0/gdcmjpeg/8/jerror.h>
#define VL_JPEG_DECODE DecodeJPEGImage8IJG
#define VL_JPEG_ENCODE EncodeJPEGImage8IJG
#define VL_JPEG_LOSSLESS 1
#include "pixeldata/jpegcodec_impl.inc"
