#pragma once
// The document's geometry commands over its geometry road (CVarloDICOMDoc::ApplyGeometry):
// each changes the pixels of the current frame, or of every frame of a longer document, the
// file headers' overlay planes and orientation, and Rows and Columns. The handlers show
// their dialogs; the functions below do the work with the dialogs' values.
#include <cstdint>

class CVarloDICOMDoc;
class CVarloDICOMView;

namespace vlimgcmd {

void RotateFrames90(CVarloDICOMDoc& doc, bool right);
void RotateFrames180(CVarloDICOMDoc& doc);
void FlipFrames(CVarloDICOMDoc& doc, bool horizontal);
// angle in whole degrees, direction 0 right and 1 left, method 0 nearest, 1 bilinear, 2 bicubic.
void RotateFramesByAngle(CVarloDICOMDoc& doc, int32_t angle, int32_t direction, int32_t method);
void ResizeFrames(CVarloDICOMDoc& doc, int32_t width, int32_t height, int32_t method);
// anchor 0..8, the old image's place on the new canvas in reading order.
void ResizeFrameCanvas(CVarloDICOMDoc& doc, int32_t width, int32_t height, int32_t anchor);
// The bounding box of the current frame's selection.
void CropToSelection(CVarloDICOMDoc& doc);
// Image>Crop of a view: its crop rectangle (inclusive, as the tool keeps it), or the
// selection when none is shown; a rectangle over the whole image crops nothing.
void CropInView(CVarloDICOMView& view);

void BuildGeometryCommands(CVarloDICOMDoc& doc);
void BuildViewCropCommand(CVarloDICOMView& view);

}  // namespace vlimgcmd
