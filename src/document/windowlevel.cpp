/*
 * Converts window centres, widths and pixel values between stored and modality units, and applies
 * window changes, undo and redo to the frames of an image set. A request in modality units is
 * turned into stored units with the data set of the frame that receives it, and getters convert
 * the other way. The frames own the window, its default, its limits and its history;
 * MCDocWindowLevel holds just a reference to the set, which must outlive it. Setters call
 * FinishFileFacts before they touch a frame. Undo and redo are decided by the current frame, even
 * when they then step the whole series.
 */
#include "document/windowlevel.h"

#include "dicom/dicomfile.h"
#include "document/imageset.h"
#include "frame/editableframe.h"

#include <cmath>
#include <limits>

namespace {

// Clamped to the int32 range; NaN gives 0.
int32_t ClampToInt32(double v)
{
    // NaN is the one value that is not equal to itself. It has to be caught here, since it would
    // pass both range tests below and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    constexpr double lo = std::numeric_limits<int32_t>::min();
    constexpr double hi = std::numeric_limits<int32_t>::max();
    // The range is tested before the cast because converting an out-of-range double to int32 is
    // undefined. Both limits are exact in a double, so the comparisons lose nothing.
    if (v <= lo)
        return std::numeric_limits<int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

// Drops the fraction towards zero: 10.9 gives 10 and -10.9 gives -10.
int32_t TruncToInt32(double v) { return ClampToInt32(std::trunc(v)); }
// Rounds to nearest (halves away from zero), like the file's own modality conversions: adding
// 0.5 and truncating put every negative centre one too high (stored 0 at -1024 gave -1023).
int32_t RoundToInt32(double v) { return ClampToInt32(std::round(v)); }

bool HasRescale(const CDicomFile* h) { return h && h->m_bRescalePresent; }
// Needs a non-null header, so callers test HasRescale first. Reading a slope of 0 as 1 keeps the
// modality-to-stored conversions from dividing by zero.
double SlopeOf(const CDicomFile* h) { return h->m_dRescaleSlope == 0.0 ? 1.0 : h->m_dRescaleSlope; }

}  // namespace

// A centre is a position on the value scale, so the intercept counts: stored 1064 at slope 1 and
// intercept -1024 gives 40.
int32_t StoredToModalityCenter(const CDicomFile* h, int32_t stored)
{
    if (!HasRescale(h))
        return stored;
    return RoundToInt32(double(stored) * SlopeOf(h) + h->m_dRescaleIntercept);
}

int32_t StoredToModalityWidth(const CDicomFile* h, int32_t stored)
{
    if (!HasRescale(h))
        return stored;
    // The magnitude is taken before rounding, so a negative slope rounds as a positive one.
    return RoundToInt32(std::fabs(double(stored) * SlopeOf(h)));
}

// The inverse of StoredToModalityCenter up to rounding: 40 at slope 1 and intercept -1024 goes
// back to 1064. With slopes above 1 a round trip can shift the number, as 100 at slope 3 and
// intercept 0 is stored as 33 and reads 99.
int32_t ModalityToStoredCenter(const CDicomFile* h, int32_t value)
{
    if (!HasRescale(h))
        return value;
    return RoundToInt32((double(value) - h->m_dRescaleIntercept) / SlopeOf(h));
}

// The sign is dropped here too, so a width of 80 at slope -2 is stored as 40.
int32_t ModalityToStoredWidth(const CDicomFile* h, int32_t value)
{
    if (!HasRescale(h))
        return value;
    return RoundToInt32(std::fabs(double(value) / SlopeOf(h)));
}

// Pixel values truncate where centres round: stored 3 at slope 0.5 and intercept 0 gives 1, while
// as a centre it gives 2. The slope is used directly, so a slope of 0 turns any stored value into
// the intercept.
int32_t StoredToModalityValue(const CDicomFile* h, int32_t stored)
{
    if (!HasRescale(h))
        return stored;
    return TruncToInt32(double(stored) * h->m_dRescaleSlope + h->m_dRescaleIntercept);
}

// ---- getters ----------------------------------------------------------------------------

const CDicomFile* MCDocWindowLevel::ConversionHeader(uint32_t position) const
{
    return m_Set.m_bDicom ? m_Set.GetHeaderOfFrame(position) : nullptr;
}

// The position is worked out again on each call, so code that needs it for both the frame and its
// header keeps it in a local.
uint32_t MCDocWindowLevel::Current() { return m_Set.MakeCurrentVisible(); }

int32_t MCDocWindowLevel::GetFrameWindowCenter(uint32_t position) const
{
    const MCEditableFrame* f = m_Set.GetFrameAt(position);
    return f ? StoredToModalityCenter(ConversionHeader(position), f->m_WindowLevel.nCenter) : 0;
}

int32_t MCDocWindowLevel::GetFrameWindowWidth(uint32_t position) const
{
    const MCEditableFrame* f = m_Set.GetFrameAt(position);
    return f ? StoredToModalityWidth(ConversionHeader(position), f->m_WindowLevel.nWidth) : 0;
}

int32_t MCDocWindowLevel::GetWindowCenter() { return GetFrameWindowCenter(Current()); }
int32_t MCDocWindowLevel::GetWindowWidth() { return GetFrameWindowWidth(Current()); }

// The limits are the series' own only once every file's value range is in.
#define VL_WL_GETTER(name, field, conv, limit)                                   \
    int32_t MCDocWindowLevel::name()                                             \
    {                                                                            \
        if (limit)                                                               \
            m_Set.FinishFileFacts();                                             \
        const uint32_t p = Current();                                            \
        const MCEditableFrame* f = m_Set.GetFrameAt(p);                          \
        return f ? conv(ConversionHeader(p), f->m_WindowLevel.field) : 0;        \
    }
// The defaults pass false and do not wait for the file facts; the four limits pass true and may
// have to. The conversion argument must match the field, since a width sent through the centre
// conversion would pick up the intercept.
VL_WL_GETTER(GetDefaultWindowCenter, nDefaultCenter, StoredToModalityCenter, false)
VL_WL_GETTER(GetDefaultWindowWidth, nDefaultWidth, StoredToModalityWidth, false)
VL_WL_GETTER(GetWindowCenterMin, nLowestCenter, StoredToModalityCenter, true)
VL_WL_GETTER(GetWindowCenterMax, nHighestCenter, StoredToModalityCenter, true)
VL_WL_GETTER(GetWindowWidthMin, nLowestWidth, StoredToModalityWidth, true)
VL_WL_GETTER(GetWindowWidthMax, nHighestWidth, StoredToModalityWidth, true)
#undef VL_WL_GETTER

// ---- setters and history ----------------------------------------------------------------

void MCDocWindowLevel::SetWindowLevel(int32_t center, int32_t width, bool applyToAll, bool ctrlHeld)
{
    m_Set.FinishFileFacts();   // a frame takes a window within the series' limits
    const uint32_t current = Current();
    if (applyToAll && !ctrlHeld && m_Set.m_nFrameCount > 1) {
        // Each frame through its own data set: per-slice rescales (PET) differ.
        for (uint32_t p = 0; p < m_Set.m_nFrameCount; ++p) {
            MCEditableFrame* f = m_Set.GetFrameAt(p);
            if (!f)
                continue;
            // One requested width of 1000 becomes 500 in a frame with slope 2 and 250 in one with
            // slope 4, so that both show the same modality range.
            const CDicomFile* h = ConversionHeader(p);
            f->SetWindowLevel(ModalityToStoredCenter(h, center), ModalityToStoredWidth(h, width));
            // The call takes no values, so it has to follow SetWindowLevel for the new window to
            // be the one recorded.
            f->PushWindowLevelHistory();
        }
        return;
    }
    MCEditableFrame* f = m_Set.GetFrameAt(current);
    if (!f)
        return;
    const CDicomFile* h = ConversionHeader(current);
    f->SetWindowLevel(ModalityToStoredCenter(h, center), ModalityToStoredWidth(h, width));
    f->PushWindowLevelHistory();
}

// Since nothing is recorded here, a change that should be undoable has to finish with
// SetWindowLevel.
void MCDocWindowLevel::SetCurrentFrameWindowLevel(int32_t center, int32_t width)
{
    m_Set.FinishFileFacts();
    const uint32_t current = Current();
    MCEditableFrame* f = m_Set.GetFrameAt(current);
    if (!f)
        return;
    const CDicomFile* h = ConversionHeader(current);
    f->SetWindowLevel(ModalityToStoredCenter(h, center), ModalityToStoredWidth(h, width));
}

// Index 0 is the oldest entry, with nothing before it to return to.
bool MCDocWindowLevel::CanUndoWindowLevel()
{
    const MCEditableFrame* f = m_Set.GetFrameAt(Current());
    return f && f->GetWindowLevelHistoryCount() > 0 && f->GetWindowLevelHistoryIndex() > 0;
}

bool MCDocWindowLevel::CanRedoWindowLevel()
{
    // The count is tested before 1 is subtracted from it, so an empty history does not reach the
    // subtraction. With 3 entries, redo is possible at index 1 but not at index 2.
    const MCEditableFrame* f = m_Set.GetFrameAt(Current());
    return f && f->GetWindowLevelHistoryCount() > 0
        && f->GetWindowLevelHistoryIndex() < f->GetWindowLevelHistoryCount() - 1;
}

// If the current frame has nothing to undo, the other frames are not stepped either, whatever
// their histories hold.
bool MCDocWindowLevel::UndoWindowLevel(bool applyToAll)
{
    if (!CanUndoWindowLevel())
        return false;
    // The wait comes before the first frame is stepped, so a failed wait leaves the histories as
    // they were.
    if (applyToAll && !m_Set.WaitForAllFrames())
        return false;
    if (applyToAll) {
        for (MCEditableFrame* f : m_Set.m_Frames)
            if (f)
                f->UndoWindowLevel();   // frames at index 0 stay
    } else {
        // The pointer is used without a test because CanUndoWindowLevel has just found a frame at
        // the current position.
        m_Set.GetFrameAt(Current())->UndoWindowLevel();
    }
    return true;
}

// Mirrors UndoWindowLevel: the current frame's history decides, then either that frame or the
// whole series steps forward.
bool MCDocWindowLevel::RedoWindowLevel(bool applyToAll)
{
    if (!CanRedoWindowLevel())
        return false;
    if (applyToAll && !m_Set.WaitForAllFrames())
        return false;
    if (applyToAll) {
        for (MCEditableFrame* f : m_Set.m_Frames)
            if (f)
                f->RedoWindowLevel();
    } else {
        m_Set.GetFrameAt(Current())->RedoWindowLevel();
    }
    return true;
}

// Compares stored values, so no header is needed and differences that rounding would hide still
// count: stored centres 100 and 101 at slope 0.1 differ here.
bool MCDocWindowLevel::DiffersFromDefault()
{
    const MCEditableFrame* f = m_Set.GetFrameAt(Current());
    if (!f)
        return false;
    return f->m_WindowLevel.nCenter != f->m_WindowLevel.nDefaultCenter
        || f->m_WindowLevel.nWidth != f->m_WindowLevel.nDefaultWidth;
}
