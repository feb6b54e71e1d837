#pragma once
// The shell's hooks into the Multi-File Editor, the DICOMDIR Editor and the File Header view:
// command 33728 "DICOM Multi-File Editor", the DICOMDIR Editor command's dialog, and the
// document command 32808 View > File Header. Called once at start-up.
void VLRegisterMultiEditCommands();
