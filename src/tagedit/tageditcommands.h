#pragma once
// The shell commands that open the tag editors: 33536 "DICOM File Editor" (the main frame's
// command; the editor starts with no file and nothing is read back). Called once at start-up.
void VLRegisterTagEditCommands();
