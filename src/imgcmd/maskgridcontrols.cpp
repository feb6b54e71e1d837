/*
 * Builds the widgets of a mask grid and moves values between them and an MCMaskGrid: Read goes
 * from texts to grid, Show from grid to texts. Edits leave as signals, and m_bExchange holds back
 * those that Show would set off by writing the texts itself. Parsing and the cell rule come from
 * the widget-free mask code.
 */
#include "imgcmd/maskgridcontrols.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

using namespace vlimgcmd;

namespace {

// The framework's integer exchange refuses other texts; the validator keeps them out, a lone
// "-" and an empty text included as steps of typing.
QLineEdit* IntegerEdit(QWidget* parent, int id, int width)
{
    // Nine digits at most keep each accepted number within 32 bits.
    static const QRegularExpression integer(QStringLiteral("-?[0-9]{0,9}"));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::number(id));
    edit->setValidator(new QRegularExpressionValidator(integer, edit));
    edit->setAlignment(Qt::AlignRight);
    edit->setFixedWidth(width);
    return edit;
}

void ShowValue(QLineEdit* edit, int32_t value)
{
    // Leaves a minus sign standing while a negative number is being typed; ExchangeMaskValue
    // likewise keeps the old value for it.
    if (edit->text() != QLatin1String("-"))
        edit->setText(QString::number(value));
}

}  // namespace

MCMaskGridControls::MCMaskGridControls(QWidget* dialog) : QObject(dialog)
{
    m_cellBox = new QGroupBox(QStringLiteral("Mask"), dialog);
    auto* cells = new QGridLayout(m_cellBox);
    cells->setSpacing(3);
    for (int i = 0; i < kMaskGridCells; ++i) {
        QLineEdit* cell = IntegerEdit(m_cellBox, kMaskFirstCellId + i, 44);
        m_cells[size_t(i)] = cell;
        cells->addWidget(cell, i / kMaskGridSide, i % kMaskGridSide);
        // Emptying a cell on the way to a new number sends no signal, although Read would take the
        // empty text as 0. The divisor's connection below has no such exception.
        connect(cell, &QLineEdit::textChanged, this, [this, i](const QString& text) {
            if (!m_bExchange && !text.isEmpty())
                emit CellEdited(i);
        });
    }

    m_valueBox = new QGroupBox(dialog);
    auto* values = new QGridLayout(m_valueBox);
    m_size = new QComboBox(m_valueBox);
    m_size->setObjectName(QStringLiteral("1273"));
    for (int s = 0; s < kMaskSizeCount; ++s)
        m_size->addItem(QString::fromLatin1(MaskSizeText(s)));
    m_divisor = IntegerEdit(m_valueBox, 1279, 70);
    m_offset = IntegerEdit(m_valueBox, 1482, 70);
    m_reset = new QPushButton(QStringLiteral("Reset array"), m_valueBox);
    m_reset->setObjectName(QStringLiteral("1391"));
    // In a dialog, an auto-default button could be pressed by the Enter key, which would wipe the
    // weights.
    m_reset->setAutoDefault(false);
    values->addWidget(new QLabel(QStringLiteral("Mask Size"), m_valueBox), 0, 0);
    values->addWidget(m_size, 0, 1);
    values->addWidget(new QLabel(QStringLiteral("Divisor"), m_valueBox), 1, 0);
    values->addWidget(m_divisor, 1, 1);
    values->addWidget(new QLabel(QStringLiteral("Offset"), m_valueBox), 2, 0);
    values->addWidget(m_offset, 2, 1);
    values->addWidget(m_reset, 3, 0, 1, 2);

    connect(m_divisor, &QLineEdit::textChanged, this, [this] {
        if (!m_bExchange)
            emit DivisorEdited();
    });
    // activated is both a user's choice and the closing drop-down.
    connect(m_size, &QComboBox::activated, this, [this] {
        if (!m_bExchange)
            emit SizeChosen();
    });
    connect(m_reset, &QPushButton::clicked, this, &MCMaskGridControls::ResetClicked);
}

void MCMaskGridControls::Read(MCMaskGrid& grid) const
{
    // A combo box without a choice reports -1, which becomes index 0.
    grid.sizeIndex = std::max(0, m_size->currentIndex());
    // A lone "-" leaves its target alone, so the caller should pass the grid with its present
    // values; a fresh one would supply its defaults instead.
    for (int i = 0; i < kMaskGridCells; ++i)
        ExchangeMaskValue(m_cells[size_t(i)]->text(), grid.weights[size_t(i)]);
    ExchangeMaskValue(m_divisor->text(), grid.divisor);
    ExchangeMaskValue(m_offset->text(), grid.offset);
}

void MCMaskGridControls::Show(const MCMaskGrid& grid)
{
    // Set around all the writes, since setText fires textChanged at once and would report each
    // changed cell as a user's edit.
    m_bExchange = true;
    m_size->setCurrentIndex(grid.sizeIndex);
    for (int i = 0; i < kMaskGridCells; ++i)
        ShowValue(m_cells[size_t(i)], grid.weights[size_t(i)]);
    ShowValue(m_divisor, grid.divisor);
    ShowValue(m_offset, grid.offset);
    m_bExchange = false;
}

void MCMaskGridControls::ApplyCellRule(int sizeIndex)
{
    // Cells are enabled before the focus moves, because a disabled field cannot take it. For "3 X
    // 3" the focus goes to cell 16, the block's top left corner, with its text selected so that
    // typing replaces it.
    for (int i = 0; i < kMaskGridCells; ++i)
        m_cells[size_t(i)]->setEnabled(MaskCellEnabled(sizeIndex, i));
    QLineEdit* focus = m_cells[size_t(MaskSizeBlock(sizeIndex).FocusCell())];
    focus->setFocus();
    focus->selectAll();
}
