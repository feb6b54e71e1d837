#pragma once
// The engine behind the Filter and Image menus: a processor bound to one frame's
// image and, optionally, its selection. Every operation reads the source and
// returns a new image (owned by the caller) or null; the source is never written,
// so neighbourhood operations always see unprocessed pixels.
#include "frame/region.h"
#include "imaging/mcimage.h"

#include <cstdint>

class MCMaskSet;

class MCImageProcessor {
public:
    // The region is kept only when it has a mask and does not select the whole
    // image; otherwise every pixel is selected.
    MCImageProcessor(MCImage* image, MCRegion* region);
    explicit MCImageProcessor(MCImage* image);

    MCImage* GetSource() const { return m_pImage; }
    const MCRegion* GetSelection() const { return m_pRegion; }
    // Inclusive on all four sides; (0, 0, -1, -1) for a source without a block.
    const MCRegionRect& GetWorkRect() const { return m_rect; }

    // Byte copy of the source (palette index included), or null.
    MCImage* CopySource() const;

    // Whether pixel (x, y) of the source may change.
    bool IsSelected(int32_t x, int32_t y) const
    {
        if (!m_pRegion)
            return true;
        return m_pRegion->Contains(x, y);
    }

    // ---- smoothing and sharpening ---------------------------------------------------
    // Square windows of the radius, clipped to the working rectangle. A negative radius
    // returns the unchanged copy.

    // Window mean plus one half, limited and truncated.
    MCImage* BoxBlur(int32_t radius) const;
    // The mean of the window without the pixel, taken where it differs from the pixel by
    // less than the threshold (colour: in all three channels); a one-pixel window keeps it.
    MCImage* LocalAveraging(int32_t radius, int32_t threshold) const;
    // The pixel times the 3 x 3 window's count minus the other pixels of the window.
    MCImage* SharpenMore() const;
    // The pixel pushed from the window mean by amount percent of their difference, taken
    // where the change exceeds the threshold (each channel alone).
    MCImage* UnsharpMask(int32_t radius, int32_t amount, int32_t threshold) const;

    // ---- rank filters ------------------------------------------------------------------
    // Each selected pixel becomes the minimum, median or maximum of the square window of
    // radius r clipped to the working rectangle (the median: the smallest value whose
    // count of values at or below it reaches n / 2). 16-bit values count as limited to the
    // block's minimum..maximum. A negative radius returns the unchanged copy.
    MCImage* MinMask(int32_t radius) const;
    MCImage* MedianMask(int32_t radius) const;
    MCImage* MaxMask(int32_t radius) const;
    // The median where it differs from the pixel by more than the threshold (colour: when
    // any channel does, all three take their medians).
    MCImage* DustAndScratches(int32_t radius, int32_t threshold) const;

    // ---- edge detection and enhancement ---------------------------------------------
    // Fixed 3 x 3 operators. The Laplacian pair uses the window clipped to the working
    // rectangle; the others copy the rectangle's border rows and columns.
    MCImage* LaplacianEdgeDetection() const;
    MCImage* LaplacianEdgeEnhancement() const;
    MCImage* KirschEdgeDetection() const;
    MCImage* KirschEdgeEnhancement() const;
    MCImage* SobelEdgeDetection() const;
    MCImage* SobelEdgeEnhancement() const;
    MCImage* PrewittEdgeDetection() const;
    MCImage* PrewittEdgeEnhancement() const;
    // amount percent of the Prewitt magnitude mixed with the pixel.
    MCImage* EdgeEnhancement(int32_t amount) const;

    // ---- Gaussian blur -------------------------------------------------------------------
    // A row pass then a column pass of 2 x trunc(2 sigma) + 1 taps, each normalised by the
    // weights inside the working rectangle; the column pass reads the row pass's result
    // (source values at unselected pixels). Sigma not above 0, or not finite, returns the
    // unchanged copy.
    MCImage* GaussianBlur(double sigma) const;

    // ---- convolution mask sets ------------------------------------------------------------
    // Mode 0 runs the masks in sequence, each on the previous one's limited output;
    // modes 1..7 combine the masks' results per pixel. Either call takes any set. Null for
    // a set that cannot be applied: no set, null arrays, half size outside 0..3, or no
    // masks outside mode 0 (mode 0 without masks gives the unchanged copy).
    MCImage* ApplyMasks(const MCMaskSet* set) const;
    MCImage* ApplyMasksInSequence(const MCMaskSet* set) const;

    // ---- geometry and conversion ---------------------------------------------------------
    // Whole-image wrappers of the image services: the geometry ones work on a duplicate
    // block (palette index 0), the crop, conversions and burn-in on a copy (the source's
    // index). None when the service fails, so a command never keeps an unchanged undo step.
    MCImage* ResizeImage(int32_t width, int32_t height, int32_t method) const;
    MCImage* ResizeCanvas(int32_t width, int32_t height, int32_t anchor, int32_t fill) const;
    MCImage* FlipHorizontal() const;
    MCImage* FlipVertical() const;
    // direction 1 turns right, anything else left.
    MCImage* Rotate90(int32_t direction) const;
    MCImage* Rotate180() const;
    // direction 0 turns right, 1 left; method 0 nearest, 1 bilinear, 2 bicubic.
    MCImage* RotateByAngle(double angle, int32_t direction, int32_t method, int32_t fill) const;
    MCImage* CropToRect(const MCRegionRect& rect) const;
    MCImage* ConvertToGrayscale() const;
    MCImage* ConvertToRGB() const;
    // Weights normalised to sum 1 (unless they sum to 0).
    MCImage* Discoloration(double red, double green, double blue) const;
    // bitmap: the rendered annotations, the image's size; black pixels leave the image.
    MCImage* BurnInAnnotations(const QImage& bitmap) const;

    // ---- automatic levels, equalisation and inversion -------------------------------
    // None for no source, no block, an unknown depth or a 16-bit header with max < min.
    MCImage* AutoLevels() const;
    MCImage* AutoContrast() const;
    // 16-bit grey: max - v, and the result's range recomputed from its pixels.
    MCImage* Invert() const;
    MCImage* Equalize() const;
    MCImage* EqualizePerChannel() const;

    // ---- fills, thresholds and subtraction ---------------------------------------------
    MCImage* FillSelectionRGB(int32_t red, int32_t green, int32_t blue) const;
    MCImage* FillSelectionValue(int32_t value) const;
    // mode 0 keep values, 1 apply window, 2 black and white, 3 stretch; others give none.
    MCImage* Threshold(int32_t low, int32_t high, int32_t mode) const;
    MCImage* ThresholdRed(int32_t low, int32_t high, int32_t mode) const;
    MCImage* ThresholdGreen(int32_t low, int32_t high, int32_t mode) const;
    MCImage* ThresholdBlue(int32_t low, int32_t high, int32_t mode) const;
    // The scaled difference to the mask shifted by (dx, dy), whole image; none unless the
    // mask has the source's width, height, depth and signedness.
    MCImage* Subtract(const MCImage* mask, int32_t dx, int32_t dy, bool invert) const;

    // ---- gamma, brightness and contrast, curves and hue ----------------------------
    MCImage* GammaCorrection(double gamma) const;
    MCImage* GammaCorrectionRGB(double red, double green, double blue) const;
    // counts, when given, receives the result's histogram: 256 entries for 8-bit and
    // colour images (colour: by luminance), max - min + 1 for 16-bit ones.
    MCImage* BrightnessContrast(int16_t brightness, int16_t contrast, int32_t* counts = nullptr) const;
    // curve: entries 0..1, one per value from min to max (256 for 8-bit images).
    MCImage* Curves(const double* curve) const;
    // Three curves of 256 entries; none for 16-bit images, whose range they do not cover.
    MCImage* CurvesRGB(const double* red, const double* green, const double* blue) const;
    // hue in degrees, saturation and value in percent.
    MCImage* HueSaturationValue(int32_t hue, int32_t saturation, int32_t value) const;

private:
    MCImage* m_pImage = nullptr;
    MCRegion* m_pRegion = nullptr;
    MCRegionRect m_rect{0, 0, -1, -1};
};
