#pragma once
// One frame's image built apart from its file, for frames built on other
// threads than the one that owns the file: the builders only read the file,
// and what a frame would set on it is returned to be applied in frame order.
#include "pixeldata/pixelmodule.h"
#include <cstdint>

class CDicomFile;
class MCImage;

struct MCFrameFacts {
    bool range = false;     // the decoded value range
    int32_t lowest = 0;
    int32_t highest = 0;
    bool window = false;    // the default window
    MCPixelWindow value;
};

void ApplyFrameFacts(CDicomFile& file, const MCFrameFacts& facts);
// Whether frames of the file are built at all (a size that fits, pixel data
// native or of a known codec), and whether it is native.
bool FramesBuildable(const CDicomFile& file, bool& native);
// A native frame from its stored bytes (in the file's byte order), aspect
// corrected as a whole decoding does (or left as stored, as a frame decoded on
// demand is); null when it cannot be built.
MCImage* BuildNativeFrameFromBytes(const CDicomFile& file, const uint8_t* bytes, uint64_t length,
                                   MCFrameFacts& facts, bool correctAspect = true);
// Frame n of the file's encapsulated pixel data, aspect corrected.
MCImage* BuildCodecFrameApart(const CDicomFile& file, uint32_t n, MCFrameFacts& facts);
// Native frames built from their bytes so far, on any thread (what a test counts).
uint64_t NativeFramesBuilt();
