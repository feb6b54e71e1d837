/*
 * Wraps QFileDialog behind a filter string, flag bits and an IDOK or IDCANCEL result. The
 * constructor parses the filter once, and DoModal builds a new dialog from the stored settings at
 * each call, so title, folder and flags can still be set after construction. The chosen paths stay
 * in m_paths until the next DoModal clears them.
 */
#include "media/ui/filedialog.h"

#include "ui/dialogids.h"

#include <QDir>
#include <QFileDialog>

MCFileDialog::MCFileDialog(bool bOpenFileDialog, const QString& defaultExtension, const QString& fileName, int flags,
                           const QString& filter, QWidget* parent)
    : m_nFlags(flags), m_bOpen(bOpenFileDialog), m_strDefaultExtension(defaultExtension), m_strFileName(fileName),
      m_nameFilters(ParseFilter(filter)), m_pParent(parent)
{
}

QStringList MCFileDialog::ParseFilter(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split('|');
    // "Images|*.dcm;*.ima|All|*.*||" splits into six parts and yields "Images (*.dcm *.ima)" and
    // "All (*)"; the empty description at index 4 ends the loop. A last description without a
    // patterns part is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        if (description.isEmpty())
            break;   // "||" ends the list
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");   // every file, also names without an extension
            if (!p.isEmpty() && !patterns.contains(p))
                patterns << p;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << description + QStringLiteral(" (") + patterns.join(' ') + ')';
    }
    return out;
}

int MCFileDialog::DoModal()
{
    // Cleared first, so a cancelled call leaves no paths from an earlier one.
    m_paths.clear();
    QFileDialog dialog(m_pParent);
    if (!m_strTitle.isEmpty())
        dialog.setWindowTitle(m_strTitle);
    dialog.setAcceptMode(m_bOpen ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_bOpen)
        dialog.setFileMode((m_nFlags & kAllowMultiSelect) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The descriptions carry their patterns already: show them as written.
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // Qt's option is the negative of the flag: without kOverwritePrompt an existing file is
    // accepted in save mode with no question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(m_nFlags & kOverwritePrompt));
    dialog.setOption(QFileDialog::ReadOnly, (m_nFlags & kReadOnly) && !(m_nFlags & kHideReadOnly));
    if (!m_nameFilters.isEmpty())
        dialog.setNameFilters(m_nameFilters);
    if (!m_strDefaultExtension.isEmpty())
        dialog.setDefaultSuffix(m_strDefaultExtension);
    const QString folder = m_strInitialDir.isEmpty() ? QDir::currentPath() : m_strInitialDir;
    dialog.setDirectory(folder);
    if (!m_strFileName.isEmpty())
        dialog.selectFile(m_strFileName);
    if (dialog.exec() != QDialog::Accepted)
        return IDCANCEL;
    m_paths = dialog.selectedFiles();
    return m_paths.isEmpty() ? IDCANCEL : IDOK;
}
