/*
 * Holds the one shared set of dialog entries, made on first use.
 */
#include "app/base/shelldialogs.h"

const char* const kOpenStudyDialogName = "OpenStudyDialog";

MCShellDialogs& VLShellDialogs()
{
    static MCShellDialogs dialogs;
    return dialogs;
}
