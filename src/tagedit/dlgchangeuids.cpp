/*
 * Shows three check boxes that mirror three int members. DoModal copies the members into the boxes
 * and runs the dialog; accept copies them back before closing, so Cancel never reaches the
 * members. Calling exec directly would skip the first copy and show the boxes as they last stood.
 */
#include "tagedit/dlgchangeuids.h"

#include "ui/dialogids.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kDialogId = 733;

QCheckBox* MakeCheckBox(QWidget* parent, const char* text, const char* id)
{
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}
}  // namespace

MCDlgChangeUIDs::MCDlgChangeUIDs(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QString::number(kDialogId));
    setWindowTitle(QStringLiteral("Change UIDs"));
    m_chkSOPInstance = MakeCheckBox(this, "Change SOP Instance UID", "1725");
    m_chkSeriesInstance = MakeCheckBox(this, "Change Series Instance UID", "1727");
    m_chkStudyInstance = MakeCheckBox(this, "Change Study Instance UID", "1726");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QString::number(IDCANCEL));
    // Without auto-default, Enter goes to the default button OK even while Cancel has the focus.
    cancel->setAutoDefault(false);
    for (QPushButton* b : {ok, cancel})
        b->setMinimumWidth(75);

    auto* layout = new QVBoxLayout(this);
    for (QCheckBox* box : {m_chkSOPInstance, m_chkSeriesInstance, m_chkStudyInstance})
        layout->addWidget(box);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Ties the window to the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(ok, &QPushButton::clicked, this, &MCDlgChangeUIDs::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int MCDlgChangeUIDs::DoModal()
{
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void MCDlgChangeUIDs::UpdateData(bool save)
{
    // Pairs each box with its member once, so both directions of the copy use the same mapping.
    const std::pair<QCheckBox*, int*> pairs[] = {{m_chkSOPInstance, &m_nSOPInstance},
                                                 {m_chkSeriesInstance, &m_nSeriesInstance},
                                                 {m_chkStudyInstance, &m_nStudyInstance}};
    for (const auto& [box, value] : pairs) {
        // Any nonzero preset ticks the box, but only 0 or 1 is written back: a preset of 5 returns
        // as 1 after OK.
        if (save)
            *value = box->isChecked() ? 1 : 0;
        else
            box->setChecked(*value != 0);
    }
}

void MCDlgChangeUIDs::accept()
{
    // Must precede the base call, which ends exec and lets the caller read the members.
    UpdateData(true);
    QDialog::accept();
}
