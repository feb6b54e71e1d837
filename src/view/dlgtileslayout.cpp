/*
 * Builds a pane of checkable preset buttons and three spin-driven fields, and turns a click or an
 * arrow step into a tile grid for the views. Members, controls and the stored profile hold the
 * same four values: layout, columns, rows and size. UpdateData moves them between members and
 * controls, and MCTilesLayoutSettings carries them to and from the profile. Clicks arrive at
 * OnPreset; arrow steps change a member first, then pass through AfterSpin to OnUserDefined. As
 * both paths read the controls back into the members, a changed member has to be shown before they
 * run.
 */
#include "view/dlgtileslayout.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/base/frameshell.h"
#include "app/base/tileslayoutsettings.h"
#include "app/base/appshell.h"
#include "ui/smallcontrols.h"

namespace {

// Has to agree with the seventeen entries of kButtonRows that are not -1; OnPreset rejects numbers
// from here upwards.
constexpr int kPresetCount = 17;
constexpr int kIconSide = 32;
// The buttons' order on the pane, in four rows.
constexpr int kButtonRows[4][5] = {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 13, 11, 12, 14}, {15, 16, -1, -1, -1}};

// The grids pictured: the first tile spans size x size cells and is shaded.
QIcon GridIcon(int rows, int columns, int size, bool userDefined)
{
    // Worked example for 3 rows, 3 columns and size 2: the field is 27 wide, so a cell is 9 and
    // the shaded tile 18 by 18. The line for c = 1 starts below the tile at 20.5, while the one
    // for c = 2 runs the full height from 2.5.
    QPixmap pixmap(kIconSide, kIconSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QRectF field(2.5, 2.5, kIconSide - 5, kIconSide - 5);
    p.fillRect(field, Qt::white);
    const double cw = field.width() / columns, ch = field.height() / rows;
    p.fillRect(QRectF(field.left(), field.top(), cw * size, ch * size), QColor(150, 190, 235));
    p.setPen(QPen(QColor(31, 58, 110), 1.0, userDefined ? Qt::DotLine : Qt::SolidLine));
    for (int c = 1; c < columns; ++c) {
        const double x = field.left() + c * cw;
        // Lines inside the first tile are left out.
        const double top = c < size ? field.top() + size * ch : field.top();
        p.drawLine(QPointF(x, top), QPointF(x, field.bottom()));
    }
    for (int r = 1; r < rows; ++r) {
        const double y = field.top() + r * ch;
        const double left = r < size ? field.left() + size * cw : field.left();
        p.drawLine(QPointF(left, y), QPointF(field.right(), y));
    }
    p.setPen(QPen(QColor(31, 58, 110), 1.2));
    p.drawRect(field);
    if (userDefined) {
        // A pencil stroke: the grid is the user's own.
        p.setPen(QPen(QColor(214, 120, 20), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(field.right() - 9, field.bottom() - 2), QPointF(field.right() - 2, field.bottom() - 9));
    }
    return QIcon(pixmap);
}

// Looks into kTilesPresets only for numbers below kTilesPresetAllImages. The other two presets
// have no grid of their own there, so they get fixed pictures: 6 by 6 plain cells, and a dotted 3
// by 3 grid with a double-size first tile.
QIcon PresetIcon(int preset)
{
    if (preset < kTilesPresetAllImages) {
        const MCTileGrid& g = kTilesPresets[preset];
        return GridIcon(g.rows, g.columns, g.size, false);
    }
    if (preset == kTilesPresetAllImages) return GridIcon(6, 6, 1, false);
    return GridIcon(3, 3, 2, true);
}

// Read-only, so the text changes through UpdateData alone and its toInt() there reads back a
// number the pane wrote itself.
MCEditDisabled* NumberField(int id, QWidget* parent)
{
    auto* edit = new MCEditDisabled(parent);
    edit->setObjectName(QString::number(id));
    edit->setReadOnly(true);
    edit->setFixedWidth(36);
    edit->setToolTip(MCDlgTilesLayout::ToolTipText(id));
    return edit;
}

MCUpDown* FieldSpin(int id, QWidget* buddy, QWidget* parent)
{
    auto* spin = new MCUpDown(parent);
    spin->setObjectName(QString::number(id));
    spin->SetBuddy(buddy);
    spin->setToolTip(MCDlgTilesLayout::ToolTipText(id));
    return spin;
}

}  // namespace

// The ids are not consecutive over the presets: 0 and the two special ones are picked out first,
// and 1 to 14 give 1522 to 1535. ToolTipText undoes the same offset of 1521, so the two have to
// change together.
int MCDlgTilesLayout::PresetButtonId(int preset)
{
    if (preset == 0) return 1542;
    if (preset == kTilesPresetAllImages) return 1543;
    if (preset == kTilesPresetUserDefined) return 1536;
    return 1521 + preset;
}

QString MCDlgTilesLayout::ToolTipText(int controlId)
{
    switch (controlId) {
    case 1543: return QStringLiteral("All images");
    case 1536: return QStringLiteral("User defined");
    case 1168:
    case 1538: return QStringLiteral("Columns");
    case 1540:
    case 1537: return QStringLiteral("Rows");
    case 1541:
    case 1539: return QStringLiteral("First tile size");
    default: break;
    }
    // Turns the id back into a preset number, as 1522 gives preset 1. The size is added only when
    // the first tile is larger than a cell: 3 rows, 4 columns and size 2 read "3x4x2". Id 1542,
    // the button of preset 0, is outside the range and gets an empty text.
    if (controlId >= 1522 && controlId <= 1535) {
        const MCTileGrid& g = kTilesPresets[controlId - 1521];
        QString text = QStringLiteral("%1x%2").arg(g.rows).arg(g.columns);
        if (g.size > 1) text += QStringLiteral("x%1").arg(g.size);
        return text;
    }
    return QString();
}

MCDlgTilesLayout::MCDlgTilesLayout(CMainFrame* host, QWidget* parent) : QWidget(parent), m_pHost(host)
{
    setObjectName(QStringLiteral("667"));
    // A docked dialog: a pane made smaller than the dialog clips it rather than growing the frame.
    setMinimumSize(1, 1);
    m_pPresets = new QButtonGroup(this);
    m_pPresets->setExclusive(true);
    auto* buttons = new QGridLayout;
    buttons->setSpacing(2);
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 5; ++column) {
            const int preset = kButtonRows[row][column];
            // -1 marks an empty place in the last row.
            if (preset < 0) continue;
            auto* button = new QToolButton(this);
            const int id = PresetButtonId(preset);
            button->setObjectName(QString::number(id));
            button->setCheckable(true);
            button->setAutoRaise(false);
            button->setIconSize(QSize(kIconSide, kIconSide));
            button->setFixedSize(36, 36);
            button->setIcon(PresetIcon(preset));
            button->setToolTip(ToolTipText(id));
            // The preset number becomes the button's id in the group, which is what idClicked
            // hands to OnPreset and checkedId() returns to UpdateData.
            m_pPresets->addButton(button, preset);
            buttons->addWidget(button, row, column);
        }
    }
    auto* group = new QGroupBox(QStringLiteral("User defined"), this);
    m_pRowsEdit = NumberField(1540, group);
    m_pColumnsEdit = NumberField(1168, group);
    m_pSizeEdit = NumberField(1541, group);
    auto* fields = new QGridLayout(group);
    const std::pair<const char*, MCEditDisabled*> columns[] = {
        {"Rows: ", m_pRowsEdit}, {"Columns: ", m_pColumnsEdit}, {"Size: ", m_pSizeEdit}};
    // Runs parallel to the fields above, in the order rows, columns, size. The connections further
    // down take the spins by the same index, so a reordering has to touch all three places.
    const int spinIds[] = {1537, 1538, 1539};
    MCUpDown* spins[3] = {};
    for (int i = 0; i < 3; ++i) {
        fields->addWidget(new QLabel(QString::fromUtf8(columns[i].first), group), 0, i);
        spins[i] = FieldSpin(spinIds[i], columns[i].second, group);
        auto* cell = new QHBoxLayout;
        cell->setSpacing(0);
        cell->addWidget(columns[i].second);
        cell->addWidget(spins[i]);
        cell->addStretch();
        fields->addLayout(cell, 1, i);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(group);
    layout->addStretch();

    // idClicked follows a click, not setChecked(), so UpdateData can push a button in without
    // applying a layout.
    connect(m_pPresets, &QButtonGroup::idClicked, this, &MCDlgTilesLayout::OnPreset);
    connect(spins[0], &MCUpDown::deltaPos, this, &MCDlgTilesLayout::OnDeltaPosRows);
    connect(spins[1], &MCUpDown::deltaPos, this, &MCDlgTilesLayout::OnDeltaPosColumns);
    connect(spins[2], &MCUpDown::deltaPos, this, &MCDlgTilesLayout::OnDeltaPosSize);
    // Comes last because it writes into the buttons and fields created above.
    OnInitDialog();
}

MCDlgTilesLayout::~MCDlgTilesLayout() = default;

QAbstractButton* MCDlgTilesLayout::PresetButton(int preset) const { return m_pPresets->button(preset); }

// Takes over the stored choice and shows it, without applying it to the views.
void MCDlgTilesLayout::OnInitDialog()
{
    const MCTilesLayoutSettings stored = MCTilesLayoutSettings::Read(AppShell().GetProfile());
    m_nLayout = stored.layout;
    m_nColumns = stored.columns;
    m_nRows = stored.rows;
    m_nSize = stored.size;
    UpdateData(false);
}

// True reads the controls into the members, false shows the members. With no button pushed in,
// checkedId() gives -1 for the layout.
void MCDlgTilesLayout::UpdateData(bool bSaveAndValidate)
{
    if (bSaveAndValidate) {
        m_nLayout = m_pPresets->checkedId();
        m_nRows = m_pRowsEdit->text().toInt();
        m_nColumns = m_pColumnsEdit->text().toInt();
        m_nSize = m_pSizeEdit->text().toInt();
        return;
    }
    if (QAbstractButton* button = m_pPresets->button(m_nLayout)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = m_pPresets->checkedButton()) {
        // A preset number without a button pushes none in.
        m_pPresets->setExclusive(false);
        // An exclusive group refuses to release its checked button, hence the short switch to
        // non-exclusive around this call.
        checked->setChecked(false);
        m_pPresets->setExclusive(true);
    }
    m_pRowsEdit->setText(QString::number(m_nRows));
    m_pColumnsEdit->setText(QString::number(m_nColumns));
    m_pSizeEdit->setText(QString::number(m_nSize));
}

void MCDlgTilesLayout::OnPreset(int preset)
{
    if (preset < 0 || preset >= kPresetCount) return;
    if (preset == kTilesPresetUserDefined) {
        OnUserDefined();
        return;
    }
    // Refreshes the members from the fields; the layout is then set from the argument, so the
    // method does not depend on which button is pushed in.
    UpdateData(true);
    m_nLayout = preset;
    // Stores the layout number alone, so the user's own rows, columns and size outlast a click on
    // another preset. The braces take columns before rows, whereas ApplyTileGridToAllViews takes
    // rows first.
    MCTilesLayoutSettings{m_nLayout, m_nColumns, m_nRows, m_nSize}.WriteLayout(AppShell().GetProfile());
    // Without a frame shell the choice is still stored, but no view changes. With one, the
    // keyboard focus goes back to its window after the click.
    if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) {
        if (preset == kTilesPresetAllImages) {
            host->SelectLayout2InAllViews();
        } else {
            const MCTileGrid& g = kTilesPresets[preset];
            host->ApplyTileGridToAllViews(g.rows, g.columns, g.size);
        }
        host->GetWindow()->setFocus();
    }
}

// Reached from the "User defined" button and from the spins. It reads the fields again, so they
// have to show the wanted numbers already, and it stores all four values before applying the grid.
void MCDlgTilesLayout::OnUserDefined()
{
    UpdateData(true);
    m_nLayout = kTilesPresetUserDefined;
    const MCTilesLayoutSettings s{m_nLayout, m_nColumns, m_nRows, m_nSize};
    MCProfile& profile = AppShell().GetProfile();
    s.WriteLayout(profile);
    s.WriteColumns(profile);
    s.WriteRows(profile);
    s.WriteSize(profile);
    if (IVLFrameShell* host = VLFrameShellOf(m_pHost)) {
        // The view limits the size to the smaller of rows and columns itself.
        host->ApplyTileGridToAllViews(m_nRows, m_nColumns, m_nSize);
        host->GetWindow()->setFocus();
    }
}

// cells is m_nRows or m_nColumns itself, so the step changes the member directly. At the ends a
// single step has no effect: 8 with delta -1 gives 9 and returns to 8, and 1 with delta 1 gives 0
// and returns to 1. Going from 4 to 3 rows with size 4 also lowers the size to 3.
void MCDlgTilesLayout::StepCells(int& cells, int delta)
{
    cells -= delta;
    if (cells == 0) cells = 1;
    if (cells > kMaxCells || cells < 0) cells = kMaxCells;
    m_nSize = std::min(m_nSize, cells);
    UpdateData(false);
}

void MCDlgTilesLayout::OnDeltaPosRows(int delta)
{
    StepCells(m_nRows, delta);
    const MCTilesLayoutSettings s{m_nLayout, m_nColumns, m_nRows, m_nSize};
    s.WriteRows(AppShell().GetProfile());
    // The size is written as well, because StepCells may have lowered it.
    s.WriteSize(AppShell().GetProfile());
    AfterSpin();
}

void MCDlgTilesLayout::OnDeltaPosColumns(int delta)
{
    StepCells(m_nColumns, delta);
    const MCTilesLayoutSettings s{m_nLayout, m_nColumns, m_nRows, m_nSize};
    s.WriteColumns(AppShell().GetProfile());
    s.WriteSize(AppShell().GetProfile());
    AfterSpin();
}

// The first tile has to fit both ways, so the size is held to rows and then to columns. With 4
// rows, 3 columns and size 3, delta -1 gives 4, which passes the rows but is cut back to 3 by the
// columns.
void MCDlgTilesLayout::OnDeltaPosSize(int delta)
{
    m_nSize -= delta;
    if (m_nSize == 0) m_nSize = 1;
    if (m_nSize > m_nRows || m_nSize < 0) m_nSize = m_nRows;
    if (m_nSize > m_nColumns) m_nSize = m_nColumns;
    MCTilesLayoutSettings{m_nLayout, m_nColumns, m_nRows, m_nSize}.WriteSize(AppShell().GetProfile());
    AfterSpin();
}

// A step on any spin selects the user-defined layout. UpdateData(false) has to come before
// OnUserDefined, which reads the controls back and would otherwise replace the new layout and size
// with the old ones still shown.
void MCDlgTilesLayout::AfterSpin()
{
    m_nLayout = kTilesPresetUserDefined;
    UpdateData(false);
    OnUserDefined();
}
