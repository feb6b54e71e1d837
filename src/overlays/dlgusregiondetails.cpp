/*
 * Shows the ultrasound regions of one data set in a combo box, with the chosen region's format,
 * units and deltas below it. The constructor only builds the controls; exec fills them through
 * OnInitDialog before the dialog appears. A pick goes through OnRegionChanged, which writes the
 * index into the header's own region list and repaints the view, so closing the dialog has nothing
 * left to apply or undo.
 */
#include "overlays/dlgusregiondetails.h"

#include "dicom/dicomheader.h"
#include "pixeldata/usregion.h"
#include "pixeldata/usregionnames.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Row 0 holds the combo box across both columns, so callers number their rows from 1. The id
// becomes the object name of the value label, not of the caption.
QLabel* AddRow(QGridLayout* grid, int row, const char* caption, const char* id)
{
    grid->addWidget(new QLabel(QString::fromLatin1(caption)), row, 0);
    auto* value = new QLabel;
    value->setObjectName(QString::fromLatin1(id));
    value->setMinimumWidth(180);
    grid->addWidget(value, row, 1);
    return value;
}
}  // namespace

MCDlgUSRegionDetails::MCDlgUSRegionDetails(CDicomHeader* header, QWidget* view, QWidget* parent)
    : QDialog(parent), m_pHeader(header), m_pView(view)
{
    setObjectName(QStringLiteral("34437"));
    setWindowTitle(QStringLiteral("US Region Details"));
    auto* group = new QGroupBox(QStringLiteral(" Region:  "));
    m_cmbRegion = new QComboBox;
    m_cmbRegion->setObjectName(QStringLiteral("33064"));
    m_cmbRegion->setEditable(false);
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_cmbRegion, 0, 0, 1, 2);
    m_lblSpatialFormat = AddRow(grid, 1, "Region Spatial Format: ", "33105");
    m_lblUnitsX = AddRow(grid, 2, "Physical Units X: ", "33106");
    m_lblUnitsY = AddRow(grid, 3, "Physical Units Y: ", "33107");
    m_lblDeltaX = AddRow(grid, 4, "Physical Delta X:", "33108");
    m_lblDeltaY = AddRow(grid, 5, "Physical Delta Y:", "33109");
    m_btnClose = new QPushButton(QStringLiteral("Close"));
    m_btnClose->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnClose);
    auto* top = new QVBoxLayout(this);
    top->addWidget(group);
    top->addLayout(buttons);
    connect(m_btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// The -1 differs from both QDialog results, Rejected (0) and Accepted (1), so a caller can tell
// "nothing to show" from a closed dialog.
int MCDlgUSRegionDetails::exec()
{
    if (!OnInitDialog()) {
        setResult(-1);
        return -1;
    }
    return QDialog::exec();
}

bool MCDlgUSRegionDetails::OnInitDialog()
{
    if (!m_pHeader) return false;
    // Must precede the refill: on a second call the first addItem would select entry 0, and
    // OnRegionChanged would overwrite m_nCurrent with it. It also keeps the connections below from
    // doubling.
    disconnect(m_cmbRegion, nullptr, this, nullptr);
    m_cmbRegion->clear();
    const MCUSRegionList& list = m_pHeader->m_USRegions;
    for (size_t i = 0; i < list.GetCount(); ++i)
        m_cmbRegion->addItem(QStringLiteral("%1: %2").arg(i + 1).arg(USRegionDataTypeName(list.GetAt(i)->nRegionDataType)));
    // A current index past the end of the list selects no entry rather than the wrong one.
    m_cmbRegion->setCurrentIndex(list.m_nCurrent < list.GetCount() ? static_cast<int>(list.m_nCurrent) : -1);
    ShowRegion(list.GetCurrent());
    connect(m_cmbRegion, &QComboBox::currentIndexChanged, this, &MCDlgUSRegionDetails::OnRegionChanged);
    // Qt emits activated even when the same entry is picked again, so the values and the view are
    // refreshed then too.
    connect(m_cmbRegion, &QComboBox::activated, this, &MCDlgUSRegionDetails::OnRegionCloseUp);
    m_btnClose->setDefault(true);
    m_btnClose->setFocus();
    return true;
}

void MCDlgUSRegionDetails::ShowRegion(const MCUSRegion* region)
{
    if (!region) {
        for (QLabel* l : {m_lblSpatialFormat, m_lblUnitsX, m_lblUnitsY, m_lblDeltaX, m_lblDeltaY}) l->clear();
        return;
    }
    m_lblSpatialFormat->setText(USRegionSpatialFormatName(region->nRegionSpatialFormat));
    m_lblUnitsX->setText(USPhysicalUnitName(region->nPhysicalUnitsX));
    m_lblUnitsY->setText(USPhysicalUnitName(region->nPhysicalUnitsY));
    m_lblDeltaX->setText(QString::asprintf("%f", region->dPhysicalDeltaX));
    m_lblDeltaY->setText(QString::asprintf("%f", region->dPhysicalDeltaY));
}

void MCDlgUSRegionDetails::OnRegionChanged()
{
    if (!m_pHeader) return;
    MCUSRegionList& list = m_pHeader->m_USRegions;
    const int index = m_cmbRegion->currentIndex();
    // With no entry selected the labels go blank, but m_nCurrent keeps its value.
    const MCUSRegion* region = index >= 0 ? list.GetAt(static_cast<size_t>(index)) : nullptr;
    ShowRegion(region);
    if (region) list.m_nCurrent = static_cast<uint64_t>(index);
    if (m_pView) m_pView->update();
    m_btnClose->setFocus();
}
