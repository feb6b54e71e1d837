#pragma once
// Keeps the frame library's copy of the display options in step with the
// application's options record and gives it read access to the profile.
class MCUserOptions;

// Copies the mirrored keys of options, and the View > Overlays state, into FrameDisplayOptions().
void VLCopyFrameDisplayOptions(const MCUserOptions& options, bool showOverlays);
// Refreshes the copy from g_pUserOptions and the application, and installs the
// profile reader. Called at start-up and whenever a mirrored option changes.
void VLSyncFrameOptions();
