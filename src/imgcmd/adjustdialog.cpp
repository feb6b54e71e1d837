/*
 * Keeps a list of ranged integers in step with their sliders, boxes and arrows, and starts
 * previews when they change. A slider move or arrow step first changes the value in m_Values;
 * WriteFields then copies the values to the controls. The first showEvent runs OnInitDialog and
 * fills the controls from the members. A dialog that never adds the radio pair stays in mode 0,
 * where changes preview at once and the Preview button is disabled.
 */
#include "imgcmd/adjustdialog.h"

#include "ui/dialogids.h"
#include "ui/smallcontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

MCAdjustDialog::MCAdjustDialog(const QString& title, int resource, QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(title);
    setObjectName(QString::number(resource));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    m_btnPreview = new QPushButton(QStringLiteral("Preview"), this);
    m_btnPreview->setObjectName(QStringLiteral("1228"));
    // Push buttons in a dialog are auto-default, so without this Enter would press Preview instead
    // of OK while Preview has the focus.
    m_btnPreview->setAutoDefault(false);
    QPushButton* help = AddHelpButton(this, HelpContextOfDialog(resource));
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, m_btnPreview, help})
        buttons->addWidget(b);
    buttons->addStretch();
    m_pBody = new QVBoxLayout;
    auto* root = new QHBoxLayout(this);
    root->addLayout(m_pBody);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnPreview, &QPushButton::clicked, this, &MCAdjustDialog::OnPreview);
}

void MCAdjustDialog::AddPreviewGroup()
{
    auto* group = new QGroupBox(QStringLiteral("Preview"), this);
    m_rbAuto = new QRadioButton(QStringLiteral("Auto"), group);
    m_rbAuto->setObjectName(QStringLiteral("1148"));
    m_rbManual = new QRadioButton(QStringLiteral("Manual"), group);
    m_rbManual->setObjectName(QStringLiteral("1149"));
    auto* row = new QHBoxLayout(group);
    row->addWidget(m_rbAuto);
    row->addWidget(m_rbManual);
    row->addStretch();
    m_pBody->addWidget(group);
    // clicked comes from a user action and not from setChecked, so WriteFields does not trigger
    // this handler.
    for (QRadioButton* rb : {m_rbAuto, m_rbManual})
        connect(rb, &QRadioButton::clicked, this, [this] {
            ReadValues();
            EnablePreviewButton();
        });
}

int MCAdjustDialog::AddValue(QWidget* parent, QGridLayout* grid, int row, const QString& label, int sliderId,
                             int editId, int spinId, int32_t minimum, int32_t maximum)
{
    // The handlers below capture this index and not a reference to the row, because a later
    // push_back may move the rows in memory.
    const int index = int(m_Values.size());
    m_Values.push_back(Row{{minimum, maximum, 0}, AddValueRow(parent, grid, row, label, sliderId, editId, spinId)});
    const MCValueRow& c = m_Values.back().controls;
    // The range is set before valueChanged is connected: a range that excludes the slider's
    // current value changes that value, which would otherwise run OnSliderMoved while the dialog
    // is still being built.
    c.slider->setRange(minimum, maximum);
    connect(c.slider, &QSlider::valueChanged, this, &MCAdjustDialog::OnSliderMoved);
    connect(c.slider, &QSlider::sliderReleased, this, [this, index] { OnSliderReleased(index); });
    connect(c.spin, &MCUpDown::deltaPos, this, [this, index](int delta) { OnSpin(index, delta); });
    return index;
}

void MCAdjustDialog::ResetValues()
{
    for (Row& r : m_Values)
        r.value.Set(0);
    // Before the first show only the members change; showEvent writes the fields later.
    if (m_bInitialised)
        WriteFields();
}

void MCAdjustDialog::showEvent(QShowEvent* event)
{
    MCPreviewDialog::showEvent(event);
    if (m_bInitialised)
        return;
    // Set before OnInitDialog, so that a ResetValues called from there writes the fields too.
    // Later shows return above and keep the current values.
    m_bInitialised = true;
    OnInitDialog();
    WriteFields();
    EnablePreviewButton();
}

void MCAdjustDialog::ReadValues()
{
    // The value boxes are read-only: the values are the members, the mode is the radio pair.
    if (m_rbManual)
        m_nPreviewMode = m_rbManual->isChecked() ? 1 : 0;
}

void MCAdjustDialog::WriteFields()
{
    for (Row& r : m_Values) {
        const QSignalBlocker b1(r.controls.slider), b2(r.controls.edit);
        r.controls.slider->setValue(r.value.value);
        r.controls.edit->setText(QString::number(r.value.value));
    }
    if (m_rbAuto) {
        const QSignalBlocker b1(m_rbAuto), b2(m_rbManual);
        m_rbAuto->setChecked(m_nPreviewMode == 0);
        m_rbManual->setChecked(m_nPreviewMode == 1);
    }
}

void MCAdjustDialog::EnablePreviewButton() { m_btnPreview->setEnabled(m_nPreviewMode == 1); }

void MCAdjustDialog::OnSliderMoved()
{
    // One handler serves all rows, so every slider is read again; rows that did not move get the
    // value they already show.
    for (Row& r : m_Values)
        r.value.Set(r.controls.slider->value());
    WriteFields();
    if (m_nPreviewMode == 0)
        OnPreview();
}

void MCAdjustDialog::OnSliderReleased(int index)
{
    Row& r = m_Values[size_t(index)];
    r.value.Set(r.controls.slider->value());
    WriteFields();
}

void MCAdjustDialog::OnSpin(int index, int delta)
{
    ReadValues();
    m_Values[size_t(index)].value.Spin(delta);
    // This moves the slider with its signals blocked, so OnSliderMoved does not run and the step
    // previews once, just below.
    WriteFields();
    if (m_nPreviewMode == 0)
        OnPreview();
}
