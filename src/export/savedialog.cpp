/*
 * Adds a compression group to the program's file dialog and keeps its slider, its spin box and
 * m_nCompression at one value. Changes from either control meet in SetCompression, which passes
 * them on to the other. Prepare carries a value set by the caller into the controls, and
 * UpdateCompressionState enables or disables the group whenever the file type changes.
 */
#include "export/savedialog.h"

#include "app/base/favorites.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

MCSaveDialog::MCSaveDialog(const QString& defaultExtension, const QString& fileName, int flags,
                           const QString& filter, QWidget* parent)
    : MCFileDialogBase(false, defaultExtension, fileName, flags, filter, parent)
{
    // Qt's parent chain owns the group and its controls, so nothing here is deleted by hand.
    m_pGroup = new QGroupBox(QStringLiteral("Compression"), this);
    m_pSlider = new QSlider(Qt::Horizontal, m_pGroup);
    m_pSlider->setObjectName(QStringLiteral("1196"));
    m_pSlider->setRange(1, 100);
    m_pSlider->setTickInterval(5);
    m_pSlider->setTickPosition(QSlider::TicksAbove);
    m_pSpin = new QSpinBox(m_pGroup);
    m_pSpin->setObjectName(QStringLiteral("1112"));
    // Has to match the slider's range and the clamp in SetCompression, or the two controls could
    // not settle on one value.
    m_pSpin->setRange(1, 100);
    m_pSpin->setAlignment(Qt::AlignCenter);
    // The box shows the value; slider and arrows change it.
    if (QLineEdit* box = m_pSpin->findChild<QLineEdit*>()) {
        box->setObjectName(QStringLiteral("1208"));
        box->setReadOnly(true);
    }
    m_pSpin->setMinimumWidth(m_pSpin->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 40);
    m_pSmaller = new QLabel(QStringLiteral("Smaller File"), m_pGroup);
    m_pBetter = new QLabel(QStringLiteral("Better Quality"), m_pGroup);
    m_pBetter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* labels = new QHBoxLayout;
    labels->addWidget(m_pSmaller);
    labels->addStretch(1);
    labels->addWidget(m_pBetter);
    auto* sliderColumn = new QVBoxLayout;
    sliderColumn->addLayout(labels);
    sliderColumn->addWidget(m_pSlider);
    auto* row = new QHBoxLayout(m_pGroup);
    row->addLayout(sliderColumn, 1);
    row->addWidget(m_pSpin, 0, Qt::AlignBottom);
    row->addStretch(1);
    // Below the file list and the name and type rows, across the dialog.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_pGroup, grid->rowCount(), 0, 1, grid->columnCount());

    // Connected only after the ranges are set: setRange moves both controls from 0 to 1, which
    // would otherwise overwrite the default of 75.
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int v) { SetCompression(v); });
    connect(m_pSpin, &QSpinBox::valueChanged, this, [this](int v) { SetCompression(v); });
    // Both this signal and the type box's own may report one change; the update only recomputes
    // the state, so running twice does no harm.
    connect(this, &QFileDialog::filterSelected, this, [this] { UpdateCompressionState(); });
    if (auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
        connect(types, &QComboBox::currentIndexChanged, this, [this] { UpdateCompressionState(); });
}

QLineEdit* MCSaveDialog::ValueBox() const { return m_pSpin->findChild<QLineEdit*>(); }

void MCSaveDialog::SetCompression(int value)
{
    // Stored before the controls are touched, because setValue calls back into this method. With
    // both at 75, dragging the slider to 60 stores 60 and sets the spin box; the nested call finds
    // both at 60 and ends.
    m_nCompression = std::clamp(value, 1, 100);
    if (m_pSlider->value() != m_nCompression)
        m_pSlider->setValue(m_nCompression);
    if (m_pSpin->value() != m_nCompression)
        m_pSpin->setValue(m_nCompression);
}

void MCSaveDialog::Prepare()
{
    MCFileDialogBase::Prepare();
    // The caller may have stored any number. Without the clamp, 150 would remain if the slider
    // already stood at 100, since no change signal would correct it.
    m_nCompression = std::clamp(m_nCompression, 1, 100);
    m_pSlider->setValue(m_nCompression);
    m_pSpin->setValue(m_nCompression);
    UpdateCompressionState();
}

void MCSaveDialog::UpdateCompressionState()
{
    const QString type = selectedNameFilter();
    // The match is case-sensitive and looks at the whole filter text, so a "JPEG 2000" entry
    // enables the group too.
    const bool on = m_bCompressionAlways != 0 || type.contains(QLatin1String("JPEG")) ||
                    type.contains(QLatin1String("HTML"));
    // The casts give the braced list a single element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(m_pGroup), static_cast<QWidget*>(m_pSlider),
                       static_cast<QWidget*>(m_pSpin), static_cast<QWidget*>(m_pSmaller),
                       static_cast<QWidget*>(m_pBetter)})
        w->setEnabled(on);
}

void MCSaveDialog::OnRemoveFavorite() { RemoveFavoriteDirectory(FavoritesCurrentFolder(this)); }
