/*
 * Asks which of three panes a scout image should open in and leaves the answer, 0 to 2, in
 * m_nPane. DoModal copies m_nPane into the radio buttons and runs the dialog; accept copies the
 * checked button back before the dialog closes. Cancelling leaves m_nPane as it was.
 */
#include "document/dlgopenscout.h"

#include "ui/dialogids.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

MCDlgOpenScout::MCDlgOpenScout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Open scout/localizer image"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    const struct {
        int id;
        const char* text;
    } buttons[3] = {
        {1597, "Open image in first pane"},
        {1598, "Open image in second pane"},
        {1599, "Open Image in third pane"},
    };
    for (int i = 0; i < 3; ++i) {
        m_buttons[i] = new QRadioButton(QString::fromLatin1(buttons[i].text), this);
        m_buttons[i]->setObjectName(QString::number(buttons[i].id));
        // The group is exclusive, so checking one button clears the others and UpdateData has to
        // set just one.
        group->addButton(m_buttons[i], i);
        layout->addWidget(m_buttons[i]);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(box, &QDialogButtonBox::accepted, this, &MCDlgOpenScout::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    UpdateData(false);
}

void MCDlgOpenScout::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        for (int i = 0; i < 3; ++i)
            if (m_buttons[i]->isChecked())
                m_nPane = i;
    } else {
        // An m_nPane outside 0 to 2 falls back to the first button: 5 checks button 0.
        m_buttons[m_nPane >= 0 && m_nPane < 3 ? m_nPane : 0]->setChecked(true);
    }
}

void MCDlgOpenScout::accept()
{
    UpdateData(true);
    QDialog::accept();
}

int MCDlgOpenScout::DoModal()
{
    // Repeats the constructor's fill, because the caller may have set m_nPane since then.
    UpdateData(false);
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
