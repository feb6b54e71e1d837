#pragma once
// Registers the localizer, the four extra windows, the comparison, the 4D and the MPR windows with the main
// window's hosting factories; factories set before are kept.
void VLRegisterSecondaryWindows();
