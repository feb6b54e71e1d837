#pragma once
// The controls of the mask grid that the simple and the custom mask dialogs share: the 49
// cells (1178..1226), the divisor (1279), the offset (1482), the size combo (1273) and
// "Reset array" (1391), with the data exchange between them and an MCMaskGrid. Notifications
// the controls send while an exchange runs are not passed on, so showing the fields runs no
// change handler; text set outside an exchange is.
#include "imgcmd/maskgrid.h"

#include <QObject>

#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QWidget;

class MCMaskGridControls : public QObject {
    Q_OBJECT
public:
    explicit MCMaskGridControls(QWidget* dialog);

    // The box with the cells, and the box with size, divisor, offset and "Reset array".
    QGroupBox* CellBox() const { return m_cellBox; }
    QGroupBox* ValueBox() const { return m_valueBox; }
    QLineEdit* Cell(int cell) const { return m_cells[size_t(cell)]; }
    QComboBox* SizeCombo() const { return m_size; }

    // Reading all fields (a lone "-" keeps its value) and showing them (a lone "-" stays).
    void Read(vlimgcmd::MCMaskGrid& grid) const;
    void Show(const vlimgcmd::MCMaskGrid& grid);
    // The size's block enabled, the rest disabled (texts kept); its corner cell takes the focus
    // with its text selected.
    void ApplyCellRule(int sizeIndex);

signals:
    // A cell's text changed outside an exchange and is not empty.
    void CellEdited(int cell);
    void DivisorEdited();
    // Selection changed or the drop-down closed.
    void SizeChosen();
    void ResetClicked();

private:
    QGroupBox* m_cellBox = nullptr;
    QGroupBox* m_valueBox = nullptr;
    std::array<QLineEdit*, kMaskGridCells> m_cells{};
    QLineEdit* m_divisor = nullptr;
    QLineEdit* m_offset = nullptr;
    QComboBox* m_size = nullptr;
    QPushButton* m_reset = nullptr;
    bool m_bExchange = false;
};
