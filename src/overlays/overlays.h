#pragma once
// Start-up of the selection, annotation and measurement part: its painters go into the view's
// slots and its document commands into every new document.
void VLRegisterOverlays();
