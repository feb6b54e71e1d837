#pragma once
// Hooks the dictionary editor into the application's Create and Edit Dictionary commands
// (33360, 33361) and adds Header's External Viewer (33440) to every DICOM document.
void VLRegisterDictionaryCommands();
