// Dispatch of encapsulated frames to their codecs. The RLE, JPEG and JPEG 2000
// decoders plug in here; until then such frames stay undecoded, so the file
// keeps its pixel data and goes on in on-demand mode.
#include "pixeldata/framecodecs.h"
#include "dicom/dicomfile.h"

bool DecodeEncapsulatedFrame(CDicomFile& file, uint32_t frame, MCDecodedFrame& out)
{
    (void)file;
    (void)frame;
    out = MCDecodedFrame();
    return false;
}
