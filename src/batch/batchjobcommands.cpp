/*
 * Enters a factory for each of three batch dialogs in the launcher's table under its command;
 * called with an owner widget, the factory returns a new dialog. Entries already filled are kept,
 * so an earlier registration wins and a repeated call changes nothing.
 */
#include "batch/batchjobcommands.h"

#include <memory>

#include "app/base/launcherfactories.h"
#include "app/base/shellcommands.h"
#include "batch/dlgbatchconverttoavi.h"
#include "batch/dlgbatchexportheaders.h"
#include "batch/dlgbatchsaveframes.h"

void VLRegisterBatchJobCommands()
{
    MCDialogFactory& movies = VLLauncherFactories()[vlshell::kCmdBatchConvertToAvi];
    if (!movies)
        movies = [](QWidget* owner) { return std::make_unique<MCDlgBatchConvertToAVI>(owner); };
    MCDialogFactory& headers = VLLauncherFactories()[vlshell::kCmdBatchExportHeaders];
    if (!headers)
        headers = [](QWidget* owner) { return std::make_unique<MCDlgBatchExportHeaders>(owner); };
    MCDialogFactory& frames = VLLauncherFactories()[vlshell::kCmdBatchSaveFrames];
    if (!frames)
        frames = [](QWidget* owner) { return std::make_unique<MCDlgBatchSaveFrames>(owner); };
}
