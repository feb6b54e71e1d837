#pragma once
// One multi-frame object made of a series of single-frame CT or MR images: those classes hold
// one frame and one position, so the object is a Legacy Converted Enhanced CT or MR Image, whose
// functional groups carry each frame's position (and what else differs from frame to frame).
#include <vector>

class CDicomHeader;

// merged holds the elements all files hold alike (its pixel data to come); frames holds the
// file of each frame, in frame order, one frame each. False, with merged unchanged, when the
// files are not all CT or all MR images.
bool ToLegacyConvertedEnhanced(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);
