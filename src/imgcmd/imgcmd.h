#pragma once
// The document's processing and geometry commands: Filter, Image>Adjustments, Image>Mode,
// Selection>Clear, Edit>Undo and Redo, Image>Resize and Rotate and the crops. Registered
// once at start-up into every new document's (and view's) command map.
void VLRegisterImageCommands();
