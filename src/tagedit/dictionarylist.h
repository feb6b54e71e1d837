#pragma once
// The dictionary editor's list: rows of group, element, VR and description, each cell edited
// in place (a tag edit, a drop-down of VR codes or a text edit) and written back when its
// editor loses the focus. The owner reads the cell texts when it saves.
#include "ui/listctrl.h"
#include "valueedit/editvalue.h"

#include <QComboBox>
#include <QFont>
#include <QPointer>

#include <cstdint>

// The VR codes the VR cell offers, in the order it lists them.
constexpr int kKnownVRCount = 26;
extern const char* const g_KnownVRs[kKnownVRCount];

// A dictionary cell's editor ended its edit (it lost the focus).
constexpr int ID_DICTIONARY_CELL_DONE = 31117;

// Group and element cells: a tag number edit that ends its edit on losing the focus.
class MCDictionaryTag : public MCEditTag {
    Q_OBJECT
public:
    explicit MCDictionaryTag(QWidget* parent = nullptr);
};

// The VR cell: a drop-down list of g_KnownVRs. Enter ends the edit, as in the other cells,
// rather than reaching the dialog's Save.
class MCDictionaryCombo : public QComboBox {
    Q_OBJECT
public:
    explicit MCDictionaryCombo(QWidget* parent = nullptr);

signals:
    void command(int id);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// The description cell. Enter ends the edit rather than reaching the dialog's Save.
class MCDictionaryDescr : public MCEditValue {
    Q_OBJECT
public:
    explicit MCDictionaryDescr(QWidget* parent = nullptr);
};

class MCDictionaryList : public MCListCtrl {
    Q_OBJECT
public:
    enum Column { kGroup = 0, kElement = 1, kVR = 2, kDescription = 3 };

    explicit MCDictionaryList(QWidget* parent = nullptr);
    ~MCDictionaryList() override;

    // Edits the cell under the mouse cursor (the owner calls it on a double click).
    void EditItemUnderCursor();
    // Opens the cell's editor over (m_nEditRow, m_nEditColumn) or the given cell.
    void StartCellEdit();
    void StartCellEdit(int row, int column);
    void CloseCellEdit();
    // Reads the open editor into its cell (an emptied group or element deletes the row) and
    // closes it.
    void OnCellEditDone();

    QWidget* Editor() const { return m_pEditor; }
    int m_nEditRow = -1;
    int m_nEditColumn = -1;

    // A typed group or element number read as "%X" reads it; 0 when it does not read as a
    // 16-bit hexadecimal number.
    static uint16_t TagNumber(const QString& typed);
    // The text it is stored as: "%X" of that number.
    static QString TagCellText(const QString& typed);
    // A description as one line: each line break becomes a blank.
    static QString OneLine(const QString& text);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void Commit();

    QFont m_editFont;
    QPointer<QWidget> m_pEditor;
};
