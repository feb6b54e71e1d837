#pragma once
// One multi-frame object made of a series of single-frame CT images: the CT Image class holds
// one frame and one position, so the object is a Legacy Converted Enhanced CT Image, whose
// functional groups carry each frame's position (and what else differs from frame to frame).
#include <vector>

class CDicomHeader;

// merged holds the elements all files hold alike (its pixel data to come); frames holds the
// file of each frame, in frame order, one frame each. False, with merged unchanged, when the
// files are not CT images.
bool ToLegacyConvertedEnhancedCT(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);
