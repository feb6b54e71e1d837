/*
 * Lets the user set one gamma or three, with the transfer curves redrawn at each change. Slider
 * moves and spin steps set the gammas, then Changed writes the edits, rebuilds the tables and
 * draws the graph. Typed numbers take another way: ReadValues checks them and takes them over, and
 * Compute hands the gammas to the engine. The base dialog builds the graph, an empty grid and the
 * buttons; the derived constructors fill the grid, and their OnInitDialog runs at the first show.
 */
#include "imgcmd/dlggamma.h"

#include "imaging/mcimage.h"
#include "imgcmd/curvetables.h"
#include "imgproc/imageprocessor.h"
#include "ui/dialogids.h"
#include "ui/smallcontrols.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

using namespace vlimgcmd;

namespace {

// One spin step equals one slider position, a tenth.
constexpr double kGammaStep = 0.1;

QPushButton* Button(QWidget* parent, const char* text, const char* id)
{
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(id));
    b->setAutoDefault(false);
    return b;
}

// The text a double's data exchange shows (15 significant digits, as few as needed).
QString GammaText(double gamma) { return QString::number(gamma, 'g', 15); }

void SetSlider(QSlider* slider, double gamma)
{
    // Without the block, setValue would emit valueChanged and the handler would write the slider's
    // tenth back as the gamma, so that 1.25 would lose its last digit.
    const QSignalBlocker block(slider);
    slider->setValue(GammaSliderPosition(gamma));
}

QSlider* PrepareSlider(const MCValueRow& row)
{
    // Positions are tenths of a gamma: 2 is 0.2 and 50 is 5.0, the limits ReadGamma also names.
    row.slider->setRange(2, 50);
    return row.slider;
}

// The reading data exchange of one gamma: the edit's number, checked against 0.2 .. 5 with the
// framework's range message; false leaves the value as it was.
bool ReadGamma(QWidget* dialog, const MCValueRow& row, double& gamma)
{
    bool ok = false;
    const double v = row.edit->text().trimmed().toDouble(&ok);
    if (!ok || !GammaInRange(v)) {
        QMessageBox::warning(dialog, dialog->windowTitle(), QStringLiteral("Please enter a number between 0.2 and 5."));
        return false;
    }
    gamma = v;
    return true;
}

}  // namespace

MCGammaDialog::MCGammaDialog(int resource, QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Gamma Correction"));
    setObjectName(QString::number(resource));
    m_pGraph = new MCCurveGraphBox(this);
    m_pGraph->setFixedSize(330, 330);
    // Must exist before a derived constructor's body runs, since that adds its value rows through
    // Rows().
    m_pRows = new QGridLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(m_pGraph);
    left->addLayout(m_pRows);

    QPushButton* ok = Button(this, "OK", "1");
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "Cancel", "2");
    QPushButton* preview = Button(this, "Preview", "1228");
    QPushButton* help = AddHelpButton(this, HelpContextOfDialog(resource));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, preview, help})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* root = new QHBoxLayout(this);
    root->addLayout(left);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &MCGammaDialog::OnPreview);
}

void MCGammaDialog::showEvent(QShowEvent* event)
{
    MCPreviewDialog::showEvent(event);
    if (!m_bInitialised) {
        // Set before the call because UpdateCurve and UpdateCurves write the edits only when it is
        // true. The work waits for the first show, as a base constructor could not reach the
        // derived OnInitDialog.
        m_bInitialised = true;
        OnInitDialog();
    }
}

void MCGammaDialog::ShowGraph(const QString& title,
                              const std::vector<std::pair<const std::vector<double>*, QColor>>& curves)
{
    MCCurveGraph graph = BeginCurveGraph(m_pGraph->size(), title);
    // Curves are drawn in list order, so where several coincide the last one lies on top.
    for (const auto& [table, colour] : curves)
        DrawCurve(graph, *table, colour);
    m_pGraph->SetPicture(graph.image);
}

// ---- one gamma -------------------------------------------------------------------------

MCDlgGammaMono::MCDlgGammaMono(QWidget* parent) : MCGammaDialog(357, parent)
{
    m_Row = AddValueRow(this, Rows(), 0, QStringLiteral("Gamma"), 1136, 1137, 1138);
    QSlider* slider = PrepareSlider(m_Row);
    connect(slider, &QSlider::valueChanged, this, [this](int p) {
        m_dGamma = p / 10.0;
        Changed();
    });
    // A press and release without movement emits no valueChanged. This handler still takes the
    // slider's tenth then, for example when the gamma held is 1.25.
    connect(slider, &QSlider::sliderReleased, this, [this, slider] {
        m_dGamma = slider->value() / 10.0;
        Changed();
    });
    connect(m_Row.spin, &MCUpDown::deltaPos, this, [this](int delta) {
        // Up arrives as a negative delta, hence the minus: from 1.0 a delta of -1 gives 1.1. A
        // step past either limit stays on the limit.
        m_dGamma = std::clamp(CleanGamma(m_dGamma - delta * kGammaStep), kGammaMin, kGammaMax);
        SetSlider(m_Row.slider, m_dGamma);
        Changed();
    });
}

// May run before the first show, when the edit is not yet written. Without a starting image, or
// with a table size of 0, m_Curve keeps its former contents.
void MCDlgGammaMono::UpdateCurve()
{
    if (m_bInitialised)
        WriteFields();
    const MCImage* start = m_Preview.GetStartingImage();
    const size_t n = start ? ToneTableSize(*start) : 0;
    if (n)
        m_Curve = GammaTable(n, m_dGamma);
}

void MCDlgGammaMono::OnInitDialog()
{
    UpdateCurve();
    WriteFields();
    SetSlider(m_Row.slider, m_dGamma);
    Changed();
}

void MCDlgGammaMono::WriteFields() { m_Row.edit->setText(GammaText(m_dGamma)); }

// The table is rebuilt before the graph that draws it. The slider is not moved here, so a caller
// that changed the gamma by other means sets it first.
void MCDlgGammaMono::Changed()
{
    WriteFields();
    UpdateCurve();
    ShowGraph(QString::asprintf("Gamma = %.2f", m_dGamma), {{&m_Curve, QColor(0, 0, 164)}});
}

// A refused text leaves the last accepted gamma in m_dGamma, and Compute goes on using that.
void MCDlgGammaMono::ReadValues() { ReadGamma(this, m_Row, m_dGamma); }

MCImage* MCDlgGammaMono::Compute(MCImageProcessor& engine) { return engine.GammaCorrection(m_dGamma); }

// ---- three gammas ------------------------------------------------------------------------

MCDlgGammaColor::MCDlgGammaColor(QWidget* parent) : MCGammaDialog(358, parent)
{
    struct Ids {
        const char* label;
        int slider, edit, spin;
    };
    const Ids ids[3] = {{"Red", 1145, 1146, 1147}, {"Green", 1139, 1140, 1141}, {"Blue", 1142, 1143, 1144}};
    for (int c = 0; c < 3; ++c) {
        const Ids& i = ids[c];
        m_Rows[size_t(c)] = AddValueRow(this, Rows(), c, QString::fromLatin1(i.label), i.slider, i.edit, i.spin);
        QSlider* slider = PrepareSlider(m_Rows[size_t(c)]);
        // One handler serves all three sliders, because under Sync a move of one can change the
        // other gammas too.
        connect(slider, &QSlider::valueChanged, this, &MCDlgGammaColor::OnSliderMoved);
        connect(slider, &QSlider::sliderReleased, this, [this, c, slider] {
            m_Gammas[size_t(c)] = slider->value() / 10.0;
            Changed();
        });
        connect(m_Rows[size_t(c)].spin, &MCUpDown::deltaPos, this, [this, c](int d) { OnSpin(c, d); });
    }
    m_chSync = new QCheckBox(QStringLiteral(" Sync"), this);
    m_chSync->setObjectName(QStringLiteral("1378"));
    Rows()->addWidget(m_chSync, 3, 0, 1, 3, Qt::AlignLeft);
    // Keeps m_bSync current at every click; otherwise the next WriteFields would set the box back
    // to the old state.
    connect(m_chSync, &QCheckBox::toggled, this, [this](bool on) { m_bSync = on; });
}

void MCDlgGammaColor::UpdateCurves()
{
    if (m_bInitialised)
        WriteFields();
    for (size_t c = 0; c < 3; ++c)
        m_Curves[c] = GammaTable(256, m_Gammas[c]);
    // Derived from the three channel tables, so it has to follow the loop.
    m_Curves[3] = LuminosityTable(m_Curves[0], m_Curves[1], m_Curves[2]);
}

void MCDlgGammaColor::OnInitDialog()
{
    WriteFields();
    SetSliders();
    Changed();
}

void MCDlgGammaColor::WriteFields()
{
    for (size_t c = 0; c < 3; ++c)
        m_Rows[c].edit->setText(GammaText(m_Gammas[c]));
    const QSignalBlocker block(m_chSync);
    m_chSync->setChecked(m_bSync);
}

void MCDlgGammaColor::SetSliders()
{
    for (size_t c = 0; c < 3; ++c)
        SetSlider(m_Rows[c].slider, m_Gammas[c]);
}

void MCDlgGammaColor::Changed()
{
    WriteFields();
    UpdateCurves();
    ShowGraph(QString::asprintf("Gamma Red = %.2f Green = %.2f Blue = %.2f", m_Gammas[0], m_Gammas[1], m_Gammas[2]),
              {{&m_Curves[0], QColor(255, 0, 0)},
               {&m_Curves[1], QColor(0, 255, 0)},
               {&m_Curves[2], QColor(0, 0, 255)},
               {&m_Curves[3], QColor(0, 0, 0)}});
}

void MCDlgGammaColor::OnSliderMoved()
{
    MCGammas sliders;
    for (size_t c = 0; c < 3; ++c)
        sliders[c] = m_Rows[c].slider->value() / 10.0;
    if (!m_bSync) {
        // Without Sync the gammas are simply the slider positions in tenths, 12 giving 1.2.
        m_Gammas = sliders;
    } else if (const auto moved = SyncGammas(m_Gammas, sliders)) {
        // SyncGammas gets the gammas from before the move and the new positions; an empty result
        // means refusal and leaves m_Gammas unchanged.
        m_Gammas = *moved;
    }
    // A refused move puts every slider back at its gamma.
    SetSliders();
    Changed();
}

void MCDlgGammaColor::OnSpin(int channel, int delta)
{
    const double step = -delta * kGammaStep;
    if (!m_bSync) {
        double& g = m_Gammas[size_t(channel)];
        g = std::clamp(CleanGamma(g + step), kGammaMin, kGammaMax);
    } else if (const auto moved = SyncGammaStep(m_Gammas, step)) {
        // Under Sync the step applies to the three gammas together or, when refused, to none.
        m_Gammas = *moved;
    }
    SetSliders();
    Changed();
}

void MCDlgGammaColor::ReadValues()
{
    for (size_t c = 0; c < 3; ++c) {
        ReadGamma(this, m_Rows[c], m_Gammas[c]);
        // Cut to hundredths, as the controls then show.
        const double hundredths = m_Gammas[c] * 100.0;
        // The tolerance spares numbers that already have two decimals. 1.15 * 100 comes out just
        // below 115 in binary, and a bare trunc would make it 1.14. 1.257 gives 125.7, which is
        // 0.3 from a whole number, and is cut to 1.25.
        if (std::fabs(hundredths - std::round(hundredths)) > 1e-9)
            m_Gammas[c] = std::trunc(hundredths) / 100.0;
    }
    // Read before WriteFields, which sets the box from m_bSync. WriteFields also replaces a
    // refused text with the gamma that was kept.
    m_bSync = m_chSync->isChecked();
    WriteFields();
}

MCImage* MCDlgGammaColor::Compute(MCImageProcessor& engine)
{
    return engine.GammaCorrectionRGB(m_Gammas[0], m_Gammas[1], m_Gammas[2]);
}
