#pragma once
// The document's processing commands with parameter dialogs: each dialog previews on the current
// frame, and after OK the other frames follow by the processing switch.
class CVarloDICOMDoc;

namespace vlimgcmd {

void BuildDialogCommands(CVarloDICOMDoc& doc);

}  // namespace vlimgcmd
