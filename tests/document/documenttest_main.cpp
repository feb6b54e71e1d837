// The QApplication of the document tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_document");
