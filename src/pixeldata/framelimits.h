#pragma once
// What a frame may cost: how many frames a data set's pixel data can hold, and
// how much memory one decoding may take. Counts and sizes in headers are only
// claims; loops and allocations follow these instead.
#include <cstdint>

class CDicomHeader;

// Frames the pixel data can hold: (0028,0008) bounded by the data. Native:
// the frame buffers of (7FE0,0010) that hold a whole frame. Encapsulated: the
// entries of a non-empty Basic Offset Table, else the fragments, never more
// than the fragments. Without the element (a header-only read stops before
// it), the file's bytes after the header bound it. 0 without pixel data.
uint32_t FramesPresent(const CDicomHeader& header);

// Bytes one frame decoding may allocate: half the memory available now, at
// most 2 GiB (a JPEG 2000 decoding holds 4-byte samples besides the frame).
uint64_t DecodeBudgetBytes();
// Whether a decoding that needs that many bytes may start.
bool FitsDecodeBudget(uint64_t bytes);
// Bytes one frame of encapsulated pixel data may hold while it is decoded:
// the decoded frame, a converted copy of it, and a codec's own 4-byte samples
// of every component (a JPEG decoder's coefficients take less). Frames decoded
// side by side share the budget by it.
uint64_t FrameDecodeBytes(const CDicomHeader& header);
