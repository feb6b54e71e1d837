// The QApplication of the secondary-window tests.
#include "support/qtapptest.h"

VL_WIDGET_TEST_APPLICATION("test_mpr");
