#pragma once
// Sets the shell's entries (dialog slots, launcher factories, pane hooks) for the media
// dialogs linked into the program; entries set before are kept.
void VLRegisterMediaDialogs();

// The DICOMDIR browser entry dispatched on bNewStyle: the series-list variant for true, the
// entry set before (the tree variant) for false. Runs after the tree variant registered.
void VLRegisterOpenDicomDirNew();
