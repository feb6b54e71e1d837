// Frame 0 opened as the viewer opens a file, made into the frame the view
// shows, and its display bitmap drawn with the default window (overlay planes
// included); then again through the data set's VOI LUT when it has one, and
// as a DIB.
#include "dicom/dicomfile.h"
#include "frame/editableframe.h"
#include "frame/frameimage.h"
#include "fuzzsupport.h"
#include "imaging/mcbitmap.h"
#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = vlfuzz::PutInput(data, size, "in.dcm");
    CDicomFile file;
    if (!file.OpenAndDecode(path, true) || std::min(file.m_nFrames, file.m_nFrameCount) == 0
        || !file.m_ppFrameImages)
        return 0;
    file.DecodeFrame(0);
    MCImage* image = file.m_ppFrameImages[0];
    if (!image)
        return 0;
    // The frame takes the image over, as the image set hands it on.
    file.m_ppFrameImages[0] = nullptr;
    MCEditableFrame frame(&file, image, 0, false);
    frame.GetDisplayBitmap();
    if (frame.m_pLayer && file.HasVOILUT()) {
        frame.m_pLayer->m_bUseVOILUT = true;
        frame.DropDisplayBitmap();
        frame.GetDisplayBitmap();
    }
    if (frame.m_pLayer)
        delete frame.m_pLayer->CreateDIB();
    return 0;
}
