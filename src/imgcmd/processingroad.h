#pragma once
// The road every pixel-processing command of a document takes: nothing on a large dataset;
// the current frame, or every display position in display order when the processing switch
// is on and there is more than one; one engine object per frame; a history entry for each
// frame that got a new image; the views refreshed. Also the commands' enable rules, the
// built-in Sharpen and Enhance Focus mask sets, the Image>Mode conversions, Selection>Clear
// and the image undo and redo of the document.
#include <cstdint>
#include <functional>

class CVarloDICOMDoc;
class MCEditableFrame;
class MCImage;
class MCImageProcessor;
class MCMaskSet;

namespace vlimgcmd {

// The operation on one frame's engine object: a new image, or null when it has none.
using MCFrameOperation = std::function<MCImage*(MCImageProcessor& engine)>;

// Runs the operation over the road's frames. A frame is processed only when process (if
// given) accepts it; the progress still advances past the others. Returns how many frames
// got a new image.
uint32_t RunProcessingRoad(CVarloDICOMDoc& doc, const MCFrameOperation& operation,
                           const std::function<bool(MCEditableFrame&)>& process = {});
// After a previewing dialog's OK: the frame at the previewed position already shows the result
// (or still its starting image, when the operation gave none); with the processing switch on
// every other position gets the operation on its own image. Each frame whose image changed gets
// one history entry. The previewed position is the one remembered before the dialog ran, so a
// hidden current position is neither filtered twice nor does it push another frame out of the
// loop. useSelection false processes every frame whole.
void FinishPreviewedCommand(CVarloDICOMDoc& doc, uint32_t previewed, const MCImage* startingImage,
                            const MCFrameOperation& operation, bool useSelection = true);
// A previewing command whole: nothing on a large dataset or without a current image; runDialog
// gets the starting image, sets it and the document on its dialog and returns the dialog's
// IDOK or IDCANCEL; after OK the messages are pumped once, then operationAfterOk (built from the
// dialog's values) finishes the road. True after OK.
bool RunPreviewedCommand(CVarloDICOMDoc& doc, const std::function<int(MCImage* startingImage)>& runDialog,
                         const std::function<MCFrameOperation()>& operationAfterOk, bool useSelection = true);
// Whether the road covers every display position.
bool RoadCoversAllFrames(const CVarloDICOMDoc& doc);

enum class MCProcessingRule { Standard, ColourChannels, HueSaturationValue, Selection, ColourImage, GreyOrPalette,
                              GreyImage };
// Not a large dataset, a current image, and the rule's own condition.
bool ProcessingRuleAllows(MCProcessingRule rule, CVarloDICOMDoc& doc);
// A region selects fewer pixels than its frame has.
bool HasPartialSelection(const MCEditableFrame& frame);

// The fixed 3 x 3 sets, centred in the 7 x 7 grid; each sums to its divisor.
const MCMaskSet& SharpenMaskSet();
const MCMaskSet& EnhanceFocusMaskSet();

// Selection>Clear: the selected pixels of each frame with a partial selection take the
// document's background (by the frame's pixel format); other frames stay as they are.
void ClearSelection(CVarloDICOMDoc& doc);
// Image>Mode>Grayscale (8-bit grey frames) and RGB Color (24-bit frames), with the headers'
// pixel description rewritten to match; a palette-colour source cannot be undone.
void ConvertToGrayscale(CVarloDICOMDoc& doc);
// The same steps with another grey conversion (Image>Mode>Discoloration).
void ConvertToGrayscale(CVarloDICOMDoc& doc, const MCFrameOperation& conversion);
void ConvertToRGBColor(CVarloDICOMDoc& doc);

// Edit>Undo and Edit>Redo of the image histories: the current frame, or every frame with the
// switch on; Rows and Columns follow a changed size. The enable rules look at the current
// frame only.
bool CanUndoImage(CVarloDICOMDoc& doc);
bool CanRedoImage(CVarloDICOMDoc& doc);
void UndoImage(CVarloDICOMDoc& doc);
void RedoImage(CVarloDICOMDoc& doc);

}  // namespace vlimgcmd
