#pragma once
// Registers the localizer, the four extra windows and the comparison window with the main
// window's hosting factories; factories set before are kept.
void VLRegisterSecondaryWindows();
