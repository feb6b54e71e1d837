#pragma once
// The application command Utilities > Compare Files... (33262): the file comparison dialog,
// owned by the main window and run modally.

// Registers the dialog with the shell's launchers; a second call changes nothing.
void VLRegisterCompareCommands();
