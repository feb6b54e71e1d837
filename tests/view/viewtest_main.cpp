// The QApplication of the view tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_view");
