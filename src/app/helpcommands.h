#pragma once
// The main frame's help commands and the F1 key of every window.
class MCCommandMap;

void VLSetUpHelp(MCCommandMap& commands);
