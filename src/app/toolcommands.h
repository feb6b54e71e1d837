#pragma once
// The application's mouse tool, zoom policy and display toggle commands, and the helpers
// through which views and frames switch the tool themselves.
#include <QString>

#include "app/base/toolstate.h"

class MCCommandMap;

// Registers the commands in the application's command map (once per map).
void VLRegisterToolCommands(MCCommandMap& map);

// Invalidates every visible view (active child, localizer, extra and comparison windows).
void RefreshVisibleViews();
// The application's idle pass: the cine mode ends once the cine tool is left.
void VLAppOnIdle();
void ApplyFontFaceForCurrentTool(const QString& face);
void ApplyFontSizeForCurrentTool(int height);
