// The viewer's decode path over the input: every frame decoded at once, and
// frame by frame on demand (with the pixel data kept, as for large series, and
// dropped, as for a single native frame read again from the file).
#include "dicom/dicomfile.h"
#include "dicom/dicomtag.h"
#include "fuzzsupport.h"
#include <algorithm>

namespace {

// Frames the pixel data holds: one buffer per native frame or per compressed
// fragment; a dropped single-frame element is read again from the file.
uint32_t FramesPresent(const CDicomFile& file)
{
    const auto* pixels = dynamic_cast<const CDicomTag7FE0*>(file.FindTag(0x7FE0, 0x0010));
    const size_t held = pixels ? std::max<size_t>(pixels->GetFragmentCount(), 1) : 1;
    return uint32_t(std::min<size_t>({held, file.m_nFrames, file.m_nFrameCount}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = vlfuzz::PutInput(data, size, "in.dcm");
    {
        CDicomFile file;
        file.OpenAndDecode(path, true);
    }
    for (bool keepPixelData : {true, false}) {
        CDicomFile file;
        if (!file.OpenOnDemand(path, keepPixelData))
            continue;
        const uint32_t frames = FramesPresent(file);
        for (uint32_t n = 0; n < frames; ++n)
            file.GetDecodedFrame(n);
    }
    return 0;
}
