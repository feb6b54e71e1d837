#include "dicom/dicomlib.h"

// Sockets and image coding come from Qt, which needs no process-wide start-up
// here: the object starts and stops nothing, silently, as before.
CDicomLib::CDicomLib() = default;

CDicomLib::~CDicomLib() = default;

CDicomLib theDicomLib;
