/*
 * Shows the anonymizing messages and dialogs over the main window and keeps the pointer through
 * which callers reach them. Callers ask for the current prompt at each use, so a substitute takes
 * effect from the next call on.
 */
#include "batch/anonprompt.h"

#include "batch/dlgattention.h"
#include "ui/dialogids.h"
#include "app/base/filedialog.h"
#include "ui/uishell.h"

void MCAnonPrompt::Attention()
{
    MCDlgAttention dialog(UiShell().MainWindow());
    dialog.exec();
}

void MCAnonPrompt::AttentionBurnedIn(const QString& fileName)
{
    MCDlgAttentionBurnedIn dialog(UiShell().MainWindow());
    // Has to be set before exec, which returns only once the dialog is closed.
    dialog.m_strFileName = fileName;
    dialog.exec();
}

void MCAnonPrompt::Error(const QString& text) { UiShell().ShowError(UiShell().MainWindow(), text); }

void MCAnonPrompt::Information(const QString& text) { UiShell().ShowInformation(UiShell().MainWindow(), text); }

bool MCAnonPrompt::Question(const QString& text) { return UiShell().AskYesNo(UiShell().MainWindow(), text); }

bool MCAnonPrompt::ChooseOutputFile(const QString& suggested, QString& chosen)
{
    MCFileDialogBase dialog(false, QString(), suggested,
                            MCFileDialogBase::kHideReadOnly | MCFileDialogBase::kOverwritePrompt,
                            QStringLiteral("All Files (*.*)|*.*||"), UiShell().MainWindow());
    if (dialog.DoModal() != IDOK)
        return false;
    // Written only after OK; on Cancel the caller's string is untouched. An empty path counts as
    // no choice.
    chosen = dialog.GetPathName();
    return !chosen.isEmpty();
}

namespace {
MCAnonPrompt g_dialogs;
MCAnonPrompt* g_prompt = &g_dialogs;
}  // namespace

MCAnonPrompt& AnonPrompt() { return *g_prompt; }

// Only the pointer is kept, so a caller must install another prompt or null before destroying its
// own.
void SetAnonPrompt(MCAnonPrompt* prompt) { g_prompt = prompt ? prompt : &g_dialogs; }
