/*
 * Scans a folder into a CDicomDir and saves it, both for the menu command and for dialogs that
 * have just copied files. The command asks for the options, backs up an existing DICOMDIR, runs
 * the scan and turns its result code into a message.
 */
#include "media/ui/createdicomdir.h"

#include "app/base/appmessages.h"
#include "app/base/useroptions.h"
#include "app/base/appshell.h"
#include "media/dicomdir.h"
#include "media/filenames.h"
#include "media/ui/dlgcreatedicomdir.h"
#include "ui/dialogids.h"
#include "ui/dlgwait.h"

#include <QFile>
#include <QProgressBar>   // before dlgwait.h, which holds guarded pointers to them
#include <QPushButton>
#include <memory>

int CreateDicomDirInFolder(const QString& folder, bool oneLevelUp, bool includeSubFolders, bool showWait)
{
    CDicomDir dir;
    // An empty template path is what the scan gets when there are no user options or the series
    // template is switched off.
    const QString templ = g_pUserOptions && g_pUserOptions->m_bUseSeriesTemplate
                              ? g_pUserOptions->GetSeriesTemplateFile()
                              : QString();
    std::unique_ptr<MCDlgWait> wait;
    if (showWait) {
        wait = std::make_unique<MCDlgWait>();
        wait->Create(nullptr);
        wait->SetWindowText(QStringLiteral(" DICOMDIR creation"));
    }
    dir.ScanFolder(folder, includeSubFolders, templ, oneLevelUp);
    // Stays -2 when the scan finds no patients; Save is then not called.
    int result = -2;
    if (!dir.m_patients.empty())
        result = dir.Save() ? 1 : 0;
    if (wait)
        wait->DestroyWindow();
    return result;
}

void VLCreateDicomdir()
{
    MCDlgCreateDICOMDIR dialog;
    if (dialog.DoModal() != IDOK || dialog.m_strFolder.isEmpty())
        return;
    // The trailing separator matters: the file names below are appended directly to the folder
    // string.
    const QString folder = AppendBackslash(dialog.m_strFolder);
    const bool oneLevelUp = dialog.m_nDestination != 0;
    // The same parent the scan takes as its root, so the DICOMDIR lands where it is backed up.
    const QString target = oneLevelUp ? OneLevelUpRoot(folder) : folder;
    const QString dicomdir = target + QStringLiteral("DICOMDIR");
    // The old DICOMDIR stays until the writer replaces it whole; the copy never overwrites an
    // older "DICOMDIR.old".
    bool backedUp = false;
    // The backup comes before the scan and save, while the old file is still in place. When the
    // copy fails, for example because DICOMDIR.old exists, backedUp stays false.
    if (QFile::exists(dicomdir))
        backedUp = QFile::copy(dicomdir, target + QStringLiteral("DICOMDIR.old"));
    const int result = CreateDicomDirInFolder(folder, oneLevelUp, dialog.m_bIncludeSubDirs == 1, true);
    switch (result) {
    case -2:
        VLShowMessage(QStringLiteral("Nothing to do.    "), MCMessageIcon::Information);
        return;
    case 1:
        break;
    default:
        VLShowMessage(QStringLiteral("I cannot create the DICOMDIR    "), MCMessageIcon::Error);
        return;
    }
    // A backup is reported even if the DICOMDIR is opened next. Without one, the plain success
    // message is left out when the new DICOMDIR is about to open.
    if (backedUp)
        VLShowMessage(QStringLiteral("DICOMDIR created successfully.\nOld DICOMDIR has been renamed to DICOMDIR.old    "),
                      MCMessageIcon::Information);
    else if (!dialog.m_bOpenDicomdir)
        VLShowMessage(QStringLiteral("DICOMDIR created successfully.    "), MCMessageIcon::Information);
    if (dialog.m_bOpenDicomdir)
        AppShell().ShowOpenDicomDirDialog(dicomdir, false);
}
