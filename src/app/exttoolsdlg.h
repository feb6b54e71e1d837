#pragma once
// "External Tools": the list of external programs, edited, reordered and run; and the
// dialog that edits one tool.
#include <QDialog>
#include <QString>
#include <functional>

#include "app/exttools.h"

class MCDragDropListCtrl;
class QLineEdit;
class QPushButton;
class QToolBar;

class MCDlgEditExtTools : public QDialog {
    Q_OBJECT
public:
    explicit MCDlgEditExtTools(QWidget* parent = nullptr);
    int DoModal();
    // Takes the caption and the record (done by DoModal and on show).
    void OnInitDialog();

    enum { IDC_TITLE = 1362, IDC_COMMAND = 1363, IDC_ARGUMENTS = 1364, IDC_DIRECTORY = 1365,
           IDC_BROWSE_COMMAND = 1366, IDC_BROWSE_DIRECTORY = 1005 };

    // OK: a title, and a command naming an existing executable regular file.
    bool CanAccept() const;
    void UpdateOK();
    void OnBrowseCommand();
    void OnBrowseDirectory();

    QString m_strCaption;
    MCExtTool m_tool;   // filled by the caller, read back after OK
    QLineEdit* m_editTitle = nullptr;
    QLineEdit* m_editCommand = nullptr;
    QLineEdit* m_editArguments = nullptr;
    QLineEdit* m_editDirectory = nullptr;
    QPushButton* m_btnOK = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
};

class MCDlgExtTools : public QDialog {
    Q_OBJECT
public:
    // Reads the list from "ExtTools.tls" of the data folder; the main frame also makes
    // one, unshown, to read the count and the tools.
    explicit MCDlgExtTools(QWidget* parent = nullptr);
    int DoModal();
    void OnInitDialog();

    enum { IDC_LIST = 1001, IDC_ADD = 1276, IDC_EDIT = 1361, IDC_DELETE = 1087, IDC_TOOLBAR_FRAME = 1173 };

    void LoadTools();
    bool SaveTools();
    int GetCount() const { return int(m_tools.size()); }
    const MCExtToolList& GetTools() const { return m_tools; }

    // Handlers, callable from tests.
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnMove(int command);
    void OnRun();
    void UpdateButtons();

    // Shows the edit dialog (made on each use); tests replace it.
    std::function<int(MCDlgEditExtTools& dlg)> m_runEditDialog;

    QString m_strPath;
    MCDragDropListCtrl* m_list = nullptr;
    QPushButton* m_btnAdd = nullptr;
    QPushButton* m_btnEdit = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QPushButton* m_btnRun = nullptr;
    QPushButton* m_btnClose = nullptr;
    QToolBar* m_toolbar = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    // The tools in the order of the rows (a drag moves rows only).
    void SyncToolsWithRows();
    int SelectedRow() const;

    MCExtToolList m_tools;
    bool m_bInitialized = false;
};
