#pragma once
// The System Info sheet of Help > System Info...: one "General" page showing the report of
// CSysInfo in a read-only, scrollable text.
#include <QDialog>
#include <QWidget>
#include <memory>

#include "app/base/sysinfo.h"

class QPlainTextEdit;

class MCPPSystemInfo : public QWidget {
    Q_OBJECT
public:
    explicit MCPPSystemInfo(QWidget* parent = nullptr);
    // Reads the facts of this machine and shows the report.
    void OnInitDialog();
    // Shows the report of facts already read (tests give their own).
    void ShowReport(const CSysInfo& info);
    QPlainTextEdit* GetEdit() const { return m_pEdit; }

    QString m_strText;
    CSysInfo m_sysInfo;

private:
    QPlainTextEdit* m_pEdit = nullptr;
};

// The sheet titled "System Info" holding the one page, with OK and Cancel only (no Apply, no
// Help). With bRefresh false the page stays empty until the caller fills it.
std::unique_ptr<QDialog> VLCreateSystemInfoSheet(QWidget* owner, bool bRefresh = true);
