/*
 * Edits a single mask grid and, when asked, turns it into a one-mask list that runs on the preview
 * engine. Control signals lead to handlers that read the controls into m_Grid, adjust it and show
 * it again, so m_Grid is the working copy and m_Set the list last built from it. SetEditMode must
 * run before the first show, because the first showEvent passes its title, grid and mode on to the
 * widgets. The mode also decides how OK ends the dialog.
 */
#include "imgcmd/dlgsimplemask.h"

#include "imgcmd/dialogrows.h"
#include "imgcmd/maskgridcontrols.h"
#include "imgproc/imageprocessor.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using namespace vlimgcmd;

MCDlgSimpleMask::MCDlgSimpleMask(QWidget* parent) : MCPreviewDialog(parent)
{
    setWindowTitle(QStringLiteral("Simple Mask"));
    setObjectName(QStringLiteral("351"));
    m_pControls = new MCMaskGridControls(this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    // With auto-default off, Enter still goes to OK while this button has the focus.
    cancel->setAutoDefault(false);
    m_pPreviewButton = new QPushButton(QStringLiteral("Preview"), this);
    m_pPreviewButton->setObjectName(QStringLiteral("365"));
    m_pPreviewButton->setAutoDefault(false);
    m_pHelpButton = AddHelpButton(this, 0x20000 + 351);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, m_pPreviewButton, m_pHelpButton})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(m_pControls->CellBox());
    left->addWidget(m_pControls->ValueBox());
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &MCDlgSimpleMask::accept);
    connect(cancel, &QPushButton::clicked, this, &MCDlgSimpleMask::reject);
    connect(m_pPreviewButton, &QPushButton::clicked, this, &MCDlgSimpleMask::OnPreview);
    connect(m_pControls, &MCMaskGridControls::CellEdited, this, &MCDlgSimpleMask::OnCellEdited);
    connect(m_pControls, &MCMaskGridControls::DivisorEdited, this, &MCDlgSimpleMask::OnDivisorEdited);
    connect(m_pControls, &MCMaskGridControls::SizeChosen, this, &MCDlgSimpleMask::OnSizeChosen);
    connect(m_pControls, &MCMaskGridControls::ResetClicked, this, &MCDlgSimpleMask::ResetArray);
}

void MCDlgSimpleMask::SetEditMode(const QString& title, const MCMaskGrid& mask)
{
    m_bEditMode = true;
    m_strTitle = title;
    m_Grid = mask;
}

void MCDlgSimpleMask::showEvent(QShowEvent* event)
{
    // A show event can come more than once; filling the controls again would replace edits with
    // the stored grid.
    if (!m_bInitialised) {
        m_bInitialised = true;
        m_pControls->Show(m_Grid);
        m_pControls->ApplyCellRule(m_Grid.sizeIndex);
        if (m_bEditMode) {
            m_pPreviewButton->hide();
            m_pHelpButton->hide();
            m_pControls->SizeCombo()->setEnabled(false);
        }
        if (!m_strTitle.isEmpty())
            setWindowTitle(m_strTitle);
    }
    MCPreviewDialog::showEvent(event);
}

void MCDlgSimpleMask::ReadValues() { m_pControls->Read(m_Grid); }

void MCDlgSimpleMask::BuildSet()
{
    // Starts from an empty list each time, so three previews in a row still leave one mask and not
    // three.
    m_Set = MCMaskList();
    m_Set.Append(m_Grid);
    m_Set.mode = 0;
    m_Set.thresholdCode = 0;
    m_Set.percent = 0;
}

MCImage* MCDlgSimpleMask::Compute(MCImageProcessor& engine)
{
    // Built only when a preview computes, so that OK after a preview keeps the previewed mask.
    BuildSet();
    const MCMaskSet set = m_Set.Set();
    return engine.ApplyMasks(&set);
}

void MCDlgSimpleMask::accept()
{
    // Normal mode leaves OK to the base class. Edit mode has no preview that could have built the
    // list, so the fields are read and the list built here before QDialog::accept closes the
    // dialog.
    if (!m_bEditMode) {
        MCPreviewDialog::accept();
        return;
    }
    ReadValues();
    BuildSet();
    QDialog::accept();
}

void MCDlgSimpleMask::OnCellEdited()
{
    // Set while ResetArray shows its grid, so that a cell signal from that update cannot replace
    // the divisor Reset chose.
    if (m_bSuppressDivisor)
        return;
    ReadValues();
    m_Grid.divisor = m_Grid.AutomaticDivisor();
    m_pControls->Show(m_Grid);
}

void MCDlgSimpleMask::OnDivisorEdited()
{
    ReadValues();
    // A divisor of 0 becomes 1 and is shown at once; other values, negative ones included, stay as
    // entered.
    if (m_Grid.divisor == 0) {
        m_Grid.divisor = 1;
        m_pControls->Show(m_Grid);
    }
}

void MCDlgSimpleMask::OnSizeChosen()
{
    // Read first, so that the cell rule is applied for the size just chosen and not for the
    // previous one.
    ReadValues();
    m_pControls->ApplyCellRule(m_Grid.sizeIndex);
    ResetArray();
}

void MCDlgSimpleMask::ResetArray()
{
    ReadValues();
    m_bSuppressDivisor = true;
    m_Grid.Reset();
    m_pControls->Show(m_Grid);
    m_bSuppressDivisor = false;
}
