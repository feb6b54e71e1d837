#pragma once
// One multi-frame object made of a series of single-frame images. CT, MR and PET images hold one
// frame and one position each, so their object is a Legacy Converted Enhanced CT, MR or PET
// Image, whose functional groups carry each frame's position (and what else differs from frame
// to frame); the other classes become the multi-frame class that holds their pixels.
#include <cstdint>
#include <vector>

class CDicomHeader;

// merged holds the elements all files hold alike (and their pixel data, if any); frames holds the
// file of each frame, in frame order, one frame each. False, with merged unchanged, when the
// files are not all CT, all MR or all PET images.
bool ToLegacyConvertedEnhanced(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);

// How the stored values of merged frames are written: each value v as (v & mask) ^ flip (flip 0
// leaves them as they are), palette indices as the 8-bit RGB colours of their entries when asRGB,
// 8-bit grey values in 16-bit words (9 bits stored) when widen.
struct MCWrittenValues {
    uint16_t mask = 0;
    uint16_t flip = 0;
    bool asRGB = false;
    bool widen = false;
};

// As ToLegacyConvertedEnhanced for CT, MR and PET; an ultrasound image becomes an Ultrasound
// Multi-frame Image, an X-ray angiographic or fluoroscopic image keeps its class, each with its
// frame increments (Frame Time, or the times between the files); a class of several frames keeps
// the vectors its Frame Increment Pointer names, joined. Any other image, and one of those whose
// increments cannot be told, becomes the multi-frame secondary capture class of its pixels as
// they are written (unsigned grey of 8 bits, or of 9-16 bits with any one rescale, or 8-bit
// colour). merged holds its pixel data already, written as MultiFrameValuesOf asked. False, with
// merged unchanged, when no such class holds the pixels as written (rescales that differ between
// the files, rescaled 8-bit grey left in bytes, MONOCHROME1, signed or palette values left as they
// were, ...).
bool ToMultiFrameObject(CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames,
                        const MCWrittenValues& written = {});

// Asked before the frames are encoded, since no class of several frames holds MONOCHROME1, signed
// grey values or palette colour as they are: MONOCHROME1 is written reversed (flip = mask) as
// MONOCHROME2 with its windows moved, the picture unchanged; signed values offset into unsigned
// ones (flip = the sign bit) with the intercept moved the other way, every rescaled value
// unchanged; signed MONOCHROME1 without a rescale both ways (flip = mask ^ the sign bit), each
// rescaled value r then top - r; palette colour as RGB where every index has an entry of 8 bits
// (or of 16 that is an 8-bit colour exactly). 8-bit grey the byte class cannot show as it is
// (rescaled, or offset) is widened into the word class's 16 bits. Nothing to change when
// ToMultiFrameObject holds the values as they are, or holds them in no way.
MCWrittenValues MultiFrameValuesOf(const CDicomHeader& merged, const std::vector<const CDicomHeader*>& frames);
