// The parts of other subsystems that the application object runs at start-up. Each part
// that is linked into the program sets its entry here; entries left empty are skipped.
#include "app/shellinterfaces.h"

void VLRegisterStartupParts(MCStartupParts& parts)
{
    (void)parts;
}
