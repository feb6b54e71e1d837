/*
 * Builds the filter dialogs out of one to three value rows and runs the matching engine operation.
 * The Kind given at construction picks the rows, and m_nOperation picks the engine call within
 * that kind. m_Values holds the numbers in use: a slider move or an arrow step changes it first,
 * and the other controls are then refreshed from it. The first show reads the title, operation,
 * help context and starting image, so these must be set before it.
 */
#include "imgcmd/dlgsliders.h"

#include "imgcmd/dialogrows.h"

#include "imgproc/imageprocessor.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// Label and control numbers of one row, handed to AddValueRow.
struct RowIds {
    const char* label;
    int slider, box, spin;
};

RowIds IdsOf(MCSliderValue which)
{
    switch (which) {
    case MCSliderValue::Radius: return {"Radius:", 1090, 1088, 1089};
    case MCSliderValue::Threshold: return {"Threshold:", 1177, 1105, 1227};
    // Amount leaves the switch for the final return, which also gives every path a result.
    case MCSliderValue::Amount: break;
    }
    return {"Amount (%):", 1179, 1113, 1180};
}

}  // namespace

MCDlgSliders::MCDlgSliders(Kind kind, int templateId, const char* caption, QWidget* parent)
    : MCPreviewDialog(parent), m_strTitle(QString::fromLatin1(caption)), m_kind(kind)
{
    setObjectName(QString::number(templateId));
    setWindowTitle(m_strTitle);
    // The order in m_used is the order of the rows from top to bottom: the three-row kind shows
    // radius, amount, threshold.
    switch (kind) {
    case Kind::Radius: m_used = {MCSliderValue::Radius}; break;
    case Kind::RadiusThreshold: m_used = {MCSliderValue::Radius, MCSliderValue::Threshold}; break;
    case Kind::RadiusAmountThreshold:
        m_used = {MCSliderValue::Radius, MCSliderValue::Amount, MCSliderValue::Threshold};
        break;
    case Kind::Amount:
        m_used = {MCSliderValue::Amount};
        // Amount alone starts at 50 on a slider that ends at 100. This has to be in m_Values
        // before OnInitDialog, which takes the slider's range and position from there.
        m_Values.amount = 50;
        m_Values.amountSliderMaximum = 100;
        m_Values.amountUnbounded = false;
        break;
    }

    auto* grid = new QGridLayout;
    int line = 0;
    for (MCSliderValue which : m_used) {
        const RowIds ids = IdsOf(which);
        // Indexed by the value's enum and not by the line, so Slider(which) finds its row in each
        // kind. Rows outside m_used stay empty, which is why the loops go through m_used.
        MCValueRow& row = m_rows[size_t(which)];
        row = AddValueRow(this, grid, line, QString::fromLatin1(ids.label), ids.slider, ids.box, ids.spin);
        // A lone row would stretch the arrows to the height of the button column.
        row.spin->setFixedHeight(row.edit->sizeHint().height());
        ++line;
        connect(row.slider, &QSlider::valueChanged, this, [this] { OnHScroll(); });
        connect(row.spin, &MCUpDown::deltaPos, this, [this, which](int delta) { OnSpin(which, delta); });
    }

    auto button = [this](const char* text, const char* id) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(id));
        return b;
    };
    QPushButton* ok = button("OK", "1");
    QPushButton* cancel = button("Cancel", "2");
    QPushButton* preview = button("Preview", "1228");
    m_btnHelp = button("Help...", "1367");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(preview, &QPushButton::clicked, this, &MCPreviewDialog::OnPreview);
    // The context is read at the click, so the value a derived constructor assigns after this one
    // has finished is the one used.
    connect(m_btnHelp, &QPushButton::clicked, this, [this] { UiShell().ShowHelp(m_nHelpContext); });
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, preview, m_btnHelp})
        buttons->addWidget(b);
    buttons->addStretch();

    auto* root = new QHBoxLayout(this);
    root->addLayout(grid);
    root->addSpacing(8);
    root->addLayout(buttons);
}

void MCDlgSliders::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    MCPreviewDialog::showEvent(event);
}

void MCDlgSliders::OnInitDialog()
{
    // Repeated from the constructor because m_strTitle is public and may have been changed since.
    setWindowTitle(m_strTitle);
    m_Values.SetLimits(m_Preview.GetStartingImage());
    // Local averaging (operation 0) starts at the highest threshold, dust and scratches at 0. It
    // comes after SetLimits so that maxThreshold belongs to this image.
    if (m_kind == Kind::RadiusThreshold)
        m_Values.threshold = m_nOperation == 0 ? m_Values.maxThreshold : 0;
    for (MCSliderValue which : m_used) {
        QSlider* s = Slider(which);
        // Without the block, setting the first slider would call OnHScroll, which copies the
        // positions of all used sliders into m_Values and so would overwrite start values not yet
        // placed on their sliders.
        const QSignalBlocker block(s);
        // Keeps the range from turning over: a minimum of 1 with a maximum of 0 gives 1 to 1, a
        // slider with one position.
        s->setRange(m_Values.SliderMinimum(which), std::max(m_Values.SliderMinimum(which), m_Values.SliderMaximum(which)));
        s->setValue(m_Values.Value(which));
    }
    ShowValues();
    m_btnHelp->setVisible(m_nHelpContext != 0);
}

void MCDlgSliders::ShowValues()
{
    for (MCSliderValue which : m_used) {
        const QSignalBlocker block(ValueBox(which));
        ValueBox(which)->setText(QString::number(m_Values.Value(which)));
    }
}

void MCDlgSliders::SetSlider(MCSliderValue which)
{
    // The slider limits what it is given to its range. Blocked, that position does not flow back
    // through OnHScroll: a value of 120 on a slider ending at 100 would otherwise become 100.
    const QSignalBlocker block(Slider(which));
    Slider(which)->setValue(m_Values.Value(which));
}

void MCDlgSliders::OnHScroll()
{
    // Takes all used sliders, so one handler serves every row whichever of them moved.
    for (MCSliderValue which : m_used)
        m_Values.Value(which) = Slider(which)->value();
    ShowValues();
}

void MCDlgSliders::OnSpin(MCSliderValue which, int delta)
{
    m_Values.Spin(which, delta);
    ShowValues();
    SetSlider(which);
}

// Changes nothing in the dialog and depends only on the kind, the operation and m_Values, so the
// preview and a later run on another frame use the same settings. An operation code the kind does
// not know gives null without touching the engine.
MCImage* MCDlgSliders::Run(MCImageProcessor& engine) const
{
    const MCSliderParams& v = m_Values;
    switch (m_kind) {
    case Kind::Radius:
        switch (m_nOperation) {
        case 0: return engine.BoxBlur(v.radius);
        case 1: return engine.MinMask(v.radius);
        case 2: return engine.MaxMask(v.radius);
        case 3: return engine.MedianMask(v.radius);
        default: return nullptr;
        }
    case Kind::RadiusThreshold:
        switch (m_nOperation) {
        case 0: return engine.LocalAveraging(v.radius, v.threshold);
        case 1: return engine.DustAndScratches(v.radius, v.threshold);
        default: return nullptr;
        }
    case Kind::RadiusAmountThreshold:
        return m_nOperation == 0 ? engine.UnsharpMask(v.radius, v.amount, v.threshold) : nullptr;
    case Kind::Amount:
        return m_nOperation == 0 ? engine.EdgeEnhancement(v.amount) : nullptr;
    }
    return nullptr;
}

MCDlgRadius::MCDlgRadius(int helpContext, QWidget* parent) : MCDlgSliders(Kind::Radius, 244, "Radius", parent)
{
    // Several commands share this dialog, so the caller supplies the context; 0 hides the Help
    // button.
    m_nHelpContext = helpContext;
}

MCDlgRadiusThreshold::MCDlgRadiusThreshold(int helpContext, QWidget* parent)
    : MCDlgSliders(Kind::RadiusThreshold, 345, "Radius and Threshold", parent)
{
    m_nHelpContext = helpContext;
}

MCDlgRadiusAmountThreshold::MCDlgRadiusAmountThreshold(QWidget* parent)
    : MCDlgSliders(Kind::RadiusAmountThreshold, 346, "Radius, Amount and Threshold", parent)
{
    // One operation, so one fixed context: 65536 + 32929 = 98465.
    m_nHelpContext = 0x10000 + 32929;
}

MCDlgAmount::MCDlgAmount(QWidget* parent) : MCDlgSliders(Kind::Amount, 347, "Amount", parent)
{
    m_nHelpContext = 0x10000 + 33079;
}
