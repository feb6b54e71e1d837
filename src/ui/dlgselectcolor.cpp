/*
 * Lets the user choose one number in a given range and previews it as a colour. Slider, arrows and
 * read-only edit show the same m_nValue: a move of either control reads the edit, clamps the new
 * value, writes it back and repaints the swatch. The swatch stores no colour; it asks the dialog
 * while painting, and the dialog asks the application shell. An exchange flag separates slider
 * moves made by code from those made by the user.
 */
#include "ui/dlgselectcolor.h"

#include "ui/dialogids.h"
#include "ui/smallcontrols.h"
#include "ui/uishell.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The owner-drawn swatch: its whole face in the picker's colour.
class SwatchButton : public QPushButton {
public:
    // The dialog pointer is not owned. The button sits inside that dialog's widget tree and is
    // destroyed with it.
    SwatchButton(MCDlgSelectColor* dlg, QWidget* parent) : QPushButton(parent), m_dlg(dlg)
    {
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Does not call the base class, so no button frame or text is drawn. The colour is fetched at
    // every paint, which makes a plain update() enough to refresh it.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgb(m_dlg->GetSwatchColor()));
    }

private:
    MCDlgSelectColor* m_dlg;
};
}  // namespace

MCDlgSelectColor::MCDlgSelectColor(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Select Color"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);

    m_swatch = new SwatchButton(this, frame);
    m_swatch->setObjectName(QStringLiteral("1050"));
    m_swatch->setFixedSize(36, 32);
    m_slider = new QSlider(Qt::Horizontal, frame);
    m_slider->setObjectName(QStringLiteral("1344"));
    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setMinimumWidth(150);
    m_edit = new MCEditDisabled(frame);
    m_edit->setObjectName(QStringLiteral("1343"));
    m_edit->setReadOnly(true);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFixedWidth(64);
    m_spin = new MCUpDown(frame);
    m_spin->setObjectName(QStringLiteral("1107"));
    m_spin->SetBuddy(m_edit);

    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 10, 10, 10);
    row->addWidget(m_swatch);
    row->addWidget(m_slider, 1);
    row->addWidget(m_edit);
    row->setSpacing(6);
    row->addWidget(m_spin);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* help = new QPushButton(QStringLiteral("Help..."), this);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    help->setObjectName(QStringLiteral("1367"));
    ok->setDefault(true);
    for (QPushButton* b : {ok, cancel, help})
        b->setMinimumWidth(80);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(353)); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    outer->addLayout(buttons);

    connect(m_spin, &MCUpDown::deltaPos, this, &MCDlgSelectColor::OnSpin);
    connect(m_slider, &QSlider::valueChanged, this, &MCDlgSelectColor::OnSliderMoved);
    // qOverload picks the version of update without arguments, since the name is overloaded and
    // the signal passes nothing.
    connect(m_slider, &QSlider::sliderReleased, m_swatch, qOverload<>(&QWidget::update));
}

int MCDlgSelectColor::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

// The range and the value are taken over at the first show only, so the caller sets them before
// that.
void MCDlgSelectColor::showEvent(QShowEvent* event)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void MCDlgSelectColor::OnInitDialog()
{
    // m_bInitialised is already true at this point, so this flag alone holds back OnSliderMoved.
    // With a range of 100 to 200, setRange moves the slider from 0 to 100, and without the flag
    // that position would replace the caller's value.
    m_bExchanging = true;
    m_slider->setRange(m_nMin, m_nMax);
    // Uses the slider's own limits: setRange keeps its maximum from falling below its minimum,
    // which std::clamp requires.
    m_slider->setValue(static_cast<int>(std::clamp<long>(m_nValue, m_slider->minimum(), m_slider->maximum())));
    m_bExchanging = false;
    UpdateData(false);
}

// A text that does not parse leaves m_nValue untouched and returns false.
bool MCDlgSelectColor::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        // The edit cannot be typed into, so its text is always one of ours.
        long v = 0;
        if (!ParseSignedText(m_edit->text(), &v))
            return false;
        m_nValue = v;
        return true;
    }
    m_edit->setText(QString::number(m_nValue));
    return true;
}

// The upper limit is applied last, so it wins if the two limits are ever crossed. In a range of 0
// to 255, 300 becomes 255.
long MCDlgSelectColor::Clamp(long v) const
{
    if (v < m_nMin)
        v = m_nMin;
    if (v > m_nMax)
        v = m_nMax;
    return v;
}

// Reads the edit first, so the colour belongs to the number on display.
QRgb MCDlgSelectColor::GetSwatchColor()
{
    UpdateData(true);
    QRgb color = qRgb(0, 0, 0);
    // Sets black again on failure, whatever the call may have left in color.
    if (!UiShell().GetActiveDisplayColor(m_nValue, &color))
        color = qRgb(0, 0, 0);
    return color;
}

// The step is subtracted: from 100, a change of 1 gives 99. The flag stops the slider update from
// running OnSliderMoved for the same step.
void MCDlgSelectColor::OnSpin(int change)
{
    UpdateData(true);
    m_nValue = Clamp(m_nValue - change);
    m_bExchanging = true;
    m_slider->setValue(static_cast<int>(m_nValue));
    m_bExchanging = false;
    UpdateData(false);
    m_swatch->update();
}

// Runs during a drag as well as at its end, so edit and swatch follow the slider continuously.
void MCDlgSelectColor::OnSliderMoved(int pos)
{
    if (m_bExchanging || !m_bInitialised)
        return;
    UpdateData(true);
    m_nValue = Clamp(pos);
    UpdateData(false);
    m_swatch->update();
}

// Takes the displayed number as the final choice before the dialog closes.
void MCDlgSelectColor::accept()
{
    UpdateData(true);
    QDialog::accept();
}
