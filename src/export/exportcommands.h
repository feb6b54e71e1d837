#pragma once
// The document's picture exports, Save As Image and clipboard copies: File > Export's
// Bitmap, Jpeg, Tiff, PNG and JPEG 2000 frame files, Frame > Save As Image, Edit's Copy
// Image, Copy Annotated Image and Copy Patient Data. Registered into every new document.
#include <cstdint>

class CVarloDICOMDoc;

void VLRegisterExportCommands();

// Display position n rendered with its annotations on the clipboard at the image's pixel
// size; false ("Clipboard error" shown) when nothing could be rendered.
bool CopyAnnotatedFrameToClipboard(CVarloDICOMDoc& doc, uint32_t n);
