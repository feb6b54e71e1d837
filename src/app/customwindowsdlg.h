#pragma once
// "Window Presets": the level-window presets edited as rows of name, level and window.
#include <QDialog>
#include <functional>
#include <vector>

#include "app/base/windowpreset.h"

class MCDocument;
class MCDragDropListCtrl;
class QPushButton;
class QToolBar;

// A cell's text as a decimal integer: 0 when empty or not starting with a number.
int32_t PresetCellValue(const QString& text);

class MCDlgCustomWindows : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgCustomWindows(QWidget* parent = nullptr);
    int DoModal();

    enum { IDC_LIST = 1132, IDC_INSERT = 1133, IDC_DELETE = 1087, IDC_APPLY = 1131, IDC_TOOLBAR_FRAME = 1173 };

    // Handlers, callable from tests.
    void OnInsertRow();
    void OnDeleteRows();
    void OnMove(int command);
    void OnApplyWindow();
    void UpdateButtons();
    // The rows as presets, names as the file keeps them.
    std::vector<MCWindowPreset> RowsAsPresets() const;
    void accept() override;

    // The document Apply Window sets; tests replace it.
    std::function<MCDocument*()> m_activeDocument;

    MCDragDropListCtrl* m_list = nullptr;
    QPushButton* m_btnInsert = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnApply = nullptr;
    QPushButton* m_btnOK = nullptr;
    QToolBar* m_toolbar = nullptr;
};
