#pragma once
// Which way the planes of a reslicing face the patient: the stack's directions read from
// the headers of its frames, whether the plane rows run against the display order so that
// the head is up, and the letters of the plane edges by the rule the image view labels
// its slices with.
#include "dicom/geometry.h"
#include <cstdint>
#include <vector>

class MCEditableFrame;
struct MCResliceStack;

// Patient directions (LPS) of a stack.
struct MCStackDirections {
    bool hasCosines = false;   // row and column directions of the current frame read
    double row[3] = {};
    double column[3] = {};
    bool hasStack = false;     // the first and the last positions lie at distinct places
    double stack[3] = {};      // unit direction from the first display position to the last
};

// From Image Orientation (Patient) of the current frame's header and Image Position
// (Patient) of the first and last positions' headers. Frames of one multi-frame file share
// one position: their stack has no direction.
MCStackDirections StackDirectionsOf(const std::vector<MCEditableFrame*>& positions, int32_t current);

// True when the stack runs mainly along the body axis towards the head (a series stored feet
// to head): its planes are then sampled from the last position up, so that the head is on top.
bool PlaneRowsRunHeadLast(const MCStackDirections& directions);

// Sets stack.reversed from the headers of its frames.
void OrientResliceStack(MCResliceStack& stack);

// The letters of the edges of plane 0 (along the image row) or plane 1 (along the image
// column): left and right from that direction, top and bottom from the stack's (turned
// when the rows are reversed). Empty where a direction is unknown.
MCOrientationMarkers PlaneOrientationMarkers(const MCStackDirections& directions, int plane, bool reversed);

// The plane row of a display position, and the display position of a plane row (limited to
// the positions), with `positions` rows per plane before the ratio and the rows reversed or not.
int32_t PlaneRowOfPosition(uint32_t positions, double ratio, bool reversed, int32_t position);
int32_t PositionOfPlaneRow(uint32_t positions, double ratio, bool reversed, int32_t row);
