#pragma once
// The image view's Selection menu, its annotation, arrow and measurement popups and the
// measurement units: they open dialogs of this library, so start-up adds them to every view.
#include <cstdint>

class CVarloDICOMView;

// The level-window of Window From Selection over modality values min..max: the centre halfway
// (truncated toward zero), the width max - min + 1 times factor, truncated.
void WindowFromSelectionLevels(int32_t min, int32_t max, double factor, int32_t& centre, int32_t& width);

// Adds the commands and their update handlers to the view's command map.
void BuildViewSelectionCommands(CVarloDICOMView& view);
