#pragma once
// The tone tables of the curves and gamma dialogs, kept apart from the widgets: the control
// points of each curve channel with the mouse rules of the curve control, the tables sampled
// from them, the gamma tables and the synchronised gamma sliders.
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class MCImage;

namespace vlimgcmd {

// Samples of a table over the image's values: max - min + 1 of a 16-bit block, 256 otherwise;
// 0 without a block or with a 16-bit range that is upside down or wider than a word.
size_t ToneTableSize(const MCImage& image);

// The graph rectangle of the curve graph, in the graph bitmap's coordinates.
struct MCGraphRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
};

struct MCCurvePoints {
    std::vector<double> x{0.0, 0.5, 1.0};
    std::vector<double> y{0.0, 0.5, 1.0};
    int Count() const { return int(x.size()); }
};

// Channels: 0 luminosity, 1 red, 2 green, 3 blue. For a colour image the luminosity table is
// derived from the three others and its curve cannot be edited.
class MCCurveEditor {
public:
    // A new image: the sample count and whether it is colour; every table is rebuilt.
    void SetImage(bool colour, size_t samples);
    bool IsColour() const { return m_bColour; }
    size_t Samples() const { return m_nSamples; }

    // Rebuilds the tables from the control points. When the spline refuses, the tables stay as
    // they were (the straight line before the first build). True when the spline accepted and
    // every used entry lies in 0..1.
    bool UpdateTables();
    const std::vector<double>& Table(int channel) const { return m_Tables[size_t(channel)]; }
    // The channel's curve sampled for an image with n values (another frame's range): the
    // table itself for the dialog's own sample count; empty when the spline refuses.
    std::vector<double> TableFor(int channel, size_t n) const;

    int Channel() const { return m_nChannel; }
    void SetChannel(int channel) { m_nChannel = channel < 0 || channel > 3 ? 0 : channel; }
    MCCurvePoints& Points(int channel) { return m_Points[size_t(channel)]; }
    const MCCurvePoints& Points(int channel) const { return m_Points[size_t(channel)]; }
    // The shown channel has control points one can move (not a colour image's luminosity).
    bool ShownCurveEditable() const { return !(m_bColour && m_nChannel == 0); }

    void SetGraphRect(const MCGraphRect& r) { m_Graph = r; }
    const MCGraphRect& GraphRect() const { return m_Graph; }

    // The inner control point under the mouse, 0 when none.
    int HitTestPoint(int mx, int my) const;
    // Whether the mouse lies on the shown curve; the point snaps to the curve sample.
    bool HitTestCurve(int& mx, int& my) const;

    // The mouse rules of the curve control; each returns whether the control must repaint.
    void LeftDown(int mx, int my);
    bool MouseMove(int mx, int my);
    void LeftUp() { m_bDragging = false; }
    bool RightDown(int mx, int my);
    bool DoubleClick(int mx, int my);
    bool IsDragging() const { return m_bDragging; }

private:
    enum class Rebuilt { Valid, OutOfRange, Refused };
    Rebuilt Rebuild();

    bool m_bColour = false;
    size_t m_nSamples = 0;
    int m_nChannel = 0;
    std::array<MCCurvePoints, 4> m_Points;
    std::array<std::vector<double>, 4> m_Tables;
    MCGraphRect m_Graph;
    bool m_bDragging = false;
    int m_nDragged = 0;
    int m_nLastX = 0, m_nLastY = 0;
};

// (i / (N - 1))^(1 / gamma) for i = 0 .. N - 1; a single sample is 0.
std::vector<double> GammaTable(size_t samples, double gamma);
// 0.299 red + 0.587 green + 0.114 blue, entry by entry.
std::vector<double> LuminosityTable(const std::vector<double>& red, const std::vector<double>& green,
                                    const std::vector<double>& blue);

constexpr double kGammaMin = 0.2;
constexpr double kGammaMax = 5.0;
using MCGammas = std::array<double, 3>;
// A gamma of the sliders and spins kept to hundredths, so that tenths added and taken away
// leave no binary rest that cuts a step off later.
double CleanGamma(double gamma);
bool GammaInRange(double gamma);
// The synchronised slider move: the shift of the slider that moved (the larger change), applied
// to all three; none when a channel would leave 0.2 .. 5.
std::optional<MCGammas> SyncGammas(const MCGammas& old, const MCGammas& sliders);
// Spin step a on all three when all stay within range; none otherwise.
std::optional<MCGammas> SyncGammaStep(const MCGammas& old, double step);
// round(gamma * 10), the slider position of a gamma.
int GammaSliderPosition(double gamma);

}  // namespace vlimgcmd
