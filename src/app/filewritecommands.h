#pragma once
// Application commands that write files: the DICOMDIR Editor's write-back and the user
// dictionary files (create, edit, load, back to the built-in dictionary).
#include <QString>
#include <cstdio>
#include <functional>

#include "app/base/dicomdirwriteback.h"

class CDicomHeader;
class CDicomTag;
class MCCommandMap;

// The filter of the dictionary file dialogs.
extern const char* const kDictionaryFilter;

// Registers the DICOMDIR Editor and the dictionary commands in the application's command map.
void VLRegisterFileWriteCommands(MCCommandMap& map);
