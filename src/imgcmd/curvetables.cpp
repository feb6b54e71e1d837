/*
 * Turns the control points of four curve channels into sampled tone tables, applies mouse edits to
 * those points, and computes gamma tables and linked gamma shifts. An edit changes m_Points, then
 * Rebuild samples the spline again into m_Tables. SetImage fixes the sample count and SetGraphRect
 * the plot area, and hit tests find nothing until both are set. LeftDown, MouseMove and LeftUp
 * share the drag state, while the gamma functions hold no state.
 */
#include "imgcmd/curvetables.h"

#include "imaging/mcimage.h"
#include "imgcmd/curvespline.h"

#include <algorithm>
#include <cmath>

namespace vlimgcmd {

namespace {

// Signed and unsigned words together span less than this; a wider header range is not real.
constexpr int64_t kMaxSamples16 = 65536 * 2;

// The same formula the graph is drawn with, so a control point maps to the same plot pixel in both
// places.
int Round(double v) { return int(std::trunc(v + 0.5)); }

bool InUnitRange(const std::vector<double>& t)
{
    for (double v : t)
        if (!(v >= 0.0 && v <= 1.0))
            return false;
    return true;
}

std::vector<double> StraightLine(size_t n)
{
    std::vector<double> t(n, 0.0);
    for (size_t i = 0; n > 1 && i < n; ++i)
        t[i] = double(i) / double(n - 1);
    return t;
}

}  // namespace

size_t ToneTableSize(const MCImage& image)
{
    const MCImageBlock* block = image.GetBlock();
    if (!block)
        return 0;
    if (image.GetBitsPerPixel() != 16)
        return 256;
    // 64-bit, because the difference of two 32-bit fields can overflow. A block from -100 to 155
    // gives 256 samples.
    const int64_t mn = GetBlockField<int32_t>(block, MCBlockOffset::Minimum);
    const int64_t mx = GetBlockField<int32_t>(block, MCBlockOffset::Maximum);
    if (mx < mn || mx - mn + 1 > kMaxSamples16)
        return 0;
    return size_t(mx - mn + 1);
}

void MCCurveEditor::SetImage(bool colour, size_t samples)
{
    m_bColour = colour;
    m_nSamples = samples;
    // The straight lines come first because a refused rebuild leaves the tables as they are. The
    // control points are kept from the previous image.
    for (auto& t : m_Tables)
        t = StraightLine(samples);
    UpdateTables();
}

bool MCCurveEditor::UpdateTables() { return Rebuild() == Rebuilt::Valid; }

MCCurveEditor::Rebuilt MCCurveEditor::Rebuild()
{
    const size_t n = m_nSamples;
    // The work is done on a copy, so a refusal on any channel leaves all four tables untouched.
    std::array<std::vector<double>, 4> next = m_Tables;
    std::vector<double> sx(n);
    const int first = m_bColour ? 1 : 0, last = m_bColour ? 3 : 0;
    for (int c = first; c <= last; ++c) {
        const MCCurvePoints& p = m_Points[size_t(c)];
        next[size_t(c)].resize(n);
        if (ResampleCubicSpline(p.Count(), p.x.data(), p.y.data(), int(n), sx.data(), next[size_t(c)].data()) !=
            kSplineOk)
            return Rebuilt::Refused;
    }
    if (m_bColour)
        next[0] = LuminosityTable(next[1], next[2], next[3]);
    // The tables are stored before the range check: on OutOfRange they already hold the new curve,
    // and a caller that wants the old one must restore it.
    m_Tables = std::move(next);
    for (int c = first; c <= last; ++c)
        if (!InUnitRange(m_Tables[size_t(c)]))
            return Rebuilt::OutOfRange;
    return Rebuilt::Valid;
}

std::vector<double> MCCurveEditor::TableFor(int channel, size_t n) const
{
    if (channel < 0 || channel > 3)
        return {};
    if (n == m_nSamples)
        return m_Tables[size_t(channel)];
    // The luminosity of a colour image has no curve of its own here, so the three colour channels
    // are sampled at n and then weighted.
    if (channel == 0 && m_bColour) {
        const std::vector<double> r = TableFor(1, n), g = TableFor(2, n), b = TableFor(3, n);
        return r.empty() || g.empty() || b.empty() ? std::vector<double>() : LuminosityTable(r, g, b);
    }
    const MCCurvePoints& p = m_Points[size_t(channel)];
    std::vector<double> sx(n), t(n);
    if (ResampleCubicSpline(p.Count(), p.x.data(), p.y.data(), int(n), sx.data(), t.data()) != kSplineOk)
        return {};
    return t;
}

int MCCurveEditor::HitTestPoint(int mx, int my) const
{
    if (m_Graph.IsEmpty() || !ShownCurveEditable())
        return 0;
    const MCCurvePoints& p = m_Points[size_t(m_nChannel)];
    const MCGraphRect& g = m_Graph;
    // Only inner points are tested, which leaves index 0 free to mean no hit.
    for (int i = 1; i + 1 < p.Count(); ++i) {
        const int px = g.left + Round(p.x[size_t(i)] * (g.right - g.left));
        const int py = g.bottom - Round(p.y[size_t(i)] * (g.bottom - g.top));
        if (px <= mx && mx <= px + 8 && py <= my && my <= py + 8)
            return i;
    }
    return 0;
}

bool MCCurveEditor::HitTestCurve(int& mx, int& my) const
{
    const size_t n = m_nSamples;
    if (!ShownCurveEditable() || n < 3 || m_Graph.IsEmpty())
        return false;
    const MCGraphRect& g = m_Graph;
    const std::vector<double>& t = m_Tables[size_t(m_nChannel)];
    for (size_t k = 1; k + 1 < n && k < t.size(); ++k) {
        const int gx = g.left + Round(double(g.right - g.left) / double(n - 1) * double(k));
        const int gy = g.bottom - Round(double(g.bottom - g.top) * t[k]);
        if (gx <= mx && mx <= gx + 8 && gy <= my && my <= gy + 8) {
            // The mouse position is replaced only on a hit, by the first matching sample from the
            // left. With a plot 200 wide and 256 samples, sample 128 lies 100 pixels from the left
            // edge.
            mx = gx;
            my = gy;
            return true;
        }
    }
    return false;
}

void MCCurveEditor::LeftDown(int mx, int my)
{
    m_nLastX = mx;
    m_nLastY = my;
    if (!ShownCurveEditable())
        return;
    const int hit = HitTestPoint(mx, my);
    if (hit) {
        m_bDragging = true;
        m_nDragged = hit;
    }
}

bool MCCurveEditor::MouseMove(int mx, int my)
{
    if (!m_bDragging || m_Graph.IsEmpty())
        return false;
    MCCurvePoints& p = m_Points[size_t(m_nChannel)];
    const size_t i = size_t(m_nDragged);
    const double oldX = p.x[i], oldY = p.y[i];
    const auto oldTables = m_Tables;
    // The point moves by the distance since the last accepted position: 10 pixels on a plot 200
    // wide add 0.05. The y difference is reversed because screen rows count downwards.
    p.x[i] += double(mx - m_nLastX) / double(m_Graph.right - m_Graph.left);
    p.y[i] += double(m_nLastY - my) / double(m_Graph.bottom - m_Graph.top);
    if (UpdateTables()) {
        // Only an accepted move updates the last position. After a rejected one the next
        // difference still starts where the point really is, so the point does not drift from the
        // mouse.
        m_nLastX = mx;
        m_nLastY = my;
    } else {
        p.x[i] = oldX;
        p.y[i] = oldY;
        // Needed as well as the coordinates, because Rebuild has already stored a table that
        // leaves 0..1.
        m_Tables = oldTables;
    }
    return true;
}

bool MCCurveEditor::RightDown(int mx, int my)
{
    if (!ShownCurveEditable())
        return false;
    MCCurvePoints& p = m_Points[size_t(m_nChannel)];
    const int hit = HitTestPoint(mx, my);
    // Three points are the minimum, so at least one inner point remains to drag.
    if (!hit || p.Count() <= 3)
        return false;
    p.x.erase(p.x.begin() + hit);
    p.y.erase(p.y.begin() + hit);
    UpdateTables();
    return true;
}

bool MCCurveEditor::DoubleClick(int mx, int my)
{
    m_bDragging = false;
    // A double click on an existing point adds nothing. HitTestCurve also snaps mx and my to a
    // curve sample, and the new point is computed from these, not from the raw mouse position.
    if (HitTestPoint(mx, my) || !HitTestCurve(mx, my))
        return false;
    MCCurvePoints& p = m_Points[size_t(m_nChannel)];
    // The spline's table had room for 102 points; a curve never grows past that.
    if (p.Count() >= kMaxCurvePoints)
        return false;
    const MCGraphRect& g = m_Graph;
    const double x = double(mx - g.left + 4) / double(g.right - g.left);
    const double y = double(g.bottom - my + 4) / double(g.bottom - g.top);
    for (size_t i = 0; i + 1 < p.x.size(); ++i) {
        // The strict comparisons keep x ascending: a position equal to a knot or outside the end
        // points inserts nothing.
        if (p.x[i] < x && x < p.x[i + 1]) {
            p.x.insert(p.x.begin() + std::ptrdiff_t(i + 1), x);
            p.y.insert(p.y.begin() + std::ptrdiff_t(i + 1), y);
            // A point the spline cannot take (too close to a neighbour, more points than
            // samples) is taken back; one that only leaves 0..1 stays.
            if (Rebuild() == Rebuilt::Refused) {
                p.x.erase(p.x.begin() + std::ptrdiff_t(i + 1));
                p.y.erase(p.y.begin() + std::ptrdiff_t(i + 1));
                return false;
            }
            return true;
        }
    }
    return false;
}

std::vector<double> GammaTable(size_t samples, double gamma)
{
    std::vector<double> t(samples, 0.0);
    // Needs a gamma above 0. Values over 1 brighten: with gamma 2 and 256 samples, entry 64 rises
    // from 0.251 to about 0.501.
    const double inv = 1.0 / gamma;
    for (size_t i = 0; samples > 1 && i < samples; ++i)
        t[i] = std::pow(double(i) / double(samples - 1), inv);
    return t;
}

std::vector<double> LuminosityTable(const std::vector<double>& red, const std::vector<double>& green,
                                    const std::vector<double>& blue)
{
    // Tables of different lengths are cut to the shortest.
    const size_t n = std::min({red.size(), green.size(), blue.size()});
    std::vector<double> t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = 0.299 * red[i] + 0.587 * green[i] + 0.114 * blue[i];
    return t;
}

// For example, 1.1 + 0.1 gives 1.2000000000000002 in binary, which becomes 1.2 again.
double CleanGamma(double gamma) { return std::round(gamma * 100.0) / 100.0; }

bool GammaInRange(double gamma) { return gamma >= kGammaMin - 1e-9 && gamma <= kGammaMax + 1e-9; }

std::optional<MCGammas> SyncGammas(const MCGammas& old, const MCGammas& sliders)
{
    MCGammas d;
    for (size_t c = 0; c < 3; ++c)
        d[c] = old[c] - sliders[c];
    const double largest = std::max({d[0], d[1], d[2]});
    const double smallest = std::min({d[0], d[1], d[2]});
    // The change of larger size wins, with its sign. From 1.0, 1.5, 2.0 with the first slider at
    // 1.2, the differences are -0.2, 0, 0, so h is -0.2 and the result is 1.2, 1.7, 2.2.
    const double h = std::fabs(largest) > std::fabs(smallest) ? largest : smallest;
    MCGammas next;
    for (size_t c = 0; c < 3; ++c) {
        next[c] = CleanGamma(old[c] - h);
        // One channel out of range rejects the whole move, which keeps the distances between the
        // three gammas.
        if (!GammaInRange(next[c]))
            return std::nullopt;
    }
    return next;
}

std::optional<MCGammas> SyncGammaStep(const MCGammas& old, double step)
{
    MCGammas next;
    for (size_t c = 0; c < 3; ++c) {
        next[c] = CleanGamma(old[c] + step);
        if (!GammaInRange(next[c]))
            return std::nullopt;
    }
    return next;
}

// The slider counts tenths, so 1.25 lands on 13, the same position as 1.3.
int GammaSliderPosition(double gamma) { return Round(gamma * 10.0); }

}  // namespace vlimgcmd
