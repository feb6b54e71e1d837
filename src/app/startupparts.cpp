// The parts of other subsystems that the application object runs at start-up. Each part
// that is linked into the program sets its entry here; entries left empty are skipped.
#include "app/shellinterfaces.h"
#include "dicom/dictionary.h"

void VLRegisterStartupParts(MCStartupParts& parts)
{
    // The built-in dictionary, with the user's dictionary file merged when one is named.
    parts.loadDictionary = [](const QString& file) {
        return file.isEmpty() ? theDicomDictionary.Load() : theDicomDictionary.Load(file);
    };
}
