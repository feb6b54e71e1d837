#pragma once
// Installs the application's host of the document core: message boxes, the
// wait dialog with Cancel for series loads, and the message pump.
void VLInstallImageSetHost();
