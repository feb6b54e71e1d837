#pragma once
// The engine's independent reference: numpy code in tests/imgproc/imgref/ that computes
// each operation from its formula alone. A test records cases (source, selection,
// operation name, arguments, our result), one python process computes every expected
// image of the batch, and every pixel of ours is compared with it. Besides, and without
// the reference, unselected pixels, the fourth byte of 32-bit pixels and the header are
// compared with the source.
#include "imgproc/imageprocessor.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace imgref {

// The seeded source formats.
enum class Format {
    Gray8,       // 8-bit grey ramp palette, 0..255
    Palette8,    // 8-bit indices under a coloured palette (kind 1)
    Signed16,    // signed, -1024..3071
    Unsigned12,  // unsigned, 0..4095
    Unsigned16,  // unsigned, 0..65535
    RGB24,
    RGB32,       // the fourth byte seeded too
};
const std::vector<Format>& AllFormats();
const char* FormatName(Format f);

struct Size {
    uint32_t width;
    uint32_t height;
};
// 1 x 9, 9 x 1, 2 x 9, 9 x 2, 3 x 3 and 61 x 47.
const std::vector<Size>& AllSizes();

// A seeded image: random pixels over the format's whole range (both ends present where the
// image has room), a flat patch (negative in Signed16) and a step in the larger sizes. The
// header's minimum and maximum are the format's range.
MCImage MakeImage(Format f, uint32_t width, uint32_t height, uint64_t seed);
// A selection on that grid kept by the processor: mask bytes 255, 128 (edge), 0 and a few
// other values (which select nothing), pixel count below width x height.
std::unique_ptr<MCRegion> MakeSelection(uint32_t width, uint32_t height, uint64_t seed);

// Small images for tables of cases: grey values row by row (8 or 16 bits) or colour
// channel values pixel by pixel (24 or 32 bits: 3 or 4 per pixel); the header's minimum
// and maximum are lo and hi.
MCImage FromValues(uint32_t width, uint32_t height, int bits, bool isSigned, const std::vector<int32_t>& values,
                   int32_t lo, int32_t hi);
// The values of an image in the same order (empty without an image or pixels).
std::vector<int32_t> ValuesOf(const MCImage* image);

// What is compared besides the reference's pixels.
enum Check : unsigned {
    kPixelsOnly = 0,
    kUnselectedKept = 1,   // unselected pixels equal the source byte for byte
    kFourthByteKept = 2,   // 32-bit: the fourth byte equals the source's everywhere
    kHeaderKept = 4,       // header bytes, palette and palette index equal the source's
                           // (unless the reference states the header itself)
    kFrame = 7,
};

// One batch of cases run through one python process.
class Reference {
public:
    Reference();
    ~Reference();
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    // Records a case. args is a JSON object ("{}" for none), handed to the reference
    // operation as keyword values. ours (our result, may be null) is adopted. The source
    // and selection are written out now; they need not outlive the call.
    void Add(const std::string& label, const MCImage& source, const MCRegion* selection,
             const std::string& op, const std::string& args, MCImage* ours,
             unsigned checks = kFrame);
    // Runs the reference over every recorded case and compares; failures are reported to
    // gtest with the case's label and the first differing pixels. Clears the batch.
    // False when anything differed or the reference could not run.
    bool Run();
    std::size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// One operation of a sweep.
struct SweepOp {
    std::string label;   // "BoxBlur r2"
    std::string op;      // the reference's name of the operation
    std::string args;    // JSON object text
    std::function<MCImage*(MCImageProcessor&)> run;
    unsigned checks = kFrame;
    std::vector<Format> formats = {};   // empty: every format
};

// Every op over every format and size, without and with a selection: one python process.
// Each op also runs twice on one processor, which must give equal, independent images.
bool Sweep(const std::vector<SweepOp>& ops);

}  // namespace imgref

// numpy under /usr/bin/python3 (Debian package python3-numpy): fails under CI, skips elsewhere.
#define VL_REQUIRE_IMGREF() VL_REQUIRE_PYTHON("numpy")
