#pragma once
// Where a data set's pixels lie in the patient (Image Position and Orientation (Patient) and the
// spacing pairs) carried through a change of its pixel grid, so that a turned, mirrored, resized
// or cut image still places every pixel where it was.
#include <cstdint>

class CDicomHeader;

// The old pixel index each new one comes from (x the column, y the row):
// x = xx x' + xy y' + x0, y = yx x' + yy y' + y0.
struct MCGridOrigin {
    double xx = 1, xy = 0, x0 = 0;
    double yx = 0, yy = 1, y0 = 0;
};

// Rewrites Image Position (Patient), Image Orientation (Patient), Pixel Spacing, Imager Pixel
// Spacing, Nominal Scanned Pixel Spacing and Pixel Aspect Ratio of header for the new grid, from
// their values in before (the header itself, or a copy from before other edits); none is added.
// A change that is not exact (a resampled turn by an angle) or whose new axes would not be at
// right angles removes the position and the orientation, and every pair it no longer describes.
void FollowPixelGrid(CDicomHeader& header, const CDicomHeader& before, const MCGridOrigin& origin, bool exact);

// Whether (group, element) is one of the elements FollowPixelGrid rewrites or removes. An image
// history record holds such an element without value where the header has none.
bool IsPlaneGeometryElement(uint16_t group, uint16_t element);
// Copies those elements of header into record, an empty one for each the header lacks.
void RecordPlaneGeometry(const CDicomHeader& header, CDicomHeader& record);
