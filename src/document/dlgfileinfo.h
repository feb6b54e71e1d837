#pragma once
// "File Information": the text of View > File Info in one read-only edit.
#include <QDialog>
#include <QString>

class QPlainTextEdit;

class MCDlgFileInfo : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgFileInfo(QWidget* parent = nullptr);
    // Moves m_strText into the edit, then runs the dialog; "Close" and Escape end it.
    int DoModal();
    void OnInitDialog();
    QPlainTextEdit* GetEdit() const { return m_edit; }

    QString m_strText;   // set by the caller before the dialog runs

private:
    QPlainTextEdit* m_edit = nullptr;
};
