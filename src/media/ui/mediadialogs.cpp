#include "media/ui/mediadialogs.h"

#include "app/shelldialogs.h"

void VLRegisterMediaDialogs()
{
}
