// Dispatch of encapsulated frames to their codecs by compression name. A name
// without a decoder (JPEG-LS) gives no frame, so the file keeps its pixel data
// and goes on in on-demand mode.
#include "pixeldata/framecodecs.h"
#include "dicom/dicomfile.h"

bool DecodedAsRGB(const CDicomHeader& header, int samples, bool codecTransformed)
{
    if (samples != 3 || codecTransformed)
        return true;
    const MCPhotometric pi = GetPhotometric(header);
    return pi != MCPhotometric::YBRFull && pi != MCPhotometric::YBRFull422;
}

MCFrameLayout DecodedFrameLayout(const CDicomHeader& header, const MCDecodedFrame& frame)
{
    MCFrameLayout l = NativeFrameLayout(header);
    l.planar = frame.planar == 1 ? 1 : 0;
    l.colourConverted = frame.colourConverted;
    if (!l.colourConverted && l.photometric == MCPhotometric::YBRFull422)
        l.photometric = MCPhotometric::YBRFull;
    return l;
}

bool DecodeEncapsulatedFrame(const CDicomFile& file, uint32_t frame, MCDecodedFrame& out)
{
    out = MCDecodedFrame();
    if (file.IsCompressionName("RLE"))
        return file.DecodeRLEFrame(frame, out);
    if (file.IsCompressionName("JPEG") || file.IsCompressionName("JPEG Lossless"))
        return file.DecodeJPEGFrame(frame, out);
    if (file.IsCompressionName("JPEG2000 Lossless") || file.IsCompressionName("JPEG2000 Lossy"))
        return file.DecodeJ2KFrame(frame, out);
    return false;
}
