// The QApplication of the value editor tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_valueedit");
