#pragma once
// The main frame's side of the localizer, extra, comparison, 4D and MPR windows.
#include "app/base/secondaryframes.h"
#include "app/mainframe.h"
