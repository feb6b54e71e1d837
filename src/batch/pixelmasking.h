#pragma once
// Masking rectangles of the anonymizers: rectangles of every frame overwritten with a flat
// value before a file is written, so that burned-in text there is gone from the output.
#include <array>
#include <cstdint>

class CDicomFile;
class MCImage;

// Image pixels of the stored frame, both ends inclusive, corners in either order. Off when
// the x's or the y's are equal (0,0,0,0 in particular).
struct MCMaskRectangle {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsSet() const { return left != right && top != bottom; }
    bool operator==(const MCMaskRectangle&) const = default;
};

// The eight rectangles an anonymizing dialog holds: 1 to 4 for files of at most one frame,
// 5 to 8 for multi-frame files.
struct MCMaskRectangles {
    static constexpr int kCount = 8;
    static constexpr int kPerSet = 4;
    std::array<MCMaskRectangle, kCount> rect{};

    bool AnySet() const;
    // The first of the four rectangles that apply to a file of frameCount frames (0 or 4).
    static int FirstApplicable(uint32_t frameCount) { return frameCount >= 2 ? kPerSet : 0; }
    bool AnyApplicableSet(uint32_t frameCount) const;
    bool operator==(const MCMaskRectangles&) const = default;
};

// Fills one rectangle of an image with the value of its top-left pixel, read now: negative
// corners become 0, the corners are put in order and cut at the last column and row. 8-bit
// images fill bytes, 16-bit images samples, 24- and 32-bit images the first three bytes of
// each pixel (a fourth byte stays); other depths are left alone.
void FillMaskRectangle(MCImage& image, const MCMaskRectangle& rectangle);

// How a file's frames are masked and stored back.
enum class MCMaskMode {
    // The batch anonymizers: nothing happens unless a rectangle of the file's applicable set
    // is set; each frame is decoded, masked, stored back into its place of the pixel data and
    // released, so one decoded frame is held at a time (a file opened with OpenOnDemand).
    FrameByFrame,
    // The CD-R anonymizer: nothing happens unless any of the eight is set; every frame is
    // masked by its applicable set, then the pixel data is rebuilt once from all frames.
    AllFramesAtOnce,
};

// Masks the file's frames in memory; the caller writes the file afterwards. True when
// nothing was to be done or every frame was masked and stored back. False when a frame of a
// file that needs masking cannot be decoded or stored back: the caller must then not write
// the file, whose pixel data may be masked in part only.
bool MaskPixelRegions(CDicomFile& file, const MCMaskRectangles& rectangles,
                      MCMaskMode mode = MCMaskMode::FrameByFrame);
