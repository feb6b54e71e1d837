/*
 * Lets the user pick one of the disc drives its caller found. The constructor copies the roots and
 * labels into two parallel lists and builds the controls, the combo box is filled on the first
 * exec(), and from then on m_nDrive follows the box's current index. Cancelling does not reset
 * that index, so a caller has to look at the result of DoModal() before using it.
 */
#include "media/ui/dlgopencdrom.h"

#include "app/base/cddrives.h"
#include "ui/dialogids.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kMaxDrives = 26;
}

MCDlgOpenCDRom::MCDlgOpenCDRom(const MCCDDrives& drives, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_comboDrive(new QComboBox(this))
{
    // Both lists grow together, so one index serves m_roots, m_labels and the combo box alike.
    for (int i = 0; i < drives.GetCount() && i < kMaxDrives; ++i) {
        m_roots << drives.GetDrive(i);
        m_labels << drives.GetLabel(i);
    }
    setWindowTitle(QStringLiteral("Select CD-Rom Drive"));
    setObjectName(QString::number(kResource));
    m_comboDrive->setObjectName(QStringLiteral("33052"));
    m_comboDrive->setMinimumContentsLength(24);
    m_comboDrive->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    auto* group = new QGroupBox(QStringLiteral(" CD-Rom "), this);
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_comboDrive);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    cancel->setAutoDefault(false);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_comboDrive, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_nDrive = index;
        setFocus(Qt::OtherFocusReason);
    });
}

// Signals stay blocked while the box is filled, so the handler that stores the index and moves the
// focus does not run; m_nDrive is therefore set to 0 by hand. With no drives it stays -1.
void MCDlgOpenCDRom::OnInitDialog()
{
    // The label is what the volume reports; a disc without one shows its root alone.
    QSignalBlocker block(m_comboDrive);
    for (int i = 0; i < GetCount(); ++i)
        m_comboDrive->addItem(m_labels[i].isEmpty() ? m_roots[i] : QStringLiteral("%1 [%2]").arg(m_roots[i], m_labels[i]));
    if (GetCount() > 0) {
        m_comboDrive->setCurrentIndex(0);
        m_nDrive = 0;
    }
}

int MCDlgOpenCDRom::exec()
{
    // The flag keeps a second exec() from adding every drive to the box again.
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    return QDialog::exec();
}

int MCDlgOpenCDRom::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
