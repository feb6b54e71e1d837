#pragma once
// Reslicing a stack of frames along cut lines: the slice ratio, the six lines
// of one reslicing, the resampling of every frame along a line and the two
// plane frames built side by side on worker threads. The image set hands its
// frames in display order; nothing here shows a message.
#include "mpr/core/cutline.h"
#include <QPoint>
#include <cstdint>
#include <vector>

class CDicomHeader;
class MCEditableFrame;
class MCImage;

// The frames as the reslicing reads them. Workers only read the frames (an
// on-demand frame decodes under FrameDecodeMutex) and must not run while anything
// else changes them.
struct MCResliceStack {
    std::vector<MCEditableFrame*> positions;   // one per display position, hidden ones included; null: no frame
    int32_t current = 0;                       // the current display position
    double ratio = 1.0;                        // plane rows per position (UsableSliceRatio applied)
    // Plane rows run from the last position to the first (a stack stored feet to head is shown
    // head up; OrientResliceStack of planeorientation.h decides it).
    bool reversed = false;
};

// A ratio is used when finite and within 0.01 ... 100; anything else is 1 (a Slice
// Thickness of 0 or below gave empty planes, a huge one a giant resize).
double UsableSliceRatio(double ratio);
// Plane rows per slice: the slice spacing (when the caller knows one) or else the
// Slice Thickness of the header, over its row pixel spacing (0 counts as 1). 1
// without a header, without pixel spacing or without either distance. Not yet limited.
double MPRSliceRatio(const CDicomHeader* header, const double* sliceSpacing);

// The height of a plane of `positions` rows: trunc(positions x ratio + 0.5), at least 1.
int32_t PlaneRowsOf(uint32_t positions, double ratio);

// Every position sampled along the line into a new image (the caller's): one row
// per position (from the last one when the stack is reversed), one column per path point, pixels copied at the depth of position
// 0. Positions whose image differs from position 0 in size or depth, and path points
// outside position 0's image, stay 0: no pixel outside a frame is read. Sets the
// line's display size; unless raw the image is resized to it. Null without frames, an
// image at position 0 or a path; *outOfMemory (when given) tells that memory was short.
MCImage* ResampleStackAlong(const MCResliceStack& stack, MCCutLine& line, bool raw, bool* outOfMemory = nullptr);

// Where the reslice point and the current slice lie in the current frame and the planes.
struct MCReslicePoints {
    QPoint point{0, 0};          // (x, y) in the current frame
    QPoint firstCentre{0, 0};    // (K, o) in the first plane
    QPoint secondCentre{0, 0};   // (P, o) in the second plane
    bool reversed = false;       // the planes' rows run from the last position to the first
};

enum class MCResliceResult {
    Resliced,      // six lines and both planes
    NotResliced,   // no frames, current position out of range or without image: lines kept, planes none
    OutOfMemory,   // a plane could not be made; the other one was built. The caller tells the user.
};

// Both lines sampled at once: the workers (2: the calling thread and the process's reslicing
// helper thread, or 1
// for the calling thread alone) start one on each line and share the rows of whichever is
// left, so the cheap row plane's worker helps with the column plane. The call returns when
// both planes are finished, without waiting for a helper that has not yet had a core. With planes given, each finished image goes into a
// new frame there with its display bitmap built; otherwise, with images given, it is the
// caller's there (null when it could not be made). False when memory was short for either.
bool ResampleStackAlongPair(const MCResliceStack& stack, MCCutLine* lines[2], bool raw, int workers,
                            MCImage* images[2], MCEditableFrame* planes[2] = nullptr);
// One plane frame along a line in the calling thread; false when memory was short.
bool BuildPlaneAlong(const MCResliceStack& stack, MCCutLine* line, bool raw, MCEditableFrame** plane);

// The worker routine of the reslicing threads: its own plane's rows, then what is left of
// the other's. Returns 0.
struct MCResliceWorker;
unsigned ResliceThreadProc(MCResliceWorker* worker);

// The six lines through (x, y) of the current frame and both plane frames (the
// caller's; the old ones are deleted first). With workers 2 the calling thread and a helper
// thread start one on each plane and the call returns when both planes are finished; with 1
// both are built in the calling thread.
MCResliceResult ResliceStack(const MCResliceStack& stack, int32_t x, int32_t y, bool raw, MCCutLineList& lines,
                             MCReslicePoints& points, MCEditableFrame* planes[2], int workers = 2);
