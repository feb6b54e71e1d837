#pragma once
// The open-file dialog of the program: a filter text of "description|patterns|...||",
// single or multiple selection, an initial folder and an owner window.
#include <QString>
#include <QStringList>

class QWidget;

class MCFileDialog {
public:
    // Flags in the usual open-dialog numbering; the ones this dialog acts on.
    static constexpr int kReadOnly = 0x0001;
    static constexpr int kOverwritePrompt = 0x0002;
    static constexpr int kHideReadOnly = 0x0004;
    static constexpr int kAllowMultiSelect = 0x0200;
    static constexpr int kFileMustExist = 0x1000;

    MCFileDialog(bool bOpenFileDialog, const QString& defaultExtension = QString(),
                 const QString& fileName = QString(), int flags = kHideReadOnly, const QString& filter = QString(),
                 QWidget* parent = nullptr);

    // IDOK when a file was chosen, IDCANCEL otherwise.
    int DoModal();

    // The first chosen path; empty before DoModal or after Cancel.
    QString GetPathName() const { return m_paths.value(0); }
    // Every chosen path, in the order the dialog reports them.
    QStringList GetPathNames() const { return m_paths; }
    // The name filters the dialog shows, one per description of the filter text.
    QStringList NameFilters() const { return m_nameFilters; }

    // Parses "description|patterns|description|patterns||": each pair becomes
    // "description (patterns)" with the patterns split at ';' and "*.*" read as
    // every file (names without a dot included).
    static QStringList ParseFilter(const QString& filter);

    QString m_strInitialDir;   // folder shown first; empty: the current folder
    QString m_strTitle;        // caption; empty: the dialog's own
    int m_nFlags = kHideReadOnly;

private:
    bool m_bOpen = true;
    QString m_strDefaultExtension;
    QString m_strFileName;
    QStringList m_nameFilters;
    QWidget* m_pParent = nullptr;
    QStringList m_paths;
};
