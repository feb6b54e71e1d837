// Mouse input and tool dispatch of the image view.
#include "view/varlodicomview.h"

void CVarloDICOMView::ClearToolFlags() {}
