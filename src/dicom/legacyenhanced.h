#pragma once
// One multi-frame object made of a series of single-frame images. CT, MR and PET images hold one
// frame and one position each, so their object is a Legacy Converted Enhanced CT, MR or PET
// Image, whose functional groups carry each frame's position (and what else differs from frame
// to frame); the other classes become the multi-frame class that holds their pixels.
#include <vector>

class CDicomHeader;

// merged holds the elements all files hold alike (and their pixel data, if any); frames holds the
// file of each frame, in frame order, one frame each. False, with merged unchanged, when the
// files are not all CT, all MR or all PET images.
bool ToLegacyConvertedEnhanced(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);

// As ToLegacyConvertedEnhanced for CT, MR and PET; an ultrasound image becomes an Ultrasound
// Multi-frame Image, an X-ray angiographic or fluoroscopic image keeps its class, each with its
// frame increments (Frame Time, or the times between the files); a class of several frames keeps
// the vectors its Frame Increment Pointer names, joined. Any other image, and one of those whose
// increments cannot be told, becomes the multi-frame secondary capture class of its pixels as
// they are written (grey 8 or 9-16 bits, or 8-bit colour; MONOCHROME1 only as reversed into
// MONOCHROME2, the picture unchanged). merged holds its pixel data already, reversed by
// reversedTop when that is not 0: each stored value v written as reversedTop - v, as
// MultiFrameReversalOf asked. False, with merged unchanged, when no such class holds the pixels
// as written (signed or rescaled grey values, palette colour, MONOCHROME1 not reversed, ...).
bool ToMultiFrameObject(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames, int reversedTop = 0);

// Asked before the frames are encoded, since no class of several frames holds MONOCHROME1 values
// as they were: the top that each stored value v is to be reversed from (written as top - v) for
// the object ToMultiFrameObject makes of them; 0 when it holds them unreversed or not at all.
int MultiFrameReversalOf(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);
