/*
 * Edits horizontal spacing, vertical spacing and slice thickness, and can put back the values from
 * the header. The caller sets the current and header members before the first show, which fills
 * the boxes. Typing updates the members once all three boxes can be read, and the From Header
 * button is enabled only while a member differs from its header value. OK reads the boxes once
 * more and closes only if that succeeds.
 */
#include "document/dlgpixelspacing.h"

#include "ui/dialogids.h"
#include "ui/uishell.h"
#include "valueedit/dataexchange.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kResource = 274;

QLineEdit* NamedEdit(QWidget* parent, int id)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    e->setMinimumWidth(120);
    return e;
}

QPushButton* NamedButton(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // QDialog makes its push buttons auto-default, so a focused one would take over the Enter key;
    // turning this off leaves Enter to OK.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

MCDlgPSpacingSThickness::MCDlgPSpacingSThickness(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Pixel spacing and slice thickness"));
    m_editHorizontal = NamedEdit(this, 1184);
    m_editVertical = NamedEdit(this, 1186);
    m_editThickness = NamedEdit(this, 1187);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Horizontal (mm/pixel)"), m_editHorizontal);
    form->addRow(QStringLiteral("Vertical (mm/pixel)"), m_editVertical);
    form->addRow(QStringLiteral("Thickness (mm)"), m_editThickness);

    m_btnFromHeader = NamedButton(this, QStringLiteral("From Header"), 366);
    QPushButton* help = NamedButton(this, QStringLiteral("Help..."), 1367);
    QPushButton* ok = NamedButton(this, QStringLiteral("OK"), IDOK);
    QPushButton* cancel = NamedButton(this, QStringLiteral("Cancel"), IDCANCEL);
    ok->setDefault(true);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, m_btnFromHeader, help}) buttons->addWidget(b);
    buttons->addStretch();
    auto* outer = new QHBoxLayout(this);
    outer->addLayout(form, 1);
    outer->addLayout(buttons);

    // accept is virtual, so this reaches the override below and its check of the boxes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_btnFromHeader, &QPushButton::clicked, this, &MCDlgPSpacingSThickness::OnFromHeader);
    connect(help, &QPushButton::clicked, this, [] { UiShell().ShowHelp(HelpContextOfDialog(kResource)); });
    for (QLineEdit* e : {m_editHorizontal, m_editVertical, m_editThickness})
        connect(e, &QLineEdit::textChanged, this, &MCDlgPSpacingSThickness::OnEditChanged);
}

int MCDlgPSpacingSThickness::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void MCDlgPSpacingSThickness::showEvent(QShowEvent* event)
{
    // Filling waits for the first show so that members set after construction are used. Later
    // shows keep the text already in the boxes.
    if (!m_bInitialised) {
        m_bInitialised = true;
        UpdateData(false);
        EnableFromHeader();
    }
    QDialog::showEvent(event);
}

bool MCDlgPSpacingSThickness::UpdateData(bool bSaveAndValidate)
{
    // Filling a box emits textChanged. Without this flag, writing the first box would make
    // OnEditChanged read the other two while they still hold old text, and overwrite the members
    // about to be written.
    m_bFilling = !bSaveAndValidate;
    MCDataExchange dx(this, bSaveAndValidate);
    dx.Double(m_editHorizontal, m_dHorizontalSpacing);
    dx.Double(m_editVertical, m_dVerticalSpacing);
    dx.Double(m_editThickness, m_dSliceThickness);
    m_bFilling = false;
    return !dx.Failed();
}

void MCDlgPSpacingSThickness::EnableFromHeader()
{
    // An exact comparison works here because OnFromHeader copies the header values unchanged. One
    // difference is enough: 0.5, 0.5, 5 against 0.5, 0.5, 3 enables the button.
    m_btnFromHeader->setEnabled(m_dHorizontalSpacing != m_dHeaderHorizontalSpacing
                                || m_dVerticalSpacing != m_dHeaderVerticalSpacing
                                || m_dSliceThickness != m_dHeaderSliceThickness);
}

void MCDlgPSpacingSThickness::OnEditChanged()
{
    if (m_bFilling || !m_bInitialised) return;
    // A half-typed number is no failure yet: only a complete read moves the values.
    double h = 0, v = 0, t = 0;
    // Reads into locals first, so the members change together or not at all: if the thickness
    // cannot be read, a new horizontal value is not stored either.
    const bool read = ScanDouble(m_editHorizontal->text(), &h) && ScanDouble(m_editVertical->text(), &v)
                   && ScanDouble(m_editThickness->text(), &t);
    if (read) {
        m_dHorizontalSpacing = h;
        m_dVerticalSpacing = v;
        m_dSliceThickness = t;
    }
    EnableFromHeader();
}

void MCDlgPSpacingSThickness::OnFromHeader()
{
    m_dHorizontalSpacing = m_dHeaderHorizontalSpacing;
    m_dVerticalSpacing = m_dHeaderVerticalSpacing;
    m_dSliceThickness = m_dHeaderSliceThickness;
    // Must follow the assignments, since it copies the members into the boxes.
    UpdateData(false);
    EnableFromHeader();
}

void MCDlgPSpacingSThickness::accept()
{
    // A failed read keeps the dialog open for correction.
    if (UpdateData(true)) QDialog::accept();
}
