#pragma once
// Sets the shell's entries (dialog slots, launcher factories, pane hooks) for the media
// dialogs linked into the program; entries set before are kept.
void VLRegisterMediaDialogs();
